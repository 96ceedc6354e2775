#pragma once
// HTML forms and form controls as the document model keeps them. The real
// forms and controls (html/viewer) derive from these bases: the document
// sizes, hides, numbers and saves them through these operations, and the
// text sections place and paint the controls.
//
// A control's window is made only when it is first needed: drawn on screen,
// given the focus (by Tab, see TabPlaces.h) or asked for by code that needs
// it (GetTheControl). Until then the control keeps what the window would
// hold (its place and size in WindowState, its value in the typed control),
// so that layout, submission, reset, saved data and printing never need it;
// made, the window takes those values over.
#include <cstdint>
#include <memory>
#include <string>

#include "html/layout/HtmlNodes.h"
#include "platform/framework/Classes.h"
#include "platform/framework/InputTypes.h"

class TFormControlObjBase;
class TImageObj;
class TStringList;
class TWinControl;

// The window control a tag makes, as the text section decides it.
enum class ThtFormControlKind {
    Edit,
    FileEdit,
    Browse,
    Button,
    Radio,
    CheckBox,
    Hidden,
    Image,
    ListBox,
    Combo,
    TextArea
};

// Where a control's window stands and whether it shows and takes Tab: kept
// by the control whether its window is made or not; a made window follows.
struct TFormWindowState {
    int32_t Left = -4000, Top = 0, Width = 0, Height = 0;
    bool Visible = false;
    bool TabStop = true;
};

// A form's controls; the form's own list owns them, the document's and the
// sections' lists do not.
class TFormControlObjList : public TFreeList<TFormControlObjBase> {
public:
    explicit TFormControlObjList(bool OwnsObjects) : TFreeList<TFormControlObjBase>(OwnsObjects) {}
    TFormControlObjBase* GetItem(int Index) const { return Items(Index); }
    // Controls not shown stand at left -4000, visible, so tabbing reaches them.
    void ActivateTabbing();
    void DeactivateTabbing();
};

class ThtmlFormBase {
public:
    explicit ThtmlFormBase(ThtDocument* ADocument);
    virtual ~ThtmlFormBase();
    ThtmlFormBase(const ThtmlFormBase&) = delete;
    ThtmlFormBase& operator=(const ThtmlFormBase&) = delete;

    // A control joins the form (the form frees it); hidden fields are not
    // counted in NonHiddenCount.
    void InsertControl(TFormControlObjBase* Ctrl);
    // Sizes every control (before each layout).
    virtual void SetSizes(TCanvas* Canvas);
    // The name=value texts of every control (the caller's).
    virtual std::unique_ptr<TStringList> GetFormSubmission();
    // Gives the controls the values of a saved submission.
    virtual void SetFormData(const TStringList& SL);
    virtual void ResetControls();
    // Hands the enabled controls' texts, then ButtonSubmission when not
    // empty, to the document's SubmitForm event (nothing without one).
    virtual void SubmitTheForm(const std::u16string& ButtonSubmission);

    ThtDocument* Document;
    std::u16string Method{u"Get"}, Action, Target, EncType;
    TFormControlObjList ControlList{true};
    int32_t NonHiddenCount = 0;
};

class TFormControlObjBase : public TFloatingObj {
public:
    TFormControlObjBase(TCellBasic* Parent, int32_t Position, TAttributeList* L, TProperties* Prop,
                        ThtFormControlKind AKind);
    ~TFormControlObjBase() override;

    virtual int32_t GetLeft();
    virtual int32_t GetTop();
    // The window control, made now when it is not yet (null for a control
    // without one, and for a print copy of a control whose window is not made).
    virtual TWinControl* GetTheControl();
    // The window control when it is made (a print copy: the one it shares).
    virtual TWinControl* MadeWindow() const { return nullptr; }
    virtual int32_t GetTabOrder();
    virtual bool GetTabStop();
    virtual bool GetHidden();
    virtual void NotifyIfChanged();
    virtual void RememberEnterState();
    virtual void SetLeft(int32_t Value);
    virtual void SetTop(int32_t Value);
    virtual void SetTabOrder(int32_t Value);
    virtual void SetTabStop(bool Value);
    // The index-th name=value text; false when there are no more.
    virtual bool GetSubmission(int Index, std::u16string& S);
    virtual void DrawInline1(TCanvas* Canvas, int32_t X, int32_t Y);
    virtual void Hide();
    virtual void ProcessProperties(TProperties* Prop);
    virtual void ResetToValue();
    virtual void SetData(int Index, std::u16string_view V);
    virtual void SetDataInit();
    virtual void SetHeightWidth(TCanvas* Canvas);
    virtual void Show();
    virtual void SetValue(std::u16string_view Value) { FValue = Value; }
    // The window control takes the document's style elements.
    virtual void SetStyleElements(TStyleElements Value);

