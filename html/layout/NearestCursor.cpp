// The search for the character nearest a point beside the text: the record
// the sections offer their lines to, and the search over a cell.
#include "html/layout/NearestCursor.h"

#include <algorithm>
#include <tuple>

#include "html/layout/Cells.h"
#include "html/layout/Sections.h"

bool TNearestCursor::TKey::operator<(const TKey& O) const {
    return std::make_tuple(DY, !Above, DX, !Left) < std::make_tuple(O.DY, !O.Above, O.DX, !O.Left);
}

TNearestCursor::TNearestCursor(int32_t X, int32_t Y, const TRect& Area) : FX(X), FY(Y), FArea(Area) {}

bool TNearestCursor::MayHold(int64_t Top, int64_t Bottom) const {
    const int64_t top = std::max<int64_t>(Top, FArea.Top), bottom = std::min<int64_t>(Bottom - 1, FArea.Bottom);
    if (top > bottom) return false;
    if (!FSection) return true;
    const int64_t dy = FY < top ? top - FY : FY > bottom ? FY - bottom : 0;
    return dy <= FBest.DY;
}

bool TNearestCursor::PastBelow(int64_t Top) const { return Top > FArea.Bottom || (FSection && Top - FY > FBest.DY); }

bool TNearestCursor::PastAbove(int64_t Bottom) const {
    return Bottom - 1 < FArea.Top || (FSection && FY - (Bottom - 1) > FBest.DY);
}

void TNearestCursor::Offer(TSection* Section, int64_t Left, int64_t Top, int64_t Right, int64_t Bottom) {
    const int64_t left = std::max<int64_t>(Left, FArea.Left), right = std::min<int64_t>(Right, FArea.Right);
    const int64_t top = std::max<int64_t>(Top, FArea.Top), bottom = std::min<int64_t>(Bottom, FArea.Bottom);
    if (left > right || top > bottom) return;
    const int64_t x = std::clamp<int64_t>(FX, left, right), y = std::clamp<int64_t>(FY, top, bottom);
    TKey key;
    key.DY = y > FY ? y - FY : FY - y;
    key.DX = x > FX ? x - FX : FX - x;
    key.Above = y < FY;
    key.Left = x < FX;
    if (FSection && !(key < FBest)) return;
    FSection = Section;
    FBest = key;
    FProbeX = int32_t(x);
    FProbeY = int32_t(y);
}

int32_t FindNearestCursor(TCellBasic& Cell, TCanvas* Canvas, int32_t X, int32_t Y, const TRect& Area) {
    TNearestCursor near(X, Y, Area);
    Cell.FindNearestCursor(near);
    if (!near.Section()) return -1;
    // The nearest point of the line hits it: the section places the caret
    // there as for a press on the text.
    int32_t xr = 0, yr = 0, caretHt = 0;
    bool inText = false;
    return near.Section()->FindCursor(Canvas, near.ProbeX(), near.ProbeY(), xr, yr, caretHt, inText);
}
