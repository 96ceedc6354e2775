// Small pages laid out and drawn: the border boxes of their blocks against
// the sizes a browser gives them (em lengths, invalid and negative sizes,
// style sheets whose strings are broken).
#include <gtest/gtest.h>

#include <string>

#include "html/layout/ModelFixture.h"
#include "html/parser/DocumentFixture.h"

namespace {

using htmltext::toUtf8;
using parsertest::ParsedDocument;

class BoxSizesTest : public modeltest::RecordingScreenTest {};

struct BoxSize {
    int width = -1, height = -1;
    bool found = false;
};

// Lays the page out 800 px wide (780 inside the body's margins), draws it,
// and gives the border box of the n-th block of the body.
BoxSize boxOf(ParsedDocument& d, int n) {
    TRecordingDC dc(800, 2000);
    TCanvas canvas;
    canvas.SetDevice(&dc);
    int32_t scrollWidth = 0, curs = 0;
    const int32_t height = d.doc->DoLogic(&canvas, 0, 800, 2000, 0, scrollWidth, curs);
    d.doc->Draw(&canvas, Rect(0, 0, 800, std::max(height, 1)), 800, 0, 0, 0, 0);
    BoxSize size;
    if (TBlock* block = d.BlockAt(n)) {
        size.found = true;
        size.width = block->MyRect.Right - block->MyRect.Left;
        size.height = block->MyRect.Bottom - block->MyRect.Top;
    }
    return size;
}

struct BoxCase {
    const char16_t* html;
    int width, height;  // of the first block of the body
};

void expectBoxes(std::initializer_list<BoxCase> cases) {
    for (const BoxCase& c : cases) {
        ParsedDocument d;
        d.Parse(c.html);
        const BoxSize box = boxOf(d, 0);
        ASSERT_TRUE(box.found) << toUtf8(c.html);
        EXPECT_EQ(box.width, c.width) << toUtf8(c.html);
        EXPECT_EQ(box.height, c.height) << toUtf8(c.html);
    }
}

TEST_F(BoxSizesTest, EmLengthsUseTheElementsOwnFontSize) {
    expectBoxes({
        {u"<div style='font-size:20px;width:6em;height:1em'></div>", 120, 20},
        {u"<div style='font-size:20px;width:1em;height:1em;padding:0.5em'></div>", 40, 40},
        {u"<div style='font-size:10px'><div style='font-size:30px;width:2em;height:1em'></div></div>", 780, 30},
        // A cell of a table whose font is 40 px.
        {u"<table style='font-size:40px;border-spacing:0'><tr>"
         u"<td style='width:2em;height:1em;padding:0'></td></tr></table>",
         80, 40},
        // The border spacing of a table is in the table's em.
        {u"<table style='font-size:20px;border-spacing:1em'><tr>"
         u"<td style='width:10px;height:10px;padding:0'></td></tr></table>",
         50, 50},
    });
    ParsedDocument nested;
    nested.Parse(u"<div style='font-size:10px'><div style='font-size:30px;width:2em;height:1em'></div></div>");
    TBlock* outer = nested.BlockAt(0);
    ASSERT_TRUE(outer);
    (void)boxOf(nested, 0);
    auto* inner = dynamic_cast<TBlock*>(outer->MyCell.GetItem(0));
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->MyRect.Right - inner->MyRect.Left, 60);
}

TEST_F(BoxSizesTest, NegativeAndInvalidSizesAreDroppedWhole) {
    expectBoxes({
        {u"<div style='width:-50px;height:10px'></div>", 780, 10},
        {u"<div style='width:100px;width:-50px;height:10px'></div>", 100, 10},
        {u"<div style='width:100px;height:20px;padding-top:-5px'></div>", 100, 20},
        {u"<div style='width:100px;height:20px;padding:5px;padding-top:-5px'></div>", 110, 30},
        {u"<div style='width:100px;height:5px;height:-1pc'></div>", 100, 5},
        {u"<div style='width:100px;height:10px;height:10zz'></div>", 100, 10},
        {u"<div style='width:100px;min-height:30px;min-height:-2px'></div>", 100, 30},
        // Signed zeros are lengths.
        {u"<div style='width:100px;max-width:+0pc;height:10px'></div>", 0, 10},
        {u"<div style='width:100px;width:-0px;height:10px;height:+0px'></div>", 0, 0},
        // A sheet's rule drops an invalid size the same way.
        {u"<style>div { width:70px; width:-1px; height:5px }</style><div></div>", 70, 5},
    });
}

