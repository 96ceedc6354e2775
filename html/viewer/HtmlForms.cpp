/*
 * Builds a form from its FORM tag and keeps the form's radio buttons grouped by lower-cased name.
 * With those groups, checking one radio unchecks the others in its group, and arrow keys move the
 * focus along the group. Key events arrive with the window control as Sender, and ControlOf maps
 * that back to its form control by searching ControlList linearly through MadeWindow. A control
 * outside any form uses one static set of measures, which is cleared on every request.
 */
#include "html/viewer/HtmlForms.h"

#include "html/layout/AttributeList.h"
#include "html/layout/Document.h"
#include "html/text/HtmlText.h"

using namespace htmltext;

// ---- forms

ThtmlForm::ThtmlForm(ThtDocument* ADocument, TAttributeList* L) : ThtmlFormBase(ADocument) {
    // L may be null, and only the four attributes below are kept. If an attribute is repeated, the
    // later one overwrites the earlier.
    for (int i = 0; L && i < L->Count(); ++i) {
        const TAttribute* a = L->GetAttribute(i);
        switch (a->Which) {
        case ActionSy: Action = a->Name; break;
        case EncTypeSy: EncType = a->Name; break;
        case MethodSy: Method = a->Name; break;
        case TargetSy: Target = a->Name; break;
        default: break;
        }
    }
}

ThtmlForm::~ThtmlForm() {
    // The radios leave their groups while the groups are still there.
    ControlList.Clear();
}

TFormControlObjBase* ThtmlForm::ControlOf(const TObject* Sender) const {
    if (!Sender) return nullptr;
    for (int i = 0; i < ControlList.Count(); ++i)
        if (TFormControlObjBase* control = ControlList.GetItem(i); control->MadeWindow() == Sender) return control;
    return nullptr;
}

const std::vector<TRadioButtonFormControlObj*>& ThtmlForm::RadioGroup(std::u16string_view Name) const {
    static const std::vector<TRadioButtonFormControlObj*> none;
    // The name is lowered here just as AddRadio lowers it, so "Yes" and "yes" form one group. An
    // unknown name gets a static empty vector, so the returned reference stays valid.
    auto it = FRadioGroups.find(lower(Name));
    return it == FRadioGroups.end() ? none : it->second;
}

void ThtmlForm::AddRadio(TRadioButtonFormControlObj* Radio) { FRadioGroups[lower(Radio->FName)].push_back(Radio); }

void ThtmlForm::RemoveRadio(TRadioButtonFormControlObj* Radio) {
    auto it = FRadioGroups.find(lower(Radio->FName));
    if (it == FRadioGroups.end()) return;
    // Every occurrence of Radio is removed. A group left empty is dropped from the map, so the map
    // never holds empty groups.
    std::erase(it->second, Radio);
    if (it->second.empty()) FRadioGroups.erase(it);
}

void ThtmlForm::DoRadios(TRadioButtonFormControlObj* Radio) {
    if (!Radio || Radio->FName.empty()) return;
    // A copy: a change event may add or remove radios.
    const std::vector<TRadioButtonFormControlObj*> group = RadioGroup(Radio->FName);
    for (TRadioButtonFormControlObj* other : group) {
        // Only the other radios are unchecked. They also lose their tab stops, so Tab reaches the
        // group through its checked radio alone, and NotifyIfChanged reports each one whose state
        // differs from its entry state.
        if (other == Radio) continue;
        other->SetChecked(false);
        other->SetTabStop(false);
        other->NotifyIfChanged();
    }
}

void ThtmlForm::ControlKeyPress(TObject* Sender, char32_t& Key) {
    // Only Enter, as a carriage return, is handled here.
    if (Key != U'\r') return;
    TFormControlObjBase* control = ControlOf(Sender);
    if (!control) return;
    const ThtFormControlKind kind = control->Kind();
    // Only a single-line edit submits; a text area takes its line end.
    if (kind != ThtFormControlKind::Edit && kind != ThtFormControlKind::FileEdit) return;
    SubmitTheForm(u"");
    // Zeroing the key swallows it, so the edit never receives the line end.
    Key = 0;
}

void ThtmlForm::ArrowKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift) {
    auto* button = dynamic_cast<TFormRadioButton*>(Sender);
    // VK_LEFT through VK_DOWN covers left, up, right and down. Right and down move forward in the
    // group; left and up move back.
    if (button && Key >= VK_LEFT && Key <= VK_DOWN) {
        const bool forward = Key == VK_RIGHT || Key == VK_DOWN;
        // The group in the form's order: the radio next to the sender's, either way.
        const std::vector<TRadioButtonFormControlObj*>& group = RadioGroup(button->IDName);
        const int n = int(group.size());
        int at = -1;
        // at stays -1 when the sender is not in its group. In that case no focus moves, but the
        // key is still swallowed.
        for (int i = 0; i < n && at < 0; ++i)
            if (group[size_t(i)]->MadeWindow() == button) at = i;
        const int next = forward ? at + 1 : at - 1;
        // There is no wrap-around. In a three-radio group, Right on index 2 gives next 3, which is
        // out of range, so the focus stays put.
        if (at >= 0 && next >= 0 && next < n)
            if (TFormRadioButton* window = group[size_t(next)]->Window(); window && window->CanFocus())
                window->SetFocus();
        Key = 0;  // the walk stays within the group
        return;
    }
    // Any key that is not an arrow on a radio button goes to the viewer, provided the document has
    // an owner.
    if (Document && Document->TheOwner) Document->TheOwner->ViewerKeyDown(Key, Shift);
}

// ---- the control base

TFormControlObj::TFormControlObj(TCellBasic* Parent, int32_t Position, TAttributeList* L, TProperties* Prop,
                                 ThtFormControlKind AKind)
    : TFormControlObjBase(Parent, Position, L, Prop, AKind) {
    ReadTag(L);
}

TFormControlObj::TFormControlObj(TCellBasic* Parent, const TFormControlObj& Source)
    : TFormControlObjBase(Parent, Source) {}

TFormControlMeasures& TFormControlObj::Measures() {
    if (ThtmlForm* form = Form()) return form->Measures;
    // This single static is shared by every control that has no form, so one caller's values do
    // not survive another call.
    static TFormControlMeasures loose;
    loose.Clear();
    return loose;
}
