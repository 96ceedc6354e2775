#include "html/text/StyleParser.h"

#include <algorithm>

#include "html/text/UrlUtils.h"
#include "html/text/HtmlColors.h"
#include "html/text/HtmlText.h"
#include "html/text/Lengths.h"
#include "html/text/Properties.h"
#include "html/text/StyleList.h"
#include "html/text/StyleTypes.h"

using namespace htmltext;

namespace {

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isQuote(char16_t c) { return c == u'\'' || c == u'"'; }

// Style keywords that ExpandBorder accepts; "hidden" is handled there on its own and maps to none.
const char16_t* const BorderStyleWords[] = {u"none",   u"solid", u"dashed", u"dotted", u"double",
                                            u"groove", u"inset", u"outset", u"ridge"};
// ExpandFont relies on this order: index 0–1 is a style, 2–5 a weight (so a bare "normal" sets the
// weight), 6 the variant, and 7 onward a size.
const char16_t* const FontWords[] = {u"italic",     u"oblique", u"normal",  u"bolder",   u"lighter", u"bold",
                                     u"small-caps", u"larger",  u"smaller", u"xx-small", u"x-small", u"small",
                                     u"medium",     u"large",   u"x-large", u"xx-large"};

// Whether every word is a length the property takes.
bool allValid(const std::vector<std::u16string>& Words, ThtPropertyIndex Index) {
    // An empty list passes, because all_of is true on an empty range.
    return std::all_of(Words.begin(), Words.end(), [&](const std::u16string& w) { return IsValidSizeValue(w, Index); });
}

// The value without a trailing "!important": a style attribute, and a sheet
// with a blank after the priority, leave it in the value.
std::u16string withoutPriority(const std::u16string& Value) {
    std::u16string v = trim(Value);
    if (!endsWith(v, u"important")) return v;
    // Nine is the length of "important". For example, "0 auto !important" gives a head of "0 auto
    // !", so the result is "0 auto"; "0 auto important" has no '!' and comes back unchanged.
    const std::u16string head = trim(std::u16string_view(v).substr(0, v.size() - 9));
    if (head.empty() || head.back() != u'!') return v;
    return trim(std::u16string_view(head).substr(0, head.size() - 1));
}

// Exact, case-sensitive match, so callers pass values that are already lowered; returns -1 when no
// word matches.
int wordIndex(const char16_t* const* words, size_t n, std::u16string_view w) {
    for (size_t i = 0; i < n; ++i)
        if (w == words[i]) return int(i);
    return -1;
}

// The group stack of values: quotes close themselves, brackets their partner.
// Inside a string nothing else counts; a backslash there escapes the next
// character, and a string left open ends with its line.
struct GroupStack {
    // Closing characters still awaited, innermost last: a quote waits for itself and '(' waits for
    // ')'.
    std::u16string expect;
    // Meaningful only inside a string, where it makes the next character literal.
    bool escaped = false;
    bool open() const { return !expect.empty(); }
    bool inString() const { return open() && isQuote(expect.back()); }
    // Feeds one character; Brackets also counts "[" and "{". LineBreak: the
    // character read was a line break (the reader gives it as a blank).
    void feed(char16_t c, bool Brackets, bool LineBreak) {
        // Inside a string only an escape, the matching quote or a line break changes the state.
        if (inString()) {
            if (escaped) escaped = false;
            else if (c == u'\\') escaped = true;
            else if (c == expect.back() || LineBreak) expect.pop_back();
            return;
        }
        if (isQuote(c)) {
            expect.push_back(c);
        } else if (c == u'(') {
            expect.push_back(u')');
        } else if (Brackets && c == u'[') {
            expect.push_back(u']');
        } else if (Brackets && c == u'{') {
            expect.push_back(u'}');
        } else if ((c == u')' || (Brackets && c == u']')) && open() && expect.back() == c) {
            expect.pop_back();
        }
    }
};

// A list made only of unknown keywords gives an empty set, so its @media block is skipped.
constexpr MediaKindSet AcceptedMedia = mediaBit(MediaKind::all) | mediaBit(MediaKind::screen);

}  // namespace

// ---- value helpers -------------------------------------------------------

std::u16string LowerCaseOutsideQuotes(std::u16string_view S) {
    // With no quote or parenthesis there is nothing to protect, so the whole string is lowered at
    // once.
    if (S.find_first_of(u"'\"(") == std::u16string_view::npos) return lower(S);
    std::u16string out;
    GroupStack g;
    for (char16_t c : S) {
        // Only ASCII capitals outside every group are lowered, so text in quotes or in parentheses
        // keeps its case: "URL(Foo.png)" becomes "url(Foo.png)".
        if (!g.open() && c >= u'A' && c <= u'Z') c = char16_t(c + 32);
        else g.feed(c, false, false);
        out += c;
    }
    return out;
}

