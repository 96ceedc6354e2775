/*
 * Builds sorted look-up lists of entities, element names and attribute names from the row tables
 * included above, each made once on first use. TSymbolList sorts pointers to the rows by name and
 * keeps a parallel vector of names for binary search. A lazily built index maps each element's
 * start and end symbols to the element's position in the sorted list and to its lower-cased name.
 * With that index, the symbol functions answer without searching.
 */
#include "html/text/HtmlSymbols.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

#define ZRX_SYMBOL_ROWS
#include "html/text/HtmlSymbolTables.inc"
#undef ZRX_SYMBOL_ROWS

// The vector points into the static tables, which outlive every list.
template <class Row, size_t N> std::vector<const Row*> pointersTo(const Row (&rows)[N]) {
    std::vector<const Row*> out;
    out.reserve(N);
    for (const Row& r : rows) out.push_back(&r);
    return out;
}

struct ElementIndex {
    std::array<int, ElemSymbCount> index;
    std::array<std::u16string, ElemSymbCount> names;
};

// Symbols with no row keep index -1 and an empty name, and lower-casing touches ASCII letters
// only. When rows share a symbol, the later row in the sorted list wins. A row whose EndSym is
// CommandSy registers only its start symbol.
const ElementIndex& elementIndex() {
    static const ElementIndex idx = [] {
        ElementIndex e;
        e.index.fill(-1);
        const auto& list = ElementNames();
        for (int i = 0; i < list.Count(); ++i) {
            const TResWord* r = list.Objects(i);
            std::u16string lower(r->Name);
            for (auto& c : lower)
                if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
            e.index[r->Symbol] = i;
            e.names[r->Symbol] = lower;
            if (r->EndSym != CommandSy) {
                e.index[r->EndSym] = i;
                e.names[r->EndSym] = lower;
            }
        }
        return e;
    }();
    return idx;
}

}  // namespace

template <class Row> TSymbolList<Row>::TSymbolList(std::vector<const Row*> rows) : FRows(std::move(rows)) {
    // The stable sort keeps table order among equal names, so Find lands on the first of them.
    std::stable_sort(FRows.begin(), FRows.end(),
                     [](const Row* a, const Row* b) { return std::u16string_view(a->Name) < b->Name; });
    FNames.reserve(FRows.size());
    for (const Row* r : FRows) FNames.emplace_back(r->Name);
}

// Index gets the insertion position even when Name is absent.
template <class Row> bool TSymbolList<Row>::Find(std::u16string_view Name, int& Index) const {
    auto it = std::lower_bound(FNames.begin(), FNames.end(), Name);
    Index = int(it - FNames.begin());
    return it != FNames.end() && Name == *it;
}

template class TSymbolList<TEntity>;
template class TSymbolList<TResWord>;
template class TSymbolList<TSymbolRec>;

const TSymbolList<TEntity>& Entities() {
    static const TSymbolList<TEntity> list(pointersTo(EntityRows));
    return list;
}

const TSymbolList<TResWord>& ElementNames() {
    static const TSymbolList<TResWord> list(pointersTo(ElementRows));
    return list;
}

const TSymbolList<TSymbolRec>& AttributeNames() {
    static const TSymbolList<TSymbolRec> list(pointersTo(AttributeRows));
    return list;
}

// A symbol at or past ElemSymbCount answers -1 without building the index.
int ElementSymbolIndex(TElemSymb Sym) { return Sym < ElemSymbCount ? elementIndex().index[Sym] : -1; }

const std::u16string& ElementSymbolName(TElemSymb Sym) {
    static const std::u16string none;
    return Sym < ElemSymbCount ? elementIndex().names[Sym] : none;
}

// A symbol with no element answers CommandSy.
TElemSymb ElementStartSymbol(TElemSymb Sym) {
    const int i = ElementSymbolIndex(Sym);
    return i < 0 ? CommandSy : ElementNames().Objects(i)->Symbol;
}

TElemSymb ElementEndSymbol(TElemSymb Sym) {
    const int i = ElementSymbolIndex(Sym);
    return i < 0 ? CommandSy : ElementNames().Objects(i)->EndSym;
}
