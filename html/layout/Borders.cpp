/*
 * Paints box borders and a few drawing helpers on a canvas's device context. DrawBorder turns an
 * outer and an inner rectangle into one quadrilateral per side, in the order left, top, right,
 * bottom, and fills or strokes each according to its style. FillQuad fills each quadrilateral as a
 * polygon region, first cut to a widened paint rectangle so that huge borders stay cheap.
 * GetRaisedColors and its callers pick light and dark colours for raised or sunken frames, and
 * RaisedRect, DrawPlainBorder and ThtBorderRec::DrawTheBorder all paint through DrawBorder. The
 * remaining helpers map logical rectangles to device ones, build a clip region and draw
 * word-wrapped text.
 */
#include "html/layout/Borders.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "html/layout/Document.h"
#include "html/text/Lengths.h"
#include "html/text/ScreenColors.h"
#include "platform/framework/DeviceContext.h"

// The index order matches DrawBorder's side loop, where side i runs from corner i to corner i+1 of
// cornersOf: bottom-left to top-left is the left side, and so on round to the bottom.
htBorderStyleArray htStyles(ThtBorderStyle L, ThtBorderStyle T, ThtBorderStyle R, ThtBorderStyle B) {
    return {L, T, R, B};
}

htColorArray htColors(TColor L, TColor T, TColor R, TColor B) { return {L, T, R, B}; }

namespace {

constexpr TColor Silver = 12632256;  // C0C0C0

// Corner points in side order: bottom-left, top-left, top-right, bottom-right.
std::array<TPoint, 4> cornersOf(const TRect& R) {
    return {Point(R.Left, R.Bottom), Point(R.Left, R.Top), Point(R.Right, R.Top), Point(R.Right, R.Bottom)};
}

// True when at least one of the four sides has one of Styles; DrawBorder uses it to build the
// middle and double rectangles only when some side needs them.
bool anyStyle(const htBorderStyleArray& S, std::initializer_list<ThtBorderStyle> Styles) {
    for (ThtBorderStyle s : S)
        for (ThtBorderStyle t : Styles)
            if (s == t) return true;
    return false;
}

// Every colour that DrawBorder and DrawTheBorder paint goes through this, so each carries the
// PalRelative bits.
TColor withPalette(TColor C) { return C | TColor(PalRelative); }

// How far past the paint rectangle a quad is still filled as it is: wider
// than any ordinary border, so that only a quad that reaches further is cut
// and the corners in view keep their pixels.
constexpr int32_t QuadClipSlack = 256;

// The part of the polygon inside R, one edge of R at a time; crossings are
// rounded to whole pixels (they lie on the widened edge, out of view).
std::vector<TPoint> clipPolygon(const std::vector<TPoint>& Points, const TRect& R) {
    struct Pt {
        double X, Y;
    };
    std::vector<Pt> poly;
    for (const TPoint& p : Points) poly.push_back({double(p.X), double(p.Y)});
    // Each pass keeps the vertices inside one half-plane and adds a crossing point wherever an
    // edge crosses its boundary; the modulo closes the polygon from the last vertex back to the
    // first. A pass that leaves nothing makes every later pass, and the result, empty.
    auto clipEdge = [&poly](auto Inside, auto Cross) {
        std::vector<Pt> out;
        for (size_t i = 0; i < poly.size(); ++i) {
            const Pt& a = poly[i];
            const Pt& b = poly[(i + 1) % poly.size()];
            const bool inA = Inside(a), inB = Inside(b);
            if (inA) out.push_back(a);
            if (inA != inB) out.push_back(Cross(a, b));
        }
        poly.swap(out);
    };
    // Cross is only called when exactly one end is inside, so the two X values lie on either side
    // of the line and the divisor is never zero; the same holds for atY.
    auto atX = [](double X) {
        return [X](const Pt& a, const Pt& b) { return Pt{X, a.Y + (b.Y - a.Y) * (X - a.X) / (b.X - a.X)}; };
    };
    auto atY = [](double Y) {
        return [Y](const Pt& a, const Pt& b) { return Pt{a.X + (b.X - a.X) * (Y - a.Y) / (b.Y - a.Y), Y}; };
    };
    const double l = R.Left, t = R.Top, r = R.Right, b = R.Bottom;
    // Example: a quad reaching x = -1000 against a reach whose Left is -256 has those vertices
    // replaced by crossings at x = -256.
    clipEdge([l](const Pt& p) { return p.X >= l; }, atX(l));
    clipEdge([r](const Pt& p) { return p.X <= r; }, atX(r));
    clipEdge([t](const Pt& p) { return p.Y >= t; }, atY(t));
    clipEdge([b](const Pt& p) { return p.Y <= b; }, atY(b));
    std::vector<TPoint> result;
    result.reserve(poly.size());
    for (const Pt& p : poly) result.push_back(Point(int32_t(std::lround(p.X)), int32_t(std::lround(p.Y))));
    return result;
}

// The paint rectangle in device units widened by the slack; false when the
// device tells none.
bool paintReach(const TDeviceContext* DC, TRect& Reach) {
    // The clip box is logical but FillQuad works in device units, so it is converted first; an
    // empty box means no clipping at all.
    const TRect view = DC->LPtoDP(DC->GetClipBox());
    if (view.Right <= view.Left || view.Bottom <= view.Top) return false;
    // The sum is done in 64 bits and clamped, so a view near the int32 limits cannot overflow.
    const auto widen = [](int32_t V, int32_t By) {
        return int32_t(std::clamp<int64_t>(int64_t(V) + By, INT32_MIN, INT32_MAX));
    };
    Reach = Rect(widen(view.Left, -QuadClipSlack), widen(view.Top, -QuadClipSlack), widen(view.Right, QuadClipSlack),
                 widen(view.Bottom, QuadClipSlack));
    return true;
}

// A geometric pen of a border side that stays selected while its path is
// open; the old pen comes back on every way out.
class TBorderPen {
public:
    explicit TBorderPen(TDeviceContext* DC) : FDC(DC) {}
    ~TBorderPen() { Release(); }
    TBorderPen(const TBorderPen&) = delete;
    TBorderPen& operator=(const TBorderPen&) = delete;
    bool Selected() const { return FSelected; }
    // Releases any earlier pen first, so FOld is always the pen that was selected before this
    // object.
    void Select(const TLogPen& Pen) {
        Release();
        FOld = FDC->SelectPen(Pen);
        FSelected = true;
    }
    void Release() {
        if (!FSelected) return;
        // An open path is aborted before the old pen returns, so leaving early never keeps a
        // half-built path on the device.
        if (FDC->InPath()) FDC->AbortPath();
        FDC->SelectPen(FOld);
        FSelected = false;
    }

private:
    TDeviceContext* FDC;
    TLogPen FOld;
    bool FSelected = false;
};

}  // namespace