std::u16string StripQuotes(std::u16string_view S) {
    // Strips only a matching pair of quotes at both ends; escapes inside are left as they are, and
    // a lone quote is returned unchanged.
    if (S.size() >= 2 && isQuote(S[0]) && S.back() == S[0]) return std::u16string(S.substr(1, S.size() - 2));
    return std::u16string(S);
}

// Returns at most MaxIndex + 1 words and drops the rest. WholeFunctions keeps a parenthesised
// function as one word, even across blanks.
std::vector<std::u16string> SplitValueWords(std::u16string_view Text, int MaxIndex, bool WholeFunctions) {
    // Runs of blanks become one blank and ", " becomes ",", in one pass.
    std::u16string t;
    for (char16_t c : trim(Text)) {
        // A blank after a comma is dropped but a blank before one is kept, so "Arial, serif" stays
        // the single word "Arial,serif".
        if (c == u' ' && !t.empty() && (t.back() == u' ' || t.back() == u',')) continue;
        t += c;
    }
    std::vector<std::u16string> words;
    while (!t.empty() && int(words.size()) <= MaxIndex) {
        size_t i = 0;
        char16_t quote = 0;
        int depth = 0;
        bool nested = false;  // the word holds a parenthesis
        // Blanks inside quotes, and with WholeFunctions inside parentheses, do not end the word.
        for (; i < t.size(); ++i) {
            if (quote) {
                if (t[i] == quote) quote = 0;
            } else if (isQuote(t[i])) {
                quote = t[i];
            } else if (WholeFunctions && t[i] == u'(') {
                ++depth;
                nested = true;
            } else if (WholeFunctions && t[i] == u')' && depth > 0) {
                --depth;
            } else if (t[i] == u' ' && depth == 0) {
                break;
            }
        }
        const std::u16string word = t.substr(0, i);
        // Removes the word and the blank after it; min covers a word that runs to the end of the
        // text.
        t.erase(0, std::min(t.size(), i + 1));
        // A slash after the first character splits a word: "12px/1.5" gives "12px" and "/1.5". A
        // leading slash stays, and words holding a parenthesis are never split.
        const size_t slash = nested ? std::u16string::npos : word.find(u'/', 1);
        if (slash == std::u16string::npos) {
            words.push_back(word);
        } else {
            words.push_back(word.substr(0, slash));
            // The part after the slash is kept only if there is still room under MaxIndex.
            if (int(words.size()) <= MaxIndex) words.push_back(word.substr(slash));
        }
    }
    return words;
}

// Removes each function it finds from Text, so the caller can split the rest into words. For
// example, "url(a.png) red" yields "url(a.png)" and leaves " red".
std::vector<std::u16string> ExtractFunctionValues(std::u16string& Text, int MaxIndex) {
    static const char16_t* const names[] = {u"url(", u"rgb(", u"rgba(", u"hsla(", u"hsl("};
    std::vector<std::u16string> parts;
    while (int(parts.size()) <= MaxIndex) {
        size_t p = std::u16string::npos;
        for (const char16_t* n : names)
            if ((p = Text.find(n)) != std::u16string::npos) break;
        // The first ')' in the whole text closes the function, so a ')' before the name, or none
        // at all, ends the extraction.
        const size_t close = Text.find(u')');
        if (p == std::u16string::npos || close == std::u16string::npos || close < p) break;
        parts.push_back(Text.substr(p, close - p + 1));
        Text.erase(p, close - p + 1);
    }
    return parts;
}

// ---- the reader ----------------------------------------------------------

void THtmlStyleParser::ReadNextChar() {
    LCh = Doc->NextChar();
    // Recorded before folding, so that GroupStack can end an open string at its line even though
    // LCh becomes a blank.
    LineBreak = LCh == u'\n' || LCh == u'\f' || LCh == u'\r';
    if (LCh == u'\t' || LineBreak) {
        LCh = u' ';
    } else if (LCh == u'/' && Doc->PeekChar() == u'*') {
        // The star of the opening may also close it ("/*/"). A comment still
        // open at the end closes there, as CSS does.
        char16_t prev = Doc->NextChar();
        for (char16_t c = Doc->NextChar();; prev = c, c = Doc->NextChar()) {
            // The comment ran to the end of input; LCh becomes 0 so callers see the end.
            if (c == 0) {
                LCh = 0;
                return;
            }
            if (c == u'/' && prev == u'*') break;
        }
        // The whole comment counts as one blank, so it still separates words.
        LCh = u' ';
    }
}

