#include "html/layout/TabPlaces.h"

#include <vector>

#include "html/layout/FormBase.h"
#include "html/layout/TabControl.h"
#include "platform/framework/Controls.h"

namespace {

// The window-less stand-in: it has no Qt widget, so Qt's focus chain never
// sees it, but the panel's tab order counts it.
class ThtTabPlace : public TWinControl {
    DECLARE_CLASS(ThtTabPlace)
    ThtTabPlace(TComponent* AOwner, TFormControlObjBase* AControl) : TWinControl(AOwner), Control(AControl) {}

    TFormControlObjBase* Control;
};

IMPLEMENT_CLASS(ThtTabPlace, TWinControl) {}

// A control whose window would take the focus by Tab once made.
bool wouldTakeFocus(const TFormControlObjBase* Control) {
    return !Control->Disabled && Control->WindowState.Visible && Control->WindowState.TabStop;
}

// One step of a walk from the focused window: true when the walk ends here,
// the control met having been given its window when it takes the focus.
bool settle(TWinControl* Entry) {
    if (auto* place = dynamic_cast<ThtTabPlace*>(Entry)) {
        if (!wouldTakeFocus(place->Control)) return false;
        place->Control->GetTheControl();
        return true;
    }
    // A window that Tab reaches (or a frame holding some) ends the walk.
    return Entry->CanFocus() && (Entry->TabStop() || Entry->ControlCount() > 0);
}

}  // namespace

namespace htmlwindows {

TWinControl* ReserveTabPlace(TWinControl* Panel, TFormControlObjBase* Owner) {
    if (!Panel) return nullptr;
    auto* place = new ThtTabPlace(nullptr, Owner);
    place->SetParent(Panel);
    return place;
}

void FillTabPlace(TWinControl*& Place, TWinControl* Window) {
    if (!Place) return;
    if (Window && Window->Parent() == Place->Parent()) Window->SetTabOrder(Place->TabOrder());
    FreeTabPlace(Place);
}

void FreeTabPlace(TWinControl*& Place) {
    if (Place) Place->Free();
    Place = nullptr;
}

void MakeTabNeighbours(TWinControl* Panel, TWinControl* Focused) {
    if (!Panel || !Focused || Focused->Parent() != Panel) return;
    // Filling a place keeps every index, so the one copy serves both walks.
    const std::vector<TWinControl*> order = Panel->TabList();
    int at = -1;
    for (int i = 0; i < int(order.size()) && at < 0; ++i)
        if (order[size_t(i)] == Focused) at = i;
    if (at < 0) return;
    for (int i = at - 1; i >= 0 && !settle(order[size_t(i)]); --i) {}
    for (int i = at + 1; i < int(order.size()) && !settle(order[size_t(i)]); ++i) {}
}

void MakeTabNeighbours(TWinControl* Panel, ThtTabControl* Focused) {
    MakeTabNeighbours(Panel, static_cast<TWinControl*>(Focused));
}

void MakeTabEnds(TWinControl* Panel) {
    if (!Panel) return;
    const std::vector<TWinControl*> order = Panel->TabList();
    for (size_t i = 0; i < order.size() && !settle(order[i]); ++i) {}
    // Read again: the first walk may have put a window in a place this one meets.
    const std::vector<TWinControl*> again = Panel->TabList();
    for (size_t i = again.size(); i > 0 && !settle(again[i - 1]); --i) {}
}

}  // namespace htmlwindows
