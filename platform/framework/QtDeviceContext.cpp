/*
 * Provides a Qt-backed device context, TQtDC, that draws shapes, text and bitmaps through one of
 * three targets: a QPainter handed in, the painter of a bitmap, or nothing at all for an
 * information context that only measures. Each drawing call first runs prepare(), which resets the
 * painter's modes, rebuilds the clip from the state S intersected with the painter's original
 * clip, and applies the window-to-viewport mapping on top of the painter's original transform.
 * Fonts become FontCacheEntry records holding the QFont, its metrics and the advances measured so
 * far. Each context keeps a short list of them, and on the user-interface thread the entries come
 * from one list kept for the whole run. Free functions after the class build contexts for
 * painters, bitmaps and information only, report a paint device's facts, supply the screen context
 * and query the installed font families.
 */
#include "platform/framework/QtDeviceContext.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QRawFont>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "platform/framework/Forms.h"
#include "platform/framework/QtBridge.h"
#include "platform/framework/RegionImpl.h"

namespace {

// Red comes from the low byte, green from the next and blue from the third, so 0x0000FF gives pure
// red; any higher byte is ignored.
QColor qrgb(int32_t rgb) { return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF); }
// The Qt rectangle keeps TRect's left, top and size, so a TRect whose Width() is 10 covers 10 Qt
// pixels.
QRect qrect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

// One realised font: the Qt font, its metrics and the advances measured so far.
struct FontCacheEntry {
    // The logical font this entry was realised for; both caches find entries by comparing it.
    TLogFont key;
    QFont font;
    QFontMetrics fm{QFont()};
    // Filled lazily by DrawGlyphs the first time text is drawn with this entry; rawLoaded records
    // the attempt even when the raw font turns out invalid.
    QRawFont raw;
    bool rawLoaded = false;
    // The advances measured so far: a table for the first code points
    // (Latin, Greek, Cyrillic...; -1 for not yet measured), a map for the rest
    // (a surrogate pair is one character).
    static constexpr char16_t TableEnd = 0x800;
    // Stays empty until a character below TableEnd is first measured, then holds TableEnd slots.
    std::vector<int> tableAdvances;
    std::unordered_map<char32_t, int> advances;
    // Computed once in NewFontEntry and returned unchanged by FontMetrics().
    TTextMetric tm;
};

// A negative height is the em height itself and zero means 16 pixels. A positive height is a cell
// height, scaled down by the probe's cell. For example, Height 20 with a probe cell (ascent +
// descent) of 23 gives 20 * 20 / 23 = 17.39, so 17 pixels.
int pixelSizeOf(const TLogFont& f) {
    if (f.Height < 0) return std::min(-f.Height, 10000);
    if (f.Height == 0) return 16;
    // A cell height: the em height is what remains after the font's own leading.
    QFont probe = QtFontOf(TLogFont{f.Face, -std::min(f.Height, 10000), f.Style, f.Charset, f.Pitch});
    QFontMetrics fm(probe);
    const int cell = std::max(fm.ascent() + fm.descent(), 1);
    // The max with 1 keeps a tiny cell height from yielding a zero pixel size.
    return std::max(1, int(std::lround(double(std::min(f.Height, 10000)) * std::min(f.Height, 10000) / cell)));
}

// QtFontOf takes a positive height as the em size, so the pixel size is set again here from
// pixelSizeOf before the metrics are read.
std::shared_ptr<FontCacheEntry> NewFontEntry(const TLogFont& f) {
    auto e = std::make_shared<FontCacheEntry>();
    e->key = f;
    e->font = QtFontOf(f);
    e->font.setPixelSize(pixelSizeOf(f));
    e->fm = QFontMetrics(e->font);
    TTextMetric& tm = e->tm;
    tm.Ascent = e->fm.ascent();
    tm.Descent = e->fm.descent();
    tm.Height = tm.Ascent + tm.Descent;
    // The part of the cell above the em. For example, a cell of 23 with a pixel size of 20 gives
    // 3; it is clamped so it is never negative.
    tm.InternalLeading = std::max(0, tm.Height - e->font.pixelSize());
    tm.ExternalLeading = std::max(0, e->fm.leading());
    tm.AveCharWidth = e->fm.averageCharWidth();
    tm.MaxCharWidth = e->fm.maxWidth();
    // A symbol face always reports SYMBOL_CHARSET, and DEFAULT_CHARSET is reported as
    // ANSI_CHARSET.
    tm.CharSet = IsSymbolFontFace(f.Face) ? SYMBOL_CHARSET : (f.Charset == DEFAULT_CHARSET ? ANSI_CHARSET : f.Charset);
    return e;
}

// The font of a logical font with its metrics and the advances measured so
// far. On the user-interface thread the fonts are kept for the whole run and
// shared by every context, so that each page laid out does not realise its
// fonts and measure their characters again; Qt keeps its font engines per
// thread, so other threads realise their own.
std::shared_ptr<FontCacheEntry> RealisedFont(const TLogFont& f) {
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application object, or off its thread, every call realises a fresh entry that
    // nothing else shares.
    if (!app || QThread::currentThread() != app->thread()) return NewFontEntry(f);
    // Never destroyed: Qt's fonts must not outlive the application object.
    static auto* kept = new std::vector<std::shared_ptr<FontCacheEntry>>;
    // The search runs newest first, so recently added fonts are found soonest.
    for (auto it = kept->rbegin(); it != kept->rend(); ++it)
        if ((*it)->key == f) return *it;
    // Once 256 fonts are kept the oldest is dropped from the list; contexts still holding its
    // shared pointer keep it alive.
    if (kept->size() >= 256) kept->erase(kept->begin());
    kept->push_back(NewFontEntry(f));
    return kept->back();
}

