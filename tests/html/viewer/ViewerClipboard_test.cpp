// Copying the selection of a real page: the text, the fragment document
// as text/html and the "HTML Format" block, read back from the clipboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>

#include "html/viewer/ViewerInput.h"
#include "platform/framework/Clipbrd.h"
#include "platform/runtime/Utf16.h"
#include "support/TempDir.h"

namespace viewertest {
namespace {

// What a copy of a real page holds, word for word: the text, the text/html
// fragment and the "HTML Format" block's document.
struct Copied {
    std::string text, fragment, html;
};

class ViewerClipboard : public RealViewerTest {
protected:
    void TearDown() override {
        Clipboard()->Clear();
        RealViewerTest::TearDown();
    }
    // The bytes the block's header marks as the fragment.
    static std::string fragment(const std::string& block) {
        auto number = [&](const char* label) {
            const size_t at = block.find(label) + std::string(label).size();
            return std::stoul(block.substr(at, 10));
        };
        const size_t start = number("StartFragment:"), end = number("EndFragment:");
        EXPECT_EQ(number("StartHTML:"), block.find("<!DOCTYPE"));
        EXPECT_LE(start, end);
        return block.substr(start, end - start);
    }
    THtmlViewer* fileViewer(const std::string& File) {
        auto* v = new THtmlViewer(form);
        v->SetParent(form);
        v->SetBounds(0, 0, 400, 200);
        form->Show();
        v->LoadFromFile(zrx_utf8::toUtf16(File));
        return v;
    }
    // Copies what is selected in v, which shows File, and reads the copy back.
    void copyHolds(THtmlViewer* v, const std::string& File, const Copied& Expected);
};

TEST_F(ViewerClipboard, TheSelectionAsTextAndAsHtml) {
    THtmlViewer* v = showPage(u"<p>Hello <b>bold</b> world</p>");
    ASSERT_TRUE(v->Find(u"bold", true));
    Clipboard()->SetAsText("before");
    v->CopyToClipboard();
    EXPECT_EQ(Clipboard()->AsText(), "bold");
    const std::string html = Clipboard()->AsHtml();
    EXPECT_EQ(html.find("Version:"), std::string::npos);  // the document without the header
    // text/html: the selection alone, in the elements around it.
    EXPECT_NE(html.find("<!--StartFragment--><p><b>bold</b></p><!--EndFragment-->"), std::string::npos);
    EXPECT_EQ(html.find("Hello"), std::string::npos);
    std::string block = Clipboard()->GetBuffer(CF_HTML());
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(block.back(), '\0');
    block.pop_back();
    EXPECT_EQ(fragment(block), "bold");
    EXPECT_NE(block.find("SourceURL:unsaved:///THtmlViewer.htm\r\n"), std::string::npos);
    EXPECT_NE(block.find("<b><!--StartFragment-->bold<!--EndFragment-->"), std::string::npos);
}

TEST_F(ViewerClipboard, NothingSelectedLeavesTheClipboardAlone) {
    THtmlViewer* v = showPage(u"<p>Hello</p>");
    Clipboard()->SetAsText("kept");
    v->CopyToClipboard();
    EXPECT_EQ(Clipboard()->AsText(), "kept");
    EXPECT_FALSE(Clipboard()->HasFormat(CF_HTML()));
}

TEST_F(ViewerClipboard, MultiByteSourcesAreCutAtTheirCharacters) {
    // The same Cyrillic page loaded as UTF-16 text and from a UTF-8 file.
    const std::string page =
        "<html><head><meta charset=\"utf-8\"></head><body><p>Привет, ключевой мир!</p></body></html>";
    zrxtest::TempDir dir;
    const std::string file = dir.file("page.htm");
    std::ofstream(file, std::ios::binary) << page;
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "UTF-8 file" : "UTF-16 text");
        auto* v = new THtmlViewer(form);
        v->SetParent(form);
        v->SetBounds(0, 0, 400, 200);
        form->Show();
        if (fromFile) v->LoadFromFile(zrx_utf8::toUtf16(file));
        else v->LoadFromString(zrx_utf8::toUtf16(page));
        ASSERT_TRUE(v->Find(u"ключевой", true));
        v->CopyToClipboard();
        EXPECT_EQ(Clipboard()->AsText(), "ключевой");
        std::string block = Clipboard()->GetBuffer(CF_HTML());
        ASSERT_FALSE(block.empty());
        block.pop_back();
        EXPECT_EQ(fragment(block), "ключевой");
        EXPECT_EQ(block.find("<meta"), std::string::npos);
        if (fromFile) {
            EXPECT_NE(block.find("SourceURL:file://" + file + "\r\n"), std::string::npos);
        }
        v->Free();
    }
}

