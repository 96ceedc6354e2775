// Painting blocks: the order of their children, the print-time page-break
// decisions, backgrounds and the visible band, the border styles (into real
// pixels) and the clip a field set leaves behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "FakeSections.h"
#include "html/layout/Borders.h"
#include "html/layout/SizeableObjs.h"
#include "html/text/ScreenColors.h"
#include "platform/framework/DeviceContext.h"

// The Qt application (Forms.h cannot be included beside the style types).
void EnsureApplication();

namespace {

using namespace modeltest;

// Each test gets the Qt application before it draws anything.
class BlockDrawingTest : public RecordingScreenTest {
protected:
    void SetUp() override {
        RecordingScreenTest::SetUp();
        EnsureApplication();
    }
};

// This is the view for whole-document draws: 800 wide and 600 high from the document's top.
const TRect kPage = Rect(0, 0, 800, 600);

// A bitmap of one colour to draw borders on.
std::unique_ptr<TBitmap> surface(int W, int H, TColor Colour) {
    // The whole bitmap is filled first, so any pixel the code under test leaves alone reads back
    // as Colour. Tests compare against it to tell drawn pixels from untouched ones.
    auto bmp = std::make_unique<TBitmap>(W, H);
    bmp->Canvas()->Brush()->SetColor(Colour);
    bmp->Canvas()->FillRect(Rect(0, 0, W, H));
    return bmp;
}

TEST_F(BlockDrawingTest, ChildrenPaintInZIndexOrder) {
    TBodyFixture fx;
    std::vector<std::string> log;
    auto p = props(DivSy, u"div");
    TBlock* b = addBlock(fx.cell(), *p);
    // Children are added in the order a to f. The expected log is sorted by z-index ascending, and
    // equal values keep their insertion order: c(-1), a and e (0), d (1), b and f (2).
    const std::pair<const char*, int32_t> children[] = {{"a", 0}, {"b", 2}, {"c", -1}, {"d", 1}, {"e", 0}, {"f", 2}};
    for (const auto& [name, z] : children) addFake(&b->MyCell, name, 10, 0, 0, &log)->ZIndex = z;
    fx.layout();
    fx.doc->Draw(&fx.canvas, kPage, 800, 0, 0, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"draw c", "draw a", "draw e", "draw d", "draw b", "draw f"}));
    // The child reports the block whose cell holds it as its owner.
    EXPECT_EQ(b->MyCell.GetItem(0)->OwnerBlock(), b);
}

// There are three blocks a, b and c, each 100 high, at 0, 100 and 200. YOff is the page's top in
// document coordinates and pageHeight is its height. For example, a break before b at YOff 0 ends
// the page at 100. At YOff 100, b is already at the top, so the page runs its full 150 to 250. A
// break after b with a 250-high page ends it at 200.
TEST_F(BlockDrawingTest, PrintedPagesEndWherePageBreaksAsk) {
    const auto always = ThtVariant(std::u16string(u"always"));
    const struct {
        const char* what;
        TPropValues second;  // the second of three blocks, each 100 high
        int32_t pageHeight, yOff;
        std::vector<std::string> drawn;
        int32_t pageBottom;
    } cases[] = {
        {"break before ends the page above the block", {{PageBreakBefore, always}}, 150, 0, {"draw a"}, 100},
        {"break before at the page top draws it",
         {{PageBreakBefore, always}},
         150,
         100,
         {"draw a", "draw b", "draw c"},
         250},
        {"kept whole moves to the next page",
         {{PageBreakInside, std::u16string(u"avoid")}},
         150,
         0,
         {"draw a", "draw c"},
         100},
        {"kept whole at the page top is drawn",
         {{PageBreakInside, std::u16string(u"avoid")}},
         150,
         100,
         {"draw a", "draw b", "draw c"},
         250},
        {"break after ends the page below the block",
         {{PageBreakAfter, always}},
         250,
         0,
         {"draw a", "draw b", "draw c"},
         200},
        {"no break", {}, 150, 0, {"draw a", "draw b", "draw c"}, 150},
    };
    // Each case builds its own document, so neither the draw log nor the page state carries over
    // between cases.
    for (const auto& c : cases) {
        TBodyFixture fx;
        std::vector<std::string> log;
        fx.block({}, 100, nullptr, 0, &log, "a");
        fx.block(c.second, 100, nullptr, 0, &log, "b");
        fx.block({}, 100, nullptr, 0, &log, "c");
        fx.layout();
        // Printing and YOff are set after layout and before Draw. PageBottom is only checked once
        // that print draw has run.
        fx.doc->Printing = true;
        fx.doc->YOff = c.yOff;
        fx.doc->Draw(&fx.canvas, Rect(0, 0, 800, c.pageHeight), 800, 0, 0, 0, 0);
        EXPECT_EQ(log, c.drawn) << c.what;
        EXPECT_EQ(fx.doc->PageBottom, c.pageBottom) << c.what;
    }
}

