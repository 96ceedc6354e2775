// Laid-out nodes keep the values they were made with. Most elements of a
// page hold the same values as many others (every paragraph of a long text,
// every cell of a column), so nodes share one copy of each distinct set
// instead of keeping their own: a page of many elements costs one set per
// kind of element, not one per element.
#include <functional>
#include <mutex>
#include <unordered_map>

#include "html/text/Fonts.h"
#include "html/text/Properties.h"

namespace {

size_t mix(size_t Seed, size_t V) { return Seed ^ (V + 0x9e3779b97f4a7c15ull + (Seed << 6) + (Seed >> 2)); }

size_t hashOf(const ThtVariant& V) {
    size_t h = V.index();
    if (const auto* i = std::get_if<int64_t>(&V)) return mix(h, std::hash<int64_t>()(*i));
    if (const auto* d = std::get_if<double>(&V)) return mix(h, std::hash<double>()(*d));
    if (const auto* s = std::get_if<std::u16string>(&V)) return mix(h, std::hash<std::u16string>()(*s));
    return h;
}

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

// The shared sets, by the hash of their values; a set goes when its last node does.
struct SharedSets {
    std::mutex Lock;
    std::unordered_multimap<size_t, std::weak_ptr<TProperties>> Sets;
    size_t PurgeAt = 1024;
};

SharedSets& sharedSets() {
    static SharedSets* sets = new SharedSets;  // outlives every node, whatever the order of exit
    return *sets;
}

}  // namespace

size_t TProperties::NodeValuesHash() const {
    size_t h = std::hash<std::u16string>()(PropTag);
    for (const std::u16string* s : {&PropClass, &PropID, &PropPseudo, &PropTitle, &DefFontname})
        h = mix(h, std::hash<std::u16string>()(*s));
    h = mix(h, size_t(PropSym));
    for (size_t i = 0; i < Props.size(); ++i) h = mix(h, hashOf(Props[i]));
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
    const size_t hash = P.NodeValuesHash();
    SharedSets& shared = sharedSets();
    std::lock_guard<std::mutex> guard(shared.Lock);
    auto [first, last] = shared.Sets.equal_range(hash);
    for (auto it = first; it != last; ++it)
        if (std::shared_ptr<TProperties> set = it->second.lock(); set && SameNodeValues(*set, P)) return set;
    std::shared_ptr<TProperties> copy(CreateCopy(P).release());
    copy->PropStack = nullptr;
    copy->PropStyle = nullptr;
    copy->PropSym = P.PropSym;
    if (shared.Sets.size() >= shared.PurgeAt) {
        for (auto it = shared.Sets.begin(); it != shared.Sets.end();)
            it = it->second.expired() ? shared.Sets.erase(it) : std::next(it);
        shared.PurgeAt = std::max<size_t>(1024, shared.Sets.size() * 2);
    }
    shared.Sets.emplace(hash, copy);
    return copy;
}
