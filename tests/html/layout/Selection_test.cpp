// Selection text collectors, the clipboard buffer, link targets and
// client-side image maps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModelFixture.h"
#include "html/layout/FontRuns.h"
#include "html/layout/Selection.h"
#include "html/text/HtmlText.h"
#include "platform/framework/Clipbrd.h"

void EnsureApplication();

namespace {

using namespace modeltest;

// Four letters with the control units 2, 4 and 8 between them. The tests expect the counter to
// count 5 units for this string and a buffer to keep only the four letters.
const std::u16string kMixed = std::u16string(u"a") + char16_t(2) + u"b" + char16_t(4) + u"c" + char16_t(8) + u"d";

// The counter's total leaves out the terminator, while a buffer's Terminate counts it. That is why
// the same string gives 5 for both.
TEST(SelectionTextTest, CountCanExceedWhatIsStored) {
    TSelTextCount count;
    count.AddText(kMixed);
    EXPECT_EQ(count.Terminate(), 5);  // a b c #8 d: controls and images count for nothing
    // AddTextCR adds CR LF after the text, so "ab" adds 4 units and 5 + 4 = 9. The first Terminate
    // did not reset the running count.
    count.AddTextCR(u"ab");
    EXPECT_EQ(count.Terminate(), 9);

    char16_t buf[16];
    // The capacity is given in UTF-16 units and includes the terminator.
    TSelTextBuf store(buf, 16);
    store.AddText(kMixed);
    EXPECT_EQ(store.Terminate(), 5);  // "abcd" and the terminator: #8 is not stored
    EXPECT_EQ(std::u16string(buf), u"abcd");
    TSelTextBuf withCR(buf, 16);
    withCR.AddTextCR(u"ab");
    // "ab" plus CR LF is 4 stored units, and the terminator makes 5.
    EXPECT_EQ(withCR.Terminate(), 5);
    EXPECT_EQ(std::u16string(buf), u"ab\r\n");
}

// One walk for a copy: the string collector counts as the counter does and
// keeps what a buffer of that count keeps, over pieces of any kind.
TEST(SelectionTextTest, StringCollectorCountsAndKeepsInOneWalk) {
    // The cases cover an empty piece, pieces made only of control units, and non-ASCII letters
    // followed by control units.
    const std::vector<std::u16string> cases[] = {
        {kMixed},
        {u"abc", kMixed, u""},
        {std::u16string(3, char16_t(8)), std::u16string(2, char16_t(2)) + u"x"},
        {u"Ключ" + std::u16string(1, char16_t(4)), u"кінець" + std::u16string(1, char16_t(8))},
    };
    for (const std::vector<std::u16string>& pieces : cases) {
        TSelTextCount count;
        TSelTextString both;
        for (const std::u16string& p : pieces) {
            count.AddTextCR(p);
            both.AddTextCR(p);
        }
        // The counter's total leaves out the terminator, so a buffer of n + 1 units holds every
        // unit and nothing gets cut.
        const int32_t n = count.Terminate();
        std::vector<char16_t> buf(size_t(n) + 1);
        TSelTextBuf store(buf.data(), n + 1);
        for (const std::u16string& p : pieces) store.AddTextCR(p);
        EXPECT_EQ(both.Terminate(), n);
        // The buffer's Terminate counts the terminator, so subtracting 1 gives the stored length
        // to compare with the string collector's text.
        EXPECT_EQ(both.Text, std::u16string(buf.data(), size_t(store.Terminate() - 1)));
    }
}

TEST(SelectionTextTest, BufferKeepsRoomForTheTerminator) {
    char16_t buf[4] = {u'x', u'x', u'x', u'x'};
    // A capacity of 3 leaves room for 2 units and the terminator, so "hello" is cut to "he" and
    // Terminate returns 3.
    TSelTextBuf store(buf, 3);
    store.AddText(u"hello");
    EXPECT_EQ(store.Terminate(), 3);
    EXPECT_EQ(buf[0], u'h');
    EXPECT_EQ(buf[1], u'e');
    EXPECT_EQ(buf[2], 0);
    EXPECT_EQ(buf[3], u'x');  // nothing past the capacity

    // A buffer of no units is refused: nothing is ever written to it.
    char16_t none[1] = {u'x'};
    // A zero capacity and a null pointer both give 0 from Terminate.
    TSelTextBuf empty(none, 0);
    empty.AddText(u"hello");
    EXPECT_EQ(empty.Terminate(), 0);
    EXPECT_EQ(none[0], u'x');
    TSelTextBuf null(nullptr, 10);
    null.AddText(u"hello");
    EXPECT_EQ(null.Terminate(), 0);
}

TEST(SelectionTextTest, ClipBufferHandsOverExactlyTheCollectedText) {
    std::vector<std::u16string> handed;
    // The handler runs in Terminate and gets the collected text as a view.
    TClipBuffer clip(20, [&](std::u16string_view t) { handed.emplace_back(t); });
    clip.AddText(kMixed);
    // As with TSelTextBuf, the result counts the terminator: 4 letters + 1 = 5.
    EXPECT_EQ(clip.Terminate(), 5);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], u"abcd");  // no terminator, nothing of the buffer after it

    TClipBuffer cut(3, [&](std::u16string_view t) { handed.emplace_back(t); });
    cut.AddText(u"hello");
    EXPECT_EQ(cut.Terminate(), 3);
    EXPECT_EQ(handed.back(), u"he");

    // With capacity 0 the handler is never called, so the list stays at its two earlier entries.
    TClipBuffer nothing(0, [&](std::u16string_view t) { handed.emplace_back(t); });
    nothing.AddText(u"hello");
    EXPECT_EQ(nothing.Terminate(), 0);
    EXPECT_EQ(handed.size(), 2u);

    // An exception from the handler is not caught and leaves through Terminate.
    TClipBuffer failing(8, [](std::u16string_view) { throw std::runtime_error("clipboard busy"); });
    failing.AddText(u"x");
    EXPECT_THROW(failing.Terminate(), std::runtime_error);
}