// a lies at 0 to 100, then the page marker, then b at 100 to 200, with a 150-high page. At YOff 0
// the marker ends the page at 100. At YOff 100 the marker sits at the page top, so the page runs
// on to 100 + 150 = 250.
TEST_F(BlockDrawingTest, APageMarkerEndsThePrintedPageUnlessItIsAtTheTop) {
    for (const auto& [yOff, want] : {std::pair{0, 100}, std::pair{100, 250}}) {
        TBodyFixture fx;
        addFake(fx.cell(), "a", 100);
        auto pageProps = props(PageSy, u"page");
        fx.cell()->Add(std::make_unique<TPage>(fx.cell(), nullptr, pageProps.get()), 0);
        addFake(fx.cell(), "b", 100);
        fx.layout();
        fx.doc->Printing = true;
        fx.doc->YOff = yOff;
        fx.doc->Draw(&fx.canvas, Rect(0, 0, 800, 150), 800, 0, 0, 0, 0);
        EXPECT_EQ(fx.doc->PageBottom, want) << yOff;
    }
}

// The 2000-high first block pushes the second block to 2000. Its 50 of content plus 4 of top
// padding put its bottom at 2054, which lies wholly below the 600-high view, so nothing is filled.
// Its rectangles are still set.
TEST_F(BlockDrawingTest, ABlockBelowTheVisibleBandStillKnowsWhereItIs) {
    TBodyFixture fx;
    fx.block({}, 2000);
    TBlock* far = fx.block({{BackgroundColor, int64_t(RGB(255, 0, 0))}, {PaddingTop, int64_t(4)}}, 50);
    fx.layout();
    fx.doc->Draw(&fx.canvas, kPage, 800, 0, 0, 0, 0);
    EXPECT_EQ(far->MyRect.Top, 2000);
    EXPECT_EQ(far->MyRect.Bottom, 2054);
    EXPECT_EQ(far->DrawRect.Top, 2000);
    EXPECT_TRUE(fx.dc.Calls("FillRect").empty());

    // Scrolled into view, the padding box's visible band is filled.
    fx.dc.ClearLog();
    // With the view scrolled down 1800, the block's top is drawn at 2000 - 1800 = 200. Its fill
    // covers 200 to 254 across the full 800 width.
    fx.doc->YOff = 1800;
    fx.doc->Draw(&fx.canvas, kPage, 800, 0, 0, 0, 0);
    EXPECT_EQ(far->MyRect.Top, 200);
    const auto fills = fx.dc.Calls("FillRect");
    ASSERT_EQ(fills.size(), 1u);
    // rfind(..., 0) == 0 is a prefix test, so the logged call may carry more text after the
    // coordinates.
    EXPECT_EQ(fills[0].rfind("FillRect 0 200 800 254", 0), 0u) << fills[0];
}

// The border runs from 10 to 20 on each side. Probes at 2 and 7 pixels in land one in each half.
// Inset and outset show one shade across the whole width of a side. Groove and ridge swap shades
// between the halves. The centre stays white because the background passed is clNone.
TEST_F(BlockDrawingTest, BeveledStylesShadeTheirOwnColour) {
    const TColor dark = RGB(125, 63, 0), light = RGB(228, 178, 128);
    const struct {
        ThtBorderStyle style;
        // left, top, right, bottom at 2 pixels in; then left and right at 7 pixels in
        TColor l, t, r, b, innerL, innerR;
    } cases[] = {
        {bssInset, dark, dark, light, light, dark, light},
        {bssOutset, light, light, dark, dark, light, dark},
        {bssGroove, dark, dark, light, light, light, dark},
        {bssRidge, light, light, dark, dark, dark, light},
    };
    for (const auto& c : cases) {
        auto bmp = surface(100, 100, clWhite);
        const TColor base = RGB(200, 100, 0);
        DrawBorder(bmp->Canvas(), Rect(10, 10, 90, 90), Rect(20, 20, 80, 80), htColors(base, base, base, base),
                   htStyles(c.style, c.style, c.style, c.style), clNone, 0);
        TCanvas* cv = bmp->Canvas();
        EXPECT_EQ(cv->Pixel(12, 50), c.l) << c.style;
        EXPECT_EQ(cv->Pixel(50, 12), c.t) << c.style;
        EXPECT_EQ(cv->Pixel(87, 50), c.r) << c.style;
        EXPECT_EQ(cv->Pixel(50, 87), c.b) << c.style;
        EXPECT_EQ(cv->Pixel(17, 50), c.innerL) << c.style;
        EXPECT_EQ(cv->Pixel(82, 50), c.innerR) << c.style;
        EXPECT_EQ(cv->Pixel(50, 50), clWhite) << c.style;
    }
}

