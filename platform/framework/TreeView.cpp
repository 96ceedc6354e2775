/*
 * Presents a QTreeWidget as a tree of TTreeNode objects, each owned by its parent's child list or
 * by the root list and tied to one QTreeWidgetItem that stores the node's address under kNodeRole.
 * TTreeNodes creates a node together with its item and deletes a subtree with its items. TTreeView
 * tracks the selected node in FSelected, fed by the widget's currentItemChanged signal and by
 * SetSelected. The TreeWidget subclass routes user moves of the current row through CanChange, and
 * the delegate lets OnAdvancedCustomDrawItem choose each row's font, colours and picture.
 * FClearing mutes the selection signal while items are destroyed.
 */
#include "platform/framework/TreeView.h"

#include <algorithm>

#include <QHeaderView>
#include <QMouseEvent>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include "platform/framework/Graphics.h"
#include "platform/framework/ImgList.h"

#include <functional>

#include "platform/framework/QtBridge.h"
#include "platform/framework/QtInternals.h"

namespace {
// Item data role holding the node's address as a quintptr; nodeOf reads it back, giving null for a
// null item or an invalid index.
constexpr int kNodeRole = Qt::UserRole + 1;
QTreeWidget* treeOf(const TTreeView* t) { return static_cast<QTreeWidget*>(t->Handle()); }
TTreeNode* nodeOf(const QTreeWidgetItem* item) {
    return item ? reinterpret_cast<TTreeNode*>(item->data(0, kNodeRole).value<quintptr>()) : nullptr;
}
TTreeNode* nodeOf(const QModelIndex& index) {
    return index.isValid() ? reinterpret_cast<TTreeNode*>(index.data(kNodeRole).value<quintptr>()) : nullptr;
}
void walk(const std::vector<std::unique_ptr<TTreeNode>>& nodes, const std::function<bool(TTreeNode*)>& fn);

// What the drawing handler decides for a node: whether it is drawn, with its
// picture, and in which colours (the canvas brush and font it leaves).
struct TNodeLook {
    bool draw = true, images = true;
    bool ownBackground = false;  // the handler chose a background of its own
    QColor background, text;
    QFont font;
};

// Resets the canvas font and brush to the view's own before every call, so one node's choices
// never leak into the next. A background counts as the handler's own only when the brush colour
// differs from the view's Color afterwards.
TNodeLook askNodeLook(TTreeView* view, TTreeNode* node, bool selected, bool focused) {
    TCanvas* c = view->Canvas();
    c->Font()->Assign(view->Font());
    c->Brush()->SetColor(view->Color());
    c->Brush()->SetStyle(bsSolid);
    const TColor defaultBrush = c->Brush()->Color();
    TCustomDrawState st = 0;
    if (selected) st |= cdsSelected;
    if (focused) st |= cdsFocused;
    TNodeLook look;
    // PaintImages starts true, and the handler may clear it to hide the node's picture.
    dispatchGuarded(view, [&] { look.draw = view->CustomDrawItem(node, st, cdPrePaint, look.images); });
    look.ownBackground = c->Brush()->Color() != defaultBrush;
    look.background = toQColor(c->Brush()->Color());
    look.text = toQColor(c->Font()->Color());
    look.font = toQFont(*c->Font());
    return look;
}

// Paints a node as the drawing handler decides: the canvas brush and font it
// leaves become the node's background and text colour.
class TreeViewDelegate : public QStyledItemDelegate {
public:
    TreeViewDelegate(TTreeView* v, QObject* parent) : QStyledItemDelegate(parent), FView(v) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        TTreeNode* node = nodeOf(index);
        // Rows without a node, or any row when no drawing handler is set, are painted the default
        // way.
        if (!node || !FView->OnAdvancedCustomDrawItem) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        const TNodeLook look =
            askNodeLook(FView, node, option.state & QStyle::State_Selected, option.state & QStyle::State_HasFocus);
        // A handler answering false leaves the row unpainted, background included.
        if (!look.draw) return;
        QStyleOptionViewItem o(option);
        o.font = look.font;
        o.palette.setColor(QPalette::Text, look.text);
        if (!look.images) o.features &= ~QStyleOptionViewItem::HasDecoration;
        if (look.ownBackground) {
            p->fillRect(option.rect, look.background);
            // The handler's colour stands for the selection too.
            o.state &= ~QStyle::State_Selected;
            o.backgroundBrush = look.background;
        }
        QStyledItemDelegate::paint(p, o, index);
    }
    TTreeView* FView;
};
}  // namespace