// Exactly one target is in use, chosen by the constructor: FFixed for a painter, FBitmap for a
// bitmap, or FInfo for no surface; painter() returns null in the last case, so every draw does
// nothing.
class TQtDC : public TDeviceContext {
public:
    // The painter's transform and clip at this moment become the base that every prepare() puts
    // back under the context's own mapping and clip. The clip is mapped through the transform so
    // that FBaseClip is in device units.
    TQtDC(QPainter* p, const TDeviceCaps& caps) : FFixed(p) {
        FCaps = caps;
        FBaseTransform = p->transform();
        if (p->hasClipping()) {
            FBaseClip = p->clipRegion() * p->transform();
            FHasBaseClip = true;
            // The part of a window being painted limits every clip.
            FSurfaceClip.impl().r = p->clipRegion();
        }
    }
    // owned keeps a bitmap alive that the context itself was given to own (GetScreenDC passes
    // one); device makes the bitmap report another device's facts.
    explicit TQtDC(TBitmap* bmp, std::unique_ptr<TBitmap> owned = nullptr,
                   std::optional<TDeviceCaps> device = std::nullopt)
        : FBitmap(bmp), FOwned(std::move(owned)), FDeviceCaps(std::move(device)) {
        FCaps = bitmapCaps();
    }
    // An information context: a device's facts and its measuring, no pixels.
    explicit TQtDC(const TDeviceCaps& caps) : FInfo(true) { FCaps = caps; }

    // A bitmap's depth and size may change while its canvas lives.
    void SurfaceChanged() override {
        // Only bitmap contexts recompute their facts; painter and information contexts keep the
        // ones they were built with.
        if (FBitmap) FCaps = bitmapCaps();
    }

    TSize SurfaceSize() const override {
        if (FBitmap) return TSize{FBitmap->Width(), FBitmap->Height()};
        // An information context has no surface, so its size is its reported resolution, clamped
        // at zero.
        if (FInfo) return TSize{std::max(FCaps.HorzRes, 0), std::max(FCaps.VertRes, 0)};
        QPaintDevice* d = FFixed->device();
        // A painter that is not active may have no device; the size is then empty.
        return d ? TSize{d->width(), d->height()} : TSize{};
    }

    TRegion SurfaceRegion() const override {
        TRegion area = TDeviceContext::SurfaceRegion();
        // For a painter built with a clip, the base region is narrowed to the part of the surface
        // being painted.
        if (FHasBaseClip) area.Combine(area, FSurfaceClip, RGN_AND);
        return area;
    }

    // Returns an information context with the same facts and its resolution set to the current
    // surface size, so it measures text with the same font logic while drawing nothing.
    std::unique_ptr<TDeviceContext> NewMeasuringContext() const override {
        TDeviceCaps c = FCaps;
        const TSize sz = SurfaceSize();
        c.HorzRes = sz.cx;
        c.VertRes = sz.cy;
        return std::make_unique<TQtDC>(c);
    }

protected:
    // ---- fonts
    FontCacheEntry& font() {
        // Text is measured many times between two font selections: the font
        // found stays the one until a font is selected or a state restored.
        if (FFont && FFontSelections == FontSelections() && FFontGeneration == StateGeneration()) return *FFont;
        // Record the counters this lookup answers, so later calls return FFont directly until
        // either counter moves.
        FFontSelections = FontSelections();
        FFontGeneration = StateGeneration();
        const TLogFont& f = S.Font;
        // A selection or restore that leaves the same logical font keeps the entry already found.
        if (FFont && FFont->key == f) return *FFont;
        for (auto& e : FFonts)
            if (e->key == f) {
                FFont = e.get();
                return *FFont;
            }
        // The context's list is held to about 64 entries by dropping the oldest; FFont is
        // reassigned just below, so it never points at the dropped entry.
        if (FFonts.size() > 64) FFonts.erase(FFonts.begin());
        FFonts.push_back(RealisedFont(f));
        FFont = FFonts.back().get();
        return *FFont;
    }

    // One advance for each UTF-16 unit: control characters get zero, and a surrogate pair gets its
    // whole advance on the first unit and zero on the second. For example, "a" followed by one
    // pair gives {advance of a, advance of the pair, 0}. The results are stored in the font entry,
    // which other contexts on the same thread may share.
    void CharAdvances(std::u16string_view text, std::vector<int>& out) override {
        FontCacheEntry& f = font();
        out.resize(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            // Characters below 0x20 take no width and are never measured.
            if (c < 0x20) {
                out[i] = 0;
                continue;
            }
            if (IsSurrogatePairAt(text, i)) {
                // A character beyond the Basic Multilingual Plane: measured whole.
                const char32_t cp = SurrogatePairValue(text, i);
                auto it = f.advances.find(cp);
                if (it == f.advances.end())
                    it = f.advances.emplace(cp, std::max(0, f.fm.horizontalAdvance(QString::fromUtf16(&text[i], 2))))
                             .first;
                out[i] = it->second;
                // The second unit of the pair is filled with zero and skipped by the loop.
                out[++i] = 0;
                continue;
            }
            if (c < FontCacheEntry::TableEnd) {
                // The table is allocated on first use, with every slot set to -1 for not yet
                // measured.
                if (f.tableAdvances.empty()) f.tableAdvances.assign(FontCacheEntry::TableEnd, -1);
                int& a = f.tableAdvances[c];
                // Measured widths are clamped at zero, so a measured slot can never look
                // unmeasured again.
                if (a < 0) a = std::max(0, f.fm.horizontalAdvance(QChar(c)));
                out[i] = a;
                continue;
            }
            auto it = f.advances.find(c);
            // A unit at or above TableEnd that is not part of a pair, such as a lone surrogate, is
            // kept in the map under its own value.
            if (it == f.advances.end()) it = f.advances.emplace(c, std::max(0, f.fm.horizontalAdvance(QChar(c)))).first;
            out[i] = it->second;
        }
    }
    TTextMetric FontMetrics() override { return font().tm; }