// The row is read across the left side from its outer edge. Width 3 splits 1/1/1, 5 gives 2 line/1
// gap/2 line, and 6 gives 2/2/2. Width 2 leaves no gap, only two lines. The gap shows the clWhite
// background passed in. The pixel at 10 + w is the inner edge; it stays lime, which shows nothing
// spills inwards.
TEST_F(BlockDrawingTest, DoubleBordersSplitIntoThirds) {
    const struct {
        int w;
        const char* row;  // from the outer edge inwards: B line, W gap (background)
    } cases[] = {{3, "BWB"}, {5, "BBWBB"}, {2, "BB"}, {6, "BBWWBB"}};
    for (const auto& c : cases) {
        auto bmp = surface(100, 100, clLime);
        DrawBorder(bmp->Canvas(), Rect(10, 10, 90, 90), Rect(10 + c.w, 10 + c.w, 90 - c.w, 90 - c.w),
                   htColors(clBlack, clBlack, clBlack, clBlack), htStyles(bssDouble, bssDouble, bssDouble, bssDouble),
                   clWhite, 0);
        std::string row;
        for (int x = 10; x < 10 + c.w; ++x) {
            const TColor p = bmp->Canvas()->Pixel(x, 50);
            row += p == clBlack ? 'B' : p == clWhite ? 'W' : '?';
        }
        EXPECT_EQ(row, c.row) << c.w;
        EXPECT_EQ(bmp->Canvas()->Pixel(10 + c.w, 50), clLime) << c.w;
    }
}

// With all four sides red and dotted, the border is one path, stroked once and closed once. A blue
// right side gives three paths and strokes and no closed figure. Each stroke has a path of its
// own, so BeginPath counts match stroke counts.
TEST_F(BlockDrawingTest, DottedSidesOfOneKindAreStrokedAsOneClosedFigure) {
    const struct {
        const char* what;
        TColor right;
        size_t strokes, closes;
    } cases[] = {{"all alike", clRed, 1, 1}, {"right side differs", clBlue, 3, 0}};
    for (const auto& c : cases) {
        TRecordingDC dc(200, 200);
        TCanvas canvas;
        canvas.SetDevice(&dc);
        DrawBorder(&canvas, Rect(10, 10, 90, 90), Rect(12, 12, 88, 88), htColors(clRed, clRed, c.right, clRed),
                   htStyles(bssDotted, bssDotted, bssDotted, bssDotted), clNone, 0);
        EXPECT_EQ(dc.Calls("StrokePath").size(), c.strokes) << c.what;
        EXPECT_EQ(dc.Calls("CloseFigure").size(), c.closes) << c.what;
        EXPECT_EQ(dc.Calls("BeginPath").size(), c.strokes) << c.what;
        // The pen the path was stroked with is gone again.
        EXPECT_EQ(dc.CurrentPen().Style, TLogPen().Style) << c.what;
        // The canvas is detached from the recording context at the end of each pass, before the
        // context leaves scope.
        canvas.SetDevice(nullptr);
    }
}

// The top side spans 6000 to 6005 and the left side spans 10 to 15. The probes at (50, 6002) and
// (12, 6025) fall in those sides, and (50, 6025) falls in the untouched inside.
TEST_F(BlockDrawingTest, BordersFarDownATallCanvasAreDrawn) {
    auto tall = surface(100, 7000, clWhite);
    DrawBorder(tall->Canvas(), Rect(10, 6000, 90, 6050), Rect(15, 6005, 85, 6045), htColors(clRed, clRed, clRed, clRed),
               htStyles(bssSolid, bssSolid, bssSolid, bssSolid), clNone, 0);
    EXPECT_EQ(tall->Canvas()->Pixel(50, 6002), clRed);
    EXPECT_EQ(tall->Canvas()->Pixel(12, 6025), clRed);
    EXPECT_EQ(tall->Canvas()->Pixel(50, 6025), clWhite);
}

