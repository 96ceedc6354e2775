// Buttons (submit, reset, plain, browse), hidden fields and check boxes.
#include <algorithm>

#include "html/layout/AttributeList.h"
#include "html/layout/Document.h"
#include "html/layout/ImageDrawing.h"
#include "html/text/HtmlText.h"
#include "html/viewer/FormControlFrames.h"
#include "html/viewer/FormControlSupport.h"
#include "html/viewer/FormMeasures.h"
#include "html/viewer/HtmlFormControls.h"
#include "platform/framework/Buttons.h"
#include "platform/runtime/Translation.h"

using namespace htmltext;
using namespace formcontrols;

// ---- buttons

TButtonFormControlObj::TButtonFormControlObj(TCellBasic* Parent, int32_t Position, TAttributeList* L, TProperties* Prop,
                                             ThtFormControlKind AKind)
    : TTypedFormControlObj(Parent, Position, L, Prop, AKind) {
    // Fills the value with the type's default caption only when it is empty, whether VALUE was
    // missing or given as an empty text; a non-empty VALUE stays as written.
    auto orDefault = [this](std::u16string_view Default) {
        if (FValue.empty()) FValue = Default;
    };
    // FInputType was lowered when the typed base was built, so TYPE="SUBMIT" also lands here; any
    // other type, a missing one included, falls to the plain button at the end.
    if (FInputType == u"submit") {
        Which = TWhichType::Submit;
        orDefault(u"Submit");
    } else if (FInputType == u"reset") {
        Which = TWhichType::ResetB;
        orDefault(u"Reset");
    } else if (FInputType == u"file") {
        // The button beside a file input: neither named nor submitted.
        Which = TWhichType::Browse;
        FValue.clear();
        FName.clear();
        FID.clear();
    } else {
        Which = TWhichType::Button;
        orDefault(u"Button");
    }
    // FFontGiven comes back true only when the properties yield a font, and MakeWindow sets FFont
    // on the window only in that case.
    FFont = WindowFontOf(Prop, PaintPanel(), FFontGiven);
    // Every kind but Browse shows its value, so a submit button with VALUE="Go" reads "Go"; the
    // browse button shows the translated text, since its value was just cleared.
    FCaption = Which == TWhichType::Browse ? String(zrnTranslateString("Browse...").str()) : toUtf8(FValue);
    // Reserves the size of a default TBitBtn window; SetHeightWidth later sets the client size
    // from the font and caption.
    const TFormWindowDefaults& defaults = FormWindowDefaults<TBitBtn>();
    ReserveWindow(defaults.Width, defaults.Height);
}

// The copy takes the same FControl pointer as its source and does not own it; only the original
// frees it in the destructor.
TButtonFormControlObj::TButtonFormControlObj(TCellBasic* Parent, const TButtonFormControlObj& Source)
    : TTypedFormControlObj(Parent, Source), FControl(Source.FControl), Which(Source.Which), MyEdit(Source.MyEdit),
      FFont(Source.FFont), FFontGiven(Source.FFontGiven), FCaption(Source.FCaption) {}

// Copies made by CreateCopy hold this same pointer, so only the original frees the window; a copy
// freeing it would leave the original pointing at a freed control.
TButtonFormControlObj::~TButtonFormControlObj() {
    if (!IsCopy() && FControl) FControl->Free();
}

std::unique_ptr<TSectionBase> TButtonFormControlObj::CreateCopy(TCellBasic* Parent) const {
    // A button prints as its window paints itself: the copy shares a made one.
    if (!IsCopy()) const_cast<TButtonFormControlObj*>(this)->GetTheControl();
    // FControl is copied only here, so the copy shares the window made just above; a copy left
    // without a window returns early in DrawInline1 and prints nothing of the button.
    return std::unique_ptr<TSectionBase>(new TButtonFormControlObj(Parent, *this));
}

// Answers FControl as it stands, null before MakeWindow has run; Window, below, makes the control
// first through GetTheControl.
TWinControl* TButtonFormControlObj::MadeWindow() const { return FControl; }

TBitBtn* TButtonFormControlObj::Window() {
    GetTheControl();
    return FControl;
}

