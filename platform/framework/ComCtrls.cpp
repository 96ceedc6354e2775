/*
 * Wraps Qt widgets as framework controls: a progress bar, an up-down pair of arrow buttons, a page
 * control with tab sheets, and a tool bar with tool buttons. Each control keeps its state in its
 * own fields and pushes it into the widget through Apply-style methods, which do nothing while
 * there is no widget. A sheet joins and leaves its page control through InsertPage and RemovePage
 * as it is reparented. The page control keeps the page order and the active page, and rebuilds a
 * QTabBar from the sheets whose tabs are shown; a flag keeps its own edits from being taken as
 * user choices. Tool buttons ask their bar to lay them out again when their style, picture,
 * visibility or parent changes.
 */
#include "platform/framework/ComCtrls.h"

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QStyleOptionToolButton>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "platform/framework/Menus.h"
#include "platform/framework/QtBridge.h"
#include "platform/framework/QtInternals.h"

const TEnumInfo ProgressBarOrientationInfo{"TProgressBarOrientation", {"pbHorizontal", "pbVertical"}};
const TEnumInfo ProgressBarStyleInfo{"TProgressBarStyle", {"pbstNormal", "pbstMarquee"}};
const TEnumInfo UDAlignButtonInfo{"TUDAlignButton", {"udLeft", "udRight"}};

// ---- TProgressBar

IMPLEMENT_CLASS(TProgressBar, TWinControl) {
    // Loading a form goes through these setters, so stored values get the same clamping as values
    // set in code.
    r.Integer("Max", &TProgressBar::Max, &TProgressBar::SetMax);
    r.Integer("Min", &TProgressBar::Min, &TProgressBar::SetMin);
    r.Enum("Orientation", ProgressBarOrientationInfo, &TProgressBar::Orientation, &TProgressBar::SetOrientation);
    r.Integer("Position", &TProgressBar::Position, &TProgressBar::SetPosition);
    r.Boolean("Smooth", &TProgressBar::Smooth, &TProgressBar::SetSmooth);
    r.Integer("Step", &TProgressBar::Step, &TProgressBar::SetStep);
    r.Enum("Style", ProgressBarStyleInfo, &TProgressBar::Style, &TProgressBar::SetStyle);
}

// The widget shows no percentage text; Apply then pushes the default range and position into it.
TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner) {
    auto* p = new QProgressBar;
    p->setTextVisible(false);
    FWidth = 150;
    FHeight = 16;
    SetWidget(p);
    Apply();
}

// Example: Min 10 and Max 5 give the range 10..10, so the upper end never falls below the lower
// one.
void TProgressBar::Apply() {
    auto* p = static_cast<QProgressBar*>(Handle());
    if (!p) return;
    // Qt runs a bar without a position when its range is empty.
    if (FStyle == pbstMarquee) p->setRange(0, 0);
    else p->setRange(FMin, std::max(FMin, FMax));
    p->setValue(FPosition);
}
void TProgressBar::SetStyle(TProgressBarStyle v) {
    FStyle = v;
    Apply();
}
void TProgressBar::SetBarColor(TColor v) {
    FBarColor = v;
    auto* p = static_cast<QProgressBar*>(Handle());
    if (!p) return;
    QPalette pal = p->palette();
    // clDefault takes the highlight colour back from the application palette for this widget
    // rather than keeping an earlier custom colour.
    pal.setColor(QPalette::Highlight,
                 v == clDefault ? QApplication::palette(p).color(QPalette::Highlight) : toQColor(v));
    p->setPalette(pal);
}
void TProgressBar::SetMin(int v) {
    FMin = v;
    // Example: Position 3 with SetMin(5) becomes 5; Max is left alone.
    FPosition = std::max(FPosition, FMin);
    Apply();
}
void TProgressBar::SetMax(int v) {
    FMax = v;
    FPosition = std::min(FPosition, std::max(FMin, FMax));
    Apply();
}
void TProgressBar::SetPosition(int v) {
    // The upper bound is raised to Min when needed, which keeps std::clamp's requirement that its
    // low bound not exceed its high one.
    FPosition = std::clamp(v, FMin, std::max(FMin, FMax));
    Apply();
}
void TProgressBar::SetOrientation(TProgressBarOrientation v) {
    FOrientation = v;
    if (auto* p = static_cast<QProgressBar*>(Handle()))
        p->setOrientation(v == pbVertical ? Qt::Vertical : Qt::Horizontal);
}

// ---- TUpDown

IMPLEMENT_CLASS(TUpDown, TWinControl) {
    r.Enum("AlignButton", UDAlignButtonInfo, &TUpDown::AlignButton, &TUpDown::SetAlignButton);
    r.Object<TWinControl>("Associate", &TUpDown::Associate, &TUpDown::SetAssociate);
    r.Integer("Increment", &TUpDown::Increment, &TUpDown::SetIncrement);
    r.Integer("Max", &TUpDown::Max, &TUpDown::SetMax);
    r.Integer("Min", &TUpDown::Min, &TUpDown::SetMin);
    r.Integer("Position", &TUpDown::Position, &TUpDown::SetPosition);
    r.Boolean("Thousands", &TUpDown::Thousands, &TUpDown::SetThousands);
    r.Boolean("Wrap", &TUpDown::Wrap, &TUpDown::SetWrap);
}

