// One-line edits (text, password, file) and text areas.
#include <algorithm>

#include "html/layout/AttributeList.h"
#include "html/layout/Document.h"
#include "html/layout/HtmlScreen.h"
#include "html/text/HtmlText.h"
#include "html/text/Lengths.h"
#include "html/text/Properties.h"
#include "html/viewer/FormControlSupport.h"
#include "html/viewer/HtmlFormControls.h"
#include "platform/framework/DeviceContext.h"

using namespace htmltext;
using namespace formcontrols;

namespace {

// Width in characters from a SIZE attribute: a positive number, or the
// number before the first blank or comma of a text like "20, 5" (20 when
// that does not read as a number); otherwise the default.
int32_t editSizeOf(const TAttribute& Size, int32_t Default) {
    // A positive numeric value is used directly, capped at MaxLengthPixels.
    if (Size.Value > 0) return std::min(Size.Value, MaxLengthPixels);
    const std::u16string& text = Size.Name;
    const size_t blank = text.find(u' '), comma = text.find(u',');
    // The text is read only when it holds both a blank and a comma; a text with just one of them
    // gets the default.
    if (blank == std::u16string::npos || comma == std::u16string::npos) return Default;
    const size_t first = std::min(blank, comma);
    if (first < 1) return Default;
    // For "20, 5" the comma is at 2 and the blank at 3, so "20" is read and 20 is answered; "x, 5"
    // does not read as a number and gives 20, as does a zero or negative number.
    const std::optional<int64_t> n = toInt(text.substr(0, first));
    return n && *n > 0 ? int32_t(std::min<int64_t>(*n, MaxLengthPixels)) : 20;
}

// What a print shows of a password: one '*' for each character.
std::u16string maskedText(std::u16string_view Text) {
    std::u16string masked;
    for (size_t i = 0; i < Text.size(); ++i) {
        // A surrogate pair counts as one character, so a letter followed by a character made of
        // two UTF-16 units prints as "**".
        if (IsSurrogatePairAt(Text, i)) ++i;
        masked += u'*';
    }
    return masked;
}

}  // namespace

// ---- typed controls

TTypedFormControlObj::TTypedFormControlObj(TCellBasic* Parent, int32_t Position, TAttributeList* L, TProperties* Prop,
                                           ThtFormControlKind AKind)
    : TFormControlObj(Parent, Position, L, Prop, AKind), FInputType(lower(AttributeText(L, TypeSy))) {}

TTypedFormControlObj::TTypedFormControlObj(TCellBasic* Parent, const TTypedFormControlObj& Source)
    : TFormControlObj(Parent, Source), FInputType(Source.FInputType) {}

TEditBaseFormControlObj::TEditBaseFormControlObj(TCellBasic* Parent, int32_t Position, TAttributeList* L,
                                                 TProperties* Prop, ThtFormControlKind AKind)
    : TTypedFormControlObj(Parent, Position, L, Prop, AKind) {
    FPlaceholder = AttributeText(L, PlaceholderSy);
    bool present = false;
    const std::u16string spell = AttributeText(L, SpellCheckSy, &present);
    // Spell checking stays on unless SPELLCHECK is present and reads "false" in any case; an empty
    // or other text keeps it on.
    FSpellCheck = !(present && lower(spell) == u"false");
    TAttribute* a = nullptr;
    // A negative MAXLENGTH becomes 0, and MakeWindow sets a limit on the window only when the
    // value is non-zero.
    if (L && L->Find(MaxLengthSy, a)) FMaxLength = std::max<int32_t>(0, a->Value);
}

TEditBaseFormControlObj::TEditBaseFormControlObj(TCellBasic* Parent, const TEditBaseFormControlObj& Source)
    : TTypedFormControlObj(Parent, Source), FPlaceholder(Source.FPlaceholder), FSpellCheck(Source.FSpellCheck),
      FMaxLength(Source.FMaxLength), EnterContents(Source.EnterContents) {}

void TEditBaseFormControlObj::SetData(int, std::u16string_view V) { SetText(V); }

void TEditBaseFormControlObj::RememberEnterState() { EnterContents = GetText(); }

// Compares with the text saved by RememberEnterState, so an edit that ends as it began fires no
// change event.
void TEditBaseFormControlObj::NotifyIfChanged() {
    if (GetText() != EnterContents) DoChangeEvent();
}

// ---- edits