TWinControl* TButtonFormControlObj::MakeWindow() {
    FControl = new TBitBtn(nullptr);
    PrepareControl(FControl);
    // Without a font from the properties, the window keeps whatever font it has after
    // PrepareControl.
    if (FFontGiven) FControl->SetFont(FFont.get());
    // The element's background is the face, as a browser draws it.
    if (BkColor != clNone) FControl->SetColor(BkColor);
    // The page's text colour is chosen for the page, not for the face (black
    // on the program's light pages, on the dark style's dark face): where it
    // does not read on the face, the style's button text shows instead.
    FControl->SetFontFallbackColor(clBtnText);
    FControl->SetCaption(FCaption);
    // Every click, of any kind of button, goes through ButtonClick, which then acts according to
    // Which.
    FControl->OnClick = [this](TObject* Sender) { ButtonClick(Sender); };
    return FControl;
}

// The base may change BkColor; a window that already exists takes the new colour here, and one
// made later takes it in MakeWindow.
void TButtonFormControlObj::ProcessProperties(TProperties* Prop) {
    TTypedFormControlObj::ProcessProperties(Prop);
    if (FControl && BkColor != clNone) FControl->SetColor(BkColor);
}

void TButtonFormControlObj::ButtonClick(TObject* Sender) {
    // The generic click handling runs first for every kind; the kind-specific action follows.
    FormControlClick(Sender);
    switch (Which) {
    case TWhichType::ResetB:
        if (MyForm) MyForm->ResetControls();
        break;
    case TWhichType::Submit:
        // Only a named button sends its own pair, so the server can tell which button was pressed:
        // NAME="go" VALUE="Send" adds "go=Send", and an unnamed one passes an empty text.
        if (MyForm) MyForm->SubmitTheForm(FName.empty() ? std::u16string() : FName + u"=" + FValue);
        break;
    case TWhichType::Browse:
        // MyEdit is the file edit this button browses for; without it, a document or a FileBrowse
        // handler, the click does nothing more.
        if (MyEdit && FDocument && FDocument->FileBrowse) {
            std::u16string name = MyEdit->GetText();
            // The handler gets the current file name by reference and may replace it; the edit is
            // then given whatever the name holds, changed or not.
            FDocument->FileBrowse(FDocument->Sender(), MyEdit, name);
            MyEdit->SetText(name);
        }
        break;
    case TWhichType::Button: break;
    }
}

// The original has no window before MakeWindow, so measuring falls back to FFont and FCaption
// until then.
void TButtonFormControlObj::SetHeightWidth(TCanvas* Canvas) {
    if (!Windowed()) return;
    Canvas->Font()->Assign(FControl ? FControl->Font() : FFont.get());
    const int textHeight = Canvas->TextHeight("A");
    // The height is the text height plus 8 unless FHeight is at least the text height: with a text
    // height of 16, FHeight 0 gives 24 and FHeight 30 gives 30.
    SetClientHeight(FHeight < textHeight ? textHeight + 8 : FHeight);
    // A given width of 10 or more, not in percent, is kept as it is; otherwise the caption width
    // plus 20 pixels of margin.
    if (FWidth >= 10 && !PercentWidth) SetClientWidth(FWidth);
    else SetClientWidth(Canvas->TextWidth(FControl ? FControl->Caption() : FCaption) + 20);
}

void TButtonFormControlObj::DrawInline1(TCanvas* Canvas, int32_t X, int32_t Y) {
    TTypedFormControlObj::DrawInline1(Canvas, X, Y);
    // Only a copy with a shared window draws here; the original's live window paints itself on
    // screen.
    if (!IsCopy() || !FControl) return;
    const int w = ClientWidth(), h = ClientHeight();
    if (PrintsMono(FDocument, Canvas)) {
        const TStyleElements se = FDocument ? FDocument->StyleElements() : AllStyleElements;
        DrawFormControlFrame(Canvas, X, Y, X + w, Y + h, se, clWhite, false, true, true);
        // The brush and font are saved by hand and put back before the early return, so the page
        // text that follows draws as before.
        TBrush brush;
        brush.Assign(Canvas->Brush());
        TFont font;
        font.Assign(Canvas->Font());
        // The face is white here, whatever colour the button has on screen.
        SelectTextFont(Canvas, FDocument, FControl->Font(), Disabled, clWhite);
        // A print copy carries no value: the caption is the shared window control's.
        const String caption = FControl->Caption();
        // Centres the caption: with h 24 and a text height of 16 the top is Y + 4, and the left
        // edge is shifted the same way by half the spare width.
        const int top = Y + (h - Canvas->TextHeight("A")) / 2;
        Canvas->TextOut(X + (w - Canvas->TextWidth(caption)) / 2, top, caption);
        Canvas->Font()->Assign(&font);
        Canvas->Brush()->Assign(&brush);
        return;
    }
    // The picture is taken once per copy and cached in PaintBitmap; later draws of this copy reuse
    // it even if the window has changed since.
    if (!PaintBitmap) {
        try {
            auto picture = std::make_unique<TBitmap>();
            picture->SetSize(w, h);
            // The window paints itself in the size this copy was laid out in.
            const int liveWidth = FControl->Width(), liveHeight = FControl->Height();
            // The copy may have been laid out at a size other than the live window's, so the
            // window is resized for the paint and set back to its own size at once afterwards.
            if (liveWidth != w || liveHeight != h) FControl->SetBounds(FControl->Left(), FControl->Top(), w, h);
            FControl->PaintTo(picture->Canvas(), 0, 0);
            if (liveWidth != w || liveHeight != h)
                FControl->SetBounds(FControl->Left(), FControl->Top(), liveWidth, liveHeight);
            // PaintBitmap is set only after painting succeeds, so after a failure it stays null
            // and the next draw tries again.
            PaintBitmap = std::move(picture);
        } catch (const std::exception&) {
            // No picture of the button: the page prints without it.
            return;
        }
    }
    PrintBitmapDIB(Canvas, X, Y, w, h, PaintBitmap.get());
}

