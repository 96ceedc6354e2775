// Select elements: their options, list boxes and drop-down lists.
#include <algorithm>
#include <cstdlib>

#include "html/layout/AttributeList.h"
#include "html/layout/Document.h"
#include "html/layout/HtmlScreen.h"
#include "html/layout/SizeableObjs.h"
#include "html/text/HtmlText.h"
#include "html/text/Lengths.h"
#include "html/text/Properties.h"
#include "html/viewer/FormControlSupport.h"
#include "html/viewer/HtmlFormControls.h"
#include "platform/framework/ScrollBar.h"

using namespace htmltext;
using namespace formcontrols;

// ---- options

TOptionsFormControlObj::TOptionsFormControlObj(TCellBasic* Parent, int32_t Position, TAttributeList* L,
                                               TProperties* Prop, ThtFormControlKind AKind)
    : TFormControlObj(Parent, Position, L, Prop, AKind), FOptions(std::make_shared<ThtOptionStringList>()) {
    TAttribute* size = nullptr;
    // The size attribute, capped at MaxLengthPixels, gives the number of rows. -1 means it is
    // absent, and SetHeightWidth then replaces it.
    LBSize = L && L->Find(SizeSy, size) ? std::min(size->Value, MaxLengthPixels) : -1;
}

// The copy holds the same option list through the shared pointer rather than a duplicate of it.
TOptionsFormControlObj::TOptionsFormControlObj(TCellBasic* Parent, const TOptionsFormControlObj& Source)
    : TFormControlObj(Parent, Source), FOptions(Source.FOptions), FFont(Source.FFont), LBSize(Source.LBSize),
      Longest(Source.Longest), FItemCount(Source.FItemCount), FItemIndex(Source.FItemIndex) {}

void TOptionsFormControlObj::AddStr(const std::u16string& Text, bool Selected, std::unique_ptr<TStringList> Attributes,
                                    int) {
    // An empty option text becomes a single space.
    const std::u16string text = Text.empty() ? std::u16string(u" ") : Text;
    auto option = std::make_unique<TOptionObj>();
    option->Selected = Selected;
    option->Attributes = std::move(Attributes);
    const int at = FOptions->AddOption(text, std::move(option));
    const std::u16string value = FOptions->GetAttribute(at, u"Value");
    // The submitted value is the option's Value attribute, or its text when that attribute is
    // empty.
    static_cast<TOptionObj*>(FOptions->GetObject(at))->Value = value.empty() ? text : value;
    TCanvas screen;
    if (FFont) screen.Font()->Assign(FFont);
    // Longest tracks the widest option text in pixels, measured in the control's font when one is
    // set; SetHeightWidth uses it for the width.
    Longest = std::max(Longest, int32_t(screen.TextWidthW(text)));
}

void TOptionsFormControlObj::FillItems(TStrings* Items) const {
    // The clear and refill are bracketed so the items are replaced in one update.
    Items->BeginUpdate();
    Items->Clear();
    for (int i = 0; i < FOptions->Count(); ++i) Items->Add(FOptions->Get(i));
    Items->EndUpdate();
}

// ---- list boxes

TListBoxFormControlObj::TListBoxFormControlObj(TCellBasic* Parent, int32_t Position, TAttributeList* L,
                                               TProperties* Prop)
    : TWindowedFormControl(Parent, Position, L, Prop, ThtFormControlKind::ListBox) {
    TAttribute* multiple = nullptr;
    FMulti = L && L->Find(MultipleSy, multiple);
    TakeWindowLook(Prop);
    // Options added before a window exists are measured in the look font; MakeWindow switches to
    // the window's own font.
    TOptionsFormControlObj::FFont = FLookFont.get();
}

TListBoxFormControlObj::TListBoxFormControlObj(TCellBasic* Parent, const TListBoxFormControlObj& Source)
    : TWindowedFormControl(Parent, Source), EnterItems(Source.EnterItems), EnterSelected(Source.EnterSelected),
      FMulti(Source.FMulti), FSelected(Source.FSelected) {}

TWinControl* TListBoxFormControlObj::MakeWindow() {
    TListBox* list = MakeLookedWindow();
    TOptionsFormControlObj::FFont = list->Font();
    // Multiple choice is extended selection: Shift and Ctrl with the mouse.
    list->SetMultiSelect(FMulti);
    list->OnClick = [this](TObject* Sender) { FormControlClick(Sender); };
    // Windowless state is carried into the new list: the items, each selection when multiple, and
    // the focused index, scrolled to the top.
    if (FItemCount > 0) {
        FillItems(list->Items());
        if (FMulti)
            for (int i = 0; i < FItemCount; ++i) list->SetSelected(i, FSelected[size_t(i)]);
        list->SetItemIndex(FItemIndex);
        list->SetTopIndex(0);
    }
    return list;
}

