// Font runs and link lists: which run styles a position, italic overhang,
// link states over runs of one link, copies for printing, and the link's tab
// stop surviving a run that merges away.
#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "html/layout/Document.h"
#include "html/layout/FontRuns.h"
#include "html/layout/Sections.h"
#include "html/layout/TabControl.h"
#include "html/text/Properties.h"
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/Graphics.h"

// The Qt application (Forms.h itself cannot be included beside the style
// types: both name an enumerator wsNormal).
void EnsureApplication();

namespace {

using namespace modeltest;

std::unique_ptr<ThtFont> fakeFont(int32_t height, TFontStyles style = 0, TColor color = clBlack) {
    auto f = std::make_unique<ThtFont>();
    f->tmHeight = height;
    f->tmDescent = height / 4;
    f->tmExternalLeading = 2;
    f->tmMaxCharWidth = height;
    f->SetStyle(style);
    f->SetColor(color);
    return f;
}

// Link fonts whose states differ by colour: plain, visited, hover, both.
void giveLinkFonts(TFontObj& run) {
    TProperties link;
    link.FIArray = std::make_unique<TFontInfoArray>();
    const TColor colours[4] = {clRed, clPurple, clBlue, clGreen};
    for (int i = 0; i < 4; ++i) {
        link.FIArray->Ar[size_t(i)].iColor = colours[i];
        link.FIArray->Ar[size_t(i)].iSize = 12;
    }
    run.TakeLinkFonts(&link);
}

// The expected metrics follow from fakeFont: FontHeight 27 is the height 25 plus the external
// leading 2, the descent 6 is 25 / 4, and the overhang is a tenth of the height rounded down, so
// 25 gives 2 and 39 gives 3, while a non-italic replacement font drops it back to 0.
TEST(FontRunsTest, MetricsAndItalicOverhang) {
    TFontObj plain(nullptr, fakeFont(25), 0);
    EXPECT_EQ(plain.FontHeight, 27);
    EXPECT_EQ(plain.Overhang, 0);
    int32_t desc = -1;
    EXPECT_EQ(plain.GetHeight(desc), 27);
    EXPECT_EQ(desc, 6);
    TFontObj italic(nullptr, fakeFont(25, fsSet(fsItalic) | fsSet(fsBold)), 0);
    EXPECT_EQ(italic.GetOverhang(), 2);  // a tenth of the height, rounded down
    italic.ReplaceFont(fakeFont(39, fsSet(fsItalic)));
    EXPECT_EQ(italic.Overhang, 3);
    italic.ReplaceFont(fakeFont(39));
    EXPECT_EQ(italic.Overhang, 0);
}

// Runs start at 0, 5 and 9, and a position belongs to the last run starting at or before it, so 4
// maps to the first run and 9 to the third; the 30-high italic run gives overhang 3. The
// three-argument GetFontObjAt also returns the characters left in that run: 9 - 6 = 3 up to the
// next run, or 12 - 10 = 2 up to the given length for the last run.
TEST(FontRunsTest, RunAtAPosition) {
    TFontList runs;
    const ThtFont* a = runs.Add(std::make_unique<TFontObj>(nullptr, fakeFont(10), 0))->TheFont.get();
    const ThtFont* b = runs.Add(std::make_unique<TFontObj>(nullptr, fakeFont(30, fsSet(fsItalic)), 5))->TheFont.get();
    const ThtFont* c = runs.Add(std::make_unique<TFontObj>(nullptr, fakeFont(20), 9))->TheFont.get();
    struct Case {
        int32_t posn;
        const ThtFont* font;
        int32_t overhang;
    } cases[] = {{0, a, 0}, {4, a, 0}, {5, b, 3}, {7, b, 3}, {9, c, 0}, {20, c, 0}};
    for (const Case& k : cases) {
        int32_t oh = -1;
        EXPECT_EQ(runs.GetFontAt(k.posn, oh), k.font) << k.posn;
        EXPECT_EQ(oh, k.overhang) << k.posn;
    }
    EXPECT_EQ(runs.GetFontObjAt(6), runs.GetFont(1));
    EXPECT_EQ(runs.GetFontObjAt(-1), nullptr);
    TFontObj* obj = nullptr;
    EXPECT_EQ(runs.GetFontObjAt(6, 12, obj), 3);  // to the next run at 9
    EXPECT_EQ(obj, runs.GetFont(1));
    EXPECT_EQ(runs.GetFontObjAt(10, 12, obj), 2);  // the last run ends at the length
    EXPECT_EQ(obj, runs.GetFont(2));
    // With no runs at all there is no font, and the overhang is still written as 0 instead of
    // being left at -1.
    TFontList none;
    int32_t oh = -1;
    EXPECT_EQ(none.GetFontAt(3, oh), nullptr);
    EXPECT_EQ(oh, 0);
}

// The link state indexes the four fonts from giveLinkFonts: visited alone is 1 (purple), visited
// and hover shows green, and hover alone shows blue, so each state change swaps the run's font at
// once.
TEST(FontRunsTest, LinkStatesShowTheirFonts) {
    TFontObj run(nullptr, fakeFont(16), 0);
    giveLinkFonts(run);
    run.SetVisited(true);
    EXPECT_EQ(run.LinkStateIndex(), 1);
    EXPECT_EQ(run.TheFont->Color(), clPurple);
    run.SetHover(true);
    EXPECT_EQ(run.TheFont->Color(), clGreen);
    run.SetVisited(false);
    EXPECT_EQ(run.TheFont->Color(), clBlue);
    // A run without link fonts keeps its font when its state is written.
    TFontObj bare(nullptr, fakeFont(16, 0, clMaroon), 0);
    bare.SetHover(true);
    bare.SetVisited(true);
    EXPECT_TRUE(bare.Hover());
    EXPECT_EQ(bare.TheFont->Color(), clMaroon);
}

// Runs 1 to 3 share link ID 7, so hovering any one of them sets hover on all three through the
// link list, while IDs 5 and 9 are left alone. Runs whose state is never written keep the black
// font from fakeFont, not the red plain link font.
TEST(FontRunsTest, HoverReachesEveryRunOfASplitLink) {
    TLinkList links;
    std::vector<std::unique_ptr<TFontObj>> runs;
    const int64_t ids[] = {5, 7, 7, 7, 9};
    for (int64_t id : ids) {
        runs.push_back(std::make_unique<TFontObj>(nullptr, fakeFont(16), 0));
        runs.back()->LinkTarget().ID = id;
        giveLinkFonts(*runs.back());
        links.Add(runs.back().get());
    }
    runs[2]->SetAllHovers(&links, true);
    const bool expected[] = {false, true, true, true, false};
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i]->Hover(), expected[i]) << i;
        EXPECT_EQ(runs[i]->TheFont->Color(), expected[i] ? clBlue : clBlack) << i;
    }
    // Clearing hover from a different run of the same link clears it on the whole group.
    runs[3]->SetAllHovers(&links, false);
    for (auto& r : runs) EXPECT_FALSE(r->Hover());
}

