#pragma once
// The forms of an HTML document and their controls as the viewer makes them.
// Each control is an inline object of the document paired with a window
// control on the viewer's paint panel, made when first needed (FormBase.h);
// the window waits at left -4000, hidden, until the layout draws the object
// where it belongs.
//
// A typed control (edit, button, check box, list, drop-down, text area,
// hidden field) derives from TFormControlObj. Its constructor keeps the
// window's place (ReserveWindow) and what the window will show; its
// MakeWindow makes the window, hands it to PrepareControl (off-screen on the
// panel, enabled unless Disabled, EnterEvent / ExitEvent / HandleMouseMove
// attached) and gives it those values. Its values are read and set on the
// window once made, on the control's own copies before. It overrides:
//   MadeWindow       its window control when made (null for a hidden field);
//   CreateCopy       a print copy sharing that window control (never freeing it);
// and as it needs: GetSubmission, SetData, SetDataInit, ResetToValue,
// RememberEnterState and NotifyIfChanged (DoChangeEvent reports a change),
// SetHeightWidth, ProcessProperties (base first), DrawInline1 (base first;
// a print copy paints its picture there), GetHidden and the position
// queries and setters (a hidden field).
// The form's ControlKeyPress (Enter in an edit submits) and ArrowKeyDown
// (arrow keys walk a radio group) are the key events check boxes, radio
// buttons, edits and text areas attach.
#include <cstdint>
#include <memory>
#include <string>

#include <unordered_map>
#include <vector>

#include "html/layout/FormBase.h"
#include "html/viewer/FormMeasures.h"
#include "platform/framework/StdCtrls.h"

class TBitBtn;
class TFormRadioButton;
class TRadioButtonFormControlObj;

class ThtmlForm : public ThtmlFormBase {
public:
    // Method, action, target and enctype from the FORM tag's attributes (L may be null).
    ThtmlForm(ThtDocument* ADocument, TAttributeList* L);
    ~ThtmlForm() override;

    // Unchecks the other radios of Radio's group (names compared without
    // regard to case) and takes their tab stops.
    void DoRadios(TRadioButtonFormControlObj* Radio);
    // Enter in a single-line edit submits the form and is swallowed.
    void ControlKeyPress(TObject* Sender, char32_t& Key);
    // Arrow keys on a radio button move the focus within its group; other
    // keys go to the viewer.
    void ArrowKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
    // The control whose window control is Sender, or null.
    TFormControlObjBase* ControlOf(const TObject* Sender) const;

    // The radio buttons of the form named Name (without regard to case), in
    // the form's order; a radio joins as it is constructed and leaves as it goes.
    const std::vector<TRadioButtonFormControlObj*>& RadioGroup(std::u16string_view Name) const;
    void AddRadio(TRadioButtonFormControlObj* Radio);
    void RemoveRadio(TRadioButtonFormControlObj* Radio);

    // What Qt answered about the sizes of the form's controls.
    TFormControlMeasures Measures;

private:
    std::unordered_map<std::u16string, std::vector<TRadioButtonFormControlObj*>> FRadioGroups;
};

class TFormControlObj : public TFormControlObjBase {
public:
    // Reads the tag (ReadTag): the typed controls then make their window control.
    TFormControlObj(TCellBasic* Parent, int32_t Position, TAttributeList* L, TProperties* Prop,
                    ThtFormControlKind AKind);

    ThtmlForm* Form() const { return static_cast<ThtmlForm*>(MyForm); }

protected:
    TFormControlObj(TCellBasic* Parent, const TFormControlObj& Source);
    // The form's measures (a control outside any form asks anew each time).
    TFormControlMeasures& Measures();
};

// An image that submits its form with the point clicked. The image object
// (MyImage) shows the picture; the control is a 1 × 1 button kept
// off-screen that takes the focus and the click.
class TImageFormControlObj : public TImageFormControlObjBase {
public:
    TImageFormControlObj(TCellBasic* Parent, int32_t Position, TAttributeList* L, TProperties* Prop);
    ~TImageFormControlObj() override;

    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;
    TWinControl* MadeWindow() const override;
    void ProcessProperties(TProperties* Prop) override;
    // "name.x=X" and "name.y=Y" once after a click.
    bool GetSubmission(int Index, std::u16string& S) override;
    void ImageClick(TObject* Sender);

    ThtmlForm* Form() const { return static_cast<ThtmlForm*>(MyForm); }
    // The window control, made when it is not yet.
    TBitBtn* Window();
    TBitBtn* FControl = nullptr;  // null until made

protected:
    TImageFormControlObj(TCellBasic* Parent, const TImageFormControlObj& Source);
    TWinControl* MakeWindow() override;
};

// The radio button's window class: its check state is managed by the
// form's DoRadios, not by sharing a parent.
class TFormRadioButton : public TRadioButton {
    DECLARE_CLASS(TFormRadioButton)
    explicit TFormRadioButton(TComponent* AOwner);
    // Ignored while Tab is held (tabbing onto a radio must not check it) and
    // when unchanged; a new check also gives the tab stop, a change notice
    // and the click.
    void SetChecked(bool Value);

    std::u16string IDName;  // the group name

protected:
    // The button keeps its Color (its cell's) but paints nothing under its
    // mark: the page drawn beneath shows around it, a block's background or
    // picture as well as the cell's colour, never the style's button colour.
    void ApplyColor() override {}
};

class TRadioButtonFormControlObj : public TFormControlObj {
public:
    TRadioButtonFormControlObj(TCellBasic* Parent, int32_t Position, TAttributeList* L, TProperties* Prop);
    ~TRadioButtonFormControlObj() override;

    std::unique_ptr<TSectionBase> CreateCopy(TCellBasic* Parent) const override;
    TWinControl* MadeWindow() const override;
    bool GetSubmission(int Index, std::u16string& S) override;
    void SetData(int Index, std::u16string_view V) override;
    void ResetToValue() override;
    void RememberEnterState() override;
    void NotifyIfChanged() override;
    void DrawInline1(TCanvas* Canvas, int32_t X, int32_t Y) override;
    void RadioClick(TObject* Sender);
    // The window control, made when it is not yet.
    TFormRadioButton* Window();

    bool Checked() const;
    void SetChecked(bool Value);
    TColor Color() const;
    void SetColor(TColor Value);

    TFormRadioButton* FControl = nullptr;  // null until made
    bool WasChecked = false;               // on entering
    bool IsChecked = false;                // as the tag says

protected:
    TRadioButtonFormControlObj(TCellBasic* Parent, const TRadioButtonFormControlObj& Source);
    TWinControl* MakeWindow() override;

private:
    // What the window shows until it is made.
    bool FChecked = false;
    TColor FColor = clNone;
};