// Looks ahead for "/style" after a '<' without consuming anything; only ASCII capitals are matched
// as well, and the characters after those six are not checked.
bool THtmlStyleParser::AtEndTag() const {
    if (LCh != u'<' || !Doc) return false;
    const int pos = Doc->Position();
    bool end = true;
    for (const char16_t* c = u"/style"; *c && end; ++c) {
        const char16_t ch = Doc->NextChar();
        // Subtracting 32 gives the capital of a letter; for '/' the result is a control character
        // that plain text does not hold.
        end = ch == *c || ch == *c - 32;
    }
    Doc->SetPosition(pos);
    return end;
}

void THtmlStyleParser::SkipSpaces() {
    while (LCh == u' ') ReadNextChar();
}

// Returns false without consuming when LCh starts with a digit, or with '-' followed by '-' or a
// digit; characters from 160 up count as name characters.
bool THtmlStyleParser::ReadIdentifier(std::u16string& Identifier) {
    Identifier.clear();
    if (LCh == u'-') {
        const char16_t next = Doc->PeekChar();
        if (next == u'-' || isDigit(next)) return false;
    } else if (isDigit(LCh)) {
        return false;
    }
    while (LCh == u'-' || LCh == u'_' || isDigit(LCh) || isAsciiLetter(LCh) || LCh >= 160) {
        Identifier += LCh;
        ReadNextChar();
    }
    return !Identifier.empty();
}

// On success S holds both quotes and every backslash escape as written. At end of input it returns
// false, and the characters read stay consumed.
bool THtmlStyleParser::ReadQuotedString(std::u16string& S) {
    if (!isQuote(LCh)) return false;
    const char16_t q = LCh;
    S.assign(1, q);
    ReadNextChar();
    for (;;) {
        if (LCh == 0) return false;
        if (LCh == u'\\') {
            S += LCh;
            ReadNextChar();
            if (LCh == 0) return false;
            S += LCh;
            ReadNextChar();
            continue;
        }
        S += LCh;
        const bool closed = LCh == q;
        ReadNextChar();
        // The closing quote is appended before the test, so it ends up in S.
        if (closed) return true;
    }
}

std::u16string THtmlStyleParser::ResolveUrlValue(const std::u16string& Text) const {
    std::u16string u = UrlFromValue(Text);
    // A LinkPath without "://" is a local path: the URL is turned into a DOS path and joined to
    // LinkPath unless it is already absolute. Otherwise it is joined as a URL unless it has its
    // own scheme.
    if (LinkPath.find(u"://") == std::u16string::npos) {
        u = UrlToDosPath(u);
        if (!IsAbsoluteDosPath(u)) u = CombineDosPaths(LinkPath, u);
    } else if (!IsUrlWithScheme(u)) {
        u = CombineUrls(LinkPath, u);
    }
    // The address is always rewritten in the form url("...").
    return u"url(\"" + u + u"\")";
}

void THtmlStyleParser::ProcessDeclaration(const std::u16string& Name, const std::u16string& Value) {
    // V1 keeps its surrounding quotes; V2 loses them when the whole value is one quoted string.
    const std::u16string V1 = LowerCaseOutsideQuotes(trim(Value));
    std::u16string V2 = StripQuotes(V1);
    const std::u16string name = lower(Name);
    // Property indexes from MarginX up to PropIndexCount go to ExpandShorthand, which decides
    // which longhands, if any, are added.
    for (int i = MarginX; i < PropIndexCount; ++i)
        if (name == PropWords(ThtPropertyIndex(i))) {
            ExpandShorthand(ThtPropertyIndex(i), V1, V2);
            return;
        }
    if (name == u"font-family") {
        // The family list keeps its quotes and is fully lowered, including the quoted names.
        AddProperty(name, lower(V1));
        return;
    }
    // url() is resolved only when LinkPath is set; otherwise the value is added as written.
    if (!LinkPath.empty() && V2.find(u"url(") != std::u16string::npos) V2 = ResolveUrlValue(V2);
    AddProperty(name, V2);
}

// ---- shorthands ------------------------------------------------------------

