// End to end: the program's own object pages (a certificate, a request and a
// chain of certificates, in screen and print form) parsed, laid out at a few
// widths and drawn on the recording canvas. Every word of the page is drawn
// and no drawn line reaches past the width.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "html/layout/ModelFixture.h"
#include "html/parser/DocumentFixture.h"
#include "platform/core/x509/Pkcs7.h"
#include "platform/core/x509/X509Fixtures.h"
#include "platform/core/x509/ZrX509.h"
#include "platform/core/x509/ZrX509Req.h"
#include "platform/framework/RecordingDC.h"

namespace {

using parsertest::ParsedDocument;

class ObjectPagesTest : public modeltest::RecordingScreenTest {};

struct Page {
    std::string name;
    std::string html;
};

// Builds six pages from the one set of test certificates: for mode 0 and then mode 1 ("(print)"),
// the certificate, a request made from that certificate and its key, and a chain of the
// end-entity, intermediate and root certificates, in that order.
std::vector<Page> objectPages(const x509fx::Pki& pki) {
    std::vector<Page> pages;
    TZrX509 ee(pki.ee);
    TZrX509Req req;
    // The request's fields come from the existing certificate; a return of 0 is expected here, and
    // the pages are built whatever it returns.
    EXPECT_EQ(req.fromExistX509(ee, "zorenUID", nullptr, pki.eeKey), 0u);
    TZrXPkcs7 chain;
    for (X509* x : {pki.ee, pki.inter, pki.root}) chain.addCert(TZrX509(x));
    for (int mode : {0, 1}) {
        const std::string suffix = mode ? " (print)" : "";
        TCString html;
        ee.htmlView(html, mode);
        pages.push_back({"certificate" + suffix, html.str()});
        req.htmlView(html, mode);
        pages.push_back({"request" + suffix, html.str()});
        chain.htmlView(html, mode);
        pages.push_back({"chain" + suffix, html.str()});
    }
    return pages;
}

// The words of the page's text, read apart from the parser: tags dropped,
// the references the pages use decoded, split at blanks.
std::vector<std::u16string> wordsOf(const std::string& html) {
    // The scan goes byte by byte over the UTF-8 source, so multi-byte characters pass through
    // whole and are turned into UTF-16 only at the split below.
    std::string text;
    for (size_t i = 0; i < html.size();) {
        if (html[i] == '<') {
            const size_t end = html.find('>', i);
            if (end == std::string::npos) break;
            // A tag becomes a blank so that the words on either side of it stay apart: "a<br>b"
            // gives "a b". A '<' with no '>' after it ends the scan and drops the rest.
            text += ' ';
            i = end + 1;
            continue;
        }
        if (html[i] == '&') {
            // Only these six references are decoded; any other '&' is kept as it stands. "x&amp;y"
            // becomes "x&y", and "&copy;" stays as it is.
            static const std::pair<const char*, const char*> refs[] = {
                {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
            bool done = false;
            for (const auto& [ref, ch] : refs)
                if (html.compare(i, strlen(ref), ref) == 0) {
                    text += ch;
                    i += strlen(ref);
                    done = true;
                    break;
                }
            if (done) continue;
        }
        text += html[i++];
    }
    std::vector<std::u16string> words;
    std::u16string word;
    // The blank added at the end flushes the last word. A raw U+00A0 in the page counts as a
    // blank, just as a decoded &nbsp; does.
    for (char16_t c : htmltext::fromUtf8(text) + u" ") {
        if (c == u' ' || c == u'\n' || c == u'\r' || c == u'\t' || c == 0xA0) {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

// What reached the surface: the drawn texts run together, and the right
// end of the widest one.
struct Drawn {
    std::u16string text;
    int right = 0;
    int left = 0;
};

// Replays the log, tracking the selected font's height and style through SaveDC and RestoreDC, so
// that each text can be measured with the font it was drawn in. left starts at 0 and can only
// fall, so it goes below 0 only when some text starts left of the surface.
Drawn drawnText(const std::vector<std::string>& log) {
    Drawn out;
    std::vector<TLogFont> saved;
    TLogFont font;
    auto quoted = [](const std::string& line) {
        const size_t open = line.find('"');
        // Assumes that the line ends with the closing quote; everything between the first quote
        // and that last character is the text.
        return line.substr(open + 1, line.size() - open - 2);
    };
    for (const std::string& line : log) {
        if (line.rfind("SelectFont ", 0) == 0) {
            // SelectFont "face" height style charset
            const size_t close = line.find('"', line.find('"') + 1);
            int height = 0, style = 0, charset = 0;
            // The face name between the quotes is skipped; only the height, style and charset
            // after it are read.
            sscanf(line.c_str() + close + 1, "%d %d %d", &height, &style, &charset);
            font.Height = height;
            font.Style = TFontStyles(style);
        } else if (line.rfind("SaveDC", 0) == 0) {
            saved.push_back(font);
        } else if (line.rfind("RestoreDC", 0) == 0) {
            if (!saved.empty()) {
                font = saved.back();
                saved.pop_back();
            }
        } else if (line.rfind("=text ", 0) == 0) {
            int x = 0;
            sscanf(line.c_str() + 6, "%d", &x);
            std::u16string text = htmltext::fromUtf8(quoted(line));
            // The whole text, trailing blanks included, is kept for the word search; only the
            // width measure below uses the trimmed text.
            out.text += text;
            while (!text.empty() && (text.back() == u' ' || text.back() == 0xA0)) text.pop_back();
            int right = x;
            // Example: text drawn at x=690 whose glyph advances add up to 15 gives a right end of
            // 705, which fails at width 700.
            for (char16_t c : text) right += TRecordingDC::Advance(font, c);
            if (!text.empty()) {
                out.right = std::max(out.right, right);
                out.left = std::min(out.left, x);
            }
        }
    }
    return out;
}

// Whether every table with rows was given a height.
bool tablesLaidOut(const TCellBasic& cell) {
    for (int i = 0; i < cell.Count(); ++i) {
        const TSectionBase* s = cell.GetItem(i);
        if (auto* table = dynamic_cast<const THtmlTable*>(s)) {
            if (table->Rows.Count() > 0 && table->SectionHeight <= 0) return false;
        } else if (auto* block = dynamic_cast<const TBlock*>(s)) {
            if (!tablesLaidOut(block->MyCell)) return false;
        }
    }
    return true;
}

// Reads the page as windows-1252 until its meta tag names utf-8.
void parsePage(ParsedDocument& d, const Page& page) {
    // Code page 1252 is only the starting encoding; the test below expects the last code page to
    // be 65001 once the page's meta tag has been read.
    d.buffer = std::make_unique<TBuffer>(page.html.data(), page.html.size(), 1252, u"page.html");
    d.ParseBuffer();
}

TEST_F(ObjectPagesTest, TheBuiltSectionsHoldEveryWordOfThePage) {
    x509fx::Pki pki;
    for (const Page& page : objectPages(pki)) {
        SCOPED_TRACE(page.name);
        ASSERT_FALSE(page.html.empty());
        ParsedDocument d;
        parsePage(d, page);
        ASSERT_FALSE(d.viewer.CodePages.empty());
        EXPECT_EQ(d.viewer.CodePages.back(), 65001);
        const std::u16string built = htmltext::fromUtf8(d.Body());
        // Each word needs only to appear somewhere in the built tree's text; neither order nor
        // repeats are checked.
        for (const std::u16string& word : wordsOf(page.html))
            EXPECT_NE(built.find(word), std::u16string::npos) << htmltext::toUtf8(word);
    }
}

TEST_F(ObjectPagesTest, PagesLayOutWithinTheWidthAndDrawEveryWord) {
    x509fx::Pki pki;
    for (const Page& page : objectPages(pki)) {
        const std::vector<std::u16string> words = wordsOf(page.html);
        for (int width : {700, 900, 1400}) {
            SCOPED_TRACE(page.name + " at " + std::to_string(width));
            ParsedDocument d;
            parsePage(d, page);
            // Layout uses its own surface 1000 px tall; drawing then gets a fresh surface the
            // height of the laid-out page, so its log holds only the draw.
            TRecordingDC measure(width, 1000);
            TCanvas canvas;
            canvas.SetDevice(&measure);
            int32_t scrollWidth = 0, curs = 0;
            const int32_t height = d.doc->DoLogic(&canvas, 0, width, 1000, 0, scrollWidth, curs);
            ASSERT_GT(height, 0);
            EXPECT_TRUE(tablesLaidOut(*d.doc));
            // A scroll width above the window width would mean some content forced the page wider
            // than it was laid out.
            EXPECT_LE(scrollWidth, width);

            TRecordingDC dc(width, height);
            canvas.SetDevice(&dc);
            d.doc->Draw(&canvas, Rect(0, 0, width, height), width, 0, 0, 0, 0);
            const Drawn drawn = drawnText(dc.Log());
            ASSERT_FALSE(drawn.text.empty());
            EXPECT_GE(drawn.left, 0);
            EXPECT_LE(drawn.right, width);
            for (const std::u16string& word : words)
                EXPECT_NE(drawn.text.find(word), std::u16string::npos) << htmltext::toUtf8(word);
        }
    }
}

}  // namespace
