#pragma once
// The character nearest a point that hits none: a press or a drag beside the
// text (between two rows, in a cell's padding or a margin, past the end of a
// line) reaches the nearest character of the part of the page searched.
//
// Sections offer their lines (`TSectionBase::FindNearestCursor`); a line
// nearer in Y wins, then one nearer in X; at equal distances the line above
// wins, then the one on the left, then the one offered first. Containers
// look only where a nearer line may still lie (`MayHold`, `PastBelow`), so
// that the search costs about what a hit test costs.
#include <cstdint>

#include "platform/framework/Graphics.h"

class TCanvas;
class TCellBasic;
class TSection;

class TNearestCursor {
public:
    // The point and the part of the page searched (edges inside), in
    // document coordinates.
    TNearestCursor(int32_t X, int32_t Y, const TRect& Area);

    // Something between Top and Bottom (document Y, Bottom outside) may hold
    // a line nearer than the best one so far.
    bool MayHold(int64_t Top, int64_t Bottom) const;
    // Nothing that begins at Top or lower can be nearer: for lists ordered by Y.
    bool PastBelow(int64_t Top) const;
    // Nothing that ends at Bottom (outside) or higher can be nearer.
    bool PastAbove(int64_t Bottom) const;
    // A line of Section: its characters are hit between Left and Right, Top
    // and Bottom (all inside).
    void Offer(TSection* Section, int64_t Left, int64_t Top, int64_t Right, int64_t Bottom);

    int32_t X() const { return FX; }
    int32_t Y() const { return FY; }
    // The section of the nearest line (null when none was offered in the
    // area) and the point of it nearest to the one searched from.
    TSection* Section() const { return FSection; }
    int32_t ProbeX() const { return FProbeX; }
    int32_t ProbeY() const { return FProbeY; }

private:
    // Distances to the best line so far, and whether it lies above the point
    // and left of it (which win ties).
    struct TKey {
        int64_t DY = 0, DX = 0;
        bool Above = false, Left = false;
        bool operator<(const TKey& O) const;
    };
    int32_t FX, FY;
    TRect FArea;
    TSection* FSection = nullptr;
    TKey FBest;
    int32_t FProbeX = 0, FProbeY = 0;
};

// The document position of the character of Cell (a document, or any cell
// laid out and painted) nearest (X, Y), looked for within Area; all in
// document coordinates. -1 when no text meets Area.
int32_t FindNearestCursor(TCellBasic& Cell, TCanvas* Canvas, int32_t X, int32_t Y, const TRect& Area);
