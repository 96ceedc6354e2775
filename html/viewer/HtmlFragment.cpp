#include "html/viewer/HtmlFragment.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace {

// The element names the fragment treats apart; every other name is Other.
enum NameId : uint8_t {
    Other,
    Td,
    Th,
    Tr,
    Table,
    Li,
    Ul,
    Ol,
    Dt,
    Dd,
    Dl,
    Option,
    Select,
    P,
    Div,
    H1,
    H2,
    H3,
    H4,
    H5,
    H6,
    Pre,
    Blockquote,
    Hr,
    Center,
    Form,
    Html,
    Head,
    Body,
    Script,
    Style,
    Area,
    Base,
    Basefont,
    Br,
    Col,
    Embed,
    Frame,
    Img,
    Input,
    Isindex,
    Link,
    Meta,
    Param,
    Source,
    Track,
    Wbr,
    NameCount
};

// What a name is: an element without content, the document's own frame
// (the fragment has none of it), text that is no markup, or a block that
// closes an open paragraph.
enum NameFlag : uint8_t { VoidElement = 1, DocumentFrame = 2, RawText = 4, ClosesParagraph = 8 };

// Names of up to ten letters and digits, six bits a character, as one number.
constexpr int PackedLength = 10;
constexpr uint64_t PackChar(uint32_t c) {
    if (c >= 'a' && c <= 'z') return c - 'a' + 1;
    if (c >= '0' && c <= '9') return c - '0' + 27;
    return 0;
}
constexpr uint64_t Pack(std::string_view Name) {
    uint64_t key = 0;
    for (char c : Name) key = key << 6 | PackChar(uint8_t(c));
    return key;
}

struct KnownName {
    uint64_t Key;
    NameId Id;
    uint8_t Flags;
};

const std::array<KnownName, NameCount - 1>& KnownNames() {
    static const std::array<KnownName, NameCount - 1> names = [] {
        const struct {
            std::string_view Name;
            NameId Id;
            uint8_t Flags;
        } table[] = {
            {"td", Td, 0},
            {"th", Th, 0},
            {"tr", Tr, 0},
            {"table", Table, ClosesParagraph},
            {"li", Li, 0},
            {"ul", Ul, ClosesParagraph},
            {"ol", Ol, ClosesParagraph},
            {"dt", Dt, 0},
            {"dd", Dd, 0},
            {"dl", Dl, ClosesParagraph},
            {"option", Option, 0},
            {"select", Select, 0},
            {"p", P, ClosesParagraph},
            {"div", Div, ClosesParagraph},
            {"h1", H1, ClosesParagraph},
            {"h2", H2, ClosesParagraph},
            {"h3", H3, ClosesParagraph},
            {"h4", H4, ClosesParagraph},
            {"h5", H5, ClosesParagraph},
            {"h6", H6, ClosesParagraph},
            {"pre", Pre, ClosesParagraph},
            {"blockquote", Blockquote, ClosesParagraph},
            {"hr", Hr, ClosesParagraph | VoidElement},
            {"center", Center, ClosesParagraph},
            {"form", Form, ClosesParagraph},
            {"html", Html, DocumentFrame},
            {"head", Head, DocumentFrame},
            {"body", Body, DocumentFrame},
            {"script", Script, RawText},
            {"style", Style, RawText},
            {"area", Area, VoidElement},
            {"base", Base, VoidElement},
            {"basefont", Basefont, VoidElement},
            {"br", Br, VoidElement},
            {"col", Col, VoidElement},
            {"embed", Embed, VoidElement},
            {"frame", Frame, VoidElement},
            {"img", Img, VoidElement},
            {"input", Input, VoidElement},
            {"isindex", Isindex, VoidElement},
            {"link", Link, VoidElement},
            {"meta", Meta, VoidElement},
            {"param", Param, VoidElement},
            {"source", Source, VoidElement},
            {"track", Track, VoidElement},
            {"wbr", Wbr, VoidElement},
        };
        static_assert(std::size(table) == NameCount - 1, "every name once");
        std::array<KnownName, NameCount - 1> a{};
        for (size_t i = 0; i < a.size(); ++i) a[i] = {Pack(table[i].Name), table[i].Id, table[i].Flags};
        std::sort(a.begin(), a.end(), [](const KnownName& x, const KnownName& y) { return x.Key < y.Key; });
        return a;
    }();
    return names;
}

