/*
 * Tests the style-sheet parser by parsing CSS text into a TStyleList and comparing a text dump of
 * it with expected strings. The parse helper wraps the text in a TBuffer, sets quirks mode on the
 * list, runs ParseStyleSheet, and records in a Sheet the character and buffer position where
 * parsing stopped. dump walks every stored property of every entry, so each expectation shows
 * which rules, selectors and shorthand expansions were kept. Further tests cover the at-rule
 * nesting bound, stopping at the style end tag, URL resolution for linked sheets, quirks defaults,
 * style attribute text and the value-splitting helpers.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "html/text/HtmlText.h"
#include "html/text/Lengths.h"
#include "html/text/StyleList.h"
#include "html/text/StyleParser.h"

namespace {

using htmltext::toUtf8;

// The sheet's entries as "key{name:value;...}" lines, values as text
// (colours as hexadecimal), the link entry left out unless asked for.
std::string dump(const TStyleList& list, bool withLink = false) {
    std::string out;
    for (int i = 0; i < list.Count(); ++i) {
        // Entries come out in the list's own order; the cases expect them sorted by key, e.g.
        // "b{...}" before "p{...}" whatever order the sheet gave.
        if (list.Strings(i) == u"::link" && !withLink) continue;
        out += toUtf8(list.Strings(i)) + "{";
        const TProperties* p = list.Objects(i);
        for (int k = 0; k < StoredPropCount; ++k) {
            const ThtVariant& v = p->Props[size_t(k)];
            // Empty and auto values are left out, and so is a z-index of 0, so a property appears
            // only when the sheet actually set it.
            if (VarIsEmpty(v) || VarIsAuto(v) || (k == ZIndex && VarInt(v, -1) == 0)) continue;
            out += toUtf8(PropWords(ThtPropertyIndex(k))) + ":";
            if (VarIsOrdinal(v)) {
                char buf[16];
                // Ordinal values are colours, masked to 32 bits and printed with at least six hex
                // digits; red sits in the low byte, so #f00 prints as #0000FF and rgb(1,2,3) as
                // #030201.
                std::snprintf(buf, sizeof buf, "#%06llX", (unsigned long long)VarInt(v) & 0xFFFFFFFF);
                out += buf;
            } else {
                out += toUtf8(VarToText(v));
            }
            out += ";";
        }
        out += "}";
    }
    return out;
}

// c starts as '?' so a test can tell the parser wrote it: 0 after running to the end of the text,
// '<' after meeting an end tag.
struct Sheet {
    TStyleList list;
    char16_t c = u'?';
    // resumeAt and rest record where the buffer stood after parsing; rest is what
    // StyleContentEndsAtTheEndTag checks.
    int resumeAt = -1;
    std::u16string rest;
};

void parse(Sheet& s, const std::u16string& css, bool fromLink = false, const std::u16string& path = u"",
           bool quirks = false) {
    TBuffer doc(css, std::u16string(u"sheet.css"), 1200);
    // Quirks mode is set on the list before parsing because shorthand defaults depend on it:
    // QuirksDefaults expects "font: arial" to give size small in quirks mode and medium otherwise.
    s.list.SetUseQuirksMode(quirks);
    ParseStyleSheet(s.list, s.c, doc, quirks, fromLink, path);
    s.resumeAt = doc.Position();
    s.rest = doc.AsString();
}

// Makes "#00FF00"-style colour text for expectations: TColor bytes as stored.
TEST(StyleParserTest, SheetsToKeysAndValues) {
    // Among the rules the cases pin down: @media keeps a block only for screen or all; combinators
    // such as "+" drop the rule, while an attribute selector reduces to its element; "!important"
    // followed by ";" leaves no value; a font shorthand without a family stores nothing; a later
    // rule for the same key replaces the earlier one.
    const struct {
        const char16_t* css;
        const char* expect;
    } cases[] = {
        {u"<!-- p { color: #f00 } -->", "p{color:#0000FF;}"},
        {u"p{color:#f00} /* x */ b{color:#0f0}", "b{color:#00FF00;}p{color:#0000FF;}"},
        {u"p{color:#f00} /*/ b{color:#0f0} */ i{color:#00f}", "b{color:#00FF00;}i{color:#FF0000;}p{color:#0000FF;}"},
        {u"@media print { p{color:#f00} } b{color:#0f0}", "b{color:#00FF00;}"},
        {u"@media screen, print { p{color:#f00} } b{color:#0f0}", "b{color:#00FF00;}p{color:#0000FF;}"},
        {u"@media all{p{color:#f00}}", "p{color:#0000FF;}"},
        {u"@media screen and (min-width: 1px) { p{color:#f00} } b{color:#0f0}", "b{color:#00FF00;}"},
        {u"@import \"x.css\"; p{color:#f00}", "p{color:#0000FF;}"},
        {u"@import 'x.css'; p{color:#f00}", "p{color:#0000FF;}"},
        {u"@import url( 'x.css' ) screen; p{color:#f00}", "p{color:#0000FF;}"},
        {u"@import url(x.css); p{color:#f00}", "p{color:#0000FF;}"},
        {u"@charset \"utf-8\"; p{color:#f00}", "p{color:#0000FF;}"},
        {u"p{color:red !important; margin:1px 2px}",
         "p{color:#0000FF;margin-top:1px;margin-right:2px;margin-bottom:1px;margin-left:2px;}"},
        {u"p{color:red!important}", "p{color:#0000FF;}"},
        {u"p{color:red !important ;}", "p{}"},
        {u"h1 + p{color:red} b{color:#0f0}", "b{color:#00FF00;}"},
        {u"input[type=text]{color:red}", "input{color:#0000FF;}"},
        {u"*.x{color:red}", ".x{color:#0000FF;}"},
        {u"A, B.c { COLOR: RED }", "a{color:#0000FF;}b.c{color:#0000FF;}"},
        {u"p{content:\"a;}b\"; color:red}", "p{color:#0000FF;}"},
        {u"p{x: f(a;b); color:red}", "p{color:#0000FF;}"},
        {u"p{font: bold 12px/1.5 Arial}",
         "p{font-family:arial;font-size:12px;font-style:normal;font-weight:bold;line-height:1.5;font-variant:normal;}"},
        {u"p{font: 12px}", ""},
        {u"p{font: italic 700 small-caps 2em 'Times New Roman', serif}",
         "p{font-family:'Times New Roman',serif;font-size:2em;font-style:italic;font-weight:normal;"
         "line-height:normal;font-variant:small-caps;}"},
        {u"p{border: 1px solid #ff0000}",
         "p{border-top-width:1px;border-right-width:1px;border-bottom-width:1px;border-left-width:1px;"
         "border-top-color:#0000FF;border-right-color:#0000FF;border-bottom-color:#0000FF;border-left-color:#0000FF;"
         "border-top-style:solid;border-right-style:solid;border-bottom-style:solid;border-left-style:solid;}"},
        {u"p{border-left: rgb(0,0,255) dashed}",
         "p{border-left-width:medium;border-left-color:#FF0000;border-left-style:dashed;}"},
        {u"p{border-top: red}", "p{border-top-width:medium;border-top-color:#0000FF;border-top-style:none;}"},
        {u"p{border-top: 2px #f00 dotted}",
         "p{border-top-width:2px;border-top-color:#0000FF;border-top-style:dotted;}"},
        // currentColor is a colour; the priority and a function are no words.
        {u"p{border-top: 2px dotted currentColor !important }",
         "p{border-top-width:2px;border-top-color:currentColor;border-top-style:dotted;}"},
        {u"p{border-top: max( 1px , 3px ) dotted}", "p{border-top-width:medium;border-top-style:dotted;}"},
        {u"p{padding: 1px 2px 3px}", "p{padding-top:1px;padding-right:2px;padding-bottom:3px;padding-left:2px;}"},
        {u"p{border-spacing: 2px}", "p{thv-border-spacing-horz:2px;thv-border-spacing-vert:2px;}"},
        {u"p{border-spacing: 2px 3px}", "p{thv-border-spacing-horz:2px;thv-border-spacing-vert:3px;}"},
        {u"ul{list-style: square inside}", "ul{list-style-type:square;list-style-image:none;}"},
        {u"ul{list-style: none url(b.png)}", "ul{list-style-type:none;list-style-image:url(b.png);}"},
        {u"p{background: #fff url(Img/A.png) no-repeat fixed right top}",
         "p{background-color:#FFFFFF;background-image:url(Img/A.png);background-position:right top ;"
         "background-repeat:no-repeat;background-attachment:fixed;}"},
        {u"p{background: rgb(1,2,3)}",
         "p{background-color:#030201;background-image:none;background-position:0% 0%;background-repeat:repeat;"
         "background-attachment:scroll;}"},
        {u"p{color:red} p{color:#0f0}", "p{color:#00FF00;}"},
        {u"div p, ul>li{color:red}", "li 10000000011ul> {color:#0000FF;}p 10000000010div {color:#0000FF;}"},
        {u"p{color:red", "p{color:#0000FF;}"},
        {u"p{color:red} b{color:#0f0} /* never closed", "b{color:#00FF00;}p{color:#0000FF;}"},
        {u"@font-face { font-family: x }", "{font-family:x;}"},
        {u"@page :first { margin: 1in } p{color:red}",
         "{margin-top:1in;margin-right:1in;margin-bottom:1in;margin-left:1in;}p{color:#0000FF;}"},
        {u"p{FONT-FAMILY: \"Liberation Sans\", Arial}", "p{font-family:\"liberation sans\", arial;}"},
    };
    for (const auto& c : cases) {
        Sheet s;
        // A fresh Sheet per case, so no rule or leftover c carries from one case into the next.
        parse(s, c.css);
        EXPECT_EQ(dump(s.list), c.expect) << toUtf8(c.css);
        // Every case ends at the end of the text with no end tag, so the parser leaves c at 0.
        EXPECT_EQ(s.c, 0) << toUtf8(c.css);
    }
}

