/*
 * Maps a control tree onto Qt widgets. Each TControl holds one QWidget through WidgetRef and
 * registers it in a global widget-to-control map. A shared ControlEventFilter sends the widget's
 * events into WidgetEvent under dispatchGuarded, where mouse, wheel, gesture and key events become
 * calls to the control's handlers. The parent/child lists (FControls, FTabOrder) drive layout
 * through alignment and anchors, colour, font and hint inheritance, and the Qt focus chain.
 * Painted controls draw through a TCanvas bound to the widget's QPainter. Free functions convert
 * between Qt key codes and VK codes, send synthetic key events and manage custom cursors.
 */
#include "platform/framework/Controls.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGesture>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPaintEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <vector>
#include <map>

#include "platform/framework/ColorContrast.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Menus.h"
#include "platform/framework/QtBridge.h"
#include "platform/framework/QtInternals.h"

// The Align and Anchors tables are passed to the property registration in
// IMPLEMENT_CLASS(TControl) below.
const TEnumInfo AlignInfo{"TAlign", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"}};
const TEnumInfo AnchorsInfo{"TAnchorKind", {"akLeft", "akTop", "akRight", "akBottom"}};
const TEnumInfo AlignmentInfo{"TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"}};
const TEnumInfo BorderStyleInfo{"TBorderStyle", {"bsNone", "bsSingle"}};

// Holds the widget through a QPointer, so Handle() reads null once Qt deletes the widget
// elsewhere, for example together with its parent widget, instead of returning a dangling pointer.
struct TControl::WidgetRef {
    QPointer<QWidget> w;
};

namespace {

// A function-local static, so the map exists on first use whatever the order of static
// initialisation. SetWidget fills it and SetWidget and the destructor empty it. controlOfWidget
// and RefreshControlColors read it.
QHash<const QWidget*, TControl*>& widgetMap() {
    static QHash<const QWidget*, TControl*> m;
    return m;
}

// Nesting depth of dispatchGuarded calls. The destructor reads it through insideDispatch to decide
// whether the widget can be deleted at once.
int gDispatchDepth = 0;

// The last mouse press, release or double-click handled. WidgetEvent uses it to spot the same Qt
// event when it reaches an ancestor's filter after a child ignored it.
struct EventStamp {
    QEvent::Type type = QEvent::None;
    quint64 ts = 0;
    QPointF global;
};
EventStamp gLastMouse;
// The wheel counterpart also records the control. The same event reaching the same control twice
// is dropped, but it can still reach a parent control.
struct WheelStamp {
    quint64 ts = 0;
    QPointF global;
    const TControl* control = nullptr;
};
WheelStamp gLastWheel;

// Maps Qt modifiers and held buttons onto TShiftState bits. For example, Ctrl with the left button
// held gives ssCtrl|ssLeft. The keypad and Meta modifiers are not mapped.
TShiftState shiftOf(Qt::KeyboardModifiers m, Qt::MouseButtons b = Qt::NoButton) {
    TShiftState s = 0;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    if (b & Qt::LeftButton) s |= ssLeft;
    if (b & Qt::RightButton) s |= ssRight;
    if (b & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

// Any button other than right or middle, including extra buttons and NoButton, is reported as
// mbLeft.
TMouseButton buttonOf(Qt::MouseButton b) {
    if (b == Qt::RightButton) return mbRight;
    if (b == Qt::MiddleButton) return mbMiddle;
    return mbLeft;
}

// Several cursor values share one Qt shape: crDrag and crMultiDrag both give the copy-drag cursor.
// Any value not listed, crDefault included, falls back to the arrow.
Qt::CursorShape cursorShape(TCursor c) {
    switch (c) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait: return Qt::WaitCursor;
    case crDrag:
    case crMultiDrag: return Qt::DragCopyCursor;
    case crNoDrop:
    case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}

}  // namespace

// ---- helpers shared with the other framework files

void RefreshControlColors() {
    // The controls are snapshotted into a vector, so both passes walk a fixed list even if the map
    // changes while colours and fonts are applied.
    std::vector<TControl*> controls;
    for (TControl* c : widgetMap()) controls.push_back(c);
    // Every colour first: a font colour may depend on its parent's.
    for (TControl* c : controls)
        if (!c->IsDestroying()) c->ApplyColor();
    for (TControl* c : controls)
        if (!c->IsDestroying()) c->ApplyFont();
}

// Climbs from w through Qt parent widgets until one is registered. An inner child widget therefore
// resolves to the control that owns its outer widget. The result is null for a null w or when no
// ancestor is registered.
TControl* controlOfWidget(const QWidget* w) {
    for (; w; w = w->parentWidget()) {
        auto it = widgetMap().constFind(w);
        if (it != widgetMap().constEnd()) return it.value();
    }
    return nullptr;
}

namespace {

struct CustomCursor {
    QImage image;  // ARGB, transparent where the mask was white
    QPoint hotSpot;
};

// Overrides keyed by cursor id. When qtCursor builds a cursor, an entry here wins over the
// built-in shape.
std::map<TCursor, CustomCursor>& customCursors() {
    static std::map<TCursor, CustomCursor> m;
    return m;
}

}  // namespace

// An empty image removes the override, so the cursor goes back to its standard shape.
void SetCustomCursor(TCursor Cursor, const TBitmap& Image, const TBitmap& Mask, TPoint HotSpot) {
    if (Image.Empty()) {
        customCursors().erase(Cursor);
        return;
    }
    QImage img = Image.Image().convertToFormat(QImage::Format_ARGB32);
    const QImage mask = Mask.Image().convertToFormat(QImage::Format_RGB32);
    // Only the area the image and mask share is masked. A mask pixel with grey level 128 or more
    // clears the image pixel to 0, which is fully transparent in ARGB32. Image pixels outside the
    // mask are kept as they are.
    for (int y = 0; y < std::min(img.height(), mask.height()); ++y)
        for (int x = 0; x < std::min(img.width(), mask.width()); ++x)
            if (qGray(mask.pixel(x, y)) >= 128) img.setPixel(x, y, 0);
    // Replaces any earlier entry. Because qtCursor is only called from SetCursor, a control that
    // already shows this cursor keeps its old QCursor until SetCursor runs again.
    customCursors()[Cursor] = CustomCursor{img, QPoint(HotSpot.X, HotSpot.Y)};
}

bool IsCustomCursor(TCursor Cursor) { return customCursors().count(Cursor) > 0; }

QCursor qtCursor(TCursor c) {
    auto it = customCursors().find(c);
    if (it != customCursors().end())
        return QCursor(QPixmap::fromImage(it->second.image), it->second.hotSpot.x(), it->second.hotSpot.y());
    return QCursor(cursorShape(c));
}

// Runs fn with the depth count raised. Every exception is passed to Application->HandleException
// with the sender and then swallowed, so it never unwinds through Qt's event loop. A non-std
// exception becomes a runtime_error. When Application is null the exception is dropped without
// notice.
void dispatchGuarded(TObject* sender, const std::function<void()>& fn) {
    ++gDispatchDepth;
    try {
        fn();
    } catch (const std::exception& e) {
        if (Application) Application->HandleException(sender, e);
    } catch (...) {
        if (Application) Application->HandleException(sender, std::runtime_error("Unknown exception"));
    }
    --gDispatchDepth;
}

bool insideDispatch() { return gDispatchDepth > 0; }

// Qt's codes for digits and letters are their ASCII values, which the VK codes also use, so they
// pass through unchanged. F-keys map by offset: Qt::Key_F5 gives VK_F1 + 4. Any other key gives 0,
// which callers treat as "no key".
uint16_t vkFromQtKey(int key) {
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) return uint16_t(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return uint16_t(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    // Backtab is Shift+Tab in Qt, so it maps to VK_TAB and the Shift state carries the direction.
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    case Qt::Key_Equal: return VK_OEM_PLUS;
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Slash: return VK_DIVIDE;
    default: return 0;
    }
}

// The keypad's plus and minus keep their own codes; the main keyboard's
// '=' ('+' with Shift) and '-' keys have theirs, as the system gives them.
uint16_t vkFromKeyEvent(const QKeyEvent* ke) {
    const bool keypad = ke->modifiers() & Qt::KeypadModifier;
    if (!keypad && ke->key() == Qt::Key_Minus) return VK_OEM_MINUS;
    if (!keypad && ke->key() == Qt::Key_Plus) return VK_OEM_PLUS;
    return vkFromQtKey(ke->key());
}

// The inverse of vkFromQtKey. It tries each listed Qt key in order and returns the first whose VK
// matches, so VK_ADD gives Key_Plus and VK_RETURN gives Key_Return. Only F1 to F12 convert back; a
// higher F-key code gives 0.
int qtKeyFromVk(uint16_t vk) {
    if (vk == VK_OEM_MINUS) return Qt::Key_Minus;
    // VK_OEM_PLUS gives the unshifted '=' key it sits on, not Key_Plus.
    if (vk == VK_OEM_PLUS) return Qt::Key_Equal;
    for (int k : {Qt::Key_Backspace, Qt::Key_Tab,    Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space,   Qt::Key_PageUp,
                  Qt::Key_PageDown,  Qt::Key_End,    Qt::Key_Home,   Qt::Key_Left,   Qt::Key_Up,      Qt::Key_Right,
                  Qt::Key_Down,      Qt::Key_Insert, Qt::Key_Delete, Qt::Key_Shift,  Qt::Key_Control, Qt::Key_Alt,
                  Qt::Key_Menu,      Qt::Key_Plus,   Qt::Key_Minus})
        if (vkFromQtKey(k) == vk) return k;
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return vk;
    if (vk >= VK_F1 && vk <= VK_F12) return Qt::Key_F1 + (vk - VK_F1);
    return 0;
}

// Forwards the widget's events to its control.
class ControlEventFilter : public QObject {
public:
    // A single filter instance serves the control's own widget and any inner widgets added through
    // WatchChildWidget.
    explicit ControlEventFilter(TControl* c) : FControl(c) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        // While the control is being torn down, every event goes on to the widget untouched.
        if (!FControl || FControl->IsDestroying()) return false;
        if (watched != FControl->Handle()) {
            // An inner widget: only what the user does with the mouse.
            switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::ContextMenu:
            case QEvent::Wheel: break;
            default: return false;
            }
        }
        bool consumed = false;
        // Returning true stops Qt from delivering the event to the widget. If the handler throws,
        // consumed stays false and the widget still receives the event.
        dispatchGuarded(FControl, [&] { consumed = FControl->WidgetEvent(e); });
        return consumed;
    }
    TControl* FControl;
};