// A border far wider than the view (99 999 pixels) costs what the view
// shows: every region filled stays near the paint rectangle, and the sides
// and their corner lines are where they would be uncut.
TEST_F(BlockDrawingTest, AHugeBorderFillsOnlyWhatTheViewShows) {
    // The border is 99 999 wide on every side, so the corner lines through the inner corners run
    // at 45 degrees.
    const int32_t huge = 99999;
    const TRect inner = Rect(100, 80, 300, 220);
    const TRect outer = Rect(inner.Left - huge, inner.Top - huge, inner.Right + huge, inner.Bottom + huge);
    const htColorArray sides = htColors(clRed, clLime, clBlue, clYellow);
    for (ThtBorderStyle style : {bssSolid, bssGroove, bssDouble, bssInset, bssDashed, bssDotted}) {
        const htBorderStyleArray styles = htStyles(style, style, style, style);
        TRecordingDC dc(400, 300);
        TCanvas canvas;
        canvas.SetDevice(&dc);
        DrawBorder(&canvas, outer, inner, sides, styles, clWhite, 0);
        const auto fills = dc.Calls("FillRgn");
        EXPECT_FALSE(fills.empty()) << style;
        for (const std::string& f : fills) {
            int l = 0, t = 0, r = 0, b = 0;
            ASSERT_EQ(std::sscanf(f.c_str(), "FillRgn %d %d %d %d", &l, &t, &r, &b), 4) << f;
            // Every filled region must stay within 300 pixels of the 400 by 300 device, however
            // large the outer rectangle is.
            EXPECT_TRUE(l >= -300 && t >= -300 && r <= 700 && b <= 600) << style << ": " << f;
        }
        canvas.SetDevice(nullptr);

        // The pixels: each side up to the corner lines through the inner corners.
        auto bmp = surface(400, 300, clWhite);
        DrawBorder(bmp->Canvas(), outer, inner, sides, styles, clWhite, 0);
        TCanvas* cv = bmp->Canvas();
        EXPECT_EQ(cv->Pixel(200, 150), clWhite) << style;
        // Only the solid style is checked for side colours. The other styles shade, split or break
        // up their sides, so their pixels do not show plain side colours.
        if (style != bssSolid) continue;
        EXPECT_EQ(cv->Pixel(50, 150), clRed);
        EXPECT_EQ(cv->Pixel(200, 40), clLime);
        EXPECT_EQ(cv->Pixel(350, 150), clBlue);
        EXPECT_EQ(cv->Pixel(200, 260), clYellow);
        // Measured from the inner top-left corner (100, 80), the point (60, 10) is 40 left and 70
        // up. It is farther up than left, so it belongs to the top side. The point (10, 60) is 90
        // left and 20 up, so it belongs to the left side.
        EXPECT_EQ(cv->Pixel(60, 10), clLime);  // above the line from the top-left corner
        EXPECT_EQ(cv->Pixel(10, 60), clRed);   // below it
        // Measured from the inner bottom-right corner (300, 220), the point (330, 299) is 30 right
        // and 79 down, so it is bottom. The point (395, 290) is 95 right and 70 down, so it is
        // right.
        EXPECT_EQ(cv->Pixel(330, 299), clYellow);
        EXPECT_EQ(cv->Pixel(395, 290), clBlue);
    }
}

// GetClipRgn reports 1 while a clip region is selected and 0 when none is. Inside the field set a
// clip is in force and leaves out the legend's box. The section after the field set sees no clip,
// so the field set removed its clip again.
TEST_F(BlockDrawingTest, AFieldsetKeepsItsLegendFreeAndGivesTheClipBack) {
    TBodyFixture fx;
    auto fsProps = props(FieldsetSy, u"fieldset");
    auto* fieldset = addBlock<TFieldsetBlock>(fx.cell(), *fsProps);
    addFake(fieldset->Legend(), "legend", 30, 60);
    TFakeSection* inside = addFake(&fieldset->MyCell, "inside", 20);
    TFakeSection* after = addFake(fx.cell(), "after", 20);
    int insideClip = -1, afterClip = -1;
    TRegion seen;
    inside->OnDraw = [&] { insideClip = fx.dc.GetClipRgn(seen); };
    after->OnDraw = [&] {
        TRegion r;
        afterClip = fx.dc.GetClipRgn(r);
    };
    fx.layout();
    fx.doc->Draw(&fx.canvas, kPage, 800, 0, 0, 0, 0);
    EXPECT_EQ(insideClip, 1);
    // lx is the x where the field set's content starts: its left margin plus border plus padding.
    // The 30-high, 60-wide legend covers that x near the top.
    const int32_t lx =
        fieldset->MargArray[MarginLeft] + fieldset->MargArray[BorderLeftWidth] + fieldset->MargArray[PaddingLeft];
    EXPECT_FALSE(seen.PtIn(lx, 5));  // in the legend's box
    EXPECT_TRUE(seen.PtIn(lx, 100));
    EXPECT_EQ(afterClip, 0);
}

