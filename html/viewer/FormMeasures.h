#pragma once
// The sizes Qt gives the window controls of forms, for controls whose
// windows are not made yet (FormBase.h): asked of one hidden window of each
// kind, set to the control's font and frame, so that a control measures
// exactly as its own window would. A form keeps what it was told for the
// page's fonts; the measuring windows live as long as the program.
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/framework/Graphics.h"
#include "platform/framework/StdCtrls.h"

// The size and colour a window of a class has when it is made.
struct TFormWindowDefaults {
    int Width = 0, Height = 0;
    TColor Color = clNone;
};

// For ThtEdit, ThtMemo, TListBox, ThtComboBox, TFormCheckBox, TFormRadioButton and TBitBtn.
template <class TWindow> const TFormWindowDefaults& FormWindowDefaults();

class TFormControlMeasures {
public:
    // TEdit::FitHeight of an edit in the font, with its frame or without.
    int EditHeight(const TFont& Font, bool Bordered);
    // The font's average character width, from its text metrics.
    int AveCharWidth(const TFont& Font);
    // TComboBox::FitHeight and WidthForText of a drop-down list in the font.
    int ComboHeight(const TFont& Font);
    int ComboWidthForText(const TFont& Font, int TextWidth);
    // TListBox::ItemHeight of a list box in the font holding FirstItem first (null: no items).
    int ListItemHeight(const TFont& Font, const String* FirstItem);
    // What a memo's (a list box's) frame and scroll bars take of its width
    // (cx) and height (cy): its client size is its size less these, never below 0.
    TSize MemoFrame(bool Bordered, TScrollStyle ScrollBars);
    TSize ListFrame(bool Bordered);
    // Forgets every answer.
    void Clear();

private:
    // The values of a font that Qt measures (its colour is not one).
    using FontKey = std::tuple<String, int, int, int, int>;
    static FontKey KeyOf(const TFont& Font);

    std::map<std::pair<FontKey, bool>, int> FEditHeights;
    std::map<FontKey, int> FAveCharWidths;
    std::map<FontKey, int> FComboHeights;
    std::map<std::pair<FontKey, int>, int> FComboWidths;
    std::map<std::tuple<FontKey, bool, String>, int> FListItemHeights;
    std::map<std::pair<bool, int>, TSize> FMemoFrames;
    std::map<bool, TSize> FListFrames;
};

// How a memo looks, for its lines as it would show them.
struct TMemoLook {
    const TFont* Font = nullptr;
    bool Bordered = true;
    TScrollStyle ScrollBars = ssVertical;
    bool WordWrap = true;
    int Width = 0, Height = 0;
};
// TMemo::VisualLines of a memo of that look holding Text (as set by code).
std::vector<String> MemoVisualLines(const TMemoLook& Look, const String& Text);