// ---- TControl

IMPLEMENT_CLASS(TControl, TComponent) {
    // Registers each published property name with its getter and setter.
    r.Integer("Left", &TControl::Left, &TControl::SetLeft);
    r.Integer("Top", &TControl::Top, &TControl::SetTop);
    r.Integer("Width", &TControl::Width, &TControl::SetWidth);
    r.Integer("Height", &TControl::Height, &TControl::SetHeight);
    r.Enum("Align", AlignInfo, &TControl::Align, &TControl::SetAlign);
    r.Set("Anchors", AnchorsInfo, &TControl::Anchors, &TControl::SetAnchors);
    r.Integer("Color", &TControl::Color, &TControl::SetColor);
    r.Integer("Cursor", &TControl::Cursor, &TControl::SetCursor);
    r.Boolean("Enabled", &TControl::Enabled, &TControl::SetEnabled);
    r.Object<TFont>("Font", &TControl::Font, &TControl::SetFont);
    r.Str("Hint", &TControl::Hint, &TControl::SetHint);
    r.Boolean("ParentColor", &TControl::ParentColor, &TControl::SetParentColor);
    r.Boolean("ParentFont", &TControl::ParentFont, &TControl::SetParentFont);
    r.Boolean("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint);
    r.Object<TPopupMenu>("PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu);
    r.Boolean("ShowHint", &TControl::ShowHint, &TControl::SetShowHint);
    r.Boolean("Visible", &TControl::Visible, &TControl::SetVisible);
}

// The control owns FFont. Any change made through the font object turns parent-font off and
// reapplies the font. This is why SetParentFont and ParentFontChanged move the callback aside
// while copying the parent's font.
TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FWidget(new WidgetRef), FFont(new TFont) {
    FFont->OnChange = [this](TObject*) {
        FParentFont = false;
        ApplyFont();
    };
}

TControl::~TControl() {
    // Marking destruction first makes the event filter, AlignControls and RemoveControl see
    // IsDestroying() during the teardown steps that follow.
    Destroying();
    SetAction(nullptr);
    if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
    if (FParent) FParent->RemoveControl(this);
    if (QWidget* w = FWidget->w) {
        // The widget is unregistered before deletion, so controlOfWidget can never return this
        // half-destroyed control.
        widgetMap().remove(w);
        // Detached so that no event raised by the widget's own destruction reaches FFilter, which
        // is deleted just below.
        if (FFilter) w->removeEventFilter(FFilter);
        if (insideDispatch()) {
            // We may be inside one of this widget's own signals: let Qt finish first.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        } else {
            // Qt also deletes the widget's child widgets here. The QPointers in their controls
            // then read null.
            delete w;
        }
    }
    delete FFilter;
    delete FWidget;
    delete FFont;
}

QWidget* TControl::Handle() const { return FWidget->w; }

// The old widget is unregistered and deleted at once, not deferred. A non-positive width or height
// is taken from the size hint, or else set to 100 by 25; a hint of 80x0 gives 80x25. All stored
// properties are then pushed to the new widget. A null w leaves the control without a widget, and
// every Apply method then does nothing.
void TControl::SetWidget(QWidget* w) {
    if (QWidget* old = FWidget->w) {
        widgetMap().remove(old);
        delete old;
    }
    FWidget->w = w;
    if (!w) return;
    widgetMap().insert(w, this);
    // The filter is created once and reused for every widget this control watches.
    if (!FFilter) FFilter = new ControlEventFilter(this);
    w->installEventFilter(FFilter);
    if (FWidth <= 0 || FHeight <= 0) {
        QSize hint = w->sizeHint();
        if (FWidth <= 0) FWidth = hint.width() > 0 ? hint.width() : 100;
        if (FHeight <= 0) FHeight = hint.height() > 0 ? hint.height() : 25;
    }
    ApplyBounds();
    ApplyFont();
    ApplyColor();
    ApplyHint();
    w->setEnabled(FEnabled);
    if (FOpaque) w->setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void TControl::PolishNow() {
    QWidget* w = Handle();
    if (!w) return;
    // Polished now, the widget and its children take the waiting request as
    // done already; it is dropped while the queue is short.
    w->ensurePolished();
    // Only PolishRequest events posted to the widget and its current descendants are removed.
    // Other posted events stay.
    QCoreApplication::removePostedEvents(w, QEvent::PolishRequest);
    for (QWidget* child : w->findChildren<QWidget*>())
        QCoreApplication::removePostedEvents(child, QEvent::PolishRequest);
}

// For composite widgets. It lets mouse, context-menu and wheel events on an inner widget reach
// this control, since the filter passes only those from widgets other than Handle().
void TControl::WatchChildWidget(QWidget* w) {
    if (!w) return;
    if (!FFilter) FFilter = new ControlEventFilter(this);
    w->installEventFilter(FFilter);
}

// Walks to the topmost parent. The result is null when that root is not a form, which includes a
// parentless control that is not a form.
TCustomForm* TControl::ParentForm() const {
    const TControl* c = this;
    while (c->FParent) c = c->FParent;
    return dynamic_cast<TCustomForm*>(const_cast<TControl*>(c));
}

// Rejects cycles by walking up from p; placing a panel inside one of its own descendants throws.
// The same parent is a no-op, and a null p only removes the control from its current parent.
void TControl::SetParent(TWinControl* p) {
    if (p == FParent) return;
    if (p == this) throw EComponentError("A control cannot be its own parent");
    for (TWinControl* q = p; q; q = q->FParent)
        if (q == this) throw EComponentError("A control cannot be placed inside itself");
    if (FParent) FParent->RemoveControl(this);
    if (p) p->InsertControl(this);
}

void TControl::ApplyBounds() {
    QWidget* w = Handle();
    if (!w) return;
    // The flag marks the Resize and Move events Qt delivers during these calls, so
    // UpdateBoundsFromWidget does not read the geometry back mid-change.
    FSettingBounds = true;
    // For a window, move() places the frame while resize() sets the client size;
    // UpdateBoundsFromWidget reads pos() back in the same way. Negative sizes are clamped to 0.
    if (w->isWindow()) {
        w->move(FLeft, FTop);
        w->resize(std::max(FWidth, 0), std::max(FHeight, 0));
    } else {
        w->setGeometry(FLeft, FTop, std::max(FWidth, 0), std::max(FHeight, 0));
    }
    FSettingBounds = false;
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // Negative sizes are clamped before the comparison, so SetBounds(x, y, -5, h) on a control
    // already zero wide counts as unchanged.
    if (AWidth < 0) AWidth = 0;
    if (AHeight < 0) AHeight = 0;
    bool sized = AWidth != FWidth || AHeight != FHeight;
    if (ALeft == FLeft && ATop == FTop && !sized) return;
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    ApplyBounds();
    // Resize fires only when the size changed, not on a plain move.
    if (sized) Resize();
    // The parent's AlignControls calls SetBounds on its children. Its FAlignLock makes that nested
    // call return at once, so the layout does not recurse.
    if (FParent && FAlign != alNone && !IsDestroying()) FParent->AlignControls();
}

// Copies geometry back after Qt moved or resized the widget itself, for example when the user
// drags a window edge. The copy is skipped while ApplyBounds is running.
void TControl::UpdateBoundsFromWidget() {
    QWidget* w = Handle();
    if (!w || FSettingBounds) return;
    QRect g = w->isWindow() ? QRect(w->pos(), w->size()) : w->geometry();
    bool sized = g.width() != FWidth || g.height() != FHeight;
    FLeft = g.x();
    FTop = g.y();
    FWidth = g.width();
    FHeight = g.height();
    if (sized) Resize();
}

TPoint TControl::ClientToScreen(TPoint p) const {
    QWidget* w = Handle();
    // With no widget the point is returned unchanged. ScreenToClient below does the same.
    if (!w) return p;
    QPoint g = w->mapToGlobal(QPoint(p.X, p.Y));
    return Point(g.x(), g.y());
}
TPoint TControl::ScreenToClient(TPoint p) const {
    QWidget* w = Handle();
    if (!w) return p;
    QPoint g = w->mapFromGlobal(QPoint(p.X, p.Y));
    return Point(g.x(), g.y());
}

void TControl::SetAlign(TAlign v) {
    if (v == FAlign) return;
    FAlign = v;
    if (FParent) FParent->AlignControls();
}

// The value is not compared first, so the parent's layout reruns even when the value is unchanged.
// Without a parent the widget is left alone; InsertControl applies FVisible when the control is
// parented.
void TControl::SetVisible(bool v) {
    FVisible = v;
    QWidget* w = Handle();
    if (w && FParent) w->setVisible(v);
    if (FParent && FAlign != alNone) FParent->AlignControls();
}

bool TControl::Showing() const {
    QWidget* w = Handle();
    // Qt's isVisible is false when any ancestor widget is hidden, so this reflects what is
    // actually on screen.
    return w && w->isVisible();
}

void TControl::SetEnabled(bool v) {
    if (v == FEnabled) return;
    FEnabled = v;
    if (QWidget* w = Handle()) w->setEnabled(v);
}

void TControl::SetColor(TColor v) {
    FColor = v;
    FParentColor = false;
    ApplyColor();
    // Descendants whose shown font colour depends on the background are rechecked.
    RecheckFontFallbacks();
}
void TControl::SetParentColor(bool v) {
    FParentColor = v;
    // Switching parent colour off keeps the current FColor.
    if (v && FParent) FColor = FParent->Color();
    ApplyColor();
    RecheckFontFallbacks();
}
// Called from InsertControl when the control joins a parent. The parent's colour is copied only
// while the control follows it.
void TControl::ParentColorChanged() {
    if (FParentColor && FParent) {
        FColor = FParent->Color();
        ApplyColor();
    }
}
void TControl::ApplyColor() {
    QWidget* w = Handle();
    if (!w) return;
    // This branch replaces the whole palette and so drops any text colours ApplyFont set. The
    // coloured branch starts from the current palette and keeps them. This is why
    // RefreshControlColors applies every colour before any font.
    if (FParentColor || FColor == clNone || FColor == clDefault) {
        w->setAutoFillBackground(false);
        w->setPalette(QPalette());
        return;
    }
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, toQColor(FColor));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// Copies the font's values and never takes ownership. A null font, or the control's own font, is
// ignored.
void TControl::SetFont(TFont* f) {
    if (f && f != FFont) FFont->Assign(f);  // OnChange clears ParentFont and applies
}
void TControl::SetParentFont(bool v) {
    FParentFont = v;
    if (v && FParent) {
        // The callback is moved out while copying, so the copy does not run it and clear
        // FParentFont again.
        auto cb = std::move(FFont->OnChange);
        FFont->Assign(FParent->Font());
        FFont->OnChange = std::move(cb);
    }
    ApplyFont();
}
void TControl::ParentFontChanged() {
    if (!FParentFont || !FParent) return;
    auto cb = std::move(FFont->OnChange);
    FFont->Assign(FParent->Font());
    FFont->OnChange = std::move(cb);
    ApplyFont();
}
// When following the parent, the widget's own font is cleared and WA_SetFont turned off, so Qt
// passes the parent widget's font down. Otherwise the TFont is converted. Direct children then get
// ParentFontChanged, which goes deeper through their own ApplyFont.
void TControl::ApplyFont() {
    QWidget* w = Handle();
    if (!w) return;
    if (FParentFont) {
        w->setFont(QFont());
        w->setAttribute(Qt::WA_SetFont, false);
    } else {
        w->setFont(toQFont(*FFont));
    }
    const TColor shown = ShownFontColor();
    // Once the control has set its text colours it keeps them up to date, also
    // when its font goes back to the style's text colour.
    if (!FParentFont && (shown != clWindowText || FTextColorSet)) {
        QPalette pal = w->palette();
        // The disabled group keeps the greyed text: a disabled control looks
        // disabled whatever colour its font has.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            pal.setColor(group, QPalette::WindowText, toQColor(shown));
            pal.setColor(group, QPalette::Text, toQColor(shown));
            pal.setColor(group, QPalette::ButtonText, toQColor(shown));
        }
        w->setPalette(pal);
        FTextColorSet = true;
    }
    // Children that follow our font.
    if (auto* wc = dynamic_cast<TWinControl*>(this))
        for (int i = 0; i < wc->ControlCount(); ++i) wc->Controls(i)->ParentFontChanged();
}

void TControl::SetFontFallbackColor(TColor v) {
    if (v == FFontFallback) return;
    FFontFallback = v;
    ApplyFont();
}

void TControl::SetFontToneKept(bool v) {
    if (v == FFontToneKept) return;
    FFontToneKept = v;
    ApplyFont();
}

// Returns the font's colour unchanged unless a kept tone or a fallback colour is set. In those
// cases the choice is made by ReadableTextColor or ReadableOr against ShownBackground().
TColor TControl::ShownFontColor() const {
    const TColor asked = FFont->Color();
    if (FFontToneKept) return ReadableTextColor(asked, ShownBackground());
    return FFontFallback == clNone ? asked : ReadableOr(asked, ShownBackground(), FFontFallback);
}

// Uses the nearest control up the parent chain that has its own real colour. A label following a
// clYellow panel is shown over clYellow. With no such control, the result is clBtnFace.
TColor TControl::ShownBackground() const {
    for (const TControl* c = this; c; c = c->FParent)
        if (!c->FParentColor && c->FColor != clNone && c->FColor != clDefault) return c->FColor;
    return clBtnFace;
}

void TControl::RecheckFontFallbacks() {
    // Recurses through every descendant. Only controls with a fallback or kept tone are reapplied,
    // because only their shown colour depends on the background.
    if (FFontFallback != clNone || FFontToneKept) ApplyFont();
    if (auto* wc = dynamic_cast<TWinControl*>(this))
        for (int i = 0; i < wc->ControlCount(); ++i) wc->Controls(i)->RecheckFontFallbacks();
}

void TControl::SetHint(const String& v) {
    FHint = v;
    ApplyHint();
}
void TControl::SetShowHint(bool v) {
    FShowHint = v;
    FParentShowHint = false;
    ApplyHint();
}
void TControl::SetParentShowHint(bool v) {
    FParentShowHint = v;
    ApplyHint();
}
// The hint "Open|Opens a file" gives "Open" here and "Opens a file" from GetLongHint. Without a
// '|', find returns npos, so both functions return the whole hint.
String GetShortHint(const String& hint) { return hint.substr(0, hint.find('|')); }

String GetLongHint(const String& hint) {
    const size_t bar = hint.find('|');
    return bar == String::npos ? hint : hint.substr(bar + 1);
}

void TControl::ApplyHint() {
    QWidget* w = Handle();
    if (!w) return;
    bool show = FShowHint;
    // While following the parent, it climbs to the first ancestor that has its own ShowHint, or to
    // the root, and uses that ancestor's FShowHint. A parentless control uses its own value.
    if (FParentShowHint)
        for (TWinControl* p = FParent; p; p = p->FParent)
            if (!p->FParentShowHint || !p->FParent) {
                show = p->FShowHint;
                break;
            }
    // Only the part before '|' is the tooltip (the rest is the long hint).
    w->setToolTip(show ? toQ(GetShortHint(FHint)) : QString());
    // The long part goes to the window's status bar while the mouse is over the control.
    w->setStatusTip(toQ(GetLongHint(FHint)));
}

void TControl::SetText(const String& v) {
    FText = v;
    ApplyText();
}

void TControl::SetCursor(TCursor v) {
    FCursor = v;
    if (QWidget* w = Handle()) {
        // crDefault unsets the cursor, so the widget shows the cursor it inherits.
        if (v == crDefault) w->unsetCursor();
        else w->setCursor(qtCursor(v));
    }
}

void TControl::SetPopupMenu(TPopupMenu* m) {
    if (m == FPopupMenu) return;
    if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
    FPopupMenu = m;
    // FreeNotification lets Notification clear FPopupMenu when the menu is freed.
    if (m) m->FreeNotification(this);
}

void TControl::SetAction(TBasicAction* a) { LinkAction(FAction, a); }

// Actions other than TAction are ignored. Each setter runs its usual side effects, such as
// re-layout for Visible and tooltip updates for Hint.
void TControl::ActionChanged(TBasicAction* a) {
    auto* act = dynamic_cast<TAction*>(a);
    if (!act) return;
    SetCaption(act->Caption());
    SetEnabled(act->Enabled());
    SetHint(act->Hint());
    SetVisible(act->Visible());
}

void TControl::ActionDestroyed(TBasicAction* a) {
    if (FAction == a) FAction = nullptr;
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::BringToFront() {
    if (QWidget* w = Handle()) w->raise();
}
void TControl::SendToBack() {
    if (QWidget* w = Handle()) w->lower();
}
void TControl::Invalidate() {
    if (QWidget* w = Handle()) w->update();
}
// An empty or inverted rectangle is ignored. The TRect is converted to the x, y, width, height
// form QRect takes.
void TControl::InvalidateRect(const TRect& r) {
    if (QWidget* w = Handle())
        if (r.Width() > 0 && r.Height() > 0) w->update(QRect(r.Left, r.Top, r.Width(), r.Height()));
}
void TControl::Repaint() {
    // Paints immediately, where Invalidate only queues the paint.
    if (QWidget* w = Handle()) w->repaint();
}
void TControl::Update() {
    QWidget* w = Handle();
    if (!w || !w->isVisible()) return;
    // The window's pending paint goes out now: what is marked, nothing more.
    QCoreApplication::sendPostedEvents(w->window(), QEvent::UpdateRequest);
}
void TControl::ScrollWindow(int dx, int dy) {
    if (QWidget* w = Handle())
        if (dx != 0 || dy != 0) w->scroll(dx, dy);
}
void TControl::SetOpaque(bool v) {
    FOpaque = v;
    if (QWidget* w = Handle()) w->setAttribute(Qt::WA_OpaquePaintEvent, v);
}
// Uses the widget's current size. The image is filled with the background-role colour so
// transparent parts match the control, then rendered with children. Alpha is dropped through RGB32
// before the image is drawn at X, Y.
void TControl::PaintTo(TCanvas* Canvas, int X, int Y) {
    QWidget* w = Handle();
    if (!Canvas || !w || w->width() <= 0 || w->height() <= 0) return;
    w->ensurePolished();
    // Rendered on the control's own background, whether or not it shows.
    QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(w->palette().color(w->backgroundRole()));
    w->render(&img, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    TBitmap picture;
    picture.SetImage(img.convertToFormat(QImage::Format_RGB32));
    Canvas->Draw(X, Y, &picture);
}

// handled starts false. A handler sets it to keep the wheel event from going on to the parent.
bool TControl::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
    bool handled = false;
    if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
    return handled;
}

void TControl::SetPanGestures(bool v) {
    if (QWidget* w = Handle()) {
        if (v) w->grabGesture(Qt::PanGesture);
        else w->ungrabGesture(Qt::PanGesture);
    }
}

// An assigned OnGesture replaces DoGesture entirely.
void TControl::Gesture(const TGestureEventInfo& Info, bool& Handled) {
    if (OnGesture) OnGesture(this, Info, Handled);
    else DoGesture(Info, Handled);
}

int WheelScrollLines() {
    EnsureApplication();
    // Qt's number of lines one wheel notch scrolls, shared by the whole application.
    return QApplication::wheelScrollLines();
}
void SetWheelScrollLines(int lines) {
    EnsureApplication();
    QApplication::setWheelScrollLines(lines);
}

void TControl::Click() {
    // An action's execution stands in for OnClick when the handlers differ.
    if (FAction && FEnabled) {
        FAction->ActionComponent = this;
        // If Execute returns false, or the control is disabled, OnClick fires instead.
        if (FAction->Execute()) return;
    }
    fire(OnClick, this);
}
void TControl::DblClick() { fire(OnDblClick, this); }
void TControl::MouseDown(TMouseButton b, TShiftState s, int x, int y) { fire(OnMouseDown, this, b, s, x, y); }
void TControl::MouseUp(TMouseButton b, TShiftState s, int x, int y) { fire(OnMouseUp, this, b, s, x, y); }
void TControl::MouseMove(TShiftState s, int x, int y) { fire(OnMouseMove, this, s, x, y); }
void TControl::Resize() { fire(OnResize, this); }

// The return value tells the filter whether the event is consumed. Mouse events are never
// consumed, so the widget still does its own handling.
bool TControl::WidgetEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(e);
        // A press a child ignored reaches us again: handle each press once.
        if (gLastMouse.type == e->type() && gLastMouse.ts == me->timestamp() &&
            gLastMouse.global == me->globalPosition() && me->timestamp() != 0)
            return false;
        gLastMouse = {e->type(), me->timestamp(), me->globalPosition()};
        QPoint p = me->position().toPoint();
        TShiftState s = shiftOf(me->modifiers(), me->buttons());
        if (e->type() == QEvent::MouseButtonPress) {
            // Only a left-button press arms the click on release.
            FPressed = me->button() == Qt::LeftButton;
            MouseDown(buttonOf(me->button()), s, p.x(), p.y());
        } else if (e->type() == QEvent::MouseButtonDblClick) {
            // A double-click also reports a MouseDown flagged ssDouble, then DblClick.
            MouseDown(buttonOf(me->button()), s | ssDouble, p.x(), p.y());
            DblClick();
        } else {
            // A click needs a left press on this control and a release inside the widget's
            // rectangle, with FClickOnRelease set and the control enabled. Click fires before
            // MouseUp.
            bool click = FPressed && me->button() == Qt::LeftButton && Handle() && Handle()->rect().contains(p);
            FPressed = false;
            if (click && FClickOnRelease && FEnabled) Click();
            MouseUp(buttonOf(me->button()), s, p.x(), p.y());
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        QPoint p = me->position().toPoint();
        MouseMove(shiftOf(me->modifiers(), me->buttons()), p.x(), p.y());
        return false;
    }
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(e);
        // An event an inner widget let go reaches its control again: once is enough.
        if (gLastWheel.ts != 0 && gLastWheel.ts == we->timestamp() && gLastWheel.control == this &&
            gLastWheel.global == we->globalPosition())
            return false;
        gLastWheel = {we->timestamp(), we->globalPosition(), this};
        const int delta = we->angleDelta().y();  // eighths of a degree: 120 a notch, as the system counts
        // A purely horizontal scroll has a y delta of 0 and goes to the widget untouched.
        if (delta == 0) return false;
        const QPoint g = we->globalPosition().toPoint();
        if (!DoMouseWheel(shiftOf(we->modifiers(), we->buttons()), delta, Point(g.x(), g.y()))) {
            // Because the control differs at the parent, the check above does not drop the event
            // there.
            we->ignore();  // on to the parent
            return false;
        }
        we->accept();
        return true;
    }
    case QEvent::Gesture: {
        auto* ge = static_cast<QGestureEvent*>(e);
        auto* pan = static_cast<QPanGesture*>(ge->gesture(Qt::PanGesture));
        if (!pan || !Handle()) return false;
        TGestureEventInfo info;
        info.GestureID = igiPan;
        // The hotspot is mapped to local coordinates and the accumulated offset is added. A
        // hotspot at local (10,20) moved by (5,-3) gives (15,17). While the gesture is updating,
        // neither flag is set.
        const QPoint at = Handle()->mapFromGlobal(pan->hotSpot().toPoint()) + pan->offset().toPoint();
        info.Location = Point(at.x(), at.y());
        if (pan->state() == Qt::GestureStarted) info.Flags |= gfBegin;
        if (pan->state() == Qt::GestureFinished || pan->state() == Qt::GestureCanceled) info.Flags |= gfEnd;
        bool handled = false;
        Gesture(info, handled);
        // Only the pan gesture is accepted.
        if (handled) ge->accept(pan);
        return handled;
    }
    case QEvent::ContextMenu:
        if (FPopupMenu) {
            auto* ce = static_cast<QContextMenuEvent*>(e);
            FPopupMenu->PopupComponent = this;
            FPopupMenu->Popup(ce->globalPos().x(), ce->globalPos().y());
            // Consumed, so the widget's own context menu does not also appear. Without a popup
            // menu the event goes on.
            return true;
        }
        return false;
    case QEvent::Resize:
    // Keeps the stored bounds in step with geometry changes that Qt makes.
    case QEvent::Move: UpdateBoundsFromWidget(); return false;
    default: return false;
    }
}

