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

// Each pass answers whether what it did depended on where the text ends: a
// removal that ran to the end for want of its ">", or a hint kept for want
// of one. Text after the end could have changed that.

// Every occurrence of Lower goes, until none is left.
template <class Ch> bool RemoveAll(Text<Ch>& S, std::u16string_view Lower, std::vector<size_t>& Joins) {
    RunPass(S, Lower, Joins, [](size_t& Kept, size_t Start, size_t, size_t End, std::vector<size_t>& J) {
        J.push_back(Kept = Start);
        return End;
    });
    return false;
}

// Every tag that starts with Lower goes, up to its ">" (or the end of the
// text), until none is left.
template <class Ch> bool RemoveTags(Text<Ch>& S, std::u16string_view Lower, std::vector<size_t>& Joins) {
    bool toEnd = false;
    RunPass(S, Lower, Joins, [&S, &toEnd](size_t& Kept, size_t Start, size_t, size_t End, std::vector<size_t>& J) {
        J.push_back(Kept = Start);
        const size_t close = S.find(Ch('>'), End);
        toEnd = toEnd || close == Text<Ch>::npos;
        return close == Text<Ch>::npos ? S.size() : close + 1;
    });
    return toEnd;
}

// Every occurrence of Lower loses its first character, until none is left.
template <class Ch> bool DropFirstLetters(Text<Ch>& S, std::u16string_view Lower, std::vector<size_t>& Joins) {
    RunPass(S, Lower, Joins, [&S, Lower](size_t& Kept, size_t, size_t From, size_t End, std::vector<size_t>& J) {
        Keep(S, Kept, From, End);
        for (size_t at; (at = MatchEnding(View<Ch>(S.data(), Kept), Lower)) != View<Ch>::npos;) {
            std::memmove(S.data() + at, S.data() + at + 1, (Kept - at - 1) * sizeof(Ch));
            --Kept;
            J.push_back(at);
        }
        return End;
    });
    return false;
}

// Line-break hints go, so that long values arrive as one piece (one pass:
// a page of values may hold thousands of them). A hint starts with "<": the
// text between two of those moves in one piece.
template <class Ch> bool RemoveHints(Text<Ch>& S, std::u16string_view Lower, std::vector<size_t>& Joins) {
    bool unclosed = false;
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
            unclosed = true;
        }
        Keep(S, kept, at, at + 1);
        ++at;
    }
    S.resize(kept);
    return unclosed;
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
    bool (*Run)(Text<Ch>& S, std::u16string_view Lower, std::vector<size_t>& Joins);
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

// Whether an occurrence of Pass's pattern starts in Kept and ends in Follow;
// for a hint also one that ends where Kept ends, as the unit after it
// decides whether it is one.
template <class Ch> bool Reaches(View<Ch> Kept, View<Ch> Follow, const CleaningPass<Ch>& Pass) {
    const bool hint = Pass.Run == RemoveHints<Ch>;
    const size_t span = Span<Ch>(Pass.Lower);
    const size_t tail = std::min(Kept.size(), hint ? span : span - 1);
    Text<Ch> around(Kept.substr(Kept.size() - tail));
    around.append(Follow.substr(0, span));
    for (std::optional<Occurrence> f;
         (f = FindPattern(View<Ch>(around), f ? f->At + 1 : 0, Pass.Lower)) && f->At < tail;)
        if (f->At + f->Length + (hint ? 1 : 0) > tail) return true;
    return false;
}

// The passes run in their order, each until nothing of its kind is left.
// The text is looked at once for the work of every pass; a pass can give
// work to a later one only where it joined units, so only the joins are
// looked at again. (A pass whose work an earlier one took away finds
// nothing and changes nothing.) After(I, EndMatters) follows each pass, run
// or not; EndMatters is what the pass answered.
template <class Ch, class AfterFn> void RunPasses(Text<Ch>& S, std::array<bool, PassCount> Needed, AfterFn After) {
    std::vector<size_t> joins;
    for (size_t i = 0; i < PassCount; ++i) {
        bool endMatters = false;
        if (Needed[i]) {
            joins.clear();
            endMatters = CleaningPasses<Ch>[i].Run(S, CleaningPasses<Ch>[i].Lower, joins);
            for (size_t j = i + 1; j < PassCount; ++j)
                if (!Needed[j]) Needed[j] = JoinMakes(View<Ch>(S), joins, CleaningPasses<Ch>[j].Lower);
        }
        After(i, endMatters);
    }
}

