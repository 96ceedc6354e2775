/*
 * Measures form controls by laying them out in hidden windows, one per control class, created on
 * first use and kept. TFormControlMeasures caches each answer by font key and options, so a
 * measurement is taken once until Clear empties every cache. Each measuring window is shared, and
 * settings that one call leaves on it stay in place for later calls that do not set them.
 * FormWindowDefaults separately reads each class's default size and colour once.
 */
#include "html/viewer/FormMeasures.h"

#include "html/text/Properties.h"
#include "html/viewer/HtmlControls.h"
#include "html/viewer/HtmlFormControls.h"
#include "platform/framework/Buttons.h"
#include "platform/framework/DeviceContext.h"

namespace {

// A hidden window of the class, never placed anywhere, that measures for
// every control of its kind; it follows the font last asked about.
template <class TWindow> class TMeasuringWindow {
public:
    TWindow* Take(const TFont* Font) {
        if (!FWindow) FWindow = new TWindow(nullptr);
        // The font is assigned only when it differs from the last one; a null font keeps whatever
        // font the window already has.
        if (Font && !(FHasFont && FFont.SameAs(*Font))) {
            FFont.Assign(const_cast<TFont*>(Font));
            FHasFont = true;
            FWindow->SetFont(const_cast<TFont*>(Font));
        }
        return FWindow;
    }

private:
    TWindow* FWindow = nullptr;  // kept for the program's life
    TFont FFont;
    bool FHasFont = false;
};

template <class TWindow> TWindow* measuring(const TFont* Font) {
    // There is one static instance per window class, shared by every caller.
    static TMeasuringWindow<TWindow> window;
    return window.Take(Font);
}

}  // namespace

template <class TWindow> const TFormWindowDefaults& FormWindowDefaults() {
    // A window of the class is built once, its default width, height and colour are read, and it
    // is freed; later calls return the stored values.
    static const TFormWindowDefaults defaults = [] {
        auto* window = new TWindow(nullptr);
        const TFormWindowDefaults d{window->Width(), window->Height(), window->Color()};
        window->Free();
        return d;
    }();
    return defaults;
}

// The template body is defined only in this file, so these seven classes are the only ones it is
// instantiated for.
template const TFormWindowDefaults& FormWindowDefaults<ThtEdit>();
template const TFormWindowDefaults& FormWindowDefaults<ThtMemo>();
template const TFormWindowDefaults& FormWindowDefaults<TListBox>();
template const TFormWindowDefaults& FormWindowDefaults<ThtComboBox>();
template const TFormWindowDefaults& FormWindowDefaults<TFormCheckBox>();
template const TFormWindowDefaults& FormWindowDefaults<TFormRadioButton>();
template const TFormWindowDefaults& FormWindowDefaults<TBitBtn>();

TFormControlMeasures::FontKey TFormControlMeasures::KeyOf(const TFont& Font) {
    // Fonts with equal name, size, pixel height, style and pitch share cached results.
    return FontKey{Font.Name(), Font.Size(), Font.PixelHeight(), int(Font.Style()), int(Font.Pitch())};
}

int TFormControlMeasures::EditHeight(const TFont& Font, bool Bordered) {
    const auto key = std::make_pair(KeyOf(Font), Bordered);
    if (auto it = FEditHeights.find(key); it != FEditHeights.end()) return it->second;
    ThtEdit* edit = measuring<ThtEdit>(&Font);
    edit->SetBorderStyle(Bordered ? bsSingle : bsNone);
    // The result is cached per font and border; the border style is set on every call because the
    // edit is shared.
    return FEditHeights[key] = edit->FitHeight();
}

int TFormControlMeasures::AveCharWidth(const TFont& Font) {
    const FontKey key = KeyOf(Font);
    if (auto it = FAveCharWidths.find(key); it != FAveCharWidths.end()) return it->second;
    TCanvas measure;
    measure.Font()->Assign(const_cast<TFont*>(&Font));
    TDeviceContext* dc = measure.Handle();
    // With no device context the result is 0, and that 0 is cached too.
    return FAveCharWidths[key] = dc ? dc->GetTextMetrics().AveCharWidth : 0;
}

