#pragma once
// What the document model does to the window controls it places on the paint
// panel: the windows of form controls and panels, and the hidden tab stops of
// links. The model reaches them through these few calls of its own, so that
// its sources compile without the window classes; WindowControls.cpp hands
// each call to the framework's control.
#include <cstdint>
#include <functional>

#include "platform/framework/InputTypes.h"

class TObject;
class TWinControl;
class ThtTabControl;

namespace htmlwindows {

int Left(const TWinControl* Control);
int Top(const TWinControl* Control);
int Width(const TWinControl* Control);
int Height(const TWinControl* Control);
void SetLeft(TWinControl* Control, int Value);
void SetTop(TWinControl* Control, int Value);
void SetWidth(TWinControl* Control, int Value);
void SetHeight(TWinControl* Control, int Value);
void SetBounds(TWinControl* Control, int Left, int Top, int Width, int Height);
// A window made late takes the place, size, visibility and tab stop its
// control kept for it.
void TakeState(TWinControl* Control, int Left, int Top, int Width, int Height, bool Visible, bool TabStop);
// Qt polishes the window now rather than from its queue of posted events.
void PolishNow(TWinControl* Control);
// The control moved to X, Y in its own size and shown.
void ShowAt(TWinControl* Control, int X, int Y);
void Show(TWinControl* Control);
void Hide(TWinControl* Control);
// The control and every control it sits in are visible.
bool VisibleWithParents(const TWinControl* Control);
int TabOrder(const TWinControl* Control);
void SetTabOrder(TWinControl* Control, int Value);
bool TabStop(const TWinControl* Control);
void SetTabStop(TWinControl* Control, bool Value);

// What a form control's window reports to its form control object.
struct TFormWindowEvents {
    std::function<void(TObject*Sender)> Enter, Exit;
    std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)> MouseMove;
};
// The window put on the panel (when there is one) hidden at Left, enabled
// or not, with the events attached.
void PlaceHidden(TWinControl* Control, TWinControl* Panel, int Left, bool Enabled, TFormWindowEvents Events);

// What a link's tab stop reports to its font run; Gone when the tab stop
// goes, freed by the run or by the panel first.
struct TTabStopEvents {
    std::function<void(TObject*Sender)> Enter, Exit;
    std::function<void(TObject* Sender, uint16_t& Key, TShiftState Shift)> KeyDown;
    std::function<void(ThtTabControl* Sender)> Gone;
};
// A new tab stop of a link on the panel.
ThtTabControl* MakeTabStop(TWinControl* Panel);
void SetTabStopEvents(ThtTabControl* TabStop, TTabStopEvents Events);
void SetTabOrder(ThtTabControl* TabStop, int Value);
void FreeTabStop(ThtTabControl* TabStop);

}  // namespace htmlwindows
