#include "html/viewer/HtmlFragment.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

// The walk reads every tag of the source before the selection to learn
// which elements are open at its start, so a tag costs a few comparisons:
// its name is looked up as a number, and open elements are counted by name.

namespace {

// The element names the fragment treats apart, by number; 0 is any other.
constexpr std::string_view Names[] = {
    "",        "td",     "th",         "tr",       "table",  "li",    "ul",    "ol",    "dt",   "dd",
    "dl",      "option", "select",     "p",        "div",    "h1",    "h2",    "h3",    "h4",   "h5",
    "h6",      "pre",    "blockquote", "hr",       "center", "form",  "html",  "head",  "body", "script",
    "style",   "area",   "base",       "basefont", "br",     "col",   "embed", "frame", "img",  "input",
    "isindex", "link",   "meta",       "param",    "source", "track", "wbr"};
constexpr size_t NameCount = std::size(Names);

constexpr uint8_t Id(std::string_view Name) {
    for (size_t i = 1; i < NameCount; ++i)
        if (Names[i] == Name) return uint8_t(i);
    return 0;
}

// What a name is: an element without content, the document's own frame
// (the fragment has none of it), text that is no markup, or a block that
// closes an open paragraph.
enum NameFlag : uint8_t { VoidElement = 1, DocumentFrame = 2, RawText = 4, ClosesParagraph = 8 };

constexpr std::array<uint8_t, NameCount> Flags = [] {
    std::array<uint8_t, NameCount> f{};
    for (std::string_view n : {"area", "base", "basefont", "br", "col", "embed", "frame", "hr", "img", "input",
                               "isindex", "link", "meta", "param", "source", "track", "wbr"})
        f[Id(n)] |= VoidElement;
    for (std::string_view n : {"html", "head", "body"}) f[Id(n)] |= DocumentFrame;
    for (std::string_view n : {"script", "style"}) f[Id(n)] |= RawText;
    for (std::string_view n : {"p", "div", "table", "ul", "ol", "dl", "h1", "h2", "h3", "h4", "h5", "h6", "pre",
                               "blockquote", "hr", "center", "form"})
        f[Id(n)] |= ClosesParagraph;
    return f;
}();

// Names of up to ten letters and digits, six bits a character, as one number
// (0 for any other name); a small open table finds a known name's number.
constexpr int PackedLength = 10;
constexpr uint64_t PackChar(uint32_t c) {
    if (c >= 'a' && c <= 'z') return c - 'a' + 1;
    if (c >= '0' && c <= '9') return c - '0' + 27;
    return 0;
}

class NameTable {
public:
    NameTable() {
        for (size_t i = 1; i < NameCount; ++i) {
            uint64_t key = 0;
            for (char c : Names[i]) key = key << 6 | PackChar(uint8_t(c));
            size_t at = slot(key);
            while (FKeys[at] != 0) at = (at + 1) % Size;
            FKeys[at] = key;
            FIds[at] = uint8_t(i);
        }
    }
    uint8_t find(uint64_t Key) const {
        for (size_t at = slot(Key); FKeys[at] != 0; at = (at + 1) % Size)
            if (FKeys[at] == Key) return FIds[at];
        return 0;
    }

private:
    static constexpr size_t Size = 128;
    static size_t slot(uint64_t Key) { return size_t((Key * 0x9E3779B97F4A7C15ull) >> 57); }
    std::array<uint64_t, Size> FKeys{};
    std::array<uint8_t, Size> FIds{};
};

template <class Ch> uint32_t Code(Ch c) { return uint32_t(std::make_unsigned_t<Ch>(c)); }

// Tag names are ASCII: lowered a unit at a time.
constexpr uint32_t LowerAscii(uint32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

constexpr bool IsNameChar(uint32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':' ||
           c == '_';
}

template <class Ch> struct Tag {
    std::basic_string_view<Ch> Name;  // as written; empty for comments and declarations
    uint32_t Hash = 0;                // of the name in lower case
    uint8_t Id = 0, Flags = 0;
    bool End = false;
    bool SelfClosed = false;
};

// Each ASCII character of a name: its lower case and its six-bit code (0:
// a name character that packs into no number); 0xFF for no name character.
constexpr std::array<std::array<uint8_t, 2>, 128> NameChars = [] {
    std::array<std::array<uint8_t, 2>, 128> t{};
    for (uint32_t c = 0; c < 128; ++c)
        t[c] = IsNameChar(c) ? std::array<uint8_t, 2>{uint8_t(LowerAscii(c)), uint8_t(PackChar(LowerAscii(c)))}
                             : std::array<uint8_t, 2>{0xFF, 0};
    return t;
}();

const NameTable KnownNameTable;

template <class Ch> Tag<Ch> ParseTag(std::basic_string_view<Ch> Text) {
    Tag<Ch> t;
    size_t i = 1;
    if (i < Text.size() && (Text[i] == Ch('!') || Text[i] == Ch('?'))) return t;
    if (i < Text.size() && Text[i] == Ch('/')) t.End = true, ++i;
    const size_t from = i;
    uint64_t key = 0;
    bool packs = true;
    for (uint32_t c; i < Text.size() && (c = Code(Text[i])) < 128 && NameChars[c][0] != 0xFF; ++i) {
        packs = packs && NameChars[c][1] != 0;
        key = key << 6 | NameChars[c][1];
    }
    t.Name = Text.substr(from, i - from);
    packs = packs && t.Name.size() <= size_t(PackedLength);
    if (packs) {
        t.Id = KnownNameTable.find(key);
        t.Hash = uint32_t(key ^ (key >> 32));
    } else {
        // Other names are counted by a hash of their lower case.
        uint32_t hash = 2166136261u;
        for (const Ch c : t.Name) hash = (hash ^ NameChars[Code(c)][0]) * 16777619u;
        t.Hash = hash;
    }
    t.Flags = Flags[t.Id];
    // Closed by a "/" before its last character (a tag cut off by the end of
    // the text ends with whatever character stands there).
    size_t last = Text.size() - 1;
    if constexpr (sizeof(Ch) == 1)
        while (last > 0 && (Code(Text[last]) & 0xC0) == 0x80) --last;
    t.SelfClosed = last >= 1 && Text[last - 1] == Ch('/');
    return t;
}

// Where "</Name" (any case) starts at or after From, or Text's size: one
// pass, no copy, so many script elements cost no more than their text.
template <class Ch> size_t FindEndTag(std::basic_string_view<Ch> Text, size_t From, std::basic_string_view<Ch> Name) {
    const Ch endOpen[] = {Ch('<'), Ch('/')};
    const std::basic_string_view<Ch> opener(endOpen, 2);
    for (size_t at = Text.find(opener, From); at != std::basic_string_view<Ch>::npos; at = Text.find(opener, at + 1)) {
        if (Text.size() - at - 2 < Name.size()) break;
        size_t k = 0;
        while (k < Name.size() && LowerAscii(Code(Text[at + 2 + k])) == LowerAscii(Code(Name[k]))) ++k;
        if (k == Name.size()) return at;
    }
    return Text.size();
}

// Walks Text's tags and text; OnText gets runs of text, OnTag each tag, and
// OnPlace the place where each run or tag starts. Answers whether every tag
// ended where its own end stands: false when the end of Text cut one off,
// so that text following Text could make it longer.
template <class Ch, typename TextFn, typename TagFn, typename PlaceFn>
bool Walk(std::basic_string_view<Ch> Text, TextFn OnText, TagFn OnTag, PlaceFn OnPlace) {
    using View = std::basic_string_view<Ch>;
    const Ch commentOpen[] = {Ch('<'), Ch('!'), Ch('-'), Ch('-')};
    const Ch commentClose[] = {Ch('-'), Ch('-'), Ch('>')};
    size_t i = 0;
    while (i < Text.size()) {
        OnPlace(i);
        const size_t lt = Text.find(Ch('<'), i);
        if (lt == View::npos) {
            OnText(Text.substr(i));
            return true;
        }
        if (lt > i) OnText(Text.substr(i, lt - i));
        if (lt + 1 == Text.size()) {  // what follows decides whether it starts a tag
            OnText(Text.substr(lt, 1));
            return false;
        }
        const bool startsTag = IsNameChar(Code(Text[lt + 1])) || Text[lt + 1] == Ch('/') || Text[lt + 1] == Ch('!');
        if (!startsTag) {
            OnText(Text.substr(lt, 1));
            i = lt + 1;
            continue;
        }
        // A comment or tag without its end runs to the end of the text.
        size_t close;
        if (Text.substr(lt, 4) == View(commentOpen, 4)) {
            close = Text.find(View(commentClose, 3), lt + 4);
            if (close != View::npos) close += 3;
        } else {
            close = Text.find(Ch('>'), lt);
            if (close != View::npos) close += 1;
        }
        const bool cutOff = close == View::npos;
        if (cutOff) close = Text.size();
        const View tagText = Text.substr(lt, close - lt);
        const Tag<Ch> tag = ParseTag(tagText);
        i = close;
        // Script and style content is no markup: it runs to its end tag.
        if (!tag.End && (tag.Flags & RawText)) {
            const size_t stop = FindEndTag(Text, i, tag.Name);
            const size_t endClose = Text.find(Ch('>'), stop);
            i = endClose == View::npos ? Text.size() : endClose + 1;
            OnTag(tag, Text.substr(lt, i - lt), true);
            if (endClose == View::npos) return false;
            continue;
        }
        OnTag(tag, tagText, false);
        if (cutOff) return false;
    }
    return true;
}

// The elements open at each point, with the closings that HTML implies (a
// new cell closes the open cell, a new row the open row, a new paragraph or
// list item the open one). Open elements are also counted by name (other
// names by a hash of the name, which several may share): a count of zero
// tells at once that a search of the stack would find nothing, so stray
// tags cost no walk over a deep stack.
template <class Ch> class ElementStack {
public:
    using View = std::basic_string_view<Ch>;
    using String = std::basic_string<Ch>;

    struct OpenElement {
        uint8_t Id;
        View Name;  // as written
        uint32_t Hash;
        View Tag;  // the start tag as written
    };
    std::vector<OpenElement> Open;

    void push(const Tag<Ch>& T, View Text) {
        Open.push_back({T.Id, T.Name, T.Hash, Text});
        ++FCounts[countOf(T.Id, T.Hash)];
    }
    // The elements of an earlier walk, outermost first.
    void assign(const std::vector<OpenElement>& Elements) {
        for (const OpenElement& e : Open) --FCounts[countOf(e.Id, e.Hash)];
        Open = Elements;
        for (const OpenElement& e : Open) ++FCounts[countOf(e.Id, e.Hash)];
    }
    // Pops Count elements (as far as there are), writing their end tags to Out.
    void pop(size_t Count, String* Out) {
        for (; Count > 0 && !Open.empty(); --Count) {
            const OpenElement& e = Open.back();
            if (Out) {
                // The name in lower case.
                Out->push_back(Ch('<'));
                Out->push_back(Ch('/'));
                for (const Ch c : e.Name) Out->push_back(Ch(LowerAscii(Code(c))));
                Out->push_back(Ch('>'));
            }
            --FCounts[countOf(e.Id, e.Hash)];
            Open.pop_back();
        }
    }

    // The elements a start tag closes, innermost first.
    size_t impliedEnds(const Tag<Ch>& T) const {
        switch (T.Id) {
        case Id("td"):
        case Id("th"): return openAbove({Id("td"), Id("th")}, {Id("tr"), Id("table")});
        case Id("tr"): return openAbove({Id("tr")}, {Id("table")});
        case Id("li"): return openAbove({Id("li")}, {Id("ul"), Id("ol"), Id("table")});
        case Id("dt"):
        case Id("dd"): return openAbove({Id("dt"), Id("dd")}, {Id("dl"), Id("table")});
        case Id("option"): return openAbove({Id("option")}, {Id("select")});
        default: return (T.Flags & ClosesParagraph) && !Open.empty() && Open.back().Id == Id("p") ? 1 : 0;
        }
    }
    // How many elements an end tag closes (0 when none of its name is open).
    size_t endsFor(const Tag<Ch>& T) const {
        if (FCounts[countOf(T.Id, T.Hash)] == 0) return 0;
        for (size_t i = Open.size(); i-- > 0;)
            if (Open[i].Id == T.Id && (T.Id != 0 || sameName(Open[i].Name, T.Name))) return Open.size() - i;
        return 0;
    }

private:
    static constexpr size_t OtherCounts = 251;
    // Where the open elements of a name are counted.
    static size_t countOf(uint8_t Id, uint32_t Hash) { return Id ? Id : NameCount + Hash % OtherCounts; }

    static bool sameName(View A, View B) {
        if (A.size() != B.size()) return false;
        for (size_t k = 0; k < A.size(); ++k)
            if (LowerAscii(Code(A[k])) != LowerAscii(Code(B[k]))) return false;
        return true;
    }

    size_t openAbove(std::initializer_list<uint8_t> Targets, std::initializer_list<uint8_t> Scope) const {
        if (std::none_of(Targets.begin(), Targets.end(), [&](uint8_t t) { return FCounts[t] > 0; })) return 0;
        for (size_t i = Open.size(); i-- > 0;) {
            const uint8_t id = Open[i].Id;
            if (std::find(Targets.begin(), Targets.end(), id) != Targets.end()) return Open.size() - i;
            if (std::find(Scope.begin(), Scope.end(), id) != Scope.end()) return 0;
        }
        return 0;
    }

    std::array<size_t, NameCount + OtherCounts> FCounts{};
};

// What a tag does to the open elements, writing what the fragment keeps of
// it to Out (none while the walk is before the selection).
template <class Ch> void Track(ElementStack<Ch>& Stack, const Tag<Ch>& T, std::basic_string_view<Ch> Text, bool Whole,
                               std::basic_string<Ch>* Out) {
    if (T.Name.empty()) {  // comments and declarations
        if (Out) Out->append(Text);
        return;
    }
    if (T.Flags & DocumentFrame) return;
    if (T.End) {
        Stack.pop(Stack.endsFor(T), Out);
        return;
    }
    Stack.pop(Stack.impliedEnds(T), Out);
    if (Out) Out->append(Text);
    if (!Whole && !T.SelfClosed && !(T.Flags & VoidElement)) Stack.push(T, Text);
}

// Walks the markup before the selection; OnPlace gets each place a run or
// tag starts at. Answers what Walk answers.
template <class Ch, typename PlaceFn>
bool WalkBefore(ElementStack<Ch>& Stack, std::basic_string_view<Ch> Before, PlaceFn OnPlace) {
    using View = std::basic_string_view<Ch>;
    return Walk(
        Before, [](View) {},
        [&](const Tag<Ch>& T, View Text, bool Whole) { Track<Ch>(Stack, T, Text, Whole, nullptr); }, OnPlace);
}

// The selection in the elements open before it, each closed after it.
template <class Ch> std::basic_string<Ch> WalkSelected(ElementStack<Ch>& Stack, std::basic_string_view<Ch> Selected) {
    using View = std::basic_string_view<Ch>;
    std::basic_string<Ch> out;
    out.reserve(Selected.size() + 64);
    for (const auto& e : Stack.Open) out.append(e.Tag);
    Walk(
        Selected, [&](View Text) { out.append(Text); },
        [&](const Tag<Ch>& T, View Text, bool Whole) { Track<Ch>(Stack, T, Text, Whole, &out); }, [](size_t) {});
    Stack.pop(Stack.Open.size(), &out);
    return out;
}

template <class Ch>
std::basic_string<Ch> Fragment(std::basic_string_view<Ch> Before, std::basic_string_view<Ch> Selected) {
    ElementStack<Ch> stack;
    WalkBefore(stack, Before, [](size_t) {});
    return WalkSelected(stack, Selected);
}

}  // namespace

std::u16string WellFormedFragment(std::u16string_view Before, std::u16string_view Selected) {
    return Fragment(Before, Selected);
}

std::string WellFormedFragment(std::string_view Before, std::string_view Selected) {
    return Fragment(Before, Selected);
}

// ---- open elements at places of a page

// A walk over the markup stands at a place where the last run or tag before
// it has ended: what comes after the place cannot change it, so a walk over
// any longer markup with the same start stands there the same way.
struct ThtOpenElementPlaces::Impl {
    using Stack = ElementStack<char>;
    using Elements = std::vector<Stack::OpenElement>;
    struct Place {
        size_t At;  // in Source
        Elements Open;
    };
    // A place is kept every Spacing bytes of markup, and further apart where
    // many elements are open, so that the places hold fewer elements than
    // the markup has bytes; past MostKept elements none is kept.
    static constexpr size_t Spacing = 16 << 10, BytesPerElement = 64, MostKept = 1 << 16;