// Asks the tree before the user moves the current node (keys, mouse,
// keyboard search); a refused move leaves node and selection alone. Moves by
// code ask in TTreeView::SetSelected.
class TreeWidget : public QTreeWidget {
public:
    explicit TreeWidget(TTreeView* v) : FView(v) {}

protected:
    // The indent left of a node whose handler chose its background takes that
    // background too (the base view paints it in the selection's colour), and
    // the node's expand arrow its text colour: the whole row looks alike.
    void drawBranches(QPainter* p, const QRect& rect, const QModelIndex& index) const override {
        TTreeNode* node = nodeOf(index);
        if (!node || !FView->OnAdvancedCustomDrawItem) return QTreeWidget::drawBranches(p, rect, index);
        const bool selected = selectionModel() && selectionModel()->isSelected(index);
        // Focus matches the delegate's State_HasFocus: the widget has focus and this is the
        // current row.
        const TNodeLook look = askNodeLook(FView, node, selected, hasFocus() && index == currentIndex());
        if (!look.draw || !look.ownBackground) return QTreeWidget::drawBranches(p, rect, index);
        p->fillRect(rect, look.background);
        // The node's own arrow stands in the last step of its indent.
        const int step = indentation();
        // Without children, or in an indent narrower than one step, only the background is drawn.
        if (rect.width() < step || !model()->hasChildren(index)) return;
        QStyleOption arrow;
        arrow.initFrom(this);
        // Left to right, the arrow takes the last step: rect x 0 to 59 with step 20 gives x 40,
        // width 20. Right to left, it takes the leftmost step.
        arrow.rect = QRect(isRightToLeft() ? rect.left() : rect.right() - step + 1, rect.top(), step, rect.height());
        arrow.state = QStyle::State_Item | QStyle::State_Children |
                      (isEnabled() ? QStyle::State_Enabled : QStyle::State_None) |
                      (isExpanded(index) ? QStyle::State_Open : QStyle::State_None);
        // All three roles get the text colour, so the arrow takes it whichever role the style
        // draws with.
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            arrow.palette.setColor(role, look.text);
        style()->drawPrimitive(QStyle::PE_IndicatorBranch, &arrow, p, this);
    }
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
        const QModelIndex to = QTreeWidget::moveCursor(action, modifiers);
        // A refused move returns the current index, so the key leaves the cursor where it was.
        return allowed(to) ? to : currentIndex();
    }
    void mousePressEvent(QMouseEvent* e) override {
        const QModelIndex at = indexAt(e->position().toPoint());
        // With RightClickSelect off, a right press is swallowed and never reaches the base view.
        if (e->button() == Qt::RightButton && !FView->RightClickSelect()) return;
        // A press on a refused row is dropped; a press on empty space goes through.
        if (at.isValid() && !allowed(at)) return;
        QTreeWidget::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // Dragging over the rows would move the current node unasked.
        if (e->buttons() != Qt::NoButton) return;
        QTreeWidget::mouseMoveEvent(e);
    }
    void keyboardSearch(const QString& search) override {
        // Find the row quietly, then move there as a key would.
        const QModelIndex before = currentIndex();
        // Signals are blocked so that the trial move fires no currentItemChanged; the earlier
        // blocking state is put back afterwards.
        const bool blocked = blockSignals(true);
        QTreeWidget::keyboardSearch(search);
        const QModelIndex found = currentIndex();
        if (found != before) setCurrentIndex(before);
        blockSignals(blocked);
        // The real move runs with signals on, so the change reaches selectionChanged.
        if (found != before && allowed(found)) setCurrentIndex(found);
    }

private:
    bool allowed(const QModelIndex& to) {
        // No question is asked for an invalid target, for staying on the current row, or for
        // moving to the node already selected.
        if (!to.isValid() || to == currentIndex() || nodeOf(to) == FView->Selected()) return true;
        bool ok = true;
        // ok stays true unless OnChanging refuses.
        dispatchGuarded(FView, [&] { ok = FView->CanChange(nodeOf(to)); });
        return ok;
    }
    TTreeView* FView;
};

