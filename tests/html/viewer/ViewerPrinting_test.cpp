// The viewer's printing: the page geometry, the page loop on a document whose
// pages the test decides (printed on the recording test printer), page
// counts and off-screen pictures, and real documents printed into PDF files
// read back with poppler.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "html/layout/Document.h"
#include "html/layout/GifBuilder.h"
#include "html/layout/ImageFiles.h"
#include "html/text/Lengths.h"
#include "html/viewer/HtmlViewer.h"
#include "html/viewer/MetaFilePrinter.h"
#include "html/viewer/PrinterFixture.h"
#include "html/viewer/ViewerFixture.h"
#include "html/viewer/ViewerPrinting.h"
#include "platform/core/x509/X509Fixtures.h"
#include "platform/core/x509/ZrX509.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Metafile.h"
#include "platform/runtime/Utf16.h"
#include "support/TempDir.h"

namespace {

// ---- page geometry

struct GeometryCase {
    // Each case gives the page metrics, the margins in centimetres and the logical units per inch.
    // The d fields are device pixels and the l fields logical units, as the top-margin test shows
    // (1 cm is 118 of the first and 37 of the second).
    const char* name;
    ThtPageMetrics metrics;
    ThtPrintMargins margins;
    // Logical units per inch. A print scale of 2 is written here as 192, which is what
    // PrintPixelsPerInch(96, 2) returns.
    int sppi;
    // Worked case 1: 2 cm at 300 dpi rounds to 236 pixels. Less the 50-pixel border, MLd is 186.
    // The A4 paper width of 2480 less two margins of 236 gives a Wd of 2008, and 2008 × 96 / 300 =
    // 642.56 gives a Wl of 642.
    int MLd, MLl, Wd, Wl, MTd, MTl, Hd, Hl;
};

// A4 at 300 dpi with a 50-pixel unprintable border, and at 600 dpi without one.
constexpr ThtPageMetrics A4at300{2380, 3408, 2480, 3508, 50, 50, 300, 300};
// Paper and printable area are the same size here, so the margins are counted from the paper's
// edge.
constexpr ThtPageMetrics A4at600{4961, 7016, 4961, 7016, 0, 0, 600, 600};

TEST(PageGeometry, FollowsPaperMarginsAndScale) {
    // Last case: 1 cm at 300 dpi is 118 pixels, which is 68 past the 50-pixel border, so MTd is
    // 68. 0.1 cm is 12 pixels and lies inside the border, and −1 is below 0. Both give 0, and the
    // width is the whole printable 2380.
    const GeometryCase cases[] = {
        {"A4 300 dpi, 2 cm", A4at300, {2, 2, 2, 2}, 96, 186, 59, 2008, 642, 186, 59, 3036, 971},
        {"print scale 2 fits twice as much", A4at300, {2, 2, 2, 2}, 192, 186, 119, 2008, 1285, 186, 119, 3036, 1943},
        {"A4 600 dpi", A4at600, {2, 2, 2, 2}, 96, 472, 75, 4017, 642, 472, 75, 6072, 971},
        // Margins inside the unprintable border or below 0 start at the printable edge.
        {"margins inside the border", A4at300, {0.1, -1, 1, 3}, 96, 0, 0, 2380, 761, 68, 21, 3036, 971},
    };
    // SCOPED_TRACE names the failing case in every assertion below it.
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ThtPageGeometry g = PageGeometry(c.metrics, c.margins, c.sppi);
        EXPECT_EQ(g.MLd, c.MLd);
        EXPECT_EQ(g.MLl, c.MLl);
        EXPECT_EQ(g.Wd, c.Wd);
        EXPECT_EQ(g.Wl, c.Wl);
        EXPECT_EQ(g.MTd, c.MTd);
        EXPECT_EQ(g.MTl, c.MTl);
        EXPECT_EQ(g.Hd, c.Hd);
        EXPECT_EQ(g.Hl, c.Hl);
        EXPECT_EQ(g.ARect.Left, c.MLl);
        EXPECT_EQ(g.ARect.Bottom, c.MTl + c.Hl);
        // The clip's right edge lies two pixels past the text's right edge and is never past
        // PageWidth.
        EXPECT_EQ(g.MarginClip.Right, std::min(c.metrics.PageWidth, c.Wd + c.MLd + 2));
        // The clip's bottom is the text's bottom, capped at PageHeight.
        EXPECT_EQ(g.MarginClip.Bottom, std::min(c.metrics.PageHeight, c.MTd + c.Hd));
    }
}

TEST(PageGeometry, MarginsThatLeaveNoRoomRaise) {
    // A4 is 21 cm wide, and 15 + 10 cm of margins leave no width.
    EXPECT_THROW(PageGeometry(A4at300, {15, 10, 2, 2}, 96), EIllegalArgument);
    // 20 + 10 cm of margins are taller than A4's 29.7 cm, which leaves no height.
    EXPECT_THROW(PageGeometry(A4at300, {2, 2, 20, 10}, 96), EIllegalArgument);
    // Default-constructed metrics give no page to lay out at all.
    EXPECT_THROW(PageGeometry(ThtPageMetrics{}, {2, 2, 2, 2}, 96), EIllegalArgument);
    const ThtPageGeometry g = PageGeometry(A4at300, {2, 2, 2, 2}, 96);
    // Moving a valid top margin 30 cm down leaves no text height, so the shift raises too.
    EXPECT_THROW(ShiftTopMargin(g, 30, A4at300), EIllegalArgument);
}

TEST(PageGeometry, TopMarginMovedByAnEvent) {
    const ThtPageGeometry ref = PageGeometry(A4at300, {2, 2, 2, 2}, 96);
    const ThtPageGeometry g = ShiftTopMargin(ref, 1.0, A4at300);  // 1 cm: 118 device pixels, 37 logical
    EXPECT_EQ(g.MTd, ref.MTd + 118);
    EXPECT_EQ(g.MTl, ref.MTl + 37);
    EXPECT_EQ(g.Hd, ref.Hd - 118);
    EXPECT_EQ(g.Hl, ref.Hl - 37);
    EXPECT_EQ(g.ARect.Top, g.MTl);
    // Only the top moves, and the text's bottom edge stays where it was.
    EXPECT_EQ(g.ARect.Bottom, ref.ARect.Bottom);
}