// Two stacked, auto-repeating arrow buttons that take no focus, so holding one down keeps stepping
// while the associated edit keeps the focus.
TUpDown::TUpDown(TComponent* AOwner) : TWinControl(AOwner) {
    auto* w = new QWidget;
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto* up = new QToolButton(w);
    auto* down = new QToolButton(w);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    up->setAutoRepeat(true);
    down->setAutoRepeat(true);
    for (QToolButton* b : {up, down}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        b->setFocusPolicy(Qt::NoFocus);
        lay->addWidget(b);
    }
    FClickOnRelease = false;
    FWidth = 17;
    FHeight = 21;
    SetWidget(w);
    // The upper arrow steps forward (btNext) and the lower one steps backward.
    QObject::connect(up, &QToolButton::clicked, up, [this] { dispatchGuarded(this, [this] { ClickButton(btNext); }); });
    QObject::connect(down, &QToolButton::clicked, down,
                     [this] { dispatchGuarded(this, [this] { ClickButton(btPrev); }); });
}

int TUpDown::Position() const {
    // The edit may have been typed into: its number is the position.
    if (FAssociate) {
        // Spaces, commas and 0xA0 bytes are stripped, so grouped text such as "1 234" reads as
        // 1234; text that does not parse gives FPosition, and the result is held within Min..Max.
        String t = FAssociate->GetText();
        String digits;
        for (char c : t)
            if (c != ' ' && c != ',' && c != '\xA0') digits += c;
        int64_t v = StrToInt64Def(digits, FPosition);
        return int(std::clamp<int64_t>(v, FMin, FMax));
    }
    return FPosition;
}

void TUpDown::SetPosition(int v) {
    // Taking the smaller and the larger of Min and Max keeps the clamp valid when the bounds are
    // given in reverse order.
    FPosition = std::clamp(v, std::min(FMin, FMax), std::max(FMin, FMax));
    ShowPosition();
}

void TUpDown::ShowPosition() {
    if (!FAssociate) return;
    String digits = std::to_string(FPosition);
    if (FThousands) {
        String out;
        // With Thousands, a blank goes before every group of three digits, so 1234567 becomes "1
        // 234 567"; start skips the minus sign, so "-123" stays "-123" rather than becoming "-
        // 123".
        size_t start = digits[0] == '-' ? 1 : 0;
        for (size_t i = 0; i < digits.size(); ++i) {
            out += digits[i];
            size_t rest = digits.size() - i - 1;
            if (i >= start && rest > 0 && rest % 3 == 0) out += ' ';
        }
        digits = out;
    }
    FAssociate->SetText(digits);
}

void TUpDown::ClickButton(TUDBtnType b) {
    // OnChanging runs first, then the position is read from the edit, so a typed number is where
    // the step starts. Example with Min 0, Max 10, Increment 3 at 9: 12 passes Max and becomes 0
    // with Wrap, or 10 without it.
    fire(OnChanging, this);
    int pos = Position();
    int next = pos + (b == btNext ? FIncrement : -FIncrement);
    if (next > FMax) next = FWrap ? FMin : FMax;
    if (next < FMin) next = FWrap ? FMax : FMin;
    SetPosition(next);
    if (OnClick) OnClick(this, b);
}

void TUpDown::SetAssociate(TWinControl* c) {
    // The old edit stops notifying this control and the new one starts, so Notification clears
    // FAssociate if the edit is destroyed first.
    if (FAssociate) FAssociate->RemoveFreeNotification(this);
    FAssociate = c;
    if (c) {
        c->FreeNotification(this);
        Place();
        ShowPosition();
    }
}

void TUpDown::Place() {
    // Needs an edit that has a parent; the arrows join that parent and sit against the edit's
    // right or left edge, at the edit's height.
    if (!FAssociate || !FAssociate->Parent()) return;
    if (Parent() != FAssociate->Parent()) SetParent(FAssociate->Parent());
    int x = FAlignButton == udRight ? FAssociate->Left() + FAssociate->Width() : FAssociate->Left() - Width();
    SetBounds(x, FAssociate->Top(), Width(), FAssociate->Height());
}

void TUpDown::Notification(TComponent* AComponent, TOperation Operation) {
    TWinControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FAssociate) FAssociate = nullptr;
}

// ---- TTabSheet

IMPLEMENT_CLASS(TTabSheet, TWinControl) {
    r.Str("Caption", &TTabSheet::GetText, &TTabSheet::SetText);
    r.Integer("PageIndex", &TTabSheet::PageIndex, &TTabSheet::SetPageIndex);
    r.Boolean("TabVisible", &TTabSheet::TabVisible, &TTabSheet::SetTabVisible);
}

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
    FWidth = 200;
    FHeight = 150;
    SetWidget(new QWidget);
}

TTabSheet::~TTabSheet() {
    // Marked as destroying first, so RemovePage does not make this dying sheet visible again.
    Destroying();
    if (FPageControl) FPageControl->RemovePage(this);
}

void TTabSheet::SetParent(TWinControl* p) {
    // Returning early for the same parent keeps the sheet in place; leaving and joining again
    // would move it to the end of the page list.
    if (p == Parent()) return;
    TPageControl* old = FPageControl;
    if (old) old->RemovePage(this);
    // If reparenting throws, the sheet goes back into the old control, so that control's page list
    // still matches the widget tree.
    try {
        TWinControl::SetParent(p);
    } catch (...) {
        if (old) old->InsertPage(this);
        throw;
    }
    if (auto* pc = dynamic_cast<TPageControl*>(p)) pc->InsertPage(this);
}

void TTabSheet::SetPageControl(TPageControl* pc) { SetParent(pc); }

