/*
 * Loads pictures from streams by reading their first bytes, then wraps them in image classes for
 * plain bitmaps, GIF animations, GDI+ pictures and metafiles, each able to draw, tile and print on
 * a canvas. A ThtBitmapImage made from a file keeps the file's bytes in a closure, so it can drop
 * its decoded pixels and decode them again on the next GetBitmap, GetMask or Draw. A still GIF
 * whose frame covers only part of its logical screen keeps just the frame, its place and the rest
 * colour; it builds a full-screen canvas and mask only when a stretch needs them. Bitmap and GDI+
 * pictures keep a few smaller renditions for drawings that fit wholly inside the clip box. Every
 * held pixel buffer is counted in ThtHeldPixels records that the cache attaches to its shared
 * ThtPictureMemory. The file also builds the pending and broken placeholder pictures and installs
 * three custom cursors when the module starts.
 */
#include "html/layout/Images.h"

#include <algorithm>
#include <cstring>

#include "html/layout/ColorReduction.h"
#include "html/layout/HtmlScreen.h"
#include "html/layout/ImageDrawing.h"
#include "html/layout/PixelBitmaps.h"
#include "platform/framework/Controls.h"
#include "platform/framework/DeviceContext.h"
#include "platform/framework/GraphicsErrors.h"

// A colour pictures hardly use: the background a metafile's mask is made from.
constexpr TColor kMetafileKeyColor = 0x00F300F3;  // RGB(243, 0, 243)

// ---- ThtImage

void ThtImage::Print(TCanvas* Canvas, int X, int Y, int W, int H, TColor) {
    // GetBitmap and GetMask are virtual. For a placed GIF they return the full-screen canvas and
    // its mask, and for a picture made from a file they may decode it again, so the base print
    // always sees the whole picture. HI is 0 when there is no bitmap.
    TBitmap* bmp = GetBitmap();
    TBitmap* mask = GetMask();
    // Printing honours the transparency exactly as drawing does.
    if (mask && Transp != NotTransp) PrintMaskedBitmap(Canvas, X, Y, W, H, bmp, mask, 0, bmp ? bmp->Height() : 0);
    else PrintBitmapDIB(Canvas, X, Y, W, H, bmp);
}

void ThtImage::DrawTiled(TCanvas* Canvas, int XStart, int YStart, int XEnd, int YEnd, int W, int H) {
    // A zero or negative step would never advance the loop, so nothing is drawn.
    if (W <= 0 || H <= 0) return;
    // The counters are 64-bit so that y += H cannot overflow int near the top of the range.
    // Example: YStart 0, YEnd 250, H 100 draws rows at 0, 100 and 200, and the last tile runs past
    // YEnd to 300.
    for (int64_t y = YStart; y < YEnd; y += H)
        for (int64_t x = XStart; x < XEnd; x += W) Draw(Canvas, int(x), int(y), W, H);
}

// The same tiling as DrawTiled, calling Print for each tile and passing BgColor through unchanged.
void ThtImage::PrintTiled(TCanvas* Canvas, int XStart, int YStart, int XEnd, int YEnd, int W, int H, TColor BgColor) {
    if (W <= 0 || H <= 0) return;
    for (int64_t y = YStart; y < YEnd; y += H)
        for (int64_t x = XStart; x < XEnd; x += W) Print(Canvas, int(x), int(y), W, H, BgColor);
}

// ---- ThtBitmapImage

namespace {

// The byte count used for memory accounting, 0 for a null or empty bitmap. It is multiplied in 64
// bits, and padding is included because BytesPerLine is used: 300 bytes per line and 3 rows give
// 900.
int64_t bitmapBytes(const TBitmap* B) { return B && !B->Empty() ? int64_t(B->BytesPerLine()) * B->Height() : 0; }

// Whether the rectangle shows whole on the device: a drawing at its size,
// made once, then shows exactly what a drawing there would. (Where the part
// painted cuts a picture, a smoothed drawing of it differs in the last few
// pixels before the cut: such a picture is drawn from its own pixels.)
bool showsWhole(TDeviceContext* DC, int X, int Y, int W, int H) {
    // Only in MM_TEXT are X, Y, W and H device pixels, so only then can they be compared with the
    // clip box. A null DC gives false, which means no rendition is used.
    if (!DC || DC->GetMapMode() != MM_TEXT) return false;
    const TRect box = DC->GetClipBox();
    // The sums are taken in 64 bits so X + W cannot overflow. Example: with a clip box of
    // 0,0,800,600, X 700 with W 100 gives 800 <= 800, which is true, while W 101 is false.
    return X >= box.Left && Y >= box.Top && int64_t(X) + W <= box.Right && int64_t(Y) + H <= box.Bottom;
}

// A picture drawn smaller than this many renditions kept at a time keeps
// the sizes it was drawn at last.
constexpr size_t kRenditions = 4;

}  // namespace

// A picture over bitmaps the application supplies. OwnsBitmap and OwnsMask decide what the
// destructor deletes. With no FRedecode, AttachMemory leaves these pixels out of the cache's
// memory.
ThtBitmapImage::ThtBitmapImage(TBitmap* AImage, TBitmap* AMask, TTransparency Tr, bool AOwnsBitmap, bool AOwnsMask)
    : ThtImage(Tr), Bitmap_(AImage), Mask_(AMask), OwnsBitmap(AOwnsBitmap), OwnsMask(AOwnsMask) {
    if (!AImage) {
        // A throwing constructor never runs the destructor, so an owned mask has to be deleted
        // here. The image is null, so there is nothing else to free.
        if (AOwnsMask) delete AMask;
        throw EInvalidImage("ThtBitmapImage requires an image");
    }
    FDecodedHeld.Hold(bitmapBytes(Bitmap_) + bitmapBytes(Mask_), ThtHeldPixels::Loaded);
}

ThtBitmapImage::ThtBitmapImage(TBitmap* AImage, TTransparency Tr, TColor Color, bool AOwnsBitmap)
    : ThtImage(Tr), Bitmap_(AImage), OwnsBitmap(AOwnsBitmap), OwnsMask(true) {
    if (!AImage) throw EInvalidImage("ThtBitmapImage requires an image");
    // LLCorner builds a mask from the colour of the lower-left pixel, and TrGif builds it from
    // Color. The mask is made here, so OwnsMask is true whatever the caller owns.
    if (Tr == LLCorner) Mask_ = MakeTransparencyMask(AImage, false, 0).release();
    else if (Tr == TrGif) Mask_ = MakeTransparencyMask(AImage, true, Color).release();
    FDecodedHeld.Hold(bitmapBytes(Bitmap_) + bitmapBytes(Mask_), ThtHeldPixels::Loaded);
}

// A picture decoded from a file. Its size and whether it has a mask are recorded now, because
// GetWidth, GetHeight and Draw must answer after LetGoDecoded has dropped Bitmap_ and Mask_.
ThtBitmapImage::ThtBitmapImage(ThtDecodedBitmap Decoded, TTransparency Tr, ThtRedecode Redecode)
    : ThtImage(Tr), OwnsBitmap(true), OwnsMask(true), FRedecode(std::move(Redecode)) {
    if (!Decoded.Bitmap) throw EInvalidImage("ThtBitmapImage requires an image");
    Bitmap_ = Decoded.Bitmap.release();
    Mask_ = Decoded.Mask.release();
    FWidth = Bitmap_->Width();
    FHeight = Bitmap_->Height();
    FHasMask = Mask_ != nullptr;
    FDecodedHeld.Hold(bitmapBytes(Bitmap_) + bitmapBytes(Mask_), ThtHeldPixels::Loaded);
}

