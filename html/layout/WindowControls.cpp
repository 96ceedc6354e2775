/*
 * Forwards the document model's htmlwindows calls to the framework's TWinControl and ThtTabControl
 * members. The getters and setters pass values through unchanged. TakeState, ShowAt and
 * PlaceHidden bundle several member calls in a fixed order, and the tab stop functions create,
 * wire and free link tab stops. Nothing is stored here, and only Panel in PlaceHidden is checked
 * for null.
 */
#include "html/layout/WindowControls.h"

#include <utility>

#include "html/layout/TabControl.h"
#include "platform/framework/Controls.h"

namespace htmlwindows {

int Left(const TWinControl* Control) { return Control->Left(); }
int Top(const TWinControl* Control) { return Control->Top(); }
int Width(const TWinControl* Control) { return Control->Width(); }
int Height(const TWinControl* Control) { return Control->Height(); }
void SetLeft(TWinControl* Control, int Value) { Control->SetLeft(Value); }
void SetTop(TWinControl* Control, int Value) { Control->SetTop(Value); }
void SetWidth(TWinControl* Control, int Value) { Control->SetWidth(Value); }
void SetHeight(TWinControl* Control, int Value) { Control->SetHeight(Value); }

void SetBounds(TWinControl* Control, int Left, int Top, int Width, int Height) {
    Control->SetBounds(Left, Top, Width, Height);
}

// Bounds and tab stop are set before visibility, so the window is already in its kept place when
// it becomes visible.
void TakeState(TWinControl* Control, int Left, int Top, int Width, int Height, bool Visible, bool TabStop) {
    Control->SetBounds(Left, Top, Width, Height);
    Control->SetTabStop(TabStop);
    Control->SetVisible(Visible);
}

void PolishNow(TWinControl* Control) { Control->PolishNow(); }

// Width and Height are read back so that only the position changes, and the move happens before
// Show.
void ShowAt(TWinControl* Control, int X, int Y) {
    Control->SetBounds(X, Y, Control->Width(), Control->Height());
    Control->Show();
}

void Show(TWinControl* Control) { Control->Show(); }
void Hide(TWinControl* Control) { Control->Hide(); }

// Walks Parent() upward starting at the control itself; one hidden control on the way makes the
// answer false.
bool VisibleWithParents(const TWinControl* Control) {
    for (const TControl* c = Control; c; c = c->Parent())
        if (!c->Visible()) return false;
    return true;
}

int TabOrder(const TWinControl* Control) { return Control->TabOrder(); }
void SetTabOrder(TWinControl* Control, int Value) { Control->SetTabOrder(Value); }
bool TabStop(const TWinControl* Control) { return Control->TabStop(); }
void SetTabStop(TWinControl* Control, bool Value) { Control->SetTabStop(Value); }

// Hidden first, so the move and reparenting never show at an interim place; with a null Panel the
// current parent stays. Each handler is moved out of the by-value Events.
void PlaceHidden(TWinControl* Control, TWinControl* Panel, int Left, bool Enabled, TFormWindowEvents Events) {
    Control->Hide();
    Control->SetLeft(Left);
    if (Panel) Control->SetParent(Panel);
    Control->SetEnabled(Enabled);
    Control->OnEnter = std::move(Events.Enter);
    Control->OnExit = std::move(Events.Exit);
    Control->OnMouseMove = std::move(Events.MouseMove);
}

// The constructor gets nullptr; the panel becomes the parent, and the tab stop goes through
// FreeTabStop or with the panel, when Gone reports it.
ThtTabControl* MakeTabStop(TWinControl* Panel) {
    auto* tabStop = new ThtTabControl(nullptr);
    tabStop->SetParent(Panel);
    return tabStop;
}

void SetTabStopEvents(ThtTabControl* TabStop, TTabStopEvents Events) {
    TabStop->OnEnter = std::move(Events.Enter);
    TabStop->OnExit = std::move(Events.Exit);
    TabStop->OnKeyDown = std::move(Events.KeyDown);
    TabStop->OnGone = std::move(Events.Gone);
}

void SetTabOrder(ThtTabControl* TabStop, int Value) { TabStop->SetTabOrder(Value); }
void FreeTabStop(ThtTabControl* TabStop) { TabStop->Free(); }

}  // namespace htmlwindows
