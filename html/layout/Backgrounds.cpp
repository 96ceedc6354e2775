/*
 * Paints block backgrounds and builds the tiled bitmaps they are painted from.
 * BuildTiledBackground sizes a ThtTiledBackground to the box and chooses how to fill it: a widened
 * thin picture, a GDI+ picture, a GIF screen or first frame drawn at each place, or a plain bitmap
 * with its mask. It then works out the tile range from the position record and repeats the picture
 * over that range. The helpers in the anonymous namespace do the repeating, one tile size per
 * step. PaintBackground fills a rectangle with a colour and tiles an image over it, provided the
 * canvas has a handle.
 */
#include "html/layout/Backgrounds.h"

#include <algorithm>

#include "html/layout/GpImage.h"
#include "html/layout/Images.h"

// The background and text colours are set to white and black only for the tiled draw and put back
// afterwards. A canvas without an allocated handle gets nothing painted.
void PaintBackground(TCanvas* Canvas, const TRect& Rect, TColor Color, ThtImage* Image, int XStart, int YStart,
                     int XEnd, int YEnd, int W, int H) {
    TDeviceContext* dc = Canvas && Canvas->HandleAllocated() ? Canvas->Handle() : nullptr;
    if (!dc) return;
    const TColor oldBk = dc->SetBkColor(clWhite);
    const TColor oldText = dc->SetTextColor(clBlack);
    dc->FillRect(Rect, Color);
    if (Image) Image->DrawTiled(Canvas, XStart, YStart, XEnd, YEnd, W, H);
    dc->SetBkColor(oldBk);
    dc->SetTextColor(oldText);
    Canvas->Changed();
}

// Widens through the image's bitmap; an image that has no bitmap yields null.
std::unique_ptr<TBitmap> WidenThinImage(ThtImage& Source, int W, int H) {
    TBitmap* b = Source.GetBitmap();
    return b ? WidenThinImage(*b, W, H) : nullptr;
}

namespace {

// Half-open ranges of tile origins: a tile starts at each XStart plus a multiple of the step that
// stays below XEnd, and likewise for Y.
struct TileRange {
    int32_t XStart, XEnd, YStart, YEnd;
};

// Steps by W and H but copies the bitmap at its own size. A mask bitmap, when one exists, gets the
// source mask at each tile. Without a source mask, and unless the background is maskless, each
// tile's cell in it is marked black instead.
void TileBitmapInto(const TileRange& r, int W, int H, const TBitmap* Bitmap, const TBitmap* Mask,
                    ThtTiledBackground& Tiled) {
    if (W <= 0 || H <= 0 || !Bitmap) return;
    TDeviceContext* img = Tiled.Bitmap->Canvas()->Handle();
    TDeviceContext* msk = Tiled.Mask ? Tiled.Mask->Canvas()->Handle() : nullptr;
    // The counters are 64-bit, so adding a large tile size near the top of the int range cannot
    // wrap back below the end.
    for (int64_t y = r.YStart; y < r.YEnd; y += H)
        for (int64_t x = r.XStart; x < r.XEnd; x += W) {
            img->BitBlt(int(x), int(y), Bitmap->Width(), Bitmap->Height(), Bitmap, 0, 0, SRCCOPY);
            if (!msk) continue;
            if (Mask) msk->BitBlt(int(x), int(y), Mask->Width(), Mask->Height(), Mask, 0, 0, SRCCOPY);
            else if (!Tiled.NoMask) msk->PatBlt(int(x), int(y), W, H, BLACKNESS);
        }
    Tiled.Bitmap->Canvas()->Changed();
    if (Tiled.Mask) Tiled.Mask->Canvas()->Changed();
}

// The tile step is the picture's own size; a picture with no width or height draws nothing.
void TileGpImageInto(const TileRange& r, ThtGpImage& Image, ThtGpBitmap& Target) {
    const int W = int(Image.Width()), H = int(Image.Height());
    if (W <= 0 || H <= 0) return;
    try {
        ThtGpGraphics g(Target);
        for (int64_t y = r.YStart; y < r.YEnd; y += H)
            for (int64_t x = r.XStart; x < r.XEnd; x += W) g.DrawImage(Image, int(x), int(y));
    } catch (...) {
        // A picture that cannot be drawn leaves the tiles drawn so far.
    }
}

}  // namespace