// ---- TWinControl

IMPLEMENT_CLASS(TWinControl, TControl) {
    r.Boolean("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop);
    r.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
    // The children's RemoveControl calls then skip AlignControls on this dying parent.
    Destroying();
    // Child controls go with their parent, whoever owns them.
    while (!FControls.empty()) {
        TControl* c = FControls.back();
        c->Free();
        // A child's destructor normally removes it through RemoveControl. The pop runs only if the
        // child is still last, so the loop ends either way.
        if (!FControls.empty() && FControls.back() == c) FControls.pop_back();
    }
}

// Also true when c is this control itself.
bool TWinControl::ContainsControl(const TControl* c) const {
    for (; c; c = c->FParent)
        if (c == this) return true;
    return false;
}

// A control already placed here is a no-op. This does not remove the control from a previous
// parent; SetParent does that first. The widget is reparented under ClientWidget, then inherited
// colour, font and hint are rechecked before the focus chain is linked.
void TWinControl::InsertControl(TControl* c) {
    if (!c || c->FParent == this) return;
    FControls.push_back(c);
    c->FParent = this;
    if (auto* wc = dynamic_cast<TWinControl*>(c)) FTabOrder.push_back(wc);
    if (QWidget* w = c->Handle()) {
        w->setParent(ClientWidget());
        c->ApplyBounds();
        w->setVisible(c->FVisible);
    }
    if (c->FParentColor) c->ParentColorChanged();
    if (c->FParentFont) c->ParentFontChanged();
    c->RecheckFontFallbacks();
    c->ApplyHint();
    if (auto* wc = dynamic_cast<TWinControl*>(c)) LinkIntoFocusChain(wc);
    if (c->FAlign != alNone) AlignControls();
}

void TWinControl::RemoveControl(TControl* c) {
    auto it = std::find(FControls.begin(), FControls.end(), c);
    if (it == FControls.end()) return;
    // The form is told while c is still in the tree.
    if (TCustomForm* f = ParentForm()) f->DefocusRemoved(c, this);
    FControls.erase(it);
    // A child is in the tab order once: the search stops there (children
    // going in the order they came cost a step each, not the whole list).
    if (auto tab = std::find(FTabOrder.begin(), FTabOrder.end(), c); tab != FTabOrder.end()) FTabOrder.erase(tab);
    c->FParent = nullptr;
    // A control being destroyed has its widget handled by its own destructor.
    if (!c->IsDestroying())
        if (QWidget* w = c->Handle()) {
            w->hide();
            w->setParent(nullptr);
        }
    if (!IsDestroying() && c->FAlign != alNone) AlignControls();
}

QWidget* TWinControl::ClientWidget() const { return Handle(); }

// When ClientWidget is the outer widget the stored width is returned, otherwise the inner widget's
// width. SetClientWidth keeps the border: width 200 with client width 180, set to 100, gives
// SetWidth(120).
int TWinControl::ClientWidth() const {
    QWidget* w = ClientWidget();
    if (w && w != Handle()) return w->width();
    return FWidth;
}
int TWinControl::ClientHeight() const {
    QWidget* w = ClientWidget();
    if (w && w != Handle()) return w->height();
    return FHeight;
}
void TWinControl::SetClientWidth(int v) { SetWidth(FWidth - ClientWidth() + v); }
void TWinControl::SetClientHeight(int v) { SetHeight(FHeight - ClientHeight() + v); }

void TWinControl::SetTabStop(bool v) {
    FTabStop = v;
    // StrongFocus accepts focus by both Tab and click.
    if (QWidget* w = Handle()) w->setFocusPolicy(v ? Qt::StrongFocus : Qt::NoFocus);
}

// The position in the parent's tab list, or -1 when there is no parent or the control is not
// listed.
int TWinControl::TabOrder() const {
    if (!FParent) return -1;
    auto& v = FParent->FTabOrder;
    auto it = std::find(v.begin(), v.end(), this);
    return it == v.end() ? -1 : int(it - v.begin());
}

void TWinControl::SetTabOrder(int v) {
    if (!FParent) return;
    auto& list = FParent->FTabOrder;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The index is clamped after removal: with three siblings, SetTabOrder(10) puts the control
    // last, at index 3.
    v = std::clamp(v, 0, int(list.size()));
    list.insert(list.begin() + v, this);
    FParent->LinkIntoFocusChain(this);
}

namespace {

// Counts each setTabOrder call made; FocusChainLinks reports it.
int64_t focusChainLinks = 0;

// Qt links no widget that takes no focus (a panel): the chain skips them.
QWidget* focusable(QWidget* W) { return W && W->focusPolicy() != Qt::NoFocus ? W : nullptr; }

void linkFocus(QWidget* First, QWidget* Second) {
    // Qt links only widgets that share one window, so other pairs are skipped.
    if (First->window() != Second->window()) return;
    QWidget::setTabOrder(First, Second);
    ++focusChainLinks;
}

}  // namespace

int64_t TWinControl::FocusChainLinks() { return focusChainLinks; }

void TWinControl::LinkIntoFocusChain(TWinControl* C) {
    if (!C || !C->Handle()) return;
    // The last focusable widget before it in the walk ApplyTabOrder makes:
    // in the subtrees of the tab siblings before it, else the parent's own,
    // and so on up to the form, which is no link.
    std::function<QWidget*(TWinControl*)> lastIn = [&](TWinControl* p) -> QWidget* {
        for (auto it = p->FTabOrder.rbegin(); it != p->FTabOrder.rend(); ++it)
            if (QWidget* w = lastIn(*it)) return w;
        return focusable(p->Handle());
    };
    TCustomForm* f = ParentForm();
    TWinControl* root = f ? static_cast<TWinControl*>(f) : this;
    QWidget* before = nullptr;
    // Starts at C's parent. For each level, the siblings before C are searched; if none has a
    // focusable widget, the parent's own widget is used. The form itself stops the search. If C is
    // first in B, B's widget precedes it; if B takes no focus, the search moves up to the siblings
    // before B.
    for (TWinControl *p = this, *child = C; p && !before; child = p, p = p->FParent) {
        const auto& order = p->FTabOrder;
        for (auto it = std::find(order.begin(), order.end(), child); it != order.begin() && !before;)
            before = lastIn(*--it);
        if (p == root) break;
        if (!before) before = focusable(p->Handle());
    }
    // What it holds follows it, in its own order.
    QWidget* last = before;
    std::function<void(TWinControl*)> walk = [&](TWinControl* p) {
        if (QWidget* w = focusable(p->Handle())) {
            if (last) linkFocus(last, w);
            last = w;
        }
        for (TWinControl* c : p->FTabOrder) walk(c);
    };
    if (!before) {
        ApplyTabOrder();  // nothing before it: the chain is made anew
        return;
    }
    // Links C, then each focusable widget in its subtree, after the widget found.
    walk(C);
}

// Visits the tab order depth-first from the form, a control before its children. The form's own
// widget is not in the chain. Each neighbouring pair is linked, so n widgets give n-1 links.
void TWinControl::ApplyTabOrder() {
    // Qt keeps one focus chain per window: rebuild it from the whole tree.
    TCustomForm* f = ParentForm();
    TWinControl* root = f ? static_cast<TWinControl*>(f) : this;
    std::vector<QWidget*> chain;
    std::function<void(TWinControl*)> walk = [&](TWinControl* p) {
        for (TWinControl* c : p->FTabOrder) {
            if (QWidget* w = focusable(c->Handle())) chain.push_back(w);
            walk(c);
        }
    };
    walk(root);
    for (size_t i = 1; i < chain.size(); ++i) linkFocus(chain[i - 1], chain[i]);
}

std::vector<TWinControl*> TWinControl::TabList() const { return FTabOrder; }

// Every control up the chain must be visible and enabled, except that a parentless form is not
// checked. A widget is also required.
bool TWinControl::CanFocus() const {
    for (const TControl* c = this; c; c = c->FParent)
        if (!c->FVisible || !c->FEnabled) {
            if (c->FParent || !dynamic_cast<const TCustomForm*>(c)) return false;
        }
    return Handle() != nullptr;
}

void TWinControl::SetFocus() {
    QWidget* w = Handle();
    if (!w) return;
    TCustomForm* f = ParentForm();
    if (f && f != this && f->ActiveControl() != this) {
        // A shown form focuses its new active control itself; focusing once
        // more would retry a move that an exit handler has just refused.
        f->SetActiveControl(this);
        if (f->Showing()) return;
    }
    w->setFocus(Qt::OtherFocusReason);
}

// The application's focus widget is used, or else the window's remembered one when the application
// has none. A focus proxy, or any inner widget that resolves to this control, also counts.
bool TWinControl::Focused() const {
    QWidget* w = Handle();
    if (!w) return false;
    QWidget* fw = QApplication::focusWidget();
    if (!fw) fw = w->window()->focusWidget();
    return fw && (fw == w || (fw->focusProxy() == w) || controlOfWidget(fw) == this);
}

// Collects descendants in tab walk order, filtered by TabStop when asked. If current is not found,
// a forward search starts at the first entry and a backward one at the last. With four entries and
// current at 1 going forward, 2, 3, 0 and 1 are tried in turn.
void TWinControl::SelectNext(TWinControl* current, bool forward, bool checkTabStop) {
    std::vector<TWinControl*> all;
    std::function<void(TWinControl*)> walk = [&](TWinControl* p) {
        for (TWinControl* c : p->FTabOrder) {
            if (!checkTabStop || c->FTabStop) all.push_back(c);
            walk(c);
        }
    };
    walk(this);
    if (all.empty()) return;
    auto it = std::find(all.begin(), all.end(), current);
    size_t n = all.size(), start = it == all.end() ? (forward ? n - 1 : 0) : size_t(it - all.begin());
    for (size_t step = 1; step <= n; ++step) {
        size_t i = forward ? (start + step) % n : (start + n - step) % n;
        if (all[i]->CanFocus()) {
            all[i]->SetFocus();
            return;
        }
    }
}

void TWinControl::EnableAlign() {
    // Only the call that brings the lock to zero realigns. A call made at zero does nothing.
    if (FAlignLock > 0 && --FAlignLock == 0) AlignControls();
}

void TWinControl::AlignControls() {
    // The lock also turns away the re-entrant calls that children's SetBounds make.
    if (FAlignLock > 0 || IsDestroying()) return;
    ++FAlignLock;
    const TRect area = AlignArea();
    int left = area.Left, top = area.Top, right = area.Right, bottom = area.Bottom;
    auto pick = [&](TAlign a) {
        std::vector<TControl*> v;
        for (TControl* c : FControls)
            if (c->FAlign == a && c->FVisible) v.push_back(c);
        // Top controls are ordered by their top edge and bottom ones by lowest bottom edge, so the
        // control nearest each edge stays outermost. Left and right are ordered the same way.
        // alCustom is not laid out here.
        std::stable_sort(v.begin(), v.end(), [a](TControl* x, TControl* y) {
            switch (a) {
            case alTop: return x->FTop < y->FTop;
            case alBottom: return x->FTop + x->FHeight > y->FTop + y->FHeight;
            case alLeft: return x->FLeft < y->FLeft;
            case alRight: return x->FLeft + x->FWidth > y->FLeft + y->FWidth;
            default: return false;
            }
        });
        return v;
    };
    // Each band takes space from the area left. Two top controls 30 and 50 high fill 0 to 30 and
    // 30 to 80, and left controls then start at 80. Every alClient control gets the same remaining
    // rectangle.
    for (TControl* c : pick(alTop)) {
        c->SetBounds(left, top, std::max(right - left, 0), c->FHeight);
        top += c->FHeight;
    }
    for (TControl* c : pick(alBottom)) {
        c->SetBounds(left, bottom - c->FHeight, std::max(right - left, 0), c->FHeight);
        bottom -= c->FHeight;
    }
    for (TControl* c : pick(alLeft)) {
        c->SetBounds(left, top, c->FWidth, std::max(bottom - top, 0));
        left += c->FWidth;
    }
    for (TControl* c : pick(alRight)) {
        c->SetBounds(right - c->FWidth, top, c->FWidth, std::max(bottom - top, 0));
        right -= c->FWidth;
    }
    for (TControl* c : pick(alClient)) c->SetBounds(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
    --FAlignLock;
}

void TWinControl::ClientResized() {
    int w = ClientWidth(), h = ClientHeight();
    // While FLastClientW is negative, the size is only recorded. Aligned children are left to
    // AlignControls.
    if (FLastClientW >= 0 && (w != FLastClientW || h != FLastClientH)) {
        int dx = w - FLastClientW, dy = h - FLastClientH;
        for (TControl* c : FControls) {
            if (c->FAlign != alNone) continue;
            TAnchors a = c->FAnchors;
            int l = c->FLeft, t = c->FTop, cw = c->FWidth, ch = c->FHeight;
            // With both anchors the child stretches, with one it moves, and with neither it moves
            // half the change. Growing 100 wide widens a left+right child by 100, moves a right
            // child 100 and moves an unanchored child 50. Integer division rounds toward zero, so
            // dx=-3 gives -1.
            if (a & akSet(akRight)) {
                if (a & akSet(akLeft)) cw += dx;
                else l += dx;
            } else if (!(a & akSet(akLeft))) {
                l += dx / 2;
            }
            if (a & akSet(akBottom)) {
                if (a & akSet(akTop)) ch += dy;
                else t += dy;
            } else if (!(a & akSet(akTop))) {
                t += dy / 2;
            }
            c->SetBounds(l, t, cw, ch);
        }
    }
    FLastClientW = w;
    FLastClientH = h;
    AlignControls();
}

void TWinControl::Resize() {
    // Children are repositioned before OnResize, so handlers see the final layout.
    ClientResized();
    TControl::Resize();
}

void TWinControl::KeyDown(uint16_t& Key, TShiftState Shift) {
    if (OnKeyDown) OnKeyDown(this, Key, Shift);
}
void TWinControl::KeyUp(uint16_t& Key, TShiftState Shift) {
    if (OnKeyUp) OnKeyUp(this, Key, Shift);
}
void TWinControl::KeyPress(char32_t& Key) {
    if (OnKeyPress) OnKeyPress(this, Key);
}
void TWinControl::DoEnter() { fire(OnEnter, this); }
void TWinControl::DoExit() { fire(OnExit, this); }

// Uses the application's focus widget when it is in w's window, else the window's remembered one,
// else the window itself. The result is never null for a non-null w.
static QWidget* currentFocus(QWidget* w) {
    QWidget* fw = QApplication::focusWidget();
    if (!fw || fw->window() != w->window()) fw = w->window()->focusWidget();
    return fw ? fw : w->window();
}

namespace {
// The key event a control hands to its own widget after OnKeyPress replaced
// the character; the control's handlers have already seen it.
const QKeyEvent* gReplayedKey = nullptr;

// Builds a press event carrying the new character. Return, Escape and Backspace get their Qt key
// so the widget acts on them; other characters are sent as text with Key_unknown. The outer
// pointer is saved and restored, so nested replays keep their marker. No release event is sent.
void replayKey(QWidget* w, const QKeyEvent* original, char32_t ch) {
    int key = Qt::Key_unknown;
    if (ch == U'\r') key = Qt::Key_Return;
    else if (ch == 27) key = Qt::Key_Escape;
    else if (ch == U'\b') key = Qt::Key_Backspace;
    QKeyEvent replay(QEvent::KeyPress, key, original->modifiers(), QString::fromUcs4(&ch, 1), original->isAutoRepeat());
    const QKeyEvent* outer = gReplayedKey;
    gReplayedKey = &replay;
    QApplication::sendEvent(w, &replay);
    gReplayedKey = outer;
}
}  // namespace

bool TWinControl::WidgetEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        QWidget* w = Handle();
        // The replayed event is recognised by address and goes straight to the widget.
        if (!w || e == gReplayedKey) return false;
        // The key belongs to the control that has the focus; its parents see it pass.
        if (controlOfWidget(currentFocus(w)) != this) return false;
        auto* ke = static_cast<QKeyEvent*>(e);
        uint16_t key = vkFromKeyEvent(ke);
        TShiftState s = shiftOf(ke->modifiers());
        TCustomForm* f = ParentForm();
        // With KeyPreview the form sees the key first and may zero it.
        bool preview = f && f != this && f->KeyPreview();
        if (e->type() == QEvent::KeyPress) {
            if (key) {
                const bool arrow = key >= VK_LEFT && key <= VK_DOWN;
                if (preview) f->KeyDown(key, s);
                if (key) KeyDown(key, s);
                // A key zeroed by either handler is consumed. Arrow keys are consumed when
                // FWantArrows is set, so the widget's own arrow handling is skipped.
                if (!key || (arrow && FWantArrows)) return true;
            }
            QString t = ke->text();
            // Only printable characters plus Return, Escape and Backspace reach KeyPress. A key
            // with no VK code still gets KeyPress when its text qualifies.
            if (!t.isEmpty() &&
                (t[0].isPrint() || t[0] == QChar('\r') || t[0] == QChar('\x1b') || t[0] == QChar('\b'))) {
                const char32_t typed = t.toUcs4().value(0);
                char32_t ch = typed;
                if (preview) f->KeyPress(ch);
                if (ch) KeyPress(ch);
                // A zeroed character eats the press.
                if (!ch) return true;
                if (ch != typed) {
                    // A handler replaced the character: the widget gets the new one instead.
                    replayKey(w, ke, ch);
                    return true;
                }
            }
            return false;
        }
        // A release runs only KeyUp; there is no character step.
        if (key) {
            if (preview) f->KeyUp(key, s);
            if (key) KeyUp(key, s);
            if (!key) return true;
        }
        return false;
    }
    default: return TControl::WidgetEvent(e);
    }
}

