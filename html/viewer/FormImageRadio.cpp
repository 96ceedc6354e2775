/*
 * Implements image submit buttons and radio buttons as form controls. Each is an object in the
 * document layout that builds its native window on demand in MakeWindow and keeps its state in its
 * own fields while no window exists. An image button records its click point, submits the form,
 * then reports that point as an x and a y pair. A radio joins its form's group by name when
 * constructed and keeps its tab stop in step with its checked state. Copies share the original's
 * window pointer without freeing it, and a copy paints its radio itself.
 */
#include <cmath>
#include <numbers>
#include <vector>

#include "html/layout/AttributeList.h"
#include "html/layout/Document.h"
#include "html/layout/SizeableObjs.h"
#include "html/text/HtmlText.h"
#include "html/viewer/FormMeasures.h"
#include "html/viewer/HtmlForms.h"
#include "platform/framework/Buttons.h"
#include "platform/framework/DeviceContext.h"
#include "platform/framework/Forms.h"

using namespace htmltext;

namespace {

// Screens up to 100 pixels per inch take the smaller radio button.
bool smallScreen() { return !Screen || Screen->PixelsPerInch() < 101; }

// Points of the circle's arc from angle A0 to A1 (degrees, counter-clockwise
// from three o'clock, y growing downwards) of radius R around (CX, CY).
std::vector<TPoint> arcPoints(double CX, double CY, double R, double A0, double A1) {
    std::vector<TPoint> points;
    constexpr int steps = 16;
    for (int k = 0; k <= steps; ++k) {
        // Each call yields seventeen evenly spaced points from A0 to A1, both ends included. For
        // A0=45, A1=225, R=6 and centre (7,7), k=0 gives (11,3) and k=8 (135 degrees) gives (3,3).
        const double a = (A0 + (A1 - A0) * k / steps) * std::numbers::pi / 180.0;
        // The sine is subtracted because y grows downwards, so rising angles turn
        // counter-clockwise on screen.
        points.push_back(TPoint{int(std::lround(CX + R * std::cos(a))), int(std::lround(CY - R * std::sin(a)))});
    }
    return points;
}

}  // namespace

// ---- image controls

TImageFormControlObj::TImageFormControlObj(TCellBasic* Parent, int32_t Position, TAttributeList* L, TProperties* Prop)
    : TImageFormControlObjBase(Parent, Position, L, Prop) {
    ReadTag(L);
    // -1 means no click point is pending, so GetSubmission reports nothing until ImageClick stores
    // one.
    XPos = -1;
    ReserveWindow(1, 1);
}

TWinControl* TImageFormControlObj::MakeWindow() {
    FControl = new TBitBtn(nullptr);
    PrepareControl(FControl);
    // The handler captures this, so the button must not outlive the object; the non-copy's
    // destructor frees it.
    FControl->OnClick = [this](TObject* Sender) { ImageClick(Sender); };
    return FControl;
}

TImageFormControlObj::TImageFormControlObj(TCellBasic* Parent, const TImageFormControlObj& Source)
    : TImageFormControlObjBase(Parent, Source) {
    // A copy shares the original's button pointer without owning it; only the non-copy's
    // destructor frees it.
    FControl = Source.FControl;
}

TImageFormControlObj::~TImageFormControlObj() {
    if (!IsCopy() && FControl) FControl->Free();
}

std::unique_ptr<TSectionBase> TImageFormControlObj::CreateCopy(TCellBasic* Parent) const {
    return std::unique_ptr<TSectionBase>(new TImageFormControlObj(Parent, *this));
}

TWinControl* TImageFormControlObj::MadeWindow() const { return FControl; }

TBitBtn* TImageFormControlObj::Window() {
    GetTheControl();
    return FControl;
}

void TImageFormControlObj::ProcessProperties(TProperties* Prop) {
    if (MyImage) MyImage->ProcessProperties(Prop);
}

