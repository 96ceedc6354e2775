/*
 * Keeps a style sheet as a vector of entries sorted by CompareStyleKeys, each owning its property
 * set. Find and Lookup binary-search that vector and remember their answers in FFound, which every
 * change to the entries clears, since indices shift. Initialize empties the list, takes the
 * default sheet for its settings from a small process-wide cache (building it with the Add…Entries
 * steps on a miss) and deep-copies its entries. AddModifyProp then lays a page's declarations over
 * those copies. TPropStack holds the open elements' sets and keeps deleted ones for NewSet to
 * reuse.
 */
#include "html/text/StyleList.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "html/text/ScreenColors.h"
#include "html/text/HtmlColors.h"
#include "html/text/HtmlText.h"

using namespace htmltext;

namespace {

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool isItemChar(char16_t c) { return c == u'-' || c == u'_' || isDigit(c) || (c >= u'a' && c <= u'z'); }

ThtVariant text(std::u16string_view t) { return std::u16string(t); }

}  // namespace

int CompareStyleKeys(std::u16string_view a, std::u16string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Each digit run compares as one number, so "a9" sorts before "a10": run lengths after
        // zeros are 1 and 2.
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Digit runs by value: skip leading zeros, then the longer is larger.
            size_t ie = i, je = j;
            while (ie < a.size() && isDigit(a[ie])) ++ie;
            while (je < b.size() && isDigit(b[je])) ++je;
            // A run keeps at least its last digit, so "000" compares as "0", not as an empty run.
            size_t iz = i, jz = j;
            while (iz + 1 < ie && a[iz] == u'0') ++iz;
            while (jz + 1 < je && b[jz] == u'0') ++jz;
            if (ie - iz != je - jz) return ie - iz < je - jz ? -1 : 1;
            const int c = a.substr(iz, ie - iz).compare(b.substr(jz, je - jz));
            if (c != 0) return c < 0 ? -1 : 1;
            if (ie - i != je - j) return ie - i < je - j ? -1 : 1;  // "01" after "1"
            i = ie;
            j = je;
            continue;
        }
        // Other characters compare after lowerChar, so "DIV" and "div" are equal keys.
        const char16_t x = lowerChar(a[i]), y = lowerChar(b[j]);
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // When one key is a prefix of the other, the shorter comes first: "p" before "p 11pre".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::u16string SortSelectorItems(std::u16string_view Text) {
    std::vector<std::u16string> items;
    for (size_t i = 0; i < Text.size();) {
        // An item is its first character, whatever it is, then every following lower-case letter,
        // digit, '-' or '_'; "p.b#x" gives "p", ".b" and "#x".
        size_t e = i + 1;
        while (e < Text.size() && isItemChar(Text[e])) ++e;
        const std::u16string_view item = Text.substr(i, e - i);
        // The kind digit ('0' element, '1' class, '2' id, '3' pseudo) is put in front so that
        // sorting groups items by kind first. For ".b.a", "1.b" and "1.a" sort to ".a.b" once the
        // digit is taken off.
        const char16_t kind = item[0] == u'.' ? u'1' : item[0] == u'#' ? u'2' : item[0] == u':' ? u'3' : u'0';
        items.push_back(kind + std::u16string(item));
        i = e;
    }
    // Stable, so items that compare equal keep their written order.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return CompareStyleKeys(a, b) < 0; });
    std::u16string out;
    for (const auto& it : items) out += it.substr(1);
    return out;
}

// ---- the list --------------------------------------------------------------

TStyleList::TStyleList(bool AUseQuirksMode) : FUseQuirksMode(AUseQuirksMode) {}

TStyleList::~TStyleList() = default;

bool TStyleList::Find(std::u16string_view Key, int& Index) const {
    // FFound is keyed by the exact text, so "DIV" and "div" are remembered separately even though
    // they find the same entry.
    std::u16string key(Key);
    if (const auto found = FFound.find(key); found != FFound.end()) {
        Index = found->second.first;
        return found->second.second;
    }
    auto it = std::lower_bound(FItems.begin(), FItems.end(), Key,
                               [](const auto& e, std::u16string_view k) { return CompareStyleKeys(e.Key, k) < 0; });
    // Index is the position of the first key not below Key: where Key would be inserted when it is
    // absent.
    Index = int(it - FItems.begin());
    const bool there = it != FItems.end() && CompareStyleKeys(it->Key, Key) == 0;
    // A page asking for ever new keys (classes by the thousand) does not grow it without end.
    if (FFound.size() >= MaxFoundKeys) FFound.clear();
    FFound.emplace(std::move(key), std::make_pair(Index, there));
    return there;
}