    // ---- the painter with the state in force
    bool raster() {
        // Only Qt's raster engine supports the XOR raster operations, so DrawFocus, DrawBits and
        // DrawPattern test this before using them.
        QPainter* p = painter();
        return p && p->paintEngine() && p->paintEngine()->type() == QPaintEngine::Raster;
    }
    QPainter* painter() { return FBitmap ? FBitmap->BeginPainter() : FFixed; }  // none for an information context
    QTransform mapping() const {
        // Window-to-viewport scaling per axis. For example, WindowExt 1000, ViewportExt 100 and
        // ViewportOrg (10, 0) map logical x 500 to 10 + 500 * 0.1 = 60.
        const double sx = double(S.ViewportExt.cx) / S.WindowExt.cx, sy = double(S.ViewportExt.cy) / S.WindowExt.cy;
        return QTransform(sx, 0, 0, sy, S.ViewportOrg.X - S.WindowOrg.X * sx, S.ViewportOrg.Y - S.WindowOrg.Y * sy);
    }
    // Clip in device units on an identity transform, then the mapping.
    QPainter* prepare() {
        QPainter* p = painter();
        if (!p) return nullptr;
        // Every mode another draw may have left, such as the XOR of DrawFocus or the composition
        // of DrawBits, is reset, so each draw starts from the same painter state.
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
        p->setRenderHint(QPainter::Antialiasing, false);
        p->setRenderHint(QPainter::SmoothPixmapTransform, false);
        p->setOpacity(1.0);
        // The transform must be identity while the clip is set, because S.Clip and FBaseClip are
        // both in device units.
        p->resetTransform();
        if (S.HasClip) {
            QRegion clip = S.Clip.impl().r;
            if (FHasBaseClip) clip &= FBaseClip;
            p->setClipRegion(clip);
        } else if (FHasBaseClip) {
            p->setClipRegion(FBaseClip);
        } else {
            p->setClipping(false);
        }
        // A logical point goes through the window-to-viewport mapping first and then through the
        // painter's original transform.
        p->setTransform(mapping() * FBaseTransform);
        return p;
    }

    QPen qpen() const {
        const TLogPen& lp = S.Pen;
        const int style = lp.Style & PS_STYLE_MASK;
        if (style == PS_NULL) return QPen(Qt::NoPen);
        QPen pen(qrgb(DeviceRGB(lp.Color)));
        // A zero or negative width still draws one pixel wide.
        pen.setWidth(std::clamp(lp.Width, 1, 10000));
        // Pens that are not geometric always get miter joins and square caps; geometric pens
        // choose both from their style bits.
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setCapStyle(Qt::SquareCap);
        const bool geometric = lp.Style & PS_GEOMETRIC;
        if (geometric) {
            switch (lp.Style & PS_JOIN_MASK) {
            case PS_JOIN_BEVEL: pen.setJoinStyle(Qt::BevelJoin); break;
            case PS_JOIN_ROUND: pen.setJoinStyle(Qt::RoundJoin); break;
            default: pen.setJoinStyle(Qt::MiterJoin); break;
            }
            switch (lp.Style & PS_ENDCAP_MASK) {
            case PS_ENDCAP_FLAT: pen.setCapStyle(Qt::FlatCap); break;
            case PS_ENDCAP_ROUND: pen.setCapStyle(Qt::RoundCap); break;
            default: pen.setCapStyle(Qt::SquareCap); break;
            }
        }
        switch (style) {
        case PS_DOT:
            // Dots and gaps as long as the pen is wide, so the pattern grows with it.
            pen.setCapStyle(Qt::FlatCap);
            pen.setDashPattern({1, 1});
            break;
        case PS_DASH:
            pen.setCapStyle(Qt::FlatCap);
            // Dash and gap lengths in Qt count in pen widths, so a width of 2 gives 6-pixel dashes
            // with 2-pixel gaps.
            pen.setDashPattern({3, 1});
            break;
        case PS_DASHDOT:
            pen.setCapStyle(Qt::FlatCap);
            pen.setDashPattern({3, 1, 1, 1});
            break;
        case PS_DASHDOTDOT:
            pen.setCapStyle(Qt::FlatCap);
            pen.setDashPattern({3, 1, 1, 1, 1, 1});
            break;
        default: break;
        }
        return pen;
    }
    bool solidPen() const {
        const int style = S.Pen.Style & PS_STYLE_MASK;
        // An inside-frame pen counts as solid for the pixel-exact paths in DrawPolyline and
        // DrawRectangle.
        return style == PS_SOLID || style == PS_INSIDEFRAME;
    }
    bool penVisible() const { return (S.Pen.Style & PS_STYLE_MASK) != PS_NULL; }
    bool brushVisible() const { return S.Brush.Style != BS_NULL; }
    QColor brushColor() const { return qrgb(DeviceRGB(S.Brush.Color)); }