// Cleans S. Text with nothing to clean is not copied: the result is S
// itself, else Storage.
template <class Ch> View<Ch> Clean(View<Ch> S, Text<Ch>& Storage) {
    const std::array<bool, PassCount> needed = PassesNeeded(S, 0);
    if (std::none_of(needed.begin(), needed.end(), [](bool b) { return b; })) return S;
    Storage.assign(S);
    RunPasses(Storage, needed, [](size_t, bool) {});
    return Storage;
}

// Cleans Head into Out, where Follow (which holds no occurrence of any
// pattern) comes after Head. Answers whether cleaning the two together
// gives Out followed by Follow as it stands. Each pass works as a reading
// from the start that cuts an occurrence as soon as its last unit is read,
// so what it did to Head alone it does to Head with more after it, and it
// does more only where a tag it removes has no end in Head, where a hint's
// end is wanting, or where an occurrence reaches from what it kept of Head
// into Follow; neither happening after any pass, Follow passes every pass
// untouched.
bool CleanApart(std::string_view Head, std::string_view Follow, std::string& Out) {
    Out.assign(Head);
    bool apart = true;
    RunPasses(Out, PassesNeeded(std::string_view(Out), 0), [&](size_t I, bool EndMatters) {
        apart = apart && !EndMatters && !Reaches(std::string_view(Out), Follow, CleaningPasses<char>[I]);
    });
    return apart;
}

// The tags the style goes before.
constexpr std::u16string_view HeadTag = u"<head>", HtmlTag = u"<html>";

// Where the run of characters from At ends that the UTF-8 decoder reads
// and the encoder writes back byte for byte: characters below U+10000 in
// their shortest form, no surrogate and no zero (which ends decoded text).
// The run takes every character that starts before Until; Plain tells
// whether it did, else it ends where the first other character starts.
size_t PlainUtf8Run(std::string_view Bytes, size_t At, size_t Until, bool& Plain) {
    const auto* b = reinterpret_cast<const uint8_t*>(Bytes.data());
    const size_t n = Bytes.size();
    size_t i = At;
    Plain = false;
    while (i < Until) {
        // Eight bytes at a time where they hold only characters below 0x80
        // other than zero and characters of two bytes, the common case.
        if constexpr (std::endian::native == std::endian::little) {
            if (Until - i >= 8) {
                constexpr uint64_t ones = 0x0101010101010101ull, high = 0x80 * ones, low = 0x7F * ones;
                // The bytes equal to zero, each marked by its high bit.
                auto zeroBytes = [](uint64_t v) { return ~(((v & low) + low) | v) & high; };
                uint64_t w;
                std::memcpy(&w, b + i, 8);
                const uint64_t upper = w & high;
                const uint64_t follow = zeroBytes((w & (0xC0 * ones)) ^ high);
                const uint64_t lead = zeroBytes((w & (0xE0 * ones)) ^ (0xC0 * ones)) &
                                      ~zeroBytes((w & (0xFE * ones)) ^ (0xC0 * ones));  // C2 to DF
                // Every lead followed by one continuation byte, in this word
                // or (for the last byte) the next.
                if (zeroBytes(w) == 0 && (lead | follow) == upper && (lead << 8) == follow) {
                    i += (lead >> 56) ? 7 : 8;
                    continue;
                }
            }
        }
        const uint8_t c = b[i];
        if (c < 0x80) {
            if (c == 0) return i;
            ++i;
            continue;
        }
        auto continuation = [&](size_t k, uint8_t Low, uint8_t High) {
            return i + k < n && b[i + k] >= Low && b[i + k] <= High;
        };
        if (c >= 0xC2 && c <= 0xDF && continuation(1, 0x80, 0xBF)) {
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF && continuation(1, c == 0xE0 ? 0xA0 : 0x80, c == 0xED ? 0x9F : 0xBF) &&
                   continuation(2, 0x80, 0xBF)) {
            i += 3;
        } else {
            return i;
        }
    }
    Plain = true;
    return i;
}

