/*
 * Helpers for drawing and printing pictures. They stretch bitmaps through a mask, map a source
 * rectangle onto the destination pixels whose centres it covers, and paint black around an inner
 * rectangle. They also build a region from the pixels that differ from a transparent colour and
 * stretch one-pixel-wide or one-pixel-high images to a usable size. Zero-filled buffers hold image
 * bytes, the print routines swallow drawing exceptions, and TDib keeps a padded bottom-up copy of
 * a bitmap's rows that it turns back into a bitmap to draw.
 */
#include "html/layout/ImageDrawing.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "html/layout/GpImage.h"
#include "html/layout/PixelBitmaps.h"
#include "platform/framework/GraphicsErrors.h"

void StretchDrawMasked(TDeviceContext* DC, const TBitmap* Bitmap, const TBitmap* Mask, int X, int Y, int W, int H) {
    // Nothing is drawn without a device context or with an empty bitmap; W and H may scale the
    // picture.
    if (!DC || !Bitmap || Bitmap->Empty()) return;
    DC->StretchDrawMasked(TRect{X, Y, X + W, Y + H}, Bitmap, Mask);
}

namespace {

// The first of Size destination pixels (of a stretch from Whole source
// pixels) whose centre falls at or beyond source position At.
int64_t firstPixelFrom(int64_t At, int64_t Whole, int64_t Size) {
    // The smallest d with (d + 1/2) * Whole / Size >= At.
    const int64_t num = 2 * At * Size - Whole, den = 2 * Whole;
    // This is a ceiling division for a positive num; truncating a negative num toward zero also
    // gives its ceiling. Example: At 10, Whole 100 and Size 50 give num 900, den 200 and d 5,
    // because pixel 5's centre is source 11 while pixel 4's is only 9.
    const int64_t d = num >= 0 ? (num + den - 1) / den : -((-num) / den);
    // Positions before the source start give 0, and positions past its end give Size.
    return std::clamp<int64_t>(d, 0, Size);
}

}  // namespace

TRect ScaledPlace(const TRect& Place, TSize Whole, const TRect& Dest) {
    // A source with no size has no scale, so the result is an empty rectangle.
    if (Whole.cx <= 0 || Whole.cy <= 0) return TRect{};
    const int64_t w = Dest.Width(), h = Dest.Height();
    // Each edge is mapped on its own, so the rectangle covers the destination pixels whose centres
    // fall in Place. Example: Whole 100 wide, Dest 0 to 50 and Place 10 to 30 give pixels 5 to 15.
    const TRect r{int(Dest.Left + firstPixelFrom(Place.Left, Whole.cx, w)),
                  int(Dest.Top + firstPixelFrom(Place.Top, Whole.cy, h)),
                  int(Dest.Left + firstPixelFrom(Place.Right, Whole.cx, w)),
                  int(Dest.Top + firstPixelFrom(Place.Bottom, Whole.cy, h))};
    // A place that covers no pixel centre collapses to an empty rectangle.
    return r.Left < r.Right && r.Top < r.Bottom ? r : TRect{};
}

void FillAround(TDeviceContext* DC, const TRect& Dest, const TRect& Inner) {
    if (!DC) return;
    // With nothing inside, all of Dest is painted black.
    if (Inner.Left >= Inner.Right || Inner.Top >= Inner.Bottom) {
        if (Dest.Left < Dest.Right && Dest.Top < Dest.Bottom) DC->FillRect(Dest, clBlack);
        return;
    }
    // The top and bottom strips take the full width and the side pieces only the height of Inner,
    // so no pixel is painted twice.
    const TRect around[] = {{Dest.Left, Dest.Top, Dest.Right, Inner.Top},
                            {Dest.Left, Inner.Bottom, Dest.Right, Dest.Bottom},
                            {Dest.Left, Inner.Top, Inner.Left, Inner.Bottom},
                            {Inner.Right, Inner.Top, Dest.Right, Inner.Bottom}};
    // Pieces that come out empty, as when Inner reaches an edge of Dest, are skipped.
    for (const TRect& r : around)
        if (r.Left < r.Right && r.Top < r.Bottom) DC->FillRect(r, clBlack);
}