// A still GIF frame placed on a larger logical screen. The reported size is the screen's, and the
// frame, mask and rest are composed at draw time.
ThtBitmapImage::ThtBitmapImage(std::unique_ptr<TBitmap> AFrame, std::unique_ptr<TBitmap> AMask, TTransparency Tr,
                               TSize Canvas, const TRect& Place, bool OutsideMasked, ThtRedecode Redecode,
                               const ThtPlacedRest& Rest)
    : ThtImage(Tr), OwnsBitmap(true), OwnsMask(true), FRedecode(std::move(Redecode)), FPlaced(true),
      FOutsideMasked(OutsideMasked), FCanvas(Canvas), FRest(Rest) {
    // The screen must have a positive size. The frame itself may be missing or empty.
    if (Canvas.cx <= 0 || Canvas.cy <= 0) throw EInvalidImage("ThtBitmapImage requires an image");
    // FPlace is set only for a non-empty frame. Without one, the mask is dropped too, since it
    // would have nothing to apply to.
    if (AFrame && !AFrame->Empty()) FPlace = Place;
    else AMask.reset();
    // A frame with no width is not kept; the unique_ptr frees it when the constructor ends.
    // Bitmap_ then stays null, and drawing paints only the black and the rest.
    Bitmap_ = FPlace.Width() > 0 ? AFrame.release() : nullptr;
    Mask_ = Bitmap_ ? AMask.release() : nullptr;
    FWidth = Canvas.cx;
    FHeight = Canvas.cy;
    FHasMask = Mask_ != nullptr;
    FDecodedHeld.Hold(bitmapBytes(Bitmap_) + bitmapBytes(Mask_), ThtHeldPixels::Loaded);
}

ThtBitmapImage::~ThtBitmapImage() {
    if (OwnsBitmap) delete Bitmap_;
    if (OwnsMask) delete Mask_;
}

// A placed or redecodable picture answers from the recorded size, because Bitmap_ may be null
// after LetGoDecoded, or may be only the frame.
int ThtBitmapImage::GetWidth() {
    if (FPlaced || FRedecode) return FWidth;
    return Bitmap_ ? Bitmap_->Width() : 0;
}

int ThtBitmapImage::GetHeight() {
    if (FPlaced || FRedecode) return FHeight;
    return Bitmap_ ? Bitmap_->Height() : 0;
}

bool ThtBitmapImage::Decoded() {
    // Once a decode has been tried, its result stands until LetGoDecoded clears FDecoded. A failed
    // decode is therefore not retried on every call.
    if (FDecoded) {
        FDecodedHeld.Touch();
        return Bitmap_ != nullptr;
    }
    try {
        ThtDecodedBitmap d = FRedecode();
        Bitmap_ = d.Bitmap.release();
        Mask_ = d.Mask.release();
    } catch (...) {
        Bitmap_ = Mask_ = nullptr;
    }
    FDecoded = true;
    FDecodedHeld.Hold(bitmapBytes(Bitmap_) + bitmapBytes(Mask_), ThtHeldPixels::Remade);
    return Bitmap_ != nullptr;
}

// Frees the decoded pixels of a picture made from a file. The next GetBitmap, GetMask or Draw
// decodes them again through FRedecode. Pictures without FRedecode return early and keep their
// pixels.
void ThtBitmapImage::LetGoDecoded() {
    // Only a file's picture lets go: it can decode its pixels again.
    if (!FRedecode || !FDecoded) return;
    delete Bitmap_;
    delete Mask_;
    Bitmap_ = Mask_ = nullptr;
    FDecoded = false;
}

// A placed picture hands out the composed full-screen canvas rather than the frame, so any caller
// sees the picture at its stated size.
TBitmap* ThtBitmapImage::GetBitmap() {
    if (!FPlaced) return Decoded() ? Bitmap_ : nullptr;
    MakeCanvas();
    return FCanvasBitmap.get();
}

TBitmap* ThtBitmapImage::GetMask() {
    if (!FPlaced) return Decoded() ? Mask_ : nullptr;
    MakeCanvas();
    return FCanvasMask.get();
}

// Whether drawing at W x H uses the full-screen canvas: the destination must cover at least the
// screen's area, and the screen must fit within MaxPixels. Example: a 100 x 80 screen (8000) drawn
// at 120 x 70 (8400) gives true; drawn at 50 x 40 it gives false, and the frame is drawn into its
// part instead.
bool ThtBitmapImage::CanvasFor(int W, int H) const {
    const int64_t canvas = int64_t(FCanvas.cx) * FCanvas.cy;
    return int64_t(W) * H >= canvas && canvas <= TBitmap::MaxPixels;
}

void ThtBitmapImage::MakeCanvas() {
    // FCanvasBitmap being non-null is the sign that the canvas has been made. It is assigned only
    // at the end, so a throw part-way leaves nothing half-built.
    if (FCanvasBitmap) {
        FCanvasHeld.Touch();
        return;
    }
    // The frame must be decoded before it is copied. frameInUse covers the whole copy below.
    Decoded();
    ThtHeldPixels::InUse frameInUse(FDecodedHeld);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(FCanvas.cx, FCanvas.cy);
    TDeviceContext* dc = bitmap->Canvas()->Handle();
    // The screen starts black. The rest is filled in its colour, and then the frame is copied at
    // FPlace, which is the same layering DrawPlaced paints.
    dc->PatBlt(0, 0, FCanvas.cx, FCanvas.cy, BLACKNESS);
    if (FRest.Rect.Width() > 0) dc->FillRect(FRest.Rect, FRest.Color);
    if (Bitmap_) dc->BitBlt(FPlace.Left, FPlace.Top, FPlace.Width(), FPlace.Height(), Bitmap_, 0, 0, SRCCOPY);
    bitmap->Canvas()->Changed();
    // The mask: the frame's own where it lies, the rest as the black around it is.
    auto mask = std::make_unique<TBitmap>();
    mask->SetPixelFormat(pf1bit);
    mask->SetSize(FCanvas.cx, FCanvas.cy);
    // A 1-bit row needs (cx + 7) / 8 bytes; a screen 13 pixels wide needs 2.
    const size_t rowBytes = size_t(FCanvas.cx + 7) / 8;
    for (int y = 0; y < FCanvas.cy; ++y) {
        uint8_t* line = mask->ScanLine(y);
        // A set bit is white, which is transparent. Every row starts as the outside, transparent
        // or opaque as FOutsideMasked says.
        std::memset(line, FOutsideMasked ? 0xFF : 0, rowBytes);
        if (y >= FRest.Rect.Top && y < FRest.Rect.Bottom)
            for (int at = FRest.Rect.Left; at < FRest.Rect.Right; ++at) {
                // The bits are most significant first. Pixel 10 is byte 1, bit 0x80 >> 2 = 0x20.
                const uint8_t bit = uint8_t(0x80 >> (at % 8));
                if (FRest.Masked) line[at / 8] |= bit;
                else line[at / 8] &= uint8_t(~bit);
            }
        // Rows outside the frame keep the outside and rest bits. So do all rows when the frame has
        // no mask of its own.
        if (!Mask_ || y < FPlace.Top || y >= FPlace.Bottom) continue;
        const uint8_t* src = Mask_->ScanLine(y - FPlace.Top);
        // Each source bit x moves to screen column FPlace.Left + x one bit at a time, because
        // FPlace.Left need not be a multiple of 8 and whole bytes would land shifted.
        for (int x = 0; x < FPlace.Width(); ++x) {
            const int at = FPlace.Left + x;
            const uint8_t bit = uint8_t(0x80 >> (at % 8));
            if (src[x / 8] & (0x80 >> (x % 8))) line[at / 8] |= bit;
            else line[at / 8] &= uint8_t(~bit);
        }
    }
    FCanvasBitmap = std::move(bitmap);
    FCanvasMask = std::move(mask);
    // The canvas is counted separately from the frame, in FCanvasHeld.
    FCanvasHeld.Hold(bitmapBytes(FCanvasBitmap.get()) + bitmapBytes(FCanvasMask.get()));
}