// The other lengths that cannot be negative: an invalid or negative value
// (or a word the property does not take) leaves the earlier one in force.
TEST_F(BoxSizesTest, InvalidLengthsOfBordersFontsAndSpacingAreDroppedWhole) {
    expectBoxes({
        // Words: one the property takes replaces the value, any other is dropped.
        {u"<div style='width:200px;width:foo;height:10px'></div>", 200, 10},
        {u"<div style='width:200px;width:auto;height:10px'></div>", 780, 10},
        {u"<div style='width:100px;height:10px;padding:5px;padding:wide'></div>", 110, 20},
        {u"<div style='width:100px;height:10px;max-width:50px;max-width:none'></div>", 100, 10},
        {u"<div style='width:100px;height:10px;max-width:50px;max-width:auto'></div>", 50, 10},
        // Border widths, one side or the shorthands.
        {u"<div style='width:100px;height:10px;border:3px solid;border-top-width:-2px'></div>", 106, 16},
        {u"<div style='width:100px;height:10px;border:3px solid;border-width:1px -2px'></div>", 106, 16},
        {u"<div style='width:100px;height:10px;border:3px solid;border:-5px solid'></div>", 106, 16},
        {u"<div style='width:100px;height:10px;border:3px solid;border-left-width:huge'></div>", 106, 16},
        {u"<div style='width:100px;height:10px;border:3px solid;border-width:thin'></div>", 104, 14},
        {u"<div style='width:100px;height:10px;border:3px solid;border:hidden'></div>", 100, 10},
        // The font size an em stands for.
        {u"<div style='font-size:20px;font-size:-10px;width:2em;height:1em'></div>", 40, 20},
        {u"<div style='font-size:20px;font-size:big;width:2em;height:1em'></div>", 40, 20},
        {u"<style>div { font-size:20px } div { font-size:-1em }</style><div style='width:2em;height:1em'></div>", 40,
         20},
        // Line heights.
        {u"<div style='width:100px;line-height:30px;line-height:-5px'>x</div>", 100, 30},
        {u"<div style='width:100px;line-height:30px;line-height:tall'>x</div>", 100, 30},
        // A negative spacing would put the cell outside its table.
        {u"<table style='border-spacing:4px;border-spacing:-5px'><tr>"
         u"<td style='width:10px;height:10px;padding:0'></td></tr></table>",
         18, 18},
        {u"<table style='border-spacing:4px;border-spacing:2px -5px'><tr>"
         u"<td style='width:10px;height:10px;padding:0'></td></tr></table>",
         18, 18},
    });
}

// A border shorthand word this engine cannot read (a colour keyword, a
// colour with alpha, a function) leaves its part at the initial value, and
// the priority is no word; a font size or length no conversion reads leaves
// the earlier value in force.
TEST_F(BoxSizesTest, UnreadableWordsOfBordersAndSizesKeepTheRest) {
    expectBoxes({
        {u"<div style='width:100px;height:10px;border:4px solid currentColor'></div>", 108, 18},
        {u"<div style='width:100px;height:10px;border-top:2px dotted currentColor'></div>", 100, 12},
        {u"<div style='width:100px;height:10px;border:1px solid #00000080'></div>", 102, 12},
        {u"<div style='width:100px;height:10px;border:1px solid canvastext'></div>", 102, 12},
        {u"<div style='width:100px;height:10px;border:4px solid red !important'></div>", 108, 18},
        {u"<style>div { width:100px; height:10px; border: 4px solid red !important }</style><div></div>", 108, 18},
        // calc() is one word, not computed: the width stays medium (4 px).
        {u"<div style='width:100px;height:10px;border:calc(1px + 1px) solid red'></div>", 108, 18},
        // Nothing readable: the declaration is dropped whole.
        {u"<div style='width:100px;height:10px;border:3px solid;border:foo bar'></div>", 106, 16},
        // Font sizes: xxx-large is the largest HTML size (48 px at a medium of 16).
        {u"<div style='font-size:30px;font-size:xxx-large;width:1em;height:1em'></div>", 48, 48},
        {u"<style>div { font-size:30px; font-size:xxx-large }</style><div style='width:1em;height:1em'></div>", 48, 48},
        {u"<div style='font-size:30px;font-size:calc(10px + 2px);width:1em;height:1em'></div>", 30, 30},
        {u"<div style='font-size:30px;font-size:min(10px, 2em);width:1em;height:1em'></div>", 30, 30},
        {u"<div style='font-size:30px;font-size:max(10px, 2em);width:1em;height:1em'></div>", 30, 30},
        {u"<div style='width:200px;width:calc(50% + 10px);height:10px'></div>", 200, 10},
    });
}