TProperties* TStyleList::Lookup(std::u16string_view Key) const {
    int i;
    // Returns the first of several equal keys.
    return Find(Key, i) ? Objects(i) : nullptr;
}

int TStyleList::AddObject(std::u16string S, std::unique_ptr<TProperties> AObject) {
    // upper_bound puts S after any equal keys, so rules read later for the same key come later in
    // the list.
    auto it = std::upper_bound(FItems.begin(), FItems.end(), std::u16string_view(S),
                               [](std::u16string_view k, const auto& e) { return CompareStyleKeys(k, e.Key) < 0; });
    // The tag and default point size are set here, overriding whatever the caller put in the set.
    AObject->PropTag = S;
    AObject->SetDefPointSize(FDefPointSize);
    // Every remembered index after the insertion point would be off by one, so all answers are
    // dropped.
    FFound.clear();
    it = FItems.insert(it, Entry{std::move(S), std::move(AObject), nullptr});
    return int(it - FItems.begin());
}

const std::vector<ThtSelectorPart>& TStyleList::SelectorParts(int Index) const {
    // at() throws std::out_of_range for a bad index. Parts is mutable, so it can be split once and
    // kept even through a const list.
    const Entry& e = FItems.at(size_t(Index));
    if (!e.Parts) e.Parts = std::make_unique<std::vector<ThtSelectorPart>>(SplitSelectorKey(e.Key));
    return *e.Parts;
}

std::vector<ThtSelectorPart> SplitSelectorKey(std::u16string_view Key) {
    constexpr int MaxSelectorParts = 20;
    std::vector<std::u16string> texts;
    std::u16string rest = trim(Key);
    while (!rest.empty()) {
        // The 20th part takes the whole remaining text, blanks included, so a key never yields
        // more than 20 parts.
        if (int(texts.size()) == MaxSelectorParts - 1) {
            texts.push_back(rest);
            break;
        }
        const size_t blank = rest.find(u' ');
        texts.push_back(rest.substr(0, blank));
        rest = blank == std::u16string::npos ? std::u16string() : trim(rest.substr(blank + 1));
    }
    // The second text starts with the digit run of ancestor count and sequence number; removing it
    // leaves the first ancestor, as "20000000052ul>" becomes "ul>".
    if (texts.size() >= 2) {
        size_t d = 0;
        while (d < texts[1].size() && isDigit(texts[1][d])) ++d;
        texts[1].erase(0, d);
    }
    std::vector<ThtSelectorPart> parts(texts.size());
    for (size_t k = 0; k < texts.size(); ++k) {
        std::u16string t = texts[k];
        // A '>' on part k means part k−1, the part nearer the subject, needs part k as its direct
        // parent.
        if (k >= 1 && t.find(u'>') != std::u16string::npos) {
            parts[k - 1].Child = true;
            std::erase(t, u'>');
        }
        ThtSelectorPart& p = parts[k];
        // The pieces are cut from the end in the canonical order pseudo, id, class: "a.x#y:hover"
        // gives Pseudo "hover", ID "y", Class "x" and Element "a". Text not in that order splits
        // differently ("a#y.x" gives ID "y.x" and no class), and several classes stay in one Class
        // such as "a.b".
        if (const size_t c = t.find(u':'); c != std::u16string::npos) {
            p.Pseudo = t.substr(c + 1);
            t.erase(c);
        }
        if (const size_t h = t.find(u'#'); h != std::u16string::npos) {
            p.ID = t.substr(h + 1);
            t.erase(h);
        }
        if (const size_t d = t.find(u'.'); d != std::u16string::npos) {
            p.Class = t.substr(d + 1);
            t.erase(d);
        }
        p.Element = t;
    }
    return parts;
}

void TStyleList::Clear() {
    FItems.clear();
    FFound.clear();
    FDefProp = nullptr;
    // 10 is also SeqNo's initial value, so a cleared list numbers rules as a new one does.
    SeqNo = 10;
}