// What copies learn of a page's source. A copy takes the source before the
// selection, cleaned; where the cleaning patterns stand is read once, so
// that the source after the last of them before a selection is known to
// need no cleaning, and the start up to it (the head) is cleaned once and
// kept, with the open elements at places through the rest.
struct SourceFacts {
    // The most places of patterns kept (a page with more is read whole
    // again by copies past them), and the longest head kept.
    static constexpr size_t MostPlaces = 1 << 18, MostHead = 1 << 20;
    // What a head's cleaning looks at of the source after it: more than
    // any pattern holds. A selection that starts sooner leaves less after
    // the head, where nothing more can reach.
    static constexpr size_t FollowLooked = 32;

    std::string_view Content;
    // The characters before PlainEnd are plain (PlainUtf8Run); when
    // NotPlain, the one at PlainEnd is not.
    size_t PlainEnd = 0;
    bool NotPlain = false;
    // The patterns whose first unit stands before Indexed: where the
    // cleaning patterns end (in order), and where the head and html tags
    // start. Past MostPlaces the index stops growing (Full).
    size_t Indexed = 0;
    bool Full = false;
    std::vector<uint32_t> CleaningEnds, HeadTags, HtmlTags;
    // The head before HeadEnd (npos: none yet), cleaned, when HeadApart:
    // cleaning it with the source after it cleans nothing of that.
    size_t HeadEnd = std::string_view::npos;
    bool HeadApart = false;
    std::string Head;
    std::unique_ptr<ThtOpenElementPlaces> Places;

    void indexTo(size_t Until);
    // Where the head ends for a selection starting at Split: the source from
    // there to Split needs no cleaning. Nothing when that is not known.
    std::optional<size_t> headFor(size_t Split);
    // The first of Starts (a tag of six units) at or after From that ends by Until; npos when none.
    static size_t firstTag(const std::vector<uint32_t>& Starts, size_t From, size_t Until) {
        const auto at = std::lower_bound(Starts.begin(), Starts.end(), From);
        return at != Starts.end() && *at + HeadTag.size() <= Until ? *at : std::string_view::npos;
    }
};

void SourceFacts::indexTo(size_t Until) {
    Until = std::min(Until, Content.size());
    if (Full || Until <= Indexed) return;
    constexpr size_t count = PassCount + 2;
    static const std::array<std::u16string_view, count> patterns = [] {
        std::array<std::u16string_view, count> p{};
        for (size_t i = 0; i < PassCount; ++i) p[i] = CleaningPasses<char>[i].Lower;
        p[PassCount] = HeadTag;
        p[PassCount + 1] = HtmlTag;
        return p;
    }();
    static const std::array<AnchorPair, count> anchors = [] {
        std::array<AnchorPair, count> a{};
        for (size_t i = 0; i < count; ++i) a[i] = AnchorOf(patterns[i]);
        return a;
    }();
    // Anchors before Until, each with the unit after it.
    const std::string_view scan = Content.substr(0, Until + 1);
    for (size_t at = NextPair(scan, Indexed, anchors); at != std::string_view::npos && at < Until;
         at = NextPair(scan, at + 1, anchors)) {
        if (CleaningEnds.size() + HeadTags.size() + HtmlTags.size() >= MostPlaces) {
            Indexed = at;
            Full = true;
            return;
        }
        const uint32_t c = Code(Content[at]), next = FoldCase(Code(Content[at + 1]));
        for (size_t i = 0; i < count; ++i) {
            const AnchorPair& a = anchors[i];
            if (a.Unit != c || a.Next != next || at < a.At) continue;
            const size_t start = at - a.At, length = MatchAt(Content, start, patterns[i]);
            if (length == 0) continue;
            if (i == PassCount) {
                HeadTags.push_back(uint32_t(start));
            } else if (i == PassCount + 1) {
                HtmlTags.push_back(uint32_t(start));
            } else {
                const uint32_t end = uint32_t(start + length);
                CleaningEnds.insert(std::upper_bound(CleaningEnds.begin(), CleaningEnds.end(), end), end);
            }
        }
    }
    Indexed = Until;
}

std::optional<size_t> SourceFacts::headFor(size_t Split) {
    indexTo(Split);
    if (Split > Indexed) return std::nullopt;
    // The head runs past the ">" after the last occurrence before Split, where a tag removal ends.
    size_t head = 0;
    if (const auto last = std::upper_bound(CleaningEnds.begin(), CleaningEnds.end(), Split);
        last != CleaningEnds.begin()) {
        head = Content.find('>', *std::prev(last));
        if (head == std::string_view::npos) return std::nullopt;
        ++head;
    }
    if (head > Split || head > MostHead) return std::nullopt;
    if (head != HeadEnd) {
        HeadEnd = head;
        Places.reset();
        HeadApart = CleanApart(Content.substr(0, head), Content.substr(head, FollowLooked), Head);
        if (HeadApart) Places = std::make_unique<ThtOpenElementPlaces>(Head, Content, head);
        else Head = std::string();
    }
    if (!HeadApart) return std::nullopt;
    return head;
}

}  // namespace