// The page is 100 by 100 and the block is 40 high. (1, 1) lies in the first 4 by 4 tile. (60, 30)
// lies in the block but outside that first tile, so it shows the tile only when repeated. (60, 60)
// lies below the block.
TEST_F(BlockDrawingTest, TiledBackgroundsFillThePaddingBox) {
    const struct {
        const char* what;
        const char16_t* repeat;
        TColor colour;       // background colour, or clNone
        TColor atTile, far;  // at (1, 1) and at (60, 30) of the page
    } cases[] = {
        {"repeated", u"repeat", clNone, clBlue, clBlue},
        {"once over a colour", u"no-repeat", clYellow, clBlue, clYellow},
        {"once, nothing behind", u"no-repeat", clNone, clBlue, clWhite},
    };
    for (const auto& c : cases) {
        TBodyFixture fx(100, 100);
        TBlock* b = fx.block(
            {{BackgroundImage, std::u16string(u"url(tile.png)")}, {BackgroundRepeat, std::u16string(c.repeat)}}, 40);
        if (c.colour != clNone) b->MargArrayO.Set(BackgroundColor, int64_t(c.colour));
        ASSERT_NE(b->BGImage(), nullptr);
        auto* tile = new TBitmap(4, 4);
        tile->Canvas()->Brush()->SetColor(clBlue);
        tile->Canvas()->FillRect(Rect(0, 0, 4, 4));
        // The decoded image is put straight into the background's image slot, so drawing uses a
        // known 4 by 4 blue picture.
        b->BGImage()->FImage = std::make_shared<ThtBitmapImage>(tile, NotTransp, true);
        fx.layout(100, 100);
        // The image work is pending after layout and is done by the first draw, which clears the
        // flag.
        EXPECT_TRUE(b->Background->NeedDoImageStuff) << c.what;
        auto page = surface(100, 100, clWhite);
        fx.doc->Draw(page->Canvas(), Rect(0, 0, 100, 100), 100, 0, 0, 0, 0);
        EXPECT_FALSE(b->Background->NeedDoImageStuff) << c.what;
        EXPECT_EQ(page->Canvas()->Pixel(1, 1), c.atTile) << c.what;
        EXPECT_EQ(page->Canvas()->Pixel(60, 30), c.far) << c.what;
        EXPECT_EQ(page->Canvas()->Pixel(60, 60), clWhite) << c.what;  // below the block
    }
}

// Halves round to the even neighbour: 0.5, 1.5, 2.5 and 3.5 give 0, 2, 2 and 4. Rounding halves up
// would give 1, 2, 3 and 4 instead.
TEST_F(BlockDrawingTest, RectanglesScaleWithTiesToEven) {
    TRect r;
    ScaleRectBy(Rect(1, 3, 5, 7), r, 0.5, 0.5);
    EXPECT_EQ(r.Left, 0);    // 0.5
    EXPECT_EQ(r.Top, 2);     // 1.5
    EXPECT_EQ(r.Right, 2);   // 2.5
    EXPECT_EQ(r.Bottom, 4);  // 3.5

    // Logical to device: the window origin, and when printing the extents' ratio.
    TRecordingDC dc(400, 400);
    TCanvas canvas;
    canvas.SetDevice(&dc);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(100, 100);
    dc.SetViewportExt(300, 200);
    dc.SetWindowOrg(10, 20);
    TRect device;
    // The rectangle minus the window origin (10, 20) is (0, 0, 10, 10). With the extents applied
    // it is scaled by 300/100 across and 200/100 down, giving right 30 and bottom 20.
    LogicalToDeviceRect(&canvas, Rect(10, 20, 20, 30), true, device);
    EXPECT_EQ(device.Left, 0);
    EXPECT_EQ(device.Right, 30);
    EXPECT_EQ(device.Bottom, 20);
    // Without the extents, only the origin shift applies, so right stays 10.
    LogicalToDeviceRect(&canvas, Rect(10, 20, 20, 30), false, device);
    EXPECT_EQ(device.Right, 10);

    // A clip region for a rectangle meets the clip already in force.
    dc.SetMapMode(MM_TEXT);
    dc.SetWindowOrg(0, 0);
    TRegion old = TRegion::Rect(0, 0, 50, 50);
    dc.SelectClipRgn(&old);
    TRegion saved, made;
    bool hadOld = false;
    // The clip already in force is 0 to 50 and the new rectangle is 40 to 100. The region made is
    // their overlap, 40 to 50. So (45, 45) is inside it and (60, 60) is not. The old clip is
    // saved, and hadOld reports that it existed.
    MakeClipRegion(&canvas, Rect(40, 40, 100, 100), false, saved, hadOld, made);
    EXPECT_TRUE(hadOld);
    EXPECT_TRUE(made.PtIn(45, 45));
    EXPECT_FALSE(made.PtIn(60, 60));
    canvas.SetDevice(nullptr);
}