// A masked drawing goes through StretchDrawMasked. A plain one is stretched with HALFTONE
// smoothing, and the caller's stretch mode is put back afterwards, so the DC's state is unchanged.
void ThtBitmapImage::DrawBitmap(TDeviceContext* DC, TBitmap* Bitmap, TBitmap* Mask, bool Masked, int X, int Y, int W,
                                int H) {
    if (Masked) {
        StretchDrawMasked(DC, Bitmap, Mask, X, Y, W, H);
        return;
    }
    const int oldMode = DC->SetStretchBltMode(HALFTONE);
    DC->StretchBlt(X, Y, W, H, Bitmap, 0, 0, Bitmap->Width(), Bitmap->Height(), SRCCOPY);
    DC->SetStretchBltMode(oldMode);
}

ThtBitmapImage::Rendition* ThtBitmapImage::RenditionFor(int W, int H, bool Masked, int Mode) {
    // Only a picture that can let go of its own size gains by a smaller one,
    // and only a drawing that takes no smoothing of its mask's edges is the
    // same drawn from a smaller bitmap.
    if (!FRedecode || FPlaced || W <= 0 || H <= 0 || int64_t(W) * H >= int64_t(FWidth) * FHeight) return nullptr;
    if (Masked && Mode == HALFTONE) return nullptr;
    // An unmasked draw always stretches with HALFTONE in DrawBitmap, so its mode is set to
    // HALFTONE. Renditions that differ only in the caller's mode are then shared.
    if (!Masked) Mode = HALFTONE;
    for (size_t i = 0; i < FRenditions.size(); ++i) {
        Rendition& r = *FRenditions[i];
        if (r.W != W || r.H != H || r.Masked != Masked || r.Mode != Mode || !r.Bitmap) continue;
        // A hit moves to the front, so the back holds the one used least recently. Example: [A, B,
        // C] with a hit on C becomes [C, A, B].
        std::rotate(FRenditions.begin(), FRenditions.begin() + long(i), FRenditions.begin() + long(i) + 1);
        r.Held.Touch();
        return &r;
    }
    // Made from the picture at its own size: the one held, or one decoded for it alone.
    ThtDecodedBitmap own;
    TBitmap *bitmap = Bitmap_, *mask = Mask_;
    // When the pixels are not held, a copy is decoded for this rendition alone. It is freed when
    // own leaves scope, so the picture's held state stays as it was.
    if (!FDecoded) {
        try {
            own = FRedecode();
        } catch (...) {
            return nullptr;
        }
        bitmap = own.Bitmap.get();
        mask = own.Mask.get();
    }
    // With nothing decoded, null is returned, and Draw falls back to the full-size path, which
    // also finds nothing to draw.
    if (!bitmap) return nullptr;
    auto out = std::make_unique<TBitmap>();
    {
        ThtHeldPixels::InUse frameInUse(FDecodedHeld);
        // A masked rendition is 32-bit and cleared to zero first, so every pixel the mask hides
        // ends up all zero, alpha included.
        out->SetPixelFormat(Masked ? pf32bit : pf24bit);
        out->SetSize(W, H);
        // A masked drawing leaves what its mask hides transparent.
        if (Masked)
            for (int y = 0; y < H; ++y) std::memset(out->ScanLine(y), 0, size_t(out->BytesPerLine()));
        TDeviceContext* dc = out->Canvas()->Handle();
        // The caller's mode is applied to the stretch that makes the rendition, so the rendition
        // looks like the drawing it stands in for.
        dc->SetStretchBltMode(Mode);
        DrawBitmap(dc, bitmap, mask, Masked && mask, 0, 0, W, H);
        out->Canvas()->Changed();
        out->ReleaseCanvas();
    }
    // Empty places are reused; beyond the few kept, the one used least recently goes.
    auto empty = std::find_if(FRenditions.begin(), FRenditions.end(), [](const auto& r) { return !r->Bitmap; });
    if (empty == FRenditions.end() && FRenditions.size() >= kRenditions) empty = FRenditions.end() - 1;
    Rendition* r = nullptr;
    if (empty == FRenditions.end()) {
        FRenditions.push_back(nullptr);
        empty = FRenditions.end() - 1;
    }
    // A slot just pushed holds null and needs a Rendition object.
    if (!*empty) *empty = std::make_unique<Rendition>();
    r = empty->get();
    r->W = W;
    r->H = H;
    r->Masked = Masked;
    r->Mode = Mode;
    r->Bitmap = std::move(out);
    // The rendition is counted in the same memory that the canvas record is attached to.
    r->Held.Attach(FCanvasHeld.Memory());
    // The new rendition is rotated to the front, as the most recently used.
    std::rotate(FRenditions.begin(), empty, empty + 1);
    r->Held.Hold(bitmapBytes(r->Bitmap.get()));
    return r;
}

// Paints a placed picture part by part instead of stretching a full canvas: the black outside, the
// rest, then the frame through the Frame callback, which does the actual bitmap or print call.
void ThtBitmapImage::DrawPlaced(TCanvas* Canvas, int X, int Y, int W, int H,
                                const std::function<void(const TRect&, bool)>& Frame) {
    TDeviceContext* dc = Canvas->Handle();
    const bool masked = Transp != NotTransp;
    const TRect dest{X, Y, X + W, Y + H};
    TRect inner{};
    // At the screen's own size, the frame is simply offset. Otherwise ScaledPlace maps it through
    // the stretch. Example: a 100 x 100 screen with FPlace 25,25,75,75 drawn at 200 x 200 from 0,0
    // gives pixel centres 50.5 to 149.5, that is 50,50,150,150.
    if (Bitmap_)
        inner = W == FCanvas.cx && H == FCanvas.cy
                    ? TRect{X + FPlace.Left, Y + FPlace.Top, X + FPlace.Right, Y + FPlace.Bottom}
                    : ScaledPlace(FPlace, FCanvas, dest);
    // The black around the frame and its rest, unless the mask leaves it
    // out, and the rest in its colour, unless the mask leaves that out.
    TRect rest{};
    if (FRest.Rect.Width() > 0)
        rest = W == FCanvas.cx && H == FCanvas.cy
                   ? TRect{X + FRest.Rect.Left, Y + FRest.Rect.Top, X + FRest.Rect.Right, Y + FRest.Rect.Bottom}
                   : ScaledPlace(FRest.Rect, FCanvas, dest);
    // The union of frame and rest is what FillAround leaves unpainted, so neither is blacked out
    // before it is drawn.
    TRect image = inner;
    if (rest.Width() > 0 && rest.Height() > 0) {
        if (image.Width() > 0 && image.Height() > 0) UnionRect(image, image, rest);
        else image = rest;
    }
    // When masked with a transparent outside, the outside is left as it is, so the page shows
    // through.
    if (!(masked && FOutsideMasked)) FillAround(dc, dest, image);
    if (rest.Width() > 0 && rest.Height() > 0 && !(masked && FRest.Masked)) dc->FillRect(rest, FRest.Color);
    // The callback runs only when there is a frame. Its Masked flag is true only when a frame mask
    // exists to go with it.
    if (inner.Width() > 0 && inner.Height() > 0) Frame(inner, masked && Mask_);
    Canvas->Changed();
}