TRegion RegionFromBitmap(const TBitmap& Bitmap, const TXForm* XForm, TColor TransColor) {
    TBitmap copy;
    copy.Assign(const_cast<TBitmap*>(&Bitmap));
    // The 32-bit copy gives each pixel four bytes in blue, green, red order, which the test below
    // reads; the caller's bitmap is left as it is.
    copy.SetPixelFormat(pf32bit);
    const int32_t trans = ColorToRGB(TransColor) & 0xFFFFFF;
    TRegion result;
    bool any = false;
    std::vector<TRect> rects;
    auto flush = [&] {
        if (rects.empty()) return;
        const TRegion part = TRegion::FromRects(rects, XForm);
        // The first batch becomes the result, and later ones are united with it.
        if (!any) result = part;
        else result.Combine(result, part, RGN_OR);
        any = true;
        rects.clear();
    };
    for (int y = 0; y < copy.Height(); ++y) {
        const uint8_t* row = copy.ScanLine(y);
        int x = 0;
        while (x < copy.Width()) {
            auto differs = [&](int px) {
                const uint8_t* p = row + size_t(px) * 4;
                return RGB(p[2], p[1], p[0]) != trans;
            };
            while (x < copy.Width() && !differs(x)) ++x;
            const int x0 = x;
            while (x < copy.Width() && differs(x)) ++x;
            if (x > x0) {
                rects.push_back(TRect{x0, y, x, y + 1});
                // Regions are made in batches so that no single one gets huge.
                if (rects.size() >= 2000) flush();
            }
        }
    }
    // The last partial batch is added here; a bitmap with no pixel outside the transparent colour
    // gives a default region.
    flush();
    return result;
}

// ---- widening and tiling

std::unique_ptr<TBitmap> WidenThinImage(const TBitmap& Source, int W, int H) {
    auto out = std::make_unique<TBitmap>();
    out->Assign(const_cast<TBitmap*>(&Source));
    // Only a side of one pixel is stretched to the requested size, clamped to 1 to 100; the other
    // side keeps the source size. Example: a 1 by 40 image asked for at 300 by 20 becomes 100 by
    // 40.
    const int w = Source.Width() == 1 ? std::clamp(W, 1, 100) : Source.Width();
    const int h = Source.Height() == 1 ? std::clamp(H, 1, 100) : Source.Height();
    out->SetSize(w, h);
    TDeviceContext* dc = out->Canvas()->Handle();
    dc->StretchBlt(0, 0, w, h, &Source, 0, 0, Source.Width(), Source.Height(), SRCCOPY);
    out->Canvas()->Changed();
    return out;
}

std::unique_ptr<TBitmap> WidenThinImage(ThtGpImage& Source, int W, int H) {
    TBitmap* b = Source.GetBitmap();
    return b ? WidenThinImage(*b, W, H) : nullptr;
}

// ---- buffers

ThtAllocRec AllocImageBuffer(int32_t Size) {
    ThtAllocRec r;
    // A negative size gives an empty buffer; Ptr points into the record's own Bytes, so it stays
    // valid only while Bytes is unchanged.
    r.ASize = std::max(Size, 0);
    r.Bytes.assign(size_t(r.ASize), 0);
    r.Ptr = r.Bytes.data();
    r.AHandle = r.ASize >= 0xFF00;
    return r;
}

void FreeImageBuffer(ThtAllocRec& Rec) {
    // shrink_to_fit releases the memory as well as the contents.
    Rec.Bytes.clear();
    Rec.Bytes.shrink_to_fit();
    Rec.Ptr = nullptr;
    Rec.ASize = 0;
    Rec.AHandle = false;
}

// ---- printing

void PrintBitmapDIB(TCanvas* Canvas, int X, int Y, int W, int H, const TBitmap* Bitmap) {
    // Failures while printing are swallowed, so one picture cannot stop a page.
    try {
        TDeviceContext* dc = Canvas ? Canvas->Handle() : nullptr;
        if (!dc || !Bitmap || Bitmap->Empty()) return;
        dc->StretchBlt(X, Y, W, H, Bitmap, 0, 0, Bitmap->Width(), Bitmap->Height(), SRCCOPY);
        Canvas->Changed();
    } catch (...) {}
}

void PrintMaskedBitmap(TCanvas* Canvas, int X, int Y, int W, int H, const TBitmap* Bitmap, const TBitmap* Mask, int YI,
                       int HI) {
    try {
        TDeviceContext* dc = Canvas ? Canvas->Handle() : nullptr;
        if (!dc || !Bitmap || Bitmap->Empty() || HI <= 0 || Bitmap->Width() <= 0) return;
        // A band is cut out as a copy; the whole picture is drawn as it is
        // (drawing never changes it, and a printed page shares it).
        const bool whole = YI <= 0 && YI + HI >= Bitmap->Height();
        const TRect band{0, YI, Bitmap->Width(), YI + HI};
        const auto image = whole ? nullptr : CopyBitmapPart(*Bitmap, band);
        const auto mask = Mask && !whole ? CopyBitmapPart(*Mask, band) : nullptr;
        const TBitmap* drawn = whole ? Bitmap : image.get();
        // If the cut band has no pixels, nothing is drawn.
        if (drawn->Empty()) return;
        dc->StretchDrawMasked(TRect{X, Y, X + W, Y + H}, drawn, whole ? Mask : mask.get());
        Canvas->Changed();
    } catch (...) {}
}