// ---- hidden fields

THiddenFormControlObj::THiddenFormControlObj(TCellBasic* Parent, int32_t Position, TAttributeList* L, TProperties* Prop)
    : TFormControlObj(Parent, Position, L, Prop, ThtFormControlKind::Hidden) {}

THiddenFormControlObj::THiddenFormControlObj(TCellBasic* Parent, const THiddenFormControlObj& Source)
    : TFormControlObj(Parent, Source) {}

std::unique_ptr<TSectionBase> THiddenFormControlObj::CreateCopy(TCellBasic* Parent) const {
    return std::unique_ptr<TSectionBase>(new THiddenFormControlObj(Parent, *this));
}

// Exactly one pair, "name=value", comes at index 0, even when the value is empty; any other index
// clears S and answers false.
bool THiddenFormControlObj::GetSubmission(int Index, std::u16string& S) {
    S.clear();
    if (Index != 0) return false;
    S = FName + u"=" + FValue;
    return true;
}

// The index is ignored; the given text replaces the value that will be submitted.
void THiddenFormControlObj::SetData(int, std::u16string_view V) { FValue = V; }

// ---- check boxes

IMPLEMENT_CLASS(TFormCheckBox, TCheckBox) {}

// Arrow keys reach the box, so the OnKeyDown handler set in MakeWindow can pass them on to the
// form's ArrowKeyDown.
TFormCheckBox::TFormCheckBox(TComponent* AOwner) : TCheckBox(AOwner) { SetWantArrows(true); }

TCheckBoxFormControlObj::TCheckBoxFormControlObj(TCellBasic* Parent, int32_t Position, TAttributeList* L,
                                                 TProperties* Prop)
    : TFormControlObj(Parent, Position, L, Prop, ThtFormControlKind::CheckBox) {
    // A box without a VALUE submits "on"; SetData also matches incoming data against this value.
    if (FValue.empty()) FValue = u"on";
    VertAlign = aBaseline;
    TAttribute* checked = nullptr;
    // Any CHECKED attribute counts, whatever its text; IsChecked stays the initial state that
    // ResetToValue returns to.
    IsChecked = L && L->Find(CheckedSy, checked);
    ReserveWindow(13, 13);
    // No window exists yet, so this only stores the state in FChecked, which MakeWindow applies.
    SetChecked(IsChecked);
}

TCheckBoxFormControlObj::TCheckBoxFormControlObj(TCellBasic* Parent, const TCheckBoxFormControlObj& Source)
    : TFormControlObj(Parent, Source), FControl(Source.FControl), WasChecked(Source.WasChecked),
      IsChecked(Source.IsChecked), FChecked(Source.FChecked) {}

TWinControl* TCheckBoxFormControlObj::MakeWindow() {
    auto* box = new TFormCheckBox(nullptr);
    PrepareControl(box);
    box->OnKeyDown = [this](TObject* Sender, uint16_t& Key, TShiftState Shift) {
        if (ThtmlForm* form = Form()) form->ArrowKeyDown(Sender, Key, Shift);
    };
    // The initial state is applied before OnClick is attached, so making the window does not
    // report a click.
    box->SetChecked(FChecked);
    box->OnClick = [this](TObject* Sender) { FormControlClick(Sender); };
    FControl = box;
    return box;
}