void ThtBitmapImage::Draw(TCanvas* Canvas, int X, int Y, int W, int H) {
    TDeviceContext* dc = Canvas ? Canvas->Handle() : nullptr;
    if (!dc) return;
    // Example for a 100 x 80 screen: at 200 x 160 the composed canvas is stretched; at 100 x 80 or
    // 50 x 40, DrawPlaced draws the frame into its part.
    if (FPlaced) {
        // Drawn larger than its screen, the whole screen; at its own size or
        // smaller, the frame into its part of the rectangle.
        if ((W != FCanvas.cx || H != FCanvas.cy) && CanvasFor(W, H)) {
            MakeCanvas();
            ThtHeldPixels::InUse canvasInUse(FCanvasHeld);
            DrawBitmap(dc, FCanvasBitmap.get(), FCanvasMask.get(), Transp != NotTransp, X, Y, W, H);
            Canvas->Changed();
            return;
        }
        // A failed decode leaves Bitmap_ null. DrawPlaced then has no inner rectangle and never
        // calls the lambda.
        Decoded();
        ThtHeldPixels::InUse frameInUse(FDecodedHeld);
        DrawPlaced(Canvas, X, Y, W, H, [&](const TRect& R, bool Masked) {
            DrawBitmap(dc, Bitmap_, Mask_, Masked, R.Left, R.Top, R.Width(), R.Height());
        });
        return;
    }
    // A redecodable picture uses FHasMask, because Mask_ may be let go at the moment. The choice
    // must not depend on whether pixels happen to be held.
    const bool masked = FRedecode ? FHasMask && Transp != NotTransp : Mask_ && Transp != NotTransp;
    // A rendition is used only where the drawing lies wholly inside the clip box and the mapping
    // is in pixels. Its mode is the DC's current one.
    if (Rendition* r = showsWhole(dc, X, Y, W, H) ? RenditionFor(W, H, masked, dc->GetStretchBltMode()) : nullptr) {
        ThtHeldPixels::InUse renditionInUse(r->Held);
        // The rendition is already W x H, so both calls copy it pixel for pixel with no stretch.
        if (masked) StretchDrawMasked(dc, r->Bitmap.get(), nullptr, X, Y, W, H);
        else dc->BitBlt(X, Y, W, H, r->Bitmap.get(), 0, 0, SRCCOPY);
        Canvas->Changed();
        return;
    }
    // This is the full-size path, which decodes again if the pixels were let go.
    if (!Decoded()) return;
    ThtHeldPixels::InUse frameInUse(FDecodedHeld);
    DrawBitmap(dc, Bitmap_, Mask_, Mask_ && Transp != NotTransp, X, Y, W, H);
    Canvas->Changed();
}

void ThtBitmapImage::Print(TCanvas* Canvas, int X, int Y, int W, int H, TColor BgColor) {
    // A picture that is not placed, or one printed large enough for the canvas, prints through the
    // base, whose GetBitmap returns the composed canvas for a placed picture.
    if (!FPlaced || ((W != FCanvas.cx || H != FCanvas.cy) && CanvasFor(W, H))) {
        ThtImage::Print(Canvas, X, Y, W, H, BgColor);
        return;
    }
    if (!Canvas || !Canvas->Handle()) return;
    Decoded();
    ThtHeldPixels::InUse frameInUse(FDecodedHeld);
    // Masked is true only when Mask_ exists, so PrintMaskedBitmap always gets a mask, and all of
    // the frame's rows are printed.
    DrawPlaced(Canvas, X, Y, W, H, [&](const TRect& R, bool Masked) {
        if (Masked)
            PrintMaskedBitmap(Canvas, R.Left, R.Top, R.Width(), R.Height(), Bitmap_, Mask_, 0, Bitmap_->Height());
        else PrintBitmapDIB(Canvas, R.Left, R.Top, R.Width(), R.Height(), Bitmap_);
    });
}

// Paints the screen at its own size onto a bitmap canvas, and optionally a mask canvas, at X, Y.
// The layering matches MakeCanvas: outside, rest, frame.
void ThtBitmapImage::DrawScreenAt(TCanvas* Bitmap, TCanvas* Mask, int X, int Y) {
    if (!FPlaced || !Bitmap || !Bitmap->Handle()) return;
    Decoded();
    ThtHeldPixels::InUse frameInUse(FDecodedHeld);
    const TRect screen{X, Y, X + FCanvas.cx, Y + FCanvas.cy};
    // With no frame, the frame rectangle is empty, and FillAround then blacks the whole screen.
    const TRect frame = Bitmap_ ? TRect{X + FPlace.Left, Y + FPlace.Top, X + FPlace.Right, Y + FPlace.Bottom} : TRect{};
    const TRect rest{X + FRest.Rect.Left, Y + FRest.Rect.Top, X + FRest.Rect.Right, Y + FRest.Rect.Bottom};
    FillAround(Bitmap->Handle(), screen, frame);
    if (rest.Width() > 0) Bitmap->Handle()->FillRect(rest, FRest.Color);
    if (Bitmap_) Bitmap->Handle()->BitBlt(frame.Left, frame.Top, frame.Width(), frame.Height(), Bitmap_, 0, 0, SRCCOPY);
    Bitmap->Changed();
    TDeviceContext* mask = Mask ? Mask->Handle() : nullptr;
    if (!mask) return;
    // The mask's outside: transparent (white) or opaque (black), as MakeCanvas makes it.
    const TColor outside = FOutsideMasked ? clWhite : clBlack;
    // Four strips around the frame: top, bottom, left and right. Example: screen 0,0,100,80 with
    // frame 10,20,60,50 gives 0,0,100,20, then 0,50,100,80, then 0,20,10,50, then 60,20,100,50.
    const TRect around[] = {{screen.Left, screen.Top, screen.Right, frame.Top},
                            {screen.Left, frame.Bottom, screen.Right, screen.Bottom},
                            {screen.Left, frame.Top, frame.Left, frame.Bottom},
                            {frame.Right, frame.Top, screen.Right, frame.Bottom}};
    if (!Bitmap_) mask->FillRect(screen, outside);
    else
        for (const TRect& r : around)
            if (r.Left < r.Right && r.Top < r.Bottom) mask->FillRect(r, outside);
    // The rest is painted after the outside, so its own transparency overrides the outside's.
    if (rest.Width() > 0) mask->FillRect(rest, FRest.Masked ? clWhite : clBlack);
    // The frame comes last. Without a frame mask it is opaque black in the mask.
    if (Bitmap_) {
        if (Mask_) mask->BitBlt(frame.Left, frame.Top, frame.Width(), frame.Height(), Mask_, 0, 0, SRCCOPY);
        else mask->FillRect(frame, clBlack);
    }
    Mask->Changed();
}