TEST(PageGeometry, LogicalUnitsPerInchRoundHalfToEven) {
    EXPECT_EQ(PrintPixelsPerInch(96, 1), 96);
    EXPECT_EQ(PrintPixelsPerInch(96, 2), 192);
    EXPECT_EQ(PrintPixelsPerInch(96, 0.125), 12);
    EXPECT_EQ(PrintPixelsPerInch(100, 1.005), 100);   // 100.5
    EXPECT_EQ(PrintPixelsPerInch(96, 1.015625), 98);  // 97.5
    // A zero scale gives one unit per inch, never zero.
    EXPECT_EQ(PrintPixelsPerInch(96, 0), 1);
}

// ---- the page loop

struct DrawCall {
    // One record per Draw call: the copy's YOff at that moment, the X passed in, the text
    // rectangle, and the canvas window origin.
    int YOff, X;
    TRect R;
    TPoint Origin;
};

// Shared through a shared_ptr by the viewer and every print copy it makes, so the log outlives any
// one copy.
struct PageLog {
    std::vector<DrawCall> Draws;
    // The width that each DoLogic call was asked to lay out at.
    std::vector<int> LayoutWidths;
};

// A print copy whose layout is Total high and ContentWidth wide; each draw
// ends the page at the text rectangle's bottom (or never below Stuck).
class PagedDocument : public ThtDocument {
public:
    PagedDocument(ThtDocumentOwner* Owner, std::shared_ptr<PageLog> Log, int Total, int ContentWidth, int Stuck)
        : ThtDocument(Owner, nullptr), FLog(std::move(Log)), FTotal(Total), FContentWidth(ContentWidth), FStuck(Stuck) {
    }
    // Reports the scroll width as the larger of the given width and ContentWidth. A ContentWidth
    // above the text width therefore makes the document wider than a sheet. The returned Total is
    // the document's height.
    int32_t DoLogic(TCanvas*, int32_t, int32_t Width, int32_t, int32_t, int32_t& ScrollWidth, int32_t&) override {
        FLog->LayoutWidths.push_back(Width);
        ScrollWidth = std::max(Width, FContentWidth);
        return FTotal;
    }
    // Ends the page at the text rectangle's bottom in document rows. On the first page, YOff is
    // −MTl and the bottom is MTl + Hl, so PageBottom is Hl.
    int32_t Draw(TCanvas* Canvas, const TRect& ARect, int32_t, int32_t X, int32_t Y, int32_t, int32_t) override {
        PageBottom = YOff + ARect.Bottom;
        // With Stuck set, every page ends at or above it. Once the pages reach Stuck, a page ends
        // where it began, and the loop sees no progress.
        if (FStuck > 0) PageBottom = std::min(PageBottom, FStuck);
        // The window origin shows how far a sheet is shifted sideways into the document.
        FLog->Draws.push_back({YOff, X, ARect, Canvas->Handle()->GetWindowOrg()});
        // Returns Y unchanged. The page's end is carried by PageBottom alone.
        return Y;
    }

private:
    std::shared_ptr<PageLog> FLog;
    int FTotal, FContentWidth, FStuck;
};

class PagedViewer : public THtmlViewer {
public:
    explicit PagedViewer(TComponent* AOwner) : THtmlViewer(AOwner) {
        // The screen document needs a section to be printed at all.
        SectionList()->Add(std::make_unique<viewertest::FixedSection>(SectionList(), 0), 0);
        // With no margin height, the offsets the tests expect come from the paper margins alone,
        // for example the first draw's YOff of −MTl.
        SetMarginHeight(0);
    }
    // Read when a print copy is made, so a test sets these before calling Print.
    std::shared_ptr<PageLog> Log = std::make_shared<PageLog>();
    // Stuck 0 means no cap, because Draw applies it only when it is above 0.
    int Total = 500, ContentWidth = 0, Stuck = 0;

protected:
    // Every job gets a fresh PagedDocument built from the current Total, ContentWidth and Stuck.
    std::unique_ptr<ThtDocument> CreatePrintCopy() override {
        return std::make_unique<PagedDocument>(this, Log, Total, ContentWidth, Stuck);
    }
};

// On the 600-dpi Letter test printer with 2 cm margins at 96 logical units
// per inch, the text is 664 × 904 logical units at (51, 59).
constexpr int Wl = 664, Hl = 904, MLl = 51, MTl = 59;

class ViewerPrinting : public printertest::PrinterFixture {
protected:
    void SetUp() override {
        PrinterFixture::SetUp();
        // Fixes the screen at 96 per inch so the logical units match Wl, Hl, MLl and MTl. TearDown
        // puts the old value back.
        FOldPPI = SetScreenPixelsPerInch(96);
        form = CreateComponent<TForm>(Application);
        v = new PagedViewer(form);
        v->SetParent(form);
    }
    void TearDown() override {
        form->Free();
        SetScreenPixelsPerInch(FOldPPI);
        PrinterFixture::TearDown();
    }
    std::vector<int> headerPages;
    // Records the page number of each header call, which shows which sheets the header bands were
    // drawn for.
    void countHeaders() {
        v->SetOnPrintHeader([this](TObject*, TCanvas*, int Page, int, int, bool&) { headerPages.push_back(Page); });
    }
    TForm* form = nullptr;
    PagedViewer* v = nullptr;

private:
    int FOldPPI = 96;
};

TEST_F(ViewerPrinting, OnePagePrintsOneSheetInAJobOfItsOwn) {
    countHeaders();
    int printed = 0;
    v->SetOnPrinted([&](TObject*) { ++printed; });
    // 9999 as the last page stands for "to the end".
    v->Print(1, 9999);
    EXPECT_EQ(Log->Titles.size(), 1u);
    EXPECT_EQ(Log->PagesStarted, 1);
    EXPECT_EQ(Log->Finished, 1);
    EXPECT_EQ(v->PrintPage(), 1);
    EXPECT_EQ(v->LastPagesPrinted(), 1);
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(headerPages, std::vector<int>{1});
    // Existing comment.
    ASSERT_EQ(v->Log->LayoutWidths, std::vector<int>{Wl});  // laid out once, at the text width
    ASSERT_EQ(v->Log->Draws.size(), 1u);
    EXPECT_EQ(v->Log->Draws[0].X, MLl);
    // The document's row 0 lands at the top margin.
    EXPECT_EQ(v->Log->Draws[0].YOff, -MTl);
    EXPECT_EQ(v->Log->Draws[0].R.Bottom, MTl + Hl);
}