void THtmlStyleParser::ExpandShorthand(ThtPropertyIndex Index, const std::u16string& V1, const std::u16string& V2) {
    switch (Index) {
    // One invalid side drops the whole shorthand.
    // A priority left in the value is no side ("0 auto !important").
    case MarginX: ExpandValidSides(u"margin-", u"", withoutPriority(V1), MarginTop); break;
    case PaddingX: ExpandValidSides(u"padding-", u"", withoutPriority(V1), PaddingTop); break;
    case BorderWidthX: ExpandValidSides(u"border-", u"-width", withoutPriority(V1), BorderTopWidth); break;
    case BorderColorX: ExpandSides(u"border-", u"-color", V1); break;
    case BorderStyleX: ExpandSides(u"border-", u"-style", V1); break;
    case BorderX:
    case BorderTX:
    case BorderRX:
    case BorderBX:
    case BorderLX: ExpandBorder(Index, V1); break;
    case FontX: ExpandFont(V2); break;
    case BackgroundX: ExpandBackground(V1); break;
    case ListStyleX: ExpandListStyle(V1); break;
    // One word sets both spacings; two words set horizontal then vertical ("2px 4px"). If either
    // word is invalid, nothing is added.
    case BorderSpacing: {
        const auto w = SplitValueWords(V1, 1);
        if (w.empty() || !allValid(w, BorderSpacingHorz)) break;
        AddProperty(u"thv-border-spacing-horz", w[0]);
        AddProperty(u"thv-border-spacing-vert", w.size() > 1 ? w[1] : w[0]);
        break;
    }
    // Other indexes in the range add no property.
    default: break;
    }
}

void THtmlStyleParser::ExpandValidSides(const std::u16string& Prefix, const std::u16string& Suffix,
                                        const std::u16string& Sides, ThtPropertyIndex Side) {
    // All words are checked against Side's rules alone. ExpandSides then splits the value again
    // itself.
    if (allValid(SplitValueWords(Sides, 3), Side)) ExpandSides(Prefix, Suffix, Sides);
}

void THtmlStyleParser::ExpandSides(const std::u16string& Prefix, const std::u16string& Suffix,
                                   const std::u16string& V1) {
    if (V1.empty()) return;
    const auto w = SplitValueWords(V1, 3);
    if (w.empty()) return;
    // Uses the CSS rule for one to four values: "1px 2px 3px" gives top 1px, right 2px, bottom 3px
    // and left 2px, the left copied from the right.
    std::u16string t = w[0], r = w[0], b = w[0], l = w[0];
    if (w.size() >= 2) r = l = w[1];
    if (w.size() >= 3) b = w[2];
    if (w.size() >= 4) l = w[3];
    AddProperty(Prefix + u"top" + Suffix, t);
    AddProperty(Prefix + u"right" + Suffix, r);
    AddProperty(Prefix + u"bottom" + Suffix, b);
    AddProperty(Prefix + u"left" + Suffix, l);
}

void THtmlStyleParser::ExpandBorder(ThtPropertyIndex Index, const std::u16string& V1) {
    // The colour starts empty and is only written when one was found, while width and style always
    // get their defaults.
    std::u16string width = u"medium", style = u"none", color;
    bool anyRead = false;
    std::u16string rest = withoutPriority(V1);
    TColor c;
    // Functions are taken out first so their inner blanks do not split them; only those
    // TryTextToColor accepts count, and the last one wins.
    for (const auto& f : ExtractFunctionValues(rest, 6))
        if (TryTextToColor(f, false, c)) {
            color = f;
            anyRead = true;
        }
    double number;
    std::u16string unit;
    for (const auto& w : SplitValueWords(rest, 6, true)) {
        if (TryTextToColor(w, true, c) || w == u"currentcolor") color = w;
        else if (wordIndex(BorderStyleWords, std::size(BorderStyleWords), w) >= 0) style = w;
        else if (w == u"hidden") style = u"none";  // no border either
        else if (IsValidSizeValue(w, BorderTopWidth)) width = w;
        // A negative width or an unknown unit makes the declaration invalid:
        // it is dropped whole.
        else if (SplitNumberAndUnit(w, number, unit)) return;
        // Any other word (a colour or function this engine does not know)
        // leaves its part at the initial value.
        else continue;
        anyRead = true;
    }
    // A value with nothing recognised adds no property at all.
    if (!anyRead) return;
    static const char16_t* const sides[] = {u"top", u"right", u"bottom", u"left"};
    for (int s = 0; s < 4; ++s) {
        // BorderX writes all four sides; a single-side index writes only side s. This needs
        // BorderTX, BorderRX, BorderBX and BorderLX to be consecutive in that order.
        if (Index != BorderX && Index != BorderTX + s) continue;
        const std::u16string side = std::u16string(u"border-") + sides[s];
        if (!color.empty()) AddProperty(side + u"-color", color);
        AddProperty(side + u"-width", width);
        AddProperty(side + u"-style", style);
    }
}

