// Laid-out nodes keep the values they were made with. Most elements of a
// page hold the same values as many others (every paragraph of a long text,
// every cell of a column), so nodes share one copy of each distinct set
// instead of keeping their own: a page of many elements costs one set per
// kind of element, not one per element.
#include <functional>

#include "html/text/Fonts.h"
#include "html/text/Properties.h"
#include "html/text/SharedValues.h"

namespace {

bool sameFontInfo(const ThtFontInfo& A, const ThtFontInfo& B) {
    return A.iName == B.iName && A.iSize == B.iSize && A.iStyle == B.iStyle && A.iColor == B.iColor &&
           A.ibgColor == B.ibgColor && A.iCharSet == B.iCharSet && A.iCharExtra == B.iCharExtra &&
           A.iWeight == B.iWeight;
}

bool sameLinkFonts(const TFontInfoArray* A, const TFontInfoArray* B) {
    if (!A || !B) return A == B;
    for (size_t i = 0; i < A->Ar.size(); ++i)
        if (!sameFontInfo(A->Ar[i], B->Ar[i])) return false;
    return true;
}

TSharedValuePool<TProperties>& sharedSets() {
    static auto* sets = new TSharedValuePool<TProperties>;  // outlives every node, whatever the order of exit
    return *sets;
}

}  // namespace

size_t TProperties::NodeValuesHash() const {
    size_t h = std::hash<std::u16string>()(PropTag);
    for (const std::u16string* s : {&PropClass, &PropID, &PropPseudo, &PropTitle, &DefFontname})
        h = MixHash(h, std::hash<std::u16string>()(*s));
    h = MixHash(h, size_t(PropSym));
    // Only the values that differ from a fresh set's: a value written as the
    // fresh one compares equal to one never written, so it must hash alike.
    for (size_t i = 0; i < Props.size(); ++i) {
        if (!Props.Stored(i)) continue;
        const ThtVariant& v = Props[i];
        if (!(v == ThtPropertyArray::InitialValue(i))) h = MixHash(h, MixHash(i, HashOfVariant(v)));
    }
    return h;
}

bool TProperties::SameNodeValues(const TProperties& A, const TProperties& B) {
    return A.PropSym == B.PropSym && A.InLink == B.InLink && A.FontBG == B.FontBG && A.FEmSize == B.FEmSize &&
           A.FExSize == B.FExSize && A.FDefPointSize == B.FDefPointSize && A.FUseQuirksMode == B.FUseQuirksMode &&
           A.FCharSet == B.FCharSet && A.FCodePage == B.FCodePage && A.Originals == B.Originals &&
           A.PropTag == B.PropTag && A.PropClass == B.PropClass && A.PropID == B.PropID &&
           A.PropPseudo == B.PropPseudo && A.PropTitle == B.PropTitle && A.DefFontname == B.DefFontname &&
           A.Props == B.Props && sameLinkFonts(A.FIArray.get(), B.FIArray.get()) && !A.TheFont == !B.TheFont;
}

std::shared_ptr<TProperties> TProperties::SharedNodeCopy(const TProperties& P) {
    return sharedSets().Share(P.NodeValuesHash(), P, SameNodeValues, [](const TProperties& Source) {
        std::shared_ptr<TProperties> copy(CreateCopy(Source).release());
        copy->PropStack = nullptr;
        copy->PropStyle = nullptr;
        copy->PropSym = Source.PropSym;
        return copy;
    });
}