// A box that continues from the line before has an open start, and one that goes on to the next
// line has an open end. Each open end removes one side's fill: four quads, then three, then two.
TEST_F(BlockDrawingTest, AnInlineBoxHasNoSideBorderWhereItGoesOnAcrossALine) {
    const struct {
        bool openStart, openEnd;
        size_t quads;
    } cases[] = {{false, false, 4}, {true, false, 3}, {true, true, 2}};
    for (const auto& c : cases) {
        TRecordingDC dc(200, 200);
        TCanvas canvas;
        canvas.SetDevice(&dc);
        ThtBorderRec box;
        box.BRect = Rect(20, 20, 60, 40);
        box.OpenStart = c.openStart;
        box.OpenEnd = c.openEnd;
        // These loops rely on each side's width, style and colour indices being contiguous from
        // the top entry to the left entry.
        for (int i = BorderTopWidth; i <= BorderLeftWidth; ++i) box.MargArray[i] = 2;
        for (int i = BorderTopStyle; i <= BorderLeftStyle; ++i) box.MargArray[i] = bssSolid;
        for (int i = BorderTopColor; i <= BorderLeftColor; ++i) box.MargArray[i] = clRed;
        box.MargArray[BackgroundColor] = clYellow;
        // The background fill is BRect (20, 20, 60, 40) moved 5 right and 10 up, giving 25 10 65
        // 30.
        box.DrawTheBorder(&canvas, 5, 10, 0);
        EXPECT_EQ(dc.Calls("FillRgn").size(), c.quads);
        const auto fills = dc.Calls("FillRect");
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].rfind("FillRect 25 10 65 30", 0), 0u) << fills[0];
        // An open start also sets the box's own left border style to none.
        EXPECT_EQ(box.MargArray[BorderLeftStyle], c.openStart ? bssNone : bssSolid);
        canvas.SetDevice(nullptr);
    }
}

TEST_F(BlockDrawingTest, RaisedColoursFollowThePrinterAndThePage) {
    TDocFixture fx;
    // Both outputs start at 1, which matches none of the expected colours, so an output left unset
    // fails the checks.
    TColor light = 1, dark = 1;
    fx.doc->BackGround = clWhite;
    GetRaisedColors(fx.doc.get(), &fx.canvas, light, dark);
    EXPECT_EQ(light, RGB(192, 192, 192));
    EXPECT_EQ(dark, ThemedColor(clBtnShadow, true));
    fx.doc->BackGround = clBlack;
    GetRaisedColors(fx.doc.get(), &fx.canvas, light, dark);
    EXPECT_EQ(light, ThemedColor(clBtnHighlight, true));

    // A one-bit-per-pixel printer with mono-black printing on makes both raised colours black, and
    // likewise all four entries of the array.
    TDeviceCaps mono;
    mono.BitsPixel = 1;
    TRecordingDC printer(100, 100, mono);
    TCanvas canvas;
    canvas.SetDevice(&printer);
    fx.doc->Printing = true;
    fx.doc->PrintMonoBlack = true;
    GetRaisedColors(fx.doc.get(), &canvas, light, dark);
    EXPECT_EQ(light, clBlack);
    EXPECT_EQ(dark, clBlack);
    EXPECT_EQ(GetRaisedColorArray(fx.doc.get(), &canvas, true), htColors(clBlack, clBlack, clBlack, clBlack));
    canvas.SetDevice(nullptr);
}

}  // namespace