// These accessors read the list once it exists and otherwise the fields FItemCount, FItemIndex and
// FSelected.
int TListBoxFormControlObj::ItemCount() const { return FControl ? FControl->Count() : FItemCount; }

int TListBoxFormControlObj::ItemIndex() const { return FControl ? FControl->ItemIndex() : FItemIndex; }

void TListBoxFormControlObj::SetItemIndex(int Value) {
    if (FControl) return FControl->SetItemIndex(Value);
    // As TListBox: with multiple choice only the focused item moves.
    const bool valid = Value >= 0 && Value < FItemCount;
    // With 3 items, both 5 and -2 become -1.
    FItemIndex = valid ? Value : -1;
    if (FMulti) return;
    // With single choice the selection follows the index: SetItemIndex(1) of 3 leaves only item 1
    // selected, and -1 leaves none.
    FSelected.assign(size_t(FItemCount), false);
    if (valid) FSelected[size_t(Value)] = true;
}

bool TListBoxFormControlObj::Selected(int Index) const {
    if (FControl) return FControl->Selected(Index);
    return Index >= 0 && Index < FItemCount && FSelected[size_t(Index)];
}

void TListBoxFormControlObj::SetSelected(int Index, bool Value) {
    if (FControl) return FControl->SetSelected(Index, Value);
    if (Index >= 0 && Index < FItemCount) FSelected[size_t(Index)] = Value;
}

std::unique_ptr<TSectionBase> TListBoxFormControlObj::CreateCopy(TCellBasic* Parent) const {
    return std::unique_ptr<TSectionBase>(new TListBoxFormControlObj(Parent, *this));
}

void TListBoxFormControlObj::ResetToValue() {
    if (!Windowed()) return;
    const int n = FOptions->Count();
    if (FControl) {
        FillItems(FControl->Items());
    } else {
        // Filled anew: nothing focused, nothing selected.
        FItemCount = n;
        FItemIndex = -1;
        FSelected.assign(size_t(n), false);
    }
    if (FMulti) {
        // Multiple choice copies each option's selected flag.
        for (int i = 0; i < n; ++i) SetSelected(i, FOptions->GetSelected(i));
    } else {
        int chosen = -1;
        // Single choice takes the last selected option: if options 0 and 2 are both marked
        // selected, 2 is chosen.
        for (int i = 0; i < n; ++i)
            if (FOptions->GetSelected(i)) chosen = i;
        SetItemIndex(chosen);
    }
    // With nothing chosen and at least one option, the first option becomes the focused item.
    if (ItemIndex() < 0 && n > 0) SetItemIndex(0);
    if (FControl) FControl->SetTopIndex(0);
}

void TListBoxFormControlObj::SetHeightWidth(TCanvas* Canvas) {
    if (!Windowed()) return;
    Canvas->Font()->Assign(const_cast<TFont*>(WindowFont()));
    Canvas->Font()->SetColor(DocumentThemedColor(FDocument, Canvas->Font()->Color(), seFont));
    // Without a size attribute the list shows every option up to 8, and at least one row: 0
    // options give 1 row and 12 options give 8.
    if (LBSize < 0) LBSize = std::max(1, std::min(8, FOptions->Count()));
    // Rows as the list shows them in its font, never lower than the text.
    int itemHeight = 0;
    if (FControl) {
        itemHeight = FControl->ItemHeight();
    } else {
        const String first = FItemCount > 0 ? FOptions->Get(0) : String();
        // Without a window, the row height comes from a hidden list in the same font, holding the
        // first option if there is one.
        itemHeight = Measures().ListItemHeight(*WindowFont(), FItemCount > 0 ? &first : nullptr);
    }
    const int rowHeight = std::max(Canvas->TextHeight("A"), itemHeight);
    // TListBox::SetClientHeight: the height less the client part, plus the new one.
    const int32_t frame = Measures().ListFrame(Bordered()).cy;
    const int32_t client = std::max(0, ClientHeight() - frame);
    const int32_t want = FHeight >= 10 ? FHeight : ClampLength(int64_t(rowHeight) * LBSize);
    // For example, ClientHeight 100 with a frame of 4 leaves a client part of 96. Rows of 16 times
    // LBSize 4 want 64, so the height set is 100 - 96 + 64 = 68. A page height of 10 or more
    // replaces the row count.
    SetClientHeight(ClampLength(int64_t(ClientHeight()) - client + want));
    // Unless the page gives a width, the width is the scroll bar plus the longest option plus 10.
    if (!TakeGivenWidth(10)) SetClientWidth(SystemScrollBarWidth() + Longest + 10);
}