// Counts every page, including those whose tab is hidden; -1 when no control holds the sheet.
int TTabSheet::PageIndex() const {
    if (!FPageControl) return -1;
    const auto& v = FPageControl->FPages;
    return int(std::find(v.begin(), v.end(), this) - v.begin());
}

void TTabSheet::SetPageIndex(int v) {
    // Without a control the index is dropped; MovePage clamps values that are out of range.
    if (FPageControl) FPageControl->MovePage(this, v);
}

int TTabSheet::TabIndex() const {
    // Counts only pages with shown tabs, which gives the sheet's index in the QTabBar. Example:
    // pages A (tab hidden), B and C give C a PageIndex of 2 and a TabIndex of 1.
    if (!FPageControl || !FTabVisible) return -1;
    int n = 0;
    for (TTabSheet* s : FPageControl->FPages) {
        if (s == this) return n;
        if (s->FTabVisible) ++n;
    }
    return -1;
}

void TTabSheet::SetTabVisible(bool v) {
    // Showing a tab while no page is active makes this page the active one; either way the bar is
    // rebuilt.
    if (v == FTabVisible) return;
    FTabVisible = v;
    if (!FPageControl) return;
    // A page whose tab goes away does not stay on show without it.
    if (!v && FPageControl->FActivePage == this) {
        TTabSheet* next = FPageControl->FindNextPage(this, true, true);
        FPageControl->SetActivePage(next);
    } else if (v && !FPageControl->FActivePage) {
        FPageControl->SetActivePage(this);
    }
    FPageControl->UpdateTabs();
}

void TTabSheet::ApplyText() {
    // A new caption changes the text on the tab.
    if (FPageControl) FPageControl->UpdateTabs();
}

// ---- TPageControl

namespace {
// Ctrl+Tab and Ctrl+Shift+Tab reach the control when the focused control
// inside leaves them (key presses climb to the parent widgets); the
// innermost page control takes them.
class PageKeys : public QObject {
public:
    explicit PageKeys(TPageControl* pc) : FPages(pc) {}
    bool eventFilter(QObject*, QEvent* e) override {
        // Once the control is being destroyed, keys pass on untouched.
        if (e->type() != QEvent::KeyPress || FPages->IsDestroying()) return false;
        auto* ke = static_cast<QKeyEvent*>(e);
        // Ctrl combined with Alt is left alone; only Tab or Backtab with Ctrl is taken.
        if (!(ke->modifiers() & Qt::ControlModifier) || (ke->modifiers() & Qt::AltModifier)) return false;
        if (ke->key() != Qt::Key_Tab && ke->key() != Qt::Key_Backtab) return false;
        // Backtab, or Tab with Shift, goes backward.
        bool forward = ke->key() == Qt::Key_Tab && !(ke->modifiers() & Qt::ShiftModifier);
        dispatchGuarded(FPages, [this, forward] { FPages->SelectNextPage(forward); });
        e->accept();
        // Returning true ends the key's climb, so an outer page control never sees it.
        return true;
    }

private:
    TPageControl* FPages;
};
}  // namespace

struct TPageControl::Impl {
    QTabBar* tabs = nullptr;
    QWidget* pane = nullptr;
    PageKeys* keys = nullptr;
    // Set while UpdateTabs edits the bar, so the signals those edits emit are not taken as a
    // user's choice.
    bool updating = false;
};

const TEnumInfo TabPositionInfo{"TTabPosition", {"tpTop", "tpBottom"}};

IMPLEMENT_CLASS(TPageControl, TWinControl) {
    r.Object<TTabSheet>("ActivePage", &TPageControl::ActivePage, &TPageControl::SetActivePage);
    r.Enum("TabPosition", TabPositionInfo, &TPageControl::TabPosition, &TPageControl::SetTabPosition);
}

void TPageControl::SetTabPosition(TTabPosition v) {
    if (v == FTabPosition) return;
    FTabPosition = v;
    if (FImpl) FImpl->tabs->setShape(v == tpBottom ? QTabBar::RoundedSouth : QTabBar::RoundedNorth);
    LayoutPages();
}

TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner), FImpl(new Impl) {
    auto* w = new QWidget;
    // The tab bar and the frame-painting pane are both children of one widget; LayoutPages places
    // them, and ClientWidget answers with the pane.
    FImpl->tabs = new QTabBar(w);
    FImpl->tabs->setDrawBase(false);
    FImpl->tabs->setExpanding(false);
    FImpl->tabs->setUsesScrollButtons(true);
    QWidget* pane = newPaintWidget([this](QPainter& p) {
        if (!FImpl) return;
        QWidget* pane = FImpl->pane;
        QStyleOptionTabWidgetFrame opt;
        opt.initFrom(pane);
        opt.rect = pane->rect();
        pane->style()->drawPrimitive(QStyle::PE_FrameTabWidget, &opt, &p, pane);
    });
    pane->setParent(w);
    FImpl->pane = pane;
    // Focusing the control focuses its tab bar.
    w->setFocusProxy(FImpl->tabs);
    SetTabStop(true);
    FWidth = 289;
    FHeight = 193;
    SetWidget(w);
    WatchChildWidget(FImpl->tabs);
    FImpl->keys = new PageKeys(this);
    w->installEventFilter(FImpl->keys);
    auto choose = [this](int tab) {
        // Maps a bar index back to a sheet by counting only pages with shown tabs, the inverse of
        // TabIndex.
        TTabSheet* chosen = nullptr;
        int n = 0;
        for (TTabSheet* s : FPages)
            if (s->FTabVisible && n++ == tab) chosen = s;
        if (!chosen) return;
        dispatchGuarded(this, [this, chosen] {
            if (!ChooseTab(chosen)) UpdateTabs();  // refused: the tab bar shows the active page again
        });
    };
    QObject::connect(FImpl->tabs, &QTabBar::currentChanged, FImpl->tabs, [this, choose](int tab) {
        // Ignores changes made by UpdateTabs and any that arrive during destruction.
        if (!FImpl || FImpl->updating || IsDestroying()) return;
        choose(tab);
    });
    // With no active page the tab bar still marks a tab as current; a click
    // on that tab changes nothing there, yet it chooses the page.
    QObject::connect(FImpl->tabs, &QTabBar::tabBarClicked, FImpl->tabs, [this, choose](int tab) {
        if (!FImpl || FImpl->updating || IsDestroying() || FActivePage) return;
        if (tab >= 0 && tab == FImpl->tabs->currentIndex()) choose(tab);
    });
    LayoutPages();
}

