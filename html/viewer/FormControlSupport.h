#pragma once
// Small steps the typed form controls share.
#include <memory>
#include <string>

#include "html/text/HtmlSymbols.h"
#include "platform/framework/Graphics.h"

class TAttributeList;
class TControl;
class TProperties;
class TWinControl;
class ThtDocument;

namespace formcontrols {

// Window controls wait here, off the page, until the layout draws them.
constexpr int OffScreenLeft = -4000;

// The font a window control made for the tag shows: the properties' (Given),
// or, without properties, the panel's it follows (a new font's without a panel).
std::shared_ptr<TFont> WindowFontOf(TProperties* Prop, TWinControl* Panel, bool& Given);
// Whether the page prints black on white and the device is monochrome.
bool PrintsMono(const ThtDocument* Doc, TCanvas* Canvas);
// The canvas writes in the font, its colour through the visual style (greyed
// for a disabled control unless the page prints black), on a clear brush,
// aligned at its top left. On a field of the colour Field (FieldFace's
// answer), a font colour that does not read gives way to the style's field
// text, as it does in the window control.
void SelectTextFont(TCanvas* Canvas, const ThtDocument* Doc, const TFont* Font, bool Disabled = false,
                    TColor Field = clNone);
// The face of a field's print picture: sunken and framed when the window
// control has a border (its text then starts 4 pixels in), else the face
// alone (2 pixels in). Answers the inset.
int DrawFieldFace(TCanvas* Canvas, const ThtDocument* Doc, TColor Color, bool Bordered, int X, int Y, int W, int H);
// The colour DrawFieldFace fills the face of a field of the colour Color
// with: that colour, or white where a printer of black and white draws the
// framed face.
TColor FieldFace(TCanvas* Canvas, const ThtDocument* Doc, TColor Color, bool Bordered);

// Keeps the canvas's brush and font while a print picture is drawn and puts
// them back when it goes.
class TKeptBrushAndFont {
public:
    explicit TKeptBrushAndFont(TCanvas* Canvas) : FCanvas(Canvas) {
        FBrush.Assign(Canvas->Brush());
        FFont.Assign(Canvas->Font());
    }
    ~TKeptBrushAndFont() {
        FCanvas->Font()->Assign(&FFont);
        FCanvas->Brush()->Assign(&FBrush);
    }
    TKeptBrushAndFont(const TKeptBrushAndFont&) = delete;
    TKeptBrushAndFont& operator=(const TKeptBrushAndFont&) = delete;

private:
    TCanvas* FCanvas;
    TBrush FBrush;
    TFont FFont;
};

// The text of an attribute of the tag; empty when it is missing.
std::u16string AttributeText(const TAttributeList* L, TAttrSymb Sy, bool* Present = nullptr);

}  // namespace formcontrols
