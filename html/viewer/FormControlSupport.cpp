/*
 * Steps shared by the typed form controls: choosing the font a window control shows, telling
 * whether a page prints black on a monochrome device, preparing a canvas to write a control's
 * text, drawing a field's printed face and reading an attribute's text. Print pictures draw the
 * face with DrawFieldFace, then call SelectTextFont with FieldFace's colour, so text readability
 * is judged against the colour actually painted.
 */
#include "html/viewer/FormControlSupport.h"

#include "html/layout/AttributeList.h"
#include "html/layout/Document.h"
#include "html/layout/SizeableObjs.h"
#include "html/text/Fonts.h"
#include "html/text/Properties.h"
#include "html/text/ScreenColors.h"
#include "html/viewer/FormControlFrames.h"
#include "platform/framework/ColorContrast.h"
#include "platform/framework/Controls.h"
#include "platform/framework/DeviceContext.h"

namespace formcontrols {

std::shared_ptr<TFont> WindowFontOf(TProperties* Prop, TWinControl* Panel, bool& Given) {
    // Given is reset first, so it reads false on every path that returns no font from the
    // properties.
    Given = false;
    if (Prop)
        if (std::unique_ptr<ThtFont> font = Prop->GetFont()) {
            Given = true;
            return std::shared_ptr<TFont>(std::move(font));
        }
    auto font = std::make_shared<TFont>();
    if (Panel) font->Assign(Panel->Font());
    return font;
}

bool PrintsMono(const ThtDocument* Doc, TCanvas* Canvas) {
    return Doc && Doc->PrintMonoBlack && IsMonochromeCanvas(Canvas);
}

void SelectTextFont(TCanvas* Canvas, const ThtDocument* Doc, const TFont* Font, bool Disabled, TColor Field) {
    if (Font) Canvas->Font()->Assign(const_cast<TFont*>(Font));
    const bool mono = PrintsMono(Doc, Canvas);
    // A disabled control takes the grey text colour unless the page prints mono black; either
    // colour is then mapped through the document's themed colours.
    TColor color = DocumentThemedColor(Doc, Disabled && !mono ? clGrayText : Canvas->Font()->Color(), seFont);
    // The readability check against the field runs only for enabled controls drawn on a known
    // field colour.
    if (Field != clNone && !Disabled) {
        const TColor face = DocumentThemedColor(Doc, Field, seClient);
        color = TColor(uint32_t(ReadableOr(color, face, DocumentThemedColor(Doc, clWindowText, seFont))) | PalRelative);
    }
    Canvas->Font()->SetColor(color);
    Canvas->Brush()->SetStyle(bsClear);
    // The text of the page may have left the alignment at the baseline.
    if (TDeviceContext* dc = Canvas->Handle()) dc->SetTextAlign(TA_LEFT | TA_TOP);
}

int DrawFieldFace(TCanvas* Canvas, const ThtDocument* Doc, TColor Color, bool Bordered, int X, int Y, int W, int H) {
    const TStyleElements se = Doc ? Doc->StyleElements() : AllStyleElements;
    // A bordered field gets the full frame and its text starts 4 pixels in; otherwise only the
    // face is filled and the inset is 2.
    if (Bordered) {
        DrawFormControlFrame(Canvas, X, Y, X + W, Y + H, se, Color, false, Doc && Doc->PrintMonoBlack, false);
        return 4;
    }
    FillFormControlFace(Canvas, X, Y, X + W, Y + H, Color, se);
    return 2;
}

TColor FieldFace(TCanvas* Canvas, const ThtDocument* Doc, TColor Color, bool Bordered) {
    return Bordered && PrintsMono(Doc, Canvas) ? clWhite : Color;
}

std::u16string AttributeText(const TAttributeList* L, TAttrSymb Sy, bool* Present) {
    TAttribute* a = nullptr;
    // Present is written even when L is null, then as false; the answer is the attribute's text,
    // held in Name.
    const bool found = L && L->Find(Sy, a);
    if (Present) *Present = found;
    return found ? a->Name : std::u16string();
}

}  // namespace formcontrols