TPageControl::~TPageControl() {
    // Marked as destroying first, so UpdateTabs does nothing while the pages go; clearing each
    // sheet's back pointer keeps its destructor from calling RemovePage on this control.
    Destroying();
    // The sheets go with the control (as children); they no longer report back.
    for (TTabSheet* s : FPages) s->FPageControl = nullptr;
    FPages.clear();
    FActivePage = nullptr;
    // The filter is removed before it is deleted, so the widget never calls a filter that no
    // longer exists.
    if (QWidget* w = Handle()) w->removeEventFilter(FImpl->keys);
    delete FImpl->keys;
    delete FImpl;
    FImpl = nullptr;
}

QWidget* TPageControl::ClientWidget() const { return FImpl ? FImpl->pane : Handle(); }

// An index out of range gives null, so SetActivePageIndex(-1) clears the active page.
TTabSheet* TPageControl::Pages(int i) const { return i >= 0 && i < PageCount() ? FPages[size_t(i)] : nullptr; }

int TPageControl::ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int i) { SetActivePage(Pages(i)); }

void TPageControl::SetActivePage(TTabSheet* page) {
    // A page of another control is ignored; null hides the current page and leaves no page active.
    if (page && page->FPageControl != this) return;
    if (page == FActivePage) return;
    // Show the new page before hiding the old one, so focus has somewhere to go.
    if (page) page->SetVisible(true);
    TTabSheet* old = FActivePage;
    FActivePage = page;
    if (old) old->SetVisible(false);
    if (page) page->BringToFront();
    UpdateTabs();
}

bool TPageControl::ChooseTab(TTabSheet* page) {
    // This is the path for the user's choices: OnChanging may veto, and false tells the caller to
    // put the bar back. Choosing the active page again fires nothing.
    if (page == FActivePage) return true;
    if (page && page->FPageControl != this) return false;
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    if (!allow) return false;
    SetActivePage(page);
    fire(OnChange, this);
    return true;
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool forward, bool checkTabVisible) const {
    int n = PageCount();
    if (n == 0) return nullptr;
    auto it = std::find(FPages.begin(), FPages.end(), current);
    // A current page that is not in the list (or null) starts the walk so that its first step
    // lands on index 0 going forward or n-1 going backward. Example with 3 pages and current at 2:
    // forward tries 0, then 1. Meeting current again ends the walk with null, so a lone page has
    // no next one.
    int start = it == FPages.end() ? (forward ? n - 1 : 0) : int(it - FPages.begin());
    for (int step = 1; step <= n; ++step) {
        int i = forward ? (start + step) % n : (start + n - step) % n;
        TTabSheet* s = FPages[size_t(i)];
        if (s == current) break;
        if (!checkTabVisible || s->FTabVisible) return s;
    }
    return nullptr;
}

void TPageControl::SelectNextPage(bool forward, bool checkTabVisible) {
    TTabSheet* s = FindNextPage(FActivePage, forward, checkTabVisible);
    if (!s) return;
    QWidget* fw = QApplication::focusWidget();
    // Focus moves only if it was inside the page being left; when the new page does not take it,
    // the control itself gets it.
    bool hadFocus = fw && FActivePage && FActivePage->Handle() && FActivePage->Handle()->isAncestorOf(fw);
    if (!ChooseTab(s) || !hadFocus) return;
    // The focus was on the page that went away: it moves to the new page's first control.
    s->SelectNext(nullptr, true, true);
    fw = QApplication::focusWidget();
    if (!fw || !s->Handle()->isAncestorOf(fw)) SetFocus();
}

void TPageControl::InsertPage(TTabSheet* page) {
    // A page already held is ignored; new pages go last and stay hidden until made active, and the
    // first one with a shown tab becomes active.
    if (std::find(FPages.begin(), FPages.end(), page) != FPages.end()) return;
    FPages.push_back(page);
    page->FPageControl = this;
    page->SetVisible(false);
    LayoutPages();
    if (!FActivePage && page->FTabVisible) SetActivePage(page);
    else UpdateTabs();
}

void TPageControl::RemovePage(TTabSheet* page) {
    auto it = std::find(FPages.begin(), FPages.end(), page);
    if (it == FPages.end()) return;
    // The next page is found before the erase because FindNextPage needs this page's position.
    // Example: pages A, B and C with B active: removing B activates C, and removing C activates A.
    TTabSheet* next = page == FActivePage ? FindNextPage(page, true, true) : nullptr;
    FPages.erase(it);
    page->FPageControl = nullptr;
    // A sheet taken off the control shows again wherever it goes next.
    if (!page->IsDestroying()) page->SetVisible(true);
    if (page == FActivePage) {
        // Cleared before SetActivePage, so that call does not hide the sheet that was just shown
        // again.
        FActivePage = nullptr;
        if (!IsDestroying()) SetActivePage(next);
    }
    if (!IsDestroying()) UpdateTabs();
}