TEditFormControlObj::TEditFormControlObj(TCellBasic* Parent, int32_t Position, TAttributeList* L, TProperties* Prop,
                                         ThtFormControlKind AKind)
    : TWindowedFormControl(Parent, Position, L, Prop, AKind) {
    TAttribute* size = nullptr;
    // A SIZE that cannot be read keeps the current EditSize.
    if (L && L->Find(SizeSy, size)) EditSize = editSizeOf(*size, EditSize);
    TakeWindowLook(Prop);
    // A placeholder width; SetHeightWidth sets the width from SIZE or a given width.
    SetClientWidth(120);
    SetClientHeight(Measures().EditHeight(*FLookFont, Bordered()));
    // FHeight keeps the measured edit height, and SetHeightWidth never makes the client shorter
    // than it.
    FHeight = ClientHeight();
    tmAveCharWidth = Measures().AveCharWidth(*FLookFont);
    // A file input never takes its file name from the page.
    if (AKind == ThtFormControlKind::FileEdit) FValue.clear();
    // There is no window yet, so the text goes to FText until MakeWindow hands it over.
    SetText(FValue);
}

TEditFormControlObj::TEditFormControlObj(TCellBasic* Parent, const TEditFormControlObj& Source)
    : TWindowedFormControl(Parent, Source), tmAveCharWidth(Source.tmAveCharWidth), EditSize(Source.EditSize),
      FText(Source.FText) {}

TWinControl* TEditFormControlObj::MakeWindow() {
    ThtEdit* edit = MakeLookedWindow();
    edit->SetText(FText);
    // Marks the text just set as unmodified, so the initial value does not read as the user's
    // change.
    edit->SetModified(false);
    if (IsPassword()) edit->SetPasswordChar(U'*');
    edit->OnKeyPress = [this](TObject* Sender, char32_t& Key) {
        if (ThtmlForm* form = Form()) form->ControlKeyPress(Sender, Key);
    };
    edit->OnClick = [this](TObject* Sender) { FormControlClick(Sender); };
    edit->SetReadOnly(Readonly);
    if (!FPlaceholder.empty()) edit->SetTextHint(toUtf8(FPlaceholder));
    if (FMaxLength != 0) edit->SetMaxLength(FMaxLength);
    // From here the window holds the text; GetText and SetText use FControl and no longer read
    // FText.
    FText.clear();
    return edit;
}

std::unique_ptr<TSectionBase> TEditFormControlObj::CreateCopy(TCellBasic* Parent) const {
    return std::unique_ptr<TSectionBase>(new TEditFormControlObj(Parent, *this));
}

std::u16string TEditFormControlObj::GetText() const {
    return fromUtf8(FControl ? FControl->GetText() : TEdit::TextAsSet(FText, FMaxLength));
}

void TEditFormControlObj::SetText(std::u16string_view Value) {
    if (FControl) FControl->SetText(toUtf8(Value));
    else FText = toUtf8(Value);
}

void TEditFormControlObj::SetHeightWidth(TCanvas* Canvas) {
    if (!Windowed()) return;
    Canvas->Font()->Assign(const_cast<TFont*>(WindowFont()));
    // Unless a given width of at least 10 is taken, the width is the average character width times
    // SIZE plus 23: 7 × 20 + 23 = 163; it is computed in 64 bits and then clamped.
    if (!TakeGivenWidth(10)) SetClientWidth(ClampLength(int64_t(tmAveCharWidth) * EditSize + 23));
    // The height is the largest of FHeight, the text height and 10.
    SetClientHeight(std::max(FHeight, std::max(Canvas->TextHeight("A"), 10)));
}

bool TEditFormControlObj::GetSubmission(int Index, std::u16string& S) {
    S.clear();
    if (Index != 0) return false;
    // Always one pair, even for empty text, as in "q=".
    S = FName + u"=" + GetText();
    return true;
}

// Returns to the VALUE text, which is empty for a file input since the constructor cleared it.
void TEditFormControlObj::ResetToValue() { SetText(FValue); }

void TEditFormControlObj::DrawInline1(TCanvas* Canvas, int32_t X, int32_t Y) {
    TEditBaseFormControlObj::DrawInline1(Canvas, X, Y);
    if (!IsCopy() || !Windowed()) return;
    const int w = ClientWidth(), h = ClientHeight();
    const TKeptBrushAndFont kept(Canvas);
    const int a = DrawFieldFace(Canvas, FDocument, WindowColor(), Bordered(), X, Y, w, h);
    SelectTextFont(Canvas, FDocument, WindowFont(), Disabled, FieldFace(Canvas, FDocument, WindowColor(), Bordered()));
    // A password never goes on paper: its characters print as '*'.
    const std::u16string text = IsPassword() ? maskedText(GetText()) : GetText();
    const int top = Y + (h - Canvas->TextHeight("A")) / 2;
    // Text starts a pixels in from the left and is clipped a / 2 pixels short of the right edge;
    // it is centred vertically in the field.
    CanvasTextRectW(Canvas, Rect(X + a, Y, X + w - a / 2, Y + h), X + a, top, text);
}