// ---- painted controls

namespace {
class PaintWidget : public QWidget {
public:
    // Clipping to the exposed region makes the canvas's ClipRect report only the part being
    // repainted.
    explicit PaintWidget(std::function<void(QPainter&)> f) : FPaint(std::move(f)) {}
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        // The part to be painted clips the canvas, which reports it as its ClipRect.
        p.setClipRegion(e->region());
        if (FPaint) FPaint(p);
    }
    std::function<void(QPainter&)> FPaint;
};
}  // namespace

QWidget* newPaintWidget(std::function<void(QPainter&)> paint) { return new PaintWidget(std::move(paint)); }

// The canvas takes the control's font and colour fresh on each paint. Because dispatchGuarded
// swallows exceptions, EndPaint runs even when Paint throws.
void paintThroughCanvas(QPainter& p, TControl* c, TCanvas* canvas, const std::function<void()>& paint) {
    if (c->IsDestroying()) return;
    canvas->Font()->Assign(c->Font());
    canvas->Brush()->SetColor(c->Color());
    canvas->BeginPaint(&p);
    dispatchGuarded(c, paint);
    canvas->EndPaint();
}

IMPLEMENT_CLASS(TCustomControl, TWinControl) {}

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner), FCanvas(new TCanvas) {
    // The 100x100 default is set before SetWidget, so the size-hint fallback is not used.
    FWidth = 100;
    FHeight = 100;
    SetWidget(newPaintWidget([this](QPainter& p) { paintThroughCanvas(p, this, FCanvas, [this] { Paint(); }); }));
    // These controls take no focus until TabStop changes the focus policy.
    Handle()->setFocusPolicy(Qt::NoFocus);
    // A control that draws itself hears the mouse pass over it, not only drags.
    Handle()->setMouseTracking(true);
}
TCustomControl::~TCustomControl() {
    // Marking destruction first makes a paint during teardown return at the IsDestroying check in
    // paintThroughCanvas instead of using the deleted canvas.
    Destroying();
    delete FCanvas;
    FCanvas = nullptr;
}

