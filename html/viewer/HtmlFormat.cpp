#include "html/viewer/HtmlFormat.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "html/text/HtmlText.h"
#include "html/viewer/HtmlFragment.h"
#include "platform/runtime/TCString.h"

namespace {

const std::u16string_view StartMarker = u"<!--StartFragment-->";
const std::u16string_view EndMarker = u"<!--EndFragment-->";
const std::u16string_view DocTypeLine = u"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n";

// Tags and property names match in any case of their ASCII letters; the
// Kelvin sign reads as a k, as Unicode lower-casing gives it. Folding one
// unit at a time keeps every index where it is.
char16_t foldCase(char16_t c) {
    if (c >= u'A' && c <= u'Z') return char16_t(c + (u'a' - u'A'));
    return c == u'\u212A' ? u'k' : c;
}

// Whether S holds Lower (lower-case ASCII) at At, in any case.
bool matchesAt(std::u16string_view S, size_t At, std::u16string_view Lower) {
    if (At > S.size() || S.size() - At < Lower.size()) return false;
    for (size_t k = 0; k < Lower.size(); ++k)
        if (foldCase(S[At + k]) != Lower[k]) return false;
    return true;
}

// Where Lower (lower-case ASCII, starting with a character that has no
// other case) first occurs in S, in any case: the search jumps from one
// occurrence of that character to the next.
size_t findNoCase(std::u16string_view S, std::u16string_view Lower) {
    for (size_t at = S.find(Lower[0]); at != std::u16string_view::npos; at = S.find(Lower[0], at + 1))
        if (matchesAt(S, at, Lower)) return at;
    return std::u16string::npos;
}

// Whether the text kept so far ends with Lower, in any case.
bool endsWithNoCase(const std::u16string& Kept, std::u16string_view Lower) {
    return Kept.size() >= Lower.size() && foldCase(Kept.back()) == Lower.back() &&
           matchesAt(Kept, Kept.size() - Lower.size(), Lower);
}

// The text is copied through once; an occurrence shows as soon as its last
// unit is kept, and the first to end is the first to start, so each cut
// is the one a search from the start would find, also where an earlier cut
// joined the text around it into a new occurrence.

// Every occurrence of Lower goes, until none is left.
void RemoveAll(std::u16string& S, std::u16string_view Lower) {
    std::u16string kept;
    kept.reserve(S.size());
    for (char16_t c : S) {
        kept.push_back(c);
        if (endsWithNoCase(kept, Lower)) kept.resize(kept.size() - Lower.size());
    }
    S = std::move(kept);
}

// Every tag that starts with Lower goes, up to its ">" (or the end of the
// text), until none is left.
void RemoveTags(std::u16string& S, std::u16string_view Lower) {
    std::u16string kept;
    kept.reserve(S.size());
    for (size_t at = 0; at < S.size();) {
        kept.push_back(S[at++]);
        if (!endsWithNoCase(kept, Lower)) continue;
        kept.resize(kept.size() - Lower.size());
        const size_t close = S.find(u'>', at);
        at = close == std::u16string::npos ? S.size() : close + 1;
    }
    S = std::move(kept);
}

// Every occurrence of Lower loses its first character, until none is left.
void DropFirstLetters(std::u16string& S, std::u16string_view Lower) {
    std::u16string kept;
    kept.reserve(S.size());
    for (char16_t c : S) {
        kept.push_back(c);
        while (endsWithNoCase(kept, Lower)) kept.erase(kept.size() - Lower.size(), 1);
    }
    S = std::move(kept);
}

// Characters after the end of the selection that are only closing markup
// and white space are dropped: a cursor steps back from End (one-based) and
// stops at the first character outside trailing tags.
size_t TrimmedLength(std::u16string_view S, int32_t Start, int32_t End) {
    int32_t p = End;
    // The character before p, unless that would reach the selection's first one.
    auto prev = [&](char16_t& ch) {
        if (p - 1 <= Start) return false;
        --p;
        ch = S[size_t(p - 1)];
        return true;
    };
    char16_t ch = 0;
    bool more = prev(ch);
    while (more) {
        while (more && ch <= u' ') more = prev(ch);
        if (!more || ch != u'>') break;
        while (more && ch == u'>') {
            while ((more = prev(ch)) && ch != u'<') {}
            if (more) more = prev(ch);
        }
    }
    if (!more) --p;
    return size_t(std::clamp<int32_t>(p, 0, int32_t(S.size())));
}

// Line-break hints go, so that long values arrive as one piece (one pass:
// a page of values may hold thousands of them).
void RemoveHints(std::u16string& S, std::u16string_view Lower) {
    std::u16string kept;
    kept.reserve(S.size());
    for (size_t at = 0; at < S.size();) {
        const char16_t next = at + 4 < S.size() ? S[at + 4] : u' ';
        if (matchesAt(S, at, Lower) && (next == u'>' || next == u'/' || next <= u' ')) {
            const size_t close = S.find(u'>', at);
            if (close != std::u16string::npos) {
                at = close + 1;
                continue;
            }
        }
        kept.push_back(S[at++]);
    }
    S = std::move(kept);
}

struct CleaningPass {
    std::u16string_view Lower;  // what the pass looks for, lower-case ASCII
    void (*Run)(std::u16string& S, std::u16string_view Lower);
};

// Tags that would change the receiving document, and markers of an earlier
// copy, are removed; page breaks are neutralised ("page-break-before"
// becomes "age-break-before", which no receiver knows).
const CleaningPass CleaningPasses[] = {
    {u"<!--startfragment-->", RemoveAll},
    {u"<!--endfragment-->", RemoveAll},
    {u"<meta", RemoveTags},
    {u"<!doctype", RemoveTags},
    {u"<wbr", RemoveHints},
    {u"page-break-", DropFirstLetters},
};
constexpr size_t PassCount = sizeof CleaningPasses / sizeof CleaningPasses[0];

// Which passes from First on have anything to do, in one look over S: each
// pattern is tried only where its first character that has no other case
// ("<" or "-") stands before the character that follows it there.
std::array<bool, PassCount> PassesNeeded(std::u16string_view S, size_t First) {
    struct Anchor {
        size_t At;          // where the character stands in the pattern
        char16_t Ch, Next;  // it and the one after it (every pattern has one)
    };
    static const std::array<Anchor, PassCount> anchors = [] {
        std::array<Anchor, PassCount> a{};
        for (size_t i = 0; i < PassCount; ++i) {
            const std::u16string_view p = CleaningPasses[i].Lower;
            const size_t at = p.find_first_of(u"<-");
            a[i] = {at, p[at], p[at + 1]};
        }
        return a;
    }();
    std::array<bool, PassCount> needed{};
    for (size_t at = 0; at + 1 < S.size(); ++at) {
        const char16_t c = S[at];
        if (c != u'<' && c != u'-') continue;
        const char16_t next = foldCase(S[at + 1]);
        for (size_t i = First; i < PassCount; ++i) {
            const Anchor& a = anchors[i];
            if (a.Ch == c && a.Next == next && !needed[i] && at >= a.At &&
                matchesAt(S, at - a.At, CleaningPasses[i].Lower))
                needed[i] = true;
        }
    }
    return needed;
}

// The passes run in their order, each until nothing of its kind is left; one
// that changed the text looks again for the work of those after it.
void Clean(std::u16string& S) {
    std::array<bool, PassCount> needed = PassesNeeded(S, 0);
    for (size_t i = 0; i < PassCount; ++i) {
        if (!needed[i]) continue;
        CleaningPasses[i].Run(S, CleaningPasses[i].Lower);
        needed = PassesNeeded(S, i + 1);
    }
}

// The font name inside a quoted CSS string, unable to end the string or the style element.
std::u16string CssString(std::u16string_view Name) {
    std::u16string out;
    for (char16_t c : Name) {
        if (c == u'\\' || c == u'"') {
            out.push_back(u'\\');
            out.push_back(c);
        } else if (c == u'<') {
            out += u"\\3C ";
        } else if (c == u'>') {
            out += u"\\3E ";
        } else if (c == u'\r' || c == u'\n') {
            out += u"\\A ";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::u16string SourceUrl(std::u16string_view CurrentFile) {
    if (CurrentFile.empty()) return u"unsaved:///THtmlViewer.htm";
    if (CurrentFile.find(u"://") != std::u16string_view::npos) return std::u16string(CurrentFile);
    return u"file://" + std::u16string(CurrentFile);
}

std::u16string Decimal(int Value) {
    const std::string digits = std::to_string(Value);
    return std::u16string(digits.begin(), digits.end());
}

std::string TenDigits(int64_t Value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10lld", static_cast<long long>(Value));
    return text;
}

}  // namespace

ThtHtmlFormat BuildHtmlFormat(std::u16string_view Source, int32_t Start, int32_t End, std::u16string_view CurrentFile,
                              int FontSize, std::u16string_view FontName) {
    const int32_t length = int32_t(Source.size());
    Start = std::clamp(Start, 1, length + 1);
    End = std::clamp(End, Start, length + 1);
    const std::u16string_view upToEnd = Source.substr(0, size_t(End - 1));
    const size_t kept = TrimmedLength(upToEnd, Start, End);

    // The part before the selection and the selection are cleaned apart, so
    // that an unterminated tag cannot swallow the start of the fragment.
    const size_t split = std::min(size_t(Start - 1), kept);
    std::u16string before(upToEnd.substr(0, split));
    std::u16string selected(upToEnd.substr(split, kept - split));
    Clean(before);
    Clean(selected);

    // The document is the cleaned part before the selection, the start
    // marker and the cleaned selection, with the style before the first
    // "<head>", else in a head of its own before the first "<html>", else at
    // the very start. Neither tag can run into the marker, so each part is
    // searched alone.
    const std::u16string style = u"<style> body {font-size: " + Decimal(FontSize) + u"pt; font-family: \"" +
                                 CssString(FontName) + u"\"; }</style>";
    std::u16string insert = style;
    std::u16string* host = &before;
    size_t at = findNoCase(before, u"<head>");
    if (at == std::u16string::npos && (at = findNoCase(selected, u"<head>")) != std::u16string::npos) host = &selected;
    if (at == std::u16string::npos) {
        insert = u"<head>" + style + u"</head>";
        at = findNoCase(before, u"<html>");
        if (at == std::u16string::npos && (at = findNoCase(selected, u"<html>")) != std::u16string::npos)
            host = &selected;
        if (at == std::u16string::npos) at = 0;
    }

    // Encoded piece by piece into one string; every piece meets the next at
    // an ASCII character, so no character is split, and the markers' offsets
    // are the lengths written before them.
    ThtHtmlFormat out;
    std::string& html = out.Html;
    auto write = [&](const std::u16string& Part) {
        if (host != &Part) return zrx_utf8::appendUtf16(html, Part);
        const std::u16string_view part(Part);
        zrx_utf8::appendUtf16(html, part.substr(0, at));
        zrx_utf8::appendUtf16(html, insert);
        zrx_utf8::appendUtf16(html, part.substr(at));
    };
    zrx_utf8::appendUtf16(html, DocTypeLine);
    write(before);
    const int64_t r0 = int64_t(html.size());
    zrx_utf8::appendUtf16(html, StartMarker);
    write(selected);
    const int64_t s0 = int64_t(html.size());
    zrx_utf8::appendUtf16(html, EndMarker);

    const std::string url = htmltext::toUtf8(SourceUrl(CurrentFile));
    const std::string header0 =
        "Version:1.0\r\nStartHTML:\r\nEndHTML:\r\nStartFragment:\r\nEndFragment:\r\nSourceURL:" + url + "\r\n";
    const int64_t base = int64_t(header0.size()) + 40;  // the four numbers add ten digits each
    std::string header = "Version:1.0\r\nStartHTML:" + TenDigits(base) +
                         "\r\nEndHTML:" + TenDigits(base + int64_t(out.Html.size())) +
                         "\r\nStartFragment:" + TenDigits(base + r0 + int64_t(StartMarker.size())) +
                         "\r\nEndFragment:" + TenDigits(base + s0) + "\r\nSourceURL:" + url + "\r\n";
    out.Block = header + out.Html;
    out.Fragment = htmltext::toUtf8(u"<html><head><meta charset=\"utf-8\">" + style + u"</head><body>" +
                                    std::u16string(StartMarker) + WellFormedFragment(before, selected) +
                                    std::u16string(EndMarker) + u"</body></html>");
    return out;
}
