/*
 * Wraps the platform picture library for pictures the viewer does not decode itself. A picture is
 * loaded from a file, from a stream's remaining bytes, or from bytes it keeps. Its decoded pixels
 * and its bitmap drawn on white are each counted against picture memory through a ThtHeldPixels.
 * Only a picture that keeps its bytes can let its pixels go, and Handle decodes them again on the
 * next use. ThtGpGraphics draws pictures onto pictures or canvases, and each library status goes
 * through CheckGdipStatus, which raises EGDIPlus on failure.
 */
#include "html/layout/GpImage.h"

#include <cstdio>

#include "platform/framework/DeviceContext.h"
#include <unistd.h>

namespace {

// The number of RetainGdiPlus calls not yet matched by ReleaseGdiPlus; the library counts as
// enabled while it is above zero.
int GdiPlusUsers = 0;
bool GdiPlusIsEnabled = false;

// fmt must take exactly two %s; the result is cut at 1023 characters.
String format(const char* fmt, const String& a, const String& b) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, fmt, a.c_str(), b.c_str());
    return buf;
}

String sizeContext(const char* fmt, int w, int h) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, w, h);
    return buf;
}

}  // namespace

void CheckGdipStatus(const String& Context, int Status) {
    if (Status != gpOk) throw EGDIPlus(format("%s GDI error %s", Context, GpStatusName(Status)));
}

void RetainGdiPlus() {
    if (GdiPlusUsers == 0) GdiPlusIsEnabled = true;
    ++GdiPlusUsers;
}

void ReleaseGdiPlus() {
    // A release with no matching retain leaves the count at zero rather than below it, so the next
    // RetainGdiPlus enables the library again.
    if (--GdiPlusUsers <= 0) {
        GdiPlusUsers = 0;
        GdiPlusIsEnabled = false;
    }
}

bool GdiPlusEnabled() { return GdiPlusIsEnabled; }

// ---- ThtGpImage

ThtGpImage::ThtGpImage(const String& Filename, bool TmpFile) {
    const TGpStatus s = GpLoadImageFromFile(Filename, &fHandle);
    if (s != gpOk) {
        // A constructor that throws never runs the destructor, so a temporary file that fails to
        // load is deleted here.
        if (TmpFile) ::unlink(Filename.c_str());
        if (s == gpFileNotFound)
            throw EGDIPlus(format("Image file \"%s\" not found. GDI error %s", Filename, GpStatusName(s)));
        throw EGDIPlus(format("Can't load image file \"%s\". GDI error %s", Filename, GpStatusName(s)));
    }
    // Only a temporary file's name is kept, so the destructor deletes only that file.
    if (TmpFile) fFilename = Filename;
}

ThtGpImage::ThtGpImage(TStream& Stream, int64_t MaxPixels) {
    loadStream(Stream, "Can't load image stream.", MaxPixels);
}

namespace {

// The bitmap's bytes as rows of BytesPerLine times its height; 0 for no bitmap or an empty one.
int64_t bitmapBytes(const TBitmap* B) { return B && !B->Empty() ? int64_t(B->BytesPerLine()) * B->Height() : 0; }

}  // namespace

ThtGpImage::ThtGpImage(std::shared_ptr<const std::vector<uint8_t>> Bytes, int64_t MaxPixels)
    : fSource(std::move(Bytes)), fMaxPixels(MaxPixels) {
    if (!fSource)
        throw EGDIPlus(format("%s GDI error %s", "Can't load image stream.", GpStatusName(gpInvalidParameter)));
    CheckGdipStatus("Can't load image stream.",
                    GpLoadImageFromMemory(fSource->data(), fSource->size(), &fHandle, fMaxPixels));
    // The size is read and cached while the pixels are decoded, so later Width and Height calls do
    // not force a fresh decode after letGo.
    Width();
    Height();
    fDecodedHeld.Hold(GpImageBytes(fHandle), ThtHeldPixels::Loaded);
}

void ThtGpImage::loadStream(TStream& Stream, const String& Context, int64_t MaxPixels) {
    // The library gets the bytes from the stream's position on.
    const std::vector<uint8_t> bytes = Stream.ReadRest();
    CheckGdipStatus(Context, GpLoadImageFromMemory(bytes.data(), bytes.size(), &fHandle, MaxPixels));
    fDecodedHeld.Hold(GpImageBytes(fHandle), ThtHeldPixels::Loaded);
}