void FillQuad(TCanvas* Canvas, const std::array<TPoint, 4>& Points, TColor Colour) {
    TDeviceContext* dc = Canvas ? Canvas->Handle() : nullptr;
    if (!dc) return;
    std::vector<TPoint> device;
    device.reserve(4);
    // The clipping below compares against device coordinates, so the points are converted before
    // it.
    for (const TPoint& p : Points) device.push_back(dc->LPtoDP(p));
    // A region costs what its polygon covers: a quad of a huge border is
    // first cut to what the paint can show.
    TRect reach;
    // When no reach is known the quad is filled uncut; a quad wholly inside the reach is also left
    // alone.
    if (paintReach(dc, reach)) {
        const bool inside = std::all_of(device.begin(), device.end(), [&reach](const TPoint& p) {
            return p.X >= reach.Left && p.X <= reach.Right && p.Y >= reach.Top && p.Y <= reach.Bottom;
        });
        if (!inside) device = clipPolygon(device, reach);
    }
    dc->FillRgn(TRegion::Polygon(device, ALTERNATE), Colour);
    Canvas->Changed();
}

void DrawBorder(TCanvas* Canvas, TRect ORect, TRect IRect, const htColorArray& C, const htBorderStyleArray& S,
                TColor BGround, TStyleElements StyleElements) {
    TDeviceContext* dc = Canvas ? Canvas->Handle() : nullptr;
    if (!dc) return;
    // Widths within what layout holds, whatever the rectangles.
    const auto width = [](int32_t A, int32_t B) {
        // A negative width is possible when the inner edge lies outside the outer one; the 64-bit
        // difference cannot overflow before the clamp.
        return int32_t(std::clamp<int64_t>(int64_t(A) - B, -MaxLengthPixels, MaxLengthPixels));
    };
    const std::array<int32_t, 4> W = {width(IRect.Left, ORect.Left), width(IRect.Top, ORect.Top),
                                      width(ORect.Right, IRect.Right), width(ORect.Bottom, IRect.Bottom)};
    if (W[0] == 0 && W[1] == 0 && W[2] == 0 && W[3] == 0) return;

    // What lies far outside the clip is cut off (coordinates stay small for
    // the device); the margin keeps every visible corner where it was.
    const TRect clip = dc->GetClipBox();
    // Example: clip Top 0 and Bottom 600 with a widest side of 5 give a margin of 205, so every
    // Top and Bottom is clamped into -205..805. Only vertical coordinates are clamped.
    const int64_t margin = 200 + std::max({std::abs(W[0]), std::abs(W[1]), std::abs(W[2]), std::abs(W[3])});
    const auto toInt = [](int64_t V) { return int32_t(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX)); };
    const int32_t lowest = toInt(clip.Top - margin), highest = toInt(clip.Bottom + margin);
    for (TRect* r : {&ORect, &IRect}) {
        r->Top = std::clamp(r->Top, lowest, highest);
        r->Bottom = std::clamp(r->Bottom, lowest, highest);
    }

    const std::array<TPoint, 4> OP = cornersOf(ORect), IP = cornersOf(IRect);
    std::array<TPoint, 4> MP{}, ODP{}, IDP{};
    // The middle rectangle halves each width (integer division); groove and ridge split their
    // colours along it, and dashed and dotted strokes run along it.
    if (anyStyle(S, {bssGroove, bssRidge, bssDashed, bssDotted}))
        MP = cornersOf(Rect((ORect.Left + IRect.Left) / 2, (ORect.Top + IRect.Top) / 2, (ORect.Right + IRect.Right) / 2,
                            (ORect.Bottom + IRect.Bottom) / 2));
    if (anyStyle(S, {bssDouble})) {
        std::array<int32_t, 4> w3{};
        // A third of the width, rounded up when the remainder is 2. Example: W = 5 gives 2,
        // leaving two 2-pixel bands and a 1-pixel gap; W = 4 gives 1, leaving a 2-pixel gap.
        for (int i = 0; i < 4; ++i) w3[size_t(i)] = W[size_t(i)] / 3 + (W[size_t(i)] % 3 == 2 ? 1 : 0);
        ODP = cornersOf(Rect(ORect.Left + w3[0], ORect.Top + w3[1], ORect.Right - w3[2], ORect.Bottom - w3[3]));
        IDP = cornersOf(Rect(IRect.Left - w3[0], IRect.Top - w3[1], IRect.Right + w3[2], IRect.Bottom + w3[3]));
    }

    // The seClient bit decides whether border and background colours are passed through
    // ThemedColor's theming.
    const bool themed = (StyleElements & seSet(seClient)) != 0;
    // The ring is painted before any side, so the dashes, dots and double lines are drawn over it
    // and only their gaps show it.
    if (BGround != clNone && anyStyle(S, {bssDashed, bssDotted, bssDouble})) {
        // The gaps of the broken styles show the background.
        TRegion ring;
        ring.Combine(TRegion::Rect(dc->LPtoDP(ORect)), TRegion::Rect(dc->LPtoDP(IRect)), RGN_DIFF);
        TRect reach;
        if (paintReach(dc, reach)) ring.Combine(TRegion(ring), TRegion::Rect(reach), RGN_AND);
        dc->FillRgn(ring, withPalette(ThemedColor(BGround, themed)));
    }

    TBorderPen pen(dc);
    int pathStart = -1;
    for (int i = 0; i < 4; ++i) {
        const size_t a = size_t(i), b = size_t((i + 1) % 4);
        const TColor c = ThemedColor(C[a], themed);
        const bool leftOrTop = i < 2;
        switch (S[a]) {
        case bssSolid:
        case bssInset:
        case bssOutset: {
            TColor fill = c;
            // Inset darkens the left and top sides and lightens the right and bottom ones; outset
            // does the reverse. Each quad runs from the outer corners to the inner ones, so
            // neighbouring sides meet on the corner diagonals.
            if (S[a] == bssInset) fill = leftOrTop ? DarkSysColor(c) : LightSysColor(c);
            if (S[a] == bssOutset) fill = leftOrTop ? LightSysColor(c) : DarkSysColor(c);
            FillQuad(Canvas, {OP[a], OP[b], IP[b], IP[a]}, withPalette(fill));
            break;
        }
        case bssGroove:
        case bssRidge: {
            // Trace: groove on the left gives true == true, so the outer half is dark; ridge on
            // the left gives false == true, so the outer half is light; on the right and bottom
            // both cases flip.
            const bool darkOuter = (S[a] == bssGroove) == leftOrTop;
            const TColor outer = darkOuter ? DarkSysColor(c) : LightSysColor(c);
            const TColor inner = darkOuter ? LightSysColor(c) : DarkSysColor(c);
            FillQuad(Canvas, {OP[a], OP[b], MP[b], MP[a]}, withPalette(outer));
            FillQuad(Canvas, {MP[a], MP[b], IP[b], IP[a]}, withPalette(inner));
            break;
        }
        case bssDouble:
            // The outer and inner thirds are filled; the gap between them keeps whatever lies
            // beneath, such as the background ring.
            FillQuad(Canvas, {OP[a], OP[b], ODP[b], ODP[a]}, withPalette(c));
            FillQuad(Canvas, {IDP[a], IDP[b], IP[b], IP[a]}, withPalette(c));
            break;
        case bssDashed:
        case bssDotted: {
            // Sides sharing style, colour and width are stroked as one path, so their corners join
            // with a miter. Example: four equal dotted sides start the path at side 0 and close it
            // at side 3; if the left side is solid, the path starts at the top and stays open.
            if (W[a] <= 0) break;  // a side without width has no dots
            if (!pen.Selected()) {
                TLogPen p;
                // The ternary binds looser than |, so only dashed lines get square end caps;
                // dotted ones use the pen's default caps.
                p.Style = PS_GEOMETRIC | PS_JOIN_MITER | (S[a] == bssDotted ? PS_DOT : PS_DASH | PS_ENDCAP_SQUARE);
                p.Width = W[a];
                p.Color = withPalette(c);
                pen.Select(p);
                dc->BeginPath();
                dc->MoveTo(MP[a].X, MP[a].Y);
                pathStart = i;
            }
            dc->LineTo(MP[b].X, MP[b].Y);
            const bool continues = i < 3 && S[b] == S[a] && C[b] == C[a] && W[b] == W[a];
            if (!continues) {
                if (i == 3 && pathStart == 0) dc->CloseFigure();
                dc->EndPath();
                dc->StrokePath();
                pen.Release();
                Canvas->Changed();
            }
            break;
        }
        // Any other style leaves that side unpainted.
        default: break;
        }
    }
}