// The base list ignores the request; the header leaves acting on it to the document's list.
void TStyleList::SetLinksActive(bool) {}

std::u16string TStyleList::GetSeqNo() {
    char buf[32];
    // The precision pads with zeros to SeqNoDigits digits (10 becomes "0000000010"), and the
    // number is post-incremented for the next rule.
    std::snprintf(buf, sizeof buf, "%.*d", SeqNoDigits, SeqNo++);
    return fromUtf8(buf);
}

// The returned pointer stays owned by the list.
TProperties* TStyleList::NewEntry(std::u16string_view Key, bool Quirks) {
    auto p = std::make_unique<TProperties>(Quirks);
    TProperties* raw = p.get();
    AddObject(std::u16string(Key), std::move(p));
    return raw;
}

void TStyleList::AddModifyProp(std::u16string_view Selector, std::u16string_view Prop, std::u16string_view Value) {
    ThtPropertyIndex index;
    // Unknown names and indices at or past StoredPropCount are dropped without a trace.
    if (!TryStrToPropIndex(Prop, index) || index >= StoredPropCount) return;
    TProperties* entry = Lookup(Selector);
    std::unique_ptr<TProperties> created;
    // A selector with no entry gets a new set. It joins the list only after the declaration is
    // set, and AddObject then sets its tag.
    if (!entry) {
        created = std::make_unique<TProperties>();
        created->SetDefPointSize(FDefPointSize);
        entry = created.get();
    }
    // A link colour also reaches the states that follow it: ":link" recolours the default
    // "::hover" and "::visited" entries, and ":visited" recolours "::hover". The ModifyLinkColor
    // calls come before the declaration itself is stored.
    if (index == Color) {
        TColor c;
        if (TryTextToColor(Value, false, c)) {
            if (Selector == u":link") {
                ModifyLinkColor(u"hover", c);
                ModifyLinkColor(u"visited", c);
            } else if (Selector == u":visited") {
                ModifyLinkColor(u"hover", c);
            }
        }
    }
    entry->SetDeclaration(index, Value);
    if (created) AddObject(std::u16string(Selector), std::move(created));
    if (Selector.find(u":hover") != std::u16string_view::npos) SetLinksActive(true);
    // A rule for "a" is repeated on the default link entry, so plain links take it too.
    if (Selector == u"a") AddModifyProp(u"::link", Prop, Value);
    // This runs after the body's colour is stored, so the cells copy the new value.
    if (FUseQuirksMode && Selector == u"body" && index == Color) FixupTableColor(*entry);
}

TProperties* TStyleList::AddDuplicate(std::u16string_view Tag, const TProperties& Prop) {
    // The copy joins Prop's stack but takes this list's quirks mode.
    auto p = std::make_unique<TProperties>(Prop.PropStack, FUseQuirksMode);
    p->Copy(Prop);
    TProperties* raw = p.get();
    AddObject(std::u16string(Tag), std::move(p));
    return raw;
}

void TStyleList::ModifyLinkColor(std::u16string_view Pseudo, TColor AColor) {
    // Nothing happens when the "::" entry is absent. The colour is stored as an int64_t.
    if (TProperties* p = Lookup(u"::" + std::u16string(Pseudo))) p->Props[Color] = int64_t(AColor);
}

void TStyleList::FixupTableColor(const TProperties& BodyProp) {
    static const ThtPropertyIndex borderColors[] = {BorderTopColor, BorderRightColor, BorderBottomColor,
                                                    BorderLeftColor};
    // The table takes the body's font size, style, weight and variant, its colour and the four
    // border colours. td and th take only the colour and border colours, and any of the three
    // entries that is missing is skipped.
    if (TProperties* table = Lookup(u"table")) {
        for (ThtPropertyIndex i : {FontSize, FontStyle, FontWeight, FontVariant, Color})
            table->Props[i] = BodyProp.Props[i];
        for (ThtPropertyIndex i : borderColors) table->Props[i] = BodyProp.Props[i];
    }
    for (const char16_t* cell : {u"td", u"th"})
        if (TProperties* p = Lookup(cell)) {
            p->Props[Color] = BodyProp.Props[Color];
            for (ThtPropertyIndex i : borderColors) p->Props[i] = BodyProp.Props[i];
        }
}