struct ThtSourceIndex::Impl : SourceFacts {};

ThtSourceIndex::ThtSourceIndex(std::string_view Content) : F(std::make_unique<Impl>()) { F->Content = Content; }

ThtSourceIndex::~ThtSourceIndex() = default;

std::string_view ThtSourceIndex::Content() const { return F->Content; }

size_t ThtSourceIndex::PlainEnd(size_t Until) {
    Impl& f = *F;
    Until = std::min(Until, f.Content.size());
    if (Until > f.PlainEnd && !f.NotPlain) {
        bool plain = false;
        f.PlainEnd = PlainUtf8Run(f.Content, f.PlainEnd, Until, plain);
        f.NotPlain = !plain;
    }
    if (Until > f.PlainEnd) return std::string_view::npos;
    // Up to the end of the character Until falls in.
    size_t at = Until;
    while (at < f.PlainEnd && (uint8_t(f.Content[at]) & 0xC0) == 0x80) ++at;
    return at;
}

namespace {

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

// The selection alone as text/html (UTF-8), given its well-formed fragment.
std::string FragmentDocument(const std::u16string& Fragment, const std::u16string& Style) {
    return htmltext::toUtf8(u"<html><head><meta charset=\"utf-8\">" + Style + u"</head><body>" +
                            std::u16string(StartMarker) + Fragment + std::u16string(EndMarker) + u"</body></html>");
}
std::string FragmentDocument(const std::string& fragment, const std::u16string& Style) {
    std::string out = "<html><head><meta charset=\"utf-8\">";
    out.reserve(fragment.size() + 256);
    zrx_utf8::appendUtf16(out, Style);
    out += "</head><body><!--StartFragment-->";
    out += fragment;
    out += "<!--EndFragment--></body></html>";
    return out;
}

// The cleaned source before the selection: Head, then Rest, source that
// needed no cleaning (none without an index).
template <class Ch> struct CleanedBefore {
    View<Ch> Head, Rest;
    size_t size() const { return Head.size() + Rest.size(); }
};

template <class Ch> ThtHtmlFormat Build(View<Ch> Source, int32_t Start, int32_t End, std::u16string_view CurrentFile,
                                        int FontSize, std::u16string_view FontName, SourceFacts* Facts) {
    constexpr size_t npos = View<Ch>::npos;
    const int32_t length = int32_t(Source.size());
    Start = std::clamp(Start, 1, length + 1);
    End = std::clamp(End, Start, length + 1);
    const View<Ch> upToEnd = Source.substr(0, size_t(End - 1));
    const size_t first = size_t(Start - 1);
    const size_t firstEnd = first < Source.size() ? first + CharLength(Source[first]) : size_t(Start);
    const size_t kept = TrimmedLength(upToEnd, firstEnd, End);

    // The part before the selection and the selection are cleaned apart, so
    // that an unterminated tag cannot swallow the start of the fragment.
    // With an index, the part before is the kept head and the source after it.
    const size_t split = std::min(first, kept);
    Text<Ch> beforeStorage, selectedStorage;
    CleanedBefore<Ch> before;
    std::optional<size_t> headEnd;
    if constexpr (IsBytes(Ch()))
        if (Facts && (headEnd = Facts->headFor(split))) {
            before.Head = Facts->Head;
            before.Rest = Source.substr(*headEnd, split - *headEnd);
        }
    if (!headEnd) before.Head = Clean(upToEnd.substr(0, split), beforeStorage);
    const View<Ch> selected = Clean(upToEnd.substr(split, kept - split), selectedStorage);

    // Where a tag first stands in the part before: in the head, across into
    // the rest, or in the rest, which the index has read.
    auto findBefore = [&](std::u16string_view Lower, const std::vector<uint32_t>* Tags) {
        size_t at = FindNoCase(before.Head, Lower);
        if (at != npos || before.Rest.empty()) return at;
        const size_t tail = std::min(before.Head.size(), Lower.size() - 1);
        Text<Ch> around(before.Head.substr(before.Head.size() - tail));
        around.append(before.Rest.substr(0, Lower.size() - 1));
        if ((at = FindNoCase(View<Ch>(around), Lower)) != npos) return before.Head.size() - tail + at;
        at = SourceFacts::firstTag(*Tags, *headEnd, split);
        return at == npos ? npos : before.Head.size() + (at - *headEnd);
    };

    // The document is the cleaned part before the selection, the start
    // marker and the cleaned selection, with the style before the first
    // "<head>", else in a head of its own before the first "<html>", else at
    // the very start. Neither tag can run into the marker, so each part is
    // searched alone.
    const std::u16string style = u"<style> body {font-size: " + Decimal(FontSize) + u"pt; font-family: \"" +
                                 CssString(FontName) + u"\"; }</style>";
    std::u16string insert = style;
    bool inSelected = false;
    size_t at = findBefore(HeadTag, Facts ? &Facts->HeadTags : nullptr);
    if (at == npos && (at = FindNoCase(selected, HeadTag)) != npos) inSelected = true;
    if (at == npos) {
        insert = u"<head>" + style + u"</head>";
        at = findBefore(HtmlTag, Facts ? &Facts->HtmlTags : nullptr);
        if (at == npos && (at = FindNoCase(selected, HtmlTag)) != npos) inSelected = true;
        if (at == npos) at = 0;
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
    // lengths written before them. The style goes into the piece it falls in
    // (At past a piece's end: not into this one).
    auto write = [&](View<Ch> Part, size_t At) {
        if (At > Part.size()) return AppendSource(block, Part);
        AppendSource(block, Part.substr(0, At));
        zrx_utf8::appendUtf16(block, insert);
        AppendSource(block, Part.substr(At));
    };
    const size_t beforeAt = inSelected ? npos : at;
    zrx_utf8::appendUtf16(block, DocTypeLine);
    write(before.Head, beforeAt);
    write(before.Rest, beforeAt <= before.Head.size() ? npos : beforeAt - before.Head.size());
    const size_t r0 = block.size();
    zrx_utf8::appendUtf16(block, StartMarker);
    write(selected, inSelected ? at : npos);
    const size_t s0 = block.size();
    zrx_utf8::appendUtf16(block, EndMarker);

    const int64_t base = int64_t(out.HtmlStart);
    PutTenDigits(block, numberAt[0], base);
    PutTenDigits(block, numberAt[1], int64_t(block.size()));
    PutTenDigits(block, numberAt[2], int64_t(r0 + StartMarker.size()));
    PutTenDigits(block, numberAt[3], int64_t(s0));

    // The fragment walks the part before from the last place the index keeps.
    std::optional<Text<Ch>> fragment;
    if constexpr (IsBytes(Ch()))
        if (headEnd) fragment = Facts->Places->Fragment(split, selected);
    if (!fragment) {
        if (before.Rest.empty()) {
            fragment = WellFormedFragment(before.Head, selected);
        } else {
            Text<Ch> whole(before.Head);
            whole.append(before.Rest);
            fragment = WellFormedFragment(View<Ch>(whole), selected);
        }
    }
    out.Fragment = FragmentDocument(*fragment, style);
    return out;
}

}  // namespace

ThtHtmlFormat BuildHtmlFormat(std::u16string_view Source, int32_t Start, int32_t End, std::u16string_view CurrentFile,
                              int FontSize, std::u16string_view FontName) {
    return Build(Source, Start, End, CurrentFile, FontSize, FontName, nullptr);
}

ThtHtmlFormat BuildHtmlFormat(std::string_view Source, int32_t Start, int32_t End, std::u16string_view CurrentFile,
                              int FontSize, std::u16string_view FontName) {
    return Build(Source, Start, End, CurrentFile, FontSize, FontName, nullptr);
}

ThtHtmlFormat BuildHtmlFormat(std::string_view Source, int32_t Start, int32_t End, std::u16string_view CurrentFile,
                              int FontSize, std::u16string_view FontName, ThtSourceIndex& Index) {
    // Only a start of the index's own source is read through it.
    const bool ownSource = Source.data() == Index.F->Content.data() && Source.size() <= Index.F->Content.size();
    return Build(Source, Start, End, CurrentFile, FontSize, FontName, ownSource ? Index.F.get() : nullptr);
}