// The copy built with a null section keeps position, script and link target, but shows the plain
// link font (red) even though the source is hovered, and it gets neither link fonts nor a tab
// control.
TEST(FontRunsTest, PrintCopyShowsThePlainLinkFont) {
    TFontObj run(nullptr, fakeFont(16), 4);
    giveLinkFonts(run);
    run.SetHover(true);
    run.SScript = aSuper;
    run.LinkTarget().URL = u"page.htm";
    run.LinkTarget().ID = 42;
    TFontObj copy(nullptr, run);
    EXPECT_EQ(copy.Pos, 4);
    EXPECT_EQ(copy.SScript, aSuper);
    EXPECT_EQ(copy.TheFont->Color(), clRed);
    EXPECT_EQ(copy.URL(), u"page.htm");
    EXPECT_EQ(copy.LinkTarget().ID, 42);
    EXPECT_EQ(copy.FIArray, nullptr);
    EXPECT_EQ(copy.TabControl, nullptr);
}

// A viewer that records what the document's links ask of it.
class RecordingOwner : public ThtDocumentOwner {
public:
    TObject* SenderObject() override { return nullptr; }
    std::u16string HtmlExpandFilename(std::u16string_view f) override { return std::u16string(f); }
    bool ShowFocusRect() override { return true; }
    void ControlMouseMove(TObject*, TShiftState, int, int) override {}
    void htProgress(int32_t) override {}
    void FollowLinkByKey(const TUrlTarget& Link) override { followed.push_back(Link.URL); }
    void ViewerKeyDown(uint16_t& Key, TShiftState) override { keys.push_back(Key); }
    std::unique_ptr<ThtFrameViewer> CreateIFrameControl() override { return nullptr; }
    TStyleElements StyleElements() override { return AllStyleElements; }
    bool UseQuirksMode() override { return false; }
    std::vector<std::u16string> followed;
    std::vector<uint16_t> keys;
};

// Each test gets a document on a panel with one three-character section that link runs can be
// placed in. TearDown frees the document before the panel, and skips the panel when a test has
// already freed it and set the pointer to null.
class LinkTabStopTest : public RecordingScreenTest {
protected:
    void SetUp() override {
        RecordingScreenTest::SetUp();
        EnsureApplication();
        panel = new TPanel(nullptr);
        doc = std::make_unique<ThtDocument>(&owner, panel);
        auto p = props(PSy, u"p");
        auto s = std::make_unique<TSection>(doc.get(), nullptr, p.get(), nullptr, true);
        section = s.get();
        // A section with text: the cell keeps it (an empty one would be dropped).
        section->BuffS = u"abc";
        section->Len = 3;
        doc->Add(std::move(s), 0);
    }
    void TearDown() override {
        doc.reset();
        if (panel) panel->Free();
        RecordingScreenTest::TearDown();
    }
    // A run of a link at a position, entered in the document's link list.
    TFontObj* linkRun(int32_t pos, int64_t id, const char16_t* url) {
        TFontObj* r = section->Fonts.Add(std::make_unique<TFontObj>(section, fakeFont(16), pos));
        r->LinkTarget().ID = id;
        r->LinkTarget().URL = url;
        doc->LinkList->Add(r);
        return r;
    }