ThtGpImage::~ThtGpImage() {
    // The bitmap drawn from the picture goes before the picture it came from.
    fBitmap.reset();
    if (fHandle) GpDisposeImage(fHandle);
    if (!fFilename.empty()) ::unlink(fFilename.c_str());
}

void ThtGpImage::letGo() {
    // Only pixels that can be decoded again are let go of.
    if (!fSource || !fHandle) return;
    GpDisposeImage(fHandle);
    fHandle = nullptr;
}

TGpImage* ThtGpImage::Handle() {
    // No decode is needed here; the hold is marked as used so the memory it is counted against
    // sees the use.
    if (fHandle || !fSource) {
        fDecodedHeld.Touch();
        return fHandle;
    }
    // The decode uses the same MaxPixels limit as the first one and is counted as Remade rather
    // than Loaded.
    CheckGdipStatus("Can't load image stream.",
                    GpLoadImageFromMemory(fSource->data(), fSource->size(), &fHandle, fMaxPixels));
    fDecodedHeld.Hold(GpImageBytes(fHandle), ThtHeldPixels::Remade);
    return fHandle;
}

void ThtGpImage::AttachMemory(const std::shared_ptr<ThtPictureMemory>& Memory) {
    // A picture without its file cannot decode again: not counted.
    if (!fSource) return;
    fDecodedHeld.Attach(Memory);
    fBitmapHeld.Attach(Memory);
}

int64_t ThtGpImage::HeldBytes() const { return fDecodedHeld.Bytes() + fBitmapHeld.Bytes(); }

std::unique_ptr<ThtGpImage> ThtGpImage::Scaled(int W, int H) {
    TGpImage* source = Handle();
    auto out = std::unique_ptr<ThtGpImage>(new ThtGpImage());
    // The scaled copy keeps no source bytes, so letGo never releases its pixels.
    CheckGdipStatus("ThtGpImage.Scaled", GpScaleImage(source, W, H, &out->fHandle));
    out->fDecodedHeld.Hold(GpImageBytes(out->fHandle));
    return out;
}

uint32_t ThtGpImage::Width() {
    // A width of 0 means not yet read, so a picture that really is 0 wide asks the library again
    // on every call.
    if (fWidth == 0) CheckGdipStatus("ThtGpImage.GetWidth", GpGetImageWidth(Handle(), &fWidth));
    return fWidth;
}

uint32_t ThtGpImage::Height() {
    if (fHeight == 0) CheckGdipStatus("ThtGpImage.GetHeight", GpGetImageHeight(Handle(), &fHeight));
    return fHeight;
}

// ---- ThtGpBitmap

ThtGpBitmap::ThtGpBitmap(int W, int H) {
    CheckGdipStatus(sizeContext("Can't create bitmap of size %d x %d.", W, H), GpCreateBitmap(W, H, &fHandle));
    fDecodedHeld.Hold(GpImageBytes(fHandle));
}

ThtGpBitmap::ThtGpBitmap(int W, int H, ThtGpGraphics&) {
    CheckGdipStatus(sizeContext("Can't create bitmap of size %d x %d from graphics.", W, H),
                    GpCreateBitmap(W, H, &fHandle));
    fDecodedHeld.Hold(GpImageBytes(fHandle));
}

ThtGpBitmap::ThtGpBitmap(TStream& Stream) {
    loadStream(Stream, "Can't create bitmap from stream.", GpMaxPicturePixels);
}

uint32_t ThtGpBitmap::GetPixel(int X, int Y) {
    uint32_t c = 0;
    CheckGdipStatus("ThtGpBitmap.GetPixel", GpBitmapGetPixel(fHandle, X, Y, &c));
    return c;
}

void ThtGpBitmap::SetPixel(int X, int Y, uint32_t Color) {
    CheckGdipStatus("ThtGpBitmap.SetPixel", GpBitmapSetPixel(fHandle, X, Y, Color));
}

// ---- ThtGpGraphics

ThtGpGraphics::ThtGpGraphics(ThtGpImage& Image) {
    CheckGdipStatus("Can't Create Graphics.", GpGetImageGraphicsContext(Image.Handle(), &fGraphics));
}

ThtGpGraphics::ThtGpGraphics(TCanvas* Canvas) {
    CheckGdipStatus("Can't Create Graphics.", GpCreateFromDC(Canvas ? Canvas->Handle() : nullptr, &fGraphics));
}

ThtGpGraphics::~ThtGpGraphics() {
    if (fGraphics) GpDeleteGraphics(fGraphics);
}