bool TListBoxFormControlObj::GetSubmission(int Index, std::u16string& S) {
    S.clear();
    // Indices run over the items and return false past the end. An item that is not chosen still
    // returns true, with an empty string.
    if (!Windowed() || Index < 0 || Index >= ItemCount()) return false;
    // Multiple choice submits each selected item; single choice submits only the focused one.
    const bool chosen = FMulti ? Selected(Index) : ItemIndex() == Index;
    if (chosen) S = FName + u"=" + FOptions->GetValue(Index);
    return true;
}

void TListBoxFormControlObj::SetData(int Index, std::u16string_view V) {
    if (!Windowed()) return;
    // Index 0 starts a fresh set: focus goes to the first item and, for multiple choice, every
    // selection is cleared. Later indices add to that set.
    if (Index == 0) {
        SetItemIndex(0);
        if (FMulti)
            for (int i = 0; i < ItemCount(); ++i) SetSelected(i, false);
    }
    for (int i = 0; i < FOptions->Count(); ++i) {
        if (!equalsNoCase(FOptions->GetValue(i), V)) continue;
        // Every option whose value matches, ignoring case, is applied, so with single choice the
        // last match wins.
        if (FMulti) SetSelected(i, true);
        else SetItemIndex(i);
    }
    if (FControl) FControl->SetTopIndex(0);
}

void TListBoxFormControlObj::RememberEnterState() {
    if (!Windowed()) return;
    EnterItems = ItemCount();
    EnterSelected.assign(size_t(EnterItems), false);
    for (int i = 0; i < EnterItems; ++i) EnterSelected[size_t(i)] = Selected(i);
}

void TListBoxFormControlObj::NotifyIfChanged() {
    if (!Windowed()) return;
    // Every item counts, however long the list.
    bool changed = ItemCount() != EnterItems;
    // The count is compared first; the loop stops at the first item whose selection differs.
    for (int i = 0; !changed && i < EnterItems; ++i) changed = Selected(i) != EnterSelected[size_t(i)];
    if (changed) DoChangeEvent();
}

void TListBoxFormControlObj::DrawInline1(TCanvas* Canvas, int32_t X, int32_t Y) {
    TOptionsFormControlObj::DrawInline1(Canvas, X, Y);
    // Only a print copy of a windowed list paints itself; on screen the real window shows.
    if (!IsCopy() || !Windowed()) return;
    const int w = ClientWidth(), h = ClientHeight();
    const TKeptBrushAndFont kept(Canvas);
    const int a = DrawFieldFace(Canvas, FDocument, WindowColor(), Bordered(), X, Y, w, h);
    SelectTextFont(Canvas, FDocument, WindowFont(), Disabled, FieldFace(Canvas, FDocument, WindowColor(), Bordered()));
    // The font height may be negative, so its magnitude is the line step, kept at 1 or more.
    const int lineHeight = std::max(1, std::abs(Canvas->Font()->Height()));
    const TRect inner = Rect(X + a, Y + a, X + w - a, Y + h - a);
    // A list never shown stays at its first item.
    const int top = FControl ? FControl->TopIndex() : 0;
    // Rows run from the top index for LBSize rows, cut at the last item. With top 0 and LBSize 4,
    // rows 0 to 3 of 10 items are drawn, or rows 0 to 1 of 2.
    const int last = std::min(ItemCount() - 1, top + std::max(1, LBSize) - 1);
    for (int i = top; i <= last; ++i)
        CanvasTextRectW(Canvas, inner, inner.Left, inner.Top + (i - top) * lineHeight, FOptions->GetText(i));
}

// ---- drop-down lists

TComboFormControlObj::TComboFormControlObj(TCellBasic* Parent, int32_t Position, TAttributeList* L, TProperties* Prop)
    : TWindowedFormControl(Parent, Position, L, Prop, ThtFormControlKind::Combo) {
    TakeWindowLook(Prop);
    // The height is set once here, from a combo box measured in the look font.
    SetClientHeight(Measures().ComboHeight(*FLookFont));
    TOptionsFormControlObj::FFont = FLookFont.get();
    // The placeholder attribute becomes the text hint once the window exists.
    FPlaceholder = AttributeText(L, PlaceholderSy, &FHasPlaceholder);
}

TComboFormControlObj::TComboFormControlObj(TCellBasic* Parent, const TComboFormControlObj& Source)
    : TWindowedFormControl(Parent, Source), EnterIndex(Source.EnterIndex), FPlaceholder(Source.FPlaceholder),
      FHasPlaceholder(Source.FHasPlaceholder) {}