namespace {

// What the default sheet is built from: the settings, the list's quirks
// mode and the two switches of the platform that its values read.
struct TDefaultSheetKey {
    std::u16string FontName, PreFontName;
    double PointSize;
    TColor Color, Hotspot, VisitedColor, ActiveColor;
    bool LinkUnderline;
    int CodePage, CharSet, MarginHeight, MarginWidth;
    bool Quirks;
    int32_t Palette;
    bool Win95;
    // PointSize is compared as an exact double.
    bool operator==(const TDefaultSheetKey&) const = default;
};

// The default sheets built last, one per key (the viewer loads most pages
// with the same settings, in one or both modes). They never change once
// built: lists copy their entries.
class TDefaultSheets {
public:
    // At most MaxSheets keys are searched one by one. A hit moves to the front, and a miss builds
    // the sheet, drops the back entry (the least recently asked) and puts the new one first. Build
    // runs with FLock held, so other callers wait for it, and it must not come back into Get.
    template <class BuildFn> std::shared_ptr<const TStyleList> Get(const TDefaultSheetKey& Key, BuildFn Build) {
        std::lock_guard<std::mutex> guard(FLock);
        for (auto it = FSheets.begin(); it != FSheets.end(); ++it)
            if (it->first == Key) {
                std::rotate(FSheets.begin(), it, it + 1);  // the latest first
                return FSheets.front().second;
            }
        std::shared_ptr<const TStyleList> made = Build();
        if (FSheets.size() >= MaxSheets) FSheets.pop_back();
        FSheets.insert(FSheets.begin(), {Key, made});
        return made;
    }

private:
    static constexpr size_t MaxSheets = 4;
    std::mutex FLock;
    std::vector<std::pair<TDefaultSheetKey, std::shared_ptr<const TStyleList>>> FSheets;
};

TDefaultSheets& defaultSheets() {
    static auto* sheets = new TDefaultSheets;  // outlives every list, whatever the order of exit
    return *sheets;
}

}  // namespace

void TStyleList::Initialize(std::u16string_view FontName, std::u16string_view PreFontName, double PointSize,
                            TColor AColor, TColor AHotspot, TColor AVisitedColor, TColor AActiveColor,
                            bool LinkUnderline, int ACodePage, int ACharSet, int MarginHeight, int MarginWidth) {
    // The list is emptied first: CopyEntries appends without sorting, so it needs an empty list
    // and a sorted source.
    Clear();
    FDefPointSize = PointSize;
    const TDefaultSheetKey key{std::u16string(FontName),
                               std::u16string(PreFontName),
                               PointSize,
                               AColor,
                               AHotspot,
                               AVisitedColor,
                               AActiveColor,
                               LinkUnderline,
                               ACodePage,
                               ACharSet,
                               MarginHeight,
                               MarginWidth,
                               FUseQuirksMode,
                               ColorPaletteFlag(),
                               IsWin95};
    // The lambda runs inside Get before it returns, so its captures by reference stay valid.
    const std::shared_ptr<const TStyleList> sheet = defaultSheets().Get(key, [&] {
        auto made = std::make_shared<TStyleList>(FUseQuirksMode);
        // Set before building, because AddObject gives each new entry the list's default point
        // size.
        made->FDefPointSize = PointSize;
        made->BuildDefaultSheet(FontName, PreFontName, PointSize, AColor, AHotspot, AVisitedColor, AActiveColor,
                                LinkUnderline, ACodePage, ACharSet, MarginHeight, MarginWidth);
        return made;
    });
    CopyEntries(*sheet);
}

void TStyleList::CopyEntries(const TStyleList& From) {
    FFound.clear();
    FItems.reserve(FItems.size() + From.FItems.size());
    for (const Entry& e : From.FItems) {
        // Each entry is a deep copy, so a page changing its entries leaves the cached sheet as it
        // was. Parts is left empty and split again on first use.
        FItems.push_back(Entry{e.Key, TProperties::CreateCopy(*e.Props), nullptr});
        // FDefProp has to point at this list's copy, not into the shared sheet.
        if (e.Props.get() == From.FDefProp) FDefProp = FItems.back().Props.get();
    }
    SeqNo = From.SeqNo;
}