bool ThtGpGraphics::UsesSmallImagePath(uint32_t W0, uint32_t H0, int Width, int Height) {
    // An 8 x 8 picture drawn at 20 x 20 takes this path because 8 <= 10 and 8 < 20. A 12 x 5
    // picture drawn at 24 x 4 does not, since its width is over 10 and its height is not drawn
    // larger.
    return (W0 <= 10 && int64_t(W0) < Width) || (H0 <= 10 && int64_t(H0) < Height);
}

void ThtGpGraphics::DrawImage(ThtGpImage& Image, int X, int Y, int Width, int Height) {
    const uint32_t W0 = Image.Width(), H0 = Image.Height();
    if (!UsesSmallImagePath(W0, H0, Width, Height)) {
        CheckGdipStatus("ThtGpGraphics.DrawImage", GpDrawImageRectI(fGraphics, Image.Handle(), X, Y, Width, Height));
        return;
    }
    // Smoothing a tiny picture up blends its edges with transparency: give
    // it a repeated last row and column first, then stretch without them.
    const int w0 = int(W0), h0 = int(H0);
    // This bitmap is one pixel wider and taller than the picture, to hold the repeated last column
    // and row.
    ThtGpBitmap b1(w0 + 1, h0 + 1);
    {
        ThtGpGraphics g1(b1);
        g1.DrawImage(Image, 0, 0, w0, h0);
        // The last column is copied first, and then the last row at its new full width, so the
        // extra corner pixel is filled too.
        g1.DrawImage(b1, w0, 0, 1, h0, w0 - 1, 0, 1, h0);
        g1.DrawImage(b1, 0, h0, w0 + 1, 1, 0, h0 - 1, w0 + 1, 1);
    }
    ThtGpBitmap b2(Width, Height);
    {
        ThtGpGraphics g2(b2);
        // The source rectangle leaves out the extra row and column, but smoothing samples them at
        // the edges instead of transparency.
        g2.DrawImage(b1, 0, 0, Width, Height, 0, 0, w0, h0);
    }
    // b2 is drawn at its own size, so this call never takes the small-image path again.
    DrawImage(b2, X, Y);
}

void ThtGpGraphics::DrawImage(ThtGpImage& Image, int X, int Y) {
    CheckGdipStatus("ThtGpGraphics.DrawImage",
                    GpDrawImageRectI(fGraphics, Image.Handle(), X, Y, int(Image.Width()), int(Image.Height())));
}

void ThtGpGraphics::DrawImage(ThtGpImage& Image, float x, float y, float srcx, float srcy, float srcwidth,
                              float srcheight) {
    CheckGdipStatus("ThtGpGraphics.DrawImage",
                    GpDrawImagePointRect(fGraphics, Image.Handle(), x, y, srcx, srcy, srcwidth, srcheight));
}

void ThtGpGraphics::DrawImage(ThtGpImage& Image, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) {
    CheckGdipStatus("ThtGpGraphics.DrawImage",
                    GpDrawImageRectRectI(fGraphics, Image.Handle(), dx, dy, dw, dh, sx, sy, sw, sh));
}

void ThtGpGraphics::Clear(uint32_t Color) { CheckGdipStatus("ThtGpGraphics.Clear", GpGraphicsClear(fGraphics, Color)); }

void ThtGpGraphics::ScaleTransform(float sx, float sy) {
    CheckGdipStatus("ThtGpGraphics.ScaleTransform", GpScaleWorldTransform(fGraphics, sx, sy));
}

TBitmap* ThtGpImage::GetBitmap() {
    const int w = int(Width()), h = int(Height());
    // The bitmap object is reused and resized on each call, and the picture is redrawn into it.
    if (!fBitmap) fBitmap = std::make_unique<TBitmap>();
    fBitmap->SetSize(w, h);
    TCanvas* c = fBitmap->Canvas();
    // Filling with white first makes transparent parts of the picture come out white.
    c->Handle()->PatBlt(0, 0, w, h, WHITENESS);
    {
        ThtGpGraphics g(c);
        g.DrawImage(*this, 0, 0, w, h);
    }
    c->Changed();
    // The hold is re-counted each time, since the bitmap may have been released and then made
    // again.
    fBitmapHeld.Hold(bitmapBytes(fBitmap.get()));
    return fBitmap.get();
}

std::unique_ptr<TBitmap> ThtGpImage::Printed() {
    auto bmp = std::make_unique<TBitmap>();
    // A failure to share the pixels gives no bitmap rather than raising.
    if (GpSharePixels(Handle(), *bmp) != gpOk) return nullptr;
    return bmp;
}
