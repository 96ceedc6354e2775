/*
 * Backs a list-view control with a Qt tree view. A table model reads rows and columns from the
 * TListView, a delegate lets the custom-draw handlers pick each row's font and colours, and the
 * widget handles check-box clicks and grid lines. TListColumns and TListItems hold the data and
 * report changes back to the view. The view then either signals the model row by row or, inside
 * BeginUpdate/EndUpdate, marks the rows dirty for one reset at the end. Qt's selection and
 * current-index signals become OnSelectItem and OnChange calls, except while FSyncing is raised
 * during resets and sorts, when the code restores selection and focus itself. In owner-data mode
 * no items are stored: one reusable item is refilled by OnData for each row asked for.
 */
#include "platform/framework/ListView.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>

#include "platform/framework/ImgList.h"
#include "platform/framework/QtBridge.h"
#include "platform/framework/QtInternals.h"

// Value names of the ViewStyle and SortType properties, in enum order, used by the enum
// registrations of TListView below.
const TEnumInfo ViewStyleInfo{"TViewStyle", {"vsIcon", "vsSmallIcon", "vsList", "vsReport"}};
const TEnumInfo SortTypeInfo{"TSortType", {"stNone", "stData", "stText", "stBoth"}};

// ---- Qt side: the rows as a table model, the view and its row painter

// Room a cell keeps beside its text, and the room of a row's tick.
constexpr int kCellPadding = 8, kCheckRoom = 20;

// A flat table model over the view's rows: it stores nothing itself and asks FView for every row
// count, item and column on each call.
class ListViewModel : public QAbstractTableModel {
public:
    explicit ListViewModel(TListView* v) : FView(v) {}
    // Only the invisible root has rows, so Qt never sees a row with children.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : FView->RowCount();
    }
    // At least one column, so a list with no TListColumn still shows its captions in column 0.
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : std::max(1, FView->Columns()->Count());
    }
    // Column 0 shows the caption and column n shows sub item n-1. A row with two sub items shows
    // column 3 empty, because sub is 2, which is not below the count of 2.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        TListItem* item = FView->RowItem(index.row());
        if (!item) return {};
        int col = index.column();
        switch (role) {
        case Qt::DisplayRole: {
            if (col == 0) return toQ(item->Caption());
            int sub = col - 1;
            return sub < item->SubItems()->Count() ? toQ(item->SubItems()->Get(sub)) : QString();
        }
        case Qt::CheckStateRole:
            if (col == 0 && FView->Checkboxes()) return item->Checked() ? Qt::Checked : Qt::Unchecked;
            return {};
        // The cell's room is its column width minus the padding, then, in column 0, minus the icon
        // and the tick. For example, width 100 gives 92; 16-pixel images take off 16 + 4, giving
        // 72; check boxes take off 20, giving 52. Text wider than 52 pixels then gets a tool tip.
        case Qt::ToolTipRole: {
            // A cell too narrow for its text shows it whole in a tool tip.
            const QString text = data(index, Qt::DisplayRole).toString();
            TListColumn* c = FView->Column(col);
            if (text.isEmpty() || !c) return {};
            int room = c->Width() - kCellPadding;
            if (col == 0 && FView->SmallImages()) room -= FView->SmallImages()->Width() + kCellPadding / 2;
            if (col == 0 && FView->Checkboxes()) room -= kCheckRoom;
            return QFontMetrics(toQFont(*FView->Font())).horizontalAdvance(text) > room ? QVariant(text) : QVariant();
        }
        // Column 0 is always left aligned, whatever its column's Alignment says; the other columns
        // follow their column.
        case Qt::TextAlignmentRole: {
            TListColumn* c = FView->Column(col);
            int a = Qt::AlignVCenter;
            if (c && col > 0)
                a |= c->Alignment() == taRightJustify ? Qt::AlignRight
                     : c->Alignment() == taCenter     ? Qt::AlignHCenter
                                                      : Qt::AlignLeft;
            else a |= Qt::AlignLeft;
            return a;
        }
        case Qt::DecorationRole:
            if (col == 0 && FView->SmallImages() && item->ImageIndex() >= 0)
                if (const QImage* img = FView->SmallImages()->Image(item->ImageIndex())) return *img;
            return {};
        default: return {};
        }
    }
    // Header text, icon and alignment come from the matching TListColumn; a section with no column
    // and vertical headers get nothing.
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal) return {};
        TListColumn* c = FView->Column(section);
        if (!c) return {};
        if (role == Qt::DisplayRole) return toQ(c->Caption());
        if (role == Qt::DecorationRole && FView->SmallImages() && c->ImageIndex() >= 0)
            if (const QImage* img = FView->SmallImages()->Image(c->ImageIndex())) return *img;
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignVCenter | (c->Alignment() == taRightJustify ? Qt::AlignRight
                                           : c->Alignment() == taCenter     ? Qt::AlignHCenter
                                                                            : Qt::AlignLeft));
        return {};
    }
    // Ticks change only through the list view, never by Qt's own editing.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // The flags leave out Qt::ItemIsUserCheckable, so Qt's own click handling never toggles
        // the tick; mousePressEvent does it instead.
        if (!index.isValid()) return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    // An empty begin/end pair makes the view refetch everything. Qt's selection model drops the
    // selection and current index on a reset, which is why callers that keep them save and restore
    // them around this call.
    void reset() {
        beginResetModel();
        endResetModel();
    }
    // Rows out of range are ignored; a valid row is repainted across all its columns.
    void rowChanged(int row) {
        if (row < 0 || row >= rowCount()) return;
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
    void headerChanged() { emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1); }
    // Each of these brackets exactly one row, and the caller must change the item vector between
    // the begin and end calls so Qt sees the counts change in step.
    void beginInsert(int row) { beginInsertRows(QModelIndex(), row, row); }
    void endInsert() { endInsertRows(); }
    void beginRemove(int row) { beginRemoveRows(QModelIndex(), row, row); }
    void endRemove() { endRemoveRows(); }
    TListView* FView;
};

