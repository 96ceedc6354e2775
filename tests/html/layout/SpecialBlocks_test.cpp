// List items and their markers, the body, horizontal rules and field sets.
#include <gtest/gtest.h>

#include <sstream>

#include "FakeSections.h"
#include "html/layout/AttributeList.h"
#include "html/text/HtmlText.h"

namespace {

using namespace modeltest;

class SpecialBlocksTest : public RecordingScreenTest {};

// The numbers sit on the edges of each style. 26 and 27 cross from one letter to two. 702 and 703
// cross from two letters to three, since 26 + 26 × 26 = 702 is the last two-letter marker. 3999 is
// the largest roman value tested. 0 and -3 expect plain decimal in every style.
TEST_F(SpecialBlocksTest, MarkersAreRightForEveryNumber) {
    const int32_t numbers[] = {1, 26, 27, 28, 702, 703, 3999, 0, -3};
    const struct {
        ThtBulletStyle style;
        std::vector<std::u16string> want;
    } cases[] = {
        {lbDecimal, {u"1", u"26", u"27", u"28", u"702", u"703", u"3999", u"0", u"-3"}},
        {lbLowerAlpha, {u"a", u"z", u"aa", u"ab", u"zz", u"aaa", u"ewu", u"0", u"-3"}},
        {lbUpperAlpha, {u"A", u"Z", u"AA", u"AB", u"ZZ", u"AAA", u"EWU", u"0", u"-3"}},
        {lbLowerRoman, {u"i", u"xxvi", u"xxvii", u"xxviii", u"dccii", u"dcciii", u"mmmcmxcix", u"0", u"-3"}},
        {lbUpperRoman, {u"I", u"XXVI", u"XXVII", u"XXVIII", u"DCCII", u"DCCIII", u"MMMCMXCIX", u"0", u"-3"}},
    };
    // Each style is checked against every number, pairing numbers[i] with want[i]. The message
    // names the style and number of a failing pair.
    for (const auto& c : cases)
        for (size_t i = 0; i < std::size(numbers); ++i)
            EXPECT_EQ(ListMarkerText(c.style, numbers[i]), c.want[i]) << c.style << " " << numbers[i];
    // Beyond what roman numerals write, the number stays readable.
    EXPECT_EQ(ListMarkerText(lbUpperRoman, 4000), u"4000");
}

// The CSS list-style-type beats TYPE ("ol with a style" gets square, not roman). Unordered levels
// cycle disc, circle, square, then disc again at level 4. A plain menu gets no marker even with a
// disc style. An item given level 0 with LISy is liAlone and gets a disc.
TEST_F(SpecialBlocksTest, ItemsTakeTheirStyleFromTypeLevelAndList) {
    const struct {
        const char* what;
        TElemSymb list;
        bool plain;
        char16_t type;
        int32_t level;
        const char16_t* cssStyle;
        ThtListType kind;
        ThtBulletStyle style;
    } cases[] = {
        {"ol", OLSy, false, 0, 1, nullptr, ThtListType::Ordered, lbDecimal},
        {"ol type A", OLSy, false, u'A', 1, nullptr, ThtListType::Ordered, lbUpperAlpha},
        {"ol type i", OLSy, false, u'i', 1, nullptr, ThtListType::Ordered, lbLowerRoman},
        {"ol with a style", OLSy, false, u'i', 1, u"square", ThtListType::Ordered, lbSquare},
        {"ul level 1", ULSy, false, 0, 1, nullptr, ThtListType::Unordered, lbDisc},
        {"ul level 2", ULSy, false, 0, 2, nullptr, ThtListType::Unordered, lbCircle},
        {"ul level 3", ULSy, false, 0, 3, nullptr, ThtListType::Unordered, lbSquare},
        {"ul level 4", ULSy, false, 0, 4, nullptr, ThtListType::Unordered, lbDisc},
        {"ul type s", ULSy, false, u's', 1, nullptr, ThtListType::Unordered, lbSquare},
        {"menu plain", MenuSy, true, 0, 1, u"disc", ThtListType::Unordered, lbNone},
        {"dl", DLSy, false, 0, 1, nullptr, ThtListType::Definition, lbBlank},
        {"lone item", LISy, false, 0, 0, nullptr, ThtListType::liAlone, lbDisc},
    };
    // Each case gets a fresh fixture, so no item inherits list state from the one before.
    for (const auto& c : cases) {
        TBodyFixture fx;
        auto p = props(LISy, u"li");
        if (c.cssStyle) p->Props[ListStyleType] = std::u16string(c.cssStyle);
        // The arguments after the properties are the enclosing list, plain, TYPE, the start number
        // 1 and the nesting level.
        auto* item = addBlock<TBlockLI>(fx.cell(), *p, c.list, c.plain, c.type, 1, c.level);
        EXPECT_EQ(item->ListType(), c.kind) << c.what;
        EXPECT_EQ(item->ListStyleType(), c.style) << c.what;
    }
}

// A lone item with no left margin, or a margin of 0, is given 16 for its marker. An explicit 30
// stays 30. An item inside a UL keeps 0.
TEST_F(SpecialBlocksTest, ALoneItemKeepsRoomForItsMarker) {
    const struct {
        TElemSymb list;
        ThtVariant margin;
        int32_t want;
    } cases[] = {{LISy, ThtVariant(), 16}, {LISy, int64_t(0), 16}, {LISy, int64_t(30), 30}, {ULSy, ThtVariant(), 0}};
    for (const auto& c : cases) {
        TBodyFixture fx;
        auto p = props(LISy, u"li");
        // An empty variant means the property is not set at all, which differs from setting 0.
        if (!VarIsEmpty(c.margin)) p->Props[MarginLeft] = c.margin;
        auto* item = addBlock<TBlockLI>(fx.cell(), *p, c.list, false, char16_t(0), 1, 1);
        addFake(&item->MyCell, "text", 10);
        // The margin is only settled by layout, so it is read afterwards.
        fx.layout();
        EXPECT_EQ(item->MargArray[MarginLeft], c.want) << c.list;
    }
}

// Type 'i' with start 27 gives the marker "xxvii.": lower roman with a trailing dot. The item's
// left margin of 40 puts its text at x 40, so the marker must end at x 30.
TEST_F(SpecialBlocksTest, NumberedMarkersEndTenPixelsLeftOfTheTextOnItsBaseline) {
    TBodyFixture fx;
    auto p = boxProps(LISy, u"li", {{MarginLeft, int64_t(40)}});
    auto* item = addBlock<TBlockLI>(fx.cell(), *p, OLSy, false, u'i', 27, 1);
    // The first line of the item writes its baseline, as text does.
    addFake(&item->MyCell, "text", 20)->OnLayout = [&](TIndentManager*, int32_t, int32_t y) {
        // It writes only while the item has a pointer pending and nothing is written yet, so only
        // the first line sets the baseline, here 15 below the line's top.
        if (fx.doc->FirstLineHtPtr && *fx.doc->FirstLineHtPtr == 0) *fx.doc->FirstLineHtPtr = y + 15;
    };
    fx.layout();
    EXPECT_EQ(item->FirstLineHt, 15);
    // Layout hands the pointer back to null once the first line has reported.
    EXPECT_EQ(fx.doc->FirstLineHtPtr, nullptr);
    // The log is cleared so that only the drawing calls are counted.
    fx.dc.ClearLog();
    fx.doc->Draw(&fx.canvas, Rect(0, 0, 800, 600), 800, 0, 0, 0, 0);

    const auto texts = fx.dc.Calls("ExtTextOut");
    ASSERT_EQ(texts.size(), 1u);
    std::istringstream in(texts[0]);
    std::string op;
    int x = 0, y = 0;
    in >> op >> x >> y;
    EXPECT_NE(texts[0].find("\"xxvii.\""), std::string::npos) << texts[0];
    ASSERT_NE(item->ListFont(), nullptr);
    const TLogFont font = LogFontOf(*item->ListFont());
    int width = 0;
    // The width is summed from the recording DC's own advances for the marker font, so the check
    // holds whatever metrics that font has.
    for (char16_t ch : std::u16string(u"xxvii.")) width += TRecordingDC::Advance(font, ch);
    EXPECT_EQ(x + width, 40 - 10);
    EXPECT_EQ(y, 15);
    EXPECT_EQ(fx.dc.GetTextAlign(), TA_TOP);  // the alignment is given back
}

// The disc and the square fill the same 5-pixel box, whose right edge is at 30, 10 left of the
// text at 40. The level-2 circle is one pixel larger on every side around the same centre.
TEST_F(SpecialBlocksTest, BulletsArePaintedBesideTheFirstLine) {
    const struct {
        int32_t level;
        const char* call;
        const char* where;
    } cases[] = {{1, "Ellipse", "Ellipse 25 9 30 14"},
                 {2, "Ellipse", "Ellipse 24 8 31 15"},
                 {3, "Rectangle", "Rectangle 25 9 30 14"}};
    for (const auto& c : cases) {
        TBodyFixture fx;
        auto p = boxProps(LISy, u"li", {{MarginLeft, int64_t(40)}});
        auto* item = addBlock<TBlockLI>(fx.cell(), *p, ULSy, false, char16_t(0), 1, c.level);
        addFake(&item->MyCell, "text", 20)->OnLayout = [&](TIndentManager*, int32_t, int32_t y) {
            if (fx.doc->FirstLineHtPtr && *fx.doc->FirstLineHtPtr == 0) *fx.doc->FirstLineHtPtr = y + 15;
        };
        fx.layout();
        fx.dc.ClearLog();
        fx.doc->Draw(&fx.canvas, Rect(0, 0, 800, 600), 800, 0, 0, 0, 0);
        const auto calls = fx.dc.Calls(c.call);
        ASSERT_EQ(calls.size(), 1u) << c.level;
        EXPECT_EQ(calls[0], c.where) << c.level;
    }
}

// The room is 400 wide. A 50% rule is 200 wide and centred by default, so its left margin is (400
// − 200) / 2 = 100. With right alignment it is 200, and with left alignment 0. A 100-pixel rule
// gets 150. With SIZE 25 and no WIDTH the rule spans all 400 but stays 2 thick.
TEST_F(SpecialBlocksTest, RulesTakeTheirWidthAlignmentAndThickness) {
    const struct {
        const char16_t* width;  // WIDTH attribute, or null
        const char16_t* align;  // ALIGN attribute, or null
        int32_t size;           // SIZE attribute, or 0
        int32_t contentWidth, marginLeft, thickness;
    } cases[] = {
        {u"50%", nullptr, 0, 200, 100, 2}, {u"50%", u"right", 0, 200, 200, 2}, {u"50%", u"left", 0, 200, 0, 2},
        {u"100", nullptr, 5, 100, 150, 5}, {nullptr, nullptr, 25, 400, 0, 2},  // too thick: the default stays
        {u"10", nullptr, 0, 10, 195, 2},
    };
    for (const auto& c : cases) {
        TBodyFixture fx(400);
        TAttributeList attrs;
        // std::stod reads only the leading number, so "50%" gives 50 as the attribute's numeric
        // value.
        if (c.width) attrs.Add(attr(WidthSy, u"WIDTH", c.width, std::stod(htmltext::toUtf8(c.width))));
        if (c.align) attrs.Add(attr(AlignSy, u"ALIGN", c.align));
        if (c.size) attrs.Add(attr(SizeSy, u"SIZE", u"", c.size));
        auto p = props(HRSy, u"hr");
        // The rule is made first; it gives the element its width and height.
        auto line = std::make_unique<THorzLine>(fx.cell(), &attrs, p.get());
        THorzLine* rule = line.get();
        // Ownership passes to the cell at the Add below. The rule and its alignment must be linked
        // before layout reads them.
        auto* block = new THRBlock(fx.cell(), &attrs, p.get());
        block->MyHRule = rule;
        block->Align = rule->Align;
        fx.cell()->Add(std::unique_ptr<TSectionBase>(block), 0);
        // The rule now belongs to the block's cell, and the raw pointer stays valid while the
        // fixture lives.
        block->MyCell.Add(std::move(line), 0);
        fx.layout(400);
        const std::string what = htmltext::toUtf8(c.width ? c.width : u"-");
        EXPECT_EQ(block->ContentWidth, c.contentWidth) << what;
        EXPECT_EQ(block->MargArray[MarginLeft], c.marginLeft) << what;
        EXPECT_EQ(rule->VSize, c.thickness) << what;
        EXPECT_EQ(block->ContentBot - block->DrawTop, c.thickness) << what;
        EXPECT_EQ(rule->Width, c.contentWidth) << what;
    }
}

// A 30-high legend gives margin 10, border 1 and padding 19, which add up to the legend's 30. A
// 5-high legend leaves padding 10 and margin 0.
TEST_F(SpecialBlocksTest, AFieldsetsTopBorderRunsThroughItsLegend) {
    const struct { int32_t legend, paddingTop, marginTop; } cases[] = {{30, 19, 10}, {5, 10, 0}};
    for (const auto& c : cases) {
        TBodyFixture fx;
        auto p = boxProps(FieldsetSy, u"fieldset", {{MarginTop, int64_t(0)}});
        auto* fieldset = addBlock<TFieldsetBlock>(fx.cell(), *p);
        // The third argument is the fake's height and the fourth its width, 50 here.
        addFake(fieldset->Legend(), "legend", c.legend, 50);
        addFake(&fieldset->MyCell, "inside", 20);
        fx.layout();
        EXPECT_EQ(fieldset->MargArray[BorderTopWidth], 1);
        EXPECT_EQ(fieldset->MargArray[PaddingTop], c.paddingTop) << c.legend;
        EXPECT_EQ(fieldset->MargArray[MarginTop], c.marginTop) << c.legend;
        EXPECT_EQ(fieldset->MargArray[PaddingLeft], 10);
        EXPECT_EQ(fieldset->MargArray[BorderLeftColor], RGB(165, 172, 178));
        // The legend counts in the minimum width.
        int32_t mn = 0, mx = 0;
        fieldset->MinMaxWidth(&fx.canvas, mn, mx);
        // The maximum is the legend's 50 plus 11 on each side.
        EXPECT_EQ(mx, 50 + 2 * 11);
    }
}

// The colour and the image reach the document as soon as the body is added, before any layout. The
// body itself keeps no image.
TEST_F(SpecialBlocksTest, TheBodyHandsItsBackgroundToTheDocument) {
    TDocFixture fx;
    auto p = boxProps(BodySy, u"body",
                      {{BackgroundColor, int64_t(RGB(1, 2, 3))},
                       {BackgroundImage, std::u16string(u"url(paper.png)")},
                       {MarginLeft, int64_t(8)},
                       {MarginRight, int64_t(8)},
                       {MarginTop, int64_t(8)}});
    auto* body = addBlock<TBodyBlock>(fx.doc.get(), *p);
    TFakeSection* text = addFake(&body->MyCell, "text", 20);
    EXPECT_EQ(fx.doc->BackGround, RGB(1, 2, 3));
    EXPECT_EQ(fx.doc->BitmapName, u"paper.png");
    EXPECT_EQ(body->BGImage(), nullptr);
    fx.layout(500);
    // 500 less the left and right margins of 8 each leaves 484.
    EXPECT_EQ(body->ContentWidth, 484);
    EXPECT_EQ(text->LaidX, 8);
    EXPECT_EQ(text->YDraw, 8);
    // The top margin of 8 plus the text's 20 gives 28.
    EXPECT_EQ(body->SectionHeight, 28);
}

}  // namespace