void ThtBitmapImage::AttachMemory(const std::shared_ptr<ThtPictureMemory>& Memory) {
    // The application's own bitmaps cannot be made again: they are not counted.
    if (!FRedecode) return;
    // Every record is attached, including the existing renditions, so later Hold calls count
    // against the cache's memory.
    FDecodedHeld.Attach(Memory);
    FCanvasHeld.Attach(Memory);
    for (auto& r : FRenditions) r->Held.Attach(Memory);
}

int64_t ThtBitmapImage::HeldBytes() const {
    // The sum covers the decoded pixels, the canvas and every rendition.
    int64_t n = FDecodedHeld.Bytes() + FCanvasHeld.Bytes();
    for (const auto& r : FRenditions) n += r->Held.Bytes();
    return n;
}

// ---- ThtGifImage

ThtGifImage::ThtGifImage(std::unique_ptr<TGIFImage> AImage) : ThtImage(TrGif), FGif(std::move(AImage)) {
    if (!FGif) throw EInvalidImage("ThtGifImage requires an image");
}

// A new image over a copy of the GIF made by TGIFImage::CreateCopy.
std::shared_ptr<ThtGifImage> ThtGifImage::Clone() const {
    return std::make_shared<ThtGifImage>(TGIFImage::CreateCopy(*FGif));
}

void ThtGifImage::Draw(TCanvas* Canvas, int X, int Y, int W, int H) {
    FGif->ShowIt = true;
    FGif->Draw(Canvas, X, Y, W, H);
}

// Masked only when the GIF is transparent and this picture has not been set to NotTransp.
void ThtGifImage::Print(TCanvas* Canvas, int X, int Y, int W, int H, TColor) {
    // The first frame, masked as the base would print its bitmap.
    FGif->PrintFirstFrame(Canvas, X, Y, W, H, FGif->IsTransparent() && Transp != NotTransp);
}

void ThtGifImage::AttachMemory(const std::shared_ptr<ThtPictureMemory>& Memory) { FGif->AttachMemory(Memory); }

int64_t ThtGifImage::HeldBytes() const { return FGif->HeldBytes(); }

// ---- ThtGdipImage

ThtGdipImage::ThtGdipImage(std::unique_ptr<ThtGpImage> AImage) : ThtImage(TrPng), Gpi(std::move(AImage)) {
    if (!Gpi) throw EInvalidImage("ThtGdipImage requires an image");
}

ThtGpImage* ThtGdipImage::RenditionFor(int W, int H) {
    // Only a picture that can let go of its own size gains by a smaller one.
    if (!Gpi->KeepsItsFile() || W <= 0 || H <= 0) return nullptr;
    if (int64_t(W) * H >= int64_t(Gpi->Width()) * Gpi->Height()) return nullptr;
    for (size_t i = 0; i < FRenditions.size(); ++i) {
        Rendition& r = *FRenditions[i];
        if (r.W != W || r.H != H || !r.Image) continue;
        // A hit moves to the front, as in the bitmap version.
        std::rotate(FRenditions.begin(), FRenditions.begin() + long(i), FRenditions.begin() + long(i) + 1);
        r.Held.Touch();
        return r.Image.get();
    }
    std::unique_ptr<ThtGpImage> made;
    try {
        // A GDI+ failure gives null, and the caller then draws the full image. Other exceptions
        // are not caught here.
        made = Gpi->Scaled(W, H);
    } catch (const EGDIPlus&) {
        return nullptr;
    }
    // The same choice of slot as ThtBitmapImage::RenditionFor, except that a pushed slot gets its
    // Rendition at once.
    auto empty = std::find_if(FRenditions.begin(), FRenditions.end(), [](const auto& r) { return !r->Image; });
    if (empty == FRenditions.end() && FRenditions.size() >= kRenditions) empty = FRenditions.end() - 1;
    if (empty == FRenditions.end()) {
        FRenditions.push_back(std::make_unique<Rendition>());
        empty = FRenditions.end() - 1;
    }
    Rendition* r = empty->get();
    r->W = W;
    r->H = H;
    r->Image = std::move(made);
    // New renditions are counted in the memory stored by AttachMemory.
    r->Held.Attach(FMemory);
    std::rotate(FRenditions.begin(), empty, empty + 1);
    r->Held.Hold(r->Image->HeldBytes());
    return r->Image.get();
}

void ThtGdipImage::Draw(TCanvas* Canvas, int X, int Y, int W, int H) {
    // A null canvas gives a null DC to showsWhole, so no rendition is used.
    ThtGpImage* drawn = showsWhole(Canvas ? Canvas->Handle() : nullptr, X, Y, W, H) ? RenditionFor(W, H) : nullptr;
    ThtGpGraphics g(Canvas);
    if (drawn) g.DrawImage(*drawn, X, Y, W, H);
    else g.DrawImage(*Gpi, X, Y, W, H);
    Canvas->Changed();
}

void ThtGdipImage::Print(TCanvas* Canvas, int X, int Y, int W, int H, TColor BgColor) {
    PrintGpImage(Canvas, *Gpi, X, Y, W, H, BgColor);
}

// One graphics object serves all the tiles. The rendition is decided per tile because showsWhole
// depends on each tile's position: tiles inside the clip box can use it, while tiles cut by the
// clip edge use the full image.
void ThtGdipImage::DrawTiled(TCanvas* Canvas, int XStart, int YStart, int XEnd, int YEnd, int W, int H) {
    if (W <= 0 || H <= 0) return;
    TDeviceContext* dc = Canvas ? Canvas->Handle() : nullptr;
    ThtGpGraphics g(Canvas);
    for (int64_t y = YStart; y < YEnd; y += H)
        for (int64_t x = XStart; x < XEnd; x += W) {
            ThtGpImage* drawn = showsWhole(dc, int(x), int(y), W, H) ? RenditionFor(W, H) : nullptr;
            g.DrawImage(drawn ? *drawn : *Gpi, int(x), int(y), W, H);
        }
    Canvas->Changed();
}

// FMemory is kept so that renditions made later attach to it too.
void ThtGdipImage::AttachMemory(const std::shared_ptr<ThtPictureMemory>& Memory) {
    if (!Gpi->KeepsItsFile()) return;
    FMemory = Memory;
    Gpi->AttachMemory(Memory);
    for (auto& r : FRenditions) r->Held.Attach(Memory);
}

int64_t ThtGdipImage::HeldBytes() const {
    int64_t n = Gpi->HeldBytes();
    for (const auto& r : FRenditions) n += r->Held.Bytes();
    return n;
}

// ---- metafiles

ThtMetaFile::ThtMetaFile() = default;
ThtMetaFile::~ThtMetaFile() = default;

void ThtMetaFile::LoadFromStream(TStream& Stream, int64_t MaxPixels) {
    // Cached bitmaps of the previous content are dropped, and the Tried flags cleared, so they are
    // built again from the new metafile.
    if (!TMetafile::LoadFromStream(Stream, MaxPixels)) throw EInvalidGraphic("Invalid metafile");
    FhtBitmap.reset();
    FWhiteBGBitmap.reset();
    FBitmapTried = FWhiteBGTried = false;
}