// Bytes of a UTF-8 page that are no character of its own, or one the
// viewer reads otherwise, reach the block as the viewer reads them: an
// invalid byte and a character beyond 16 bits as U+FFFF, an overlong form
// as the character it encodes.
TEST_F(ViewerClipboard, UnreadableUtf8ReachesTheBlockAsRead) {
    zrxtest::TempDir dir;
    const std::string file = dir.file("odd.htm");
    std::ofstream(file, std::ios::binary) << "<p>a\xFF"
                                             "b\xC0\xAF"
                                             "c\xF0\x9F\x98\x80"
                                             "d</p><p>Ключ</p>";
    auto* v = new THtmlViewer(form);
    v->SetParent(form);
    v->SetBounds(0, 0, 400, 200);
    form->Show();
    v->LoadFromFile(zrx_utf8::toUtf16(file));
    ASSERT_TRUE(v->Find(u"Ключ", true));
    v->CopyToClipboard();
    std::string block = Clipboard()->GetBuffer(CF_HTML());
    ASSERT_FALSE(block.empty());
    block.pop_back();
    EXPECT_EQ(fragment(block), "Ключ");
    EXPECT_NE(block.find("<p>a\xEF\xBF\xBF"
                         "b/c\xEF\xBF\xBF"
                         "d</p><p><!--StartFragment-->Ключ<!--EndFragment-->"),
              std::string::npos);
    v->Free();
}

TEST_F(ViewerClipboard, ASelectionToTheEndOfThePage) {
    THtmlViewer* v = showPage(u"<p>first</p><p>last words");
    v->SelectAll();
    v->CopyToClipboard();
    std::string block = Clipboard()->GetBuffer(CF_HTML());
    ASSERT_FALSE(block.empty());
    block.pop_back();
    const std::string f = fragment(block);
    EXPECT_EQ(f.substr(0, 5), "first");
    EXPECT_EQ(f.substr(f.size() - 10), "last words");
}

void ViewerClipboard::copyHolds(THtmlViewer* v, const std::string& File, const Copied& Expected) {
    v->CopyToClipboard();
    std::string block = Clipboard()->GetBuffer(CF_HTML());
    ASSERT_FALSE(block.empty());
    block.pop_back();
    const std::string url = "SourceURL:file://" + File + "\r\n";
    ASSERT_NE(block.find(url), std::string::npos);
    const Copied got{Clipboard()->AsText(), Clipboard()->AsHtml(), block.substr(block.find(url) + url.size())};
    EXPECT_EQ(got.text, Expected.text);
    EXPECT_EQ(got.fragment, Expected.fragment);
    EXPECT_EQ(got.html, Expected.html);
    // The header's offsets mark the part between the markers.
    const std::string& h = Expected.html;
    const size_t from = h.find("<!--StartFragment-->") + 20;
    EXPECT_EQ(fragment(block), h.substr(from, h.find("<!--EndFragment-->") - from));
}

const std::string SampleUtf8 =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Сертифікат</title>\n"
    "<style>p.x { Page-Break-Before: always }</style></head>\n"
    "<body><h1>Запит на сертифікат, 120 €</h1>\n"
    "<p class=x>Власник: Петренко <b>Іван</b> Сергійович<wbr>, ТОВ «Зорен»</p>\n"
    "<table><tr><td>Ключ</td><td>ДСТУ 4145</td></tr>\n"
    "<tr><td>Відбиток</td><td>5C:6A<wbr>:35:F1</td></tr></table>\n<p>Кінець</p></body></html>\n";

const std::string HiddenUtf8 =
    "<html><head><title>t</title><style>/* <p>не текст</p> */ body { margin: 4px }</style>"
    "<script>var s = \"</p><b>\"; if (a < b && c > d) {}</script></head>\n"
    "<body><!-- <table><tr><td>прихований</td></tr></table> -->\n"
    "<div style=\"display:none\">не видно</div><p>Hello, <i>world</i>!</p></body></html>";

// A long table with empty cells and rows, and a paragraph after it, under
// a document type and a character set: copies near its end.
std::string LongTableUtf8() {
    std::string s =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Довгий</title></head>\n<body><table>\n";
    for (int r = 0; r < 300; ++r) {
        const std::string n = std::to_string(r);
        s += r % 50 == 7 ? "<tr><td></td><td></td></tr>\n"
                         : "<tr><td>Рядок " + n + "</td><td></td><td>ключ-" + n + "</td></tr>\n";
    }
    s += "</table>\n<p>Кінець <i>сторінки</i></p></body></html>\n";
    return s;
}
const std::string LongTable = LongTableUtf8();

