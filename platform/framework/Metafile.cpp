// TMetafile and TMetafileCanvas: pages recorded from the device context's
// primitives, with the state each was drawn in, and replayed through the
// public operations of another context.
#include "platform/framework/Metafile.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>
#include <optional>
#include <variant>

#include "platform/framework/MetafileDecoder.h"

namespace {

// Saturates a 64-bit value to the int range instead of wrapping, so 3000000000 becomes INT_MAX;
// the replayed mapping origin goes through it.
int clampInt(long long v) { return int(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// The surface of a page recorded without a size: room for anything drawn.
constexpr int kUnbounded = 1 << 24;

// ---- the records

// clang-format off
struct RPen { TLogPen Pen; };
struct RBrush { TLogBrush Brush; };
struct RFont { TLogFont Font; };
struct RColors { TColor Text, Back; };
struct RModes { int PolyFill, Stretch; };
struct RMapping { int Mode; TPoint WindowOrg, ViewportOrg; TSize WindowExt, ViewportExt; };
// When Has is false, Clip is not used: replay then limits drawing to the destination alone.
struct RClip { bool Has; TRegion Clip; };  // device units of the page

struct RPolyline { std::vector<TPoint> Points; };
struct RRectangle { TRect R; };
struct REllipse { TRect R; };
struct RPolygon { std::vector<TPoint> Points; };
struct RFill { TRect R; int32_t Rgb; };
struct RRegion { TRegion Rgn; int32_t Rgb; };  // device units of the page
struct RFocus { TRect R; };
struct RPixel { int X, Y; int32_t Rgb; };
// Figures carry their own Closed flag; a figure with no points is skipped on replay.
struct RPath { std::vector<TDeviceContext::Figure> Figures; bool Stroke, Fill; };
// clang-format on
// Glyphs at the positions measured on the reference device, with the
// advance of the last one (its underline ends there).
struct RText {
    std::u16string Text;
    // One x position per UTF-16 unit. Replay turns consecutive positions into per-unit advances
    // and uses LastAdvance for the final unit.
    std::vector<int> Xs;
    int LastAdvance;
    int Baseline;
    std::optional<TRect> Clip, Opaque;
};
// A picture read from a metafile file, drawn into Dest (page units).
class VectorPicture;
struct RPicture {
    TRect Dest;
    std::shared_ptr<VectorPicture> Picture;
};
// clang-format off
struct RBits { TRect Dest; std::shared_ptr<TBitmap> Src; uint32_t Rop; };  // the source part alone
// Only the four source-free raster operations that DrawPattern accepts get recorded.
struct RPattern { TRect Dest; uint32_t Rop; };
struct RMasked { TRect Dest; std::shared_ptr<TBitmap> Bmp, Mask; };
// clang-format on

using Record = std::variant<RPen, RBrush, RFont, RColors, RModes, RMapping, RClip, RPolyline, RRectangle, REllipse,
                            RPolygon, RFill, RRegion, RFocus, RPixel, RPath, RText, RBits, RPattern, RMasked, RPicture>;

// Relies on the order of the Record variant: the seven state records RPen to RClip take indices 0
// to 6, and every later alternative is a drawing. RecordCount counts on this, so a new state
// record must go before RPolyline.
bool isDrawing(const Record& r) { return r.index() >= 7; }

// The part of a bitmap a page keeps. The whole of it is shared, not copied:
// pictures never change while a page holds them (a change would copy them
// then), so the sheets a picture is printed on keep it once between them.
std::shared_ptr<TBitmap> copyOf(const TBitmap* b, const QRect& part) {
    // When the part is the whole image, that image is handed over as it is. Any smaller part is
    // cut out with QImage::copy, so the page keeps only those pixels.
    auto c = std::make_shared<TBitmap>();
    const QImage& whole = b->Image();
    c->SetImage(part == whole.rect() ? whole : whole.copy(part));
    return c;
}

// The most pixels a picture is rendered at; larger destinations get this
// and the device stretches it.
constexpr int64_t kMaxRenderPixels = int64_t(1) << 24;
// Caps either side of the rendering, so a long thin destination stays within limits even when its
// pixel count is small.
constexpr int kMaxRenderSide = 16384;

// A decoded metafile as SVG, rendered for each size it is drawn at (the
// last rendering is kept: a page repaints at the same size).
class VectorPicture {
public:
    static std::shared_ptr<VectorPicture> Make(const TDecodedMetafile& decoded) {
        auto p = std::shared_ptr<VectorPicture>(new VectorPicture);
        // Make yields null when the decoded SVG does not parse, and LoadFromBytes then fails. The
        // view box is applied only when both extents are positive; otherwise the renderer's own
        // box stands.
        p->FRenderer = std::make_unique<QSvgRenderer>(QByteArray::fromStdString(decoded.Svg));
        if (!p->FRenderer->isValid()) return nullptr;
        if (decoded.ViewWidth > 0 && decoded.ViewHeight > 0)
            p->FRenderer->setViewBox(QRectF(decoded.ViewLeft, decoded.ViewTop, decoded.ViewWidth, decoded.ViewHeight));
        return p;
    }
    const TBitmap& Rendered(QSize size) {
        // Re-renders only on the first call or when the requested size differs from the kept one,
        // so repeated replays at one size reuse the bitmap.
        if (FRendered.Empty() || FRendered.Width() != size.width() || FRendered.Height() != size.height()) {
            QImage img(size, QImage::Format_ARGB32_Premultiplied);
            // An image too large to allocate is null; the empty bitmap it leaves makes the
            // RPicture replay draw nothing.
            if (!img.isNull()) {
                // The transparent fill keeps areas the SVG does not paint see-through when the
                // picture is stretched onto the target.
                img.fill(Qt::transparent);
                QPainter p(&img);
                p.setRenderHint(QPainter::Antialiasing);
                p.setRenderHint(QPainter::TextAntialiasing);
                FRenderer->render(&p, QRectF(0, 0, size.width(), size.height()));
            }
            FRendered.SetImage(img);
        }
        return FRendered;
    }

private:
    VectorPicture() = default;
    std::unique_ptr<QSvgRenderer> FRenderer;
    TBitmap FRendered;
};

}  // namespace

struct TMetafile::Page {
    // The reference device's caps, with HorzRes and VertRes replaced by the page size;
    // ReferenceCaps reports them.
    TDeviceCaps Caps;
    std::vector<Record> Records;
};

// ---- recording

class TMetafileCanvas::Recorder : public TDeviceContext {
public:
    Recorder(TDeviceContext* reference, TSize size) {
        // Without a reference device, text is measured on the screen context.
        FMeasure = reference ? reference->NewMeasuringContext() : GetScreenDC();
        FCaps = FMeasure->Caps();
        // A non-positive requested size falls back to the reference's surface size. Negative
        // extents then become zero, and a zero in either extent zeroes both: {0, 300} gives an
        // unsized page.
        if ((size.cx <= 0 || size.cy <= 0) && reference) size = reference->SurfaceSize();
        FSize = TSize{std::max(size.cx, 0), std::max(size.cy, 0)};
        if (FSize.cx == 0 || FSize.cy == 0) FSize = TSize{};
        FCaps.HorzRes = FSize.cx;
        FCaps.VertRes = FSize.cy;
        FPage = std::make_shared<TMetafile::Page>();
        FPage->Caps = FCaps;
    }
    // The page's size (none: the page takes what is drawn, at its own scale).
    TSize PageSize() const { return FSize; }
    // Checking cx alone is enough, because the constructor leaves both extents positive or both
    // zero.
    TSize SurfaceSize() const override { return FSize.cx > 0 ? FSize : TSize{kUnbounded, kUnbounded}; }
    std::unique_ptr<TDeviceContext> NewMeasuringContext() const override { return FMeasure->NewMeasuringContext(); }
    // Leaves the recorder without a page; the canvas destructor calls it once, after detaching the
    // device.
    std::shared_ptr<TMetafile::Page> Take() { return std::move(FPage); }

protected:
    // Text is measured on the reference device, in the page's font.
    void CharAdvances(std::u16string_view text, std::vector<int>& out) override {
        measureFont();
        std::vector<int> partial;
        TSize size;
        // The measuring context reports cumulative extents, which the loop turns into per-unit
        // widths: extents 7, 15, 22 give 7, 8, 7.
        FMeasure->GetTextExtentExPoint(text, 0, nullptr, &partial, size);
        out.resize(text.size());
        int last = 0;
        for (size_t i = 0; i < text.size() && i < partial.size(); ++i) {
            out[i] = partial[i] - last;
            last = partial[i];
        }
    }
    TTextMetric FontMetrics() override {
        measureFont();
        return FMeasure->GetTextMetrics();
    }

    void DrawPolyline(const std::vector<TPoint>& pts) override { add(RPolyline{pts}); }
    void DrawRectangle(const TRect& r) override { add(RRectangle{r}); }
    void DrawEllipse(const TRect& r) override { add(REllipse{r}); }
    void DrawPolygon(const std::vector<TPoint>& pts) override { add(RPolygon{pts}); }
    void DrawFill(const TRect& r, int32_t rgb) override { add(RFill{r, rgb}); }
    void DrawRegion(const TRegion& rgn, int32_t rgb) override { add(RRegion{rgn, rgb}); }
    void DrawFocus(const TRect& r) override { add(RFocus{r}); }
    void DrawPixel(int x, int y, int32_t rgb) override { add(RPixel{x, y, rgb}); }
    TColor ReadPixel(int, int) override { return clNone; }  // a page has no pixels to read
    void DrawPath(const std::vector<Figure>& figures, bool stroke, bool fill) override {
        add(RPath{figures, stroke, fill});
    }
    void DrawGlyphs(std::u16string_view text, const std::vector<int>& xs, int baseline, const TRect* clip,
                    const TRect* opaque) override {
        RText t{std::u16string(text), xs, 0, baseline, std::nullopt, std::nullopt};
        if (!text.empty()) {
            std::vector<int> adv;
            // Measuring the last unit alone gives the width past its x position, where the
            // underline of the run ends.
            CharAdvances(text.substr(text.size() - 1), adv);
            t.LastAdvance = adv.empty() ? 0 : adv.back();
            // The second unit of a pair ends where its character does.
            if (text.size() >= 2 && IsSurrogatePairAt(text, text.size() - 2)) t.LastAdvance = 0;
        }
        if (clip) t.Clip = *clip;
        if (opaque) t.Opaque = *opaque;
        add(std::move(t));
    }
    bool DrawBits(const TRect& dest, const TBitmap* src, const TRect& srcRect, uint32_t rop) override {
        const QRect part(srcRect.Left, srcRect.Top, srcRect.Width(), srcRect.Height());
        // A source rectangle wholly outside the bitmap records nothing and reports false.
        if (part.intersected(src->Image().rect()).isEmpty()) return false;
        add(RBits{dest, copyOf(src, part), rop});
        return true;
    }
    bool DrawPattern(const TRect& dest, uint32_t rop) override {
        // Other operations need source pixels, so they are refused and not recorded.
        if (rop != BLACKNESS && rop != WHITENESS && rop != PATCOPY && rop != DSTINVERT) return false;
        add(RPattern{dest, rop});
        return true;
    }
    void DrawMasked(const TRect& dest, const TBitmap* bmp, const TBitmap* mask) override {
        std::shared_ptr<TBitmap> m;
        // An absent or empty mask leaves Mask null in the record, and the bitmap is replayed
        // unmasked.
        if (mask && !mask->Empty()) m = copyOf(mask, mask->Image().rect());
        add(RMasked{dest, copyOf(bmp, bmp->Image().rect()), m});
    }

private:
    void measureFont() {
        // Selects the font only when it differs, so repeated measuring in one font does not
        // reselect it.
        if (!(FMeasure->CurrentFont() == S.Font)) FMeasure->SelectFont(S.Font);
    }
    // Before each drawing, the state it depends on, as far as it changed.
    void sync() {
        // Before the first drawing, all seven state records are written. After that, only the
        // state that changed since the previous drawing is written: two rectangles with only the
        // pen changed between them give RPen, RRectangle, RPen, RRectangle.
        auto& out = FPage->Records;
        if (!FSynced || !(FLast.Pen == S.Pen)) out.push_back(RPen{S.Pen});
        if (!FSynced || !(FLast.Brush == S.Brush)) out.push_back(RBrush{S.Brush});
        if (!FSynced || !(FLast.Font == S.Font)) out.push_back(RFont{S.Font});
        if (!FSynced || FLast.TextColor != S.TextColor || FLast.BkColor != S.BkColor)
            out.push_back(RColors{S.TextColor, S.BkColor});
        if (!FSynced || FLast.PolyFillMode != S.PolyFillMode || FLast.StretchMode != S.StretchMode)
            out.push_back(RModes{S.PolyFillMode, S.StretchMode});
        if (!FSynced || FLast.MapMode != S.MapMode || FLast.WindowOrg.X != S.WindowOrg.X ||
            FLast.WindowOrg.Y != S.WindowOrg.Y || FLast.ViewportOrg.X != S.ViewportOrg.X ||
            FLast.ViewportOrg.Y != S.ViewportOrg.Y || FLast.WindowExt.cx != S.WindowExt.cx ||
            FLast.WindowExt.cy != S.WindowExt.cy || FLast.ViewportExt.cx != S.ViewportExt.cx ||
            FLast.ViewportExt.cy != S.ViewportExt.cy)
            out.push_back(RMapping{S.MapMode, S.WindowOrg, S.ViewportOrg, S.WindowExt, S.ViewportExt});
        // Clip contents are compared only while a clip is set, so changes to an unused Clip write
        // nothing.
        if (!FSynced || FLast.HasClip != S.HasClip || (S.HasClip && FLast.Clip != S.Clip))
            out.push_back(RClip{S.HasClip, S.Clip});
        // Snapshots the whole state, so the next drawing is compared against what was just
        // written.
        FLast = S;
        FSynced = true;
    }
    void add(Record r) {
        // State goes first, so on replay every drawing finds the context as it was recorded.
        sync();
        FPage->Records.push_back(std::move(r));
    }

    std::unique_ptr<TDeviceContext> FMeasure;
    TSize FSize;
    std::shared_ptr<TMetafile::Page> FPage;
    State FLast;
    bool FSynced = false;
};

IMPLEMENT_CLASS(TMetafileCanvas, TCanvas) {}

// The metafile's current Width and Height become the page size; zero in either gives an unsized
// page. A null metafile records with the reference size or none.
TMetafileCanvas::TMetafileCanvas(TMetafile* metafile, TDeviceContext* reference) : FMetafile(metafile) {
    const TSize size = metafile ? TSize{metafile->Width(), metafile->Height()} : TSize{};
    FRecorder = std::make_unique<Recorder>(reference, size);
    SetDevice(FRecorder.get());
}

// Recording reaches the metafile only here. The canvas must be destroyed before the metafile shows
// what was drawn, and with a null metafile the page is dropped.
TMetafileCanvas::~TMetafileCanvas() {
    // Detaching the device first stops the canvas from reaching the recorder once its page has
    // been taken.
    SetDevice(nullptr);
    if (!FMetafile) return;
    const TSize size = FRecorder->PageSize();
    FMetafile->FPage = FRecorder->Take();
    // The recorder's size, zero for an unsized page, replaces any size set on the metafile
    // meanwhile.
    FMetafile->FWidth = size.cx;
    FMetafile->FHeight = size.cy;
    fire(FMetafile->OnChange, FMetafile);
}

// ---- the metafile

IMPLEMENT_CLASS(TMetafile, TGraphic) {}

TMetafile::TMetafile() = default;
TMetafile::~TMetafile() = default;

// Changes only the size the next canvas records at and replay scales to; an existing page is kept.
void TMetafile::SetSize(int w, int h) {
    FWidth = std::max(w, 0);
    FHeight = std::max(h, 0);
}

bool TMetafile::Empty() const { return !FPage || FPage->Records.empty(); }

void TMetafile::Assign(TPersistent* Source) {
    if (auto* m = dynamic_cast<TMetafile*>(Source)) {
        // Both metafiles now point to one page. A page is never altered after it is taken, so
        // sharing it is enough.
        FPage = m->FPage;
        FWidth = m->FWidth;
        FHeight = m->FHeight;
        fire(OnChange, this);
        return;
    }
    TGraphic::Assign(Source);
}

bool TMetafile::LoadFromStream(TStream& Stream, int64_t MaxPixels) {
    const int64_t left = Stream.Size() - Stream.Position();
    // Empty input, or input beyond MaxMetafileBytes, fails before anything is read.
    if (left <= 0 || uint64_t(left) > MaxMetafileBytes) return false;
    const std::vector<uint8_t> bytes = Stream.ReadRest();
    return LoadFromBytes(bytes.data(), bytes.size(), MaxPixels);
}

bool TMetafile::LoadFromBytes(const uint8_t* Data, size_t Size, int64_t MaxPixels) {
    // Any failure returns false before FPage is touched, so the previous picture stays.
    const std::optional<TDecodedMetafile> decoded = DecodeMetafile(Data, Size, MaxPixels);
    if (!decoded) return false;
    std::shared_ptr<VectorPicture> picture = VectorPicture::Make(*decoded);
    if (!picture) return false;
    // A loaded file becomes a one-record page: the picture spans the decoded size, with screen
    // caps sized to it.
    auto page = std::make_shared<Page>();
    page->Caps = GetScreenDC()->Caps();
    page->Caps.HorzRes = decoded->Width;
    page->Caps.VertRes = decoded->Height;
    page->Records.push_back(RPicture{TRect{0, 0, decoded->Width, decoded->Height}, std::move(picture)});
    FPage = std::move(page);
    FWidth = decoded->Width;
    FHeight = decoded->Height;
    fire(OnChange, this);
    return true;
}

// Width and Height are kept, so a canvas made after Clear records at the old size.
void TMetafile::Clear() {
    FPage.reset();
    fire(OnChange, this);
}

TDeviceCaps TMetafile::ReferenceCaps() const { return FPage ? FPage->Caps : TDeviceCaps(); }

int TMetafile::RecordCount() const {
    if (!FPage) return 0;
    // Only drawing records count; state records written by sync are left out.
    return int(std::count_if(FPage->Records.begin(), FPage->Records.end(), isDrawing));
}

// ---- replaying

namespace {

// a × b / c for the extents of a composed mapping, reduced to fit an int.
// (den > 0 on entry; the ratio stays as near as an int allows.)
void reduce(long long& num, long long& den) {
    // Precondition den > 0. Dividing by the gcd first keeps exact ratios exact:
    // 6000000000/4000000000 becomes 3/2. A zero numerator gives 0/1.
    const long long g = std::gcd(num, den);
    if (g > 1) {
        num /= g;
        den /= g;
    }
    const long long sign = num < 0 ? -1 : 1;
    num = std::llabs(num);
    // Halving both sides keeps the ratio roughly right until both fit an int. The floor of 1 keeps
    // either side from reaching zero.
    while (num > INT_MAX || den > INT_MAX) {
        num = std::max(num / 2, 1LL);
        den = std::max(den / 2, 1LL);
    }
    num *= sign;
}

// One axis of the placement: page device units to the target's device
// units (through the target's own mapping at the start of the replay).
struct Axis {
    // Scale is dest/page times the target's viewport/window ratio: a page 1000 wide in a
    // destination 500 wide, on a 1:1 target, gives 0.5. Offset maps DestStart through the target
    // mapping: start 100, window origin 0, viewport origin 10, 1:1 gives 110.
    long long PageSize, DestSize;  // the page's extent and the destination's, logical of the target
    int DestStart;
    int TargetWindowOrg, TargetViewportOrg;
    int TargetWindowExt, TargetViewportExt;
    double Scale() const {
        return double(DestSize) / double(PageSize) * double(TargetViewportExt) / double(TargetWindowExt);
    }
    double Offset() const {
        return double((long long)DestStart - TargetWindowOrg) * TargetViewportExt / TargetWindowExt + TargetViewportOrg;
    }
};

class Player {
public:
    Player(TDeviceContext* dc, const TRect& dest, TSize page) : FDc(dc) {
        const TDeviceContext::State& t = dc->CurrentState();
        // A page without a size keeps its own scale, placed at dest's corner.
        const bool sized = page.cx > 0 && page.cy > 0;
        // With no page size, every ratio is 1, so page units keep the target's own scale and are
        // only moved to dest's corner.
        const long long pw = sized ? page.cx : 1, ph = sized ? page.cy : 1;
        const long long dw = sized ? dest.Width() : 1, dh = sized ? dest.Height() : 1;
        FX = Axis{pw, dw, dest.Left, t.WindowOrg.X, t.ViewportOrg.X, t.WindowExt.cx, t.ViewportExt.cx};
        FY = Axis{ph, dh, dest.Top, t.WindowOrg.Y, t.ViewportOrg.Y, t.WindowExt.cy, t.ViewportExt.cy};
        // What may show: the destination within the target's own clip.
        FBase = sized ? TRegion::Rect(dc->LPtoDP(dest)) : dc->SurfaceRegion();
        TRegion clip;
        if (dc->GetClipRgn(clip) == 1) FBase.Combine(FBase, clip, RGN_AND);
        // Text records store baseline x positions with explicit advances, so alignment, extra
        // spacing and justification must not shift them.
        dc->SetTextAlign(TA_BASELINE | TA_LEFT);
        dc->SetTextCharacterExtra(0);
        dc->SetTextJustification(0, 0);
        dc->SetBkMode(TRANSPARENT);  // text records say where they are opaque
    }

    void operator()(const RPen& r) { FDc->SelectPen(r.Pen); }
    void operator()(const RBrush& r) { FDc->SelectBrush(r.Brush); }
    void operator()(const RFont& r) { FDc->SelectFont(r.Font); }
    void operator()(const RColors& r) {
        FDc->SetTextColor(r.Text);
        FDc->SetBkColor(r.Back);
    }
    void operator()(const RModes& r) {
        FDc->SetPolyFillMode(r.PolyFill);
        FDc->SetStretchBltMode(r.Stretch);
    }
    void operator()(const RMapping& r) {
        // The page's mapping followed by the placement and the target's mapping.
        auto axis = [](const Axis& a, int wExt, int vExt, int vOrg, int& outW, int& outV, int& outOrg) {
            // The composed viewport/window ratio is (page viewport ext × dest size × target
            // viewport ext) over (page window ext × page size × target window ext). With page ext
            // 1:1, page 1000, dest 500 and a 1:1 target, this gives 500/1000, reduced to window 2,
            // viewport 1.
            long long num = (long long)vExt * a.DestSize * a.TargetViewportExt;
            long long den = (long long)wExt * a.PageSize * a.TargetWindowExt;
            // A negative sign moves to the numerator, since reduce needs a positive denominator;
            // flipped axes stay flipped.
            if (den < 0) {
                num = -num;
                den = -den;
            }
            reduce(num, den);
            outW = int(den);
            outV = int(num);
            // The page's viewport origin, taken through the placement into target device units. It
            // is bounded before rounding so llround and clampInt get a finite value in range.
            outOrg = clampInt(std::llround(std::clamp(vOrg * a.Scale() + a.Offset(), -2e9, 2e9)));
        };
        int wx, vx, ox, wy, vy, oy;
        axis(FX, r.WindowExt.cx, r.ViewportExt.cx, r.ViewportOrg.X, wx, vx, ox);
        axis(FY, r.WindowExt.cy, r.ViewportExt.cy, r.ViewportOrg.Y, wy, vy, oy);
        FDc->SetMapMode(MM_ANISOTROPIC);
        FDc->SetWindowExt(wx, wy);
        FDc->SetViewportExt(vx, vy);
        // The page's window origin stays as recorded, since the composed extents already carry the
        // placement.
        FDc->SetWindowOrg(r.WindowOrg.X, r.WindowOrg.Y);
        FDc->SetViewportOrg(ox, oy);
    }
    void operator()(const RClip& r) {
        // Each clip record starts again from the destination's clip, so a page clip can narrow
        // drawing but never reach outside dest.
        TRegion clip = FBase;
        if (r.Has) clip.Combine(clip, toTarget(r.Clip), RGN_AND);
        FDc->SelectClipRgn(&clip);
    }
    void operator()(const RPolyline& r) { FDc->Polyline(r.Points); }
    void operator()(const RRectangle& r) { FDc->Rectangle(r.R.Left, r.R.Top, r.R.Right, r.R.Bottom); }
    void operator()(const REllipse& r) { FDc->Ellipse(r.R.Left, r.R.Top, r.R.Right, r.R.Bottom); }
    void operator()(const RPolygon& r) { FDc->Polygon(r.Points); }
    void operator()(const RFill& r) { FDc->FillRect(r.R, TColor(r.Rgb)); }
    void operator()(const RRegion& r) { FDc->FillRgn(toTarget(r.Rgn), TColor(r.Rgb)); }
    void operator()(const RFocus& r) { FDc->DrawFocusRect(r.R); }
    void operator()(const RPixel& r) { FDc->SetPixel(r.X, r.Y, TColor(r.Rgb)); }
    void operator()(const RPath& r) {
        FDc->BeginPath();
        for (const auto& f : r.Figures) {
            if (f.Points.empty()) continue;
            FDc->MoveTo(f.Points[0].X, f.Points[0].Y);
            for (size_t i = 1; i < f.Points.size(); ++i) FDc->LineTo(f.Points[i].X, f.Points[i].Y);
            if (f.Closed) FDc->CloseFigure();
        }
        FDc->EndPath();
        if (r.Stroke && r.Fill) FDc->StrokeAndFillPath();
        else if (r.Stroke) FDc->StrokePath();
        else if (r.Fill) FDc->FillPath();
        else FDc->AbortPath();
    }
    void operator()(const RText& r) {
        std::vector<int> dx(r.Text.size());
        // Consecutive positions give the advances, and the last unit takes LastAdvance: Xs 10, 17,
        // 25 with LastAdvance 6 give 7, 8, 6.
        for (size_t i = 0; i < dx.size(); ++i) dx[i] = i + 1 < r.Xs.size() ? r.Xs[i + 1] - r.Xs[i] : r.LastAdvance;
        // A run with no positions starts at the opaque box's left edge, or at 0.
        const int x = r.Xs.empty() ? (r.Opaque ? r.Opaque->Left : 0) : r.Xs.front();
        const int* adv = dx.empty() ? nullptr : dx.data();
        // When the opaque box and the clip differ, a single rectangle cannot serve both. The clip
        // is narrowed on the context, and the rectangle does the filling.
        if (r.Opaque && r.Clip &&
            !(r.Opaque->Left == r.Clip->Left && r.Opaque->Top == r.Clip->Top && r.Opaque->Right == r.Clip->Right &&
              r.Opaque->Bottom == r.Clip->Bottom)) {
            TClipGuard guard(FDc);
            FDc->IntersectClipRect(r.Clip->Left, r.Clip->Top, r.Clip->Right, r.Clip->Bottom);
            FDc->ExtTextOut(x, r.Baseline, ETO_OPAQUE, &*r.Opaque, r.Text, adv);
        } else if (r.Opaque) {
            // Here any clip equals the opaque box, so one rectangle both fills and clips.
            FDc->ExtTextOut(x, r.Baseline, ETO_OPAQUE | (r.Clip ? ETO_CLIPPED : 0), &*r.Opaque, r.Text, adv);
        } else if (r.Clip) {
            FDc->ExtTextOut(x, r.Baseline, ETO_CLIPPED, &*r.Clip, r.Text, adv);
        } else {
            FDc->ExtTextOut(x, r.Baseline, 0, nullptr, r.Text, adv);
        }
    }
    void operator()(const RBits& r) {
        // The record holds only the recorded source part, so the whole of it, from 0, 0, is
        // stretched into Dest.
        FDc->StretchBlt(r.Dest.Left, r.Dest.Top, r.Dest.Width(), r.Dest.Height(), r.Src.get(), 0, 0, r.Src->Width(),
                        r.Src->Height(), r.Rop);
    }
    void operator()(const RPattern& r) { FDc->PatBlt(r.Dest.Left, r.Dest.Top, r.Dest.Width(), r.Dest.Height(), r.Rop); }
    void operator()(const RMasked& r) { FDc->StretchDrawMasked(r.Dest, r.Bmp.get(), r.Mask.get()); }
    // Rendered at the destination's device size, within bounds.
    void operator()(const RPicture& r) {
        const TRect dev = FDc->LPtoDP(r.Dest);
        double w = std::abs(double(dev.Width())), h = std::abs(double(dev.Height()));
        // A destination under one device pixel in either direction draws nothing.
        if (w < 1 || h < 1) return;
        const double shrink =
            std::min({1.0, std::sqrt(double(kMaxRenderPixels) / (w * h)), kMaxRenderSide / w, kMaxRenderSide / h});
        const QSize size(std::max(1, int(w * shrink)), std::max(1, int(h * shrink)));
        const TBitmap& bmp = r.Picture->Rendered(size);
        if (!bmp.Empty()) FDc->StretchDrawMasked(r.Dest, &bmp, nullptr);
    }

private:
    // A region in the page's device units, in the target's.
    TRegion toTarget(const TRegion& rgn) const {
        TXForm x;
        // Only scale and offset: clip and region records are in page device units, so the page's
        // own mapping does not apply to them.
        x.eM11 = FX.Scale();
        x.eM22 = FY.Scale();
        x.eDx = FX.Offset();
        x.eDy = FY.Offset();
        return TRegion::FromRects(rgn.Rects(), &x);
    }
    TDeviceContext* FDc;
    Axis FX{}, FY{};
    TRegion FBase;
};

}  // namespace

void TMetafile::Play(TDeviceContext* dc, const TRect& dest) const {
    // Nothing is drawn without a context or recorded records.
    if (!dc || !FPage || FPage->Records.empty()) return;
    // A sized page needs a destination with area. An unsized page is still drawn at dest's corner.
    if (FWidth > 0 && FHeight > 0 && (dest.Width() <= 0 || dest.Height() <= 0)) return;
    // The player changes the target's mapping, clip, text alignment and background mode, all
    // within this guard's scope.
    TSaveDCGuard guard(dc);
    Player player(dc, dest, TSize{FWidth, FHeight});
    // A page starts from a fresh context's state, as it was recorded.
    const TDeviceContext::State fresh;
    player(RPen{fresh.Pen});
    player(RBrush{fresh.Brush});
    player(RFont{fresh.Font});
    player(RColors{fresh.TextColor, fresh.BkColor});
    player(RModes{fresh.PolyFillMode, fresh.StretchMode});
    player(RMapping{fresh.MapMode, fresh.WindowOrg, fresh.ViewportOrg, fresh.WindowExt, fresh.ViewportExt});
    // The empty clip record selects the destination's clip alone, so records before the page's
    // first clip record stay inside dest.
    player(RClip{false, TRegion()});
    // Each record goes to its Player overload in recorded order, so every drawing runs under the
    // state written just before it.
    for (const Record& r : FPage->Records) std::visit(player, r);
}