void TImageFormControlObj::ImageClick(TObject* Sender) {
    // Focus moves to the button first when it can take it. The shared click handling runs next,
    // and only then is the pending point taken from XTmp/YTmp.
    if (TWinControl* window = GetTheControl(); window && window->CanFocus()) window->SetFocus();
    FormControlClick(Sender);
    XPos = XTmp;
    YPos = YTmp;
    // Only an enabled control that belongs to a form submits.
    if (!Disabled && MyForm) MyForm->SubmitTheForm(u"");
}

bool TImageFormControlObj::GetSubmission(int Index, std::u16string& S) {
    S.clear();
    // Only indices 0 and 1 exist, and nothing goes out without a stored point. With FName "go" and
    // the point (10, 20), index 0 gives "go.x=10" and index 1 gives "go.y=20"; with no name the
    // prefix is dropped, giving "x=10".
    if (Index > 1 || XPos < 0) return false;
    if (!FName.empty()) S = FName + u".";
    if (Index == 0) {
        S += u"x=" + fromInt(XPos);
    } else {
        S += u"y=" + fromInt(YPos);
        XPos = -1;  // the point goes out once
    }
    return true;
}

// ---- radio buttons

IMPLEMENT_CLASS(TFormRadioButton, TRadioButton) {}

TFormRadioButton::TFormRadioButton(TComponent* AOwner) : TRadioButton(AOwner) {
    // The form keeps each group of the same name exclusive, whatever the parent.
    SetAutoExclusive(false);
}

void TFormRadioButton::SetChecked(bool Value) {
    // (Tabbing onto a radio button never checks it here: no guard for a held Tab key is needed.)
    if (Value == Checked()) return;
    // The tab stop follows the check: checking makes the button a tab stop, and unchecking removes
    // it.
    TRadioButton::SetChecked(Value);
    SetTabStop(Value);
}

TRadioButtonFormControlObj::TRadioButtonFormControlObj(TCellBasic* Parent, int32_t Position, TAttributeList* L,
                                                       TProperties* Prop)
    : TFormControlObj(Parent, Position, L, Prop, ThtFormControlKind::Radio) {
    // At up to 100 pixels per inch, or with no Screen, 13 by 14 pixels are reserved (for example
    // at 96). At 120 pixels per inch the reservation is 16 by 16.
    if (smallScreen()) ReserveWindow(13, 14);
    else ReserveWindow(16, 16);
    // Starts from the class's default colour, so MakeWindow later pushes a colour only if it was
    // changed.
    FColor = FormWindowDefaults<TFormRadioButton>().Color;
    VertAlign = aBaseline;
    TAttribute* checked = nullptr;
    // Checked when the tag carries the checked attribute; ResetToValue returns to this value.
    IsChecked = L && L->Find(CheckedSy, checked);
    // The form's other radios of this name: a later checked one wins; only
    // one radio of a group is a tab stop.
    bool others = false;
    if (ThtmlForm* form = Form()) {
        // AddRadio comes after this loop, so the radio is registered only once the earlier ones of
        // its name are settled.
        for (TRadioButtonFormControlObj* other : form->RadioGroup(FName)) {
            others = true;
            if (IsChecked) {
                other->IsChecked = false;
                other->SetChecked(false);
                other->SetTabStop(false);
            }
        }
        form->AddRadio(this);
    }
    // The first radio of a name is a tab stop even when unchecked. A later one is a tab stop only
    // when checked, and a checked one has just taken the tab stop from every earlier one.
    SetTabStop(IsChecked || !others);
    // Without a window this is stored in FChecked until MakeWindow hands it to the button.
    SetChecked(IsChecked);
}

TRadioButtonFormControlObj::TRadioButtonFormControlObj(TCellBasic* Parent, const TRadioButtonFormControlObj& Source)
    : TFormControlObj(Parent, Source), FControl(Source.FControl), WasChecked(Source.WasChecked),
      IsChecked(Source.IsChecked), FChecked(Source.FChecked), FColor(Source.FColor) {}