struct Tag {
    std::string Name;  // lower case ASCII, empty for comments and declarations
    NameId Id = Other;
    uint8_t Flags = 0;
    bool End = false;
    bool SelfClosed = false;
};

template <class Ch> uint32_t Code(Ch c) { return uint32_t(std::make_unsigned_t<Ch>(c)); }

// Tag names are ASCII: lowered a unit at a time.
uint32_t LowerAscii(uint32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

bool IsNameChar(uint32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':' ||
           c == '_';
}

void Classify(Tag& T) {
    if (T.Name.size() > size_t(PackedLength)) return;
    uint64_t key = 0;
    for (char c : T.Name) {
        const uint64_t v = PackChar(uint8_t(c));
        if (v == 0) return;
        key = key << 6 | v;
    }
    const auto& names = KnownNames();
    const auto it =
        std::lower_bound(names.begin(), names.end(), key, [](const KnownName& n, uint64_t k) { return n.Key < k; });
    if (it == names.end() || it->Key != key) return;
    T.Id = it->Id;
    T.Flags = it->Flags;
}

template <class Ch> Tag ParseTag(std::basic_string_view<Ch> Text) {
    Tag t;
    size_t i = 1;
    if (i < Text.size() && (Text[i] == Ch('!') || Text[i] == Ch('?'))) return t;
    if (i < Text.size() && Text[i] == Ch('/')) t.End = true, ++i;
    size_t from = i;
    while (i < Text.size() && IsNameChar(Code(Text[i]))) ++i;
    t.Name.reserve(i - from);
    for (size_t k = from; k < i; ++k) t.Name.push_back(char(LowerAscii(Code(Text[k]))));
    t.SelfClosed = Text.size() >= 2 && Text[Text.size() - 2] == Ch('/');
    Classify(t);
    return t;
}

// Where "</Name" (any case) starts at or after From, or Text's size: one
// pass, no copy, so many script elements cost no more than their text.
template <class Ch> size_t FindEndTag(std::basic_string_view<Ch> Text, size_t From, const std::string& Name) {
    const Ch endOpen[] = {Ch('<'), Ch('/')};
    const std::basic_string_view<Ch> opener(endOpen, 2);
    for (size_t at = Text.find(opener, From); at != std::basic_string_view<Ch>::npos; at = Text.find(opener, at + 1)) {
        if (Text.size() - at - 2 < Name.size()) break;
        size_t k = 0;
        while (k < Name.size() && LowerAscii(Code(Text[at + 2 + k])) == uint8_t(Name[k])) ++k;
        if (k == Name.size()) return at;
    }
    return Text.size();
}

// Walks Text's tags and text; OnText gets runs of text, OnTag each tag.
template <class Ch, typename TextFn, typename TagFn>
void Walk(std::basic_string_view<Ch> Text, TextFn OnText, TagFn OnTag) {
    using View = std::basic_string_view<Ch>;
    const Ch commentOpen[] = {Ch('<'), Ch('!'), Ch('-'), Ch('-')};
    const Ch commentClose[] = {Ch('-'), Ch('-'), Ch('>')};
    size_t i = 0;
    while (i < Text.size()) {
        const size_t lt = Text.find(Ch('<'), i);
        if (lt == View::npos) {
            OnText(Text.substr(i));
            return;
        }
        if (lt > i) OnText(Text.substr(i, lt - i));
        const bool startsTag = lt + 1 < Text.size() &&
                               (IsNameChar(Code(Text[lt + 1])) || Text[lt + 1] == Ch('/') || Text[lt + 1] == Ch('!'));
        if (!startsTag) {
            OnText(Text.substr(lt, 1));
            i = lt + 1;
            continue;
        }
        size_t close;
        if (Text.substr(lt, 4) == View(commentOpen, 4)) {
            close = Text.find(View(commentClose, 3), lt + 4);
            close = close == View::npos ? Text.size() : close + 3;
        } else {
            close = Text.find(Ch('>'), lt);
            close = close == View::npos ? Text.size() : close + 1;
        }
        const View tagText = Text.substr(lt, close - lt);
        const Tag tag = ParseTag(tagText);
        i = close;
        // Script and style content is no markup: it runs to its end tag.
        if (!tag.End && (tag.Flags & RawText)) {
            const size_t stop = FindEndTag(Text, i, tag.Name);
            const size_t endClose = Text.find(Ch('>'), stop);
            i = endClose == View::npos ? Text.size() : endClose + 1;
            OnTag(tag, Text.substr(lt, i - lt), true);
            continue;
        }
        OnTag(tag, tagText, false);
    }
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
        std::string Name;  // lower case
        NameId Id;
        View Tag;  // the start tag as written
    };
    std::vector<OpenElement> Open;

    void push(const Tag& T, View Text) {
        Open.push_back({T.Name, T.Id, Text});
        ++FCounts[countOf(T.Id, T.Name)];
    }
    // Pops Count elements (as far as there are), writing their end tags to Out.
    void pop(size_t Count, String* Out) {
        for (; Count > 0 && !Open.empty(); --Count) {
            OpenElement& e = Open.back();
            if (Out) {
                Out->push_back(Ch('<'));
                Out->push_back(Ch('/'));
                Out->append(e.Name.begin(), e.Name.end());
                Out->push_back(Ch('>'));
            }
            --FCounts[countOf(e.Id, e.Name)];
            Open.pop_back();
        }
    }

    // The elements a start tag closes, innermost first.
    size_t impliedEnds(const Tag& T) const {
        switch (T.Id) {
        case Td:
        case Th: return openAbove({Td, Th}, {Tr, Table});
        case Tr: return openAbove({Tr}, {Table});
        case Li: return openAbove({Li}, {Ul, Ol, Table});
        case Dt:
        case Dd: return openAbove({Dt, Dd}, {Dl, Table});
        case Option: return openAbove({Option}, {Select});
        default: return (T.Flags & ClosesParagraph) && !Open.empty() && Open.back().Id == P ? 1 : 0;
        }
    }
    // How many elements an end tag closes (0 when none of its name is open).
    size_t endsFor(const Tag& T) const {
        if (FCounts[countOf(T.Id, T.Name)] == 0) return 0;
        for (size_t i = Open.size(); i-- > 0;)
            if (Open[i].Id == T.Id && (T.Id != Other || Open[i].Name == T.Name)) return Open.size() - i;
        return 0;
    }

private:
    static constexpr size_t OtherCounts = 251;
    // Where the open elements of a name are counted.
    static size_t countOf(NameId Id, const std::string& Name) {
        if (Id != Other) return Id;
        uint32_t h = 2166136261u;
        for (char c : Name) h = (h ^ uint8_t(c)) * 16777619u;
        return NameCount + h % OtherCounts;
    }

    size_t openAbove(std::initializer_list<NameId> Targets, std::initializer_list<NameId> Scope) const {
        if (std::none_of(Targets.begin(), Targets.end(), [&](NameId t) { return FCounts[t] > 0; })) return 0;
        for (size_t i = Open.size(); i-- > 0;) {
            const NameId id = Open[i].Id;
            if (std::find(Targets.begin(), Targets.end(), id) != Targets.end()) return Open.size() - i;
            if (std::find(Scope.begin(), Scope.end(), id) != Scope.end()) return 0;
        }
        return 0;
    }

    std::array<size_t, NameCount + OtherCounts> FCounts{};
};

