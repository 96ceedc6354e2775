/*
 * Tests TStyleList, the sorted table from style keys to TProperties rules. It covers how the
 * parser turns selectors into keys and how those keys compare and sort, along with Find and its
 * cached answers and the sequence numbers drawn for descendant rules. AddModifyProp is checked
 * with link pseudo-classes and with quirks-mode table colours. The remaining tests cover the
 * default sheet built by Initialize, the small memory cost of sparse rules, default sheets reused
 * between lists without leaking a page's changes, and TPropStack with its reuse of deleted sets.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include <string>
#include <utility>

#include "html/layout/HtmlScreen.h"

#include "html/text/Fonts.h"
#include "html/text/HtmlColors.h"
#include "html/text/HtmlText.h"
#include "html/text/Lengths.h"
#include "html/text/StyleList.h"
#include "html/text/StyleParser.h"

namespace {

using htmltext::toUtf8;

// The keys a sheet leaves, after the default sheet or in an empty list.
std::u16string keyOf(TStyleList& list, const char16_t* selector) {
    TStyleList probe;
    // The probe list inherits SeqNo and hands it back, so successive calls draw increasing
    // sequence numbers, as rules of one sheet would.
    probe.SeqNo = list.SeqNo;
    char16_t c;
    const std::u16string css = std::u16string(selector) + u" { color: red }";
    TBuffer doc(css, std::u16string(), 1200);
    ParseStyleSheet(probe, c, doc, false, true, u"");
    list.SeqNo = probe.SeqNo;
    // Any "::link" entry is skipped, so the key returned is the selector's own.
    for (int i = 0; i < probe.Count(); ++i)
        if (probe.Strings(i) != u"::link") return probe.Strings(i);
    return u"<none>";
}

TEST(StyleListTest, SelectorKeys) {
    TStyleList list;
    const struct {
        const char16_t *selector, *key;
    } cases[] = {
        {u"div.b.a", u"div.a.b"},
        {u"a:hover#x", u"a#x:hover"},
        {u"p.a", u"p.a"},
        {u"P.A", u"p.a"},
        {u"#i.c:link.b", u".b.c#i:link"},
        {u"div ul>li", u"li 20000000010ul> div "},
        {u"ul>li", u"li 10000000011ul> "},
        {u"ul > li", u"li 10000000012ul> "},
        {u"ul >li", u"li 10000000013ul> "},
        {u"> ul li >", u"li 10000000014ul "},
        {u"div#b.a p", u"p 10000000015div.a#b "},
        {u"ul>li.y.x", u"li.x.y 10000000016ul> "},
    };
    for (const auto& c : cases) EXPECT_EQ(keyOf(list, c.selector), c.key) << toUtf8(c.selector);
    EXPECT_EQ(SortSelectorItems(u".b.a"), u".a.b");
    EXPECT_EQ(SortSelectorItems(u":hover#x.z.y-1"), u".y-1.z#x:hover");
    EXPECT_EQ(SortSelectorItems(u"#x.b:hover.a"), u".a.b#x:hover");
}

TEST(StyleListTest, KeysKeepTheirOrderPastManyRulesAndAncestors) {
    // Keys of one subject: fewer ancestors first, then in the order read.
    const std::u16string keys[] = {
        u"li 10000099999ul ",
        u"li 10000100000ol ",
        u"li 20000000010ul div ",
        u"li 90000000011a b c d e f g h i ",
        u"li 100000000012a b c d e f g h i j ",
    };
    // Counts and sequence numbers compare by value, not as text: 99999 sorts before 100000, and 9
    // ancestors sort before 10.
    for (size_t i = 0; i + 1 < std::size(keys); ++i) {
        EXPECT_LT(CompareStyleKeys(keys[i], keys[i + 1]), 0) << i;
        EXPECT_GT(CompareStyleKeys(keys[i + 1], keys[i]), 0) << i;
    }
    // A bare subject sorts before its descendant keys, and those sort before "li.x". The
    // comparison ignores case.
    EXPECT_LT(CompareStyleKeys(u"li", u"li 10000000010ul "), 0);
    EXPECT_LT(CompareStyleKeys(u"li 90000000010ul ", u"li.x"), 0);
    EXPECT_EQ(CompareStyleKeys(u"LI.X", u"li.x"), 0);
    TStyleList list;
    for (const auto& k : {keys[3], keys[0], keys[4], keys[2], keys[1]})
        list.AddObject(k, std::make_unique<TProperties>());
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Strings(i), keys[i]);
    int at;
    EXPECT_TRUE(list.Find(keys[2], at));
    EXPECT_EQ(at, 2);
    EXPECT_FALSE(list.Find(u"li ", at));
    EXPECT_EQ(at, 0);  // the prefix scan starts at the first key of the subject
}

TEST(StyleListTest, FindAnswersForTheKeysInForce) {
    // Answers are kept, so each change of the keys must be seen.
    TStyleList list;
    int at = -1;
    // On a miss, at is the index where the key would go.
    EXPECT_FALSE(list.Find(u"p", at));
    EXPECT_EQ(at, 0);
    list.AddObject(u"p", std::make_unique<TProperties>());
    EXPECT_TRUE(list.Find(u"p", at));
    EXPECT_EQ(at, 0);
    list.AddObject(u"b", std::make_unique<TProperties>());
    EXPECT_TRUE(list.Find(u"p", at));
    // Adding "b" moves "p" from index 0 to 1, so a cached answer has to be dropped after every
    // change.
    EXPECT_EQ(at, 1);
    EXPECT_TRUE(list.Find(u"P", at));  // without regard to case
    EXPECT_EQ(at, 1);
    // Clear, Initialize and AddModifyProp each change the keys in force, and Find must follow each
    // of them.
    list.Clear();
    EXPECT_FALSE(list.Find(u"p", at));
    list.Initialize(u"DejaVu Sans", u"DejaVu Sans Mono", 12, 0x000000, 0xFF0000, 0x800080, 0x0000FF, true, 0, 1, 8, 10);
    ASSERT_TRUE(list.Find(u"p", at));
    EXPECT_EQ(list.Strings(at), u"p");
    list.AddModifyProp(u"a.new", u"color", u"red");
    ASSERT_TRUE(list.Find(u"p", at));
    EXPECT_EQ(list.Strings(at), u"p");
    EXPECT_TRUE(list.Find(u"a.new", at));
}

TEST(StyleListTest, SequenceNumbersRestartAfterClear) {
    TStyleList list;
    // Sequence numbers are ten digits and start at 10; Clear resets them.
    EXPECT_EQ(list.GetSeqNo(), u"0000000010");
    EXPECT_EQ(list.GetSeqNo(), u"0000000011");
    list.Clear();
    EXPECT_EQ(list.GetSeqNo(), u"0000000010");
}

TEST(StyleListTest, DeclarationsAndLinkColours) {
    TStyleList list;
    list.Initialize(u"DejaVu Sans", u"DejaVu Sans Mono", 12, 0x000000, 0xFF0000, 0x800080, 0x0000FF, true, 0, 1, 8, 10);
    list.AddModifyProp(u"p", u"color", u"red");
    // A later value for the same property replaces the earlier one in the same entry.
    list.AddModifyProp(u"p", u"color", u"#00ff00");
    list.AddModifyProp(u"p", u"margin-left", u"3px");
    list.AddModifyProp(u"p", u"margin", u"1px");  // a shorthand: not stored here
    list.AddModifyProp(u"p", u"nonsense", u"1px");
    TProperties* p = list.Lookup(u"p");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(VarInt(p->Props[Color]), 0x00FF00);
    EXPECT_EQ(VarStr(p->Props[MarginLeft]), u"3px");
    // "p" already exists in the default sheet, so the rule modifies that entry and keeps its
    // MarginTop.
    EXPECT_EQ(VarInt(p->Props[MarginTop]), DefaultParagraphSpace);  // the default sheet's entry, modified
    int at;
    list.Find(u"p", at);
    EXPECT_NE(list.Strings(at + 1), u"p");  // one entry

    // A rule on plain "a" leaves ::link as it was.
    list.AddModifyProp(u"a", u"color", u"red");
    EXPECT_EQ(VarInt(list.Lookup(u"::link")->Props[Color]), 0x0000FF);
    list.AddModifyProp(u":link", u"color", u"#010203");
    // A :link colour is also written to ::hover and ::visited; it is stored with red in the low
    // byte, so #010203 becomes 0x030201.
    EXPECT_EQ(VarInt(list.Lookup(u"::hover")->Props[Color]), 0x030201);
    EXPECT_EQ(VarInt(list.Lookup(u"::visited")->Props[Color]), 0x030201);
    list.AddModifyProp(u":visited", u"color", u"#0a0b0c");
    EXPECT_EQ(VarInt(list.Lookup(u"::hover")->Props[Color]), 0x0C0B0A);
    EXPECT_EQ(VarInt(list.Lookup(u"::visited")->Props[Color]), 0x030201);
    list.AddModifyProp(u"b", u"color", u"notacolour");
    // An invalid colour stores nothing.
    EXPECT_TRUE(VarIsEmpty(list.Lookup(u"b")->Props[Color]));
}

TEST(StyleListTest, HoverRulesActivateLinks) {
    struct Recording : TStyleList {
        int active = 0;
        // Counts only calls that pass true.
        void SetLinksActive(bool v) override { active += v ? 1 : 0; }
    } list;
    list.AddModifyProp(u"a:hover", u"color", u"red");
    list.AddModifyProp(u"p", u"color", u"red");
    // Only the :hover rule activates links.
    EXPECT_EQ(list.active, 1);
}

TEST(StyleListTest, QuirksBodyColourReachesTables) {
    for (bool quirks : {true, false}) {
        TStyleList list(quirks);
        list.Initialize(u"DejaVu Sans", u"DejaVu Sans Mono", 12, 0x000000, 0xFF0000, 0x800080, 0x0000FF, true, 0, 1, 8,
                        10);
        list.AddModifyProp(u"body", u"color", u"#102030");
        // Quirks mode copies the body's font to the table entries only when a colour follows, so
        // the colour is given twice.
        list.AddModifyProp(u"body", u"font-size", u"20px");  // the font follows with the next colour
        list.AddModifyProp(u"body", u"color", u"#102030");
        // -1 is the fallback VarInt returns for an empty value, so outside quirks mode the table
        // colour must stay unset.
        const int64_t expect = quirks ? 0x302010 : -1;
        for (const char16_t* cell : {u"table", u"td", u"th"}) {
            TProperties* p = list.Lookup(cell);
            if (!quirks && std::u16string(cell) == u"td") {
                EXPECT_EQ(p, nullptr);
                continue;
            }
            ASSERT_NE(p, nullptr) << toUtf8(cell);
            EXPECT_EQ(VarInt(p->Props[Color], -1), expect) << toUtf8(cell) << quirks;
        }
        if (quirks) {
            EXPECT_EQ(VarStr(list.Lookup(u"table")->Props[FontSize]), u"20px");
        }
    }
}

TEST(StyleListTest, DefaultSheet) {
    // The flag is restored right after Initialize and the checks still see it, so it is applied
    // while the sheet is built.
    const uint32_t oldFlag = std::exchange(PalRelative, 0x02000000u);
    TStyleList list;
    list.Initialize(u"DejaVu Sans", u"DejaVu Sans Mono", 12, 0x000001, 0xFF0000, 0x800080, 0x0000FF, false, 1251, 204,
                    8, 10);
    PalRelative = oldFlag;
    TProperties* d = list.DefProp();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d, list.Lookup(u"default"));
    EXPECT_EQ(d->PropTag, u"default");
    EXPECT_EQ(d->DefFontname, u"DejaVu Sans");
    EXPECT_EQ(VarInt(d->Props[FontSize]), 12);
    // The last two Initialize arguments show up as the default margins: MarginTop 8 and MarginLeft
    // 10.
    EXPECT_EQ(VarInt(d->Props[MarginLeft]), 10);
    EXPECT_EQ(VarInt(d->Props[MarginTop]), 8);
    EXPECT_EQ(d->CodePage(), 1251);
    EXPECT_EQ(d->CharSet(), 204);
    // The link colour carries the flag: 0xFF0000 | 0x02000000 gives 0x02FF0000.
    EXPECT_EQ(VarInt(list.Lookup(u"::link")->Props[Color]), 0x02FF0000);
    EXPECT_EQ(VarStr(list.Lookup(u"::link")->Props[TextDecoration]), u"none");
    EXPECT_EQ(VarInt(list.Lookup(u"::hover")->Props[Color]), 0x020000FF);
    EXPECT_EQ(std::get<double>(list.Lookup(u"pre")->Props[FontSize]), 10);
    EXPECT_EQ(VarInt(list.Lookup(u"p 11pre")->Props[MarginTop], -1), 0);
    EXPECT_TRUE(VarIsAuto(list.Lookup(u"ol")->Props[MarginLeft]));
    EXPECT_EQ(VarInt(list.Lookup(u"dir")->Props[PaddingLeft]), 40);
    EXPECT_EQ(VarStr(list.Lookup(u"th")->Props[FontWeight]), u"bold");
    EXPECT_EQ(VarStr(list.Lookup(u"table")->Props[TextAlign]), u"none");
    // In standards mode td has no entry, while the quirks list below has one.
    EXPECT_EQ(list.Lookup(u"td"), nullptr);
    EXPECT_EQ(VarStr(list.Lookup(u"samp")->Props[FontFamily]), u"DejaVu Sans Mono");
    EXPECT_EQ(VarStr(list.Lookup(u"address")->Props[FontStyle]), u"italic");
    EXPECT_EQ(VarStr(list.Lookup(u"textarea")->Props[FontFamily]), u"DejaVu Sans Mono");
    EXPECT_EQ(VarStr(list.Lookup(u"select")->Props[FontFamily]), u"Arial Unicode MS, Arial");
    EXPECT_EQ(VarInt(list.Lookup(u"h2")->Props[MarginBottom]), 19);
    EXPECT_EQ(VarStr(list.Lookup(u"h5")->Props[MarginTop]), u"1.5em");
    EXPECT_EQ(VarInt(list.Lookup(u"mark")->Props[BackgroundColor]), 0x00FFFF);
    EXPECT_EQ(VarStr(list.Lookup(u"acronym")->Props[BorderBottomStyle]), u"dotted");
    EXPECT_NE(list.Lookup(u"null"), nullptr);
    EXPECT_EQ(list.Lookup(u"strike")->PropTag, u"strike");

    TStyleList quirks(true);
    quirks.Initialize(u"F", u"M", 10, 0x000001, 0, 0, 0, true, 0, 1, 8, 10);
    EXPECT_EQ(std::get<double>(quirks.Lookup(u"td")->Props[FontSize]), 10);
    EXPECT_EQ(VarStr(quirks.Lookup(u"th")->Props[FontWeight]), u"bold");
    EXPECT_EQ(VarStr(quirks.Lookup(u"table")->Props[FontWeight]), u"normal");
    EXPECT_EQ(VarStr(quirks.Lookup(u"::link")->Props[TextDecoration]), u"underline");
}

// A rule keeps the values it sets, not all 67: a sheet of many small rules
// costs little more than its keys.
TEST(StyleListTest, RulesKeepOnlyTheValuesTheySet) {
    constexpr int rules = 5000;
    std::u16string css;
    for (int i = 0; i < rules; ++i) css += u".r" + htmltext::fromInt(i) + u"{color:red}\n";
    TBuffer doc(css, std::u16string(), 1200);
    // mallinfo2().uordblks is glibc's count of bytes in use, so the difference is roughly what the
    // list allocated while parsing.
    const size_t before = mallinfo2().uordblks;
    auto list = std::make_unique<TStyleList>();
    char16_t c;
    ParseStyleSheet(*list, c, doc, false, false, u"");
    const size_t after = mallinfo2().uordblks;
    ASSERT_EQ(list->Count(), rules);
    for (int i = 0; i < list->Count(); ++i) ASSERT_EQ(list->Objects(i)->Props.StoredCount(), 1) << i;
    // The heap the list holds, per rule (glibc's count; zero growth under a
    // sanitizer's own allocator). It was over 3 KB with every value stored.
    EXPECT_LT((after - std::min(after, before)) / rules, 1024u);

    // Reading a value never written takes no room; writing one does, once.
    TProperties p;
    EXPECT_EQ(p.Props.StoredCount(), 0);
    // Reading through a const reference returns the defaults, auto margin and z-index 0, without
    // storing anything.
    EXPECT_TRUE(VarIsAuto(std::as_const(p).Props[MarginLeft]));
    EXPECT_EQ(VarInt(std::as_const(p).Props[ZIndex], -1), 0);
    EXPECT_EQ(p.Props.StoredCount(), 0);
    // Storing MarginTop must not invalidate the reference already taken to MarginBottom's slot.
    p.Props[MarginTop] = p.Props[MarginBottom] = int64_t(7);  // the first reference stays valid
    p.Props[MarginTop] = int64_t(8);
    EXPECT_EQ(p.Props.StoredCount(), 2);
    EXPECT_EQ(VarInt(p.Props[MarginBottom]), 7);
    // A declaration that fails to parse stores nothing.
    EXPECT_FALSE(p.SetDeclaration(Color, u"no colour"));
    EXPECT_EQ(p.Props.StoredCount(), 2);
}

// The default sheet of the same settings is copied from one built before:
// what a page changes in its list reaches no other list, nor the same list
// made again for the next page; other settings give their own sheet.
TEST(StyleListTest, DefaultSheetKeepsNoChangesOfAPage) {
    // Every list here gets the same settings unless Hotspot is given, and Hotspot gives other link
    // colours.
    auto init = [](TStyleList& List, TColor Hotspot = 0xFF0000) {
        List.Initialize(u"DejaVu Sans", u"DejaVu Sans Mono", 12, 0x000000, Hotspot, 0x800080, 0x0000FF, true, 0, 1, 8,
                        10);
    };
    for (bool quirks : {false, true}) {
        SCOPED_TRACE(quirks);
        TStyleList before(quirks), page(quirks);
        init(before);
        init(page);
        page.AddModifyProp(u"p", u"color", u"red");
        page.AddModifyProp(u":link", u"color", u"#010203");
        page.AddModifyProp(u"body", u"color", u"#102030");  // in quirks mode also the table cells'
        page.AddModifyProp(u"div.x", u"margin-left", u"3px");
        page.DefProp()->Props[FontSize] = int64_t(30);

        TStyleList next(quirks);
        init(next);
        // Initializing the page again must throw away all of its changes, including those to
        // DefProp, and give back the default sheet of the same settings.
        init(page);
        for (const TStyleList* l : {&next, &page, &before}) {
            ASSERT_EQ(l->Count(), before.Count());
            for (int i = 0; i < before.Count(); ++i) {
                ASSERT_EQ(l->Strings(i), before.Strings(i));
                EXPECT_TRUE(TProperties::SameNodeValues(*l->Objects(i), *before.Objects(i)))
                    << toUtf8(before.Strings(i));
            }
            EXPECT_EQ(l->DefProp(), l->Lookup(u"default"));
            EXPECT_EQ(VarInt(l->DefProp()->Props[FontSize]), 12);
            EXPECT_TRUE(VarIsEmpty(l->Lookup(u"p")->Props[Color]));
            EXPECT_EQ(VarInt(l->Lookup(u"::link")->Props[Color]), 0xFF0000);
            EXPECT_EQ(VarInt(l->Lookup(u"table")->Props[Color], -1), quirks ? 0 : -1);
            EXPECT_EQ(l->Lookup(u"div.x"), nullptr);
        }
        // Equal values, but each list owns its entries, so pointers differ.
        EXPECT_NE(next.Lookup(u"p"), before.Lookup(u"p"));  // entries of their own

        // Other settings, and the platform's palette flag, give other values.
        TStyleList other(quirks);
        init(other, 0x00FF00);
        EXPECT_EQ(VarInt(other.Lookup(u"::link")->Props[Color]), 0x00FF00);
        // The palette flag counts as a setting, so it gives a different sheet.
        const uint32_t oldFlag = std::exchange(PalRelative, 0x02000000u);
        init(other);
        PalRelative = oldFlag;
        EXPECT_EQ(VarInt(other.Lookup(u"::link")->Props[Color]), 0x02FF0000);
    }
}

TEST(StyleListTest, PropertyStack) {
    TPropStack stack;
    auto* a = stack.Add(std::make_unique<TProperties>());
    auto* c = stack.Add(std::make_unique<TProperties>());
    // Insert shifts later sets up by one, and Delete shifts them back.
    auto* b = stack.Insert(1, std::make_unique<TProperties>());
    EXPECT_EQ(stack.GetProp(0), a);
    EXPECT_EQ(stack.GetProp(1), b);
    EXPECT_EQ(stack.Last(), c);
    stack.Delete(1);
    EXPECT_EQ(stack.GetProp(1), c);
    EXPECT_EQ(stack.Count(), 2);
}

TEST(StyleListTest, PropertyStackGivesDeletedSetsBackFresh) {
    TPropStack stack;
    stack.Add(stack.NewSet(false));
    TProperties* used = stack.Add(stack.NewSet(true));
    // Something in every kind of field.
    used->PropSym = ASy;
    used->PropTag = u"a";
    used->PropClass = u"c";
    used->PropID = u"i";
    used->PropPseudo = u"link";
    used->PropTitle = u"title";
    used->DefFontname = u"a font name longer than a few characters";
    used->InLink = true;
    used->FontBG = clRed;
    used->PropStyle = std::make_shared<TProperties>();
    for (int i = 0; i < StoredPropCount; ++i)
        used->Assign(std::u16string(u"a value longer than a few characters"), ThtPropertyIndex(i));
    used->SetCodePage(1251);
    used->SetDefPointSize(20);
    used->FIArray = std::make_unique<TFontInfoArray>();
    used->TheFont = std::make_unique<ThtFont>();
    used->FEmSize = used->FExSize = 9;
    const int32_t usedID = used->ID;
    // Delete keeps the set for reuse, so the next NewSet returns the same object.
    stack.Delete(1);

    std::unique_ptr<TProperties> again = stack.NewSet(false);
    EXPECT_EQ(again.get(), used);  // the room is used again
    const TProperties fresh(&stack, false);
    // The reused set must equal one freshly built on the same stack in every field, so nothing
    // from its earlier use survives.
    EXPECT_TRUE(TProperties::SameNodeValues(*again, fresh));
    EXPECT_EQ(again->PropStack, &stack);
    EXPECT_EQ(again->PropStyle, nullptr);
    EXPECT_EQ(again->Props.StoredCount(), 0);
    // It draws a new serial number when it is reused, before fresh is built, so its ID lies
    // between the two.
    EXPECT_GT(again->ID, usedID);  // a serial number of its own
    EXPECT_LT(again->ID, fresh.ID);
    // Values written after take their room as in any set.
    again->Props[FontFamily] = std::u16string(u"Arial");
    EXPECT_EQ(again->Props.StoredCount(), 1);
    EXPECT_EQ(VarToText(again->Props[FontFamily]), u"Arial");
    EXPECT_TRUE(VarIsEmpty(std::as_const(*again).Props[Color]));
}

}  // namespace