namespace {

// A bitmap of the metafile's size filled by Rop (BLACKNESS, WHITENESS, or
// PATCOPY for the key colour), with the metafile drawn at 0, 0.
std::unique_ptr<TBitmap> metafileOn(ThtMetaFile& Meta, uint32_t Rop) {
    // A metafile with no size gives no bitmap.
    if (Meta.Width() <= 0 || Meta.Height() <= 0) return nullptr;
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(Meta.Width(), Meta.Height());
    // A bitmap that is still empty after SetSize gives null as well.
    if (b->Empty()) return nullptr;
    TCanvas* c = b->Canvas();
    // PATCOPY fills with the key colour through the brush. Other ROPs fill the whole bitmap
    // through PatBlt.
    if (Rop == PATCOPY) {
        c->Brush()->SetColor(kMetafileKeyColor);
        c->FillRect(TRect{0, 0, b->Width(), b->Height()});
    } else {
        c->Handle()->PatBlt(0, 0, b->Width(), b->Height(), Rop);
    }
    c->Draw(0, 0, &Meta);
    return b;
}

}  // namespace

void ThtMetaFile::MakeBitmapAndMask() {
    // Marked as tried before anything can fail, so a failing metafile is not rendered again on
    // every call.
    FBitmapTried = true;
    try {
        std::unique_ptr<TBitmap> bitmap = metafileOn(*this, BLACKNESS);
        // The mask comes from a drawing on a key colour: white where it still shows.
        std::unique_ptr<TBitmap> keyed = metafileOn(*this, PATCOPY);
        if (!bitmap || !keyed) return;
        // Pixels still in the key colour after drawing are the ones the metafile did not touch;
        // these become white, that is transparent.
        std::unique_ptr<TBitmap> mask = MakeTransparencyMask(keyed.get(), true, kMetafileKeyColor);
        // The pointers are released only after the constructor returns, so a throw leaves them
        // owned by the unique_ptrs and freed there.
        FhtBitmap = std::make_unique<ThtBitmapImage>(bitmap.get(), mask.get(), LLCorner, true, true);
        bitmap.release();
        mask.release();
    } catch (...) {
        FhtBitmap.reset();
    }
}

TBitmap* ThtMetaFile::Bitmap() {
    if (!FBitmapTried) MakeBitmapAndMask();
    return FhtBitmap ? FhtBitmap->Bitmap() : nullptr;
}

TBitmap* ThtMetaFile::Mask() {
    if (!FBitmapTried) MakeBitmapAndMask();
    return FhtBitmap ? FhtBitmap->Mask() : nullptr;
}

// Built at most once. A failure leaves null and is not retried.
TBitmap* ThtMetaFile::WhiteBGBitmap() {
    if (!FWhiteBGTried) {
        FWhiteBGTried = true;
        try {
            FWhiteBGBitmap = metafileOn(*this, WHITENESS);
        } catch (...) {
            FWhiteBGBitmap.reset();
        }
    }
    return FWhiteBGBitmap.get();
}

ThtMetafileImage::ThtMetafileImage(std::unique_ptr<ThtMetaFile> AImage)
    : ThtImage(NotTransp), MetaFile(std::move(AImage)) {
    // A metafile image is NotTransp, and Print draws it just as Draw does.
    if (!MetaFile) throw EInvalidImage("ThtMetafileImage requires an image");
}

void ThtMetafileImage::Draw(TCanvas* Canvas, int X, int Y, int W, int H) {
    if (Canvas) Canvas->StretchDraw(TRect{X, Y, X + W, Y + H}, MetaFile.get());
}

void ThtMetafileImage::Print(TCanvas* Canvas, int X, int Y, int W, int H, TColor) { Draw(Canvas, X, Y, W, H); }

// ---- the cache

ThtImageCache::ThtImageCache(int64_t MemoryLimit) : FMemory(std::make_shared<ThtPictureMemory>(MemoryLimit)) {
    // Paired with ReleaseGdiPlus in the destructor. Clear runs before that release, so the cached
    // pictures are removed while this retain still holds.
    RetainGdiPlus();
}

ThtImageCache::~ThtImageCache() {
    Clear();
    ReleaseGdiPlus();
}

int ThtImageCache::AddObject(const String& S, ThtImagePtr AObject) {
    return ThtCache::AddObject(S, std::move(AObject));
}

void ThtImageCache::InsertImage(int Index, const String& S, ThtImagePtr AObject) {
    InsertObject(Index, S, std::move(AObject));
}

void ThtImageCache::ObjectAdded(ThtCachable& Object) {
    // Every image added to the cache is attached to the cache's memory. Non-image objects are left
    // alone.
    if (auto* img = dynamic_cast<ThtImage*>(&Object)) img->AttachMemory(FMemory);
}

// ---- recognising and loading

ThtImageFormat DetectImageFormat(TStream& Stream) {
    // The signature is read from the start of the stream, and the caller's position is restored
    // afterwards.
    const int64_t pos = Stream.Position();
    uint8_t b[4] = {0, 0, 0, 0};
    Stream.SetPosition(0);
    const int64_t got = Stream.Read(b, 4);
    Stream.SetPosition(pos);
    // A short read is zero-filled, with a negative count treated as 0, so the checks below compare
    // defined bytes.
    if (got < 4) std::memset(b + std::max<int64_t>(got, 0), 0, size_t(4 - std::max<int64_t>(got, 0)));
    if (b[0] == 0x47 && b[1] == 0x49 && b[2] == 0x46 && b[3] == 0x38) return ifGif;
    if (b[0] == 0x89 && b[1] == 0x50 && b[2] == 0x4E && b[3] == 0x47) return ifPng;
    if (b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == 0) return ifIco;
    if (b[0] == 0 && b[1] == 0 && b[2] == 2 && b[3] == 0) return ifCur;
    // The four-byte signatures are checked first, then the two-byte ones. For the TIFF tests, the
    // marker byte only needs the bits of 0x2A set.
    if (b[0] == 0x49 && b[1] == 0x49 && (b[2] & 0x2A) == 0x2A) return ifTiff;
    if (b[0] == 0x42 && b[1] == 0x4D) return ifBmp;
    if (b[0] == 0x4D && b[1] == 0x4D && (b[3] & 0x2A) == 0x2A) return ifTiff;
    if (b[0] == 0xFF && b[1] == 0xD8) return ifJpeg;
    return ifUnknown;
}

std::unique_ptr<TBitmap> MakeTransparencyMask(TBitmap* Image, bool ColorValid, TColor AColor) {
    // A null or empty image, or any exception, gives no mask.
    if (!Image || Image->Empty()) return nullptr;
    try {
        // Without a given colour, the lower-left pixel's colour is the one that turns transparent.
        const TColor c = ColorValid ? AColor : Image->Canvas()->Pixel(0, Image->Height() - 1);
        return std::unique_ptr<TBitmap>(Image->CreateMask(c));
    } catch (...) {
        return nullptr;
    }
}

std::unique_ptr<TBitmap> AdaptBitmapToScreen(std::unique_ptr<TBitmap> Bitmap) {
    if (!Bitmap) return nullptr;
    const TPixelFormat f = Bitmap->PixelFormat();
    const bool deep = f == pf24bit || f == pf32bit || f == pfDevice;
    // On a screen of 8 bits or fewer, the pixels are reduced to what the screen can show.
    // Otherwise, 24-bit, 32-bit and device bitmaps pass unchanged, and shallower ones, for example
    // 8-bit on a 32-bit screen, become pfDevice.
    if (ColorBits <= 8) return BitmapFromPixels(ReduceForScreen(PixelsFromBitmap(*Bitmap), ColorBits));
    if (deep) return Bitmap;
    // Fewer bits than the screen: the device's own format.
    Bitmap->SetPixelFormat(pfDevice);
    return Bitmap;
}

