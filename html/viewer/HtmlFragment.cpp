#include "html/viewer/HtmlFragment.h"

#include <algorithm>
#include <vector>

namespace {

struct OpenElement {
    std::u16string Name;  // lower case
    std::u16string Tag;   // the start tag as written
};

struct Tag {
    std::u16string Name;  // lower case, empty for comments and declarations
    bool End = false;
    bool SelfClosed = false;
};

// Tag names are ASCII: lowered a unit at a time.
char16_t lowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }

bool isOneOf(const std::u16string& Name, std::initializer_list<std::u16string_view> Names) {
    return std::find(Names.begin(), Names.end(), Name) != Names.end();
}

bool isVoid(const std::u16string& Name) {
    return isOneOf(Name, {u"area", u"base", u"basefont", u"br", u"col", u"embed", u"frame", u"hr", u"img", u"input",
                          u"isindex", u"link", u"meta", u"param", u"source", u"track", u"wbr"});
}

// The document's own frame: the fragment has none of it.
bool isDocumentFrame(const std::u16string& Name) { return isOneOf(Name, {u"html", u"head", u"body"}); }

// Where "</Name" (any case) starts at or after From, or Text's size: one
// pass, no copy, so many script elements cost no more than their text.
size_t findEndTag(std::u16string_view Text, size_t From, const std::u16string& Name) {
    for (size_t at = Text.find(u"</", From); at != std::u16string_view::npos; at = Text.find(u"</", at + 1)) {
        if (Text.size() - at - 2 < Name.size()) break;
        size_t k = 0;
        while (k < Name.size() && lowerAscii(Text[at + 2 + k]) == Name[k]) ++k;
        if (k == Name.size()) return at;
    }
    return Text.size();
}

bool isNameChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u':' ||
           c == u'_';
}

Tag parseTag(std::u16string_view Text) {
    Tag t;
    size_t i = 1;
    if (i < Text.size() && (Text[i] == u'!' || Text[i] == u'?')) return t;
    if (i < Text.size() && Text[i] == u'/') t.End = true, ++i;
    size_t from = i;
    while (i < Text.size() && isNameChar(Text[i])) ++i;
    t.Name.reserve(i - from);
    for (size_t k = from; k < i; ++k) t.Name.push_back(lowerAscii(Text[k]));
    t.SelfClosed = Text.size() >= 2 && Text[Text.size() - 2] == u'/';
    return t;
}

// The elements open at each point, with the closings that HTML implies
// (a new cell closes the open cell, a new row the open row, a new paragraph
// or list item the open one).
class ElementStack {
public:
    std::vector<OpenElement> Open;

    // The elements a start tag of Name closes, innermost first.
    size_t impliedEnds(const std::u16string& Name) const {
        auto openAbove = [&](std::initializer_list<std::u16string_view> Targets,
                             std::initializer_list<std::u16string_view> Scope) -> size_t {
            for (size_t i = Open.size(); i-- > 0;) {
                if (isOneOf(Open[i].Name, Targets)) return Open.size() - i;
                if (isOneOf(Open[i].Name, Scope)) return 0;
            }
            return 0;
        };
        if (Name == u"td" || Name == u"th") return openAbove({u"td", u"th"}, {u"tr", u"table"});
        if (Name == u"tr") return openAbove({u"tr"}, {u"table"});
        if (Name == u"li") return openAbove({u"li"}, {u"ul", u"ol", u"table"});
        if (Name == u"dt" || Name == u"dd") return openAbove({u"dt", u"dd"}, {u"dl", u"table"});
        if (Name == u"option") return openAbove({u"option"}, {u"select"});
        if (isOneOf(Name, {u"p", u"div", u"table", u"ul", u"ol", u"dl", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6",
                           u"pre", u"blockquote", u"hr", u"center", u"form"}))
            return !Open.empty() && Open.back().Name == u"p" ? 1 : 0;
        return 0;
    }
    // How many elements an end tag of Name closes (0 when none of its name is open).
    size_t endsFor(const std::u16string& Name) const {
        for (size_t i = Open.size(); i-- > 0;)
            if (Open[i].Name == Name) return Open.size() - i;
        return 0;
    }
};

// Walks Text's tags and text; OnText gets runs of text, OnTag each tag.
template <typename TextFn, typename TagFn> void walk(std::u16string_view Text, TextFn OnText, TagFn OnTag) {
    size_t i = 0;
    while (i < Text.size()) {
        const size_t lt = Text.find(u'<', i);
        if (lt == std::u16string_view::npos) {
            OnText(Text.substr(i));
            return;
        }
        if (lt > i) OnText(Text.substr(i, lt - i));
        const bool startsTag =
            lt + 1 < Text.size() && (isNameChar(Text[lt + 1]) || Text[lt + 1] == u'/' || Text[lt + 1] == u'!');
        if (!startsTag) {
            OnText(Text.substr(lt, 1));
            i = lt + 1;
            continue;
        }
        size_t close;
        if (Text.substr(lt, 4) == u"<!--") {
            close = Text.find(u"-->", lt + 4);
            close = close == std::u16string_view::npos ? Text.size() : close + 3;
        } else {
            close = Text.find(u'>', lt);
            close = close == std::u16string_view::npos ? Text.size() : close + 1;
        }
        const std::u16string_view tagText = Text.substr(lt, close - lt);
        Tag tag = parseTag(tagText);
        i = close;
        // Script and style content is no markup: it runs to its end tag.
        if (!tag.End && (tag.Name == u"script" || tag.Name == u"style")) {
            const size_t stop = findEndTag(Text, i, tag.Name);
            const size_t endClose = Text.find(u'>', stop);
            i = endClose == std::u16string_view::npos ? Text.size() : endClose + 1;
            OnTag(tag, Text.substr(lt, i - lt), true);
            continue;
        }
        OnTag(tag, tagText, false);
    }
}

}  // namespace

std::u16string WellFormedFragment(std::u16string_view Before, std::u16string_view Selected) {
    ElementStack stack;
    auto pop = [&](size_t Count, std::u16string* Out) {
        for (; Count > 0 && !stack.Open.empty(); --Count) {
            if (Out) *Out += u"</" + stack.Open.back().Name + u">";
            stack.Open.pop_back();
        }
    };
    auto track = [&](const Tag& T, std::u16string_view Text, bool Whole, std::u16string* Out) {
        if (T.Name.empty()) {  // comments and declarations
            if (Out) *Out += Text;
            return;
        }
        if (isDocumentFrame(T.Name)) return;
        if (T.End) {
            pop(stack.endsFor(T.Name), Out);
            return;
        }
        pop(stack.impliedEnds(T.Name), Out);
        if (Out) *Out += Text;
        if (!Whole && !T.SelfClosed && !isVoid(T.Name)) stack.Open.push_back({T.Name, std::u16string(Text)});
    };

    walk(
        Before, [](std::u16string_view) {},
        [&](const Tag& T, std::u16string_view Text, bool Whole) { track(T, Text, Whole, nullptr); });

    std::u16string out;
    for (const OpenElement& e : stack.Open) out += e.Tag;
    walk(
        Selected, [&](std::u16string_view Text) { out += Text; },
        [&](const Tag& T, std::u16string_view Text, bool Whole) { track(T, Text, Whole, &out); });
    pop(stack.Open.size(), &out);
    return out;
}