void GetRaisedColors(ThtDocument* Document, TCanvas* Canvas, TColor& Light, TColor& Dark) {
    TDeviceContext* dc = Canvas ? Canvas->Handle() : nullptr;
    const bool printing = Document && Document->Printing;
    // On a one-bit, single-plane printer with PrintMonoBlack set, both colours are black.
    if (printing && Document->PrintMonoBlack && dc && dc->GetDeviceCaps(BITSPIXEL) == 1 &&
        dc->GetDeviceCaps(PLANES) == 1) {
        Light = Dark = clBlack;
        return;
    }
    const TStyleElements se = Document ? Document->StyleElements() : AllStyleElements;
    const bool fontThemed = (se & seSet(seFont)) != 0;
    Dark = ThemedColor(clBtnShadow, fontThemed);
    const bool whiteBackground =
        Document && ThemedColor(Document->BackGround, (se & seSet(seClient)) != 0) == TColor(0xFFFFFF);
    // The light colour is Silver while printing or when the document's themed background is white,
    // and the themed button highlight otherwise.
    Light = printing || whiteBackground ? Silver : ThemedColor(clBtnHighlight, fontThemed);
}

htColorArray MakeRaisedColors(TColor Light, TColor Dark, bool Raised) {
    // Raised: left and top light, right and bottom dark; sunken reverses them.
    return Raised ? htColorArray{Light, Light, Dark, Dark} : htColorArray{Dark, Dark, Light, Light};
}