// Paints a row as the custom-draw handlers decide: the canvas font and
// brush they leave become the row's font, text colour and background.
class ListViewDelegate : public QStyledItemDelegate {
public:
    ListViewDelegate(TListView* v, QObject* parent) : QStyledItemDelegate(parent), FView(v) {}
    // The canvas is reset to the view's font and colour before each row, so a handler's changes
    // for one row never carry over to the next. The brush colour is noted first, so that a change
    // to it can be told apart from the default. If a handler returns false, the row is not painted
    // at all.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        TListItem* item = FView->RowItem(index.row());
        if (!item) return;
        TCanvas* c = FView->Canvas();
        c->Font()->Assign(FView->Font());
        c->Brush()->SetColor(FView->Color());
        c->Brush()->SetStyle(bsSolid);
        TCustomDrawState st = 0;
        if (option.state & QStyle::State_Selected) st |= cdsSelected;
        if (option.state & QStyle::State_HasFocus) st |= cdsFocused;
        if (item->Checked()) st |= cdsChecked;
        TColor defaultBrush = c->Brush()->Color();
        bool draw = true;
        dispatchGuarded(FView, [&] { draw = FView->CustomDrawItem(item, st, cdPrePaint); });
        if (!draw) return;
        QStyleOptionViewItem o(option);
        o.font = toQFont(*c->Font());
        o.palette.setColor(QPalette::Text, toQColor(c->Font()->Color()));
        if (c->Brush()->Color() != defaultBrush) {
            o.backgroundBrush = QBrush(toQColor(c->Brush()->Color()));
            // A row coloured by its handler keeps that colour when selected too.
            p->fillRect(option.rect, o.backgroundBrush);
        }
        QStyledItemDelegate::paint(p, o, index);
    }
    TListView* FView;
};

class ListViewWidget : public QTreeView {
public:
    // A flat, single-select list with no editing or expanding. Sections are kept in their logical
    // order, which drawRow relies on when it sums the widths. The last section is not stretched,
    // so the widths come from the columns.
    explicit ListViewWidget(TListView* v) : FView(v) {
        setRootIsDecorated(false);
        setItemsExpandable(false);
        setUniformRowHeights(true);
        setAllColumnsShowFocus(false);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        header()->setStretchLastSection(false);
        header()->setSectionsMovable(false);
        header()->setSectionsClickable(true);
    }
    // The check box of a row: the indicator's rectangle in column 0.
    QRect checkRect(const QModelIndex& idx) const {
        // The style computes the indicator rectangle the way it would when painting the tick, so a
        // click test matches what the user sees.
        QStyleOptionViewItem opt;
        const_cast<ListViewWidget*>(this)->initViewItemOption(&opt);
        opt.rect = visualRect(idx.siblingAtColumn(0));
        opt.features |= QStyleOptionViewItem::HasCheckIndicator;
        opt.index = idx.siblingAtColumn(0);
        return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, this);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // A left press anywhere from the row's left edge to one pixel past the indicator counts as
        // a tick click. The base handling runs first so that focus and selection move, then
        // CheckBoxPressed toggles the item, which OnChanging may veto. Any other press is handled
        // normally.
        QModelIndex idx = indexAt(e->position().toPoint());
        if (idx.isValid() && e->button() == Qt::LeftButton && FView->Checkboxes()) {
            QRect cr = checkRect(idx);
            QPoint p = e->position().toPoint();
            if (p.x() >= visualRect(idx.siblingAtColumn(0)).left() && p.x() <= cr.right() + 1) {
                TListItem* item = FView->RowItem(idx.row());
                // Focus and selection move to the row, the tick changes once.
                QTreeView::mousePressEvent(e);
                if (item) dispatchGuarded(FView, [&] { FView->CheckBoxPressed(item); });
                return;
            }
        }
        QTreeView::mousePressEvent(e);
    }
    void drawRow(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // After the normal row, a line is drawn under the row and one at the right edge of each
        // section, shifted by the header's scroll offset. With offset 30 and sections of 100 and
        // 80, the vertical lines fall at x = 69 and x = 149.
        QTreeView::drawRow(p, option, index);
        if (FView->GridLines()) {
            p->save();
            p->setPen(palette().color(QPalette::Mid));
            p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
            int x = -header()->offset();
            for (int i = 0; i < header()->count(); ++i) {
                x += header()->sectionSize(i);
                p->drawLine(x - 1, option.rect.top(), x - 1, option.rect.bottom());
            }
            p->restore();
        }
    }
    using QTreeView::initViewItemOption;
    TListView* FView;
};

// ---- TListColumn