TFormCheckBox* TCheckBoxFormControlObj::Window() {
    GetTheControl();
    return FControl;
}

TCheckBoxFormControlObj::~TCheckBoxFormControlObj() {
    if (!IsCopy() && FControl) FControl->Free();
}

std::unique_ptr<TSectionBase> TCheckBoxFormControlObj::CreateCopy(TCellBasic* Parent) const {
    return std::unique_ptr<TSectionBase>(new TCheckBoxFormControlObj(Parent, *this));
}

// Once the window exists, its state is the one that counts; FChecked matters only before
// MakeWindow.
bool TCheckBoxFormControlObj::GetChecked() const { return FControl ? FControl->Checked() : FChecked; }

void TCheckBoxFormControlObj::SetChecked(bool Value) {
    if (!FControl) {
        FChecked = Value;
        return;
    }
    // An unchanged state returns without touching the window or its handler.
    if (Value == FControl->Checked()) return;
    // Only the user's click is reported as one.
    auto click = std::move(FControl->OnClick);
    FControl->OnClick = nullptr;
    FControl->SetChecked(Value);
    FControl->OnClick = std::move(click);
}

bool TCheckBoxFormControlObj::GetSubmission(int Index, std::u16string& S) {
    S.clear();
    // An unchecked box answers false at index 0 as well, so it adds nothing to the form data; a
    // checked one adds, for example, "agree=on".
    if (Index != 0 || !GetChecked()) return false;
    S = FName + u"=" + FValue;
    return true;
}

// SetDataInit clears the box before the SetData calls; since SetData can only check it, a box
// whose value is not among the data ends up unchecked.
void TCheckBoxFormControlObj::SetDataInit() { SetChecked(false); }

void TCheckBoxFormControlObj::SetData(int, std::u16string_view V) {
    // Compares without regard to case, so incoming "ON" checks a box whose value is "on".
    if (equalsNoCase(V, FValue)) SetChecked(true);
}

void TCheckBoxFormControlObj::ResetToValue() { SetChecked(IsChecked); }

// Paired with NotifyIfChanged: the change event fires only when the state differs from the one
// saved here, so checking and then unchecking again fires nothing.
void TCheckBoxFormControlObj::RememberEnterState() { WasChecked = GetChecked(); }

void TCheckBoxFormControlObj::NotifyIfChanged() {
    if (GetChecked() != WasChecked) DoChangeEvent();
}

void TCheckBoxFormControlObj::DrawInline1(TCanvas* Canvas, int32_t X, int32_t Y) {
    TFormControlObj::DrawInline1(Canvas, X, Y);
    // The original draws only a focus rectangle, 3 pixels outside the 13-pixel box (X - 3 to X +
    // 16), and only while active and the owner shows focus rectangles.
    if (!IsCopy()) {
        if (Active && FDocument && FDocument->TheOwner && FDocument->TheOwner->ShowFocusRect()) {
            Canvas->Brush()->SetColor(clWhite);
            Canvas->Brush()->SetStyle(bsSolid);
            Canvas->DrawFocusRect(Rect(X - 3, Y - 3, X + 16, Y + 16));
        }
        return;
    }
    const int w = ClientWidth(), h = ClientHeight();
    const TStyleElements se = FDocument ? FDocument->StyleElements() : AllStyleElements;
    DrawFormControlFrame(Canvas, X, Y, X + w, Y + h, se, clWhite, Disabled, FDocument && FDocument->PrintMonoBlack,
                         false);
    // An unchecked box prints as an empty frame.
    if (!GetChecked()) return;
    TPen pen;
    pen.Assign(Canvas->Pen());
    Canvas->Pen()->SetStyle(psSolid);
    Canvas->Pen()->SetWidth(1);
    Canvas->Pen()->SetColor(clBlack);
    // Draws the tick through the middle row: for h 13, m is Y + 6, giving points (X+3, Y+6), (X+5,
    // Y+8) and (X+9, Y+4); the pen is then put back as it was.
    const int m = Y + h / 2;
    Canvas->Polyline({TPoint{X + 3, m}, TPoint{X + 5, m + 2}, TPoint{X + 9, m - 2}});
    Canvas->Pen()->Assign(&pen);
}