namespace {

using FileBytes = std::shared_ptr<const std::vector<uint8_t>>;

std::unique_ptr<TBitmap> decodeBitmap(const std::vector<uint8_t>& bytes, const char* format, int64_t MaxPixels) {
    auto b = std::make_unique<TBitmap>();
    // The format string is passed to GpDecodeBitmap. A failure or an empty result gives null.
    if (GpDecodeBitmap(bytes.data(), bytes.size(), format, *b, MaxPixels) != gpOk || b->Empty()) return nullptr;
    return b;
}

// A still GIF whose frame leaves part of its screen: the frame alone, masked
// as the whole screen would be (by its transparency, else by the colour of
// the screen's lower-left pixel, black where no frame covers it).
struct PlacedFrame {
    std::unique_ptr<TBitmap> Frame, Mask;
    TTransparency Transp = NotTransp;
    bool OutsideMasked = true;
    ThtPlacedRest Rest;
};

// Builds the frame, mask and transparency of a placed GIF. The asked transparency holds unless the
// GIF itself is transparent.
PlacedFrame placedFrame(TGifStill& Still, TTransparency Transparent) {
    const TSize screen{Still.ScreenWidth, Still.ScreenHeight};
    PlacedFrame p;
    p.Mask = std::move(Still.Mask);
    p.Transp = Transparent;
    p.Rest = ThtPlacedRest{Still.Rest, Still.RestColor, Still.RestTransparent};
    if (Still.Transparent) {
        // Whatever its frame holds, all the screen it leaves is transparent.
        p.Transp = TrGif;
    } else {
        // The screen's lower-left pixel in frame coordinates. Example, screen 100 x 80: with Place
        // at 10,20 llx is -10, not covered; with Place 0,30,50,80, llx is 0 and lly is 79 - 30 =
        // 49 < 50, so covered.
        const int llx = -Still.Place.Left, lly = screen.cy - 1 - Still.Place.Top;
        const bool covered =
            Still.Frame && llx >= 0 && llx < Still.Place.Width() && lly >= 0 && lly < Still.Place.Height();
        const TRect& rest = Still.Rest;
        const bool inRest =
            0 >= rest.Left && 0 < rest.Right && screen.cy - 1 >= rest.Top && screen.cy - 1 < rest.Bottom;
        // The lower-left colour is taken from the frame if it covers that pixel, else from the
        // rest, else black, which is what MakeCanvas paints there.
        const TColor lowerLeft = covered ? Still.Frame->Canvas()->Pixel(llx, lly) : inRest ? Still.RestColor : clBlack;
        // The outside is black, so it is transparent exactly when the lower-left colour is black.
        p.OutsideMasked = ColorToRGB(lowerLeft) == ColorToRGB(clBlack);
        p.Rest.Masked = ColorToRGB(Still.RestColor) == ColorToRGB(lowerLeft);
        // The frame's mask is rebuilt from that colour, replacing any mask taken from Still.
        if (Still.Frame) p.Mask = MakeTransparencyMask(Still.Frame.get(), true, lowerLeft);
    }
    // The frame is adapted to the screen after the mask is made, so the mask reflects the decoded
    // colours.
    p.Frame = Still.Frame ? AdaptBitmapToScreen(std::move(Still.Frame)) : nullptr;
    return p;
}

bool leavesPartOfItsScreen(const TGifStill& Still) {
    const TRect& p = Still.Place;
    return p.Left != 0 || p.Top != 0 || p.Right != Still.ScreenWidth || p.Bottom != Still.ScreenHeight;
}

// A still picture's file (a GIF of one image covering its screen, or any
// other format the viewer decodes itself) as a bitmap adapted to the screen
// with its mask; Transparent becomes the transparency it has. Gif, when
// given, is the GIF decoded already.
ThtDecodedBitmap stillBitmap(const std::vector<uint8_t>& Bytes, ThtImageFormat Format, TTransparency& Transparent,
                             int64_t MaxPixels, TGifStill* Gif) {
    std::unique_ptr<TBitmap> bitmap, mask;
    switch (Format) {
    case ifBmp: bitmap = decodeBitmap(Bytes, "bmp", MaxPixels); break;
    case ifIco:
    case ifCur:
        bitmap = decodeBitmap(Bytes, Format == ifIco ? "ico" : "cur", MaxPixels);
        Transparent = LLCorner;
        break;
    case ifGif: {
        TGifStill again;
        // A non-null result here means an animation, which is not a still picture, so the result
        // is empty.
        if (!Gif && TGIFImage::LoadAnimationOrStill(Bytes.data(), Bytes.size(), MaxPixels, again)) return {};
        TGifStill& still = Gif ? *Gif : again;
        bitmap = std::move(still.Frame);
        if (still.Mask) {
            mask = std::move(still.Mask);
            Transparent = TrGif;
        } else if (Transparent == LLCorner) {
            mask = MakeTransparencyMask(bitmap.get(), false, 0);
        }
        break;
    }
    case ifJpeg:
        bitmap = decodeBitmap(Bytes, "jpg", MaxPixels);
        Transparent = NotTransp;
        break;
    default: break;
    }
    if (!bitmap) return {};
    // Every still bitmap gets a lower-left-colour mask even when it is NotTransp. Draw and Print
    // use it only when Transp is not NotTransp.
    if (!mask) mask = MakeTransparencyMask(bitmap.get(), false, 0);
    bitmap = AdaptBitmapToScreen(std::move(bitmap));
    if (!bitmap) return {};
    return {std::move(bitmap), std::move(mask)};
}

ThtImagePtr loadByContent(TStream& Stream, TTransparency Transparent, int64_t MaxPixels) {
    Stream.SetPosition(0);
    const ThtImageFormat format = DetectImageFormat(Stream);
    // The picture keeps its file, to decode it again after letting go of its pixels.
    const FileBytes bytes = std::make_shared<const std::vector<uint8_t>>(Stream.ReadRest());
    // Formats other than GIF and BMP try GDI+ first. Any failure falls through to this file's own
    // decoders.
    if (format != ifGif && format != ifBmp && GdiPlusEnabled()) {
        try {
            return std::make_shared<ThtGdipImage>(std::make_unique<ThtGpImage>(bytes, MaxPixels));
        } catch (...) {}
    }
    // stillBitmap rewrites Transparent, so redecoding must start again from the request as first
    // made.
    const TTransparency asked = Transparent;
    TGifStill still;
    if (format == ifGif) {
        // An animated GIF becomes a ThtGifImage. Otherwise still holds the decoded still frame.
        if (auto gif = TGIFImage::LoadAnimationOrStill(bytes->data(), bytes->size(), MaxPixels, still))
            return std::make_shared<ThtGifImage>(std::move(gif));
        if (leavesPartOfItsScreen(still)) {
            const TSize screen{still.ScreenWidth, still.ScreenHeight};
            const TRect place = still.Place;
            PlacedFrame p = placedFrame(still, Transparent);
            // Redecoding goes through the same placedFrame path with the original request, so the
            // frame and mask come out as at load.
            auto again = [bytes, asked, MaxPixels]() -> ThtDecodedBitmap {
                TGifStill s;
                if (TGIFImage::LoadAnimationOrStill(bytes->data(), bytes->size(), MaxPixels, s)) return {};
                PlacedFrame q = placedFrame(s, asked);
                return {std::move(q.Frame), std::move(q.Mask)};
            };
            return std::make_shared<ThtBitmapImage>(std::move(p.Frame), std::move(p.Mask), p.Transp, screen, place,
                                                    p.OutsideMasked, again, p.Rest);
        }
    }
    // For a GIF, the still already decoded is passed in rather than decoded a second time.
    ThtDecodedBitmap decoded = stillBitmap(*bytes, format, Transparent, MaxPixels, format == ifGif ? &still : nullptr);
    if (!decoded.Bitmap) return nullptr;
    auto again = [bytes, format, asked, MaxPixels] {
        TTransparency t = asked;
        return stillBitmap(*bytes, format, t, MaxPixels, nullptr);
    };
    return std::make_shared<ThtBitmapImage>(std::move(decoded), Transparent, again);
}

}  // namespace