IMPLEMENT_CLASS(TListColumn, TCollectionItem) {
    // Each published property is registered with its getter and setter.
    r.Str("Caption", &TListColumn::Caption, &TListColumn::SetCaption);
    r.Integer("Width", &TListColumn::Width, &TListColumn::SetWidth);
    r.Enum("Alignment", AlignmentInfo, &TListColumn::Alignment, &TListColumn::SetAlignment);
    r.Integer("ImageIndex", &TListColumn::ImageIndex, &TListColumn::SetImageIndex);
    r.Boolean("AutoSize", &TListColumn::AutoSize, &TListColumn::SetAutoSize);
}

TListColumn::TListColumn(TCollection* c) : TCollectionItem(c) {}

void TListColumn::Changed() {
    // A column outside any collection notifies no one; otherwise the collection is told which
    // column changed.
    if (Collection()) Collection()->Changed(this);
}
void TListColumn::SetCaption(const String& v) {
    // Setting the same value returns early, so no change notice goes out.
    if (v == FCaption) return;
    FCaption = v;
    Changed();
}
void TListColumn::SetWidth(int v) {
    if (v == FWidth) return;
    FWidth = v;
    Changed();
}
void TListColumn::SetAlignment(TAlignment v) {
    if (v == FAlignment) return;
    FAlignment = v;
    Changed();
}
void TListColumn::SetImageIndex(int v) {
    if (v == FImageIndex) return;
    FImageIndex = v;
    Changed();
}
void TListColumn::SetAutoSize(bool v) {
    if (v == FAutoSize) return;
    FAutoSize = v;
    Changed();
}
void TListColumn::Assign(TPersistent* Source) {
    // Anything that is not a column goes to the base class. A column has all its fields copied
    // directly, Tag included, and then sends one change notice instead of one per field.
    auto* c = dynamic_cast<TListColumn*>(Source);
    if (!c) return TCollectionItem::Assign(Source);
    FCaption = c->FCaption;
    FWidth = c->FWidth;
    FAlignment = c->FAlignment;
    FImageIndex = c->FImageIndex;
    FAutoSize = c->FAutoSize;
    FTag = c->FTag;
    Changed();
}

IMPLEMENT_CLASS(TListColumns, TCollection) {}

TListColumns::TListColumns(TListView* owner)
    : TCollection([](TCollection* c) { return new TListColumn(c); }, owner), FView(owner) {}

void TListColumns::Update(TCollectionItem* item) {
    // After the base update, the view rebuilds the header layout and widths from the columns.
    TCollection::Update(item);
    if (FView) FView->columnsChanged();
}

// ---- TListItem

IMPLEMENT_CLASS(TListItem, TPersistent) {}

// The item owns its sub-item list, and edits to that list repaint the row through subItemsChanged.
TListItem::TListItem(TListItems* owner) : FOwner(owner), FSubItems(new TStringList) {
    FSubItems->OnChange = [this](TObject*) { subItemsChanged(); };
}

TListItem::~TListItem() { delete FSubItems; }

TListView* TListItem::ListView() const { return FOwner ? FOwner->Owner() : nullptr; }

int TListItem::Index() const {
    // FIndex is 0 or more only on the owner-data item that OnData fills, which already knows its
    // row. A stored item searches the owner's list, which takes time linear in the row count, and
    // gets -1 once it is no longer in the list.
    if (FIndex >= 0) return FIndex;
    return FOwner ? FOwner->IndexOf(this) : -1;
}

void TListItem::subItemsChanged() {
    // Only stored items still in the list notify the view; the owner-data item, with FIndex set,
    // does not.
    TListView* v = ListView();
    if (v && FIndex < 0 && Index() >= 0) {
        v->rowChanged(Index());
        v->Change(this, ctText);
    }
}

void TListItem::SetCaption(const String& v) {
    // OnChanging can veto the new caption through CanChange. If sorting is by text, the change
    // re-sorts the rows and may move this item to another index.
    if (v == FCaption) return;
    TListView* lv = ListView();
    if (lv && FIndex < 0 && !lv->CanChange(this, ctText)) return;
    FCaption = v;
    if (lv && FIndex < 0) {
        lv->rowChanged(Index());
        lv->Change(this, ctText);
        if (lv->FSortType == stText || lv->FSortType == stBoth) lv->sortIfNeeded();
    }
}

void TListItem::SetSubItems(TStrings* s) { FSubItems->Assign(s); }

void TListItem::SetImageIndex(int v) {
    // Unlike the caption, the image index is set without asking OnChanging.
    if (v == FImageIndex) return;
    FImageIndex = v;
    if (TListView* lv = ListView(); lv && FIndex < 0) {
        lv->rowChanged(Index());
        lv->Change(this, ctImage);
    }
}

void TListItem::SetChecked(bool v) {
    // There is no FIndex test here, so a tick change on the owner-data item is also offered to
    // OnChanging and repaints its row.
    if (v == FChecked) return;
    TListView* lv = ListView();
    if (lv && !lv->CanChange(this, ctState)) return;
    FChecked = v;
    if (lv) {
        lv->rowChanged(Index());
        lv->Change(this, ctState);
    }
}

bool TListItem::Selected() const {
    // Selection lives only in Qt's selection model; the item keeps no flag of its own.
    TListView* lv = ListView();
    return lv && lv->IsRowSelected(Index());
}
void TListItem::SetSelected(bool v) {
    if (TListView* lv = ListView()) lv->SetRowSelected(Index(), v);
}
bool TListItem::Focused() const {
    TListView* lv = ListView();
    return lv && lv->FocusedRow() >= 0 && lv->FocusedRow() == Index();
}
void TListItem::SetFocused(bool v) {
    // Clearing focus only moves the current row away when this item is the focused one.
    TListView* lv = ListView();
    if (!lv) return;
    if (v) lv->SetFocusedRow(Index());
    else if (Focused()) lv->SetFocusedRow(-1);
}

