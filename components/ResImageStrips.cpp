/*
 * Draws the program's tool-bar and page images in code and registers them as bitmap resources by
 * name. Each glyph function paints one 16-pixel cell starting at x in the ink it is given. strip
 * turns an index-ordered list of glyphs into a maker that fills a bitmap on demand.
 * registerProgramBitmapStrips fills those lists by the header's index constants and registers each
 * strip, with greyed twins for the main and object tool bars. The glyphs of a strip share one
 * canvas, so each one that changes pen width or brush style puts it back before returning.
 */
#include "components/ResImageStrips.h"

#include <vector>

#include "platform/framework/ImgList.h"

namespace {
// Cell size in pixels; a glyph's cell spans x to x+15.
constexpr int cell = 16;
// Background of every strip, later read as the transparent colour.
constexpr TColor key = clFuchsia;

using Glyph = void (*)(TCanvas* c, int x, TColor ink);

void page(TCanvas* c, int x, TColor ink) {
    c->Pen()->SetColor(ink);
    c->Brush()->SetColor(clWhite);
    c->Rectangle(x + 3, 1, x + 13, 15);
    c->MoveTo(x + 5, 5);
    c->LineTo(x + 11, 5);
    c->MoveTo(x + 5, 8);
    c->LineTo(x + 11, 8);
    c->MoveTo(x + 5, 11);
    c->LineTo(x + 9, 11);
}
void folder(TCanvas* c, int x, TColor ink) {
    c->Pen()->SetColor(ink);
    // Ink clGray marks the greyed strip; the fill then turns silver instead of its colour.
    c->Brush()->SetColor(ink == clGray ? clSilver : clYellow);
    c->Polygon({{x + 1, 4}, {x + 6, 4}, {x + 7, 6}, {x + 15, 6}, {x + 15, 14}, {x + 1, 14}});
}
void disk(TCanvas* c, int x, TColor ink) {
    c->Pen()->SetColor(ink);
    c->Brush()->SetColor(ink == clGray ? clSilver : clNavy);
    c->Rectangle(x + 2, 2, x + 14, 14);
    c->Brush()->SetColor(clWhite);
    c->Rectangle(x + 5, 3, x + 11, 7);
}
void printer(TCanvas* c, int x, TColor ink) {
    c->Pen()->SetColor(ink);
    c->Brush()->SetColor(clWhite);
    c->Rectangle(x + 4, 1, x + 12, 7);
    c->Brush()->SetColor(ink == clGray ? clSilver : clGray);
    c->Rectangle(x + 1, 6, x + 15, 12);
    c->Brush()->SetColor(clWhite);
    c->Rectangle(x + 4, 10, x + 12, 15);
}
void lens(TCanvas* c, int x, TColor ink) {
    c->Pen()->SetColor(ink);
    // The width is reset at the end because the next glyph on the same canvas would inherit it.
    c->Pen()->SetWidth(2);
    c->Brush()->SetColor(clWhite);
    c->Ellipse(x + 2, 2, x + 11, 11);
    c->MoveTo(x + 10, 10);
    c->LineTo(x + 14, 14);
    c->Pen()->SetWidth(1);
}
void key_(TCanvas* c, int x, TColor ink) {
    c->Pen()->SetColor(ink);
    c->Brush()->SetColor(ink == clGray ? clSilver : clOlive);
    c->Ellipse(x + 1, 4, x + 8, 11);
    c->Rectangle(x + 7, 6, x + 15, 9);
    c->Rectangle(x + 12, 9, x + 14, 12);
}
void cert(TCanvas* c, int x, TColor ink) {
    // A certificate is a page with a seal over its lower right.
    page(c, x, ink);
    c->Brush()->SetColor(ink == clGray ? clSilver : clRed);
    c->Ellipse(x + 8, 9, x + 14, 15);
}
void cross(TCanvas* c, int x, TColor ink) {
    c->Pen()->SetColor(ink == clGray ? clGray : clRed);
    c->Pen()->SetWidth(2);
    c->MoveTo(x + 3, 3);
    c->LineTo(x + 13, 13);
    c->MoveTo(x + 13, 3);
    c->LineTo(x + 3, 13);
    c->Pen()->SetWidth(1);
}
void plus(TCanvas* c, int x, TColor ink) {
    c->Pen()->SetColor(ink == clGray ? clGray : clGreen);
    c->Pen()->SetWidth(3);
    c->MoveTo(x + 8, 2);
    c->LineTo(x + 8, 14);
    c->MoveTo(x + 2, 8);
    c->LineTo(x + 14, 8);
    c->Pen()->SetWidth(1);
}
void arrows(TCanvas* c, int x, TColor ink) {
    c->Pen()->SetColor(ink);
    c->Brush()->SetColor(ink == clGray ? clSilver : clTeal);
    c->Polygon({{x + 8, 1}, {x + 14, 7}, {x + 2, 7}});
    c->Polygon({{x + 8, 15}, {x + 14, 9}, {x + 2, 9}});
}
// The mark of a critical object: a red exclamation mark.
void critical(TCanvas* c, int x, TColor ink) {
    c->Pen()->SetColor(ink == clGray ? clGray : clRed);
    c->Brush()->SetColor(ink == clGray ? clGray : clRed);
    c->Rectangle(x + 7, 2, x + 10, 10);
    c->Rectangle(x + 7, 12, x + 10, 15);
}
// An arrow out to the right, over the lower right corner.
void sendArrow(TCanvas* c, int x, TColor ink) {
    c->Pen()->SetColor(ink);
    c->Brush()->SetColor(ink == clGray ? clSilver : clGreen);
    c->Polygon({{x + 9, 8}, {x + 15, 11}, {x + 9, 14}});
}
void exportCert(TCanvas* c, int x, TColor ink) {
    // The certificate is drawn two pixels left of the cell, leaving its right edge under the
    // arrow.
    cert(c, x - 2, ink);
    sendArrow(c, x, ink);
}
void exportRequest(TCanvas* c, int x, TColor ink) {
    page(c, x - 2, ink);
    sendArrow(c, x, ink);
}

// A door with an arrow going out of it.
void exitDoor(TCanvas* c, int x, TColor ink) {
    c->Pen()->SetColor(ink);
    c->Brush()->SetColor(ink == clGray ? clSilver : clMaroon);
    c->Rectangle(x + 2, 1, x + 9, 15);
    c->Brush()->SetColor(ink == clGray ? clSilver : clGreen);
    c->Polygon({{x + 9, 5}, {x + 15, 8}, {x + 9, 11}});
}
// A new page: a page with a plus at its corner.
void newPage(TCanvas* c, int x, TColor ink) {
    page(c, x - 2, ink);
    c->Pen()->SetColor(ink == clGray ? clGray : clGreen);
    c->Pen()->SetWidth(2);
    c->MoveTo(x + 12, 8);
    c->LineTo(x + 12, 15);
    c->MoveTo(x + 9, 11);
    c->LineTo(x + 16, 11);
    c->Pen()->SetWidth(1);
}
// A broom: a handle and its bristles.
void broom(TCanvas* c, int x, TColor ink) {
    c->Pen()->SetColor(ink == clGray ? clGray : clMaroon);
    c->Pen()->SetWidth(2);
    c->MoveTo(x + 13, 1);
    c->LineTo(x + 7, 9);
    c->Pen()->SetWidth(1);
    c->Pen()->SetColor(ink);
    c->Brush()->SetColor(ink == clGray ? clSilver : clOlive);
    c->Polygon({{x + 5, 8}, {x + 10, 11}, {x + 6, 15}, {x + 1, 14}});
}
// A tick.
void tick(TCanvas* c, int x, TColor ink) {
    c->Pen()->SetColor(ink == clGray ? clGray : clGreen);
    c->Pen()->SetWidth(3);
    c->MoveTo(x + 2, 8);
    c->LineTo(x + 6, 12);
    c->LineTo(x + 14, 3);
    c->Pen()->SetWidth(1);
}
// A padlock: its shackle over its body.
void padlock(TCanvas* c, int x, TColor ink) {
    c->Pen()->SetColor(ink);
    c->Pen()->SetWidth(2);
    // A clear brush draws only the shackle's outline; solid is restored before the body so its
    // fill shows.
    c->Brush()->SetStyle(bsClear);
    c->Ellipse(x + 4, 1, x + 12, 11);
    c->Brush()->SetStyle(bsSolid);
    c->Pen()->SetWidth(1);
    c->Brush()->SetColor(ink == clGray ? clSilver : clOlive);
    c->Rectangle(x + 2, 7, x + 14, 15);
}
// No entry: a ring with a bar across.
void noEntry(TCanvas* c, int x, TColor ink) {
    c->Pen()->SetColor(ink == clGray ? clGray : clRed);
    c->Pen()->SetWidth(2);
    c->Brush()->SetStyle(bsClear);
    c->Ellipse(x + 2, 2, x + 14, 14);
    c->MoveTo(x + 4, 4);
    c->LineTo(x + 12, 12);
    c->Brush()->SetStyle(bsSolid);
    c->Pen()->SetWidth(1);
}
void arrowLeft(TCanvas* c, int x, TColor ink) {
    c->Pen()->SetColor(ink);
    c->Brush()->SetColor(ink == clGray ? clSilver : clTeal);
    c->Polygon({{x + 1, 8}, {x + 8, 2}, {x + 8, 5}, {x + 15, 5}, {x + 15, 11}, {x + 8, 11}, {x + 8, 14}});
}
void arrowRight(TCanvas* c, int x, TColor ink) {
    c->Pen()->SetColor(ink);
    c->Brush()->SetColor(ink == clGray ? clSilver : clTeal);
    c->Polygon({{x + 15, 8}, {x + 8, 2}, {x + 8, 5}, {x + 1, 5}, {x + 1, 11}, {x + 8, 11}, {x + 8, 14}});
}

// A key lifted to the top of its cell, leaving room below for a mark that
// tells what it is for.
void upperKey(TCanvas* c, int x, TColor ink, TColor fill) {
    // The fill is passed apart from the ink, so these keys keep their colour; the pages strip that
    // uses them is registered only in its normal form.
    c->Pen()->SetColor(ink);
    c->Brush()->SetColor(fill);
    c->Ellipse(x + 1, 1, x + 8, 8);
    c->Rectangle(x + 7, 3, x + 15, 6);
    c->Rectangle(x + 12, 6, x + 14, 9);
}
// A signature key: a key over a written stroke.
void signatureKey(TCanvas* c, int x, TColor ink) {
    upperKey(c, x, ink, clOlive);
    // The mark below is navy whatever the ink.
    c->Pen()->SetColor(clNavy);
    c->Pen()->SetWidth(2);
    c->MoveTo(x + 1, 14);
    c->LineTo(x + 4, 11);
    c->LineTo(x + 7, 14);
    c->LineTo(x + 10, 11);
    c->LineTo(x + 14, 14);
    c->Pen()->SetWidth(1);
}
// A key-agreement key: a key over a two-headed arrow.
void agreementKey(TCanvas* c, int x, TColor ink) {
    upperKey(c, x, ink, clTeal);
    c->Pen()->SetColor(clNavy);
    c->Brush()->SetColor(clNavy);
    c->Rectangle(x + 4, 12, x + 12, 14);
    c->Polygon({{x + 1, 13}, {x + 5, 10}, {x + 5, 15}});
    c->Polygon({{x + 15, 13}, {x + 11, 10}, {x + 11, 15}});
}
// The next keys: a key with an arrow forward.
void nextKey(TCanvas* c, int x, TColor ink) {
    upperKey(c, x, ink, clOlive);
    c->Pen()->SetColor(ink);
    c->Brush()->SetColor(clGreen);
    c->Polygon({{x + 6, 9}, {x + 14, 12}, {x + 6, 15}});
}
// The previous keys: a pale key with an arrow back.
void previousKey(TCanvas* c, int x, TColor ink) {
    upperKey(c, x, ink, clSilver);
    c->Pen()->SetColor(ink);
    c->Brush()->SetColor(clMaroon);
    c->Polygon({{x + 10, 9}, {x + 2, 12}, {x + 10, 15}});
}
// A stamp and its print: what a request asks for and an authority gives.
void stamp(TCanvas* c, int x, TColor ink) {
    c->Pen()->SetColor(ink);
    c->Brush()->SetColor(clMaroon);
    c->Ellipse(x + 5, 0, x + 11, 5);
    c->Rectangle(x + 7, 4, x + 10, 9);
    c->Rectangle(x + 2, 8, x + 15, 12);
    c->Pen()->SetColor(clRed);
    c->Pen()->SetWidth(2);
    c->MoveTo(x + 2, 14);
    c->LineTo(x + 15, 14);
    c->Pen()->SetWidth(1);
}

// One strip: the glyphs side by side, grayed in the disabled variant; a null
// glyph leaves its cell empty.
TBitmapResourceMaker strip(std::vector<Glyph> glyphs, bool disabled) {
    // The glyph list is moved into the lambda, so each maker holds its own copy and stays valid
    // after strip returns. Example: 35 glyphs give a 560 by 16 bitmap.
    return [glyphs = std::move(glyphs), disabled](TBitmap& b) {
        b.SetSize(int(glyphs.size()) * cell, cell);
        TCanvas* c = b.Canvas();
        c->Brush()->SetColor(key);
        c->FillRect(Rect(0, 0, b.Width(), b.Height()));
        for (size_t i = 0; i < glyphs.size(); ++i)
            if (glyphs[i]) glyphs[i](c, int(i) * cell, disabled ? clGray : clBlack);
        // The bottom-left pixel names the transparent colour.
        c->SetPixel(0, cell - 1, key);
        b.ReleaseCanvas();
        return true;
    };
}
}  // namespace

