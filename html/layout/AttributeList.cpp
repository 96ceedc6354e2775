/*
 * Holds a tag's attributes and derives its id, title, class and style from them. Find returns the
 * first attribute with a given symbol and serves every accessor. TheID caches its result in SaveID
 * and TheStyle in Prop; Clear resets both along with the items.
 */
#include "html/layout/AttributeList.h"

#include <cmath>

#include "html/text/HtmlText.h"
#include "html/text/Properties.h"
#include "html/text/StyleList.h"
#include "html/text/StyleParser.h"

using namespace htmltext;

// Value truncates toward zero and clamps to the int32 range, e.g. 2.9 gives 2 and -2.9 gives -2,
// while DblValue keeps the exact number.
TAttribute::TAttribute(TAttrSymb ASym, double AValue, std::u16string NameStr, std::u16string ValueStr, int ACodePage)
    : Which(ASym), WhichName(std::move(NameStr)), Value(clampToInt32(std::trunc(AValue))), DblValue(AValue),
      Name(std::move(ValueStr)), CodePage(ACodePage) {}

TAttributeList::~TAttributeList() = default;

std::unique_ptr<TAttributeList> TAttributeList::CreateCopy(const TAttributeList& ASource) {
    auto copy = std::make_unique<TAttributeList>();
    // Each attribute is copied, so the new list holds its own items; its id and style caches start
    // empty.
    for (int i = 0; i < ASource.Count(); ++i) copy->Add(TAttribute::CreateCopy(*ASource.Items(i)));
    return copy;
}

bool TAttributeList::Find(TAttrSymb Sy, TAttribute*& T) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Which == Sy) {
            T = Items(i);
            return true;
        }
    return false;
}

void TAttributeList::Clear() {
    TFreeList<TAttribute>::Clear();
    SaveID.clear();
    Prop.reset();  // it was the style of the tag that is gone (sets that keep it share it)
}

std::unique_ptr<TCStringList> TAttributeList::CreateStringList() const {
    auto list = std::make_unique<TCStringList>();
    for (int i = 0; i < Count(); ++i) list->add(toUtf8(Items(i)->WhichName + u"=" + Items(i)->Name).c_str());
    return list;
}

std::u16string TAttributeList::TheID() {
    // An empty id is not cached, so for a tag without an id the list is searched again on each
    // call.
    if (!SaveID.empty()) return SaveID;
    TAttribute* a = nullptr;
    if (Find(IDSy, a)) SaveID = lower(a->Name);
    return SaveID;
}

std::u16string TAttributeList::TheTitle() const {
    TAttribute* a = nullptr;
    return Find(TitleSy, a) ? a->Name : std::u16string();
}

std::u16string TAttributeList::TheClass() const {
    TAttribute* a = nullptr;
    if (!Find(ClassSy, a)) return {};
    std::u16string s = lower(trim(a->Name));
    if (s.find(u' ') == std::u16string::npos) return s;
    std::u16string dotted;
    // Splits on blanks and trims after each piece, so runs of blanks give no empty names: "B  a"
    // becomes ".b.a" before SortSelectorItems orders the names, and the leading dot is dropped on
    // return.
    while (!s.empty()) {
        const size_t blank = s.find(u' ');
        dotted += u'.';
        dotted.append(s, 0, blank);
        s = blank == std::u16string::npos ? std::u16string() : trim(s.substr(blank + 1));
    }
    const std::u16string sorted = SortSelectorItems(dotted);
    return sorted.empty() ? sorted : sorted.substr(1);
}

std::shared_ptr<const TProperties> TAttributeList::TheStyle() {
    if (Prop) return Prop;
    TAttribute* a = nullptr;
    // Without a style attribute the result is null and nothing is cached; otherwise the parsed
    // properties are kept in Prop and shared by every later call.
    if (!Find(StyleAttrSy, a)) return nullptr;
    auto parsed = std::make_shared<TProperties>();
    ParseStyleAttributeText(a->Name, *parsed);
    Prop = std::move(parsed);
    return Prop;
}
