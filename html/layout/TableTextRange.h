#pragma once
// The cells of a table whose text can reach a range of document places.
// Cells take their places in the text row by row, each row's left to right
// (the order the table lays them out in), so a range in a long table needs
// only its own rows: halving finds the last row that starts at or before
// the range, and the walk stops at the first cell that starts after it.
#include <cstdint>

#include "html/layout/Cells.h"
#include "html/layout/Tables.h"

namespace tabletext {

// The cell in a slot, null for an empty place.
inline TCellObjCell* CellAt(const TCellList& Row, int Slot) {
    const TCellObjBase* slot = Row.Items(Slot);
    return slot ? slot->GetCell() : nullptr;
}

// Where the text of a row starts: that of its first cell laid out. A cell
// without sections is never laid out and has no place of its own, nor has
// a row of only such cells.
inline bool RowStart(const TCellList* Row, int32_t& At) {
    if (!Row) return false;
    for (int j = 0; j < Row->Count(); ++j)
        if (const TCellObjCell* cell = CellAt(*Row, j); cell && cell->Count() > 0) {
            At = cell->StartCurs;
            return true;
        }
    return false;
}

// Calls F (TCellBasic&, answering true to stop) for the cells of Table from
// the last row that starts at or before From, in their order, until a cell
// laid out at or after Until. Every cell whose text reaches [From, Until)
// is among them. Answers whether F stopped the walk.
template <class F> bool ForCellsReaching(const THtmlTable& Table, int32_t From, int32_t Until, F f) {
    const TRowList& rows = Table.Rows;
    const int n = rows.Count();
    int first = 0;
    for (int lo = 0, hi = n; lo < hi;) {
        const int mid = lo + (hi - lo) / 2;
        int k = mid;
        int32_t at = 0;
        while (k < hi && !RowStart(rows.Items(k), at)) ++k;
        if (k < hi && at <= From) {
            first = k;
            lo = k + 1;
        } else {
            hi = mid;
        }
    }
    for (int r = first; r < n; ++r) {
        const TCellList* row = rows.Items(r);
        if (!row) continue;
        for (int j = 0; j < row->Count(); ++j) {
            TCellObjCell* cell = CellAt(*row, j);
            if (!cell) continue;
            if (cell->Count() > 0 && cell->StartCurs >= Until) return false;
            if (f(static_cast<TCellBasic&>(*cell))) return true;
        }
    }
    return false;
}

}  // namespace tabletext