// At-rule blocks nest only so deep: deeper blocks are skipped whole, so no
// sheet can exhaust the stack, and what follows them still applies.
TEST(StyleParserTest, NestedAtRuleBlocksAreBounded) {
    // At this depth the p rule is still kept; one level deeper it is skipped with its whole block.
    const int max = THtmlStyleTagParser::MaxAtRuleDepth;
    // Builds depth "@media{" openers around a p rule, closes them only if asked, then appends a b
    // rule that must survive whenever the blocks are closed.
    auto nested = [](int depth, bool closed) {
        std::u16string css;
        for (int i = 0; i < depth; ++i) css += u"@media{";
        css += u"p{color:red}";
        if (closed)
            for (int i = 0; i < depth; ++i) css += u"}";
        return css + u" b{color:#0f0}";
    };
    const struct {
        int depth;
        bool closed;
        // With 50,000 unclosed openers the b rule stays inside the skipped block and is lost, so
        // only i remains; at max depth the end of the text closes the blocks and b is kept.
        const char* expect;
    } cases[] = {
        {max, true, "b{color:#00FF00;}i{color:#FF0000;}p{color:#0000FF;}"},
        {max + 1, true, "b{color:#00FF00;}i{color:#FF0000;}"},
        {50'000, true, "b{color:#00FF00;}i{color:#FF0000;}"},
        {max, false, "b{color:#00FF00;}i{color:#FF0000;}p{color:#0000FF;}"},
        {50'000, false, "i{color:#FF0000;}"},
    };
    for (const auto& c : cases) {
        Sheet s;
        // The i rule comes first so each expectation shows that rules before the nesting are
        // untouched.
        parse(s, u"i{color:#00f} " + nested(c.depth, c.closed));
        EXPECT_EQ(dump(s.list), c.expect) << c.depth << (c.closed ? "" : " unclosed");
        EXPECT_EQ(s.c, 0);
    }
}

TEST(StyleParserTest, StyleContentEndsAtTheEndTag) {
    Sheet s;
    // "</style>" ends embedded style content: the parser stops at the '<' and leaves it in c for
    // the caller.
    parse(s, u"<!-- p{color:red} --></style><p>");
    EXPECT_EQ(s.c, u'<');
    EXPECT_EQ(s.rest, u"/style><p>");  // the buffer stands right after the '<'
    EXPECT_EQ(dump(s.list), "p{color:#0000FF;}");

    Sheet linked;
    // A sheet parsed as a linked file has no end tag, so "<" does not stop it and parsing runs on
    // to the end of the text.
    parse(linked, u"p{color:red} <b{color:#0f0}", true);
    EXPECT_EQ(linked.c, 0);
}

TEST(StyleParserTest, LinkedSheetsResolveTheirUrls) {
    Sheet s;
    // A relative url is joined to the sheet's path and quoted; one starting with '/' is kept as
    // given.
    parse(s, u"p{background: url(img/a.png) no-repeat #abc} b{list-style-image: url('/x/b.png')}", true,
          u"/home/u/css");
    const TProperties* p = s.list.Lookup(u"p");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(VarStr(p->Props[BackgroundImage]), u"url(\"/home/u/css/img/a.png\")");
    EXPECT_EQ(VarStr(p->Props[BackgroundRepeat]), u"no-repeat");
    // #abc doubles each digit to AA BB CC and stores red in the low byte, giving 0xCCBBAA.
    EXPECT_EQ(VarInt(p->Props[BackgroundColor]), 0xCCBBAA);
    EXPECT_EQ(VarStr(s.list.Lookup(u"b")->Props[ListStyleImage]), u"url(\"/x/b.png\")");

    Sheet web;
    parse(web, u"p{background-image: url(../i.png)}", true, u"http://h/css/");
    EXPECT_EQ(VarStr(web.list.Lookup(u"p")->Props[BackgroundImage]), u"url(\"http://h/i.png\")");
}

TEST(StyleParserTest, QuirksDefaults) {
    Sheet s;
    parse(s, u"p{font: arial} ul{list-style: disc}", false, u"", true);
    EXPECT_EQ(VarStr(s.list.Lookup(u"p")->Props[FontSize]), u"small");
    Sheet std;
    parse(std, u"p{font: arial}");
    EXPECT_EQ(VarStr(std.list.Lookup(u"p")->Props[FontSize]), u"medium");
}

TEST(StyleParserTest, StyleAttributes) {
    TProperties p;
    // Empty declarations and "bogus" are skipped, "=" is accepted as a separator, names are
    // case-insensitive, and "width:" with nothing after it stores an empty value.
    ParseStyleAttributeText(u"color: red;;; margin-left : 4px ; FONT-WEIGHT=Bold; bogus; width:", p);
    EXPECT_EQ(VarInt(p.Props[Color]), 0x0000FF);
    EXPECT_EQ(VarStr(p.Props[MarginLeft]), u"4px");
    EXPECT_EQ(VarStr(p.Props[FontWeight]), u"bold");
    EXPECT_EQ(VarStr(p.Props[piWidth]), u"");
    TProperties q;
    // The comment left open here must not hide the declarations of the next call on the same
    // properties.
    ParseStyleAttributeText(u"/* open comment color: red", q);
    ParseStyleAttributeText(u"padding: 1px 2px; font-family: 'A B'; background-image: url(X.png)", q);
    EXPECT_EQ(VarStr(q.Props[PaddingLeft]), u"2px");
    EXPECT_EQ(VarStr(q.Props[FontFamily]), u"'a b'");
    EXPECT_EQ(VarStr(q.Props[BackgroundImage]), u"url(X.png)");
    TProperties r;
    // These two calls have no expectations; they only need to return.
    ParseStyleAttributeText(u"", r);
    ParseStyleAttributeText(u"\"\"\"", r);
}

TEST(StyleParserTest, ValueHelpers) {
    // Words outside quotes are lowered, as is a function name, but the url argument and the quoted
    // text keep their case.
    EXPECT_EQ(LowerCaseOutsideQuotes(u"URL(A.PNG) 'X Y' Z"), u"url(A.PNG) 'X Y' z");
    EXPECT_EQ(LowerCaseOutsideQuotes(u"ABC"), u"abc");
    EXPECT_EQ(StripQuotes(u"'ab'"), u"ab");
    EXPECT_EQ(StripQuotes(u"'ab\""), u"'ab\"");
    // A '/' starts a new word, so "12px/1.5" splits in two, and a blank after a comma is dropped,
    // so "d, e" joins as "d,e"; with a limit of 4 the call returns five words and leaves f and g
    // out.
    const auto w = SplitValueWords(u"  a  'b c'   12px/1.5 d, e f g", 4);
    ASSERT_EQ(w.size(), 5u);
    EXPECT_EQ(w[0], u"a");
    EXPECT_EQ(w[1], u"'b c'");
    EXPECT_EQ(w[2], u"12px");
    EXPECT_EQ(w[3], u"/1.5");
    EXPECT_EQ(w[4], u"d,e");
    // With a limit of 0 the text is not split at its '/'.
    EXPECT_EQ(SplitValueWords(u"1px/2px", 0).size(), 1u);
    // With the third argument true, calc(...) stays one word, keeping its blanks and its '/'.
    const auto calc = SplitValueWords(u"calc(1px + 2px/2) 'a b' x", 6, true);
    ASSERT_EQ(calc.size(), 3u);
    EXPECT_EQ(calc[0], u"calc(1px + 2px/2)");
    // Runs of blanks are one blank, and a blank after a comma goes.
    const auto v = SplitValueWords(u"a ,  , b   c", 6);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[1], u",,b");
    EXPECT_EQ(v[2], u"c");
    std::u16string t = u"url(a) x rgb(1,2,3) hsl(1,2%,3%)";
    // Function values are taken out of t itself, so only " x " is left, which trims to "x".
    const auto f = ExtractFunctionValues(t, 5);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0], u"url(a)");
    EXPECT_EQ(f[1], u"rgb(1,2,3)");
    EXPECT_EQ(f[2], u"hsl(1,2%,3%)");
    EXPECT_EQ(htmltext::trim(t), u"x");
}

}  // namespace