TEST_F(ViewerPrinting, PagesBeforeTheRangeAreDrawnOutOfSightOnTheFirstSheet) {
    countHeaders();
    // Existing comment.
    v->Total = 2 * Hl + 100;  // three pages
    // Page 1 is still drawn so that the loop learns where page 2 starts. It is drawn at an X three
    // text widths to the right, outside the clip, onto the one sheet that is started.
    v->Print(2, 2);
    EXPECT_EQ(Log->PagesStarted, 1);
    EXPECT_EQ(Log->Finished, 1);
    // LastPagesPrinted is the number of the last page printed, 2 here, not the count of sheets,
    // which is 1.
    EXPECT_EQ(v->LastPagesPrinted(), 2);
    ASSERT_EQ(v->Log->Draws.size(), 2u);
    EXPECT_EQ(v->Log->Draws[0].X, 3 * Wl + MLl);  // page 1, outside the clip
    EXPECT_EQ(v->Log->Draws[1].X, MLl);
    // Page 2 starts at document row Hl, where page 1 ended, less the top margin.
    EXPECT_EQ(v->Log->Draws[1].YOff, Hl - MTl);
    // Page 1's bands would land on page 2's sheet.
    EXPECT_EQ(headerPages, std::vector<int>{2});
}

TEST_F(ViewerPrinting, ARangePastTheLastPageAbortsTheJob) {
    v->Total = Hl + 100;  // two pages
    // The loop starts a sheet, finds only two pages, and aborts rather than finishing.
    v->Print(3, 3);
    EXPECT_EQ(Log->Aborted, 1);
    EXPECT_EQ(Log->Finished, 0);
    EXPECT_EQ(Log->PagesStarted, 1);
    EXPECT_EQ(v->LastPagesPrinted(), 0);  // nothing was printed

    // The last page exactly in range is printed.
    v->Print(2, 5);
    // The Log counters add up across the Print calls in a test, so Aborted stays at 1 while this
    // job finishes.
    EXPECT_EQ(Log->Finished, 1);
    EXPECT_EQ(Log->Aborted, 1);
}

TEST_F(ViewerPrinting, AWideDocumentTakesSheetsSideBySide) {
    // 996 units against a text width of 664 need a second sheet to the right.
    v->ContentWidth = Wl + Wl / 2;
    v->Print(1, 9999);
    EXPECT_EQ(Log->PagesStarted, 2);
    ASSERT_EQ(v->Log->Draws.size(), 2u);
    EXPECT_EQ(v->Log->Draws[0].Origin.X, 0);
    // The second sheet shows the document shifted one text width left, through the window origin.
    EXPECT_EQ(v->Log->Draws[1].Origin.X, Wl);
    EXPECT_EQ(v->Log->Draws[1].R.Left, MLl + Wl);

    v->Log->Draws.clear();
    // PagesStarted counts on from the first job: 2 before, plus one sheet now.
    v->SetPrintMaxHPages(1);  // the right part is cut
    v->Print(1, 9999);
    EXPECT_EQ(Log->PagesStarted, 3);
    EXPECT_EQ(v->Log->Draws.size(), 1u);
}

TEST_F(ViewerPrinting, MarginBandsAreErasedAndTheBackgroundPrintedOnRequest) {
    v->SetDefBackground(TColor(0x00FF00));
    v->SetHtOptions(v->HtOptions() | htoSet(htPrintBackground));
    std::vector<std::string> fills, rectangles;
    // The footer runs while the job is open, so the calls recorded so far can be read from the
    // current job.
    v->SetOnPrintFooter([&](TObject*, TCanvas*, int, int, int, bool&) {
        fills = Log->Jobs.back()->Calls("FillRect");
        rectangles = Log->Jobs.back()->Calls("Rectangle");
    });
    v->Print(1, 9999);
    // The text rectangle is (MLl, MTl, MLl + Wl, MTl + Hl) = (51, 59, 715, 963), filled in the
    // paint panel's colour printed as an unsigned number.
    const std::string text = "FillRect 51 59 715 963 " + std::to_string(int64_t(uint32_t(v->PaintPanel()->Color())));
    EXPECT_NE(std::find(fills.begin(), fills.end(), text), fills.end()) << ::testing::PrintToString(fills);
    // Above the text, and below its last line to the text's bottom.
    EXPECT_NE(std::find(rectangles.begin(), rectangles.end(), "Rectangle 51 0 716 57"), rectangles.end())
        << ::testing::PrintToString(rectangles);
    // A one-unit band from the text's bottom row at 963 down to 964.
    EXPECT_NE(std::find(rectangles.begin(), rectangles.end(), "Rectangle 51 963 716 964"), rectangles.end());
}

TEST_F(ViewerPrinting, PrintScaleTwoLaysOutTwiceAsMuchPerLine) {
    v->SetPrintScale(2);
    v->Print(1, 9999);
    // 192 logical units per inch: the text is 1329 units wide, 1809 high.
    EXPECT_EQ(v->Log->LayoutWidths, std::vector<int>{1329});
    ASSERT_EQ(v->Log->Draws.size(), 1u);
    // 1809 is the text height at 192 units per inch.
    EXPECT_EQ(v->Log->Draws[0].R.Bottom - v->Log->Draws[0].R.Top, 1809);
}

TEST_F(ViewerPrinting, ATopMarginChangedInTheHeaderMovesTheFollowingPages) {
    v->Total = 3 * Hl;
    v->SetOnPrintHeader([&](TObject*, TCanvas*, int Page, int, int, bool&) {
        // The new margin is 1 cm below the default 2 cm and takes effect from the next page.
        if (Page == 1) v->SetPrintMarginTop(3.0);
    });
    v->Print(1, 9999);
    ASSERT_GE(v->Log->Draws.size(), 2u);
    const DrawCall& second = v->Log->Draws[1];
    EXPECT_EQ(second.R.Top, MTl + 37);  // 1 cm lower
    EXPECT_EQ(second.R.Bottom, MTl + Hl);
    // Page 2 still starts at document row Hl. Only its position on the sheet moved down.
    EXPECT_EQ(second.YOff, Hl - (MTl + 37));
    // The margin set from the header lasts only for the job.
    EXPECT_EQ(v->PrintMarginTop(), 2.0);  // put back after the job
}

TEST_F(ViewerPrinting, APageThatMakesNoProgressEndsTheJob) {
    v->Total = 1000000;
    v->Stuck = 300;
    // Page 1 ends at row 300 because of Stuck. Page 2 also ends at 300, makes no progress, and
    // ends the job as a finished one, not an aborted one.
    v->Print(1, 9999);
    EXPECT_EQ(v->LastPagesPrinted(), 2);
    EXPECT_EQ(Log->Finished, 1);
}

