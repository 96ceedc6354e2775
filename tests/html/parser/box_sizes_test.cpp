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
