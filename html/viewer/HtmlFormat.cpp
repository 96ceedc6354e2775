#include "html/viewer/HtmlFormat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

#include "html/text/HtmlText.h"
#include "html/viewer/HtmlFragment.h"
#include "platform/runtime/TCString.h"

// The document is built over the source's own units: UTF-16 units, or the
// bytes of UTF-8, whose markup and patterns are ASCII, so that a byte below
// 0x80 is the character it is in either form and every other character
// passes untouched. Only the Kelvin sign, which reads as a k, spans several
// bytes where it matches one letter.

namespace {

template <class Ch> using View = std::basic_string_view<Ch>;
template <class Ch> using Text = std::basic_string<Ch>;

constexpr bool IsBytes(char) { return true; }
constexpr bool IsBytes(char16_t) { return false; }

template <class Ch> uint32_t Code(Ch c) { return uint32_t(std::make_unsigned_t<Ch>(c)); }

const std::u16string_view StartMarker = u"<!--StartFragment-->";
const std::u16string_view EndMarker = u"<!--EndFragment-->";
const std::u16string_view DocTypeLine = u"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n";

// Tags and property names match in any case of their ASCII letters; the
// Kelvin sign reads as a k, as Unicode lower-casing gives it. Folding one
// unit at a time keeps every index where it is.
uint32_t FoldCase(uint32_t c) {
    if (c >= 'A' && c <= 'Z') return c + ('a' - 'A');
    return c == 0x212A ? 'k' : c;
}

// The Kelvin sign in UTF-8.
constexpr uint8_t Kelvin[3] = {0xE2, 0x84, 0xAA};

// How many units Lower (lower-case ASCII) takes at At in S, in any case; 0
// when it is not there.
template <class Ch> size_t MatchAt(View<Ch> S, size_t At, std::u16string_view Lower) {
    size_t i = At;
    for (const char16_t want : Lower) {
        if (i >= S.size()) return 0;
        const uint32_t c = Code(S[i]);
        if (FoldCase(c) == want) {
            ++i;
            continue;
        }
        if constexpr (IsBytes(Ch())) {
            if (want == u'k' && S.size() - i >= 3 && c == Kelvin[0] && Code(S[i + 1]) == Kelvin[1] &&
                Code(S[i + 2]) == Kelvin[2]) {
                i += 3;
                continue;
            }
        }
        return 0;
    }
    return i - At;
}

// Where Lower (lower-case ASCII, starting with a character that has no
// other case) first occurs in S, in any case: the search jumps from one
// occurrence of that character to the next.
template <class Ch> size_t FindNoCase(View<Ch> S, std::u16string_view Lower) {
    for (size_t at = S.find(Ch(Lower[0])); at != View<Ch>::npos; at = S.find(Ch(Lower[0]), at + 1))
        if (MatchAt(S, at, Lower)) return at;
    return View<Ch>::npos;
}

// Where an occurrence of Lower that ends Kept starts, in any case; npos
// when none ends it.
template <class Ch> size_t MatchEnding(View<Ch> Kept, std::u16string_view Lower) {
    size_t i = Kept.size();
    for (size_t k = Lower.size(); k-- > 0;) {
        if (i == 0) return View<Ch>::npos;
        const uint32_t c = Code(Kept[i - 1]);
        if (FoldCase(c) == Lower[k]) {
            --i;
            continue;
        }
        if constexpr (IsBytes(Ch())) {
            if (Lower[k] == u'k' && i >= 3 && c == Kelvin[2] && Code(Kept[i - 2]) == Kelvin[1] &&
                Code(Kept[i - 3]) == Kelvin[0]) {
                i -= 3;
                continue;
            }
        }
        return View<Ch>::npos;
    }
    return i;
}

// A pattern is found by its anchor, its first "<" or "-" (characters
// without another case), and the character after the anchor, which is no k
// (so that one unit holds it in either form of the text); the letters
// before the anchor are no k either, so the anchor's place tells where the
// occurrence starts.
struct AnchorPair {
    size_t At;            // the anchor's place in the pattern
    char16_t Unit, Next;  // the anchor and the character after it, lower case
};
AnchorPair AnchorOf(std::u16string_view Lower) {
    const size_t at = Lower.find_first_of(u"<-");
    return {at, Lower[at], Lower[at + 1]};
}

// The first place at or after At where the anchor of one of Pairs stands
// before its next character (in any case); npos when there is none. Bytes
// are looked at eight at a time.
template <size_t N> size_t NextPair(std::u16string_view S, size_t At, const std::array<AnchorPair, N>& Pairs) {
    for (; At + 1 < S.size(); ++At)
        for (const AnchorPair& p : Pairs)
            if (S[At] == p.Unit && FoldCase(S[At + 1]) == p.Next) return At;
    return std::u16string_view::npos;
}
template <size_t N> size_t NextPair(std::string_view S, size_t At, const std::array<AnchorPair, N>& Pairs) {
    constexpr uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
    auto zeroBytes = [](uint64_t v) { return (v - ones) & ~v & high; };
    auto here = [&](size_t i) {
        for (const AnchorPair& p : Pairs)
            if (Code(S[i]) == p.Unit && FoldCase(Code(S[i + 1])) == p.Next) return true;
        return false;
    };
    if constexpr (std::endian::native == std::endian::little) {
        // The anchors ("<" and "-" at most) and, for each, the characters
        // that may follow it, as words of eight equal bytes; setting the
        // case bit finds a letter in either case.
        struct Following {
            uint64_t Unit = 0;
            size_t Count = 0;
            std::array<uint64_t, N> Next{}, Fold{};
        };
        std::array<Following, 2> anchors{};
        size_t units = 0;
        for (const AnchorPair& p : Pairs) {
            size_t k = 0;
            while (k < units && anchors[k].Unit != p.Unit * ones) ++k;
            if (k == units) anchors[units++].Unit = p.Unit * ones;
            Following& f = anchors[k];
            if (std::find(f.Next.begin(), f.Next.begin() + f.Count, p.Next * ones) != f.Next.begin() + f.Count)
                continue;
            f.Fold[f.Count] = p.Next >= u'a' && p.Next <= u'z' ? 0x20 * ones : 0;
            f.Next[f.Count++] = p.Next * ones;
        }
        for (; At + 9 <= S.size(); At += 8) {
            uint64_t w0, w1;
            std::memcpy(&w0, S.data() + At, 8);
            std::memcpy(&w1, S.data() + At + 1, 8);
            uint64_t m = 0;
            for (size_t k = 0; k < units; ++k) {
                const uint64_t unit = zeroBytes(w0 ^ anchors[k].Unit);
                uint64_t next = 0;
                for (size_t j = 0; j < anchors[k].Count; ++j)
                    next |= zeroBytes((w1 | anchors[k].Fold[j]) ^ anchors[k].Next[j]);
                m |= unit & next;
            }
            // A mark may be false (a borrow reaches the byte above a match); each is looked at.
            for (; m != 0; m &= m - 1)
                if (const size_t i = At + size_t(std::countr_zero(m) / 8); here(i)) return i;
        }
    }
    for (; At + 1 < S.size(); ++At)
        if (here(At)) return At;
    return std::string_view::npos;
}

// Where an occurrence of Lower starts in S at or after From, and how many
// units it takes.
struct Occurrence {
    size_t At = 0, Length = 0;
};
template <class Ch> std::optional<Occurrence> FindPattern(View<Ch> S, size_t From, std::u16string_view Lower) {
    const std::array<AnchorPair, 1> anchor{AnchorOf(Lower)};
    const size_t a = anchor[0].At;
    for (size_t p = NextPair(S, From + a, anchor); p != View<Ch>::npos; p = NextPair(S, p + 1, anchor))
        if (const size_t m = MatchAt(S, p - a, Lower)) return Occurrence{p - a, m};
    return std::nullopt;
}

// Each removal pass gives what copying the text through once gives, a unit
// at a time, where an occurrence shows as soon as its last unit is kept:
// the first to end is the first to start (no occurrence of any pattern
// overlaps another), so each cut is the one a search from the start would
// find, also where an earlier cut joined the text around it into a new
// occurrence. The passes work in place: the kept text is the front of S,
// never past the place read next. The text between occurrences moves in one
// piece, and after a cut only the units around the join are looked at.

// The most units an occurrence takes: in UTF-8 a Kelvin sign takes three.
template <class Ch> size_t Span(std::u16string_view Lower) {
    if (!IsBytes(Ch())) return Lower.size();
    return Lower.size() + 2 * size_t(std::count(Lower.begin(), Lower.end(), u'k'));
}

// Moves S's units from From to End onto the end of the Kept units at its front.
template <class Ch> void Keep(Text<Ch>& S, size_t& Kept, size_t From, size_t End) {
    if (From != Kept && End > From) std::memmove(S.data() + Kept, S.data() + From, (End - From) * sizeof(Ch));
    Kept += End - From;
}

// Runs a pass over S, calling Cut(Kept, Start, From, End) for each
// occurrence: it starts at Start of the Kept units, which hold the text
// before it, its units from From to End are not yet kept, and Cut answers
// where the text goes on. Joins gets the places where a cut brought units
// together: every unit pair of the result that was not one before meets at
// one of them.
template <class Ch, class CutFn>
void RunPass(Text<Ch>& S, std::u16string_view Lower, std::vector<size_t>& Joins, CutFn Cut) {
    const size_t join = Span<Ch>(Lower) - 1;  // units an occurrence can take on either side of a join
    size_t kept = 0, at = 0;
    bool joined = false;
    for (;;) {
        // An occurrence that a cut made, from the kept text into the rest.
        if (joined) {
            const size_t tail = std::min(kept, join);
            Text<Ch> around(S, kept - tail, tail);
            around.append(S, at, join);
            std::optional<Occurrence> f;
            for (size_t from = 0; (f = FindPattern(View<Ch>(around), from, Lower)) && f->At < tail; from = f->At + 1)
                if (f->At + f->Length > tail) break;
            if (f && f->At < tail) {
                at = Cut(kept, kept - tail + f->At, at, at + f->At + f->Length - tail, Joins);
                continue;
            }
        }
        const std::optional<Occurrence> f = FindPattern(View<Ch>(S), at, Lower);
        if (!f) break;
        Keep(S, kept, at, f->At);
        at = Cut(kept, kept, f->At, f->At + f->Length, Joins);
        joined = true;
    }
    Keep(S, kept, at, S.size());
    S.resize(kept);
}

// Every occurrence of Lower goes, until none is left.
template <class Ch> void RemoveAll(Text<Ch>& S, std::u16string_view Lower, std::vector<size_t>& Joins) {
    RunPass(S, Lower, Joins, [](size_t& Kept, size_t Start, size_t, size_t End, std::vector<size_t>& J) {
        J.push_back(Kept = Start);
        return End;
    });
}

// Every tag that starts with Lower goes, up to its ">" (or the end of the
// text), until none is left.
template <class Ch> void RemoveTags(Text<Ch>& S, std::u16string_view Lower, std::vector<size_t>& Joins) {
    RunPass(S, Lower, Joins, [&S](size_t& Kept, size_t Start, size_t, size_t End, std::vector<size_t>& J) {
        J.push_back(Kept = Start);
        const size_t close = S.find(Ch('>'), End);
        return close == Text<Ch>::npos ? S.size() : close + 1;
    });
}

// Every occurrence of Lower loses its first character, until none is left.
template <class Ch> void DropFirstLetters(Text<Ch>& S, std::u16string_view Lower, std::vector<size_t>& Joins) {
    RunPass(S, Lower, Joins, [&S, Lower](size_t& Kept, size_t, size_t From, size_t End, std::vector<size_t>& J) {
        Keep(S, Kept, From, End);
        for (size_t at; (at = MatchEnding(View<Ch>(S.data(), Kept), Lower)) != View<Ch>::npos;) {
            std::memmove(S.data() + at, S.data() + at + 1, (Kept - at - 1) * sizeof(Ch));
            --Kept;
            J.push_back(at);
        }
        return End;
    });
}

// Line-break hints go, so that long values arrive as one piece (one pass:
// a page of values may hold thousands of them). A hint starts with "<": the
// text between two of those moves in one piece.
template <class Ch> void RemoveHints(Text<Ch>& S, std::u16string_view Lower, std::vector<size_t>& Joins) {
    size_t kept = 0;
    for (size_t at = 0; at < S.size();) {
        const size_t lt = std::min(S.find(Ch('<'), at), S.size());
        Keep(S, kept, at, lt);
        if ((at = lt) == S.size()) break;
        const uint32_t next = at + 4 < S.size() ? Code(S[at + 4]) : ' ';
        if (MatchAt(View<Ch>(S), at, Lower) && (next == '>' || next == '/' || next <= ' ')) {
            const size_t close = S.find(Ch('>'), at);
            if (close != Text<Ch>::npos) {
                at = close + 1;
                Joins.push_back(kept);
                continue;
            }
        }
        Keep(S, kept, at, at + 1);
        ++at;
    }
    S.resize(kept);
}

// The length of the character that starts with Lead.
size_t CharLength(char16_t) { return 1; }
size_t CharLength(char Lead) {
    const uint32_t c = Code(Lead);
    return c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
}

// Characters after the end of the selection that are only closing markup
// and white space are dropped: a cursor steps back from End (one-based) and
// stops at the first character outside trailing tags. It reads no unit
// before FirstEnd, where the selection's first character ends: that one is
// always kept. Stepping over units finds the same characters as stepping
// over characters, as everything it looks for is ASCII.
template <class Ch> size_t TrimmedLength(View<Ch> S, size_t FirstEnd, int32_t End) {
    int64_t p = End;
    // The unit before p, unless that would reach the selection's first character.
    auto prev = [&](uint32_t& ch) {
        if (p - 1 <= int64_t(FirstEnd)) return false;
        --p;
        ch = Code(S[size_t(p - 1)]);
        return true;
    };
    uint32_t ch = 0;
    bool more = prev(ch);
    while (more) {
        while (more && ch <= ' ') more = prev(ch);
        if (!more || ch != '>') break;
        while (more && ch == '>') {
            while ((more = prev(ch)) && ch != '<') {}
            if (more) more = prev(ch);
        }
    }
    if (!more) --p;
    return size_t(std::clamp<int64_t>(p, 0, int64_t(S.size())));
}

template <class Ch> struct CleaningPass {
    std::u16string_view Lower;  // what the pass looks for, lower-case ASCII
    void (*Run)(Text<Ch>& S, std::u16string_view Lower, std::vector<size_t>& Joins);
};

// Tags that would change the receiving document, and markers of an earlier
// copy, are removed; page breaks are neutralised ("page-break-before"
// becomes "age-break-before", which no receiver knows).
template <class Ch> constexpr CleaningPass<Ch> CleaningPasses[] = {
    {u"<!--startfragment-->", RemoveAll<Ch>},
    {u"<!--endfragment-->", RemoveAll<Ch>},
    {u"<meta", RemoveTags<Ch>},
    {u"<!doctype", RemoveTags<Ch>},
    {u"<wbr", RemoveHints<Ch>},
    {u"page-break-", DropFirstLetters<Ch>},
};
constexpr size_t PassCount = std::size(CleaningPasses<char>);

// Whether an occurrence of Lower in S takes units on both sides of one of
// Joins.
template <class Ch> bool JoinMakes(View<Ch> S, const std::vector<size_t>& Joins, std::u16string_view Lower) {
    const size_t span = Span<Ch>(Lower);
    for (const size_t join : Joins) {
        const size_t at = std::min(join, S.size()), from = at - std::min(at, span - 1);
        const View<Ch> around = S.substr(from, at + span - 1 - from);
        for (std::optional<Occurrence> f; (f = FindPattern(around, f ? f->At + 1 : 0, Lower));)
            if (from + f->At < at && from + f->At + f->Length > at) return true;
    }
    return false;
}

// Which passes from First on have anything to do, in one look over S: each
// pattern is tried only where its anchor stands before the character that
// follows it there.
template <class Ch> std::array<bool, PassCount> PassesNeeded(View<Ch> S, size_t First) {
    static const std::array<AnchorPair, PassCount> anchors = [] {
        std::array<AnchorPair, PassCount> a{};
        for (size_t i = 0; i < PassCount; ++i) a[i] = AnchorOf(CleaningPasses<Ch>[i].Lower);
        return a;
    }();
    std::array<bool, PassCount> needed{};
    for (size_t at = NextPair(S, 0, anchors); at != View<Ch>::npos; at = NextPair(S, at + 1, anchors)) {
        const uint32_t c = Code(S[at]), next = FoldCase(Code(S[at + 1]));
        for (size_t i = First; i < PassCount; ++i) {
            const AnchorPair& a = anchors[i];
            if (a.Unit == c && a.Next == next && !needed[i] && at >= a.At &&
                MatchAt(S, at - a.At, CleaningPasses<Ch>[i].Lower))
                needed[i] = true;
        }
    }
    return needed;
}

// The passes run in their order, each until nothing of its kind is left.
// The text is looked at once for the work of every pass; a pass can give
// work to a later one only where it joined units, so only the joins are
// looked at again. (A pass whose work an earlier one took away finds
// nothing and changes nothing.) Text with nothing to clean is not copied:
// the result is S itself, else Storage.
template <class Ch> View<Ch> Clean(View<Ch> S, Text<Ch>& Storage) {
    std::array<bool, PassCount> needed = PassesNeeded(S, 0);
    if (std::none_of(needed.begin(), needed.end(), [](bool b) { return b; })) return S;
    Storage.assign(S);
    std::vector<size_t> joins;
    for (size_t i = 0; i < PassCount; ++i) {
        if (!needed[i]) continue;
        joins.clear();
        CleaningPasses<Ch>[i].Run(Storage, CleaningPasses<Ch>[i].Lower, joins);
        for (size_t j = i + 1; j < PassCount; ++j)
            if (!needed[j]) needed[j] = JoinMakes(View<Ch>(Storage), joins, CleaningPasses<Ch>[j].Lower);
    }
    return Storage;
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

// Writes Value with ten digits over the ten characters at At.
void PutTenDigits(std::string& S, size_t At, int64_t Value) {
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%.10lld", static_cast<long long>(Value));
    S.replace(At, 10, text, size_t(n));
}

// Appends a part of the source as UTF-8.
void AppendSource(std::string& Out, std::string_view Part) { Out.append(Part); }
void AppendSource(std::string& Out, std::u16string_view Part) { zrx_utf8::appendUtf16(Out, Part); }

// The selection alone as text/html (UTF-8).
std::string FragmentDocument(std::u16string_view Before, std::u16string_view Selected, const std::u16string& Style) {
    return htmltext::toUtf8(u"<html><head><meta charset=\"utf-8\">" + Style + u"</head><body>" +
                            std::u16string(StartMarker) + WellFormedFragment(Before, Selected) +
                            std::u16string(EndMarker) + u"</body></html>");
}
std::string FragmentDocument(std::string_view Before, std::string_view Selected, const std::u16string& Style) {
    const std::string fragment = WellFormedFragment(Before, Selected);
    std::string out = "<html><head><meta charset=\"utf-8\">";
    out.reserve(fragment.size() + 256);
    zrx_utf8::appendUtf16(out, Style);
    out += "</head><body><!--StartFragment-->";
    out += fragment;
    out += "<!--EndFragment--></body></html>";
    return out;
}

template <class Ch> ThtHtmlFormat Build(View<Ch> Source, int32_t Start, int32_t End, std::u16string_view CurrentFile,
                                        int FontSize, std::u16string_view FontName) {
    const int32_t length = int32_t(Source.size());
    Start = std::clamp(Start, 1, length + 1);
    End = std::clamp(End, Start, length + 1);
    const View<Ch> upToEnd = Source.substr(0, size_t(End - 1));
    const size_t first = size_t(Start - 1);
    const size_t firstEnd = first < Source.size() ? first + CharLength(Source[first]) : size_t(Start);
    const size_t kept = TrimmedLength(upToEnd, firstEnd, End);

    // The part before the selection and the selection are cleaned apart, so
    // that an unterminated tag cannot swallow the start of the fragment.
    const size_t split = std::min(first, kept);
    Text<Ch> beforeStorage, selectedStorage;
    const View<Ch> before = Clean(upToEnd.substr(0, split), beforeStorage);
    const View<Ch> selected = Clean(upToEnd.substr(split, kept - split), selectedStorage);

    // The document is the cleaned part before the selection, the start
    // marker and the cleaned selection, with the style before the first
    // "<head>", else in a head of its own before the first "<html>", else at
    // the very start. Neither tag can run into the marker, so each part is
    // searched alone.
    const std::u16string style = u"<style> body {font-size: " + Decimal(FontSize) + u"pt; font-family: \"" +
                                 CssString(FontName) + u"\"; }</style>";
    std::u16string insert = style;
    const View<Ch>* host = &before;
    size_t at = FindNoCase(before, u"<head>");
    if (at == View<Ch>::npos && (at = FindNoCase(selected, u"<head>")) != View<Ch>::npos) host = &selected;
    if (at == View<Ch>::npos) {
        insert = u"<head>" + style + u"</head>";
        at = FindNoCase(before, u"<html>");
        if (at == View<Ch>::npos && (at = FindNoCase(selected, u"<html>")) != View<Ch>::npos) host = &selected;
        if (at == View<Ch>::npos) at = 0;
    }

    // The header comes first, its four numbers written once the document
    // after it is known: each takes ten digits.
    ThtHtmlFormat out;
    std::string& block = out.Block;
    const std::string url = htmltext::toUtf8(SourceUrl(CurrentFile));
    block.reserve(url.size() + 256 + 3 * insert.size() + (IsBytes(Ch()) ? before.size() + selected.size() : 0));
    size_t numberAt[4];
    block = "Version:1.0\r\n";
    int k = 0;
    for (const char* label : {"StartHTML:", "EndHTML:", "StartFragment:", "EndFragment:"}) {
        block += label;
        numberAt[k++] = block.size();
        block += "0000000000\r\n";
    }
    block += "SourceURL:" + url + "\r\n";
    out.HtmlStart = block.size();

    // Encoded piece by piece; every piece meets the next at an ASCII
    // character, so no character is split, and the markers' offsets are the
    // lengths written before them.
    auto write = [&](const View<Ch>& Part) {
        if (host != &Part) return AppendSource(block, Part);
        AppendSource(block, Part.substr(0, at));
        zrx_utf8::appendUtf16(block, insert);
        AppendSource(block, Part.substr(at));
    };
    zrx_utf8::appendUtf16(block, DocTypeLine);
    write(before);
    const size_t r0 = block.size();
    zrx_utf8::appendUtf16(block, StartMarker);
    write(selected);
    const size_t s0 = block.size();
    zrx_utf8::appendUtf16(block, EndMarker);

    const int64_t base = int64_t(out.HtmlStart);
    PutTenDigits(block, numberAt[0], base);
    PutTenDigits(block, numberAt[1], int64_t(block.size()));
    PutTenDigits(block, numberAt[2], int64_t(r0 + StartMarker.size()));
    PutTenDigits(block, numberAt[3], int64_t(s0));
    out.Fragment = FragmentDocument(before, selected, style);
    return out;
}

}  // namespace

ThtHtmlFormat BuildHtmlFormat(std::u16string_view Source, int32_t Start, int32_t End, std::u16string_view CurrentFile,
                              int FontSize, std::u16string_view FontName) {
    return Build(Source, Start, End, CurrentFile, FontSize, FontName);
}

ThtHtmlFormat BuildHtmlFormat(std::string_view Source, int32_t Start, int32_t End, std::u16string_view CurrentFile,
                              int FontSize, std::u16string_view FontName) {
    return Build(Source, Start, End, CurrentFile, FontSize, FontName);
}