void THtmlStyleParser::ExpandFont(const std::u16string& V2) {
    std::u16string style = u"normal", variant = u"normal", weight = u"normal";
    // The default size depends on quirks mode.
    std::u16string size = FUseQuirksMode ? u"small" : u"medium", lineHeight = u"normal", family;
    for (const auto& w : SplitValueWords(V2, 6)) {
        if (w.empty()) continue;
        // A leading slash comes from SplitValueWords splitting "12px/1.5", so this word is the
        // line height.
        if (w[0] == u'/') {
            lineHeight = w.substr(1);
        } else if (isDigit(w[0])) {
            const size_t slash = w.find(u'/', 1);
            if (slash != std::u16string::npos) {
                size = w.substr(0, slash);
                lineHeight = w.substr(slash + 1);
            } else {
                const auto n = toInt(w);
                // A word that toInt does not read as a number, or one below 100, is the size; a
                // plain 700 is stored as nothing.
                if (!n || *n < 100) size = w;
            }
        } else if (const int k = wordIndex(FontWords, std::size(FontWords), w); k >= 0) {
            if (k <= 1) style = w;
            else if (k <= 5) weight = w;
            else if (k == 6) variant = w;
            else size = w;
        } else {
            // Any word that is not known is the family, and the last such word wins; "Arial,serif"
            // arrives as one word.
            family = w;
        }
    }
    // Without a family the shorthand adds nothing.
    if (family.empty()) return;
    AddProperty(u"font-style", style);
    AddProperty(u"font-variant", variant);
    AddProperty(u"font-weight", weight);
    AddProperty(u"font-size", size);
    AddProperty(u"line-height", lineHeight);
    AddProperty(u"font-family", family);
}

void THtmlStyleParser::ExpandBackground(const std::u16string& V1) {
    std::u16string color = u"transparent", image = u"none", repeat = u"repeat", attachment = u"scroll";
    std::u16string position = u"0% 0%";
    std::u16string rest = V1;
    for (const auto& f : ExtractFunctionValues(rest, 6)) {
        // A url() is the image, resolved when LinkPath is set; any other function is taken as the
        // colour without a check.
        if (startsWith(f, u"url(")) image = LinkPath.empty() ? f : ResolveUrlValue(f);
        else color = f;
    }
    std::vector<std::u16string> words;
    TColor c;
    for (const auto& w : SplitValueWords(rest, 6)) {
        if (TryTextToColor(w, true, c)) color = w;
        else if (w == u"none") image = w;
        else words.push_back(w);
    }
    // All five background properties are always added, with defaults for the parts that were
    // missing.
    AddProperty(u"background-color", color);
    AddProperty(u"background-image", image);
    // Moves the first word that matches pred into into, so that word cannot also become part of
    // the position.
    auto take = [&](auto pred, std::u16string& into) {
        for (auto it = words.begin(); it != words.end(); ++it)
            if (pred(*it)) {
                into = *it;
                words.erase(it);
                return;
            }
    };
    take([](const std::u16string& w) { return w.find(u"repeat") != std::u16string::npos; }, repeat);
    AddProperty(u"background-repeat", repeat);
    take([](const std::u16string& w) { return w == u"fixed" || w == u"scroll"; }, attachment);
    AddProperty(u"background-attachment", attachment);
    if (!words.empty()) {
        position.clear();
        // The position is made from the last two remaining words, each with a blank after it. For
        // example, "no-repeat fixed center top" leaves "center top ".
        for (size_t i = words.size() >= 2 ? words.size() - 2 : 0; i < words.size(); ++i) position += words[i] + u" ";
    }
    AddProperty(u"background-position", position);
}