void TPageControl::MovePage(TTabSheet* page, int index) {
    auto it = std::find(FPages.begin(), FPages.end(), page);
    if (it == FPages.end()) return;
    FPages.erase(it);
    // The index is clamped after the page is taken out, so any large value puts the page last.
    index = std::clamp(index, 0, int(FPages.size()));
    FPages.insert(FPages.begin() + index, page);
    UpdateTabs();
}

void TPageControl::UpdateTabs() {
    // Tabs are reused by position: only texts that differ change, and extra tabs are removed from
    // the end; current stays -1 when there is no active page or its tab is hidden.
    if (!FImpl || IsDestroying()) return;
    QTabBar* bar = FImpl->tabs;
    FImpl->updating = true;
    int shown = 0, current = -1;
    for (TTabSheet* s : FPages) {
        if (!s->FTabVisible) continue;
        if (s == FActivePage) current = shown;
        // A tab whose text stays keeps the bar's layout: measuring every tab
        // again for each change costs much while a window is built.
        const QString text = toQ(s->GetText());
        if (shown >= bar->count()) bar->addTab(text);
        else if (bar->tabText(shown) != text) bar->setTabText(shown, text);
        ++shown;
    }
    while (bar->count() > shown) bar->removeTab(bar->count() - 1);
    if (bar->currentIndex() != current) bar->setCurrentIndex(current);
    FImpl->updating = false;
    LayoutPages();
}

void TPageControl::LayoutPages() {
    if (!FImpl) return;
    QTabBar* bar = FImpl->tabs;
    // With no tabs the bar takes no height and the pane fills the control. Example: a height of
    // 193 and a 24-pixel bar leave a 169-pixel pane; with a 2-pixel frame each sheet gets 165.
    int tabH = bar->count() ? bar->sizeHint().height() : 0;
    const int paneH = std::max(FHeight - tabH, 0);
    const bool below = FTabPosition == tpBottom;
    bar->setGeometry(0, below ? paneH : 0, std::max(FWidth, 0), tabH);
    bar->setVisible(bar->count() > 0);
    FImpl->pane->setGeometry(0, below ? 0 : tabH, std::max(FWidth, 0), paneH);
    QStyleOptionTabWidgetFrame opt;
    opt.initFrom(FImpl->pane);
    int m = FImpl->pane->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, FImpl->pane);
    int w = std::max(FImpl->pane->width() - 2 * m, 0), h = std::max(FImpl->pane->height() - 2 * m, 0);
    for (TTabSheet* s : FPages) s->SetBounds(m, m, w, h);
}

void TPageControl::Resize() {
    // The pages follow the new size before the base Resize runs.
    LayoutPages();
    TWinControl::Resize();
}

// ---- TToolButton

namespace {
// A bar button is drawn as hovered only once the pointer has moved over it.
// A closing menu hands an Enter to whatever lies under the pointer, so the
// button below the chosen item would otherwise light up, and stay so, though
// the pointer never came to it.
class TBarButtonWidget : public QToolButton {
protected:
    // Enter and Leave forget the pointer; the first move after them sets the flag and repaints, so
    // the hover shows at once.
    bool event(QEvent* e) override {
        switch (e->type()) {
        case QEvent::Enter:
        case QEvent::Leave: FPointerCame = false; break;
        case QEvent::HoverMove:
        case QEvent::MouseMove:
            if (!FPointerCame) {
                FPointerCame = true;
                update();
            }
            break;
        default: break;
        }
        return QToolButton::event(e);
    }
    void initStyleOption(QStyleOptionToolButton* option) const override {
        QToolButton::initStyleOption(option);
        // Until then, the hover state is taken out of what the style draws.
        if (!FPointerCame) option->state &= ~QStyle::State_MouseOver;
    }

private:
    bool FPointerCame = false;
};
}  // namespace

const TEnumInfo ToolButtonStyleInfo{"TToolButtonStyle",
                                    {"tbsButton", "tbsCheck", "tbsDropDown", "tbsSeparator", "tbsDivider"}};

IMPLEMENT_CLASS(TToolButton, TControl) {
    r.Object<TBasicAction>("Action", &TToolButton::Action, &TToolButton::SetAction);
    r.Str("Caption", &TToolButton::GetText, &TToolButton::SetText);
    r.Boolean("Down", &TToolButton::Down, &TToolButton::SetDown);
    r.Object<TPopupMenu>("DropdownMenu", &TToolButton::DropdownMenu, &TToolButton::SetDropdownMenu);
    r.Integer("ImageIndex", &TToolButton::ImageIndex, &TToolButton::SetImageIndex);
    r.Enum("Style", ToolButtonStyleInfo, &TToolButton::Style, &TToolButton::SetStyle);
}

TToolButton::TToolButton(TComponent* AOwner) : TControl(AOwner) {
    auto* b = new TBarButtonWidget;
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // One QMenu child serves every drop-down; ApplyStyle finds it again with findChild, and it is
    // filled anew from DropdownMenu each time it is about to show.
    auto* menu = new QMenu(b);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this] { dispatchGuarded(this, [this] { FillMenu(); }); });
    FClickOnRelease = false;
    FWidth = 23;
    FHeight = 22;
    SetWidget(b);
    ApplyStyle();
    QObject::connect(b, &QToolButton::clicked, b, [this] { dispatchGuarded(this, [this] { Click(); }); });
}