    // The drawn top of the control.
    int32_t GetYPosition() const override { return DrawYY; }
    // The window control's size (0 for a control without one).
    int32_t GetClientHeight() const override;
    int32_t GetClientWidth() const override;
    void SetClientHeight(int32_t Value) override;
    void SetClientWidth(int32_t Value) override;
    // A width in percent follows the room, within 10 and the room less the spaces.
    void DrawLogicInline(TCanvas* Canvas, TFontObj* FO, int32_t AvailableWidth, int32_t AvailableHeight) override;
    void DrawInline(TCanvas* Canvas, int32_t X, int32_t Y, int32_t YBaseline, TFontObj* FO) override;

    // The window control's events, as the controls attach them.
    void EnterEvent(TObject* Sender);
    void ExitEvent(TObject* Sender);
    void FormControlClick(TObject* Sender);
    void HandleMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    // The document's change event with OnChangeMessage (NotifyIfChanged found a change).
    void DoChangeEvent();
    // The viewer's paint panel the window controls live on (null without one).
    TWinControl* PaintPanel() const;

    bool Hidden() { return GetHidden(); }
    ThtFormControlKind Kind() const { return FKind; }
    // Whether the control has a window, made or still to be made.
    bool Windowed() const { return FWindowed; }

    std::u16string FName, FID, FTitle, FValue;
    bool Active = false;  // the control has the focus
    int CodePage = 0;
    std::unique_ptr<TBitmap> PaintBitmap;  // picture of the control for print copies
    ThtmlFormBase* MyForm = nullptr;
    int32_t BordT = 0, BordB = 0;
    int32_t FHeight = 0, FWidth = 0;  // specified (width in percent when PercentWidth)
    bool Disabled = false, Readonly = false;
    TColor BkColor = clNone;
    bool ShowIt = false;  // on screen in the current layout
    TFormWindowState WindowState;
    std::u16string OnBlurMessage, OnChangeMessage, OnClickMessage, OnFocusMessage;

protected:
    TFormControlObjBase(TCellBasic* Parent, const TFormControlObjBase& Source);
    // The tag read as a live control does it: the current form joined (an
    // automatic one made when there is none), the document's control and
    // tab-order lists entered, the attributes taken. Real controls call it
    // from their constructors.
    void ReadTag(TAttributeList* L);
    // The control will have a window of this size when made: its place in
    // the panel's tab order is kept from now on.
    void ReserveWindow(int32_t Width, int32_t Height);
    // Makes the window (GetTheControl calls it once): the typed control
    // creates it, hands it to PrepareControl and sets it up from its own
    // values; the place, size, visibility and tab stop follow after.
    virtual TWinControl* MakeWindow() { return nullptr; }
    // A window control made for this object: on the paint panel at left
    // -4000 and hidden, enabled unless Disabled, with EnterEvent, ExitEvent
    // and HandleMouseMove attached.
    void PrepareControl(TWinControl* Control);
    // Bounds as the window's SetBounds takes them (no size below 0).
    void SetWindowBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height);

private:
    ThtFormControlKind FKind;
    bool FWindowed = false;
    bool FMakingWindow = false;
    TWinControl* FTabPlace = nullptr;  // the stand-in in the tab order until the window is made
};

// An image that submits its form: the picture is the image object; the
// control only takes the focus and the click.
class TImageFormControlObjBase : public TFormControlObjBase {
public:
    TImageFormControlObjBase(TCellBasic* Parent, int32_t Position, TAttributeList* L, TProperties* Prop);

    TImageObj* MyImage = nullptr;  // set by the text section
    int32_t XPos = -1, YPos = -1;  // the click point, -1 when none
    int32_t XTmp = -1, YTmp = -1;  // the latest point over the image

protected:
    TImageFormControlObjBase(TCellBasic* Parent, const TImageFormControlObjBase& Source);
};