TWinControl* TComboFormControlObj::MakeWindow() {
    ThtComboBox* box = MakeLookedWindow();
    TOptionsFormControlObj::FFont = box->Font();
    box->OnClick = [this](TObject* Sender) { FormControlClick(Sender); };
    // Opening the drop-down also counts as a click on the control.
    box->OnDropDown = [this](TObject* Sender) { FormControlClick(Sender); };
    if (FHasPlaceholder) box->SetTextHint(toUtf8(FPlaceholder));
    if (FItemCount > 0) FillItems(box->Items());
    // Set even with no items, so an index of -1 carries over.
    box->SetItemIndex(FItemIndex);
    return box;
}

int TComboFormControlObj::ItemIndex() const { return FControl ? FControl->ItemIndex() : FItemIndex; }

void TComboFormControlObj::SetItemIndex(int Value) {
    if (FControl) return FControl->SetItemIndex(Value);
    // As TComboBox: an index outside the items is none.
    FItemIndex = Value < -1 || Value >= FItemCount ? -1 : Value;
}

std::unique_ptr<TSectionBase> TComboFormControlObj::CreateCopy(TCellBasic* Parent) const {
    return std::unique_ptr<TSectionBase>(new TComboFormControlObj(Parent, *this));
}

void TComboFormControlObj::ResetToValue() {
    if (!Windowed()) return;
    if (FControl) {
        FillItems(FControl->Items());
    } else {
        // A drop-down list filled anew shows its first item.
        FItemCount = FOptions->Count();
        // A windowless refill starts at the first item, or at none when there are no options.
        FItemIndex = FItemCount > 0 ? 0 : -1;
    }
    int chosen = -1;
    for (int i = 0; i < FOptions->Count(); ++i)
        if (FOptions->GetSelected(i)) chosen = i;
    // Without a selected option the first is chosen; a list without options keeps none.
    if (chosen < 0 && FOptions->Count() > 0) chosen = 0;
    // With options 1 and 3 marked selected, 3 is chosen; with none marked, 0 is chosen.
    SetItemIndex(chosen);
}

void TComboFormControlObj::SetHeightWidth(TCanvas*) {
    if (!Windowed()) return;
    // A page height of 10 or more replaces the height set at construction.
    if (FHeight > 9) SetClientHeight(FHeight);
    // Else at least what the style's drop-down button and frame leave for the text.
    if (!TakeGivenWidth(10)) {
        const int forText =
            FControl ? FControl->WidthForText(Longest) : Measures().ComboWidthForText(*WindowFont(), Longest);
        // The width is the larger of two values: the scroll bar plus the longest option plus 10,
        // or what the combo needs for that text beside its button.
        SetClientWidth(std::max(SystemScrollBarWidth() + Longest + 10, forText));
    }
}

bool TComboFormControlObj::GetSubmission(int Index, std::u16string& S) {
    S.clear();
    if (Index != 0) return false;
    // Only index 0 counts, and it returns true with an empty string when no item is chosen.
    if (Windowed() && ItemIndex() >= 0) S = FName + u"=" + FOptions->GetValue(ItemIndex());
    return true;
}

void TComboFormControlObj::SetData(int, std::u16string_view V) {
    if (!Windowed()) return;
    // Matching ignores case, and the last matching option wins.
    for (int i = 0; i < FOptions->Count(); ++i)
        if (equalsNoCase(FOptions->GetValue(i), V)) SetItemIndex(i);
}

// A control that is not Windowed() records -1 here.
void TComboFormControlObj::RememberEnterState() { EnterIndex = Windowed() ? ItemIndex() : -1; }

void TComboFormControlObj::NotifyIfChanged() {
    if (Windowed() && ItemIndex() != EnterIndex) DoChangeEvent();
}

void TComboFormControlObj::DrawInline1(TCanvas* Canvas, int32_t X, int32_t Y) {
    TOptionsFormControlObj::DrawInline1(Canvas, X, Y);
    if (!IsCopy() || !Windowed()) return;
    const int w = ClientWidth(), h = ClientHeight();
    const TKeptBrushAndFont kept(Canvas);
    // The face is always drawn with a border, whereas the list box follows Bordered().
    DrawFieldFace(Canvas, FDocument, WindowColor(), true, X, Y, w, h);
    SelectTextFont(Canvas, FDocument, WindowFont(), Disabled, FieldFace(Canvas, FDocument, WindowColor(), true));
    const int index = ItemIndex();
    // Only the chosen item's text is drawn, inset by 4 pixels; with no choice the field stays
    // blank.
    if (index >= 0)
        CanvasTextRectW(Canvas, Rect(X + 4, Y + 4, X + w - 4, Y + h - 4 + 5), X + 4, Y + 4, FOptions->GetText(index));
}