TEST(SelectionTextTest, ClipBufferReachesThePlatformClipboard) {
    EnsureApplication();
    // The user's clipboard text is saved here and restored at the end of the test.
    const String before = Clipboard()->AsText();
    // With no handler given, Terminate writes the text to the platform clipboard.
    TClipBuffer clip(32);
    clip.AddTextCR(u"Ключ");
    clip.AddText(u"end");
    // 4 letters + CR LF (2) + "end" (3) = 9 units, plus the terminator = 10.
    EXPECT_EQ(clip.Terminate(), 10);
    EXPECT_EQ(Clipboard()->AsText(), "Ключ\r\nend");
    Clipboard()->SetAsText(before);
}

TEST(UrlTargetTest, AssignCopyAndClear) {
    TAttributeList attrs;
    attrs.Add(attr(HrefSy, u"HREF", u"a.htm"));
    attrs.Add(attr(TargetSy, u"TARGET", u"_blank"));
    TUrlTarget t;
    // A fresh target reports -1 for both Start and Last.
    EXPECT_EQ(t.Start(), -1);
    EXPECT_EQ(t.Last(), -1);
    t.TabIndex = 4;
    t.utText.Last = 9;
    t.Assign(u"a.htm", u"_blank", &attrs, 17);
    EXPECT_EQ(t.URL, u"a.htm");
    EXPECT_EQ(t.Target, u"_blank");
    // Attr is built as NAME=value followed by CR LF for each attribute, in list order.
    EXPECT_EQ(t.Attr, u"HREF=a.htm\r\nTARGET=_blank\r\n");
    EXPECT_EQ(t.Start(), 17);
    EXPECT_EQ(t.Last(), 9);  // Last and TabIndex stay
    EXPECT_EQ(t.TabIndex, 4);
    EXPECT_GE(t.ID, 10);

    TUrlTarget u;
    // Copying takes over ID, Attr, TabIndex and Last. It does not take a new ID, which is why next
    // below gets t.ID + 1.
    u.Assign(t);
    EXPECT_EQ(u.ID, t.ID);
    EXPECT_EQ(u.Attr, t.Attr);
    EXPECT_EQ(u.TabIndex, 4);
    EXPECT_EQ(u.Last(), 9);
    // Clear resets URL, ID, Start and TabIndex, leaving ID at 0 and Start at -1.
    u.Clear();
    EXPECT_TRUE(u.URL.empty());
    EXPECT_EQ(u.ID, 0);
    EXPECT_EQ(u.Start(), -1);
    EXPECT_EQ(u.TabIndex, 0);

    TUrlTarget next;
    next.Assign(u"b.htm", u"", nullptr, 0);
    EXPECT_EQ(next.ID, t.ID + 1);  // every new link a new identity
    EXPECT_TRUE(next.Attr.empty());
}

TEST(UrlTargetTest, SetLastStopsAtAnotherLink) {
    TLinkList links;
    std::vector<std::unique_ptr<TFontObj>> runs;
    // The runs sit in list order with IDs 7, 9, 7, 7. SetLast walks back from the end through runs
    // of the same ID and stops at the run with ID 9.
    const int64_t ids[] = {7, 9, 7, 7};
    for (int64_t id : ids) {
        runs.push_back(std::make_unique<TFontObj>(nullptr, std::make_unique<ThtFont>(), 0));
        runs.back()->LinkTarget().ID = id;
        links.Add(runs.back().get());
    }
    TUrlTarget t;
    t.ID = 7;
    t.SetLast(&links, 55);
    EXPECT_EQ(t.Last(), 55);
    EXPECT_EQ(runs[3]->LinkTarget().Last(), 55);
    EXPECT_EQ(runs[2]->LinkTarget().Last(), 55);
    EXPECT_EQ(runs[1]->LinkTarget().Last(), -1);
    EXPECT_EQ(runs[0]->LinkTarget().Last(), -1);  // behind the other link: not reached
    TUrlTarget alone;
    // With no list, only the target's own Last is set.
    alone.SetLast(nullptr, 3);
    EXPECT_EQ(alone.Last(), 3);
}