// The page as UTF-16 bytes after a byte-order mark, little or big endian.
std::string utf16File(const std::string& Utf8, bool Big) {
    std::string bytes = Big ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t c : zrx_utf8::toUtf16(Utf8)) {
        const char lo = char(c & 0xFF), hi = char(c >> 8);
        bytes += Big ? std::string{hi, lo} : std::string{lo, hi};
    }
    return bytes;
}

// Copies checked word for word: a selection inside an element, one across
// elements, select-all, cells of a table and places near the end of a long
// page.
using Select = std::function<void(THtmlViewer*)>;
struct WordForWord {
    const char* name;
    const std::string* page;
    Select select;
    Copied expected;
};

std::vector<WordForWord> WordForWordCases() {
    // Selects on the shown page: from the start of the first text to the end of the second.
    auto between = [](std::u16string From, std::u16string To) -> Select {
        return [=](THtmlViewer* v) {
            ASSERT_TRUE(v->Find(From, true));
            const int32_t b = v->SectionList()->SelB;
            if (To.empty()) return;
            ASSERT_TRUE(v->Find(To, true));
            v->SectionList()->SelB = b;
        };
    };
    const Select all = [](THtmlViewer* v) { v->SelectAll(); };
    // What the copies share: the style the viewer adds, the text/html frame,
    // the sample's source up to its first paragraph, and its table.
    const std::string style = "<style> body {font-size: 12pt; font-family: \"Times New Roman\"; }</style>";
    const std::string doctype = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n";
    const std::string fragmentHead =
                          "<html><head><meta charset=\"utf-8\">" + style + "</head><body><!--StartFragment-->",
                      fragmentTail = "<!--EndFragment--></body></html>";
    const std::string sampleHead = doctype + "\n<html>" + style +
                                   "<head><title>Сертифікат</title>\n"
                                   "<style>p.x { age-Break-Before: always }</style></head>\n<body>";
    const std::string heading = "<h1>Запит на сертифікат, 120 €</h1>\n";
    const std::string table =
        "<table><tr><td>Ключ</td><td>ДСТУ 4145</td></tr>\n"
        "<tr><td>Відбиток</td><td>5C:6A:35:F1</td></tr></table>\n";
    const std::string tableText = "\r\nКлюч\r\nДСТУ 4145\r\nВідбиток\r\n5C:6A:35:F1\r\n";
    // The long table's source up to a text, as the block holds it.
    const std::string longHead = doctype + "\n<html>" + style + "<head><title>Довгий</title></head>\n<body>";
    auto longUpTo = [&](const std::string& Text) {
        const size_t body = LongTable.find("<table>");
        return longHead + LongTable.substr(body, LongTable.find(Text) - body);
    };
    return {
        {"inside an element",
         &SampleUtf8,
         between(u"Іван", u""),
         {"Іван", fragmentHead + "<p class=x><b>Іван</b></p>" + fragmentTail,
          sampleHead + heading + "<p class=x>Власник: Петренко <b><!--StartFragment-->Іван<!--EndFragment-->"}},
        {"across elements",
         &SampleUtf8,
         between(u"Сергійович", u"Кінець"),
         {"Сергійович, ТОВ «Зорен»\r\n" + tableText + "Кінець",
          fragmentHead + "<p class=x>Сергійович, ТОВ «Зорен»</p>\n" + table + "<p>Кінець</p>" + fragmentTail,
          sampleHead + heading +
              "<p class=x>Власник: Петренко <b>Іван</b> <!--StartFragment-->Сергійович, ТОВ «Зорен»</p>\n" + table +
              "<p>Кінець<!--EndFragment-->"}},
        {"select-all",
         &SampleUtf8,
         all,
         {"Запит на сертифікат, 120 €\r\nВласник: Петренко Іван Сергійович, ТОВ «Зорен»\r\n" + tableText + "Кінець",
          fragmentHead + heading + "<p class=x>Власник: Петренко <b>Іван</b> Сергійович, ТОВ «Зорен»</p>\n" + table +
              "<p>Кінець</p>" + fragmentTail,
          sampleHead + "<h1><!--StartFragment-->Запит на сертифікат, 120 €</h1>\n" +
              "<p class=x>Власник: Петренко <b>Іван</b> Сергійович, ТОВ «Зорен»</p>\n" + table +
              "<p>Кінець<!--EndFragment-->"}},
        {"select-all of little text after hidden source",
         &HiddenUtf8,
         all,
         {"Hello, world!", fragmentHead + "<p>Hello, <i>world</i>!</p>" + fragmentTail,
          doctype + "<html>" + style +
              "<head><title>t</title><style>/* <p>не текст</p> */ body { margin: 4px }</style>"
              "<script>var s = \"</p><b>\"; if (a < b && c > d) {}</script></head>\n"
              "<body><!-- <table><tr><td>прихований</td></tr></table> -->\n"
              "<div style=\"display:none\">не видно</div><p><!--StartFragment-->Hello, "
              "<i>world</i>!<!--EndFragment-->"}},
        {"cells of a table",
         &SampleUtf8,
         between(u"Відбиток", u"35:F1"),
         {"Відбиток\r\n5C:6A:35:F1",
          fragmentHead + "<table><tr><td>Відбиток</td><td>5C:6A:35:F1</td></tr></table>" + fragmentTail,
          sampleHead + heading + "<p class=x>Власник: Петренко <b>Іван</b> Сергійович, ТОВ «Зорен»</p>\n" +
              "<table><tr><td>Ключ</td><td>ДСТУ 4145</td></tr>\n<tr><td><!--StartFragment-->Відбиток</td>"
              "<td>5C:6A:35:F1<!--EndFragment-->"}},
        {"near the end of a long table",
         &LongTable,
         between(u"Рядок 298", u"ключ-299"),
         {"Рядок 298\r\nключ-298\r\nРядок 299\r\nключ-299",
          fragmentHead +
              "<table><tr><td>Рядок 298</td><td></td><td>ключ-298</td></tr>\n"
              "<tr><td>Рядок 299</td><td></td><td>ключ-299</td></tr></table>" +
              fragmentTail,
          longUpTo("Рядок 298") + "<!--StartFragment-->Рядок 298</td><td></td><td>ключ-298</td></tr>\n" +
              "<tr><td>Рядок 299</td><td></td><td>ключ-299<!--EndFragment-->"}},
        {"the last words of a long page",
         &LongTable,
         between(u"сторінки", u""),
         {"сторінки", fragmentHead + "<p><i>сторінки</i></p>" + fragmentTail,
          longUpTo("сторінки") + "<!--StartFragment-->сторінки<!--EndFragment-->"}},
    };
}

