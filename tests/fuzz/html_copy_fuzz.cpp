// A copy's "HTML Format" block and text/html fragment from any source: the
// first two bytes choose where the selection starts and ends (as shares of
// the characters), the rest is the source. Its header's offsets must name
// the document and the fragment between the markers; a source whose bytes
// are characters below U+10000 in their shortest form (no surrogate) gives,
// taken as its bytes, exactly what its UTF-16 form gives, and through an
// index of the source what it gives without one; the rest, taken as
// UTF-16 units two bytes at a time, surrogates and all, must build too.
// The index keeps its places every 16 KB of markup: a campaign gives inputs
// past 32 KB a job of their own (LONG_INPUTS in html_copy.cmake).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzLongInputs.h"
#include "html/viewer/HtmlFormat.h"

namespace {

// The characters of plain UTF-8 and where each starts (the byte count
// last); false for anything else.
bool decodePlain(std::string_view s, std::u16string& text, std::vector<int32_t>& starts) {
    for (size_t i = 0; i < s.size();) {
        starts.push_back(int32_t(i));
        const auto b = [&](size_t k) { return uint8_t(s[i + k]); };
        if (b(0) < 0x80) {
            text.push_back(char16_t(b(0)));
            i += 1;
        } else if (b(0) >= 0xC2 && b(0) <= 0xDF && i + 1 < s.size() && (b(1) & 0xC0) == 0x80) {
            text.push_back(char16_t((b(0) & 0x1F) << 6 | (b(1) & 0x3F)));
            i += 2;
        } else if (b(0) >= 0xE0 && b(0) <= 0xEF && i + 2 < s.size() && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80) {
            const char16_t c = char16_t((b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F));
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return false;
            text.push_back(c);
            i += 3;
        } else {
            return false;
        }
    }
    starts.push_back(int32_t(s.size()));
    return true;
}

int32_t at(uint8_t Share, size_t Count) { return int32_t(size_t(Share) * Count / 255); }

void checkHeader(const ThtHtmlFormat& f) {
    auto number = [&](std::string_view label) {
        const size_t p = f.Block.find(label);
        if (p == std::string::npos) std::abort();
        return std::stoul(f.Block.substr(p + label.size(), 10));
    };
    const size_t startHtml = number("StartHTML:"), endHtml = number("EndHTML:");
    const size_t startFragment = number("StartFragment:"), endFragment = number("EndFragment:");
    if (startHtml != f.HtmlStart || endHtml != f.Block.size() || startFragment < 20 || endFragment < startFragment ||
        f.Block.compare(startFragment - 20, 20, "<!--StartFragment-->") != 0 ||
        f.Block.compare(endFragment, 18, "<!--EndFragment-->") != 0)
        std::abort();
    if (f.Fragment.find("<!--StartFragment-->") == std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || fuzzSkipShort(size)) return 0;
    const uint8_t first = data[0], last = std::max(data[0], data[1]);
    const std::string_view source(reinterpret_cast<const char*>(data + 2), size - 2);
    std::u16string text;
    std::vector<int32_t> starts;
    if (decodePlain(source, text, starts)) {
        const int32_t s = at(first, text.size()), e = at(last, text.size());
        const ThtHtmlFormat wide = BuildHtmlFormat(text, s + 1, e + 1, u"", 12, u"Arial");
        const ThtHtmlFormat bytes =
            BuildHtmlFormat(source, starts[size_t(s)] + 1, starts[size_t(e)] + 1, u"", 12, u"Arial");
        checkHeader(wide);
        if (bytes.Block != wide.Block || bytes.Fragment != wide.Fragment) std::abort();
        // Through an index of the source, which a second copy reads as the first left it.
        ThtSourceIndex index(source);
        const int32_t n = int32_t(text.size());
        for (const auto& [from, to] : {std::pair{s, e}, std::pair{e / 2, n}}) {
            const int32_t end = to == n ? int32_t(source.size()) + 1 : starts[size_t(to)] + 1;
            const ThtHtmlFormat plain = BuildHtmlFormat(source, starts[size_t(from)] + 1, end, u"", 12, u"Arial");
            const ThtHtmlFormat indexed =
                BuildHtmlFormat(source, starts[size_t(from)] + 1, end, u"", 12, u"Arial", index);
            if (indexed.Block != plain.Block || indexed.Fragment != plain.Fragment) std::abort();
        }
    } else {
        std::u16string units;
        for (size_t i = 0; i + 1 < source.size(); i += 2)
            units.push_back(char16_t(uint8_t(source[i]) | uint8_t(source[i + 1]) << 8));
        checkHeader(BuildHtmlFormat(units, at(first, units.size()) + 1, at(last, units.size()) + 1, u"C:/page.htm", 10,
                                    u"Times \"New\" <Roman>"));
    }
    return 0;
}