// Where the middle one of three blocks lies (its border box) and where the
// block after it starts, for the margins the declarations give it.
std::string marginsOf(std::u16string_view Declarations) {
    ParsedDocument d;
    d.Parse(u"<div style='height:10px'></div><div style='height:10px;" + std::u16string(Declarations) +
            u"'></div><div style='height:10px'></div>");
    (void)boxOf(d, 0);
    TBlock* middle = d.BlockAt(1);
    TBlock* next = d.BlockAt(2);
    if (!middle || !next) return "no blocks";
    const TRect& r = middle->MyRect;
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + " - " + std::to_string(r.Right) + "," +
           std::to_string(r.Bottom) + ", next at " + std::to_string(next->MyRect.Top);
}

// A margin given as a function or a word no conversion reads is dropped
// whole, as the other lengths are: the earlier value stands, one side or
// the shorthand, in a style attribute or a sheet. A margin a conversion
// reads (negative, auto, unitless, a word every property takes) replaces it.
TEST_F(BoxSizesTest, UnreadableMarginsKeepTheEarlierValue) {
    struct Case {
        const char16_t* earlier;
        const char16_t* later;  // declared after it
        bool laterStands;
    } cases[] = {
        {u"margin-top:40px", u"margin-top:calc(10px)", false},
        {u"margin-right:40px", u"margin-right:calc(10px + 5px)", false},
        {u"margin-bottom:40px", u"margin-bottom:min(10px, 5px)", false},
        {u"margin-left:40px", u"margin-left:max(10px, 2em)", false},
        {u"margin-left:40px", u"margin-left:CALC(10px)", false},
        {u"margin-top:40px", u"margin-top:10zz", false},
        {u"margin-left:40px", u"margin-left:wide", false},
        {u"margin:40px 30px 20px 10px", u"margin:calc(10px)", false},
        {u"margin:40px 30px 20px 10px", u"margin:5px min(1px, 2px) 5px", false},
        {u"margin:40px 30px 20px 10px", u"margin:5px 5px 5px wide", false},
        {u"margin-top:-5px", u"margin-top:max(1px, 2px)", false},
        {u"margin-top:40px", u"margin-top:-5px", true},
        {u"margin-left:40px", u"width:100px;margin-left:auto;margin-right:auto", true},
        {u"margin-left:40px", u"margin-left:0", true},
        {u"margin-left:40px", u"margin-left:12", true},
        {u"margin-left:40px", u"margin-left:inherit", true},
        {u"margin:40px", u"margin:1px 2px 3px 4px !important", true},
        // The other shorthands of four sides leave a priority out as well.
        {u"padding:0", u"padding:1px 2px 3px 4px !important", true},
        {u"border-style:solid;border-width:0", u"border-style:solid;border-width:3px 1px !important", true},
        {u"padding:9px", u"padding:1px calc(2px) !important", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.later));
        const std::string earlier = marginsOf(c.earlier), later = marginsOf(std::u16string(c.earlier) + u";" + c.later);
        ASSERT_NE(earlier, marginsOf(c.later));
        EXPECT_EQ(later, c.laterStands ? marginsOf(c.later) : earlier);
    }
    // The same in a sheet's rule.
    auto leftOfP = [](const char16_t* Rule) {
        ParsedDocument d;
        d.Parse(u"<style>p { " + std::u16string(Rule) + u" }</style><p>x</p>");
        (void)boxOf(d, 0);
        return d.BlockAt(0) ? d.BlockAt(0)->MyRect.Left : -1;
    };
    EXPECT_EQ(leftOfP(u"margin-left:40px; margin-left:calc(5px)"), leftOfP(u"margin-left:40px"));
    EXPECT_NE(leftOfP(u"margin-left:40px"), leftOfP(u"margin-left:calc(5px)"));
}