TEST_F(ViewerPrinting, StoppingAndWrongPrintersAreSaid) {
    bool stopFirst = true;
    int printed = 0;
    // Stopping from OnPrinting opens no job and skips OnPrinted.
    v->SetOnPrinting([&](TObject*, bool& Stop) { Stop = stopFirst; });
    v->SetOnPrinted([&](TObject*) { ++printed; });
    v->Print(1, 9999);
    EXPECT_TRUE(Log->Titles.empty());
    EXPECT_EQ(printed, 0);

    // A null printer raises.
    EXPECT_THROW(v->Print(nullptr, 1, 1, ppSinglePrint), EIllegalArgument);
    TvwPrinter device;
    try {
        // A preview on a TvwPrinter raises, and the message names that class.
        v->Print(&device, 1, 1, ppPreview);
        FAIL() << "a preview on the system printer";
    } catch (const EIllegalArgument& e) {
        EXPECT_NE(std::string(e.what()).find("TvwPrinter"), std::string::npos) << e.what();
    }
    EXPECT_THROW(v->Print(&device, 1, 1, ppNoOutput), EIllegalArgument);

    // Margins that leave no room: nothing comes out, the margin is as it was.
    stopFirst = false;
    // 30 cm of left margin is wider than the paper.
    v->SetPrintMarginLeft(30);
    EXPECT_THROW(v->Print(1, 9999), EIllegalArgument);
    EXPECT_EQ(Log->Finished, 0);
    // The failed job leaves the property as the test set it.
    EXPECT_EQ(v->PrintMarginLeft(), 30);
}

TEST_F(ViewerPrinting, StopFromThePageEventFinishesThePage) {
    v->Total = 10 * Hl;
    std::vector<int> events;
    v->OnPageEvent = [&](TObject*, int Page, bool& Stop) {
        events.push_back(Page);
        if (Page == 2) Stop = true;
    };
    v->Print(1, 9999);
    // The events come as 0, 1, 1, 2. Setting Stop at page 2 still finishes that page: two sheets
    // and a finished job.
    EXPECT_EQ(events, (std::vector<int>{0, 1, 1, 2}));
    EXPECT_EQ(v->LastPagesPrinted(), 2);
    EXPECT_EQ(Log->PagesStarted, 2);
    EXPECT_EQ(Log->Finished, 1);
}

TEST_F(ViewerPrinting, LoadsAskedWhilePrintingAreRefused) {
    v->Total = 3 * Hl;
    v->OnPageEvent = [&](TObject*, int Page, bool&) {
        // A load asked for from inside the page loop is refused.
        if (Page > 0) v->LoadFromString(u"<p>другий");
    };
    v->Print(1, 9999);
    EXPECT_EQ(v->LastPagesPrinted(), 3);
    // The refused load left no source, and the viewer is not left processing.
    EXPECT_TRUE(v->DocumentSource().empty());
    EXPECT_FALSE(v->IsProcessing());
}

TEST_F(ViewerPrinting, PageCountsDrawNothingAndLeaveThePageEvent) {
    v->Total = 2 * Hl + 100;
    int events = 0;
    v->OnPageEvent = [&](TObject*, int, bool&) { ++events; };
    double ratio = 0;
    // 2 × Hl + 100 rows at Hl a page make three pages. Counting runs no page events and opens no
    // printer job.
    EXPECT_EQ(v->NumPrinterPages(ratio), 3);
    EXPECT_EQ(events, 0);
    // The handler is still set after counting.
    ASSERT_TRUE(v->OnPageEvent);
    EXPECT_DOUBLE_EQ(ratio, 1.0);
    EXPECT_TRUE(Log->Titles.empty());  // no job on the printer

    // Recorded pages, one per page, with the layout's size.
    TMetaFilePrinter recorder(nullptr);
    int w = 0, h = 0;
    // w and h report the layout's size: the text width and the document's full height.
    EXPECT_EQ(v->NumPrinterPages(&recorder, w, h), 3);
    EXPECT_EQ(w, Wl);
    EXPECT_EQ(h, 2 * Hl + 100);
    EXPECT_EQ(recorder.GetMetaFile(2)->Width(), 4800);
    EXPECT_EQ(events, 0);
    // Calls the kept handler directly with a temporary bool, which shows it still works after both
    // counts.
    v->OnPageEvent(v, 0, *std::make_unique<bool>().get());
    EXPECT_EQ(events, 1);

    // Wider than the text: the ratio in steps of a logical unit.
    v->ContentWidth = Wl + Wl / 2;
    v->NumPrinterPages(ratio);
    EXPECT_NEAR(ratio, 1.5, 1.0 / 96 + 1e-9);
}

TEST_F(ViewerPrinting, OpenPrintCollectsPrintsIntoOneJob) {
    // Between OpenPrint and ClosePrint, each Print adds its pages to the same job.
    v->OpenPrint();
    v->Print(1, 9999);
    v->Print(1, 9999);
    EXPECT_EQ(Log->Titles.size(), 1u);
    EXPECT_EQ(Log->PagesStarted, 2);
    EXPECT_EQ(Log->Finished, 0);
    v->ClosePrint();
    EXPECT_EQ(Log->Finished, 1);

    v->OpenPrint();
    v->Print(1, 9999);
    // AbortPrint aborts the open job instead of finishing it.
    v->AbortPrint();
    EXPECT_EQ(Log->Aborted, 1);
}

TEST_F(ViewerPrinting, OffscreenPicturesHaveLimits) {
    // Height 4000 passes and 4001 raises. A width of 70000, or 20000 at height 4000, raises too.
    // The metafile has the same height limit.
    EXPECT_NE(v->MakeBitmap(0, 200, 200, 4000), nullptr);
    EXPECT_THROW(v->MakeBitmap(0, 200, 200, 4001), EExcessiveSizeError);
    EXPECT_THROW(v->MakeBitmap(0, 200, 70000, 100), EExcessiveSizeError);
    EXPECT_THROW(v->MakeBitmap(0, 200, 20000, 4000), EExcessiveSizeError);
    EXPECT_THROW(v->MakeMetaFile(0, 200, 200, 4001), EExcessiveSizeError);
    // With no document loaded, the full display size is zero wide.
    EXPECT_EQ(v->FullDisplaySize(0).cx, 0);
}

// ---- real documents

