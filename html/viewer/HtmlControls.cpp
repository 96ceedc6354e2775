/*
 * Implements the HTML form window controls: an edit whose Ctrl+A selects all, a drop-down list,
 * and a memo that paints its hint lines while empty and unfocused, repainting whenever the hint
 * list changes.
 */
#include "html/viewer/HtmlControls.h"

#include "platform/framework/Classes.h"

IMPLEMENT_CLASS(ThtEdit, TEdit) {}
IMPLEMENT_CLASS(ThtComboBox, TComboBox) {}
IMPLEMENT_CLASS(ThtMemo, TMemo) {}

ThtEdit::ThtEdit(TComponent* AOwner) : TEdit(AOwner) {}

void ThtEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
    // Only Ctrl alone counts: Ctrl+Shift+A masks to ssCtrl|ssShift and is skipped; the key still
    // reaches TEdit.
    if (Key == 'A' && (Shift & (ssShift | ssAlt | ssCtrl)) == ssCtrl) SelectAll();
    TEdit::KeyDown(Key, Shift);
}

ThtComboBox::ThtComboBox(TComponent* AOwner) : TComboBox(AOwner, csDropDownList) {}

ThtMemo::ThtMemo(TComponent* AOwner) : TMemo(AOwner), FTextHint(new TStringList) {
    FTextHint->OnChange = [this](TObject*) { Invalidate(); };
}

ThtMemo::~ThtMemo() {
    // Unhooked first, so clearing the hints triggers no repaint of the memo being destroyed.
    FTextHint->OnChange = nullptr;
    FTextHint->Clear();
    delete FTextHint;
}

void ThtMemo::SetMaxLength(int v) {
    if (v == MaxLength()) return;
    TMemo::SetMaxLength(v);
}

void ThtMemo::PaintOver(TCanvas* Canvas) {
    if (!GetText().empty() || Focused()) return;
    Canvas->Font()->Assign(Font());
    Canvas->Font()->SetColor(TextHintColor());
    Canvas->Brush()->SetStyle(bsClear);
    // Hint line i is drawn at y = 1 + i*h.
    const int h = Canvas->TextHeight("MLZ");
    for (int i = 0; i < FTextHint->Count(); ++i) Canvas->TextOut(1, 1 + i * h, FTextHint->Get(i));
}