TToolButton::~TToolButton() {
    // Leave the bar now, so that it closes the gap.
    Destroying();
    // SetParent(nullptr) runs after Destroying, so ApplyImage does nothing while the old bar lays
    // out the remaining buttons.
    SetParent(nullptr);
}

TToolBar* TToolButton::ToolBar() const { return dynamic_cast<TToolBar*>(Parent()); }

void TToolButton::SetParent(TWinControl* p) {
    TToolBar* old = ToolBar();
    // The picture comes from the bar's image lists, so it is applied again after the move; the old
    // bar closes the gap unless it is going away itself.
    TControl::SetParent(p);
    ApplyImage();
    if (old && old != p && !old->IsDestroying()) old->LayoutButtons();
    if (TToolBar* bar = ToolBar()) bar->LayoutButtons();
}

void TToolButton::SetVisible(bool v) {
    // The bar lays out again only when visibility really changes.
    bool changed = v != FVisible;
    TControl::SetVisible(v);
    if (changed)
        if (TToolBar* bar = ToolBar()) bar->LayoutButtons();
}

void TToolButton::SetStyle(TToolButtonStyle v) {
    if (v == FStyle) return;
    // Turning into a separator sets the width to 8; LayoutButtons gives other buttons the bar's
    // width whatever their own, so nothing needs restoring on the way back.
    bool wasSeparator = IsSeparator();
    FStyle = v;
    // A separator is a narrow gap; a button gets the bar's width back.
    if (IsSeparator() && !wasSeparator) FWidth = 8;
    ApplyStyle();
    if (TToolBar* bar = ToolBar()) bar->LayoutButtons();
}

void TToolButton::SetDropdownMenu(TPopupMenu* m) {
    if (m == FDropdownMenu) return;
    // The free notification lets Notification clear the pointer if the menu is destroyed first.
    if (FDropdownMenu) FDropdownMenu->RemoveFreeNotification(this);
    FDropdownMenu = m;
    if (m) m->FreeNotification(this);
    ApplyStyle();
}

void TToolButton::Notification(TComponent* AComponent, TOperation Operation) {
    TControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent && AComponent == FDropdownMenu) {
        FDropdownMenu = nullptr;
        ApplyStyle();
    }
}

void TToolButton::SetImageIndex(int v) {
    if (v == FImageIndex) return;
    FImageIndex = v;
    ApplyImage();
    if (TToolBar* bar = ToolBar()) bar->LayoutButtons();
}

namespace {
// The picture of a disabled button when the bar has no disabled list:
// grey, lighter and half transparent.
QImage greyed(const QImage& src) {
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // Example: a grey of 100 at full alpha becomes 178 with alpha 127.
            const int g = 128 + qGray(line[x]) / 2;
            line[x] = qRgba(g, g, g, qAlpha(line[x]) / 2);
        }
    }
    return img;
}
}  // namespace

bool TToolButton::ShowsPictureOnly() const {
    auto* b = static_cast<QToolButton*>(Handle());
    // True only when ApplyImage chose icon-only, that is, when there is a picture and captions are
    // off.
    return b && b->toolButtonStyle() == Qt::ToolButtonIconOnly;
}