// The first picture inside a block, at any depth.
TImageObj* imageIn(TBlock* Block) {
    for (int i = 0; Block && i < Block->MyCell.Count(); ++i) {
        TSectionBase* item = Block->MyCell.GetItem(i);
        if (auto* section = dynamic_cast<TSection*>(item)) {
            for (int k = 0; k < section->Images.Count(); ++k)
                if (auto* image = dynamic_cast<TImageObj*>(section->Images.Items(k))) return image;
        } else if (TImageObj* image = imageIn(dynamic_cast<TBlock*>(item))) {
            return image;
        }
    }
    return nullptr;
}

TEST_F(BoxSizesTest, EmLengthsOfAPictureUseItsOwnFontSize) {
    struct Case {
        const char16_t* html;
        int width, height, spaceLeft;  // client size, space on the left (margin and border)
    } cases[] = {
        {u"<img style='font-size:20px;width:2em;height:1em'>", 40, 20, 0},
        {u"<div style='font-size:10px'><img style='font-size:30px;width:2em;height:1em;margin-left:1em'></div>", 60, 30,
         30},
        {u"<img style='font-size:20px;width:1em;height:1em;border:0.5em solid'>", 20, 20, 10},
        // Without a size of its own the element's font is its parent's.
        {u"<div style='font-size:16px'><img style='width:2em;height:2em'></div>", 32, 32, 0},
    };
    for (const Case& c : cases) {
        ParsedDocument d;
        d.Parse(c.html);
        (void)boxOf(d, 0);
        TImageObj* image = imageIn(d.BodyBlock());
        ASSERT_TRUE(image) << toUtf8(c.html);
        EXPECT_EQ(image->ClientWidth(), c.width) << toUtf8(c.html);
        EXPECT_EQ(image->ClientHeight(), c.height) << toUtf8(c.html);
        EXPECT_EQ(image->HSpaceL, c.spaceLeft) << toUtf8(c.html);
    }
}

TEST_F(BoxSizesTest, BrokenStringsInASheetEndAtTheirLineOrTheSheet) {
    struct Case {
        const char16_t* html;
        const char* tree;
        int width;  // of the first block
    };
    const Case cases[] = {
        // An escaped quote stays inside its string; the next declaration counts.
        {u"<style>div { \"a\\\"b\"; width:30px }</style><div>x</div><p>after</p>", "body[div['x'] p['after']]", 30},
        // An unterminated string ends at its line (its declaration is lost to the next ';').
        {u"<style>div { content:\"open\n; width:40px }</style><div>x</div><p>after</p>", "body[div['x'] p['after']]",
         40},
        // An unterminated string on the last line ends with the sheet.
        {u"<style>div { content:'open }</style><div>x</div><p>after</p>", "body[div['x'] p['after']]", 780},
        // An open bracket ends with the sheet too.
        {u"<style>div { width:calc(1px </style><div>x</div><p>after</p>", "body[div['x'] p['after']]", 780},
        // A string may hold the end of a rule.
        {u"<style>div { content:'}'; width:50px }</style><div>x</div>", "body[div['x']]", 50},
    };
    for (const Case& c : cases) {
        ParsedDocument d;
        d.Parse(c.html);
        EXPECT_EQ(d.Body(), c.tree) << toUtf8(c.html);
        const BoxSize box = boxOf(d, 0);
        ASSERT_TRUE(box.found) << toUtf8(c.html);
        EXPECT_EQ(box.width, c.width) << toUtf8(c.html);
    }
}

}  // namespace