// ---- TTreeNode

void TTreeNode::SetImageIndex(int v) {
    FImageIndex = v;
    ApplyImage();
}

void TTreeNode::SetSelectedIndex(int v) {
    FSelectedIndex = v;
    ApplyImage();
}

void TTreeNode::ApplyImage() {
    if (!FItem) return;
    const TCustomImageList* images = FTree->Images();
    // Example: image 2, selected image 5; the node shows 5 while selected and 2 otherwise. A
    // negative index or no image list gives an empty icon.
    const int index = Selected() && FSelectedIndex >= 0 ? FSelectedIndex : FImageIndex;
    const QImage* img = images && index >= 0 ? images->Image(index) : nullptr;
    FItem->setIcon(0, img ? QIcon(QPixmap::fromImage(*img)) : QIcon());
}

void TTreeNode::SetText(const String& v) {
    FText = v;
    if (FItem) FItem->setText(0, toQ(v));
}

int TTreeNode::Index() const {
    // Searches the sibling list linearly, so the cost grows with the number of siblings; -1 if the
    // node is not found.
    const auto& list = FParent ? FParent->FChildren : FTree->FItems->FRoots;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return int(i);
    return -1;
}

int TTreeNode::Level() const {
    int n = 0;
    // Counts ancestors: a root is at level 0, its child at level 1.
    for (TTreeNode* p = FParent; p; p = p->FParent) ++n;
    return n;
}

void TTreeNode::Delete() { FTree->Items()->Delete(this); }

bool TTreeNode::Selected() const { return FTree->Selected() == this; }

void TTreeNode::SetSelected(bool v) {
    // Clearing only deselects when this node is the selected one; otherwise nothing changes.
    if (v) FTree->SetSelected(this);
    else if (Selected()) FTree->SetSelected(nullptr);
}

bool TTreeNode::Expanded() const { return FItem && FItem->isExpanded(); }

void TTreeNode::Expand(bool recurse) {
    // A node without an item still passes the recursion on to its children.
    if (FItem) FItem->setExpanded(true);
    if (recurse)
        for (auto& c : FChildren) c->Expand(true);
}

void TTreeNode::Collapse(bool recurse) {
    if (FItem) FItem->setExpanded(false);
    if (recurse)
        for (auto& c : FChildren) c->Collapse(true);
}

// ---- TTreeNodes

namespace {
// Visits nodes in tree order until fn answers false; false when stopped.
bool walkNode(TTreeNode* n, const std::function<bool(TTreeNode*)>& fn) {
    // Pre-order: a node first, then each child's subtree in turn.
    if (!fn(n)) return false;
    for (int i = 0; i < n->Count(); ++i)
        if (!walkNode(n->Item(i), fn)) return false;
    return true;
}
void walk(const std::vector<std::unique_ptr<TTreeNode>>& nodes, const std::function<bool(TTreeNode*)>& fn) {
    for (auto& n : nodes)
        if (!walkNode(n.get(), fn)) return;
}
}  // namespace

int TTreeNodes::Count() const {
    int n = 0;
    // Counts nodes at every depth by walking the whole tree.
    walk(FRoots, [&](TTreeNode*) {
        ++n;
        return true;
    });
    return n;
}

TTreeNode* TTreeNodes::Item(int i) const {
    TTreeNode* found = nullptr;
    int k = 0;
    // Indexes the whole tree in pre-order: with roots A (children A1, A2) and B, Item(2) is A2 and
    // Item(3) is B. Out of range or negative gives null.
    walk(FRoots, [&](TTreeNode* n) {
        if (k++ == i) {
            found = n;
            return false;
        }
        return true;
    });
    return found;
}