    // ---- shapes
    void DrawPolyline(const std::vector<TPoint>& pts) override {
        // The clip and mapping are prepared even when the pen is null, and nothing is drawn then.
        QPainter* p = prepare();
        if (!p || !penVisible()) return;
        const int w = std::max(S.Pen.Width, 1);
        // One-pixel solid lines leave out their last point, as the classic interface does.
        if (w == 1 && solidPen()) {
            const QColor c = qrgb(DeviceRGB(S.Pen.Color));
            for (size_t i = 0; i + 1 < pts.size(); ++i) {
                const TPoint a = pts[i], b = pts[i + 1];
                // A horizontal segment is filled from a up to but not including b. Going left from
                // x 10 to x 4 fills QRect(5, y, 6, 1), which covers 5 to 10.
                if (a.Y == b.Y) {
                    if (a.X != b.X)
                        p->fillRect(a.X < b.X ? QRect(a.X, a.Y, b.X - a.X, 1) : QRect(b.X + 1, a.Y, a.X - b.X, 1), c);
                } else if (a.X == b.X) {
                    // Vertical segments follow the same rule: the end point b is left out in
                    // either direction.
                    p->fillRect(a.Y < b.Y ? QRect(a.X, a.Y, 1, b.Y - a.Y) : QRect(a.X, b.Y + 1, 1, a.Y - b.Y), c);
                } else {
                    // A diagonal: the pixels of the line up to, not including, its end.
                    QPolygon dots;
                    // Bresenham's line walk; the loop stops on reaching b, so each segment draws
                    // its start point and never its end.
                    int x = a.X, y = a.Y;
                    const int dx = std::abs(b.X - a.X), dy = -std::abs(b.Y - a.Y);
                    const int sx = a.X < b.X ? 1 : -1, sy = a.Y < b.Y ? 1 : -1;
                    int err = dx + dy;
                    // Coincident end points never reach here, because the horizontal test catches
                    // them and draws nothing.
                    while (x != b.X || y != b.Y) {
                        dots << QPoint(x, y);
                        const int e2 = 2 * err;
                        if (e2 >= dy) {
                            err += dy;
                            x += sx;
                        }
                        if (e2 <= dx) {
                            err += dx;
                            y += sy;
                        }
                    }
                    p->setPen(QPen(c, 1));
                    p->drawPoints(dots);
                }
            }
            return;
        }
        // Wider or styled pens go through Qt's own polyline, which draws the final point as well.
        p->setPen(qpen());
        p->setBrush(Qt::NoBrush);
        QPolygon poly;
        for (const TPoint& t : pts) poly << QPoint(t.X, t.Y);
        p->drawPolyline(poly);
    }

    void DrawRectangle(const TRect& r) override {
        QPainter* p = prepare();
        if (!p) return;
        const int w = std::max(S.Pen.Width, 1);
        const bool inside = (S.Pen.Style & PS_STYLE_MASK) == PS_INSIDEFRAME;
        // The brush fills the whole box before the frame, so the frame lies on top of it.
        if (brushVisible()) p->fillRect(qrect(r), brushColor());
        if (!penVisible()) return;
        if (solidPen() && (w == 1 || inside)) {
            // Bands of the pen's width inside the box.
            const QColor c = qrgb(DeviceRGB(S.Pen.Color));
            // Bands are at most half the box, so opposite bands meet instead of overrunning. For
            // example, a width-5 pen on a 6-wide box gives 3-pixel side bands.
            const int bw = std::min(w, (r.Width() + 1) / 2), bh = std::min(w, (r.Height() + 1) / 2);
            p->fillRect(QRect(r.Left, r.Top, r.Width(), bh), c);
            // The bottom band ends at Bottom, so Bottom (like Right) is treated as just outside
            // the box.
            p->fillRect(QRect(r.Left, r.Bottom - bh, r.Width(), bh), c);
            p->fillRect(QRect(r.Left, r.Top, bw, r.Height()), c);
            p->fillRect(QRect(r.Right - bw, r.Top, bw, r.Height()), c);
            return;
        }
        p->setPen(qpen());
        p->setBrush(Qt::NoBrush);
        // Qt strokes a QRect one pixel past its width and height, so the rectangle is shrunk by
        // one to keep the outline inside r.
        p->drawRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
    }