// ---- text areas

TTextAreaFormControlObj::TTextAreaFormControlObj(TCellBasic* Parent, int32_t Position, TAttributeList* L,
                                                 TProperties* Prop)
    : TWindowedFormControl(Parent, Position, L, Prop, ThtFormControlKind::TextArea) {
    for (int i = 0; L && i < L->Count(); ++i) {
        const TAttribute* a = L->GetAttribute(i);
        switch (a->Which) {
        // COLS and ROWS are clamped to plus or minus MaxLengthPixels, so later products in 64 bits
        // stay bounded.
        case ColsSy: Cols = std::clamp(a->Value, -MaxLengthPixels, MaxLengthPixels); break;
        case RowsSy: Rows = std::clamp(a->Value, -MaxLengthPixels, MaxLengthPixels); break;
        case WrapSy:
            // WRAP="off" turns word wrap off and shows both scroll bars, "hard" makes submission
            // send the lines as displayed, and any other text keeps the defaults.
            if (lower(a->Name) == u"off") {
                Wrap = TTextAreaWrap::Off;
                FScrollBars = ssBoth;
            } else if (lower(a->Name) == u"hard") {
                Wrap = TTextAreaWrap::Hard;
            }
            break;
        default: break;
        }
    }
    TakeWindowLook(Prop);
}

TTextAreaFormControlObj::TTextAreaFormControlObj(TCellBasic* Parent, const TTextAreaFormControlObj& Source)
    : TWindowedFormControl(Parent, Source), Wrap(Source.Wrap), Rows(Source.Rows), Cols(Source.Cols),
      TheText(Source.TheText), FScrollBars(Source.FScrollBars), FText(Source.FText) {}

TWinControl* TTextAreaFormControlObj::MakeWindow() {
    ThtMemo* memo = MakeLookedWindow();
    memo->SetScrollBars(FScrollBars);
    memo->SetWordWrap(Wrap != TTextAreaWrap::Off);
    memo->OnKeyPress = [this](TObject* Sender, char32_t& Key) {
        if (ThtmlForm* form = Form()) form->ControlKeyPress(Sender, Key);
    };
    memo->OnClick = [this](TObject* Sender) { FormControlClick(Sender); };
    memo->SetReadOnly(Readonly);
    TStringList hint;
    if (!FPlaceholder.empty()) hint.Add(toUtf8(FPlaceholder));
    // The hint is set even when empty, so a text area without a placeholder gets an empty hint
    // list.
    memo->SetTextHint(&hint);
    if (FMaxLength != 0) memo->SetMaxLength(FMaxLength);
    memo->SetText(FText);
    // As with the edit, the memo now holds the text, and FText is no longer read.
    FText.clear();
    return memo;
}

std::unique_ptr<TSectionBase> TTextAreaFormControlObj::CreateCopy(TCellBasic* Parent) const {
    return std::unique_ptr<TSectionBase>(new TTextAreaFormControlObj(Parent, *this));
}

// TheText gathers the element's content piece by piece; ResetToValue restores it.
void TTextAreaFormControlObj::AddStr(const std::u16string& Text) { TheText += Text; }

std::u16string TTextAreaFormControlObj::GetText() const {
    return fromUtf8(FControl ? FControl->GetText() : TMemo::TextAsSet(FText));
}

void TTextAreaFormControlObj::SetText(std::u16string_view Value) {
    if (FControl) FControl->SetText(toUtf8(Value));
    else FText = toUtf8(Value);
}

std::vector<std::u16string> TTextAreaFormControlObj::Lines() const {
    std::vector<String> lines;
    // The live memo's own lines are used only when it has exactly the laid-out client size.
    if (FControl && ClientWidth() == FControl->Width() && ClientHeight() == FControl->Height()) {
        lines = FControl->VisualLines();
    } else {
        // Laid out by a memo of the same look and size (a print copy may be
        // laid out narrower than the window it shares).
        TMemoLook look;
        look.Font = WindowFont();
        look.Bordered = Bordered();
        look.ScrollBars = FScrollBars;
        look.WordWrap = Wrap != TTextAreaWrap::Off;
        look.Width = ClientWidth();
        look.Height = ClientHeight();
        lines = MemoVisualLines(look, FControl ? FControl->GetText() : FText);
    }
    std::vector<std::u16string> out;
    out.reserve(lines.size());
    for (const String& line : lines) out.push_back(fromUtf8(line));
    return out;
}