class RealViewer : public viewertest::ViewerTest {
protected:
    THtmlViewer* makeReal() {
        auto* r = new THtmlViewer(form);
        r->SetParent(form);
        r->SetBounds(0, 0, 400, 300);
        // White background and zero margins put the page's content at (0, 0) of every picture.
        r->SetDefBackground(clWhite);
        r->SetMarginHeight(0);
        r->SetMarginWidth(0);
        return r;
    }
};

// Reads a 24-bit scan line stored blue, green, red, and builds a TColor with red in the low byte.
// A blue pixel stored as FF 00 00 becomes 0xFF0000.
TColor pixel(TBitmap& B, int X, int Y) {
    const uint8_t* row = B.ScanLine(Y);
    return TColor(row[3 * X + 2] | (row[3 * X + 1] << 8) | (row[3 * X] << 16));
}

// A w x h GIF of one frame: the left half in Left (0xRRGGBB), the right
// half in Right, or transparent when RightTransparent.
std::string halvesGif(int W, int H, uint32_t Left, uint32_t Right, bool RightTransparent) {
    giftest::Image im;
    im.width = W;
    im.height = H;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) im.pixels.push_back(x < W / 2 ? 0 : 1);
    giftest::Builder b;
    // The palette gives index 0 Left and index 1 Right.
    b.header(W, H, {Left, Right});
    if (RightTransparent) b.gce(0, 0, 1);
    b.image(im).trailer();
    return b.bytes;
}

// How many pixels of the picture have the colour.
int countPixels(TBitmap& B, TColor C) {
    int n = 0;
    // Masks to the low 24 bits. In TColor's order, 0x0000FF is red and 0xFF0000 is blue.
    for (int y = 0; y < B.Height(); ++y)
        for (int x = 0; x < B.Width(); ++x) n += (B.Canvas()->Pixel(x, y) & 0xFFFFFF) == C;
    return n;
}

// Off-screen pictures are drawn from the print copy: every picture of a
// section is in it, and a GIF's transparent colour shows the page beneath.
TEST_F(RealViewer, PicturesOfTheCopyAreAllThereAndKeepTheirTransparency) {
    zrxtest::TempDir dir;
    zrxtest::writeFile(dir.file("red.gif"), halvesGif(20, 20, 0xFF0000, 0xFF0000, false));
    zrxtest::writeFile(dir.file("key.gif"), halvesGif(20, 20, 0x0000FF, 0x000000, true));
    THtmlViewer* r = makeReal();
    // White text on green: nothing of the page is black.
    r->LoadFromString(
        u"<body style='margin:0;background:#00ff00;color:#ffffff'>text <img src='red.gif'> more "
        u"<img src='red.gif'>"
        u" and <img src='key.gif'> end</body>",
        zrx_utf8::toUtf16(dir.file("page.htm")));
    // The top 60 rows of the page, at 400 wide.
    std::unique_ptr<TBitmap> b = r->MakeBitmap(0, 400, 400, 60);
    ASSERT_NE(b, nullptr);
    // Two 20 × 20 red pictures give 800 pixels.
    EXPECT_EQ(countPixels(*b, TColor(0x0000FF)), 2 * 400);  // both red pictures
    // The key's blue left half is 10 × 20, which gives 200 pixels.
    EXPECT_EQ(countPixels(*b, TColor(0xFF0000)), 200);      // the blue half of the key
    // The right half's palette colour is black, so any black pixel would mean the transparency was
    // lost.
    EXPECT_EQ(countPixels(*b, clBlack), 0);                 // its transparent half shows the green

    // On screen the same.
    TBitmap screen(400, 60);
    r->PaintDocument(screen.Canvas(), TRect{0, 0, 400, 60});
    screen.ReleaseCanvas();
    EXPECT_EQ(countPixels(screen, TColor(0x0000FF)), 2 * 400);
    EXPECT_EQ(countPixels(screen, TColor(0xFF0000)), 200);
    EXPECT_EQ(countPixels(screen, clBlack), 0);
}

// A picture with alpha blends over what lies under it (a cell's colour, a
// block's) in the off-screen picture and on paper exactly as on screen,
// never over white.
TEST_F(RealViewer, APictureWithAlphaBlendsOverItsCellOffScreenAndOnPaperAsOnScreen) {
    zrxtest::TempDir dir;
    QImage half(40, 20, QImage::Format_ARGB32);
    // Half-transparent blue, 40 × 20.
    half.fill(qRgba(0, 0, 255, 128));
    zrxtest::writeFile(dir.file("half.png"), imagetest::encode(half, "PNG"));
    THtmlViewer* r = makeReal();
    r->LoadFromString(
        u"<body style='margin:0'><table cellspacing=0 cellpadding=0><tr><td bgcolor='#ff0000'>"
        u"<img src='half.png'></td></tr></table>"
        u"<div style='background:#00ff00;width:40px'><img src='half.png'></div></body>",
        zrx_utf8::toUtf16(dir.file("page.htm")));
    TBitmap screen(400, 60);
    r->PaintDocument(screen.Canvas(), TRect{0, 0, 400, 60});
    screen.ReleaseCanvas();
    // Row 10 lies in the table cell's picture and row 30 in the green block's picture, which
    // starts 20 rows lower.
    const TColor onRed = screen.Canvas()->Pixel(20, 10), onGreen = screen.Canvas()->Pixel(20, 30);
    EXPECT_NE(onRed, onGreen);
    // Blue half over red and over green: no white in either.
    for (const TColor c : {onRed, onGreen}) {
        // Blue, taken from the high byte, stays above 100 and red, from the low byte, below 200 in
        // both samples.
        EXPECT_GT(c >> 16 & 255, 100) << std::hex << c;
        EXPECT_LT(c & 255, 200) << std::hex << c;
    }
    std::unique_ptr<TBitmap> off = r->MakeBitmap(0, 400, 400, 60);
    ASSERT_NE(off, nullptr);
    // The off-screen picture matches the screen pixel for pixel at both samples.
    EXPECT_EQ(pixel(*off, 20, 10), onRed);
    EXPECT_EQ(pixel(*off, 20, 30), onGreen);

    // On paper, the sheet played at the size of the page on screen.
    r->SetHtOptions(r->HtOptions() | htoSet(htPrintTableBackground) | htoSet(htPrintBackground));
    TMetaFilePrinter printer(nullptr);
    ASSERT_GE(r->Print(&printer, 1, 1, ppPreview), 1);
    TMetafile* sheet = printer.GetMetaFile(0);
    // Played at an eighth of the sheet's size, as the comment above says.
    TBitmap played(sheet->Width() / 8, sheet->Height() / 8);
    // Starts from white, so anything the sheet leaves unpainted reads as white.
    played.Canvas()->Handle()->PatBlt(0, 0, played.Width(), played.Height(), WHITENESS);
    sheet->Play(played.Canvas()->Handle(), TRect{0, 0, played.Width(), played.Height()});
    played.ReleaseCanvas();
    // Each channel within 3 counts as the same colour.
    auto near = [](TColor a, TColor b) {
        for (int shift : {0, 8, 16})
            if (std::abs((a >> shift & 255) - (b >> shift & 255)) > 3) return false;
        return true;
    };
    int blended = 0, overWhite = 0;
    for (int y = 0; y < played.Height(); ++y)
        for (int x = 0; x < played.Width(); ++x) {
            const TColor c = played.Canvas()->Pixel(x, y);
            blended += near(c, onRed);
            // Half-transparent blue over white.
            overWhite += near(c, RGB(127, 127, 255));
        }
    EXPECT_GT(blended, 20) << "the picture over its cell";
    EXPECT_EQ(overWhite, 0) << "the picture over white";
}