TTreeNode* TTreeNodes::AddObject(TTreeNode* sibling, const String& text, void* data) {
    // The new node goes to the end of the sibling's list, or to the roots when sibling is null.
    return AddChildObject(sibling ? sibling->Parent() : nullptr, text, data);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const String& text, void* data) {
    auto node = std::unique_ptr<TTreeNode>(new TTreeNode(FTree, parent));
    TTreeNode* n = node.get();
    n->FText = text;
    n->FData = data;
    (parent ? parent->FChildren : FRoots).push_back(std::move(node));
    // The node is already in its list when its widget item is made.
    FTree->attach(n);
    return n;
}

void TTreeNodes::Clear() {
    // The selected node goes with the others: forget it before it is freed.
    const bool hadSelection = FTree->FSelected != nullptr;
    FTree->FSelected = nullptr;
    // Muting currentItemChanged keeps the signal handler from reading node addresses out of items
    // being destroyed.
    FTree->FClearing = true;
    if (QTreeWidget* w = treeOf(FTree)) w->clear();
    FRoots.clear();
    FTree->FClearing = false;
    // OnChange fires once, with null, and only if something was selected.
    if (hadSelection && FTree->OnChange) FTree->OnChange(FTree, nullptr);
}

void TTreeNodes::Delete(TTreeNode* node) {
    // Null nodes and nodes of another tree are ignored.
    if (!node || node->FTree != FTree) return;
    bool selectionGoes = false;
    // Stops at the first hit; selectionGoes tells whether the subtree holds the selected node.
    walkNode(node, [&](TTreeNode* n) {
        if (n == FTree->FSelected) selectionGoes = true;
        return !selectionGoes;
    });
    auto& siblings = node->FParent ? node->FParent->FChildren : FRoots;
    auto it = std::find_if(siblings.begin(), siblings.end(), [node](const auto& p) { return p.get() == node; });
    if (it == siblings.end()) return;
    // Taken out first, so that nothing reaches the node while its item goes.
    std::unique_ptr<TTreeNode> owned = std::move(*it);
    siblings.erase(it);
    if (selectionGoes) FTree->FSelected = nullptr;
    FTree->FClearing = true;
    delete node->FItem;  // the item takes its children's items along
    FTree->FClearing = false;
    // After the items are gone, the subtree's FItem pointers are nulled before the nodes are
    // freed.
    walkNode(node, [](TTreeNode* n) {
        n->FItem = nullptr;
        return true;
    });
    // Frees the node and, through the unique_ptrs in FChildren, its whole subtree.
    owned.reset();
    if (selectionGoes) {
        if (QTreeWidget* w = treeOf(FTree)) {
            // The current item is cleared with signals blocked; OnChange is then called directly,
            // once, with null.
            const bool blocked = w->blockSignals(true);
            w->setCurrentItem(nullptr);
            w->blockSignals(blocked);
        }
        if (FTree->OnChange) FTree->OnChange(FTree, nullptr);
    }
}

void TTreeNodes::BeginUpdate() {
    // Only the outermost pair toggles repainting: after Begin, Begin, End it is still off, and the
    // second End turns it on. An extra EndUpdate at 0 does nothing.
    if (FUpdate++ == 0)
        if (QTreeWidget* w = treeOf(FTree)) w->setUpdatesEnabled(false);
}

void TTreeNodes::EndUpdate() {
    if (FUpdate > 0 && --FUpdate == 0)
        if (QTreeWidget* w = treeOf(FTree)) w->setUpdatesEnabled(true);
}

// ---- TTreeView

int TTreeView::Indent() const { return treeOf(this)->indentation(); }

// A negative indent is clamped to 0.
void TTreeView::SetIndent(int v) { treeOf(this)->setIndentation(v < 0 ? 0 : v); }

IMPLEMENT_CLASS(TTreeView, TWinControl) {
    r.Enum("Align", AlignInfo, &TTreeView::Align, &TTreeView::SetAlign);
    r.Boolean("HideSelection", &TTreeView::HideSelection, &TTreeView::SetHideSelection);
    r.Boolean("ReadOnly", &TTreeView::ReadOnly, &TTreeView::SetReadOnly);
    r.Integer("Indent", &TTreeView::Indent, &TTreeView::SetIndent);
    r.Boolean("RightClickSelect", &TTreeView::RightClickSelect, &TTreeView::SetRightClickSelect);
}