    void DrawEllipse(const TRect& r) override {
        QPainter* p = prepare();
        if (!p) return;
        p->setPen(penVisible() ? qpen() : QPen(Qt::NoPen));
        p->setBrush(brushVisible() ? QBrush(brushColor()) : QBrush(Qt::NoBrush));
        // An inside frame shrinks the ellipse by half the pen width on each side, so the stroke,
        // centred on the outline, stays in r. For example, width 4 on a 100-wide box gives an
        // ellipse 100 - 1 - 4 = 95 wide.
        if ((S.Pen.Style & PS_STYLE_MASK) == PS_INSIDEFRAME && S.Pen.Width > 1) {
            const int h = S.Pen.Width / 2;
            p->drawEllipse(QRect(r.Left + h, r.Top + h, r.Width() - 1 - 2 * h, r.Height() - 1 - 2 * h));
        } else {
            p->drawEllipse(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
        }
    }

    void DrawPolygon(const std::vector<TPoint>& pts) override {
        QPainter* p = prepare();
        if (!p) return;
        QPolygon poly;
        for (const TPoint& t : pts) poly << QPoint(t.X, t.Y);
        p->setPen(penVisible() ? qpen() : QPen(Qt::NoPen));
        p->setBrush(brushVisible() ? QBrush(brushColor()) : QBrush(Qt::NoBrush));
        // WINDING maps to Qt's winding fill and every other mode to odd-even.
        p->drawPolygon(poly, S.PolyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    }

    void DrawFill(const TRect& r, int32_t rgb) override {
        if (QPainter* p = prepare()) p->fillRect(qrect(r), qrgb(rgb));
    }

    void DrawRegion(const TRegion& rgn, int32_t rgb) override {
        QPainter* p = prepare();
        if (!p) return;
        p->setTransform(FBaseTransform);  // the region is in device units
        // The region's rectangles are filled one by one in device pixels, still within the clip
        // set by prepare().
        for (const QRect& r : rgn.impl().r) p->fillRect(r, qrgb(rgb));
    }

    void DrawFocus(const TRect& r) override {
        QPainter* p = prepare();
        if (!p) return;
        // The XOR trick needs the raster engine; other devices get a plain dotted frame that
        // drawing twice does not remove.
        if (raster()) {
            // Every other pixel of the frame inverted: drawing it twice removes it.
            p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            const QColor white(255, 255, 255);
            auto dot = [&](int x, int y) { p->fillRect(QRect(x, y, 1, 1), white); };
            for (int x = r.Left; x < r.Right; x += 2) {
                dot(x, r.Top);
                // A frame one pixel high would invert its only row twice and cancel, so the bottom
                // row is drawn only when it differs from the top.
                if (r.Bottom - 1 > r.Top) dot(x, r.Bottom - 1);
            }
            // The sides start two below the top and stop above the bottom row, so no corner pixel
            // is inverted twice.
            for (int y = r.Top + 2; y < r.Bottom - 1; y += 2) {
                dot(r.Left, y);
                if (r.Right - 1 > r.Left) dot(r.Right - 1, y);
            }
            p->setCompositionMode(QPainter::CompositionMode_SourceOver);
            return;
        }
        QPen pen(Qt::black);
        pen.setStyle(Qt::DotLine);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        p->drawRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
    }

    void DrawPixel(int x, int y, int32_t rgb) override {
        if (QPainter* p = prepare()) p->fillRect(QRect(x, y, 1, 1), qrgb(rgb));
    }

    TColor ReadPixel(int x, int y) override {
        // The clip is held in device units, so the point is converted before it is tested.
        const TPoint d = LPtoDP(Point(x, y));
        if (S.HasClip && !S.Clip.PtIn(d.X, d.Y)) return clNone;
        const QImage* img = nullptr;
        if (FBitmap) img = &FBitmap->Image();
        else if (FFixed && FFixed->device() && FFixed->device()->devType() == QInternal::Image)
            img = static_cast<const QImage*>(FFixed->device());
        if (!img) return clNone;
        // The base transform places the device point on the backing image, which may be larger
        // than the painted area.
        const QPoint q = FBaseTransform.map(QPoint(d.X, d.Y));
        if (!img->rect().contains(q)) return clNone;
        // Only an image-backed surface can be read; other devices, clipped points and points off
        // the image give clNone.
        return fromQColor(img->pixelColor(q));
    }

    void DrawPath(const std::vector<Figure>& figures, bool stroke, bool fill) override {
        QPainter* p = prepare();
        if (!p) return;
        QPainterPath path;
        path.setFillRule(S.PolyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
        for (const Figure& f : figures) {
            // Empty figures are skipped; every other figure starts its own subpath, and only those
            // marked Closed are closed.
            if (f.Points.empty()) continue;
            path.moveTo(f.Points[0].X, f.Points[0].Y);
            for (size_t i = 1; i < f.Points.size(); ++i) path.lineTo(f.Points[i].X, f.Points[i].Y);
            if (f.Closed) path.closeSubpath();
        }
        // Stroke and fill are asked for separately, and each still needs a visible pen or brush.
        p->setPen(stroke && penVisible() ? qpen() : QPen(Qt::NoPen));
        p->setBrush(fill && brushVisible() ? QBrush(brushColor()) : QBrush(Qt::NoBrush));
        p->drawPath(path);
    }

    // ---- text
    void DrawGlyphs(std::u16string_view text, const std::vector<int>& xs, int baseline, const TRect* clip,
                    const TRect* opaque) override {
        // The font is looked up before prepare(), and that lookup can realise a new entry.
        FontCacheEntry& f = font();
        QPainter* p = prepare();
        if (!p) return;
        // The extra clip is set after prepare(), so it is in logical units and narrows the clip
        // already in force.
        if (clip) p->setClipRect(qrect(*clip), Qt::IntersectClip);
        // The opaque box is painted even for empty text.
        if (opaque) p->fillRect(qrect(*opaque), qrgb(DeviceRGB(S.BkColor)));
        if (text.empty()) return;
        const QColor color = qrgb(DeviceRGB(S.TextColor));
        // The raw font is made from a copy without underline and strike-out; both lines are drawn
        // below as filled bars, so neither is drawn twice.
        if (!f.rawLoaded) {
            QFont plain = f.font;
            plain.setUnderline(false);
            plain.setStrikeOut(false);
            f.raw = QRawFont::fromFont(plain);
            f.rawLoaded = true;
        }
        // Glyphs go exactly where they were measured; characters the face
        // lacks are drawn one by one so that Qt can fall back to another face.
        QList<quint32> glyphs;
        QList<QPointF> positions;
        // The per-character fallback uses the same plain font, so the lines are left to the bars
        // drawn at the end.
        p->setPen(color);
        QFont plain = f.font;
        plain.setUnderline(false);
        plain.setStrikeOut(false);
        p->setFont(plain);
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            // Spaces and control characters draw nothing; their advances are already built into
            // xs.
            if (c < 0x20 || c == u' ') continue;
            // A surrogate pair is one character at the position of its first unit.
            const bool pair = IsSurrogatePairAt(text, i);
            const QString ch = pair ? QString::fromUtf16(&text[i], 2) : QString(QChar(c));
            const uint code = pair ? uint(SurrogatePairValue(text, i)) : uint(c);
            // xs holds one position per UTF-16 unit, matching CharAdvances, and a pair uses the
            // position of its first unit.
            const int x = xs[i];
            if (pair) ++i;
            // Characters the raw font covers are gathered into a single glyph run; the rest are
            // drawn one at a time through Qt's font fallback.
            if (f.raw.isValid() && f.raw.supportsCharacter(code)) {
                const QList<quint32> g = f.raw.glyphIndexesForString(ch);
                if (!g.isEmpty()) {
                    glyphs.push_back(g.front());
                    positions.push_back(QPointF(x, baseline));
                    continue;
                }
            }
            p->drawText(QPoint(x, baseline), ch);
        }
        if (!glyphs.isEmpty()) {
            QGlyphRun run;
            run.setRawFont(f.raw);
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            // The positions are absolute, so the run is drawn from the origin.
            p->drawGlyphRun(QPointF(0, 0), run);
        }
        const int x0 = xs.empty() ? 0 : xs.front();
        std::vector<int> adv;
        CharAdvances(text, adv);
        // The lines run from the first position to the last position plus its advance. For
        // example, xs {0, 7, 14} with a last advance of 7 spans 21 pixels.
        const int x1 = xs.empty() ? x0 : xs.back() + adv.back();
        const int lw = std::max(1, f.fm.lineWidth());
        if (S.Font.Style & fsSet(fsUnderline))
            p->fillRect(QRect(x0, baseline + f.fm.underlinePos(), x1 - x0, lw), color);
        if (S.Font.Style & fsSet(fsStrikeOut))
            p->fillRect(QRect(x0, baseline - f.fm.strikeOutPos(), x1 - x0, lw), color);
    }

    // ---- bits
    static QPainter::CompositionMode ropMode(uint32_t rop, bool& ok) {
        // Five raster codes map to Qt modes; any other sets ok to false, so callers can report the
        // operation as not done.
        ok = true;
        switch (rop) {
        case SRCPAINT: return QPainter::RasterOp_SourceOrDestination;
        case SRCAND: return QPainter::RasterOp_SourceAndDestination;
        case SRCINVERT: return QPainter::RasterOp_SourceXorDestination;
        case NOTSRCCOPY: return QPainter::RasterOp_NotSource;
        case SRCCOPY: return QPainter::CompositionMode_Source;
        default: ok = false; return QPainter::CompositionMode_SourceOver;
        }
    }

    // The part of Dest (logical units) the painter can paint: inside its clip
    // and its device. None where the mapping is more than a move (a part
    // would be scaled otherwise than the whole).
    static std::optional<QRect> visiblePart(QPainter* p, const QRect& Dest) {
        const QTransform& t = p->transform();
        // Only a pure translation lets a part of a picture be drawn at the same place and scale as
        // the whole.
        if (t.type() > QTransform::TxTranslate || !p->device()) return std::nullopt;
        // The device's rectangle mapped back into logical units. For example, a translation of
        // (100, 0) on an 800-wide device gives logical x from -100 to 699.
        QRect area = t.inverted().mapRect(QRect(0, 0, p->device()->width(), p->device()->height()));
        // The painter's clip bounding rect is in logical units too, so the two can be intersected
        // directly.
        if (p->hasClipping()) area &= p->clipBoundingRect().toAlignedRect();
        return Dest & area;
    }

    // Where a bitmap drawn at its own size from Source into Dest can show,
    // and the source part for it: a large picture costs the pixels that
    // show. False when nothing shows.
    static bool narrowToVisible(QPainter* p, QRect& Dest, QRect& Source) {
        // Stretched draws are left whole, because narrowing would change how the picture scales.
        if (Dest.size() != Source.size()) return true;
        const std::optional<QRect> shown = visiblePart(p, Dest);
        if (!shown) return true;
        if (shown->isEmpty()) return false;
        // The source moves by the same amount the destination moved. For example, Dest (0, 0,
        // 1000, 1000) shown as (200, 300, 100, 100) gives Source (200, 300, 100, 100).
        Source = QRect(Source.topLeft() + (shown->topLeft() - Dest.topLeft()), shown->size());
        Dest = *shown;
        return true;
    }

    // Returns false when the raster code is unknown, the source rectangle misses the bitmap, there
    // is no painter, or a code other than SRCCOPY meets a device that is not raster; a draw where
    // nothing shows counts as done.
    bool DrawBits(const TRect& dest, const TBitmap* src, const TRect& srcRect, uint32_t rop) override {
        bool ok = false;
        const QPainter::CompositionMode mode = ropMode(rop, ok);
        if (!ok) return false;
        QRect sr = qrect(srcRect), dr = qrect(dest);
        const QImage& whole = src->Image();
        const QRect inside = sr.intersected(whole.rect());
        if (inside.isEmpty()) return false;
        QImage part;
        QPainter* p = nullptr;
        if (src == FBitmap) {
            // Read the source before painting: a bitmap copied onto itself must
            // not lose its painter halfway.
            part = whole.copy(sr).convertToFormat(QImage::Format_RGB32);
            p = prepare();
            if (!p) return false;
        } else {
            p = prepare();
            if (!p) return false;
            // On pixels (not on a printer or a recorded page) a bitmap drawn at
            // its own size costs the part that shows, and pixels without alpha
            // are drawn from the bitmap itself; others are made opaque first.
            const bool pixels = raster();
            // Nothing of the destination can show, so the draw is reported as done without
            // touching any pixels.
            if (pixels && !narrowToVisible(p, dr, sr)) return true;
            // A copy is made when the device is not raster, the bitmap has alpha, the source goes
            // past the bitmap, or a part of the bitmap is stretched; otherwise the bitmap's own
            // pixels are drawn directly.
            if (!pixels || whole.hasAlphaChannel() || !whole.rect().contains(sr) ||
                (dr.size() != sr.size() && sr != whole.rect()))
                part = whole.copy(sr).convertToFormat(QImage::Format_RGB32);
        }
        if (rop != SRCCOPY && !raster()) return false;
        // Devices that are not raster only get plain copies, drawn with ordinary source-over.
        if (rop == SRCCOPY && !raster()) p->setCompositionMode(QPainter::CompositionMode_SourceOver);
        else p->setCompositionMode(mode);
        // Smooth scaling only when the stretch mode is HALFTONE.
        p->setRenderHint(QPainter::SmoothPixmapTransform, S.StretchMode == HALFTONE);
        if (part.isNull()) p->drawImage(dr, whole, sr);
        else p->drawImage(dr, part);
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
        return true;
    }

    bool DrawPattern(const TRect& dest, uint32_t rop) override {
        QPainter* p = prepare();
        if (!p) return false;
        switch (rop) {
        case BLACKNESS: p->fillRect(qrect(dest), Qt::black); return true;
        case WHITENESS: p->fillRect(qrect(dest), Qt::white); return true;
        case PATCOPY:
            if (brushVisible()) p->fillRect(qrect(dest), brushColor());
            return true;
        case DSTINVERT:
            if (!raster()) return false;
            p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p->fillRect(qrect(dest), Qt::white);
            p->setCompositionMode(QPainter::CompositionMode_SourceOver);
            return true;
        default: return false;
        }
    }

    // A null or empty mask means no mask at all.
    void DrawMasked(const TRect& dest, const TBitmap* bmp, const TBitmap* mask) override {
        QPainter* p = prepare();
        if (!p) return;
        const QImage& whole = bmp->Image();
        const bool masked = mask && !mask->Empty(), pixels = raster();
        QRect dr = qrect(dest), sr = whole.rect();
        // On pixels a bitmap drawn at its own size has only the part that
        // shows masked and drawn, and pixels without alpha and without a mask
        // are drawn as they are.
        if (pixels && !narrowToVisible(p, dr, sr)) return;
        p->setRenderHint(QPainter::SmoothPixmapTransform, S.StretchMode == HALFTONE);
        if (pixels && !masked && !whole.hasAlphaChannel()) {
            p->drawImage(dr, whole, sr);
            return;
        }
        // Converted to ARGB32 so masked pixels can be made fully transparent by writing 0.
        QImage img = (sr == whole.rect() ? whole : whole.copy(sr)).convertToFormat(QImage::Format_ARGB32);
        if (masked) {
            // The mask's pixels over the part: white ones make transparent.
            const QImage& mw = mask->Image();
            // Only the overlap of the drawn part and the mask is masked; pixels outside the mask
            // stay as they are.
            const QRect mr = sr.intersected(mw.rect());
            // The scan-line pointer is offset by sr.left(), so it can be indexed with bitmap x
            // coordinates.
            auto line = [&](int y) { return reinterpret_cast<QRgb*>(img.scanLine(y - sr.top())) - sr.left(); };
            if (mw.format() == QImage::Format_Mono || mw.format() == QImage::Format_MonoLSB) {
                // A monochrome mask is read bit by bit, each colour judged once.
                bool white[2] = {false, false};
                // Each palette entry is judged white once, by a grey level of at least 128, and
                // each pixel bit then picks its entry.
                for (int i = 0; i < 2 && i < mw.colorCount(); ++i) white[i] = qGray(mw.color(i)) >= 128;
                const bool msb = mw.format() == QImage::Format_Mono;
                for (int y = mr.top(); y <= mr.bottom(); ++y) {
                    QRgb* out = line(y);
                    const uchar* bits = mw.constScanLine(y);
                    for (int x = mr.left(); x <= mr.right(); ++x) {
                        // Format_Mono stores the leftmost pixel in the highest bit, while
                        // Format_MonoLSB stores it in the lowest. For example, x 10 reads byte 1,
                        // bit 5 in Format_Mono and bit 2 in Format_MonoLSB.
                        const int bit = msb ? (bits[x >> 3] >> (7 - (x & 7))) & 1 : (bits[x >> 3] >> (x & 7)) & 1;
                        if (white[bit]) out[x] = 0;
                    }
                }
            } else {
                // Masks in other formats are converted to RGB32 and judged per pixel by the same
                // grey test.
                const QImage m = (mr == mw.rect() ? mw : mw.copy(mr)).convertToFormat(QImage::Format_RGB32);
                for (int y = 0; y < m.height(); ++y) {
                    // The copied mask starts at mr.left(), so its x 0 is added back onto the
                    // offset line.
                    QRgb* out = line(mr.top() + y) + mr.left();
                    const auto* ml = reinterpret_cast<const QRgb*>(m.constScanLine(y));
                    for (int x = 0; x < m.width(); ++x)
                        if (qGray(ml[x]) >= 128) out[x] = 0;
                }
            }
        }
        p->drawImage(dr, img);
    }

    // Nothing to do here, because prepare() applies the whole state before every draw.
    void StateChanged() override {}

private:
    // Starts from the primary screen's dots per inch. Device facts given at construction then
    // replace everything except the size; an owned bitmap reports the screen's depth; any other
    // bitmap reports its own pixel format. The size is set from the bitmap except in the owned
    // case.
    TDeviceCaps bitmapCaps() const {
        TDeviceCaps c;
        // The application must exist before the primary screen can be asked for.
        EnsureApplication();
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            c.LogPixelsX = int(std::lround(s->logicalDotsPerInchX()));
            c.LogPixelsY = int(std::lround(s->logicalDotsPerInchY()));
        }
        // A bitmap standing in for another device (a band of a printer page)
        // reports that device's facts at the bitmap's size.
        if (FDeviceCaps) {
            c = *FDeviceCaps;
            c.HorzRes = FBitmap->Width();
            c.VertRes = FBitmap->Height();
            return c;
        }
        // The screen's measuring context reports the screen's depth.
        if (FOwned) {
            if (QScreen* s = QGuiApplication::primaryScreen()) c.BitsPixel = std::max(s->depth(), 1);
            return c;
        }
        switch (FBitmap->PixelFormat()) {
        case pf1bit:
            c.BitsPixel = 1;
            c.NumColors = 2;
            break;
        case pf8bit:
            c.BitsPixel = 8;
            c.NumColors = 256;
            break;
        case pf24bit: c.BitsPixel = 24; break;
        // Formats other than 1, 8 and 24 bits are reported as 32 bits.
        default: c.BitsPixel = 32; break;
        }
        c.HorzRes = FBitmap->Width();
        c.VertRes = FBitmap->Height();
        return c;
    }

    // The painter given at construction, used as it is for every draw.
    QPainter* FFixed = nullptr;
    TBitmap* FBitmap = nullptr;
    // Set only by GetScreenDC in this file; its presence also makes bitmapCaps report the screen's
    // depth.
    std::unique_ptr<TBitmap> FOwned;
    std::optional<TDeviceCaps> FDeviceCaps;
    bool FInfo = false;
    QTransform FBaseTransform;
    // The painter's clip at construction, in device units; prepare() intersects every clip with
    // it.
    QRegion FBaseClip;
    TRegion FSurfaceClip;  // the painter's clip in device units
    bool FHasBaseClip = false;
    // Shared pointers keep these entries alive even after the process-wide list drops them.
    std::vector<std::shared_ptr<FontCacheEntry>> FFonts;
    // Points into FFonts, so it stays valid while its entry remains in that list.
    FontCacheEntry* FFont = nullptr;
    uint64_t FFontSelections = 0, FFontGeneration = 0;  // when FFont was found
};

}  // namespace