// The page as a UTF-8 file (whose bytes the copy takes as they stand) and
// as UTF-16 files behind a byte-order mark (which it decodes): the source
// is the same text, and so is every copy.
std::vector<std::pair<std::string, std::string>> PageFiles(const std::string& Utf8) {
    return {{"utf8.htm", Utf8}, {"utf16le.htm", utf16File(Utf8, false)}, {"utf16be.htm", utf16File(Utf8, true)}};
}

TEST_F(ViewerClipboard, CopiesOfPagesWordForWord) {
    zrxtest::TempDir dir;
    for (const WordForWord& c : WordForWordCases()) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, bytes] : PageFiles(*c.page)) {
            SCOPED_TRACE(name);
            const std::string file = dir.file(name);
            std::ofstream(file, std::ios::binary) << bytes;
            THtmlViewer* v = fileViewer(file);
            c.select(v);
            copyHolds(v, file, c.expected);
            v->Free();
        }
    }
}

// Copies one after another in one viewer: again on the page it shows, and
// after another page took its place, through the cases and back. A copy
// holds what it holds on a page just loaded.
TEST_F(ViewerClipboard, CopiesAgainAndAfterThePageChanged) {
    const std::vector<WordForWord> cases = WordForWordCases();
    std::vector<const WordForWord*> order;
    for (const WordForWord& c : cases) order.push_back(&c);
    for (size_t i = cases.size(); i-- > 0;) order.push_back(&cases[i]);
    zrxtest::TempDir dir;
    for (size_t kind = 0; kind < 3; ++kind) {
        THtmlViewer* v = nullptr;
        const std::string* shown = nullptr;
        for (const WordForWord* c : order) {
            SCOPED_TRACE(c->name);
            const auto [name, bytes] = PageFiles(*c->page)[kind];
            SCOPED_TRACE(name);
            const std::string* pages[] = {&SampleUtf8, &HiddenUtf8, &LongTable};
            const auto page = std::find(std::begin(pages), std::end(pages), c->page) - std::begin(pages);
            const std::string file = dir.file("page" + std::to_string(page) + "-" + name);
            if (c->page != shown) {
                std::ofstream(file, std::ios::binary) << bytes;
                if (v) v->LoadFromFile(zrx_utf8::toUtf16(file));
                else v = fileViewer(file);
                shown = c->page;
            }
            v->SetSelStart(0);
            c->select(v);
            copyHolds(v, file, c->expected);
        }
        v->Free();
    }
}

}  // namespace
}  // namespace viewertest