TTreeView::TTreeView(TComponent* AOwner) : TWinControl(AOwner), FItems(new TTreeNodes(this)), FCanvas(new TCanvas) {
    auto* w = new TreeWidget(this);
    w->setItemDelegate(new TreeViewDelegate(this, w));
    w->setHeaderHidden(true);
    w->setColumnCount(1);
    w->setSelectionMode(QAbstractItemView::SingleSelection);
    w->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Default size 121 by 97.
    FWidth = 121;
    FHeight = 97;
    FClickOnRelease = false;
    SetWidget(w);
    SetTabStop(true);
    // Ignored while FClearing is set; otherwise the new current item's node becomes the selection.
    QObject::connect(w, &QTreeWidget::currentItemChanged, w, [this](QTreeWidgetItem* cur, QTreeWidgetItem*) {
        if (FClearing) return;
        TTreeNode* n = nodeOf(cur);
        dispatchGuarded(this, [this, n] { selectionChanged(n); });
    });
}

TTreeView::~TTreeView() {
    Destroying();
    // The widget outlives this part of the object: it must not call back.
    if (QTreeWidget* w = treeOf(this)) w->blockSignals(true);
    // Freeing the roots frees every node while the widget stays quiet.
    FClearing = true;
    FItems->FRoots.clear();
}

void TTreeView::SetImages(TCustomImageList* v) {
    if (v == FImages) return;
    // The free notification lets Notification clear FImages when the list is destroyed.
    if (FImages) FImages->RemoveFreeNotification(this);
    FImages = v;
    if (FImages) FImages->FreeNotification(this);
    imagesChanged();
}

void TTreeView::imagesChanged() {
    // Every node's icon is worked out again against the new list.
    walk(FItems->FRoots, [](TTreeNode* n) {
        n->ApplyImage();
        return true;
    });
}

void TTreeView::Notification(TComponent* AComponent, TOperation Operation) {
    TWinControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FImages) {
        FImages = nullptr;
        imagesChanged();
    }
}

bool TTreeView::CustomDrawItem(TTreeNode* Node, TCustomDrawState State, TCustomDrawStage Stage, bool& PaintImages) {
    bool draw = true;
    // draw stays true unless the handler sets it false.
    if (OnAdvancedCustomDrawItem) OnAdvancedCustomDrawItem(this, Node, State, Stage, PaintImages, draw);
    return draw;
}

bool TTreeView::CanChange(TTreeNode* Node) {
    bool allow = true;
    // allow starts true, so with no OnChanging handler every change passes.
    if (OnChanging) OnChanging(this, Node, allow);
    return allow;
}

void TTreeView::attach(TTreeNode* node) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, toQ(node->FText));
    item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
    node->FItem = item;
    // A node whose parent has no item goes in as a top-level item.
    if (node->FParent && node->FParent->FItem) node->FParent->FItem->addChild(item);
    else if (QTreeWidget* w = treeOf(this)) w->addTopLevelItem(item);
}

void TTreeView::selectionChanged(TTreeNode* node) {
    // A repeated report for the same node is ignored, so OnChange fires once per change.
    if (node == FSelected) return;
    TTreeNode* old = FSelected;
    FSelected = node;
    // The selected picture follows the selection.
    if (old) old->ApplyImage();
    if (node) node->ApplyImage();
    if (OnChange) OnChange(this, node);
}

void TTreeView::SetSelected(TTreeNode* node) {
    // OnChanging is asked only for a real change; a refusal leaves widget and FSelected alone.
    if (node != FSelected && !CanChange(node)) return;
    QTreeWidget* w = treeOf(this);
    if (w) {
        // This usually fires currentItemChanged, which runs selectionChanged, and the call below
        // then finds nothing to do.
        w->setCurrentItem(node ? node->FItem : nullptr);
        if (node && node->FItem) node->FItem->setSelected(true);
    }
    // Offscreen or without a widget the signal may not come: keep the state.
    selectionChanged(node);
}

void TTreeView::FullExpand() {
    // Recursion expands every descendant, not just the roots.
    for (auto& n : FItems->FRoots) n->Expand(true);
}

void TTreeView::FullCollapse() {
    // Recursion collapses every descendant, not just the roots.
    for (auto& n : FItems->FRoots) n->Collapse(true);
}
