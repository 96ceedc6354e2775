// The "HTML Format" block of a selection: the fragment cut from the source,
// its cleaning, the inserted style, and the header's offsets read back.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "html/viewer/HtmlFormat.h"
#include "platform/runtime/TCString.h"

namespace {

// The header's fields, and checks that its offsets locate what they name.
struct Parsed {
    std::map<std::string, std::string> fields;
    std::string fragment;  // the bytes between StartFragment and EndFragment
};

Parsed parse(const ThtHtmlFormat& f) {
    Parsed p;
    const std::string& b = f.Block;
    size_t at = 0;
    for (const char* name : {"Version", "StartHTML", "EndHTML", "StartFragment", "EndFragment", "SourceURL"}) {
        const size_t eol = b.find("\r\n", at);
        const std::string line = b.substr(at, eol - at);
        const size_t colon = line.find(':');
        EXPECT_EQ(line.substr(0, colon), name);
        p.fields[name] = line.substr(colon + 1);
        at = eol + 2;
    }
    for (const char* name : {"StartHTML", "EndHTML", "StartFragment", "EndFragment"}) {
        EXPECT_EQ(p.fields[name].size(), 10u) << name;
        EXPECT_EQ(p.fields[name].find_first_not_of("0123456789"), std::string::npos) << name;
    }
    const size_t startHtml = std::stoul(p.fields["StartHTML"]), endHtml = std::stoul(p.fields["EndHTML"]);
    const size_t startFragment = std::stoul(p.fields["StartFragment"]);
    const size_t endFragment = std::stoul(p.fields["EndFragment"]);
    EXPECT_EQ(startHtml, at);  // the header's own length
    EXPECT_EQ(endHtml, b.size());
    EXPECT_EQ(b.substr(startHtml), f.Html());
    EXPECT_EQ(b.substr(startFragment - 20, 20), "<!--StartFragment-->");
    EXPECT_EQ(b.substr(endFragment), "<!--EndFragment-->");
    p.fragment = b.substr(startFragment, endFragment - startFragment);
    return p;
}

size_t count(std::string_view s, std::string_view what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string_view::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// Start and End for the selection of `what` in `source` (its first occurrence).
std::pair<int32_t, int32_t> select(const std::u16string& source, const std::u16string& what) {
    const size_t at = source.find(what);
    return {int32_t(at) + 1, int32_t(at + what.size()) + 1};
}

TEST(HtmlFormat, FragmentsCutFromTheSource) {
    const std::string doctype = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n";
    const std::string style = "<style> body {font-size: 12pt; font-family: \"Times New Roman\"; }</style>";
    struct Case {
        const char* name;
        std::u16string source, selected;
        // Where the cut ends: empty just after the selection, "$" past the
        // last mapped character, else before this text.
        std::u16string endBefore;
        std::string fragment, html;
    } cases[] = {
        {"closing tag after the selection is cut", u"<p>abc</p>", u"abc", u"", "abc",
         doctype + "<head>" + style + "</head><p><!--StartFragment-->abc<!--EndFragment-->"},
        {"selection to the end", u"<p>abc</p>", u"abc", u"$", "abc",
         doctype + "<head>" + style + "</head><p><!--StartFragment-->abc<!--EndFragment-->"},
        {"trailing cell and row tags and a line break", u"<table><tr><td>abc</td></tr>\r\n</table>", u"abc",
         u"</table>", "abc", ""},
        {"no head or html element", u"abc", u"abc", u"$", "abc",
         doctype + "<head>" + style + "</head><!--StartFragment-->abc<!--EndFragment-->"},
        {"an html element without head", u"<html><body>abc</body></html>", u"abc", u"$", "abc",
         doctype + "<head>" + style + "</head><html><body><!--StartFragment-->abc<!--EndFragment-->"},
        {"the style goes before the head", u"<html><head><title>t</title></head><body>abc", u"abc", u"$", "abc",
         doctype + "<html>" + style + "<head><title>t</title></head><body><!--StartFragment-->abc<!--EndFragment-->"},
        {"the last character of a plain source is kept", u"one two", u"two", u"$", "two", ""},
        {"markers of an earlier copy are dropped", u"<!--StartFragment-->abc<!--EndFragment-->", u"abc", u"$", "abc",
         ""},
        {"a Cyrillic selection in the middle of the text", u"<p>Привет мир, друзья</p>", u"мир", u"", "мир", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [start, end] = select(c.source, c.selected);
        if (c.endBefore == u"$") end = int32_t(c.source.size()) + 1;
        else if (!c.endBefore.empty()) end = int32_t(c.source.find(c.endBefore)) + 1;
        const ThtHtmlFormat f = BuildHtmlFormat(c.source, start, end, u"", 12, u"Times New Roman");
        const Parsed p = parse(f);
        EXPECT_EQ(p.fragment, c.fragment);
        if (!c.html.empty()) {
            EXPECT_EQ(f.Html(), c.html);
        }
        EXPECT_EQ(count(f.Html(), "<!--StartFragment-->"), 1u);
        EXPECT_EQ(count(f.Html(), "<!--EndFragment-->"), 1u);
        EXPECT_EQ(p.fields.at("SourceURL"), "unsaved:///THtmlViewer.htm");
    }
}

TEST(HtmlFormat, CleaningForTheReceiver) {
    const std::u16string source =
        u"<!doctype html><html><head><META charset=\"utf-8\"><title>t</title></head>"
        u"<body><p style=\"Page-Break-Before: always\">abc</p><div style=\"page-break-after:always\">def</div>";
    const ThtHtmlFormat f =
        BuildHtmlFormat(source, select(source, u"abc").first, int32_t(source.size()) + 1, u"", 10, u"Arial");
    const Parsed p = parse(f);
    EXPECT_EQ(count(f.Html(), "<!DOCTYPE"), 1u);  // only the added line
    EXPECT_EQ(f.Html().find("<!doctype"), std::string::npos);
    EXPECT_EQ(f.Html().find("META"), std::string::npos);
    EXPECT_NE(f.Html().find("\"age-Break-Before: always\""), std::string::npos);
    EXPECT_NE(f.Html().find("\"age-break-after:always\""), std::string::npos);
    EXPECT_NE(f.Html().find("font-size: 10pt; font-family: \"Arial\""), std::string::npos);
    EXPECT_EQ(p.fragment, "abc</p><div style=\"age-break-after:always\">def");

    // An unterminated meta tag cannot swallow the fragment, before it or inside it.
    for (const std::u16string& s : {std::u16string(u"<meta name=x <p>abc</p>"), std::u16string(u"<p>abc</p><meta x")}) {
        const ThtHtmlFormat g = BuildHtmlFormat(s, select(s, u"abc").first, int32_t(s.size()) + 1, u"", 12, u"Arial");
        const Parsed q = parse(g);
        EXPECT_EQ(q.fragment.substr(0, 3), "abc");
        EXPECT_EQ(g.Html().find("<meta"), std::string::npos);
    }

    // Line-break hints leave long values whole; "<wbrx>" is no hint and an unterminated one stays.
    const std::u16string w = u"<p>5C:6A<wbr>:35<WBR/>:F1<wbr >:54 <wbrx> <wbr";
    const ThtHtmlFormat k = BuildHtmlFormat(w, select(w, u"5C").first, int32_t(w.size()) + 1, u"", 12, u"Arial");
    EXPECT_EQ(parse(k).fragment, "5C:6A:35:F1:54 <wbrx> <wbr");

    // A font name cannot leave its string or the style element.
    const ThtHtmlFormat h = BuildHtmlFormat(u"abc", 1, 4, u"", 12, u"A\"B</style><b>");
    parse(h);
    EXPECT_EQ(count(h.Html(), "</style>"), 1u);
    EXPECT_NE(h.Html().find("font-family: \"A\\\"B\\3C /style\\3E \\3C b\\3E \"; }</style>"), std::string::npos);
}

// What text/html carries: the selection alone, the elements around it
// opened before it and every element closed after it, nothing of the page
// before it.
TEST(HtmlFormat, TextHtmlHoldsTheSelectionAloneWellFormed) {
    struct Case {
        const char* name;
        std::u16string source, first, last;  // the selection runs from first to the end of last
        std::string fragment;
    } cases[] = {
        {"a table cut inside its cells",
         u"<html><body><h1>Title</h1><p>status</p><table border=\"1\"><tr><td>Name</td><td>Ivan</td></tr>"
         u"<tr><td>Key</td><td>RSA</td></tr></table></body></html>",
         u"Ivan", u"Key", "<table border=\"1\"><tr><td>Ivan</td></tr><tr><td>Key</td></tr></table>"},
        {"cells and rows whose end tags are implied", u"<p>intro<table><tr><td>k1<td>k2<tr><td>k3<td>k4</table>", u"k2",
         u"k3", "<table><tr><td>k2</td></tr><tr><td>k3</td></tr></table>"},
        {"end tags of elements the fragment never opened are dropped", u"<div><b>x</b><i>y</i>qr</div>st<p>uv</p>",
         u"r", u"u", "<div>r</div>st<p>u</p>"},
        {"void elements, comments and fonts stay as they are",
         u"<p><font color=\"navy\">one<br>two<!-- c --><img src=\"a.png\">three</font></p>", u"two", u"three",
         "<p><font color=\"navy\">two<!-- c --><img src=\"a.png\">three</font></p>"},
        {"a style element before the selection opens nothing", u"<head><style>p > i {}</style></head><p>xyz</p>",
         u"xyz", u"xyz", "<p>xyz</p>"},
        {"script text runs to its end tag in any case", u"<script>if (a</b) x='<p>';</SCRIPT><p>xyz</p>", u"xyz",
         u"xyz", "<p>xyz</p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t start = int32_t(c.source.find(c.first)) + 1;
        const int32_t end = int32_t(c.source.find(c.last) + c.last.size()) + 1;
        const ThtHtmlFormat f = BuildHtmlFormat(c.source, start, end, u"", 12, u"Arial");
        const std::string& h = f.Fragment;
        const size_t from = h.find("<!--StartFragment-->") + 20, to = h.find("<!--EndFragment-->");
        ASSERT_LT(from, to);
        EXPECT_EQ(h.substr(from, to - from), c.fragment);
        EXPECT_EQ(h.substr(0, h.find("<style>")), "<html><head><meta charset=\"utf-8\">");
        EXPECT_EQ(h.substr(to), "<!--EndFragment--></body></html>");
        for (const char* unselected : {"Title", "status", "intro", "Name", "RSA", "k4"})
            EXPECT_EQ(h.find(unselected), std::string::npos) << unselected;
    }
}

// Each removal repeats until nothing of its kind is left, also where taking
// one out joins the text around it into another; tags and property names
// match in any case of their ASCII letters, the Kelvin sign reading as a k.
TEST(HtmlFormat, RemovalsThatJoinTheirSurroundings) {
    const std::string doctype = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n";
    const std::string head = "<head><style> body {font-size: 12pt; font-family: \"Arial\"; }</style></head>";
    struct Case {
        const char* name;
        std::u16string before;  // the source before the selected "abc"
        std::string cleaned;
    } cases[] = {
        {"a marker inside a marker", u"<!--Start<!--StartFragment-->Fragment-->x", "x"},
        {"an end marker inside an end marker", u"<!--End<!--endfragment-->Fragment-->x", "x"},
        {"a meta tag inside a meta tag", u"<me<META>ta name=x>y", "y"},
        {"a doctype inside a doctype", u"<!doc<!DOCTYPE a>type html>y", "y"},
        {"letters before a page break property", u"<p style=\"pppage-break-before:x\">",
         "<p style=\"age-break-before:x\">"},
        {"a page break property in capitals", u"<p style=\"PAGE-BREAK-AFTER:x\">", "<p style=\"AGE-BREAK-AFTER:x\">"},
        {"the Kelvin sign", u"<p style=\"page-brea\u212A-after:x\">", "<p style=\"age-brea\u212A-after:x\">"},
        // A character whose lower case is two units long moves no cut.
        {"a dotted capital I before a meta tag", u"<p>\u0130<meta x>y", "<p>\u0130y"},
        {"a dotted capital I before a page break property", u"\u0130 page-break-after", "\u0130 age-break-after"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string source = c.before + u"abc";
        const ThtHtmlFormat f =
            BuildHtmlFormat(source, int32_t(c.before.size()) + 1, int32_t(source.size()) + 1, u"", 12, u"Arial");
        EXPECT_EQ(f.Html(), doctype + head + c.cleaned + "<!--StartFragment-->abc<!--EndFragment-->");
        EXPECT_EQ(parse(f).fragment, "abc");
    }
}

// A UTF-8 source, taken as its bytes, gives what its UTF-16 form gives, for
// every selection between character boundaries: characters of several
// bytes stand where the cuts, the trimming of trailing tags, the removals
// and the fragment's tags look.
TEST(HtmlFormat, Utf8SourceGivesWhatItsUtf16FormGives) {
    const std::u16string sources[] = {
        u"<p>Привет <b>мир</b>, друзья</p>\r\n</td></tr>\n",
        u"<p>abc<ME/Ж",
        u"<p style=\"page-brea\u212A-after:x\">ключ €</p>ppage-break-page-break-",
        u"<me<META>ta name=x>Ж<wbr>€<WBR/>ї <!--Start<!--StartFragment-->Fragment-->«x»",
        u"<!doc<!DOCTYPE a>type html><html><head><meta charset=utf-8></head><body>т «ц» — <i>т</i>",
        u"<table><tr><td>Ключ<td>Ж<tr><td>ї</table><script>var s='</p>ж';</script><p>кінець",
    };
    for (const std::u16string& source : sources) {
        const std::string bytes = TCString::fromUtf16(source).str();
        SCOPED_TRACE(bytes);
        // The byte index where each character starts, and the end.
        std::vector<int32_t> at{0};
        for (char16_t c : source)
            at.push_back(at.back() + int32_t(TCString::fromUtf16(std::u16string(1, c)).str().size()));
        for (size_t s = 0; s < at.size(); ++s)
            for (size_t e = s; e < at.size(); ++e) {
                const ThtHtmlFormat wide = BuildHtmlFormat(source, int32_t(s) + 1, int32_t(e) + 1, u"", 12, u"Arial");
                const ThtHtmlFormat narrow =
                    BuildHtmlFormat(std::string_view(bytes), at[s] + 1, at[e] + 1, u"", 12, u"Arial");
                ASSERT_EQ(narrow.Block, wide.Block) << s << " " << e;
                ASSERT_EQ(narrow.Fragment, wide.Fragment) << s << " " << e;
            }
    }
}

// How far an index finds a source to be plain UTF-8 (characters below
// U+10000 in their shortest form, no zero), asked in any order: once a
// character that is not plain has been met, places before it still answer.
TEST(HtmlFormat, IndexFindsWhereTheSourceStopsBeingPlain) {
    constexpr size_t no = std::string_view::npos;
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::pair<size_t, size_t>> asked;  // Until and the answer, in this order
    } cases[] = {
        {"all plain, inside characters of two and three bytes",
         "ab\xD0\x96\xE2\x82\xAC" + std::string(40, 'x'),
         {{3, 4}, {0, 0}, {5, 7}, {47, 47}, {4, 4}, {100, 47}}},
        {"a zero byte", std::string("<p>abc") + '\0' + "def", {{6, 6}, {7, no}, {3, 3}, {6, 6}, {10, no}}},
        {"an invalid byte far in, asked beyond it first",
         std::string(20, 'a') + "\xD0\x96" + std::string(30, 'b') + "\xFF" + "tail",
         {{60, no}, {21, 22}, {52, 52}, {53, no}, {20, 20}}},
        {"an overlong form, a surrogate and a character beyond 16 bits",
         "ok\xC0\xAF|\xED\xA0\x80|\xF0\x9F\x98\x80",
         {{2, 2}, {3, no}, {1, 1}}},
        {"a character cut off by the end", "abc\xE2\x82", {{3, 3}, {4, no}, {2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThtSourceIndex index(c.content);
        for (const auto& [until, answer] : c.asked) EXPECT_EQ(index.PlainEnd(until), answer) << until;
    }
}

// Pages of tens of kilobytes whose starts clean in every way the passes
// know, some of them only together with what follows, and whose markup
// opens, implies and closes elements across the places an index keeps.
std::vector<std::string> LongPages() {
    const std::string heads[] = {
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Сторінка</title></head>\n<body>",
        "<me<meta x>ta y><p>",
        "<!doctype <meta x>\n<p>",
        "<p style=\"ppage-break-before:x\">",
        "<!--Start<!--StartFragment-->Fragment-->",
        "<script>var a = '<meta x>', b = '<form><center>';</script>",
        "x<wbr><p>",
        "<wb<wbr>r> <p>",
        "<p style=\"page-brea\u212A-after:x\"><META name=a>",
        "<html><body>",
        "<!--End<!--EndFragment-->Fragment--><ul><li>",
        "<meta name=\"a\" content=\"<b>\"><div><table><tr><td>",
        // Cleaning leaves a tag without its end, or a "<" the next character decides.
        "<form title=\"<meta x>\">",
        "<<meta x>form>",
    };
    const std::string pieces[] = {
        "Ключ <b>підпису</b> власника, ",
        "<p>Абзац <i>тексту",
        "</p>\n",
        "<table><tr><td>к1<td>к2<tr><td>к3",
        "</table>",
        "<ul><li>один<li>два",
        "</ul>",
        "<div class=\"a\">",
        "</div>",
        "<script>if (a</b) x='<p>';</script>",
        "<!-- <table><tr><td> -->",
        "</span></i>",
        "a < b && c > d ",
        "<dl><dt>т<dd>д</dl>",
        "<select><option>1<option>2</select>",
        "<br><img src=\"a.png\"><hr/>",
        "<h2>Розділ</h2>",
        "<pre>код\n  відступ</pre>",
        "€ «лапки» — ",
    };
    // Patterns the cleaning removes, now and then in the body of some pages.
    const std::string scattered[] = {"5C:6A<wbr>:35", "<p style=\"page-break-after:always\">", "<meta x>"};
    std::vector<std::string> pages;
    std::minstd_rand random(7);
    for (const std::string& head : heads)
        for (bool spread : {false, true}) {
            std::string page = head;
            while (page.size() < 40000) {
                page += pieces[random() % std::size(pieces)];
                if (spread && random() % 40 == 0) page += scattered[random() % std::size(scattered)];
            }
            pages.push_back(page);
        }
    return pages;
}

// A copy made through the index a page keeps gives word for word what the
// same copy gives without it, however many copies went before it and
// wherever they were: forwards through the page, back, and to its end.
TEST(HtmlFormat, CopiesThroughAnIndexGiveWhatCopiesWithoutOneGive) {
    for (const std::string& page : LongPages()) {
        SCOPED_TRACE(page.substr(0, 60));
        std::vector<int32_t> starts;  // where characters start
        for (size_t i = 0; i < page.size(); ++i)
            if ((uint8_t(page[i]) & 0xC0) != 0x80) starts.push_back(int32_t(i));
        starts.push_back(int32_t(page.size()));
        std::vector<std::pair<size_t, size_t>> selections;  // character indices
        const size_t n = starts.size() - 1, count = 25;
        for (size_t k = 0; k < count; ++k) selections.push_back({k * n / count, k * n / count + 1 + k % 300});
        for (size_t k = count; k-- > 0;) selections.push_back({k * n / count + 7, k * n / count + 20});
        selections.push_back({n / 2, n});
        selections.push_back({3, 9});
        ThtSourceIndex index(page);
        for (auto [s, e] : selections) {
            e = std::min(e, n);
            const std::string_view source = std::string_view(page).substr(0, index.PlainEnd(size_t(starts[e])));
            const int32_t end = e == n ? int32_t(source.size()) + 1 : starts[e] + 1;
            const ThtHtmlFormat plain = BuildHtmlFormat(source, starts[s] + 1, end, u"", 12, u"Arial");
            const ThtHtmlFormat indexed = BuildHtmlFormat(source, starts[s] + 1, end, u"", 12, u"Arial", index);
            ASSERT_EQ(indexed.Block, plain.Block) << s << " " << e;
            ASSERT_EQ(indexed.Fragment, plain.Fragment) << s << " " << e;
        }
    }
}

TEST(HtmlFormat, SourceUrl) {
    struct Case {
        std::u16string file;
        std::string url;
    } cases[] = {
        {u"", "unsaved:///THtmlViewer.htm"},
        {u"/home/user/page.htm", "file:///home/user/page.htm"},
        {u"http://example.org/a.htm", "http://example.org/a.htm"},
        {u"/tmp/Сертификат.htm", "file:///tmp/Сертификат.htm"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(BuildHtmlFormat(u"<p>abc", 4, 7, c.file, 12, u"Arial"));
        EXPECT_EQ(p.fields.at("SourceURL"), c.url);
        EXPECT_EQ(p.fragment, "abc");
    }
}

}  // namespace