// Each call reflows the text again through Lines; GetLine does the same and answers an empty text
// for an index out of range.
int TTextAreaFormControlObj::LineCount() const { return int(Lines().size()); }

std::u16string TTextAreaFormControlObj::GetLine(int Index) const {
    const std::vector<std::u16string> lines = Lines();
    return Index >= 0 && Index < int(lines.size()) ? lines[size_t(Index)] : std::u16string();
}

void TTextAreaFormControlObj::ResetToValue() { SetText(TheText); }

void TTextAreaFormControlObj::SetMemoClientWidth(int32_t Value) {
    // TMemo::SetClientWidth: the width less the client part, plus the new one.
    const int32_t frame = Measures().MemoFrame(Bordered(), FScrollBars).cx;
    // Only the frame is kept: with ClientWidth 200 and a frame of 24 the client part is 176, so
    // Value 150 gives 200 − 176 + 150 = 174; a width below the frame counts as a client part of 0.
    const int32_t client = std::max(0, ClientWidth() - frame);
    SetClientWidth(ClampLength(int64_t(ClientWidth()) - client + Value));
}

void TTextAreaFormControlObj::SetMemoClientHeight(int32_t Value) {
    const int32_t frame = Measures().MemoFrame(Bordered(), FScrollBars).cy;
    const int32_t client = std::max(0, ClientHeight() - frame);
    SetClientHeight(ClampLength(int64_t(ClientHeight()) - client + Value));
}

void TTextAreaFormControlObj::SetHeightWidth(TCanvas* Canvas) {
    if (!Windowed()) return;
    Canvas->Font()->Assign(const_cast<TFont*>(WindowFont()));
    // Without a usable height (below 10), the client area is the text height times ROWS plus 5: 16
    // × 3 + 5 = 53, with the frame added around it.
    if (FHeight < 10) SetMemoClientHeight(ClampLength(int64_t(Canvas->TextHeight("A")) * Rows + 5));
    else SetClientHeight(FHeight);
    // Unless a given width of at least 50 is taken, the client width is the width of "s" times
    // COLS plus 5.
    if (!TakeGivenWidth(50)) SetMemoClientWidth(ClampLength(int64_t(Canvas->TextWidth("s")) * Cols + 5));
}

bool TTextAreaFormControlObj::GetSubmission(int Index, std::u16string& S) {
    S.clear();
    if (Index != 0) return false;
    S = FName + u"=";
    if (Wrap == TTextAreaWrap::Hard) {
        // The lines as they show, each wrapped part a line of its own.
        const std::vector<std::u16string> lines = Lines();
        for (size_t i = 0; i < lines.size(); ++i) {
            // With hard wrapping the displayed lines are joined with CR LF, so each soft-wrapped
            // part arrives as a line of its own.
            if (i > 0) S += u"\r\n";
            S += lines[i];
        }
    } else {
        S += GetText();
    }
    return true;
}

void TTextAreaFormControlObj::DrawInline1(TCanvas* Canvas, int32_t X, int32_t Y) {
    TEditBaseFormControlObj::DrawInline1(Canvas, X, Y);
    if (!IsCopy() || !Windowed()) return;
    const int w = ClientWidth(), h = ClientHeight();
    const TKeptBrushAndFont kept(Canvas);
    const int a = DrawFieldFace(Canvas, FDocument, WindowColor(), Bordered(), X, Y, w, h);
    SelectTextFont(Canvas, FDocument, WindowFont(), Disabled, FieldFace(Canvas, FDocument, WindowColor(), Bordered()));
    const int lineHeight = Canvas->TextHeight("A");
    // The clip is inset by a on the left and top but by 2a on the right and bottom.
    const TRect clip = Rect(X + a, Y + a, X + w - 2 * a, Y + h - 2 * a);
    const std::vector<std::u16string> lines = Lines();
    // No more than ROWS lines are printed, and none when ROWS is 0 or negative; each line is drawn
    // one text height below the previous, starting at Y + a.
    const int n = std::min(int(lines.size()), Rows);
    for (int i = 0; i < n; ++i) CanvasTextRectW(Canvas, clip, X + a, Y + a + i * lineHeight, lines[size_t(i)]);
}