ThtImagePtr LoadImageByContent(TStream* Stream, TTransparency Transparent, int64_t MaxPixels) {
    // A stream shorter than 20 bytes is rejected before any decoding.
    if (!Stream || Stream->Size() < 20) return nullptr;
    // No pixels allowed: nothing is decoded at all (0 would mean "no limit" below).
    if (MaxPixels <= 0) return nullptr;
    try {
        // Any exception from the decoders is swallowed, and a null or failed result falls through
        // to the metafile attempt.
        if (ThtImagePtr r = loadByContent(*Stream, Transparent, MaxPixels)) return r;
    } catch (...) {}
    // Last, a metafile: from the start, whatever the decoders above read.
    try {
        auto meta = std::make_unique<ThtMetaFile>();
        Stream->SetPosition(0);
        // The metafile limit is the smaller of the caller's and MaxMetafilePixels.
        meta->LoadFromStream(*Stream, std::min(MaxPixels, MaxMetafilePixels));
        return std::make_shared<ThtMetafileImage>(std::move(meta));
    } catch (...) {
        return nullptr;
    }
}

ThtImagePtr LoadImageFile(const String& FileName, TTransparency Transparent, int64_t MaxPixels) {
    if (!FileExists(FileName)) return nullptr;
    // The file is opened read-only and denies writers while it is read.
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    return LoadImageByContent(&f, Transparent, MaxPixels);
}

// ---- the shared pictures

namespace {

// 16 x 16 artwork drawn at start: a sheet with a folded corner, and the
// same with a red cross for a picture that failed.
std::unique_ptr<TBitmap> sheet(bool broken) {
    auto b = std::make_unique<TBitmap>(16, 16);
    TCanvas* c = b->Canvas();
    TDeviceContext* dc = c->Handle();
    // The broken sheet has a magenta outside, which BrokenImage turns transparent. The pending
    // sheet has a white outside and no mask.
    const TColor outside = broken ? RGB(255, 0, 255) : clWhite;
    dc->FillRect(TRect{0, 0, 16, 16}, outside);
    dc->FillRect(TRect{2, 1, 14, 15}, broken ? clWhite : RGB(192, 192, 192));
    // A one-pixel gray border on the sheet's four edges.
    dc->FillRect(TRect{2, 1, 14, 2}, clGray);
    dc->FillRect(TRect{2, 14, 14, 15}, clGray);
    dc->FillRect(TRect{2, 1, 3, 15}, clGray);
    dc->FillRect(TRect{13, 1, 14, 15}, clGray);
    if (broken) {
        // Two diagonals forming a cross. For i = 0 they are 4,4,6,5 and 10,4,12,5; for i = 6 they
        // are 10,10,12,11 and 4,10,6,11.
        for (int i = 0; i < 7; ++i) {
            dc->FillRect(TRect{4 + i, 4 + i, 6 + i, 5 + i}, clRed);
            dc->FillRect(TRect{10 - i, 4 + i, 12 - i, 5 + i}, clRed);
        }
    }
    c->Changed();
    return b;
}

}  // namespace

ThtImage& PendingImage() {
    // Built on first use and owns its bitmap for the life of the program.
    static ThtBitmapImage image(sheet(false).release(), nullptr, NotTransp, true, true);
    return image;
}

ThtImage& BrokenImage() {
    static ThtBitmapImage image = [] {
        auto bmp = sheet(true);
        // The mask: everything outside the sheet is transparent.
        auto mask = MakeTransparencyMask(bmp.get(), true, RGB(255, 0, 255));
        // The explicit mask is passed, so LLCorner here only decides that the mask is used.
        return ThtBitmapImage(bmp.release(), mask.release(), LLCorner, true, true);
    }();
    return image;
}

// ---- cursors

namespace {

// 16 x 16 artwork: '#' black, '.' white, ' ' transparent.
using CursorArt = const char* const[16];

// Arrowheads up and down joined by a shaft. kUpOnly ends in a bar at the bottom, and kDownOnly
// starts with one at the top.
CursorArt kUpDown = {
    "       #        ", "      #.#       ", "     #...#      ", "    #.....#     ",
    "   ####.####    ", "      #.#       ", "      #.#       ", "      #.#       ",
    "      #.#       ", "      #.#       ", "   ####.####    ", "    #.....#     ",
    "     #...#      ", "      #.#       ", "       #        ", "                ",
};
CursorArt kUpOnly = {
    "       #        ", "      #.#       ", "     #...#      ", "    #.....#     ",
    "   ####.####    ", "      #.#       ", "      #.#       ", "      #.#       ",
    "      #.#       ", "      #.#       ", "      #.#       ", "      #.#       ",
    "   #########    ", "   #.......#    ", "   #########    ", "                ",
};
CursorArt kDownOnly = {
    "                ", "   #########    ", "   #.......#    ", "   #########    ",
    "      #.#       ", "      #.#       ", "      #.#       ", "      #.#       ",
    "      #.#       ", "      #.#       ", "   ####.####    ", "    #.....#     ",
    "     #...#      ", "      #.#       ", "       #        ", "                ",
};

void installCursor(TCursor number, CursorArt& art) {
    TBitmap image, mask;
    image.SetPixelFormat(pf24bit);
    image.SetSize(16, 16);
    mask.SetPixelFormat(pf1bit);
    mask.SetSize(16, 16);
    for (int y = 0; y < 16; ++y) {
        uint8_t* px = image.ScanLine(y);
        uint8_t* m = mask.ScanLine(y);
        // Each 16-pixel mask row is 2 bytes, cleared so that every pixel starts opaque.
        std::memset(m, 0, 2);
        for (int x = 0; x < 16; ++x) {
            const char c = art[y][x];
            // Three bytes per pixel: '.' is white (255), while '#' and ' ' are black. A set mask
            // bit makes ' ' transparent.
            std::memset(px + x * 3, c == '.' ? 255 : 0, 3);
            if (c == ' ') m[x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }
    // The hot spot is at 7,7, near the centre of the 16 x 16 art.
    SetCustomCursor(number, image, mask, TPoint{7, 7});
}

// Installed when the module starts, as the viewer expects them to exist.
const bool kCursorsInstalled = (InstallImageCursors(), true);

}  // namespace

// Runs during static initialisation through kCursorsInstalled, once the cursor art above has been
// defined.
void InstallImageCursors() {
    installCursor(crUpDownCursor, kUpDown);
    installCursor(crUpOnlyCursor, kUpOnly);
    installCursor(crDownOnlyCursor, kDownOnly);
}