void DrawGpImageAt(TCanvas* Canvas, ThtGpImage& Image, int X, int Y) {
    try {
        ThtGpGraphics g(Canvas);
        g.DrawImage(Image, X, Y, int(Image.Width()), int(Image.Height()));
        Canvas->Changed();
    } catch (...) {}
}

void DrawGpImagePart(TCanvas* Canvas, ThtGpImage& Image, int X, int Y, int SrcX, int SrcY, int SrcW, int SrcH) {
    try {
        ThtGpGraphics g(Canvas);
        g.DrawImage(Image, float(X), float(Y), float(SrcX), float(SrcY), float(SrcW), float(SrcH));
        Canvas->Changed();
    } catch (...) {}
}

void DrawGpImageScaled(TCanvas* Canvas, ThtGpImage& Image, int X, int Y, float ScaleX, float ScaleY) {
    try {
        ThtGpGraphics g(Canvas);
        g.ScaleTransform(ScaleX, ScaleY);
        g.DrawImage(Image, X, Y);
        Canvas->Changed();
    } catch (...) {}
}

void PrintGpImage(TCanvas* Canvas, ThtGpImage& Image, int X, int Y, int W, int H, TColor) {
    // Its own pixels, alpha and all, over what the page has under it, as on
    // screen; shared by every sheet it is printed on.
    try {
        // Only EGDIPlus errors are swallowed here; any other exception reaches the caller.
        const std::unique_ptr<TBitmap> printed = Image.Printed();
        Canvas->StretchDraw(TRect{X, Y, X + W, Y + H}, printed.get());
    } catch (const EGDIPlus&) {}
}

// ---- TDib

TDib::TDib(TDeviceContext*, const TBitmap& Bitmap) {
    const TPixelFormat f = Bitmap.PixelFormat();
    // Pixel formats other than 1 and 8 bits are stored as 24-bit.
    const int bits = f == pf1bit ? 1 : f == pf8bit ? 8 : 24;
    BitCount = bits;
    Width = Bitmap.Width();
    Height = Bitmap.Height();
    // The info size is 40 bytes plus four bytes per palette entry for 1-bit and 8-bit formats: 48
    // for 1 bit and 1064 for 8 bits.
    InfoSize = bits <= 8 ? 40 + 4 * (1 << bits) : 40;
    // Rows are padded to a multiple of four bytes. Example: a width of 3 at 24 bits needs 9 bytes
    // and is stored in a stride of 12.
    const int64_t stride = (int64_t(Width) * bits + 31) / 32 * 4;
    // The total must fit in the int32 ImageSize.
    if (stride * Height > int64_t(INT32_MAX)) throw EOutOfMemory("Out of memory");
    ImageSize = int32_t(stride * Height);
    if (bits == 8) Palette = Bitmap.Palette();
    Image = AllocImageBuffer(ImageSize);
    TBitmap copy;
    copy.Assign(const_cast<TBitmap*>(&Bitmap));
    if (bits == 24) copy.SetPixelFormat(pf24bit);
    const size_t rowBytes = size_t((int64_t(Width) * bits + 7) / 8);
    // Rows are stored bottom-up, so source row 0 goes to the last stride; only rowBytes are
    // copied, and the padding keeps the buffer's zeros.
    for (int y = 0; y < Height; ++y)
        std::memcpy(Image.Ptr + size_t(Height - 1 - y) * size_t(stride), copy.ScanLine(y), rowBytes);
    if (Height == 0) throw EOutOfMemory("Out of memory");
}

std::unique_ptr<TBitmap> TDib::CreateDIBmp() const {
    auto b = std::make_unique<TBitmap>();
    // An 8-bit image gets back the palette saved with it.
    if (BitCount == 8) b->SetPalette(Palette);
    b->SetPixelFormat(BitCount == 1 ? pf1bit : BitCount == 8 ? pf8bit : pf24bit);
    b->SetSize(Width, Height);
    const int64_t stride = (int64_t(Width) * BitCount + 31) / 32 * 4;
    const size_t rowBytes = size_t((int64_t(Width) * BitCount + 7) / 8);
    // This reverses the constructor's bottom-up order, row by row.
    for (int y = 0; y < Height; ++y)
        std::memcpy(b->ScanLine(y), Image.Ptr + size_t(Height - 1 - y) * size_t(stride), rowBytes);
    // Once filled, the bitmap is turned into the device's format.
    b->SetPixelFormat(pfDevice);
    return b;
}

void TDib::DrawDIB(TDeviceContext* DC, int X, int Y, int W, int H, uint32_t ROP) const {
    if (!DC) return;
    // A fresh bitmap is built for every draw and freed when the call ends.
    const auto b = CreateDIBmp();
    DC->StretchBlt(X, Y, W, H, b.get(), 0, 0, Width, Height, ROP);
}