IMPLEMENT_CLASS(TGraphicControl, TControl) {}

// Same set-up as TCustomControl but without mouse tracking, so it sees mouse moves only during
// drags.
TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner), FCanvas(new TCanvas) {
    FWidth = 100;
    FHeight = 100;
    SetWidget(newPaintWidget([this](QPainter& p) { paintThroughCanvas(p, this, FCanvas, [this] { Paint(); }); }));
    Handle()->setFocusPolicy(Qt::NoFocus);
}
TGraphicControl::~TGraphicControl() {
    Destroying();
    delete FCanvas;
    FCanvas = nullptr;
}

// Press and release go to the focused widget of the target's window, or to the target's widget
// when focus lies outside it.
void SendKey(TWinControl* target, uint16_t Key, TShiftState Shift) {
    if (!target || !target->Handle()) return;
    QWidget* fw = currentFocus(target->Handle());
    if (!target->Handle()->window()->isAncestorOf(fw) && fw != target->Handle()->window()) fw = target->Handle();
    Qt::KeyboardModifiers m;
    if (Shift & ssShift) m |= Qt::ShiftModifier;
    if (Shift & ssCtrl) m |= Qt::ControlModifier;
    if (Shift & ssAlt) m |= Qt::AltModifier;
    int qk = qtKeyFromVk(Key);
    // The keypad modifier makes vkFromKeyEvent map the key back to VK_ADD or VK_SUBTRACT rather
    // than the main-keyboard codes.
    if (Key == VK_ADD || Key == VK_SUBTRACT) m |= Qt::KeypadModifier;
    QString text;
    // Letters are lowercased unless Shift is held and carry no text with Ctrl or Alt: 'A' alone
    // sends "a". Keys not listed send no text, and an unknown VK sends key code 0.
    if (Key == VK_RETURN) text = "\r";
    else if (Key == VK_ESCAPE) text = QString(QChar(27));
    else if (Key == VK_SPACE) text = " ";
    else if (Key >= '0' && Key <= '9') text = QString(QChar(Key));
    else if (Key >= 'A' && Key <= 'Z' && !(Shift & (ssCtrl | ssAlt)))
        text = QString(QChar((Shift & ssShift) ? Key : Key + 32));
    QKeyEvent press(QEvent::KeyPress, qk, m, text);
    QApplication::sendEvent(fw, &press);
    QKeyEvent release(QEvent::KeyRelease, qk, m, text);
    QApplication::sendEvent(fw, &release);
}