TRadioButtonFormControlObj::~TRadioButtonFormControlObj() {
    // Copies neither unregister nor free: the original owns the group entry and the button.
    if (IsCopy()) return;
    if (ThtmlForm* form = Form()) form->RemoveRadio(this);
    if (FControl) FControl->Free();
}

std::unique_ptr<TSectionBase> TRadioButtonFormControlObj::CreateCopy(TCellBasic* Parent) const {
    return std::unique_ptr<TSectionBase>(new TRadioButtonFormControlObj(Parent, *this));
}

TWinControl* TRadioButtonFormControlObj::MadeWindow() const { return FControl; }

TWinControl* TRadioButtonFormControlObj::MakeWindow() {
    auto* button = new TFormRadioButton(nullptr);
    PrepareControl(button);
    button->IDName = FName;
    button->OnKeyDown = [this](TObject* Sender, uint16_t& Key, TShiftState Shift) {
        if (ThtmlForm* form = Form()) form->ArrowKeyDown(Sender, Key, Shift);
    };
    // The state gathered while windowless is handed over before OnClick is attached, so this first
    // check runs no RadioClick.
    button->SetChecked(FChecked);
    button->OnClick = [this](TObject* Sender) { RadioClick(Sender); };
    // Only a colour that differs from the class default is pushed; otherwise the button keeps its
    // own default.
    if (FColor != FormWindowDefaults<TFormRadioButton>().Color) button->SetColor(FColor);
    FControl = button;
    return button;
}

TFormRadioButton* TRadioButtonFormControlObj::Window() {
    GetTheControl();
    return FControl;
}

// Reads the live button once it exists, otherwise the stored flag; Color below follows the same
// rule.
bool TRadioButtonFormControlObj::Checked() const { return FControl ? FControl->Checked() : FChecked; }

void TRadioButtonFormControlObj::SetChecked(bool Value) {
    if (!FControl) {
        // As the window would: a check changes its tab stop along.
        if (Value == FChecked) return;
        FChecked = Value;
        WindowState.TabStop = Value;
        return;
    }
    if (Value == FControl->Checked()) return;
    // Set without the click: only the user's click (or SetData) runs the group.
    auto click = std::move(FControl->OnClick);
    // OnClick is detached around the change and put back afterwards. Any click raised while the
    // check changes reaches no handler, so DoRadios does not run.
    FControl->OnClick = nullptr;
    FControl->SetChecked(Value);
    FControl->OnClick = std::move(click);
}

TColor TRadioButtonFormControlObj::Color() const { return FControl ? FControl->Color() : FColor; }

void TRadioButtonFormControlObj::SetColor(TColor Value) {
    if (FControl) FControl->SetColor(Value);
    else FColor = Value;
}

void TRadioButtonFormControlObj::RadioClick(TObject* Sender) {
    // The clicked button becomes a tab stop before the form handles the rest of its group.
    if (FControl) FControl->SetTabStop(true);
    if (ThtmlForm* form = Form()) form->DoRadios(this);
    FormControlClick(Sender);
}

bool TRadioButtonFormControlObj::GetSubmission(int Index, std::u16string& S) {
    S.clear();
    // Only index 0 counts, and only while checked: a checked radio named "size" with value "L"
    // gives "size=L".
    if (Index != 0 || !Checked()) return false;
    S = FName + u"=" + FValue;
    return true;
}

void TRadioButtonFormControlObj::SetData(int, std::u16string_view V) {
    // The match ignores case, so "ON" selects a radio whose value is "on". On a match the form's
    // group handling runs just as after a click.
    if (!equalsNoCase(V, FValue)) return;
    SetChecked(true);
    if (ThtmlForm* form = Form()) form->DoRadios(this);
}

void TRadioButtonFormControlObj::ResetToValue() { SetChecked(IsChecked); }

void TRadioButtonFormControlObj::RememberEnterState() { WasChecked = Checked(); }