TEST_F(RealViewer, MakeBitmapDrawsThePageFromItsTop) {
    THtmlViewer* r = makeReal();
    r->LoadFromString(u"<body style='margin:0'><div style='background:#0000ff;height:50px'></div></body>");
    std::unique_ptr<TBitmap> b = r->MakeBitmap(0, 300, 300, 100);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->PixelFormat(), pf24bit);
    // 0xFF0000 is the blue block in scan-line order.
    EXPECT_EQ(pixel(*b, 10, 10), TColor(0xFF0000));
    // Row 80 is below the 50-row block.
    EXPECT_EQ(pixel(*b, 10, 80), clWhite);
    // Starting at row 30, picture row 10 is document row 40, still blue. Picture row 25 is row 55,
    // below the block.
    b = r->MakeBitmap(30, 300, 300, 100);
    EXPECT_EQ(pixel(*b, 10, 10), TColor(0xFF0000));
    EXPECT_EQ(pixel(*b, 10, 25), clWhite);
    // At width 300 the page is the block's 50 rows high.
    EXPECT_EQ(r->FullDisplaySize(300).cy, 50);

    // Paged: each page a metafile of the size asked.
    r->LoadFromString(u"<body style='margin:0'><div style='height:250px'>x</div></body>");
    // 250 rows in pages of 100 give three metafiles.
    std::vector<std::unique_ptr<TMetafile>> pages = r->MakePagedMetaFiles(300, 100);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0]->Width(), 300);
    EXPECT_EQ(pages[2]->Height(), 100);

    r->Clear();
    // After Clear there is nothing to draw, and MakeBitmap returns null.
    EXPECT_EQ(r->MakeBitmap(0, 300, 300, 100), nullptr);
}

// Real viewers printed through the framework's printer into a PDF file.
class PrintToPdf : public viewertest::ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        // Saves the printer's index and output file for TearDown, then sends the output to the PDF
        // in the temporary folder.
        FIndex = Printer()->PrinterIndex();
        FOutput = Printer()->OutputFileName();
        Printer()->SetPrinterIndex(-1);
        Printer()->SetOutputFileName(pdf);
        v = new THtmlViewer(form);
        v->SetParent(form);
        v->SetBounds(0, 0, 600, 400);
    }
    void TearDown() override {
        Printer()->SetPrinterIndex(FIndex);
        Printer()->SetOutputFileName(FOutput);
        ViewerTest::TearDown();
    }
    static std::string run(const std::string& Cmd) {
        std::string out;
        // Reads all of the command's standard output. If the command cannot be started, the result
        // is empty.
        if (FILE* p = popen(Cmd.c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
            pclose(p);
        }
        return out;
    }
    int pageCount() {
        const std::string info = run("pdfinfo '" + pdf + "'");
        const size_t at = info.find("Pages:");
        // Takes the number after "Pages:" in pdfinfo's output, or −1 when the line is missing.
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
    }
    // The text of each page.
    std::vector<std::string> pages() {
        const std::string text = run("pdftotext -layout '" + pdf + "' -");
        std::vector<std::string> result;
        size_t from = 0;
        // pdftotext ends every page with a form feed, so each piece between form feeds is one
        // page.
        for (size_t ff; (ff = text.find('\f', from)) != std::string::npos; from = ff + 1)
            result.push_back(text.substr(from, ff - from));
        return result;
    }
    static int occurrences(const std::string& Text, const std::string& Word) {
        int n = 0;
        // Searching again from at + 1 also counts overlapping matches.
        for (size_t at = Text.find(Word); at != std::string::npos; at = Text.find(Word, at + 1)) ++n;
        return n;
    }
    zrxtest::TempDir dir;
    // Declared after dir, which is built first, so dir.file can name the path.
    const std::string pdf = dir.file("print.pdf");
    THtmlViewer* v = nullptr;

private:
    int FIndex = 0;
    String FOutput;
};

TEST_F(PrintToPdf, EveryLineOnceOnTheCountedPages) {
    std::u16string html = u"<html><head><title>Рядки</title></head><body>";
    for (int i = 1; i <= 200; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "<div>Line L%03dX</div>", i);
        html += zrx_utf8::toUtf16(line);
    }
    v->LoadFromString(html);
    // Counted before printing, to compare against the sheets in the file.
    const int expected = v->NumPrinterPages();
    v->Print(1, 9999);
    ASSERT_GT(expected, 1);
    EXPECT_EQ(pageCount(), expected);
    EXPECT_EQ(v->LastPagesPrinted(), expected);
    std::string all;
    for (const std::string& page : pages()) all += page;
    for (int i = 1; i <= 200; ++i) {
        char word[16];
        std::snprintf(word, sizeof word, "L%03dX", i);
        // Each line exactly once means no line is lost or doubled at a page break.
        EXPECT_EQ(occurrences(all, word), 1) << word;
    }

    // A range: the second page alone.
    v->Print(2, 2);
    EXPECT_EQ(pageCount(), 1);
    // L001X is on page 1, so a print of page 2 alone must not contain it.
    EXPECT_EQ(occurrences(run("pdftotext '" + pdf + "' -"), "L001X"), 0);
}