void TListItem::MakeVisible(bool PartialOK) {
    // With PartialOK, a row showing even in part is left as it is; otherwise Qt scrolls just far
    // enough to bring the whole row into view.
    TListView* lv = ListView();
    if (!lv) return;
    auto* w = lv->view();
    int row = Index();
    if (!w || row < 0) return;
    QModelIndex idx = w->model()->index(row, 0);
    QRect r = w->visualRect(idx);
    if (PartialOK && r.intersects(w->viewport()->rect())) return;
    w->scrollTo(idx, QAbstractItemView::EnsureVisible);
}

void TListItem::Delete() {
    // The owner frees this item during the call, so nothing may use it afterwards. The owner-data
    // item is not in the list and is ignored.
    if (FOwner && FIndex < 0) FOwner->Delete(Index());
}

void TListItem::Assign(TPersistent* Source) {
    // Caption and tick go through their setters, so OnChanging may veto them and OnChange fires
    // for them. Data and image index are copied directly, and the sub items notify through their
    // own OnChange.
    auto* s = dynamic_cast<TListItem*>(Source);
    if (!s) return TPersistent::Assign(Source);
    SetCaption(s->FCaption);
    FData = s->FData;
    FImageIndex = s->FImageIndex;
    FSubItems->Assign(s->FSubItems);
    SetChecked(s->FChecked);
}

// ---- TListItems

IMPLEMENT_CLASS(TListItems, TPersistent) {}

TListItems::TListItems(TListView* owner) : FView(owner) {}

TListItems::~TListItems() {
    // The list owns every item and the owner-data item, and frees them together.
    for (auto* it : FItems) delete it;
    delete FTemp;
}

// In owner-data mode the count is the one given to SetCount, not the number of stored items.
int TListItems::Count() const { return FView && FView->OwnerData() ? FOwnerCount : int(FItems.size()); }

void TListItems::SetCount(int n) {
    // The count is ignored outside owner-data mode, and a negative count becomes 0. Any change
    // resets the rows.
    if (!FView || !FView->OwnerData()) return;
    FOwnerCount = std::max(0, n);
    FView->rowsReset();
}

TListItem* TListItems::Item(int i) const {
    // Out of range gives null. Stored mode gives the stored item itself.
    if (i < 0 || i >= Count()) return nullptr;
    if (!FView || !FView->OwnerData()) return FItems[size_t(i)];
    // Owner data: one item is filled by OnData for the row asked for.
    auto* self = const_cast<TListItems*>(this);
    // Every call returns the same object: after Item(5) and then Item(7), the earlier pointer
    // describes row 7. Its OnChange is detached and stays detached, so clearing and filling it
    // never sends notices. FIndex marks it as the item for row i.
    if (!self->FTemp) self->FTemp = new TListItem(self);
    TListItem* t = self->FTemp;
    t->FSubItems->OnChange = nullptr;
    t->FCaption.clear();
    t->FSubItems->Clear();
    t->FData = nullptr;
    t->FImageIndex = -1;
    t->FChecked = false;
    t->FIndex = i;
    if (FView->OnData) dispatchGuarded(FView, [&] { FView->OnData(FView, t); });
    return t;
}

// Appends at the end through Insert, with the same notices.
TListItem* TListItems::Add() { return Insert(int(FItems.size())); }

// Rows come and go one by one, so the view keeps the selection of the others.
TListItem* TListItems::Insert(int i) {
    // The position is clamped: on four items, Insert(-3) inserts at 0 and Insert(10) at 4. A live
    // model sees the single row at once and the list is re-sorted. Inside an update, or in
    // owner-data mode, FDirty is set instead, and the reset waits for the last EndUpdate.
    auto* it = new TListItem(this);
    i = std::clamp(i, 0, int(FItems.size()));
    bool live = FView && FView->FModel && FUpdate == 0 && !FView->OwnerData();
    if (live) FView->FModel->beginInsert(i);
    FItems.insert(FItems.begin() + i, it);
    if (live) {
        FView->FModel->endInsert();
        FView->sortIfNeeded();
    } else {
        FDirty = true;
    }
    return it;
}

void TListItems::Delete(int i) {
    // Indexes out of range are ignored. The item is freed while the removal is open, before the
    // model is told it has ended.
    if (i < 0 || i >= int(FItems.size())) return;
    TListItem* it = FItems[size_t(i)];
    bool live = FView && FView->FModel && FUpdate == 0 && !FView->OwnerData();
    if (live) FView->FModel->beginRemove(i);
    FItems.erase(FItems.begin() + i);
    delete it;
    if (live) FView->FModel->endRemove();
    else FDirty = true;
}

void TListItems::Clear() {
    // The items are moved out first, so the list is already empty while they are freed. Outside an
    // update the view resets at once.
    auto items = std::move(FItems);
    FItems.clear();
    for (auto* it : items) delete it;
    if (FView && FUpdate == 0) FView->rowsReset();
    else FDirty = true;
}