QFont QtFontOf(const TLogFont& f) {
    QFont q(toQ(f.Face));
    // Same size rule as pixelSizeOf, except that a positive height is taken as the pixel size
    // without adjusting for leading.
    q.setPixelSize(f.Height < 0 ? std::min(-f.Height, 10000) : f.Height > 0 ? std::min(f.Height, 10000) : 16);
    q.setBold(f.Style & fsSet(fsBold));
    q.setItalic(f.Style & fsSet(fsItalic));
    q.setUnderline(f.Style & fsSet(fsUnderline));
    q.setStrikeOut(f.Style & fsSet(fsStrikeOut));
    // Kerning is off, so the advances measured one character at a time add up to the positions the
    // text is drawn at.
    q.setKerning(false);
    // Fixed pitch is only ever turned on; other pitches leave Qt's default.
    if (f.Pitch == fpFixed) q.setFixedPitch(true);
    return q;
}

TDeviceCaps DeviceCapsOf(QPaintDevice* dev) {
    TDeviceCaps c;
    // A null device gives default facts.
    if (!dev) return c;
    c.LogPixelsX = dev->logicalDpiX();
    c.LogPixelsY = dev->logicalDpiY();
    c.BitsPixel = std::max(dev->depth(), 1);
    // The colour count is 2 for 1 bit and 2 to the depth up to 8 bits, so 4 bits gives 16; deeper
    // devices report -1.
    c.NumColors = c.BitsPixel == 1 ? 2 : c.BitsPixel <= 8 ? (1 << c.BitsPixel) : -1;
    c.HorzRes = dev->width();
    c.VertRes = dev->height();
    if (dev->devType() == QInternal::Printer) {
        auto* pr = static_cast<QPrinter*>(dev);
        // The physical size is the whole paper, and the offset is where the printable page begins
        // on it.
        const QRectF paper = pr->paperRect(QPrinter::DevicePixel), page = pr->pageRect(QPrinter::DevicePixel);
        c.PhysicalWidth = int(std::lround(paper.width()));
        c.PhysicalHeight = int(std::lround(paper.height()));
        c.PhysicalOffsetX = int(std::lround(page.left() - paper.left()));
        c.PhysicalOffsetY = int(std::lround(page.top() - paper.top()));
        c.BitsPixel = 24;
        c.NumColors = -1;
    } else {
        // Other devices report their pixel size as their physical size, with no offset.
        c.PhysicalWidth = c.HorzRes;
        c.PhysicalHeight = c.VertRes;
    }
    return c;
}