// Counting pages goes through the content as printing does: a page ends
// above the line or the row that does not fit, also inside a block.
TEST_F(PrintToPdf, TheCountedPagesAreThePrintedSheets) {
    std::string tallLines = "<div style='line-height:400px'>";
    for (int i = 1; i <= 12; ++i) tallLines += "Line " + std::to_string(i) + "<br>";
    std::string rows = "<table border=1><thead><tr><th>H</th></tr></thead>";
    // Forty 70-row rows under a header row.
    for (int i = 1; i <= 40; ++i) rows += "<tr><td style='height:70px'>Row " + std::to_string(i) + "</td></tr>";
    const std::pair<const char*, std::string> documents[] = {
        {"tall lines in a block", tallLines + "</div>"},
        {"a table with a header row", rows + "</table>"},
    };
    for (const auto& [name, html] : documents) {
        v->LoadFromString(zrx_utf8::toUtf16(html));
        const int counted = v->NumPrinterPages();
        v->Print(1, 9999);
        EXPECT_EQ(pageCount(), counted) << name;
        EXPECT_EQ(v->LastPagesPrinted(), counted) << name;
    }
}

TEST_F(PrintToPdf, TableHeaderRowsRepeatOnEveryPage) {
    std::u16string html = u"<table border=1><thead><tr><th>ЗАГОЛОВОК</th><th>Значення</th></tr></thead><tbody>";
    for (int i = 1; i <= 150; ++i) {
        char row[96];
        std::snprintf(row, sizeof row, "<tr><td>R%03dX</td><td>value</td></tr>", i);
        html += zrx_utf8::toUtf16(row);
    }
    v->LoadFromString(html + u"</tbody></table>");
    v->Print(1, 9999);
    const std::vector<std::string> text = pages();
    ASSERT_GT(text.size(), 1u);
    // The header text once on every page means the header row is repeated and not doubled.
    for (size_t i = 0; i < text.size(); ++i) EXPECT_EQ(occurrences(text[i], "ЗАГОЛОВОК"), 1) << "page " << i + 1;
    std::string all;
    for (const std::string& page : text) all += page;
    for (int i = 1; i <= 150; ++i) {
        char word[16];
        std::snprintf(word, sizeof word, "R%03dX", i);
        EXPECT_EQ(occurrences(all, word), 1) << word;
    }
}

// A table wider than the paper prints on sheets side by side: every sheet
// of a page starts from the same place in the table, so each row is on
// paper once in every horizontal slice, beside itself, and the header and
// footer rows on every sheet of their slice.
struct WideTableCase {
    const char* Name;
    int Width;  // of the table, pixels
    bool Head, Foot;
    // Body rows are split over this many tbody groups.
    int Groups;  // row groups the body rows are spread over
    int Rows;
    // The number of sheets each page takes side by side.
    int Slices;  // sheets side by side
    // The range printed in a second pass. 1 to 9999 means the whole job only.
    int From, To;
};

std::u16string wideTable(const WideTableCase& C) {
    std::string html = "<table border=1 cellspacing=0 width=" + std::to_string(C.Width) + ">";
    if (C.Head) html += "<thead><tr><th align=left>HEADL</th><th align=right>HEADR</th></tr></thead>";
    if (C.Foot) html += "<tfoot><tr><td>FOOTL</td><td align=right>FOOTR</td></tr></tfoot>";
    for (int g = 0; g < C.Groups; ++g) {
        html += "<tbody>";
        // Group g gets rows g × Rows / Groups + 1 through (g + 1) × Rows / Groups. For 150 rows in
        // 3 groups that is 1–50, 51–100 and 101–150, with every row in exactly one group.
        for (int r = g * C.Rows / C.Groups + 1; r <= (g + 1) * C.Rows / C.Groups; ++r) {
            char row[96];
            // The left cell's L word lands on the first slice, and the right-aligned R word on the
            // last.
            std::snprintf(row, sizeof row, "<tr><td>L%03dX</td><td align=right>R%03dX</td></tr>", r, r);
            html += row;
        }
        html += "</tbody>";
    }
    return zrx_utf8::toUtf16(html + "</table>");
}

TEST_F(PrintToPdf, EveryRowOfAWideTableOnEverySheetSideBySide) {
    const WideTableCase cases[] = {
        {"neither head nor foot", 1000, false, false, 1, 100, 2, 1, 9999},
        {"head", 1000, true, false, 1, 100, 2, 1, 9999},
        {"foot", 1000, false, true, 1, 100, 2, 1, 9999},
        {"head and foot", 1000, true, true, 1, 100, 2, 1, 9999},
        {"row groups", 1000, true, true, 3, 150, 2, 1, 9999},
        {"three slices", 1700, true, true, 1, 150, 3, 1, 9999},
        {"four slices", 2400, true, true, 1, 150, 4, 1, 9999},
        {"narrower than the paper", 400, true, true, 2, 100, 1, 1, 9999},
        {"a range", 1000, true, true, 1, 150, 2, 3, 6},
        {"a range of four slices", 2400, true, true, 1, 150, 4, 6, 11},
    };
    auto check = [&](const WideTableCase& c) {
        // At least two sheets across, so even the narrow table is allowed to spread and must keep
        // to one slice by itself.
        v->SetPrintMaxHPages(std::max(2, c.Slices));
        v->LoadFromString(wideTable(c));
        const int counted = v->NumPrinterPages();
        ASSERT_GT(counted, 2 * c.Slices);
        // Every page takes a full set of Slices sheets.
        ASSERT_EQ(counted % c.Slices, 0);
        v->Print(1, 9999);
        EXPECT_EQ(pageCount(), counted);
        EXPECT_EQ(v->LastPagesPrinted(), counted);
        const std::vector<std::string> sheets = pages();
        ASSERT_EQ(int(sheets.size()), pageCount());

        // The sheet each row's left and right cell are on, per slice.
        const char* const sides[] = {"L", "R"};
        const int lastSlice = c.Slices - 1;
        for (int r = 1; r <= c.Rows; ++r) {
            int sheetOf[2] = {-1, -1};
            for (int side = 0; side < 2; ++side) {
                char word[16];
                std::snprintf(word, sizeof word, "%s%03dX", sides[side], r);
                for (int s = 0; s < int(sheets.size()); ++s) {
                    const int n = occurrences(sheets[size_t(s)], word);
                    if (n == 0) continue;
                    EXPECT_EQ(n, 1) << word << " sheet " << s + 1;
                    // A second sheet holding the same word means the row was printed twice.
                    EXPECT_EQ(sheetOf[side], -1) << word << " again on sheet " << s + 1;
                    sheetOf[side] = s;
                }
                ASSERT_NE(sheetOf[side], -1) << word << " is on no sheet";
            }
            // Sheets run page by page, Slices at a time. The left cell must be on a page's first
            // slice.
            EXPECT_EQ(sheetOf[0] % c.Slices, 0) << "row " << r;
            // The right cell must be on the same page's last slice. With two slices, L on sheet 0
            // means R on sheet 1.
            EXPECT_EQ(sheetOf[1], sheetOf[0] + lastSlice) << "row " << r;
        }
        for (int s = 0; s < int(sheets.size()); ++s) {
            const int slice = s % c.Slices;
            const std::string side = slice == 0 ? "L" : slice == lastSlice ? "R" : "";
            // Middle slices hold neither the L nor the R cells, so they are not checked for header
            // or footer words.
            if (side.empty()) continue;
            if (c.Head) {
                EXPECT_EQ(occurrences(sheets[size_t(s)], "HEAD" + side), 1) << "sheet " << s + 1;
            }
            if (c.Foot) {
                EXPECT_EQ(occurrences(sheets[size_t(s)], "FOOT" + side), 1) << "sheet " << s + 1;
            }
        }

        // Whole-job cases end here.
        if (c.From == 1 && c.To == 9999) return;
        // A range prints the same sheets as the whole job.
        v->Print(c.From, c.To);
        EXPECT_EQ(pageCount(), c.To - c.From + 1);
        // LastPagesPrinted is the last sheet number of the range, not how many sheets it holds.
        EXPECT_EQ(v->LastPagesPrinted(), c.To);
        const std::vector<std::string> range = pages();
        ASSERT_EQ(int(range.size()), c.To - c.From + 1);
        // Range sheet s − From must read the same as sheet s of the whole job. For range 3 to 6,
        // the first sheet compares to sheets[2].
        for (int s = c.From; s <= c.To; ++s) EXPECT_EQ(range[size_t(s - c.From)], sheets[size_t(s - 1)]) << s;
    };
    for (const WideTableCase& c : cases) {
        SCOPED_TRACE(c.Name);
        check(c);
    }
}

