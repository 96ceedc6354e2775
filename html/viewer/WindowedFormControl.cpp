// The window control of the list and edit form controls: made, coloured and
// freed in one place for all of them.
#include <type_traits>

#include "html/text/Properties.h"
#include "html/viewer/FormControlSupport.h"
#include "html/viewer/HtmlFormControls.h"
#include "platform/framework/StdCtrls.h"

namespace {

// Whether the window control has a border of its own to give up.
template <class TWindow, class = void> struct HasOwnBorder : std::false_type {};
template <class TWindow>
struct HasOwnBorder<TWindow, std::void_t<decltype(std::declval<TWindow&>().SetBorderStyle(bsNone))>> : std::true_type {
};

}  // namespace

template <class TBase, class TWindow> TWindowedFormControl<TBase, TWindow>::~TWindowedFormControl() {
    if (!this->IsCopy() && FControl) FControl->Free();
}

template <class TBase, class TWindow> void TWindowedFormControl<TBase, TWindow>::ProcessProperties(TProperties* Prop) {
    TBase::ProcessProperties(Prop);
    if (this->BkColor != clNone && FControl) FControl->SetColor(this->BkColor);
}

template <class TBase, class TWindow> void TWindowedFormControl<TBase, TWindow>::MakeControl(TProperties* Prop) {
    if (Prop) this->CodePage = Prop->CodePage();
    FControl = new TWindow(nullptr);
    this->PrepareControl(FControl);
    if constexpr (HasOwnBorder<TWindow>::value)
        if (Prop && Prop->HasBorderStyle()) FControl->SetBorderStyle(bsNone);
    formcontrols::AssignPropertiesFont(FControl, Prop);
}

template <class TBase, class TWindow> bool TWindowedFormControl<TBase, TWindow>::TakeGivenWidth(int Placeholder) {
    if (this->PercentWidth) {
        FControl->SetLeft(formcontrols::OffScreenLeft);
        FControl->SetWidth(Placeholder);
        return true;
    }
    if (this->FWidth < 10) return false;
    FControl->SetWidth(this->FWidth);
    return true;
}

template class TWindowedFormControl<TEditBaseFormControlObj, ThtEdit>;
template class TWindowedFormControl<TEditBaseFormControlObj, ThtMemo>;
template class TWindowedFormControl<TOptionsFormControlObj, TListBox>;
template class TWindowedFormControl<TOptionsFormControlObj, ThtComboBox>;