void TToolButton::ApplyImage() {
    auto* b = static_cast<QToolButton*>(Handle());
    if (!b || IsDestroying()) return;
    TToolBar* bar = ToolBar();
    // Three cases: a picture from the bar's list; no picture, but a list and captions shown; or
    // text only. Separators never get a picture.
    const QImage* img = bar && !IsSeparator() && bar->Images() ? bar->Images()->Image(FImageIndex) : nullptr;
    if (!img && bar && !IsSeparator() && bar->Images() && bar->ShowCaptions()) {
        // An empty picture keeps the caption in line with its neighbours'.
        QPixmap blank(bar->Images()->Width(), bar->Images()->Height());
        blank.fill(Qt::transparent);
        b->setIcon(QIcon(blank));
        b->setIconSize(blank.size());
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    } else if (!img) {
        b->setIcon(QIcon());
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    } else {
        QIcon icon;
        icon.addPixmap(QPixmap::fromImage(*img), QIcon::Normal);
        const QImage* off = bar->DisabledImages() ? bar->DisabledImages()->Image(FImageIndex) : nullptr;
        // The disabled look comes from DisabledImages at the same index, or else from the normal
        // picture greyed.
        icon.addPixmap(QPixmap::fromImage(off ? *off : greyed(*img)), QIcon::Disabled);
        b->setIcon(icon);
        b->setIconSize(img->size());
        b->setToolButtonStyle(bar->ShowCaptions() ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    }
    // Called last, because the style chosen decides whether the tool tip names the button.
    ApplyHint();
}

// A button that shows only its picture names itself in its tool tip.
void TToolButton::ApplyHint() {
    TControl::ApplyHint();
    if (!ShowsPictureOnly()) return;
    String tip = GetShortHint(Hint());
    // An empty short hint falls back to the caption.
    if (tip.empty()) tip = FText;
    Handle()->setToolTip(toQ(tip));
}

void TToolButton::SetDown(bool v) {
    FDown = v;
    if (auto* b = static_cast<QToolButton*>(Handle())) b->setChecked(v);
}

void TToolButton::ApplyStyle() {
    auto* b = static_cast<QToolButton*>(Handle());
    if (!b || IsDestroying()) return;
    // The menu made in the constructor is attached only to drop-down buttons, as a split arrow;
    // separators ignore the mouse and show no text, so they cannot be clicked.
    QMenu* menu = b->findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    bool sep = IsSeparator();
    b->setCheckable(FStyle == tbsCheck);
    b->setChecked(FStyle == tbsCheck && FDown);
    b->setAutoRaise(true);
    // The arrow shows on every drop-down button, as the framework draws it.
    b->setMenu(FStyle == tbsDropDown ? menu : nullptr);
    b->setPopupMode(FStyle == tbsDropDown ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
    b->setAttribute(Qt::WA_TransparentForMouseEvents, sep);
    b->setText(sep ? QString() : toQ(FText));
    ApplyImage();
}

void TToolButton::ApplyText() {
    auto* b = static_cast<QToolButton*>(Handle());
    if (!b) return;
    b->setText(IsSeparator() ? QString() : toQ(FText));
    ApplyHint();
    // A longer caption may need wider buttons.
    if (TToolBar* bar = ToolBar(); bar && bar->ShowCaptions()) bar->LayoutButtons();
}

void TToolButton::FillMenu() {
    auto* b = static_cast<QToolButton*>(Handle());
    QMenu* menu = b ? b->menu() : nullptr;
    if (!menu) return;
    menu->clear();
    if (!FDropdownMenu) return;
    // PopupComponent is set and OnPopup fired before the items are listed, so the handler can
    // change them.
    FDropdownMenu->PopupComponent = this;
    fire(FDropdownMenu->OnPopup, FDropdownMenu);
    if (!FDropdownMenu) return;  // the handler may have dropped it
    TMenuItem* items = FDropdownMenu->Items();
    // Only the top-level items are added, each through its Qt action.
    for (int i = 0; i < items->Count(); ++i) menu->addAction(items->Items(i)->QtAction());
}

bool TToolButton::CheckMenuDropdown() {
    if (!FDropdownMenu || IsSeparator()) return false;
    FDropdownMenu->PopupComponent = this;
    // Pops the menu up at the button's lower-left corner in screen coordinates; false tells the
    // caller there was no menu to show.
    TPoint at = ClientToScreen(Point(0, FHeight));
    FDropdownMenu->Popup(at.X, at.Y);
    return true;
}

void TToolButton::SwitchToMenu(TPopupMenu* menu, TNotifyEvent onClick) {
    // The action is unlinked first; a menu makes this a drop-down button and no menu a plain one,
    // and the button is forced enabled and visible.
    SetAction(nullptr);
    OnClick = std::move(onClick);
    SetDropdownMenu(menu);
    SetStyle(menu ? tbsDropDown : tbsButton);
    SetEnabled(true);
    SetVisible(true);
}

void TToolButton::SwitchToAction(TBasicAction* action) {
    OnClick = nullptr;
    SetDropdownMenu(nullptr);
    SetStyle(tbsButton);
    SetAction(action);
    // Linking the same action again reports nothing: take its state now.
    if (action) ActionChanged(action);
}

void TToolButton::Click() {
    if (IsSeparator()) return;
    // A check button takes FDown from the widget before the click handlers run, so they see the
    // new state.
    if (FStyle == tbsCheck)
        if (auto* b = static_cast<QToolButton*>(Handle())) FDown = b->isChecked();
    TControl::Click();
}

void TToolButton::ActionChanged(TBasicAction* a) {
    TControl::ActionChanged(a);
    if (auto* act = dynamic_cast<TAction*>(a)) {
        // A TAction also supplies its picture, and its checked state to check buttons.
        SetImageIndex(act->ImageIndex());
        if (FStyle == tbsCheck) SetDown(act->Checked());
    }
}

// ---- TToolBar

IMPLEMENT_CLASS(TToolBar, TWinControl) {
    r.Integer("ButtonHeight", &TToolBar::ButtonHeight, &TToolBar::SetButtonHeight);
    r.Integer("ButtonWidth", &TToolBar::ButtonWidth, &TToolBar::SetButtonWidth);
    r.Object<TCustomImageList>("DisabledImages", &TToolBar::DisabledImages, &TToolBar::SetDisabledImages);
    r.Boolean("Flat", &TToolBar::Flat, &TToolBar::SetFlat);
    r.Object<TCustomImageList>("Images", &TToolBar::Images, &TToolBar::SetImages);
    r.Boolean("ShowCaptions", &TToolBar::ShowCaptions, &TToolBar::SetShowCaptions);
    r.Boolean("Wrapable", &TToolBar::Wrapable, &TToolBar::SetWrapable);
}

TToolBar::TToolBar(TComponent* AOwner) : TWinControl(AOwner) {
    FWidth = 150;
    FHeight = 29;
    SetWidget(new QWidget);
    SetAlign(alTop);
    // Both image links report list changes through ImagesChanged.
    FImagesLink.OnChange = [this] { ImagesChanged(); };
    FDisabledImagesLink.OnChange = [this] { ImagesChanged(); };
}

TToolBar::~TToolBar() {
    if (FImages) FImages->RemoveFreeNotification(this);
    if (FDisabledImages) FDisabledImages->RemoveFreeNotification(this);
}

void TToolBar::SetImageList(TCustomImageList*& field, TChangeLink& link, TCustomImageList* v) {
    if (v == field) return;
    // Both fields are compared before field changes: while they still hold the same list, its free
    // notification stays in place for the other field.
    if (field) {
        field->UnRegisterChanges(&link);
        // The other list field may still hold the same list.
        if (FImages != FDisabledImages) field->RemoveFreeNotification(this);
    }
    field = v;
    if (v) {
        v->RegisterChanges(&link);
        v->FreeNotification(this);
    }
    ImagesChanged();
}

void TToolBar::SetImages(TCustomImageList* v) { SetImageList(FImages, FImagesLink, v); }
void TToolBar::SetDisabledImages(TCustomImageList* v) { SetImageList(FDisabledImages, FDisabledImagesLink, v); }

void TToolBar::Notification(TComponent* AComponent, TOperation Operation) {
    TWinControl::Notification(AComponent, Operation);
    if (Operation != opRemove || !AComponent) return;
    // When both fields hold the same list, both are cleared.
    bool changed = false;
    if (AComponent == FImages) {
        FImages = nullptr;
        changed = true;
    }
    if (AComponent == FDisabledImages) {
        FDisabledImages = nullptr;
        changed = true;
    }
    if (changed) ImagesChanged();
}

void TToolBar::ImagesChanged() {
    if (IsDestroying()) return;
    // Buttons gives null past the last button, which ends the loop.
    for (int i = 0; TToolButton* b = Buttons(i); ++i) b->ApplyImage();
    LayoutButtons();
}

int TToolBar::ButtonCount() const {
    int n = 0;
    for (int i = 0; i < ControlCount(); ++i)
        if (dynamic_cast<TToolButton*>(Controls(i))) ++n;
    return n;
}

TToolButton* TToolBar::Buttons(int index) const {
    // The index counts tool buttons only, not other controls in the bar.
    if (index < 0) return nullptr;
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* b = dynamic_cast<TToolButton*>(Controls(i)))
            if (index-- == 0) return b;
    return nullptr;
}

void TToolBar::SetButtonWidth(int v) {
    // Negative sizes become 0.
    FButtonWidth = std::max(v, 0);
    LayoutButtons();
}
void TToolBar::SetButtonHeight(int v) {
    FButtonHeight = std::max(v, 0);
    LayoutButtons();
}
// Without a picture the caption is all a button can show, so it stays visible.
void TToolBar::SetShowCaptions(bool v) {
    if (v == FShowCaptions) return;
    // ImagesChanged applies each picture again, which switches the buttons between text-under-icon
    // and icon-only.
    FShowCaptions = v;
    ImagesChanged();
}
void TToolBar::SetFlat(bool v) {
    FFlat = v;
    for (int i = 0; TToolButton* b = Buttons(i); ++i)
        if (auto* q = static_cast<QToolButton*>(b->Handle())) q->setAutoRaise(v);
}

void TToolBar::SetWrapable(bool v) {
    if (v == FWrapable) return;
    FWrapable = v;
    LayoutButtons();
}

void TToolBar::Resize() {
    TWinControl::Resize();
    LayoutButtons();
}

// The buttons are ButtonWidth x ButtonHeight, grown to hold the pictures; a
// button with a caption shown is as wide as the caption needs, and all share
// the height the tallest one needs.
void TToolBar::LayoutButtons() {
    // FLayingOut stops a nested pass, such as one reached through Resize while this pass changes
    // the bar's height.
    if (IsDestroying() || FLayingOut) return;
    FLayingOut = true;
    int w = FButtonWidth, h = FButtonHeight;
    if (FImages) {
        // Example: a ButtonWidth of 20 with 24x24 images gives buttons 31 wide; a ButtonHeight of
        // 22 gives them 30 high.
        w = std::max(w, FImages->Width() + 7);
        h = std::max(h, FImages->Height() + 6);
    }
    // The shown buttons in order, each with the size its caption needs
    // (empty: no caption shown), measured once for both passes.
    struct Shown {
        TToolButton* button;
        QSize captionSize;
    };
    std::vector<Shown> shown;
    for (int i = 0; i < ControlCount(); ++i) {
        auto* b = dynamic_cast<TToolButton*>(Controls(i));
        if (!b || b->IsDestroying() || !b->Visible()) continue;
        auto* q = static_cast<QToolButton*>(b->Handle());
        const bool caption = q && !b->IsSeparator() && q->toolButtonStyle() != Qt::ToolButtonIconOnly;
        shown.push_back({b, caption ? q->sizeHint() : QSize()});
        if (caption) h = std::max(h, shown.back().captionSize.height());
    }
    int x = 0, y = 0;
    for (const Shown& s : shown) {
        TToolButton* b = s.button;
        int bw = b->IsSeparator() ? b->Width() : w;
        if (s.captionSize.isValid()) bw = std::max(bw, s.captionSize.width());
        // A row breaks only after its first button, so a button wider than the bar still gets a
        // row of its own. Example: with a client width of 100 and buttons 40 wide, two fit per row
        // and the third goes to y = h.
        if (FWrapable && x > 0 && x + bw > ClientWidth()) {
            x = 0;
            y += h;
        }
        b->SetBounds(x, y, bw, h);
        x += bw;
    }
    // Room for the rows and the bar's edge; back to the own height unwrapped.
    if (Align() == alTop || Align() == alBottom) {
        // Wrapped rows grow the bar and record its own height once; back on one row that height
        // returns, but never below what the row needs; otherwise the bar only grows. Example: h 30
        // and two rows need 30 + 30 + 4 = 64.
        const int need = y + h + 4;
        if (y > 0) {
            if (FHeightBeforeWrap < 0) FHeightBeforeWrap = FHeight;
            SetHeight(need);
        } else if (FHeightBeforeWrap >= 0) {
            SetHeight(std::max(FHeightBeforeWrap, need));
            FHeightBeforeWrap = -1;
        } else if (FHeight < need) {
            SetHeight(need);
        }
    }
    FLayingOut = false;
}