int TListItems::IndexOf(const TListItem* item) const {
    // A linear search by pointer; -1 when the item is not stored.
    auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

void TListItems::BeginUpdate() { ++FUpdate; }

void TListItems::EndUpdate() {
    // Updates nest. Only the call that brings the count to 0, with something changed, resets the
    // rows and then sorts them. An EndUpdate with no BeginUpdate does nothing.
    if (FUpdate > 0 && --FUpdate == 0 && FView && FDirty) {
        FDirty = false;
        FView->rowsReset();
        FView->sortIfNeeded();
    }
}

void TListItems::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TListItems*>(Source);
    if (!s) return TPersistent::Assign(Source);
    // One update around the whole copy gives a single reset and sort at the end. Fields are copied
    // directly, so no per-item OnChanging or OnChange fires. An owner-data source yields its rows
    // through OnData.
    BeginUpdate();
    Clear();
    for (int i = 0; i < s->Count(); ++i) {
        TListItem* src = s->Item(i);
        TListItem* dst = Add();
        dst->FCaption = src->FCaption;
        dst->FSubItems->Assign(src->FSubItems);
        dst->FData = src->FData;
        dst->FImageIndex = src->FImageIndex;
        dst->FChecked = src->FChecked;
    }
    EndUpdate();
}

// ---- TListView

IMPLEMENT_CLASS(TListView, TWinControl) {
    // Published properties of the control, each registered with its getter and setter.
    r.Object<TListColumns>("Columns", &TListView::Columns, &TListView::SetColumns);
    r.Enum("ViewStyle", ViewStyleInfo, &TListView::ViewStyle, &TListView::SetViewStyle);
    r.Boolean("Checkboxes", &TListView::Checkboxes, &TListView::SetCheckboxes);
    r.Boolean("MultiSelect", &TListView::MultiSelect, &TListView::SetMultiSelect);
    r.Boolean("ReadOnly", &TListView::ReadOnly, &TListView::SetReadOnly);
    r.Boolean("RowSelect", &TListView::RowSelect, &TListView::SetRowSelect);
    r.Boolean("ShowColumnHeaders", &TListView::ShowColumnHeaders, &TListView::SetShowColumnHeaders);
    r.Boolean("GridLines", &TListView::GridLines, &TListView::SetGridLines);
    r.Boolean("HideSelection", &TListView::HideSelection, &TListView::SetHideSelection);
    r.Boolean("ColumnClick", &TListView::ColumnClick, &TListView::SetColumnClick);
    r.Boolean("FlatScrollBars", &TListView::FlatScrollBars, &TListView::SetFlatScrollBars);
    r.Enum("SortType", SortTypeInfo, &TListView::SortType, &TListView::SetSortType);
    r.Boolean("OwnerData", &TListView::OwnerData, &TListView::SetOwnerData);
}

TListView::TListView(TComponent* AOwner)
    : TWinControl(AOwner), FColumns(nullptr), FItems(nullptr), FCanvas(new TCanvas), FModel(nullptr) {
    FColumns = new TListColumns(this);
    FItems = new TListItems(this);
    FWidth = 250;
    FHeight = 150;
    SetColor(clWindow);
    auto* w = new ListViewWidget(this);
    FModel = new ListViewModel(this);
    w->setModel(FModel);
    w->setItemDelegate(new ListViewDelegate(this, w));
    SetTabStop(true);
    SetWidget(w);
    WatchChildWidget(w->viewport());
    QObject::connect(w->selectionModel(), &QItemSelectionModel::selectionChanged, w,
                     [this](const QItemSelection& on, const QItemSelection& off) {
                         if (FSyncing) return;
                         for (const QModelIndex& i : off.indexes())
                             if (i.column() == 0) selectionChanged(i.row(), false);
                         for (const QModelIndex& i : on.indexes())
                             if (i.column() == 0) selectionChanged(i.row(), true);
                     });
    QObject::connect(w->selectionModel(), &QItemSelectionModel::currentChanged, w,
                     [this](const QModelIndex& cur, const QModelIndex&) {
                         if (FSyncing) return;
                         focusChanged(cur.isValid() ? cur.row() : -1);
                     });
    QObject::connect(w->header(), &QHeaderView::sectionClicked, w, [this](int section) {
        // With ColumnClick off, header clicks raise no OnColumnClick.
        if (!FColumnClick) return;
        if (TListColumn* c = Column(section)) dispatchGuarded(this, [&] { ColClick(c); });
    });
    QObject::connect(w->header(), &QHeaderView::sectionResized, w, [this](int section, int, int size) {
        // A width the user drags is written straight into the column, bypassing SetWidth, so no
        // Changed notice re-enters columnsChanged. Resizes made by columnsChanged itself are
        // skipped because FSyncing is already raised.
        if (FSyncing) return;
        if (TListColumn* c = Column(section)) {
            ++FSyncing;
            c->FWidth = size;
            --FSyncing;
        }
    });
    // Sets the header's initial layout from the columns.
    columnsChanged();
}

TListView::~TListView() {
    // The widget drops the model before the model is freed, so it never reads from a freed model.
    // Destroying makes rowsReset do nothing while the items are freed.
    Destroying();
    if (auto* w = view()) w->setModel(nullptr);
    delete FModel;
    FModel = nullptr;
    delete FItems;
    FItems = nullptr;
    delete FColumns;
    FColumns = nullptr;
    delete FCanvas;
}

// The handle is the ListViewWidget made in the constructor.
ListViewWidget* TListView::view() const { return static_cast<ListViewWidget*>(Handle()); }

QWidget* TListView::ViewportWidget() const { return view() ? view()->viewport() : nullptr; }

TListColumn* TListView::Column(int n) const {
    return FColumns && n >= 0 && n < FColumns->Count() ? FColumns->Items(n) : nullptr;
}