std::unique_ptr<TDeviceContext> NewQtDeviceContext(QPainter* painter) {
    return std::make_unique<TQtDC>(painter, DeviceCapsOf(painter->device()));
}
std::unique_ptr<TDeviceContext> NewQtDeviceContext(QPainter* painter, const TDeviceCaps& caps) {
    return std::make_unique<TQtDC>(painter, caps);
}
std::unique_ptr<TDeviceContext> NewBitmapDeviceContext(TBitmap* bmp) { return std::make_unique<TQtDC>(bmp); }
std::unique_ptr<TDeviceContext> NewBitmapDeviceContext(TBitmap* bmp, const TDeviceCaps& device) {
    return std::make_unique<TQtDC>(bmp, nullptr, device);
}
std::unique_ptr<TDeviceContext> NewInfoDeviceContext(const TDeviceCaps& caps) { return std::make_unique<TQtDC>(caps); }

// ---- the screen and its fonts

namespace {
// The provider lives in a function-local static, so it exists from the first call on.
TScreenDCProvider& provider() {
    static TScreenDCProvider p;
    return p;
}
}  // namespace

std::unique_ptr<TDeviceContext> GetScreenDC() {
    // A provider that has been set supplies the screen context; otherwise a 1x1 bitmap context
    // owns its bitmap and reports the screen's dots per inch and depth.
    if (provider()) return provider()();
    auto bmp = std::make_unique<TBitmap>(1, 1);
    TBitmap* raw = bmp.get();
    return std::make_unique<TQtDC>(raw, std::move(bmp));
}