    RecordingOwner owner;
    TPanel* panel = nullptr;
    std::unique_ptr<ThtDocument> doc;
    TSection* section = nullptr;
};

// Two runs of link 77 get one tab stop between them: the second CreateTabControl finds the link's
// stop already there. The stop sits on the panel at a Left of -4000 and is the only entry in the
// tab order.
TEST_F(LinkTabStopTest, OneTabStopPerLinkThatFollowsItOnEnter) {
    TFontObj* first = linkRun(1, 77, u"a.htm");
    TFontObj* second = linkRun(2, 77, u"a.htm");
    first->CreateTabControl(3);
    second->CreateTabControl(3);  // the link has its stop already
    ASSERT_NE(first->TabControl, nullptr);
    EXPECT_EQ(second->TabControl, nullptr);
    EXPECT_EQ(first->TabControl->Parent(), panel);
    EXPECT_EQ(first->TabControl->Left(), -4000);
    EXPECT_TRUE(first->TabControl->TabStop());
    EXPECT_EQ(doc->TabOrderList->Count(), 1);

    std::vector<TFontObj*> entered;
    doc->ControlEnterEvent = [&](TFontObj* link, TFormControlObjBase*) { entered.push_back(link); };
    // Entering the stop marks every run of the link active but fires the enter event only once,
    // for the run that owns the stop, and exiting clears them all again.
    first->TabControl->DoEnter();
    EXPECT_TRUE(first->Active);
    EXPECT_TRUE(second->Active);
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered[0], first);
    first->TabControl->DoExit();
    EXPECT_FALSE(second->Active);

    // Return follows the link through the owner, while other keys such as VK_DOWN are passed on to
    // ViewerKeyDown.
    uint16_t key = VK_RETURN;
    first->TabControl->KeyDown(key, 0);
    key = VK_DOWN;
    first->TabControl->KeyDown(key, 0);
    ASSERT_EQ(owner.followed.size(), 1u);
    EXPECT_EQ(owner.followed[0], u"a.htm");
    ASSERT_EQ(owner.keys.size(), 1u);
    EXPECT_EQ(owner.keys[0], VK_DOWN);

    // The drawn Y of a link is kept by the run that owns its stop.
    second->AssignY(120);
    EXPECT_EQ(first->DrawYY(), 120);
}

// Decrement removes the run at position 1 and moves the rest back one, to Pos 1. Its stop passes
// to the remaining run of the same link, the link list keeps only that run, and ActiveLink, which
// pointed at the removed run, is cleared.
TEST_F(LinkTabStopTest, MergedRunHandsItsTabStopToTheRestOfTheLink) {
    TFontObj* merged = linkRun(1, 77, u"a.htm");
    TFontObj* rest = linkRun(2, 77, u"a.htm");
    merged->CreateTabControl(5);
    ThtTabControl* stop = merged->TabControl;
    doc->ActiveLink = merged;
    section->Fonts.Decrement(1, doc.get());  // the one character of the run at 1 went
    ASSERT_EQ(section->Fonts.Count(), 2);
    EXPECT_EQ(section->Fonts.GetFont(1), rest);
    EXPECT_EQ(rest->Pos, 1);
    EXPECT_EQ(rest->TabControl, stop);
    EXPECT_EQ(doc->LinkList->Count(), 1);
    EXPECT_EQ(doc->LinkList->GetFont(0), rest);
    EXPECT_EQ(doc->ActiveLink, nullptr);
    EXPECT_EQ(doc->TabOrderList->Count(), 1);
    // The handed-over stop still follows the link's URL on Return.
    uint16_t key = VK_RETURN;
    stop->KeyDown(key, 0);
    ASSERT_EQ(owner.followed.size(), 1u);
    EXPECT_EQ(owner.followed[0], u"a.htm");
}

// When the other run belongs to another link, the stop is not handed over: it is destroyed,
// leaving neither a tab order entry nor a control on the panel.
TEST_F(LinkTabStopTest, MergedRunOfAnotherLinkTakesItsTabStopAlong) {
    TFontObj* merged = linkRun(1, 77, u"a.htm");
    TFontObj* other = linkRun(2, 88, u"b.htm");
    merged->CreateTabControl(5);
    section->Fonts.Decrement(1, doc.get());
    ASSERT_EQ(section->Fonts.Count(), 2);
    EXPECT_EQ(other->TabControl, nullptr);
    EXPECT_EQ(doc->TabOrderList->Count(), 0);
    EXPECT_EQ(panel->ControlCount(), 0);
}

// Freeing the panel before the document clears the run's TabControl pointer and drops the stop
// from the tab order.
TEST_F(LinkTabStopTest, PanelGoingFirstLeavesTheRunWithoutAStop) {
    TFontObj* run = linkRun(1, 77, u"a.htm");
    run->CreateTabControl(2);
    ASSERT_NE(run->TabControl, nullptr);
    panel->Free();
    panel = nullptr;
    doc->PPanel = nullptr;
    EXPECT_EQ(run->TabControl, nullptr);
    EXPECT_EQ(doc->TabOrderList->Count(), 0);
}

}  // namespace