int TFormControlMeasures::ComboHeight(const TFont& Font) {
    const FontKey key = KeyOf(Font);
    if (auto it = FComboHeights.find(key); it != FComboHeights.end()) return it->second;
    return FComboHeights[key] = measuring<ThtComboBox>(&Font)->FitHeight();
}

int TFormControlMeasures::ComboWidthForText(const TFont& Font, int TextWidth) {
    const auto key = std::make_pair(KeyOf(Font), TextWidth);
    if (auto it = FComboWidths.find(key); it != FComboWidths.end()) return it->second;
    return FComboWidths[key] = measuring<ThtComboBox>(&Font)->WidthForText(TextWidth);
}

int TFormControlMeasures::ListItemHeight(const TFont& Font, const String* FirstItem) {
    // The key records whether a first item exists as well as its text, so an empty list and a list
    // holding one empty string are cached apart.
    auto key = std::make_tuple(KeyOf(Font), FirstItem != nullptr, FirstItem ? *FirstItem : String());
    if (auto it = FListItemHeights.find(key); it != FListItemHeights.end()) return it->second;
    TListBox* list = measuring<TListBox>(&Font);
    // The shared list is emptied so that only this first item affects the height.
    list->Items()->Clear();
    if (FirstItem) list->Items()->Add(*FirstItem);
    return FListItemHeights[std::move(key)] = list->ItemHeight();
}

TSize TFormControlMeasures::MemoFrame(bool Bordered, TScrollStyle ScrollBars) {
    const auto key = std::make_pair(Bordered, int(ScrollBars));
    if (auto it = FMemoFrames.find(key); it != FMemoFrames.end()) return it->second;
    ThtMemo* memo = measuring<ThtMemo>(nullptr);
    memo->SetBorderStyle(Bordered ? bsSingle : bsNone);
    memo->SetScrollBars(ScrollBars);
    // Large enough that neither client side is cut at 0.
    memo->SetBounds(0, 0, 1000, 1000);
    // The frame is 1000 minus the client size: a client width of 980 gives a frame width of 20.
    return FMemoFrames[key] = TSize{1000 - memo->ClientWidth(), 1000 - memo->ClientHeight()};
}

TSize TFormControlMeasures::ListFrame(bool Bordered) {
    if (auto it = FListFrames.find(Bordered); it != FListFrames.end()) return it->second;
    TListBox* list = measuring<TListBox>(nullptr);
    list->SetBorderStyle(Bordered ? bsSingle : bsNone);
    list->SetBounds(0, 0, 1000, 1000);
    return FListFrames[Bordered] = TSize{1000 - list->ClientWidth(), 1000 - list->ClientHeight()};
}

void TFormControlMeasures::Clear() {
    // Every cache is emptied, so the next calls measure again.
    FEditHeights.clear();
    FAveCharWidths.clear();
    FComboHeights.clear();
    FComboWidths.clear();
    FListItemHeights.clear();
    FMemoFrames.clear();
    FListFrames.clear();
}

std::vector<String> MemoVisualLines(const TMemoLook& Look, const String& Text) {
    ThtMemo* memo = measuring<ThtMemo>(Look.Font);
    memo->SetBorderStyle(Look.Bordered ? bsSingle : bsNone);
    memo->SetScrollBars(Look.ScrollBars);
    memo->SetWordWrap(Look.WordWrap);
    memo->SetBounds(0, 0, Look.Width, Look.Height);
    // The text is wrapped at the given size, border, scroll bars and word-wrap setting, so the
    // lines match what a memo of that look shows.
    memo->SetText(Text);
    std::vector<String> lines = memo->VisualLines();
    // The next page's text is its own: the measuring memo keeps none.
    memo->SetText(String());
    return lines;
}