htColorArray GetRaisedColorArray(ThtDocument* Document, TCanvas* Canvas, bool Raised) {
    TColor light, dark;
    GetRaisedColors(Document, Canvas, light, dark);
    return MakeRaisedColors(light, dark, Raised);
}

void DrawPlainBorder(TCanvas* Canvas, const TRect& ORect, const TRect& IRect, const htColorArray& C,
                     const htBorderStyleArray& S) {
    DrawBorder(Canvas, ORect, IRect, C, S, clNone, AllStyleElements);
}

void RaisedRect(ThtDocument* Document, TCanvas* Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, bool Raised,
                int32_t W) {
    // A solid frame W pixels wide, inside the given corners, with no background fill.
    DrawBorder(Canvas, Rect(X1, Y1, X2, Y2), Rect(X1 + W, Y1 + W, X2 - W, Y2 - W),
               GetRaisedColorArray(Document, Canvas, Raised), htStyles(bssSolid, bssSolid, bssSolid, bssSolid), clNone,
               Document ? Document->StyleElements() : AllStyleElements);
}

void ThtBorderRec::DrawTheBorder(TCanvas* Canvas, int32_t XOff, int32_t YOff, TStyleElements StyleElements) {
    // XOff moves the box right and YOff moves it up, since it is subtracted.
    const TRect inner = Rect(BRect.Left + XOff, BRect.Top - YOff, BRect.Right + XOff, BRect.Bottom - YOff);
    // A box that goes on across a line break has no side border at the break.
    if (OpenStart) MargArray[BorderLeftStyle] = bssNone;
    if (OpenEnd) MargArray[BorderRightStyle] = bssNone;
    const TColor bg = MargArray[BackgroundColor];
    if (bg != clNone && Canvas) {
        if (TDeviceContext* dc = Canvas->Handle()) {
            dc->FillRect(inner, withPalette(ThemedColor(bg, (StyleElements & seSet(seClient)) != 0)));
            Canvas->Changed();
        }
    }
    const TRect outer = Rect(inner.Left - MargArray[BorderLeftWidth], inner.Top - MargArray[BorderTopWidth],
                             inner.Right + MargArray[BorderRightWidth], inner.Bottom + MargArray[BorderBottomWidth]);
    // The borders grow outward from the filled padding box by the four widths; bg is passed on so
    // that the gaps of broken styles show it.
    DrawBorder(Canvas, outer, inner,
               htColors(MargArray[BorderLeftColor], MargArray[BorderTopColor], MargArray[BorderRightColor],
                        MargArray[BorderBottomColor]),
               htStyles(ThtBorderStyle(MargArray[BorderLeftStyle]), ThtBorderStyle(MargArray[BorderTopStyle]),
                        ThtBorderStyle(MargArray[BorderRightStyle]), ThtBorderStyle(MargArray[BorderBottomStyle])),
               bg, StyleElements);
}