void TRadioButtonFormControlObj::NotifyIfChanged() {
    // Pairs with RememberEnterState; a change either way raises the change event.
    if (Checked() != WasChecked) DoChangeEvent();
}

void TRadioButtonFormControlObj::DrawInline1(TCanvas* Canvas, int32_t X, int32_t Y) {
    TFormControlObj::DrawInline1(Canvas, X, Y);
    if (!IsCopy()) {
        // The on-screen button takes the cell's background colour, or the document's when the cell
        // has none.
        TColor background = OwnerCell() ? OwnerCell()->BkColor : clNone;
        if (background == clNone && FDocument) background = FDocument->BackGround;
        SetColor(background);
        if (Active && FDocument && FDocument->TheOwner && FDocument->TheOwner->ShowFocusRect()) {
            Canvas->Brush()->SetColor(clWhite);
            Canvas->Brush()->SetStyle(bsSolid);
            // The focus rectangle surrounds the reserved button: 19 by 18 pixels for the small
            // size and 20 by 20 for the large.
            if (smallScreen()) Canvas->DrawFocusRect(Rect(X - 3, Y - 2, X + 16, Y + 16));
            else Canvas->DrawFocusRect(Rect(X - 2, Y - 2, X + 18, Y + 18));
        }
        return;
    }
    // A print copy paints the button.
    TPen pen;
    // Pen and brush are saved here and restored at the end, so the caller's canvas settings
    // survive this painting.
    pen.Assign(Canvas->Pen());
    TBrush brush;
    brush.Assign(Canvas->Brush());
    TDeviceContext* dc = Canvas->Handle();
    // Monochrome means PrintMonoBlack is on and the device has one bit per pixel in one plane; the
    // button is then a plain black circle.
    const bool mono = FDocument && FDocument->PrintMonoBlack && dc && dc->GetDeviceCaps(BITSPIXEL) == 1 &&
                      dc->GetDeviceCaps(PLANES) == 1;
    Canvas->Brush()->SetStyle(bsSolid);
    // A disabled button is filled with the themed button face, except on monochrome, where it
    // stays white.
    Canvas->Brush()->SetColor(Disabled && !mono ? DocumentThemedColor(FDocument, clBtnFace, seClient) : clWhite);
    Canvas->Pen()->SetStyle(psClear);
    // With the pen cleared, this fills the 14-pixel disc without an outline.
    Canvas->Ellipse(X, Y, X + 14, Y + 14);
    Canvas->Pen()->SetStyle(psSolid);
    if (mono) {
        Canvas->Pen()->SetColor(clBlack);
        Canvas->Pen()->SetWidth(1);
        Canvas->Brush()->SetStyle(bsClear);
        Canvas->Ellipse(X, Y, X + 14, Y + 14);
    } else {
        // Inside the 14-pixel frame: the 2-pixel pen runs on a circle of radius 6.
        Canvas->Pen()->SetWidth(2);
        // The shadow is drawn on the upper-left half (45 to 225 degrees) and the highlight on the
        // lower-right half (225 to 405), giving a sunken look.
        Canvas->Pen()->SetColor(DocumentThemedColor(FDocument, clBtnShadow, seClient));
        Canvas->Polyline(arcPoints(X + 7, Y + 7, 6, 45, 225));
        Canvas->Pen()->SetColor(DocumentThemedColor(FDocument, clBtnHighlight, seClient));
        Canvas->Polyline(arcPoints(X + 7, Y + 7, 6, 225, 405));
    }
    if (Checked()) {
        Canvas->Pen()->SetStyle(psClear);
        Canvas->Brush()->SetStyle(bsSolid);
        Canvas->Brush()->SetColor(clBlack);
        // A checked button gets a 4-pixel black dot centred in the 14-pixel disc.
        Canvas->Ellipse(X + 5, Y + 5, X + 9, Y + 9);
    }
    Canvas->Brush()->Assign(&brush);
    Canvas->Pen()->Assign(&pen);
}
