#pragma once
// Form controls make their windows only when first needed (see FormBase.h).
// Until then each keeps its place in the paint panel's tab order with a
// window-less stand-in, so that a window made later takes exactly the place
// it would have had when made with the page, and tab indexes order the
// stand-ins as they order windows. Qt's focus chain holds only real windows:
// whenever a window of the page takes the focus, the nearest controls before
// and after it that take the focus get their windows, and so do the first
// and the last of the page, so that Tab and Shift+Tab always find the next
// one.
class TFormControlObjBase;
class ThtTabControl;
class TWinControl;

namespace htmlwindows {

// A stand-in for Owner at the end of the panel's tab order.
TWinControl* ReserveTabPlace(TWinControl* Panel, TFormControlObjBase* Owner);
// The window moves into the stand-in's place, which goes (Place is cleared).
void FillTabPlace(TWinControl*& Place, TWinControl* Window);
void FreeTabPlace(TWinControl*& Place);

// The controls next to Focused in the tab order (either way, up to the next
// that takes the focus) get their windows.
void MakeTabNeighbours(TWinControl* Panel, TWinControl* Focused);
void MakeTabNeighbours(TWinControl* Panel, ThtTabControl* Focused);
// The first and the last control of the panel's tab order that take the
// focus get their windows.
void MakeTabEnds(TWinControl* Panel);

}  // namespace htmlwindows