void THtmlStyleParser::ExpandListStyle(const std::u16string& V1) {
    std::u16string type = u"disc", position = FUseQuirksMode ? u"inside" : u"outside", image = u"none";
    std::vector<std::u16string> words = SplitValueWords(V1, 6);
    // "none" words are taken out first, so they never reach the loop below as a type.
    for (auto it = words.begin(); it != words.end();) {
        if (*it == u"none") {
            type = *it;
            it = words.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& w : words) {
        // Among the other words the last one wins for each part: url() gives the image, inside or
        // outside the position, and anything else the type.
        if (w.find(u"url(") != std::u16string::npos) image = LinkPath.empty() ? w : ResolveUrlValue(w);
        else if (w == u"inside" || w == u"outside") position = w;
        else if (!w.empty()) type = w;
    }
    AddProperty(u"list-style-type", type);
    AddProperty(u"list-style-position", position);
    AddProperty(u"list-style-image", image);
}

// ---- style sheets ----------------------------------------------------------

void THtmlStyleTagParser::AddProperty(const std::u16string& Name, const std::u16string& Value) {
    // The property goes under every key of the current rule; a rule whose selectors were all
    // dropped adds nothing.
    for (const auto& key : Selectors) Styles->AddModifyProp(key, Name, Value);
}

void THtmlStyleTagParser::DoStyle(TStyleList& AStyles, char16_t& C, TBuffer& ADoc, const std::u16string& APath,
                                  bool AFromLink) {
    Styles = &AStyles;
    Doc = &ADoc;
    LinkPath = APath;
    FromLink = AFromLink;
    ReadNextChar();
    while (LCh == u' ' || LCh == u'!' || LCh == u'-' || LCh == u'<' || LCh == u'>') ReadNextChar();
    for (;;) {
        switch (LCh) {
        case 0:
            // C = 0 tells the caller that input ended inside the sheet.
            C = 0;
            Doc = nullptr;
            return;
        case u' ':
        case u'-':
        case u'>': ReadNextChar(); break;
        case u'<': {
            // Saved so that a tag can be put back and left for the caller.
            const int pos = Doc->Position();
            ReadNextChar();
            // "<!" or "<-" starts an HTML comment, which is skipped through to "->" at the latest.
            if (LCh == u'!' || LCh == u'-') {
                // An HTML comment: to a '>' right after a '-'.
                bool dash = false;
                for (;;) {
                    ReadNextChar();
                    if (LCh == 0) break;
                    if (LCh == u'>' && dash) {
                        ReadNextChar();
                        break;
                    }
                    dash = LCh == u'-';
                }
            } else if (!FromLink) {
                // For a page's sheet, any other '<' ends it: the reader is rewound to the '<' and
                // C hands that character back. A linked sheet skips the '<' instead.
                Doc->SetPosition(pos);
                LCh = u'<';
                C = u'<';
                Doc = nullptr;
                return;
            }
            break;
        }
        case u'@': ReadAtRule(); break;
        default: ReadRule(); break;
        }
    }
}

void THtmlStyleTagParser::ReadRule() {
    // Cleared for each rule so AddProperty writes only under this rule's selectors.
    Selectors.clear();
    ReadSelectors();
    ReadDeclarationBlock();
}

// Reads comma-separated keywords; unknown ones set no bit, and an empty list means all. It stops
// at the first non-keyword, so "screen and (...)" leaves LCh at "and", and its block is then
// skipped.
uint16_t THtmlStyleTagParser::ReadMediaList() {
    MediaKindSet set = 0;
    bool any = false;
    SkipSpaces();
    std::u16string id;
    while (ReadIdentifier(id)) {
        any = true;
        MediaKind m;
        if (ParseMediaKeyword(id, m)) set |= mediaBit(m);
        SkipSpaces();
        if (LCh != u',') break;
        ReadNextChar();
        SkipSpaces();
    }
    return any ? set : mediaBit(MediaKind::all);
}

// Skips to just past the '}' that closes the first '{'; it stops earlier at the end of input or at
// '<'.
void THtmlStyleTagParser::SkipBlock() {
    int depth = 0;
    while (LCh != 0 && LCh != u'<') {
        if (LCh == u'{') {
            ++depth;
        } else if (LCh == u'}' && depth > 0 && --depth == 0) {
            ReadNextChar();
            return;
        }
        ReadNextChar();
    }
}

void THtmlStyleTagParser::ReadAtRule() {
    ReadNextChar();
    std::u16string name;
    ReadIdentifier(name);
    name = lower(name);
    if (name == u"media") {
        const MediaKindSet media = ReadMediaList();
        if (LCh == u';') {
            ReadNextChar();
        } else if (LCh != u'{' || !(media & AcceptedMedia) || AtRuleDepth >= MaxAtRuleDepth) {
            SkipBlock();
        } else {
            ReadNextChar();
            // Raises AtRuleDepth for this block and lowers it again on every way out, so nested
            // @media recursion stays capped.
            struct Nesting {
                int& depth;
                explicit Nesting(int& d) : depth(++d) {}
                ~Nesting() { --depth; }
            } nesting(AtRuleDepth);
            for (;;) {
                SkipSpaces();
                if (LCh == u'}') {
                    ReadNextChar();
                    break;
                }
                // End of input or a '<' ends the block even without its '}'.
                if (LCh == 0 || LCh == u'<') break;
                if (LCh == u'@') ReadAtRule();
                else ReadRule();
            }
        }
    } else if (name == u"import") {
        SkipSpaces();
        std::u16string target;
        bool have = false;
        if (isQuote(LCh)) {
            have = ReadQuotedString(target);  // either kind of quotes: the rule ends at its ';'
        } else if (ReadIdentifier(target) && lower(target) == u"url") {
            SkipSpaces();
            if (LCh == u'(') {
                ReadNextChar();
                SkipSpaces();
                if (isQuote(LCh)) {
                    have = ReadQuotedString(target);
                } else {
                    while (LCh != 0 && LCh != u')' && LCh != u';' && LCh != u'<') ReadNextChar();
                    have = true;
                }
                SkipSpaces();
                if (have && LCh == u')') ReadNextChar();
                else have = false;
            }
        }
        if (have) ReadMediaList();  // nothing is loaded
        SkipSpaces();
        if (LCh == u';') ReadNextChar();
        else SkipBlock();
    } else {
        // A statement ("@charset ...;") ends at its ';', so the next rule is
        // kept; a block lands under a key no element matches.
        while (LCh != 0 && LCh != u';' && LCh != u'{' && LCh != u'<') ReadNextChar();
        if (LCh == u';') ReadNextChar();
        else ReadRule();
    }
}

// Attaches each '>' to the part before it ("ul > li" becomes "ul> li"), then splits the selector
// at blanks.
std::u16string THtmlStyleTagParser::BuildSelectorKey(const std::u16string& Selector, bool Reorder) {
    // A child '>' joins the part before it.
    std::u16string s;
    for (char16_t c : Selector) {
        if (c == u'>') {
            while (!s.empty() && s.back() == u' ') s.pop_back();
            s += u"> ";
        } else {
            s += c;
        }
    }
    std::vector<std::u16string> parts;
    for (size_t i = 0; i < s.size();) {
        while (i < s.size() && s[i] == u' ') ++i;
        size_t e = i;
        while (e < s.size() && s[e] != u' ') ++e;
        if (e > i) parts.push_back(s.substr(i, e - i));
        i = e;
    }
    while (!parts.empty() && parts.front() == u">") parts.erase(parts.begin());
    if (!parts.empty() && !parts.front().empty() && parts.front()[0] == u'>') parts.front().erase(0, 1);
    if (!parts.empty() && parts.back().back() == u'>') {
        parts.back().pop_back();
        if (parts.back().empty()) parts.pop_back();
    }
    // Each part's items are sorted by SortSelectorItems with the child mark put back after them,
    // so items in any order give one key.
    if (Reorder)
        for (auto& p : parts) {
            const bool child = !p.empty() && p.back() == u'>';
            if (child) p.pop_back();
            p = SortSelectorItems(p);
            if (child) p += u'>';
        }
    if (parts.size() <= 1) return parts.empty() ? std::u16string() : parts[0];
    // The key is the last part, a blank, the number of ancestor parts and the sequence value from
    // Styles, then the ancestors from nearest to farthest, each with a blank after it: "div ul>
    // li" gives "li 2", the sequence value, then "ul> div ".
    std::u16string key = parts.back() + u" " + fromInt(int64_t(parts.size() - 1)) + Styles->GetSeqNo();
    for (size_t i = parts.size() - 1; i-- > 0;) key += parts[i] + u" ";
    return key;
}

void THtmlStyleTagParser::ReadSelectors() {
    for (;;) {
        SkipSpaces();
        std::u16string sel;
        bool unsupported = false, reorder = false;
        // Counts '.', '#' and ':' within one compound; two or more in one compound ask for a
        // sorted key.
        int marks = 0;
        for (;;) {
            const char16_t c = LCh;
            if (c == u' ') {
                sel += c;
                marks = 0;
            } else if (c == u'.' || c == u'#' || c == u':') {
                sel += c;
                if (++marks >= 2) reorder = true;
            } else if (c == u'-' || c == u'_' || c == u'>' || isDigit(c) || isAsciiLetter(c) || c >= 160) {
                sel += c;
            } else if (c == u'*') {
                // A '*' becomes a blank, so "*.x" is keyed as ".x"; a '/' right after it is
                // consumed as well.
                sel += u' ';
                ReadNextChar();
                if (LCh == u'/') ReadNextChar();
                continue;
            } else if (c == u'+') {
                sel += c;
                // A selector with '+' is read to its end but keyed under nothing.
                unsupported = true;
            } else {
                break;
            }
            ReadNextChar();
        }
        // The selector is lowered and trimmed before it is keyed.
        if (!unsupported) Selectors.push_back(BuildSelectorKey(lower(trim(sel)), reorder));
        if (LCh != u',') break;
        ReadNextChar();
    }
    while (LCh != 0 && LCh != u'{' && LCh != u'<') ReadNextChar();
}

void THtmlStyleTagParser::ReadDeclarationBlock() {
    if (LCh != u'{') return;
    ReadNextChar();
    // A page's sheet ends at its end tag, whatever string or group is open.
    auto sheetEnds = [this] { return LCh == 0 || (!FromLink && AtEndTag()); };
    // Each pass reads one declaration; a '}' or a '<' ends the block.
    while (!sheetEnds() && LCh != u'<' && LCh != u'}') {
        SkipSpaces();
        std::u16string name;
        // Only identifier characters form the name, so a name starting with "--" is read as empty.
        ReadIdentifier(name);
        SkipSpaces();
        GroupStack g;
        if (LCh == u':' || LCh == u'=') {
            ReadNextChar();
            SkipSpaces();
            std::u16string value;
            // The value ends at a ';' outside every group, or at '<' or '}' outside a string. A
            // string left open ends at its line.
            while (!sheetEnds() && (g.inString() || (LCh != u'<' && LCh != u'}')) && !(LCh == u';' && !g.open())) {
                g.feed(LCh, false, LineBreak);
                value += LCh;
                ReadNextChar();
            }
            // Ten is the length of "!important"; the test is case-insensitive, but a blank between
            // '!' and "important" is not matched here.
            if (endsWith(lower(value), u"!important")) value = trim(value.substr(0, value.size() - 10));
            ProcessDeclaration(name, value);
        }
        // To the end of the declaration, with the groups still open.
        for (;;) {
            if (sheetEnds()) break;
            if (!g.open() && LCh == u';') {
                ReadNextChar();
                break;
            }
            if (!g.open() && LCh == u'<') break;
            // A '}' closes an open '{' group; it ends the block only when no group remains open.
            // Inside an open '(' it is consumed and skipped.
            if (LCh == u'}' && !g.inString()) {
                if (g.open() && g.expect.back() == u'}') g.expect.pop_back();
                if (!g.open()) break;
                ReadNextChar();
                continue;
            }
            g.feed(LCh, true, LineBreak);
            ReadNextChar();
        }
    }
    // Consumes the block's closing brace when that is what stopped the loop.
    if (LCh == u'}') ReadNextChar();
}

// ---- style attributes --------------------------------------------------------

void THtmlStyleAttrParser::AddProperty(const std::u16string& Name, const std::u16string& Value) {
    // Attribute declarations go straight to the element's properties, with no selector.
    Propty->AddPropertyByName(Name, Value);
}

void THtmlStyleAttrParser::ParseProperties(TBuffer& ADoc, TProperties& APropty) {
    Doc = &ADoc;
    Propty = &APropty;
    // Names take only '-', digits and ASCII letters.
    auto nameChar = [](char16_t c) { return c == u'-' || isDigit(c) || isAsciiLetter(c); };
    ReadNextChar();
    while (LCh != 0) {
        SkipSpaces();
        std::u16string name;
        while (nameChar(LCh)) {
            name += LCh;
            ReadNextChar();
        }
        SkipSpaces();
        if (LCh == u':' || LCh == u'=') {
            ReadNextChar();
            std::u16string value;
            // The value is not grouped: it runs to the next ';' or to the end of the text.
            while (LCh != 0 && LCh != u';') {
                value += LCh;
                ReadNextChar();
            }
            ProcessDeclaration(name, value);
        }
        SkipSpaces();
        if (LCh == u';') ReadNextChar();
        while (LCh != 0 && !nameChar(LCh)) ReadNextChar();
    }
    // Cleared so that the buffer and the properties are not used after this call returns.
    Doc = nullptr;
    Propty = nullptr;
}

// ---- entry points ------------------------------------------------------------

void ParseStyleSheet(TStyleList& Styles, char16_t& C, TBuffer& Doc, bool AUseQuirksMode, bool FromLink,
                     const std::u16string& APath) {
    // A fresh parser is made for each sheet; the quirks flag sets the font-size and
    // list-style-position defaults that the shorthands use.
    THtmlStyleTagParser parser(AUseQuirksMode);
    parser.DoStyle(Styles, C, Doc, APath, FromLink);
}

void ParseStyleAttributeText(std::u16string_view Text, TProperties& Propty) {
    // Wraps the attribute text in a buffer, so both entry points share one reader.
    TBuffer doc(Text, std::u16string(), 1200);
    ParseStyleAttributeBuffer(doc, Propty);
}

void ParseStyleAttributeBuffer(TBuffer& Doc, TProperties& Propty) {
    // Quirks mode is taken from the properties the declarations are written into.
    THtmlStyleAttrParser parser(Propty.UseQuirksMode());
    parser.ParseProperties(Doc, Propty);
}
