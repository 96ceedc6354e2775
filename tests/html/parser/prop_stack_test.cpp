/*
 * Tests the property stack a parse keeps while reading tags: each pushed element gets a set
 * inherited from the set below it and matched against the document's style rules, popping by
 * element rebuilds the sets above the one taken out, and the base set at index 0 holding the
 * document's defaults stays. The Stack helper prepares a stack the way a parse does and reads
 * colours back as integers. FakeDocument supplies the rules, the quirks flag and a record of
 * inline boxes. Later tests cover link states that outlive their tag's style, inline boxes ended
 * on pop, a stack without a document, and which rules turn links active.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "html/layout/AttributeList.h"
#include "html/parser/ParserFixture.h"

namespace {

using parsertest::FakeDocument;

// The colours are stored in the order blue, green, red, so the CSS literal "#0000ff" reads back as
// Blue, 0xFF0000.
constexpr int64_t Red = 0x0000FF;  // TColor: 0x00BBGGRR
constexpr int64_t Blue = 0xFF0000;
constexpr int64_t Green = 0x00FF00;

// A document's stack as a parse prepares it: the base set with the defaults.
class Stack {
public:
    explicit Stack(FakeDocument* doc) {
        stack.Document = doc;
        // The base set takes its quirks flag and defaults from the document when there is one.
        // Without a document it starts empty, and pushed sets can only inherit.
        auto base = std::make_unique<TProperties>(&stack, doc && doc->Quirks);
        if (doc) base->CopyDefault(*doc->Styles.DefProp());
        stack.Add(std::move(base));
    }
    TProperties* Push(TElemSymb sym, const std::u16string& style = u"", const std::u16string& cls = u"") {
        std::shared_ptr<TProperties> props;
        // Only a non-empty style is parsed; otherwise a null set is passed and the element gets
        // just its inherited values and matching rules.
        if (!style.empty()) {
            props = std::make_shared<TProperties>();
            ParseStyleAttributeText(style, *props);
        }
        return stack.PushNewProp(sym, cls, u"", u"", u"", props);
    }
    // Index 0 is skipped, so the list names the pushed elements only and leaves out the base set.
    std::vector<TElemSymb> Symbols() const {
        std::vector<TElemSymb> out;
        for (int i = 1; i < stack.Count(); ++i) out.push_back(stack.GetProp(i)->PropSym);
        return out;
    }
    // Reads the Color property as an integer, with -1 passed as the fallback.
    int64_t ColorOf(int index) const { return VarToInt(stack.GetProp(index)->Props[Color], -1); }

    THtmlPropStack stack;
};

TEST(PropStack, PushInheritsAndCombinesWithTheDocumentsStyles) {
    FakeDocument doc(false, u"div { color: #0000ff } .note { font-style: italic }");
    Stack s(&doc);
    TProperties* div = s.Push(DivSy);
    EXPECT_EQ(div->PropSym, DivSy);
    EXPECT_EQ(div->PropTag, u"div");
    EXPECT_EQ(s.ColorOf(1), Blue);
    // The span takes its italic style from the class rule and its blue from the div below it,
    // since no rule gives a span a colour.
    TProperties* span = s.Push(SpanSy, u"", u"note");
    EXPECT_EQ(span->PropClass, u"note");
    EXPECT_EQ(s.ColorOf(2), Blue);  // inherited
    EXPECT_TRUE(VarIsText(span->Props[FontStyle], u"italic"));
    EXPECT_EQ(s.stack.Last(), span);
    EXPECT_FALSE(span->UseQuirksMode());

    // A quirks document passes its flag through the base set to every pushed set and to its style
    // list.
    FakeDocument quirks(true);
    Stack q(&quirks);
    EXPECT_TRUE(q.Push(PSy)->UseQuirksMode());
    EXPECT_TRUE(quirks.Styles.UseQuirksMode());
}

// "ul > li" matches only when the ul is the li's parent. "ol li" matches with a div in between.
TEST(PropStack, ChildAndDescendantRulesMatchPushedElements) {
    FakeDocument doc(false, u"ul > li { color: #ff0000 } ol li { font-style: italic }");
    Stack s(&doc);
    s.Push(ULSy);
    s.Push(LISy);
    EXPECT_EQ(s.ColorOf(2), Red);

    Stack t(&doc);
    t.Push(ULSy);
    t.Push(DivSy);
    t.Push(LISy);
    EXPECT_NE(t.ColorOf(3), Red);  // its parent is a div

    Stack u(&doc);
    u.Push(OLSy);
    u.Push(DivSy);
    TProperties* li = u.Push(LISy);
    EXPECT_TRUE(VarIsText(li->Props[FontStyle], u"italic"));
}

TEST(PropStack, TheBaseSetIsNeverPopped) {
    FakeDocument doc;
    Stack s(&doc);
    TProperties* base = s.stack.GetProp(0);
    // Neither a plain pop, nor a pop by the base set's own symbol, nor a pop of an element that is
    // not open removes the base set.
    s.stack.PopProp();
    s.stack.PopAProp(base->PropSym);
    s.stack.PopAProp(DivSy);
    EXPECT_EQ(s.stack.Count(), 1);
    EXPECT_EQ(s.stack.GetProp(0), base);

    s.Push(DivSy);
    s.stack.PopProp();
    // After one push, the second pop finds only the base set and leaves it in place.
    s.stack.PopProp();
    EXPECT_EQ(s.stack.Count(), 1);
}

TEST(PropStack, PopByElementRemovesTheInnermostSetOfThatElementOnly) {
    FakeDocument doc;
    Stack s(&doc);
    s.Push(DivSy);
    s.Push(BSy);
    s.Push(DivSy);
    s.Push(ISy);
    s.stack.PopAProp(TableSy);  // not open: nothing changes
    EXPECT_EQ(s.Symbols(), (std::vector<TElemSymb>{DivSy, BSy, DivSy, ISy}));
    // Worked case: with div, b, div, i open, popping a div removes the one at index 3, leaving
    // div, b, i.
    s.stack.PopAProp(DivSy);
    EXPECT_EQ(s.Symbols(), (std::vector<TElemSymb>{DivSy, BSy, ISy}));
    s.stack.PopAProp(BSy);
    EXPECT_EQ(s.Symbols(), (std::vector<TElemSymb>{DivSy, ISy}));
    s.stack.PopAProp(ISy);
    s.stack.PopAProp(DivSy);
    EXPECT_EQ(s.stack.Count(), 1);
}

TEST(PropStack, SetsAboveAClosedElementAreDerivedAgainFromTheirNewParent) {
    FakeDocument doc(false, u"div { color: #0000ff }");
    Stack s(&doc);
    s.Push(PSy);
    s.Push(DivSy);
    s.Push(SpanSy);                      // inherits blue from the div
    s.Push(BSy, u"font-style: italic");  // its own style stays
    s.Push(ISy, u"color: #ff0000");      // its own colour stays
    ASSERT_EQ(s.ColorOf(3), Blue);
    const int64_t pColor = s.ColorOf(1);
    ASSERT_NE(pColor, Blue);

    // The span and the b are derived again from the p, so they drop the div's blue. The b keeps
    // its own italic, and the i keeps its own red while taking the italic from the b.
    s.stack.PopAProp(DivSy);  // the div's end tag came before the span's
    EXPECT_EQ(s.Symbols(), (std::vector<TElemSymb>{PSy, SpanSy, BSy, ISy}));
    EXPECT_EQ(s.ColorOf(2), pColor);
    EXPECT_EQ(s.ColorOf(3), pColor);
    EXPECT_TRUE(VarIsText(s.stack.GetProp(3)->Props[FontStyle], u"italic"));
    EXPECT_EQ(s.ColorOf(4), Red);
    EXPECT_TRUE(VarIsText(s.stack.GetProp(4)->Props[FontStyle], u"italic"));

    // A set taken from index 1 leaves the sets above it as they were.
    Stack t(&doc);
    t.Push(DivSy);
    t.Push(SpanSy);
    t.stack.PopAProp(DivSy);
    EXPECT_EQ(t.Symbols(), (std::vector<TElemSymb>{SpanSy}));
    EXPECT_EQ(t.ColorOf(1), Blue);
}

// The tokenizer clears a tag's attributes, its parsed style with them, when
// it reads the next tag; an element inside a link whose end comes out of
// order works out its link states again long after that, from its own style.
TEST(PropStack, AStyleKeptForLinkStatesOutlivesItsTag) {
    // The hover rule gives red, and the span's own style gives green, so its hover state must end
    // up green.
    FakeDocument doc(false, u":hover { color: #ff0000 }");
    Stack s(&doc);
    TAttributeList tag;  // the parser's one list, read again for every tag
    auto readTag = [&](const char16_t* style) {
        tag.Clear();
        // Each read replaces the single list's contents, so the style a set keeps must live on
        // after the list is cleared.
        tag.Add(std::make_unique<TAttribute>(StyleAttrSy, 0, u"STYLE", style, 1252));
        return tag.TheStyle();
    };
    s.stack.PushNewProp(BSy, u"", u"", u"", u"", nullptr);
    s.stack.PushNewProp(ASy, u"", u"", u"link", u"", nullptr);
    TProperties* span = s.stack.PushNewProp(SpanSy, u"", u"", u"", u"", readTag(u"color: #00ff00"));
    s.stack.PushNewProp(ISy, u"", u"", u"", u"", readTag(u"color: #0000ff; font-family: aaaaaaaaaaaaaaaaaaaaaaaa"));
    // After this clear, only the pushed sets still hold the two parsed styles.
    tag.Clear();
    ASSERT_EQ(span->FIArray->Ar[2].iColor, TColor(Green));  // its hover state, its style over the rule

    s.stack.PopAProp(ASy);  // the link ends before the span
    ASSERT_EQ(s.Symbols(), (std::vector<TElemSymb>{BSy, SpanSy, ISy}));
    ASSERT_NE(span->FIArray, nullptr);
    // The states are worked out again after the anchor pops, with both tags long cleared, and the
    // span's kept style still wins over the hover rule.
    EXPECT_EQ(span->FIArray->Ar[0].iColor, TColor(Green));
    EXPECT_EQ(span->FIArray->Ar[2].iColor, TColor(Green));
    EXPECT_EQ(span->FIArray->Ar[3].iColor, TColor(Green));
}

TEST(PropStack, ClosingABorderedElementEndsItsInlineBox) {
    FakeDocument doc;
    Stack s(&doc);
    // The stack's SIndex is recorded in each inline box entry, so 42 must appear in the entry.
    s.stack.SIndex = 42;
    s.Push(BSy);
    s.stack.PopAProp(BSy);
    // A b without a border ends no box, so nothing is recorded.
    EXPECT_TRUE(doc.Inlines.empty());
    s.Push(SpanSy, u"border: 1px solid black");
    s.stack.PopAProp(SpanSy);
    ASSERT_EQ(doc.Inlines.size(), 1u);
    EXPECT_EQ(doc.Inlines[0].SIndex, 42);
    EXPECT_EQ(doc.Inlines[0].Sym, SpanSy);
    // The entry made by the pop marks an end, so Start is false.
    EXPECT_FALSE(doc.Inlines[0].Start);
}

TEST(PropStack, WithoutADocumentSetsOnlyInherit) {
    Stack s(nullptr);
    // The red is set by hand, because a stack without a document has no defaults to copy.
    s.stack.GetProp(0)->Props[Color] = int64_t(Red);
    s.Push(SpanSy, u"border: 1px solid black");
    EXPECT_EQ(s.ColorOf(1), Red);
    // The bordered span pops normally without a document to record its box in.
    s.stack.PopAProp(SpanSy);
    EXPECT_EQ(s.stack.Count(), 1);
}

TEST(DocumentStyleList, HoverRulesActivateLinks) {
    // An a:link rule or a plain rule does not turn links active.
    FakeDocument plain(false, u"a:link { color: #ff0000 } p { margin: 0 }");
    EXPECT_FALSE(plain.LinksActive);
    FakeDocument hover(false, u"a:hover { color: #ff0000 }");
    EXPECT_TRUE(hover.LinksActive);
    FakeDocument later;
    // A hover rule in a sheet added after the document is made, even behind a class selector,
    // still turns links active.
    later.AddSheet(u"p { color: #000000 } .menu a:hover { text-decoration: underline }");
    EXPECT_TRUE(later.LinksActive);

    THtmlStyleList orphan(nullptr);
    // The flag can be set on a list with no document, and such a list reports no quirks mode.
    orphan.SetLinksActive(true);  // no document to tell
    EXPECT_FALSE(orphan.UseQuirksMode());
}

}  // namespace