void TStyleList::BuildDefaultSheet(std::u16string_view FontName, std::u16string_view PreFontName, double PointSize,
                                   TColor AColor, TColor AHotspot, TColor AVisitedColor, TColor AActiveColor,
                                   bool LinkUnderline, int ACodePage, int ACharSet, int MarginHeight, int MarginWidth) {
    AddDefaultEntry(FontName, PointSize, AColor, ACodePage, ACharSet, MarginHeight, MarginWidth);
    // In quirks mode "table" and "th" come only from here; otherwise only from AddPhraseEntries.
    // Each key gets one entry either way.
    if (FUseQuirksMode) AddQuirksTableEntries(PointSize, AColor);
    AddLinkEntries(AHotspot, AVisitedColor, AActiveColor, LinkUnderline);
    AddBlockEntries(PreFontName, PointSize);
    AddPhraseEntries(PreFontName);
    AddFormControlEntries(PreFontName, AColor);
    AddRuleHeadingAndMarkEntries();
}

void TStyleList::AddDefaultEntry(std::u16string_view FontName, double PointSize, TColor AColor, int ACodePage,
                                 int ACharSet, int MarginHeight, int MarginWidth) {
    const bool q = FUseQuirksMode;
    TProperties* p = NewEntry(u"default", q);
    p->Props[FontFamily] = text(FontName);
    p->DefFontname = std::u16string(FontName);
    // Stored as a whole number via roundEven, unlike the other point sizes this sheet stores as
    // doubles.
    p->Props[FontSize] = int64_t(roundEven(PointSize));
    p->Props[FontStyle] = text(u"none");
    p->Props[FontWeight] = text(u"normal");
    p->Props[TextAlign] = text(u"left");
    p->Props[TextDecoration] = text(u"none");
    p->Props[TextTransform] = int64_t(txNone);
    p->Props[WordWrap] = text(u"normal");
    p->Props[piWhiteSpace] = text(u"normal");
    p->Props[FontVariant] = text(u"normal");
    p->Props[Color] = int64_t(AColor);
    p->Props[MarginTop] = int64_t(MarginHeight);
    p->Props[MarginRight] = int64_t(MarginWidth);
    p->Props[MarginBottom] = int64_t(MarginHeight);
    p->Props[MarginLeft] = int64_t(MarginWidth);
    p->Props[Visibility] = int64_t(viVisible);
    p->Props[LetterSpacing] = int64_t(0);
    p->Props[BoxSizing] = int64_t(0);
    p->SetCodePage(ACodePage);
    p->SetCharSet(ACharSet);
    // DefProp points into FItems and stays valid until Clear.
    FDefProp = p;
}

// Quirks mode: cells and tables start from the default font and colour.
void TStyleList::AddQuirksTableEntries(double PointSize, TColor AColor) {
    const bool q = true;
    TProperties* p = NewEntry(u"td", q);
    p->Props[FontSize] = PointSize;
    p->Props[FontStyle] = text(u"none");
    p->Props[FontWeight] = text(u"normal");
    p->Props[Color] = int64_t(AColor);
    // "table" is an unchanged copy of "td". p is then moved to the "th" copy, so only th is made
    // bold.
    AddDuplicate(u"table", *p);
    p = AddDuplicate(u"th", *p);
    p->Props[FontWeight] = text(u"bold");
}

void TStyleList::AddLinkEntries(TColor AHotspot, TColor AVisitedColor, TColor AActiveColor, bool LinkUnderline) {
    const bool q = FUseQuirksMode;
    const int32_t pal = ColorPaletteFlag();
    TProperties* p = NewEntry(u"::link", q);
    // The palette flag is OR'd into each link colour, which is why it is part of the sheet's key.
    p->Props[Color] = int64_t(AHotspot | pal);
    p->Props[TextDecoration] = text(LinkUnderline ? u"underline" : u"none");
    NewEntry(u"::visited", q)->Props[Color] = int64_t(AVisitedColor | pal);
    NewEntry(u"::hover", q)->Props[Color] = int64_t(AActiveColor | pal);
    // "null" is an entry with no values set.
    NewEntry(u"null", q);
}