template <class Ch>
std::basic_string<Ch> Fragment(std::basic_string_view<Ch> Before, std::basic_string_view<Ch> Selected) {
    using View = std::basic_string_view<Ch>;
    using String = std::basic_string<Ch>;
    ElementStack<Ch> stack;
    auto track = [&](const Tag& T, View Text, bool Whole, String* Out) {
        if (T.Name.empty()) {  // comments and declarations
            if (Out) Out->append(Text);
            return;
        }
        if (T.Flags & DocumentFrame) return;
        if (T.End) {
            stack.pop(stack.endsFor(T), Out);
            return;
        }
        stack.pop(stack.impliedEnds(T), Out);
        if (Out) Out->append(Text);
        if (!Whole && !T.SelfClosed && !(T.Flags & VoidElement)) stack.push(T, Text);
    };

    Walk(
        Before, [](View) {}, [&](const Tag& T, View Text, bool Whole) { track(T, Text, Whole, nullptr); });

    String out;
    out.reserve(Selected.size() + 64);
    for (const auto& e : stack.Open) out.append(e.Tag);
    Walk(
        Selected, [&](View Text) { out.append(Text); },
        [&](const Tag& T, View Text, bool Whole) { track(T, Text, Whole, &out); });
    stack.pop(stack.Open.size(), &out);
    return out;
}

}  // namespace

std::u16string WellFormedFragment(std::u16string_view Before, std::u16string_view Selected) {
    return Fragment(Before, Selected);
}

std::string WellFormedFragment(std::string_view Before, std::string_view Selected) {
    return Fragment(Before, Selected);
}