// Commas, spaces and tabs all separate values, and empty fields are skipped. A field that is not
// an integer, such as "x" or "2.5", becomes 0, and negative values are kept.
TEST(ImageMapTest, CoordinateLists) {
    struct Case {
        const char16_t* text;
        std::vector<int32_t> coords;
    } cases[] = {
        {u"1, 2 ,3,,4", {1, 2, 3, 4}},
        {u"  10 20\t30  ", {10, 20, 30}},
        {u"5,x,2.5,-7", {5, 0, 0, -7}},
        {u"", {}},
        {u",,", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseMapCoords(c.text), c.coords) << htmltext::toUtf8(c.text);
    std::u16string many;
    // 400 values are parsed, and the result is cut at MaxMapCoords entries.
    for (int i = 0; i < 400; ++i) many += u"1,";
    EXPECT_EQ(ParseMapCoords(many).size(), size_t(MaxMapCoords));
}

// SHAPE and HREF are added only when given. COORDS is always added.
std::unique_ptr<TAttributeList> area(const char16_t* shape, const char16_t* coords, const char16_t* href) {
    auto a = std::make_unique<TAttributeList>();
    if (shape) a->Add(attr(ShapeSy, u"SHAPE", shape));
    a->Add(attr(CoordsSy, u"COORDS", coords));
    if (href) a->Add(attr(HrefSy, u"HREF", href));
    return a;
}

TEST(ImageMapTest, ShapesHoldTheirPixels) {
    TMapItem map;
    map.AddArea(*area(u"CIRCLE", u"10, 10, 5", u"c.htm"));
    map.AddArea(*area(u"rect", u"0,0,10,10", u"r.htm"));
    // Nine numbers are given here, but four corners are enough for the points checked below:
    // (100,0) is inside while (120,10) and (99,10) are outside.
    map.AddArea(*area(u"polygon", u"100,0, 120,0, 120,20, 100,20, 99", u"p.htm"));
    // A rectangle needs 4 numbers and a circle 3, so both of these areas are dropped and the count
    // stays at 3.
    map.AddArea(*area(u"rectangle", u"1,2,3", u"short.htm"));  // too few: dropped
    map.AddArea(*area(u"circ", u"1,2", u"short.htm"));
    ASSERT_EQ(map.Areas().Count(), 3);
    const TMapArea* circle = map.Areas().GetArea(0);
    const TMapArea* rect = map.Areas().GetArea(1);
    const TMapArea* poly = map.Areas().GetArea(2);
    struct Case {
        const TMapArea* a;
        int32_t x, y;
        bool in;
    } cases[] = {
        {circle, 10, 10, true},  {circle, 14, 10, true},  {circle, 15, 10, true}, {circle, 16, 10, false},
        {circle, 17, 10, false}, {circle, 14, 14, false}, {rect, 0, 0, true},     {rect, 10, 10, true},
        {rect, 11, 10, false},   {rect, 10, -1, false},   {poly, 100, 0, true},   {poly, 119, 19, true},
        {poly, 120, 10, false},  {poly, 99, 10, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.a->PtInArea(c.x, c.y), c.in) << c.x << "," << c.y;
}

TEST(ImageMapTest, FirstAreaHoldingThePointDecides) {
    TMapItem map;
    auto first = area(u"rect", u"0,0,50,50", nullptr);  // no href: hides what lies below it
    map.AddArea(*first);
    auto second = area(u"rect", u"20,20,100,100", u"b.htm");
    second->Add(attr(TargetSy, u"TARGET", u"side"));
    second->Add(attr(TitleSy, u"TITLE", u"Second"));
    map.AddArea(*second);
    auto nohref = area(u"rect", u"200,0,210,10", u"x.htm");
    nohref->Add(attr(NoHrefSy, u"NOHREF", u""));
    map.AddArea(*nohref);

    std::unique_ptr<TUrlTarget> target;
    std::u16string title;
    // (30,30) lies in both of the first two areas. The first area has no HREF, so GetURL returns
    // false and target stays null.
    EXPECT_FALSE(map.GetURL(30, 30, target, title));  // in both: the first decides
    EXPECT_EQ(target, nullptr);
    ASSERT_TRUE(map.GetURL(80, 80, target, title));
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->URL, u"b.htm");
    EXPECT_EQ(target->Target, u"side");
    EXPECT_EQ(title, u"Second");
    // The third area has both HREF and NOHREF. With NOHREF after HREF, a hit gives no link.
    EXPECT_FALSE(map.GetURL(205, 5, target, title));  // NOHREF after HREF clears it
    EXPECT_EQ(target, nullptr);
    EXPECT_FALSE(map.GetURL(500, 500, target, title));

    // An unknown shape keeps the one before it; a missing shape is a rectangle.
    TMapItem kept;
    // "triangle" is not a known shape and there is no earlier shape, so the area stays a rectangle
    // and its corner (4,4) counts as inside.
    kept.AddArea(*area(u"triangle", u"0,0,4,4", u"t.htm"));
    ASSERT_EQ(kept.Areas().Count(), 1);
    EXPECT_TRUE(kept.Areas().GetArea(0)->PtInArea(4, 4));
}

}  // namespace