void TStyleList::AddBlockEntries(std::u16string_view PreFontName, double PointSize) {
    const bool q = FUseQuirksMode;
    TProperties* p = NewEntry(u"pre", q);
    p->Props[FontFamily] = text(PreFontName);
    // Five sixths of the point size: 12 gives 10.
    p->Props[FontSize] = PointSize * 10 / 12;
    p->Props[FontStyle] = text(u"none");
    p->Props[FontWeight] = text(u"normal");
    p->Props[TextDecoration] = text(u"none");
    p->Props[piWhiteSpace] = text(u"pre");

    p = NewEntry(u"p", q);
    p->Props[MarginTop] = int64_t(DefaultParagraphSpace);
    p->Props[MarginBottom] = int64_t(DefaultParagraphSpace);
    // Subject "p" with ancestor "pre" once SplitSelectorKey strips the digit run: a paragraph
    // inside pre gets no top margin.
    NewEntry(u"p 11pre", q)->Props[MarginTop] = int64_t(0);

    for (const char16_t* list : {u"ul", u"ol", u"menu", u"dir"}) {
        p = NewEntry(list, q);
        p->Props[ListStyleType] = text(u"blank");
        p->Props[MarginTop] = int64_t(DefaultParagraphSpace);
        p->Props[MarginBottom] = int64_t(DefaultParagraphSpace);
        // The left margin is left to AutoSentinel; the 40 of indent comes from padding.
        p->Props[MarginLeft] = int64_t(AutoSentinel);
        p->Props[PaddingLeft] = int64_t(40);
    }
    p = NewEntry(u"dl", q);
    p->Props[ListStyleType] = text(u"none");
    p->Props[MarginTop] = p->Props[MarginBottom] = p->Props[MarginLeft] = int64_t(0);
    p = NewEntry(u"dd", q);
    p->Props[MarginTop] = p->Props[MarginBottom] = int64_t(0);
    p->Props[MarginLeft] = int64_t(40);
    p = NewEntry(u"blockquote", q);
    p->Props[MarginTop] = int64_t(DefaultParagraphSpace);
    p->Props[MarginBottom] = int64_t(14);
    p->Props[MarginLeft] = int64_t(40);
}

void TStyleList::AddPhraseEntries(std::u16string_view PreFontName) {
    const bool q = FUseQuirksMode;
    TProperties* p = NewEntry(u"code", q);
    p->Props[FontFamily] = text(PreFontName);
    p->Props[FontSize] = text(u"0.83em");
    // Each copy is made from "code" after its font is set, so tt, kbd and samp carry the same
    // family and size.
    for (const char16_t* d : {u"tt", u"kbd", u"samp"}) AddDuplicate(d, *p);
    p = NewEntry(u"b", q);
    p->Props[FontWeight] = text(u"bold");
    AddDuplicate(u"strong", *p);
    // In standards mode th starts as a copy of "b", so it is bold.
    if (!q) {
        AddDuplicate(u"th", *p);
        NewEntry(u"table", false)->Props[TextAlign] = text(u"none");
    }

    p = NewEntry(u"sup", q);
    p->Props[FontSize] = text(u"0.83em");
    p->Props[VerticalAlign] = text(u"super");
    p = NewEntry(u"sub", q);
    p->Props[FontSize] = text(u"0.83em");
    p->Props[VerticalAlign] = text(u"sub");
    NewEntry(u"big", q)->Props[FontSize] = text(u"1.17em");
    NewEntry(u"small", q)->Props[FontSize] = text(u"0.83em");

    p = NewEntry(u"i", q);
    p->Props[FontStyle] = text(u"italic");
    // em, cite, var, dfn and address all become italic copies of "i".
    for (const char16_t* d : {u"em", u"cite", u"var", u"dfn", u"address"}) AddDuplicate(d, *p);
    p = NewEntry(u"u", q);
    p->Props[TextDecoration] = text(u"underline");
    AddDuplicate(u"ins", *p);
    p = NewEntry(u"s", q);
    p->Props[TextDecoration] = text(u"line-through");
    for (const char16_t* d : {u"strike", u"del"}) AddDuplicate(d, *p);
    p = NewEntry(u"center", q);
    p->Props[TextAlign] = text(u"center");
    AddDuplicate(u"caption", *p);
}

