/*
 * Keeps a list of edge records per side and answers edge, clearance and float-placement questions
 * from them. Float records (no owner) and the current block's own records both narrow a line. Each
 * side has a lazily built prefix index: the lowest float bottom so far, the last float so far, and
 * the list of owned records. With it, look-ups binary-search past floats that have already ended
 * instead of walking every record. Appended records are indexed on the next question, while a
 * change to existing records (delete, AdjustY, Init) must invalidate the index from the first
 * record touched.
 */
#include "html/layout/FloatManager.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "html/layout/ModelTypes.h"

namespace {

// Record arithmetic in 64 bits, saturated back: open-ended records sit far
// down and must not wrap when shifted.
int32_t sat(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Where a float goes when it does not fit at Y: the nearer of the float ends
// found on the left (yl, xl) and on the right (yr, xr), or below every float
// (maxY, at fallbackX) when neither side found one. Moves Y; answers the X.
int32_t nextPlace(int32_t& Y, int32_t maxY, int32_t fallbackX, int32_t yl, int32_t xl, int32_t yr, int32_t xr) {
    // Example: Y=0, a left float end found at yl=100 (xl=0) and none on the right (yr==Y). The
    // right test fails, so Y becomes 100 and the answer is 0. When both sides find one, the
    // smaller Y wins, and the right side wins a tie.
    if (yl == Y && yr == Y) {
        Y = maxY;
        return fallbackX;
    }
    if (yl == Y || (yr != Y && yr <= yl)) {
        Y = yr;
        return xr;
    }
    Y = yl;
    return xl;
}

}  // namespace

TIndentManager::TIndentManager() = default;

void TIndentManager::Init(int32_t Lf, int32_t Wd) {
    LfEdge = Lf;
    Width = Wd;
    L.Clear();
    R.Clear();
    InvalidateIndexes(0, 0);
    LTopMin = RTopMin = 0;
    CurrentID = nullptr;
}

void TIndentManager::Reset(int32_t Lf) {
    LfEdge = Lf;
    CurrentID = nullptr;
}

const TIndentManager::SideIndex& TIndentManager::Index(const TFreeList<TIndentRec>& Side, bool Left) const {
    const int n = Side.Count();
    // A side with no records that has never been indexed gets a shared empty index, so cells
    // without floats never allocate one.
    if (!FIndex) {
        static const SideIndex Empty;
        if (n == 0) return Empty;
        FIndex = std::make_unique<SideIndexes>();
    }
    SideIndex& X = Left ? FIndex->Left : FIndex->Right;
    // Records may have been deleted since the last build. Prefixes and owned indexes that now
    // point past the valid part are dropped before the index is extended.
    if (X.Valid > n) X.Valid = n;
    X.Prefixes.resize(size_t(X.Valid));
    while (!X.Owned.empty() && X.Owned.back() >= X.Valid) X.Owned.pop_back();
    for (int i = X.Valid; i < n; ++i) {
        const TIndentRec& r = *Side.Items(i);
        const int32_t before = i > 0 ? X.Prefixes[size_t(i - 1)].MaxYB : INT32_MIN;
        const int32_t lastBefore = i > 0 ? X.Prefixes[size_t(i - 1)].LastFloatAt : -1;
        // An owned record carries the previous prefix unchanged, so MaxYB never falls as i grows
        // and FirstReaching can binary-search it. Before the first float it stays INT32_MIN.
        X.Prefixes.push_back(r.ID == nullptr ? SideIndex::Prefix{std::max(before, r.YB), i}
                                             : SideIndex::Prefix{before, lastBefore});
        if (r.ID != nullptr) X.Owned.push_back(i);
    }
    X.Valid = n;
    return X;
}

int TIndentManager::FirstReaching(const SideIndex& X, int32_t Y) {
    // Finds the first prefix whose MaxYB is above Y. Example: float bottoms 50, 80 and 120 at
    // records 0 to 2 with Y=80 give 2, because the floats ending at 50 and 80 no longer hold Y.
    // Owned records are not part of this range test; EdgeAt walks them separately.
    const auto below = [](int32_t V, const SideIndex::Prefix& P) { return V < P.MaxYB; };
    return int(std::upper_bound(X.Prefixes.begin(), X.Prefixes.end(), Y, below) - X.Prefixes.begin());
}

int TIndentManager::LastOfCurrent(const TFreeList<TIndentRec>& Side, const SideIndex& X) const {
    if (CurrentID == nullptr) return X.Prefixes.empty() ? -1 : X.Prefixes.back().LastFloatAt;
    for (auto it = X.Owned.rbegin(); it != X.Owned.rend(); ++it)
        if (Side.Items(*it)->ID == CurrentID) return *it;
    return -1;
}

bool TIndentManager::EdgeAt(const TFreeList<TIndentRec>& Side, const SideIndex& X, int32_t Y, bool Left,
                            int32_t& Edge) const {
    bool found = false;
    auto take = [&](const TIndentRec& r) {
        // Left keeps the largest X and right the smallest, so the innermost edge among the records
        // that hold Y wins.
        if (r.YT <= Y && Y < r.YB && (Left ? r.X > Edge : r.X < Edge)) {
            Edge = r.X;
            found = true;
        }
    };
    // Floats ending at or above Y are skipped; records with an owner count
    // for the current block only.
    for (int i = FirstReaching(X, Y); i < Side.Count(); ++i)
        if (Side.Items(i)->ID == nullptr) take(*Side.Items(i));
    if (CurrentID != nullptr)
        for (int i : X.Owned)
            if (Side.Items(i)->ID == CurrentID) take(*Side.Items(i));
    return found;
}

int32_t TIndentManager::LeftEdge(int32_t Y) const {
    const SideIndex& x = LeftIndex();
    int32_t edge = -2147483647;
    if (EdgeAt(L, x, Y, true, edge)) return edge;
    // Outside every record: the current block's own edge (a plain identity
    // test, so with no current block the last float record answers).
    const int last = LastOfCurrent(L, x);
    return last >= 0 ? L.Items(last)->X : 0;
}

int32_t TIndentManager::RightEdge(int32_t Y) const {
    int32_t edge = INT32_MAX;
    if (EdgeAt(R, RightIndex(), Y, false, edge)) return edge;
    // Outside every record: the width from the current block's own left
    // edge. Only a record with an owner is a block's edge: a finished left
    // float must not push later lines to the right.
    if (CurrentID != nullptr) {
        const int last = LastOfCurrent(L, LeftIndex());
        if (last >= 0) return sat(int64_t(Width) + L.Items(last)->X);
    }
    return Width;
}

TIndentRec* TIndentManager::AddLeft(int32_t YT, int32_t YB, int32_t W) {
    auto rec = std::make_unique<TIndentRec>();
    // The new float's edge is the left edge at its top plus its width. LTopMin keeps later left
    // floats from being placed above this one. Appending needs no index invalidation.
    rec->X = sat(int64_t(LeftEdge(YT)) + W);
    rec->YT = YT;
    rec->YB = YB;
    LTopMin = YT;
    return L.Add(std::move(rec));
}

TIndentRec* TIndentManager::AddRight(int32_t YT, int32_t YB, int32_t W) {
    auto rec = std::make_unique<TIndentRec>();
    rec->X = sat(int64_t(RightEdge(YT)) - W);
    rec->YT = YT;
    rec->YB = YB;
    RTopMin = YT;
    return R.Add(std::move(rec));
}

int TIndentManager::SetLeftIndent(int32_t XLeft, int32_t Y) {
    // The record belongs to the current block and is open-ended (OpenEndY), so it holds until it
    // is removed.
    return L.Add(new TIndentRec{XLeft, Y, OpenEndY, CurrentID});
}

void TIndentManager::RemoveLeft(const TIndentRec* Rec) {
    for (int i = L.Count() - 1; i >= 0; --i)
        if (L.Items(i) == Rec) return FreeLeftIndentRec(i);
}

void TIndentManager::RemoveRight(const TIndentRec* Rec) {
    for (int i = R.Count() - 1; i >= 0; --i)
        if (R.Items(i) == Rec) return FreeRightIndentRec(i);
}

int TIndentManager::SetRightIndent(int32_t XRight, int32_t Y) {
    return R.Add(new TIndentRec{XRight, Y, OpenEndY, CurrentID});
}

int32_t TIndentManager::ImageBottom() const {
    int32_t bottom = 0;
    // A side with only owned records has MaxYB INT32_MIN, so the floor of 0 answers for that side.
    for (const SideIndex* x : {&LeftIndex(), &RightIndex()})
        if (!x->Prefixes.empty()) bottom = std::max(bottom, x->Prefixes.back().MaxYB);
    return bottom;
}

void TIndentManager::GetClearY(int32_t& CL, int32_t& CR) const {
    auto lowest = [](const SideIndex& x) {
        const bool any = !x.Prefixes.empty() && x.Prefixes.back().LastFloatAt >= 0;
        // Example: left floats ending at 120 and 200 give CL 201. Saturation keeps an open-ended
        // bottom from wrapping.
        return any ? sat(int64_t(x.Prefixes.back().MaxYB) + 1) : 0;
    };
    CL = lowest(LeftIndex());
    CR = lowest(RightIndex());
}

int32_t TIndentManager::GetNextWiderY(int32_t Y) const {
    auto nextEnd = [Y](const TFreeList<TIndentRec>& side, const SideIndex& x) {
        int32_t next = Y;
        for (int i = FirstReaching(x, Y); i < side.Count(); ++i) {
            const TIndentRec& r = *side.Items(i);
            // next == Y marks that nothing has been found yet. The smallest float bottom below Y
            // on this side wins.
            if (r.ID == nullptr && r.YB > Y && (next == Y || r.YB < next)) next = r.YB;
        }
        return next;
    };
    const int32_t yl = nextEnd(L, LeftIndex()), yr = nextEnd(R, RightIndex());
    // A side with no later float end defers to the other side. When neither has one, the answer is
    // Y itself.
    if (yl == Y) return yr;
    if (yr == Y) return yl;
    return std::min(yl, yr);
}

void TIndentManager::AdjustY(int FirstLeftIndex, int FirstRightIndex, int32_t Y, int32_t Height) {
    const int64_t lineEnd = int64_t(Y) + Height;
    auto adjust = [&](TFreeList<TIndentRec>& side, int first) {
        int64_t d = 0;
        for (int i = std::max(first, 0); i < side.Count(); ++i) {
            TIndentRec& r = *side.Items(i);
            if (r.YT <= Y) continue;
            // Records at or above the line's top stay put. A record starting inside the line is
            // pushed to the line's end, and that shift d carries on to every later record below Y,
            // keeping their spacing. Example: Y=100 and Height=20 move records starting at 110 and
            // 130 to 120 and 140.
            if (r.YT < lineEnd) d = lineEnd - r.YT;
            r.YT = sat(r.YT + d);
            r.YB = sat(r.YB + d);
        }
    };
    // Bottoms change, so both indexes are invalidated from the first records touched. A negative
    // index means from 0.
    InvalidateIndexes(std::max(FirstLeftIndex, 0), std::max(FirstRightIndex, 0));
    adjust(L, FirstLeftIndex);
    adjust(R, FirstRightIndex);
}

int32_t TIndentManager::AlignLeft(int32_t& Y, int32_t W, int32_t SpW, int32_t SpH) {
    Y = std::max(Y, LTopMin);
    int32_t x = LeftEdge(Y);
    if (int64_t(RightEdge(Y)) >= int64_t(x) + W + SpW) return sat(int64_t(x) + LfEdge);
    // The float does not fit beside the current line with SpW kept free. Below that line (at
    // Y+SpH) only W has to fit.
    if (SpH > 0 && int64_t(RightEdge(sat(int64_t(Y) + SpH))) >= int64_t(x) + W) {
        Y = sat(int64_t(Y) + SpH);
        return sat(int64_t(x) + LfEdge);
    }
    // Look for the end of a float below Y after which the float fits, among
    // the floats after the current block's last record that reach below Y.
    int32_t maxY = Y, yl = Y, yr = Y, xl = x, xr = x, dx = 0;
    const int lastL = LastOfCurrent(L, LeftIndex()), lastR = LastOfCurrent(R, RightIndex());
    const int reachL = FirstReaching(LeftIndex(), Y), reachR = FirstReaching(RightIndex(), Y);
    // Fallback X when no candidate fits: the X of the record LastOfCurrent found, or 0.
    if (lastL >= 0) dx = L.Items(lastL)->X;
    // Candidates are float records added after the current block's last record that may still
    // reach below Y. A float counts only where its own X is the left edge just above its bottom,
    // and the nearest such bottom where W fits is kept. Example: Width 500, the current block's
    // edge at 0, a float X=200 ending at YB 100, W=400 and Y=0. Nothing fits at 0, and the float's
    // bottom gives yl=100 and xl=0, so Y becomes 100 and the answer is LfEdge.
    for (int i = L.Count() - 1; i > lastL && i >= reachL; --i) {
        const TIndentRec& r = *L.Items(i);
        if (r.ID != nullptr) continue;  // another block's edge
        if (r.YB > Y && LeftEdge(r.YB - 1) == r.X && (r.YB < yl || yl == Y)) {
            const int32_t xb = LeftEdge(r.YB);
            // maxY grows even where W does not fit, so that when no end fits, the float goes below
            // every candidate.
            maxY = std::max(maxY, r.YB);
            if (int64_t(RightEdge(r.YB)) - W >= xb) {
                yl = r.YB;
                xl = xb;
            }
        }
    }
    for (int i = R.Count() - 1; i > lastR && i >= reachR; --i) {
        const TIndentRec& r = *R.Items(i);
        if (r.ID != nullptr) continue;
        if (r.YB > Y && RightEdge(r.YB - 1) == r.X && (r.YB < yr || yr == Y)) {
            const int32_t xb = LeftEdge(r.YB);
            maxY = std::max(maxY, r.YB);
            if (int64_t(RightEdge(r.YB)) - W >= xb) {
                yr = r.YB;
                xr = xb;
            }
        }
    }
    return sat(int64_t(nextPlace(Y, maxY, dx, yl, xl, yr, xr)) + LfEdge);
}

int32_t TIndentManager::AlignRight(int32_t& Y, int32_t W, int32_t SpW, int32_t SpH) {
    Y = std::max(Y, RTopMin);
    int32_t x = sat(int64_t(RightEdge(Y)) - W);
    if (int64_t(LeftEdge(Y)) + SpW <= x) return sat(int64_t(x) + LfEdge);
    if (SpH > 0 && LeftEdge(sat(int64_t(Y) + SpH)) <= x) {
        Y = sat(int64_t(Y) + SpH);
        return sat(int64_t(x) + LfEdge);
    }
    int32_t maxY = Y, yl = Y, yr = Y, xl = x, xr = x;
    // Fallback X aligns the float against Width, or against the current block's last right record
    // when there is one.
    int32_t dx = sat(int64_t(Width) - W);
    const int lastL = LastOfCurrent(L, LeftIndex()), lastR = LastOfCurrent(R, RightIndex());
    const int reachL = FirstReaching(LeftIndex(), Y), reachR = FirstReaching(RightIndex(), Y);
    if (lastR >= 0) dx = sat(int64_t(R.Items(lastR)->X) - W);
    for (int i = L.Count() - 1; i > lastL && i >= reachL; --i) {
        const TIndentRec& r = *L.Items(i);
        if (r.ID != nullptr) continue;
        if (r.YB > Y && LeftEdge(r.YB - 1) == r.X && (r.YB < yl || yl == Y)) {
            const int32_t xb = sat(int64_t(RightEdge(r.YB)) - W);
            maxY = std::max(maxY, r.YB);
            if (xb >= LeftEdge(r.YB)) {
                yl = r.YB;
                xl = xb;
            }
        }
    }
    for (int i = R.Count() - 1; i > lastR && i >= reachR; --i) {
        const TIndentRec& r = *R.Items(i);
        if (r.ID != nullptr) continue;
        if (r.YB > Y && RightEdge(r.YB - 1) == r.X && (r.YB < yr || yr == Y)) {
            const int32_t xb = sat(int64_t(RightEdge(r.YB)) - W);
            maxY = std::max(maxY, r.YB);
            // A candidate fits when its left side at that bottom is not left of the left edge
            // there.
            if (xb >= LeftEdge(r.YB)) {
                yr = r.YB;
                xr = xb;
            }
        }
    }
    return sat(int64_t(nextPlace(Y, maxY, dx, yl, xl, yr, xr)) + LfEdge);
}