TEST_F(PrintToPdf, HeaderAndFooterBandsOnEveryPage) {
    std::u16string html;
    for (int i = 1; i <= 120; ++i) html += u"<p>текст</p>";
    v->LoadFromString(html);
    std::vector<int> lastPages;
    // Each page's header is a band viewer loaded with HTML for that page. LastPage marks the final
    // page only.
    v->OnPrintHTMLHeader = [&](TObject*, THtmlViewer* Band, int Page, bool LastPage, int&, int&, bool&) {
        Band->LoadFromString(u"<p>ШАПКА " + zrx_utf8::toUtf16(std::to_string(Page)) + u"</p>");
        if (LastPage) lastPages.push_back(Page);
    };
    v->SetOnPrintFooter([&](TObject*, TCanvas* Canvas, int Page, int, int, bool&) {
        // A font with Cyrillic letters, so pdftotext can read the footer text back.
        Canvas->Font()->SetName("DejaVu Sans");
        Canvas->TextOut(40, 10, "ПІДВАЛ " + std::to_string(Page));
    });
    v->Print(1, 9999);
    const std::vector<std::string> text = pages();
    ASSERT_GT(text.size(), 1u);
    for (size_t i = 0; i < text.size(); ++i) {
        EXPECT_EQ(occurrences(text[i], "ШАПКА " + std::to_string(i + 1)), 1) << text[i];
        EXPECT_EQ(occurrences(text[i], "ПІДВАЛ " + std::to_string(i + 1)), 1) << text[i];
    }
    // Only the last page's number was reported with LastPage set.
    EXPECT_EQ(lastPages, std::vector<int>{int(text.size())});
}

// Every picture of a section reaches the paper, not only one at its start.
TEST_F(PrintToPdf, EveryInlinePictureIsPrinted) {
    std::u16string html = u"<p>";
    for (int i = 0; i < 10; ++i) {
        const std::string name = "p" + std::to_string(i) + ".gif";
        // Ten different pictures, so that none is one the PDF shares.
        zrxtest::writeFile(dir.file(name), halvesGif(16, 16, 0x101010 * uint32_t(i + 1), 0xFF0000, false));
        html += u"word " + zrx_utf8::toUtf16(std::to_string(i)) + u" <img src='" + zrx_utf8::toUtf16(name) + u"'> ";
    }
    html += u"</p>";
    v->LoadFromString(html, zrx_utf8::toUtf16(dir.file("page.htm")));
    v->Print(1, 9999);
    ASSERT_EQ(pageCount(), 1);
    const std::string list = run("pdfimages -list '" + pdf + "'");
    int images = 0;
    // Each image line of pdfimages -list contains " image ", so this counts the pictures in the
    // file.
    for (size_t at = list.find(" image "); at != std::string::npos; at = list.find(" image ", at + 1)) ++images;
    // All ten pictures, not only the first of the paragraph.
    EXPECT_EQ(images, 10) << list;
}

// A range that holds no page of the document prints nothing: no file is
// left behind and no page is counted as printed.
TEST_F(PrintToPdf, ARangeWithoutPagesLeavesNoFile) {
    v->LoadFromString(u"<p>one short page</p>");
    // Past the end, zero, reversed, and page 2 of a one-page document.
    const std::pair<int, int> ranges[] = {{20, 30}, {0, 0}, {3, 2}, {2, 2}};
    for (const auto& [from, to] : ranges) {
        // Removes the previous file, so the check sees only this print's output.
        std::remove(pdf.c_str());
        v->Print(from, to);
        EXPECT_FALSE(std::filesystem::exists(pdf)) << from << ".." << to;
        EXPECT_EQ(v->LastPagesPrinted(), 0) << from << ".." << to;
    }
    // The same document still prints its one page.
    v->Print(1, 1);
    EXPECT_EQ(pageCount(), 1);
    EXPECT_EQ(v->LastPagesPrinted(), 1);
}

TEST_F(PrintToPdf, TheProgramsCertificatePage) {
    x509fx::Pki pki;
    TZrX509 ee(pki.ee);
    TCString html;
    // Mode 1 is the page the first test names "certificate-print".
    ee.htmlView(html, 1);
    v->LoadFromString(zrx_utf8::toUtf16(html.str()));
    v->Print(1, 9999);
    ASSERT_GE(pageCount(), 1);
    EXPECT_EQ(pageCount(), v->LastPagesPrinted());
    const std::string text = run("pdftotext '" + pdf + "' -");
    // The certificate's subject name from the fixture must reach the PDF's text.
    EXPECT_NE(text.find("Петренко Иван"), std::string::npos) << text;
}

}  // namespace