// Returns the provider it replaces; setting an empty provider brings back the bitmap fallback.
TScreenDCProvider SetScreenDCProvider(TScreenDCProvider p) { return std::exchange(provider(), std::move(p)); }

std::vector<String> InstalledFontFamilies() {
    EnsureApplication();
    std::vector<String> out;
    for (const QString& f : QFontDatabase::families()) out.push_back(fromQ(f));
    // Families are sorted with CompareText rather than by raw string order.
    std::sort(out.begin(), out.end(), [](const String& a, const String& b) { return CompareText(a, b) < 0; });
    return out;
}

bool IsFontInstalled(const String& face) {
    EnsureApplication();
    // The face is trimmed and compared without case against every installed family.
    const QString q = toQ(face).trimmed();
    for (const QString& f : QFontDatabase::families())
        if (f.compare(q, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool IsSymbolFontFace(const String& face) {
    if (!qApp) EnsureApplication();
    const QString q = toQ(face).trimmed();
    for (const QString& f : QFontDatabase::families())
        if (f.compare(q, Qt::CaseInsensitive) == 0) {
            const auto ws = QFontDatabase::writingSystems(f);
            // A family counts as a symbol face only when it supports the symbol writing system and
            // not Latin; a face that is not installed gives false.
            return ws.contains(QFontDatabase::Symbol) && !ws.contains(QFontDatabase::Latin);
        }
    return false;
}