    std::string_view Source;
    size_t From = 0;
    bool HeadWhole = false;  // no tag of the head runs on past its end
    Elements AfterHead;
    std::vector<Place> Places;
    size_t Kept = 0;  // elements the places hold
};

ThtOpenElementPlaces::ThtOpenElementPlaces(std::string_view Head, std::string_view Source, size_t From)
    : F(std::make_unique<Impl>()) {
    F->Source = Source;
    F->From = From;
    Impl::Stack stack;
    F->HeadWhole = WalkBefore(stack, Head, [](size_t) {});
    F->AfterHead = std::move(stack.Open);
}

ThtOpenElementPlaces::~ThtOpenElementPlaces() = default;

std::optional<std::string> ThtOpenElementPlaces::Fragment(size_t Until, std::string_view Selected) {
    Impl& f = *F;
    if (!f.HeadWhole || Until < f.From || Until > f.Source.size()) return std::nullopt;
    // The walk goes on from the last place at or before Until.
    auto after = std::upper_bound(f.Places.begin(), f.Places.end(), Until,
                                  [](size_t At, const Impl::Place& P) { return At < P.At; });
    Impl::Stack stack;
    size_t from = f.From;
    if (after == f.Places.begin()) {
        stack.assign(f.AfterHead);
    } else {
        stack.assign(std::prev(after)->Open);
        from = std::prev(after)->At;
    }
    // Places past the last one kept are kept as the walk passes them.
    size_t last = f.Places.empty() ? f.From : f.Places.back().At;
    WalkBefore(stack, f.Source.substr(from, Until - from), [&](size_t At) {
        const size_t at = from + At, depth = stack.Open.size();
        if (at < last + Impl::Spacing + depth * Impl::BytesPerElement || f.Kept + depth > Impl::MostKept) return;
        f.Places.push_back({at, stack.Open});
        f.Kept += depth;
        last = at;
    });
    return WalkSelected(stack, Selected);
}