// Every event carries key code 0, so WidgetEvent finds no VK. Only KeyPress runs, never KeyDown or
// KeyUp.
void SendText(TWinControl* target, const String& text) {
    if (!target || !target->Handle()) return;
    QWidget* fw = currentFocus(target->Handle());
    const QString all = toQ(text);
    for (qsizetype i = 0; i < all.size(); ++i) {
        // One key per character: a character beyond the BMP comes as its
        // surrogate pair, as a keyboard delivers it.
        const qsizetype n = all.at(i).isHighSurrogate() && i + 1 < all.size() && all.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QString c = all.mid(i, n);
        i += n - 1;
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, c);
        QApplication::sendEvent(fw, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, c);
        QApplication::sendEvent(fw, &release);
    }
}

// Global screen coordinates.
TPoint MouseCursorPos() {
    const QPoint p = QCursor::pos();
    return Point(p.x(), p.y());
}

void SetMouseCursorPos(TPoint p) { QCursor::setPos(p.X, p.Y); }

bool IsMouseButtonDown(TMouseButton Button) {
    // Any button other than left or right is treated as the middle button.
    const Qt::MouseButton b = Button == mbLeft    ? Qt::LeftButton
                              : Button == mbRight ? Qt::RightButton
                                                  : Qt::MiddleButton;
    return (QGuiApplication::mouseButtons() & b) != 0;
}