void ScaleRectBy(const TRect& Src, TRect& Dst, double FY, double FX) {
    // The current rounding mode is to nearest with ties to even.
    auto scale = [](int32_t v, double f) { return int32_t(std::lrint(double(v) * f)); };
    // Src and Dst may be the same rectangle: all four values are read before Dst is written.
    Dst = Rect(scale(Src.Left, FX), scale(Src.Top, FY), scale(Src.Right, FX), scale(Src.Bottom, FY));
}

void LogicalToDeviceRect(TCanvas* Canvas, const TRect& R, bool Printing, TRect& R2) {
    TDeviceContext* dc = Canvas ? Canvas->Handle() : nullptr;
    if (!dc) {
        R2 = R;
        return;
    }
    // Subtracts the window origin, scales by the viewport-to-window extent ratio only when
    // printing (a zero window extent counts as 1), then adds the viewport origin. Example: window
    // origin x 10, ratio 600/100 and a Left of 20 give (20 - 10) * 6 = 60.
    const TPoint org = dc->GetWindowOrg();
    const TPoint vorg = dc->GetViewportOrg();
    TRect moved = Rect(R.Left - org.X, R.Top - org.Y, R.Right - org.X, R.Bottom - org.Y);
    if (Printing) {
        const TSize vp = dc->GetViewportExt(), win = dc->GetWindowExt();
        const double fx = win.cx ? double(vp.cx) / win.cx : 1.0;
        const double fy = win.cy ? double(vp.cy) / win.cy : 1.0;
        ScaleRectBy(moved, moved, fy, fx);
    }
    R2 = Rect(moved.Left + vorg.X, moved.Top + vorg.Y, moved.Right + vorg.X, moved.Bottom + vorg.Y);
}

void MakeClipRegion(TCanvas* Canvas, const TRect& R, bool Printing, TRegion& OldRgn, bool& HadOld, TRegion& NewRgn) {
    TDeviceContext* dc = Canvas ? Canvas->Handle() : nullptr;
    // The regions are only built here; neither one is selected into the device.
    HadOld = dc && dc->GetClipRgn(OldRgn) == 1;
    if (!HadOld) OldRgn = TRegion();
    TRect device;
    LogicalToDeviceRect(Canvas, R, Printing, device);
    NewRgn = TRegion::Rect(device);
    if (HadOld) NewRgn.Combine(TRegion(NewRgn), OldRgn, RGN_AND);
}

void DrawWrappedText(TCanvas* Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, std::u16string_view Text) {
    TDeviceContext* dc = Canvas ? Canvas->Handle() : nullptr;
    if (!dc) return;
    struct RestoreAlign {
        TDeviceContext* dc;
        uint32_t old;
        ~RestoreAlign() { dc->SetTextAlign(old); }
    } restore{dc, dc->SetTextAlign(0)};
    TRect r = Rect(X1, Y1, X2, Y2);
    dc->DrawText(Text, r, DT_WORDBREAK);
    Canvas->Changed();
}