void registerProgramBitmapStrips() {
    // The static flag limits registration to the first call.
    static bool done = false;
    if (done) return;
    done = true;
    // Sized by the count, so cells without a picture stay null and empty: 35 cells, though only 16
    // are set.
    std::vector<Glyph> mainBar(kMainBarImageCount, nullptr);
    mainBar[kBarPageImage] = page;
    mainBar[kBarOpenImage] = folder;
    mainBar[kBarSaveImage] = disk;
    mainBar[kBarPrintImage] = printer;
    mainBar[kBarCheckImage] = lens;
    mainBar[kBarKeyImage] = key_;
    mainBar[kBarCertificateImage] = cert;
    mainBar[kBarDeleteImage] = cross;
    mainBar[kBarExchangeImage] = arrows;
    mainBar[kBarExitImage] = exitDoor;
    mainBar[kBarCreateImage] = newPage;
    mainBar[kBarSweepImage] = broom;
    mainBar[kBarLockImage] = padlock;
    mainBar[kBarOkImage] = tick;
    mainBar[kBarExportCertificateImage] = exportCert;
    mainBar[kBarExportRequestImage] = exportRequest;
    std::vector<Glyph> pages(kPageImageCount, nullptr);
    pages[kPageKeysImage] = key_;
    pages[kPageCertificatesImage] = cert;
    pages[kPageNextKeysImage] = nextKey;
    pages[kPageStampImage] = stamp;
    pages[kPageKeyAgreementImage] = agreementKey;
    pages[kPageSignatureImage] = signatureKey;
    pages[kPagePreviousKeysImage] = previousKey;
    // One past the critical image's index gives 16 cells; cells 9 to 14 stay empty.
    std::vector<Glyph> objBar(kObjCriticalImage + 1, nullptr);
    objBar[kObjCreateImage] = plus;
    objBar[kObjEditImage] = page;
    objBar[kObjDeleteImage] = cross;
    objBar[kObjChooseImage] = disk;
    objBar[kObjFindImage] = lens;
    objBar[kObjPrefixImage] = arrows;
    objBar[kObjCancelImage] = noEntry;
    objBar[kObjFindPrevImage] = arrowLeft;
    objBar[kObjFindNextImage] = arrowRight;
    // The object list's rows take the critical mark.
    objBar[kObjCriticalImage] = critical;
    // strip takes its list by value, so the normal and greyed makers each hold their own copy.
    RegisterBitmapResource("BMP_RootCaMainToolBar", strip(mainBar, false));
    RegisterBitmapResource("BMP_RootCaMainToolBar_bl", strip(mainBar, true));
    // The pages strip has no greyed twin.
    RegisterBitmapResource("BMP_RootCaMainPageControl", strip(pages, false));
    RegisterBitmapResource("BMP_ObjListEditorToolBar", strip(objBar, false));
    RegisterBitmapResource("BMP_ObjListEditorToolBar_bl", strip(objBar, true));
}