// IW and IH are the size of the box to cover; a box with no area leaves Tiled untouched.
void BuildTiledBackground(TCanvas*, int IW, int IH, ThtImage& Image, const PtPositionRec& PRec,
                          ThtTiledBackground& Tiled) {
    if (IW <= 0 || IH <= 0) return;
    const int W = Image.GetWidth(), H = Image.GetHeight();
    // A still GIF on part of its screen, and an animation's first frame,
    // tile their screen drawn at each place: what the tiles show, not a
    // bitmap of the screen (made for thin ones alone, which are small).
    auto* placed = dynamic_cast<ThtBitmapImage*>(&Image);
    // Thin pictures never take the screen-by-screen path; they are widened below instead.
    if (placed && (!placed->Placed() || W == 1 || H == 1)) placed = nullptr;
    auto* animation = dynamic_cast<ThtGifImage*>(&Image);
    if (animation && (W == 1 || H == 1)) animation = nullptr;
    TBitmap* bitmap = placed || animation ? nullptr : Image.GetBitmap();
    TBitmap* mask = placed || animation ? nullptr : Image.GetMask();
    const bool animationMasked = animation && animation->Gif().IsTransparent();
    // A mask is left out only when nothing is transparent and the picture repeats on both axes, so
    // the tiles cover the whole box.
    Tiled.NoMask = !placed && !animationMasked && !mask && PRec.X.RepeatD && PRec.Y.RepeatD;
    auto* gdip = dynamic_cast<ThtGdipImage*>(&Image);
    const bool gp = gdip && W != 1 && H != 1;
    if (gp) {
        // The GDI+ target is kept across calls and rebuilt only when the box size changes. It is
        // cleared to fully transparent each time.
        if (Tiled.GpBitmap && (int(Tiled.GpBitmap->Width()) != IW || int(Tiled.GpBitmap->Height()) != IH))
            Tiled.GpBitmap.reset();
        if (!Tiled.GpBitmap) Tiled.GpBitmap = std::make_unique<ThtGpBitmap>(IW, IH);
        ThtGpGraphics(*Tiled.GpBitmap).Clear(0);
    } else {
        if (!Tiled.Bitmap) Tiled.Bitmap = std::make_unique<TBitmap>();
        Tiled.Bitmap->SetSize(IW, IH);
        // The bitmap starts black. The mask starts white only when the tiles themselves will mark
        // their cells black: no source mask, no placed screen and no transparent animation.
        Tiled.Bitmap->Canvas()->Handle()->PatBlt(0, 0, IW, IH, BLACKNESS);
        if (!Tiled.NoMask) {
            if (!Tiled.Mask) Tiled.Mask = std::make_unique<TBitmap>();
            Tiled.Mask->SetSize(IW, IH);
            if (!mask && !placed && !animationMasked) Tiled.Mask->Canvas()->Handle()->PatBlt(0, 0, IW, IH, WHITENESS);
        }
    }
    TileRange r{};
    // Each axis starts where the position record puts it within the room left over (box size less
    // picture size). BackgroundTileRange then turns that start and the repeat flag into the range
    // to cover.
    r.XStart = BackgroundPositionValue(PRec.X.PosType, PRec.X.Value, IW - W);
    BackgroundTileRange(PRec.X.RepeatD, 0, IW, r.XStart, r.XEnd, W);
    r.YStart = BackgroundPositionValue(PRec.Y.PosType, PRec.Y.Value, IH - H);
    BackgroundTileRange(PRec.Y.RepeatD, 0, IH, r.YStart, r.YEnd, H);
    if (W <= 0 || H <= 0) return;

    if (W == 1 || H == 1) {
        // Thin pictures are widened first: far fewer tiles to draw. Only an
        // axis that repeats is widened; a picture placed once keeps its size.
        const int rw = PRec.X.RepeatD ? int(std::min<int64_t>(int64_t(r.XEnd) - r.XStart + 1, 100000)) : 1;
        const int rh = PRec.Y.RepeatD ? int(std::min<int64_t>(int64_t(r.YEnd) - r.YStart + 1, 100000)) : 1;
        std::unique_ptr<TBitmap> wide = gdip ? WidenThinImage(gdip->GpImage(), rw, rh) : WidenThinImage(Image, rw, rh);
        std::unique_ptr<TBitmap> wideMask = mask ? WidenThinImage(*mask, rw, rh) : nullptr;
        if (wide) TileBitmapInto(r, wide->Width(), wide->Height(), wide.get(), wideMask.get(), Tiled);
    } else if (gp) {
        TileGpImageInto(r, gdip->GpImage(), *Tiled.GpBitmap);
    } else if (placed || animation) {
        TCanvas* maskCanvas = Tiled.Mask ? Tiled.Mask->Canvas() : nullptr;
        for (int64_t y = r.YStart; y < r.YEnd; y += H)
            for (int64_t x = r.XStart; x < r.XEnd; x += W) {
                if (placed) placed->DrawScreenAt(Tiled.Bitmap->Canvas(), maskCanvas, int(x), int(y));
                else animation->Gif().DrawFirstFrameAt(Tiled.Bitmap->Canvas(), maskCanvas, int(x), int(y));
            }
    } else {
        TileBitmapInto(r, W, H, bitmap, mask, Tiled);
    }
}
