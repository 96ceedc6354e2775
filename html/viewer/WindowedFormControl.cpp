// The window control of the list and edit form controls: its look taken,
// the window made, coloured and freed in one place for all of them.
#include <type_traits>

#include "html/layout/Document.h"
#include "html/text/Fonts.h"
#include "html/text/Properties.h"
#include "html/viewer/FormControlSupport.h"
#include "html/viewer/FormMeasures.h"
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
    if (this->BkColor == clNone) return;
    FColor = this->BkColor;
    if (FControl) FControl->SetColor(FColor);
}

template <class TBase, class TWindow> TWindow* TWindowedFormControl<TBase, TWindow>::Window() {
    this->GetTheControl();
    return FControl;
}

template <class TBase, class TWindow> void TWindowedFormControl<TBase, TWindow>::TakeWindowLook(TProperties* Prop) {
    if (Prop) this->CodePage = Prop->CodePage();
    if constexpr (HasOwnBorder<TWindow>::value) FBordered = !(Prop && Prop->HasBorderStyle());
    FLookFont = formcontrols::WindowFontOf(Prop, this->PaintPanel(), FFontGiven);
    const TFormWindowDefaults& defaults = FormWindowDefaults<TWindow>();
    FColor = defaults.Color;
    this->ReserveWindow(defaults.Width, defaults.Height);
}

template <class TBase, class TWindow> TWindow* TWindowedFormControl<TBase, TWindow>::MakeLookedWindow() {
    FControl = new TWindow(nullptr);
    this->PrepareControl(FControl);
    if constexpr (HasOwnBorder<TWindow>::value)
        if (!FBordered) FControl->SetBorderStyle(bsNone);
    if (FFontGiven) FControl->SetFont(FLookFont.get());
    // The page's text colour is chosen for the page (black on the program's
    // light pages): on a field of the style's (near-black in a dark style)
    // that does not read, the style's field text shows instead.
    FControl->SetFontFallbackColor(clWindowText);
    // The element's background colour, as ProcessProperties gave it.
    if (FColor != FormWindowDefaults<TWindow>().Color) FControl->SetColor(FColor);
    return FControl;
}

template <class TBase, class TWindow> bool TWindowedFormControl<TBase, TWindow>::TakeGivenWidth(int Placeholder) {
    if (this->PercentWidth) {
        this->SetLeft(formcontrols::OffScreenLeft);
        this->SetClientWidth(Placeholder);
        return true;
    }
    if (this->FWidth < 10) return false;
    this->SetClientWidth(this->FWidth);
    return true;
}

template class TWindowedFormControl<TEditBaseFormControlObj, ThtEdit>;
template class TWindowedFormControl<TEditBaseFormControlObj, ThtMemo>;
template class TWindowedFormControl<TOptionsFormControlObj, TListBox>;
template class TWindowedFormControl<TOptionsFormControlObj, ThtComboBox>;