void TStyleList::AddFormControlEntries(std::u16string_view PreFontName, TColor AColor) {
    const bool q = FUseQuirksMode;
    TProperties* p = NewEntry(u"input", q);
    p->Props[FontFamily] = text(u"Arial Unicode MS, Arial");
    p->Props[FontSize] = text(u"10pt");
    p->Props[FontStyle] = text(u"none");
    p->Props[FontWeight] = text(u"normal");
    p->Props[TextAlign] = text(u"left");
    p->Props[TextDecoration] = text(u"none");
    p->Props[Color] = int64_t(AColor);
    AddDuplicate(u"select", *p);
    // The textarea font reads IsWin95, which is why the sheet's key includes it.
    AddDuplicate(u"textarea", *p)->Props[FontFamily] = IsWin95 ? text(u"Arial Unicode MS, Arial") : text(PreFontName);
}

void TStyleList::AddRuleHeadingAndMarkEntries() {
    const bool q = FUseQuirksMode;
    TProperties* p = NewEntry(u"hr", q);
    p->Props[MarginTop] = int64_t(10);
    p->Props[MarginRight] = int64_t(0);
    p->Props[MarginBottom] = int64_t(10);
    p->Props[MarginLeft] = int64_t(0);

    const char16_t* sizes[] = {u"2em", u"1.5em", u"1.17em", u"1em", u"1em", u"1em"};
    const char16_t* margins[] = {u"", u"", u"", u"1.67em", u"1.5em", u"1.12em"};
    for (int h = 0; h < 6; ++h) {
        // The key is "h" followed by the digit '1' + h, so h1 to h6.
        const char16_t tag[] = {u'h', char16_t(u'1' + h), 0};
        p = NewEntry(tag, q);
        p->Props[FontSize] = text(sizes[h]);
        // h1 to h3 take 19 as a number, and h4 to h6 take the em text of margins.
        const ThtVariant m = h < 3 ? ThtVariant(int64_t(19)) : text(margins[h]);
        p->Props[MarginTop] = m;
        p->Props[MarginBottom] = m;
        p->Props[FontWeight] = text(u"bolder");
    }

    // mark is always made as a standards-mode set, whatever the list's mode.
    p = NewEntry(u"mark", false);
    p->Props[FontStyle] = text(u"none");
    p->Props[BackgroundColor] = int64_t(0x00FFFF);
    p->Props[Color] = int64_t(0);

    p = NewEntry(u"abbr", q);
    p->Props[BorderBottomStyle] = text(u"dotted");
    p->Props[BorderBottomWidth] = text(u"1px");
    AddDuplicate(u"acronym", *p);
}

// ---- the stack -----------------------------------------------------------

TProperties* TPropStack::Add(std::unique_ptr<TProperties> P) {
    // The returned pointer stays owned by the stack.
    FItems.push_back(std::move(P));
    return FItems.back().get();
}

TProperties* TPropStack::Insert(int Index, std::unique_ptr<TProperties> P) {
    // An out-of-range index is clamped: −3 inserts first, Count() + 5 inserts last.
    Index = std::clamp(Index, 0, Count());
    return FItems.insert(FItems.begin() + Index, std::move(P))->get();
}

std::unique_ptr<TProperties> TPropStack::NewSet(bool AUseQuirksMode) {
    if (FSpares.empty()) return std::make_unique<TProperties>(this, AUseQuirksMode);
    std::unique_ptr<TProperties> set = std::move(FSpares.back());
    FSpares.pop_back();
    // Renew makes the reused set match a fresh one for this stack and mode.
    set->Renew(this, AUseQuirksMode);
    return set;
}

void TPropStack::Delete(int Index) {
    // An index out of range is ignored.
    if (Index < 0 || Index >= Count()) return;
    std::unique_ptr<TProperties> set = std::move(FItems[size_t(Index)]);
    FItems.erase(FItems.begin() + Index);
    // At most MaxSpares sets are kept; any more are destroyed here.
    if (FSpares.size() < MaxSpares) FSpares.push_back(std::move(set));
}

void TPropStack::Clear() {
    FItems.clear();
    // Kept spares go too, so nothing of the old page's sets survives.
    FSpares.clear();
}