void TListView::rowsReset() {
    // FSyncing keeps the reset's selection signals from reaching OnSelectItem. The last focused
    // row is read again afterwards, since the reset may have cleared it.
    if (!FModel || IsDestroying()) return;
    ++FSyncing;
    FModel->reset();
    --FSyncing;
    FLastFocused = FocusedRow();
}

void TListView::rowChanged(int row) {
    // Inside an update, a changed row only marks the list dirty for the final reset.
    if (!FModel || !FItems) return;
    if (FItems->FUpdate == 0) FModel->rowChanged(row);
    else FItems->FDirty = true;
}

void TListView::columnsChanged() {
    auto* w = view();
    if (!w || !FModel || !FColumns) return;
    // The rows stay what they were (a translated caption changes a column
    // too): their selection and the focused row outlive the model's reset.
    // By the first column: a column just added is in no selection yet.
    std::vector<int> selected;
    for (int r = 0; r < RowCount(); ++r)
        if (w->selectionModel()->isSelected(FModel->index(r, 0))) selected.push_back(r);
    // Focus is kept as a row index, so it returns to the same row after the reset.
    const int focused = FocusedRow();
    ++FSyncing;
    FModel->reset();
    for (int r : selected)
        w->selectionModel()->select(FModel->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (focused >= 0) w->selectionModel()->setCurrentIndex(FModel->index(focused, 0), QItemSelectionModel::NoUpdate);
    for (int i = 0; i < FColumns->Count(); ++i) {
        // A column of width 0 with AutoSize on stays visible and shares the leftover width.
        TListColumn* c = FColumns->Items(i);
        // A column of width 0 takes no room at all.
        w->header()->setSectionHidden(i, !c->AutoSize() && c->Width() <= 0);
        // Auto-sized columns share the width the others leave.
        if (c->AutoSize()) w->header()->setSectionResizeMode(i, QHeaderView::Stretch);
        else {
            w->header()->setSectionResizeMode(i, QHeaderView::Interactive);
            // A fixed column gets exactly its Width in pixels, and the user may drag it.
            w->header()->resizeSection(i, c->Width());
        }
    }
    // Header captions and icons are refetched after the sections change.
    FModel->headerChanged();
    --FSyncing;
}

void TListView::AutoSizeColumns() {
    // Qt fits each column to its widest cell.
    if (auto* w = view())
        for (int i = 0; i < FColumns->Count(); ++i) w->resizeColumnToContents(i);
}

void TListView::SetCheckboxes(bool v) {
    // A reset makes the model's check state be asked for again on every row.
    FCheckboxes = v;
    if (FModel) FModel->reset();
}

void TListView::SetMultiSelect(bool v) {
    // Multi-select maps to Qt's extended mode, where Shift and Ctrl extend the selection.
    FMultiSelect = v;
    if (auto* w = view())
        w->setSelectionMode(v ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TListView::SetRowSelect(bool v) {
    // RowSelect maps to Qt's focus rectangle spanning all columns.
    FRowSelect = v;
    if (auto* w = view()) w->setAllColumnsShowFocus(v);
}

void TListView::SetShowColumnHeaders(bool v) {
    FShowColumnHeaders = v;
    if (auto* w = view()) w->setHeaderHidden(!v);
}

void TListView::SetGridLines(bool v) {
    FGridLines = v;
    Invalidate();
}

void TListView::SetColumnClick(bool v) {
    FColumnClick = v;
    if (auto* w = view()) w->header()->setSectionsClickable(v);
}

void TListView::SetBorderNone(bool v) {
    FBorderNone = v;
    if (auto* w = view()) w->setFrameShape(v ? QFrame::NoFrame : QFrame::StyledPanel);
}

void TListView::SetSortType(TSortType v) {
    // Sorts at once unless the new type is stNone or the rows are inside an update.
    FSortType = v;
    sortIfNeeded();
}

void TListView::SetOwnerData(bool v) {
    // Stored items and the owner count are both cleared before the switch, so neither mode sees
    // the other's rows.
    if (v == FOwnerData) return;
    FItems->Clear();
    FItems->FOwnerCount = 0;
    FOwnerData = v;
    rowsReset();
}

void TListView::SetSmallImages(TCustomImageList* v) {
    // The image list notifies this view when it is freed, and Notification then drops the pointer;
    // the old list stops notifying.
    if (FSmallImages) FSmallImages->RemoveFreeNotification(this);
    FSmallImages = v;
    if (v) v->FreeNotification(this);
    if (FModel) {
        FModel->headerChanged();
        Invalidate();
    }
}

void TListView::ApplyColor() {
    // Base is the palette role painted behind the rows.
    TWinControl::ApplyColor();
    if (auto* w = view()) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Base, toQColor(Color()));
        w->setPalette(pal);
    }
}

void TListView::ApplyFont() {
    TWinControl::ApplyFont();
    if (auto* w = view()) w->setFont(toQFont(*Font()));
}

// Selection and focus

bool TListView::IsRowSelected(int row) const {
    // Rows out of range are never selected.
    auto* w = view();
    if (!w || row < 0 || row >= RowCount()) return false;
    return w->selectionModel()->isRowSelected(row, QModelIndex());
}

void TListView::SetRowSelected(int row, bool v) {
    auto* w = view();
    // Nothing happens when the row already has the wanted state. Without multi-select, selecting
    // one row clears the others.
    if (!w || row < 0 || row >= RowCount() || IsRowSelected(row) == v) return;
    auto flags = QItemSelectionModel::Rows | (v ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
    if (v && !FMultiSelect) flags = QItemSelectionModel::Rows | QItemSelectionModel::ClearAndSelect;
    w->selectionModel()->select(FModel->index(row, 0), flags);
}

int TListView::FocusedRow() const {
    // The focused row is Qt's current index, not keyboard focus on the widget.
    auto* w = view();
    if (!w) return -1;
    QModelIndex c = w->selectionModel()->currentIndex();
    return c.isValid() ? c.row() : -1;
}

void TListView::SetFocusedRow(int row) {
    auto* w = view();
    if (!w) return;
    // NoUpdate moves the current row without touching the selection; a row out of range clears it.
    if (row < 0 || row >= RowCount())
        w->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    else w->selectionModel()->setCurrentIndex(FModel->index(row, 0), QItemSelectionModel::NoUpdate);
}

TListItem* TListView::Selected() const {
    // The first selected row in row order, or null.
    int r = GetNextItemIndex(-1, isSet(isSelected));
    return r < 0 ? nullptr : FItems->Item(r);
}

void TListView::SetSelected(TListItem* item) {
    auto* w = view();
    if (!w) return;
    // Null, or an item not in the list, clears the selection. Otherwise the item becomes the only
    // selected row, even with multi-select on.
    int row = item ? item->Index() : -1;
    if (row < 0) {
        w->selectionModel()->clearSelection();
        return;
    }
    w->selectionModel()->select(FModel->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

TListItem* TListView::ItemFocused() const {
    int r = FocusedRow();
    return r < 0 ? nullptr : FItems->Item(r);
}

void TListView::SetItemFocused(TListItem* item) { SetFocusedRow(item ? item->Index() : -1); }

int TListView::ItemIndex() const {
    TListItem* s = Selected();
    return s ? s->Index() : -1;
}

void TListView::SetItemIndex(int i) {
    // A row out of range clears the selection but leaves the focused row where it was.
    if (i < 0 || i >= RowCount()) {
        SetSelected(nullptr);
        return;
    }
    SetRowSelected(i, true);
    SetFocusedRow(i);
}

int TListView::SelCount() const {
    auto* w = view();
    // Counts the rows selected in Qt, not the selected cells.
    return w ? int(w->selectionModel()->selectedRows().size()) : 0;
}

int TListView::GetNextItemIndex(int start, TItemStates states) const {
    // The search starts just after start, so -1 means row 0. Each wanted state must hold, and an
    // empty state set matches the next row. With start 2, isSelected asked for, and rows 4 and 6
    // selected, the result is 4.
    for (int r = std::max(start + 1, 0); r < RowCount(); ++r) {
        bool ok = true;
        if (states & isSet(isSelected)) ok = ok && IsRowSelected(r);
        if (states & isSet(isFocused)) ok = ok && FocusedRow() == r;
        if (ok) return r;
    }
    return -1;
}

void TListView::SelectAll() {
    if (auto* w = view(); w && FMultiSelect) w->selectAll();
}

void TListView::ClearSelection() {
    if (auto* w = view()) w->selectionModel()->clearSelection();
}

void TListView::selectionChanged(int row, bool selected) {
    // In owner-data mode the item passed to handlers is the shared OnData item, valid only until
    // the next row is asked for.
    TListItem* item = FItems->Item(row);
    if (!item) return;
    dispatchGuarded(this, [&] {
        fire(OnSelectItem, this, item, selected);
        Change(item, ctState);
    });
}

void TListView::focusChanged(int row) {
    // The row is recorded even when it is -1 or no item exists.
    FLastFocused = row;
    TListItem* item = FItems->Item(row);
    if (!item) return;
    dispatchGuarded(this, [&] { Change(item, ctState); });
}

bool TListView::CanChange(TListItem* Item, TItemChange Change) {
    // A change is allowed unless OnChanging sets allow to false.
    bool allow = true;
    if (OnChanging) OnChanging(this, Item, Change, allow);
    return allow;
}

void TListView::Change(TListItem* Item, TItemChange Change) { fire(OnChange, this, Item, Change); }

void TListView::ColClick(TListColumn* Column) { fire(OnColumnClick, this, Column); }

bool TListView::CustomDrawItem(TListItem* Item, TCustomDrawState State, TCustomDrawStage Stage) {
    // OnCustomDrawItem runs only at the pre-paint stage. The advanced handler runs only while
    // drawing is still allowed, and either handler can stop the row.
    bool draw = true;
    if (Stage == cdPrePaint && OnCustomDrawItem) OnCustomDrawItem(this, Item, State, draw);
    if (draw && OnAdvancedCustomDrawItem) OnAdvancedCustomDrawItem(this, Item, State, Stage, draw);
    return draw;
}

// The toggle goes through SetChecked, so OnChanging can veto a click.
void TListView::CheckBoxPressed(TListItem* Item) { Item->SetChecked(!Item->Checked()); }

void TListView::Notification(TComponent* AComponent, TOperation Operation) {
    TWinControl::Notification(AComponent, Operation);
    // Forgets the image list when it is freed, so the model stops reading its images.
    if (Operation == opRemove && AComponent == FSmallImages) FSmallImages = nullptr;
}

// Sorting

int TListView::defaultCompare(TListItem* a, TListItem* b) const {
    // stData orders by the Data pointer's numeric value. stBoth orders by caption and then by
    // Data. Any other type orders by caption alone.
    auto data = [](TListItem* i) { return reinterpret_cast<uintptr_t>(i->Data()); };
    switch (FSortType) {
    case stData: return data(a) < data(b) ? -1 : data(a) > data(b) ? 1 : 0;
    case stBoth:
        if (int c = CompareText(a->Caption(), b->Caption())) return c;
        return data(a) < data(b) ? -1 : data(a) > data(b) ? 1 : 0;
    default: return CompareText(a->Caption(), b->Caption());
    }
}

bool TListView::CustomSort(const std::function<int(TListItem*, TListItem*)>& compare) {
    // Owner data and an empty comparer do nothing and return false.
    if (FOwnerData || !compare) return false;
    auto* w = view();
    // Selection and focus follow their rows through the sort.
    std::vector<TListItem*> selected;
    TListItem* focused = ItemFocused();
    for (int r = 0; r < RowCount(); ++r)
        if (IsRowSelected(r)) selected.push_back(FItems->FItems[size_t(r)]);
    // A stable sort keeps equal items in their old order.
    std::stable_sort(FItems->FItems.begin(), FItems->FItems.end(),
                     [&](TListItem* a, TListItem* b) { return compare(a, b) < 0; });
    // FSyncing hides the reset and the restored selection from OnSelectItem and OnChange, since
    // the same rows stay selected.
    ++FSyncing;
    FModel->reset();
    if (w) {
        for (TListItem* it : selected)
            w->selectionModel()->select(FModel->index(it->Index(), 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (focused)
            w->selectionModel()->setCurrentIndex(FModel->index(focused->Index(), 0), QItemSelectionModel::NoUpdate);
    }
    --FSyncing;
    FLastFocused = FocusedRow();
    return true;
}

bool TListView::AlphaSort() {
    // An OnCompare handler replaces the default order; if it leaves c at 0, the two items count as
    // equal.
    return CustomSort([this](TListItem* a, TListItem* b) {
        if (OnCompare) {
            int c = 0;
            OnCompare(this, a, b, 0, c);
            return c;
        }
        return defaultCompare(a, b);
    });
}

void TListView::sortIfNeeded() {
    // Sorting waits while an update is open, because EndUpdate sorts then, and it never happens in
    // owner-data mode.
    if (FSortType != stNone && !FOwnerData && FItems && FItems->FUpdate == 0) AlphaSort();
}

// Geometry

TListItem* TListView::FindCaption(int start, const String& text, bool partial, bool inclusive, bool wrap) const {
    // Captions are compared in lower case; partial means a prefix match. With five rows, start 3
    // and inclusive off, the search checks row 4 and then, with wrap, rows 0 to 3. With start -1
    // and inclusive off, it begins at row 0.
    int n = RowCount();
    if (n == 0) return nullptr;
    int first = inclusive ? std::max(start, 0) : start + 1;
    String want = LowerCase(text);
    auto match = [&](int r) {
        String c = LowerCase(FItems->Item(r)->Caption());
        return partial ? c.compare(0, want.size(), want) == 0 : c == want;
    };
    for (int r = first; r < n; ++r)
        if (match(r)) return FItems->Item(r);
    if (wrap)
        for (int r = 0; r < std::min(first, n); ++r)
            if (match(r)) return FItems->Item(r);
    return nullptr;
}

TListItem* TListView::GetItemAt(int X, int Y) const {
    auto* w = view();
    if (!w) return nullptr;
    // X and Y are in the widget's coordinates, frame and header included, and are mapped into the
    // viewport before the hit test.
    QPoint p = w->viewport()->mapFrom(w, QPoint(X, Y));
    QModelIndex idx = w->indexAt(p);
    return idx.isValid() ? FItems->Item(idx.row()) : nullptr;
}

TRect TListView::ItemRect(int row) const {
    auto* w = view();
    if (!w || row < 0 || row >= RowCount()) return {};
    // A row that is not laid out gives an empty rectangle.
    QRect r = w->visualRect(FModel->index(row, 0));
    if (r.isEmpty()) return {};
    // The rectangle spans the viewport's full width from its left edge, in widget coordinates.
    QPoint tl = w->viewport()->mapTo(w, QPoint(0, r.top()));
    return Rect(tl.x(), tl.y(), tl.x() + w->viewport()->width(), tl.y() + r.height());
}

int TListView::RowHeight() const {
    // Only the font's line height, without the padding or icon the view adds; DisplayRowHeight
    // measures the view's real row.
    QFontMetrics fm(toQFont(*Font()));
    return fm.height();
}

int TListView::DisplayRowHeight() const {
    auto* w = view();
    // The first row stands for all rows, as rows have uniform heights.
    return w && RowCount() > 0 ? std::max(w->sizeHintForRow(0), 0) : 0;
}

int TListView::FrameWidth() const {
    auto* w = view();
    return w ? w->frameWidth() : 0;
}

int TListView::VisibleRowCount() const {
    auto* w = view();
    if (!w || RowCount() == 0) return 0;
    int h = w->sizeHintForRow(0);
    // Only whole rows count: a 100-pixel viewport with 18-pixel rows shows 5.
    return h > 0 ? w->viewport()->height() / h : 0;
}

TListItem* TListView::TopItem() const {
    auto* w = view();
    if (!w) return nullptr;
    // The row under the viewport point (1, 1) is the top visible one; an empty area gives null.
    QModelIndex idx = w->indexAt(QPoint(1, 1));
    return idx.isValid() ? FItems->Item(idx.row()) : nullptr;
}
