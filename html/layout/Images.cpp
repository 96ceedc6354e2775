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

int64_t ThtImage::PixelCount() {
    if (FPixelCount >= 0) return FPixelCount;
    try {
        if (auto* gif = dynamic_cast<ThtGifImage*>(this))
            FPixelCount = int64_t(gif->Gif().Width()) * gif->Gif().Height() * std::max(1, gif->Gif().NumFrames());
        else FPixelCount = int64_t(std::max(0, GetWidth())) * std::max(0, GetHeight());
    } catch (...) {
        FPixelCount = 0;
    }
    return FPixelCount;
}

void ThtImage::Print(TCanvas* Canvas, int X, int Y, int W, int H, TColor) {
    TBitmap* bmp = GetBitmap();
    TBitmap* mask = GetMask();
    // Printing honours the transparency exactly as drawing does.
    if (mask && Transp != NotTransp) PrintMaskedBitmap(Canvas, X, Y, W, H, bmp, mask, 0, bmp ? bmp->Height() : 0);
    else PrintBitmapDIB(Canvas, X, Y, W, H, bmp);
}

void ThtImage::DrawTiled(TCanvas* Canvas, int XStart, int YStart, int XEnd, int YEnd, int W, int H) {
    if (W <= 0 || H <= 0) return;
    for (int64_t y = YStart; y < YEnd; y += H)
        for (int64_t x = XStart; x < XEnd; x += W) Draw(Canvas, int(x), int(y), W, H);
}

void ThtImage::PrintTiled(TCanvas* Canvas, int XStart, int YStart, int XEnd, int YEnd, int W, int H, TColor BgColor) {
    if (W <= 0 || H <= 0) return;
    for (int64_t y = YStart; y < YEnd; y += H)
        for (int64_t x = XStart; x < XEnd; x += W) Print(Canvas, int(x), int(y), W, H, BgColor);
}

// ---- ThtBitmapImage

ThtBitmapImage::ThtBitmapImage(TBitmap* AImage, TBitmap* AMask, TTransparency Tr, bool AOwnsBitmap, bool AOwnsMask)
    : ThtImage(Tr), Bitmap_(AImage), Mask_(AMask), OwnsBitmap(AOwnsBitmap), OwnsMask(AOwnsMask) {
    if (!AImage) {
        if (AOwnsMask) delete AMask;
        throw EInvalidImage("ThtBitmapImage requires an image");
    }
}

ThtBitmapImage::ThtBitmapImage(TBitmap* AImage, TTransparency Tr, TColor Color, bool AOwnsBitmap)
    : ThtImage(Tr), Bitmap_(AImage), OwnsBitmap(AOwnsBitmap), OwnsMask(true) {
    if (!AImage) throw EInvalidImage("ThtBitmapImage requires an image");
    if (Tr == LLCorner) Mask_ = MakeTransparencyMask(AImage, false, 0).release();
    else if (Tr == TrGif) Mask_ = MakeTransparencyMask(AImage, true, Color).release();
}

ThtBitmapImage::ThtBitmapImage(std::unique_ptr<TBitmap> AFrame, std::unique_ptr<TBitmap> AMask, TTransparency Tr,
                               TSize Canvas, const TRect& Place, bool OutsideMasked)
    : ThtImage(Tr), OwnsBitmap(true), OwnsMask(true), FPlaced(true), FOutsideMasked(OutsideMasked), FCanvas(Canvas) {
    if (Canvas.cx <= 0 || Canvas.cy <= 0) throw EInvalidImage("ThtBitmapImage requires an image");
    if (AFrame && !AFrame->Empty()) FPlace = Place;
    else AMask.reset();
    Bitmap_ = FPlace.Width() > 0 ? AFrame.release() : nullptr;
    Mask_ = Bitmap_ ? AMask.release() : nullptr;
}

ThtBitmapImage::~ThtBitmapImage() {
    if (OwnsBitmap) delete Bitmap_;
    if (OwnsMask) delete Mask_;
}

int ThtBitmapImage::GetWidth() {
    if (FPlaced) return FCanvas.cx;
    return Bitmap_ ? Bitmap_->Width() : 0;
}

int ThtBitmapImage::GetHeight() {
    if (FPlaced) return FCanvas.cy;
    return Bitmap_ ? Bitmap_->Height() : 0;
}

TBitmap* ThtBitmapImage::GetBitmap() {
    if (!FPlaced) return Bitmap_;
    MakeCanvas();
    return FCanvasBitmap.get();
}

TBitmap* ThtBitmapImage::GetMask() {
    if (!FPlaced) return Mask_;
    MakeCanvas();
    return FCanvasMask.get();
}

void ThtBitmapImage::MakeCanvas() {
    if (FCanvasBitmap) return;
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(FCanvas.cx, FCanvas.cy);
    TDeviceContext* dc = bitmap->Canvas()->Handle();
    dc->PatBlt(0, 0, FCanvas.cx, FCanvas.cy, BLACKNESS);
    if (Bitmap_) dc->BitBlt(FPlace.Left, FPlace.Top, FPlace.Width(), FPlace.Height(), Bitmap_, 0, 0, SRCCOPY);
    bitmap->Canvas()->Changed();
    // The mask: the frame's own where it lies, the rest as the black around it is.
    auto mask = std::make_unique<TBitmap>();
    mask->SetPixelFormat(pf1bit);
    mask->SetSize(FCanvas.cx, FCanvas.cy);
    const size_t rowBytes = size_t(FCanvas.cx + 7) / 8;
    for (int y = 0; y < FCanvas.cy; ++y) {
        uint8_t* line = mask->ScanLine(y);
        std::memset(line, FOutsideMasked ? 0xFF : 0, rowBytes);
        if (!Mask_ || y < FPlace.Top || y >= FPlace.Bottom) continue;
        const uint8_t* src = Mask_->ScanLine(y - FPlace.Top);
        for (int x = 0; x < FPlace.Width(); ++x) {
            const int at = FPlace.Left + x;
            const uint8_t bit = uint8_t(0x80 >> (at % 8));
            if (src[x / 8] & (0x80 >> (x % 8))) line[at / 8] |= bit;
            else line[at / 8] &= uint8_t(~bit);
        }
    }
    FCanvasBitmap = std::move(bitmap);
    FCanvasMask = std::move(mask);
}

void ThtBitmapImage::DrawPlaced(TCanvas* Canvas, int X, int Y, const std::function<void(int, int, bool)>& Frame) {
    TDeviceContext* dc = Canvas->Handle();
    const bool masked = Transp != NotTransp;
    // The black around the frame, unless the mask leaves it out.
    if (!(masked && FOutsideMasked)) {
        const int right = X + FCanvas.cx, bottom = Y + FCanvas.cy;
        // Without a frame (FPlace is empty) the first band is the whole screen.
        const int top = Bitmap_ ? Y + FPlace.Top : bottom, below = Bitmap_ ? Y + FPlace.Bottom : bottom;
        const TRect around[] = {{X, Y, right, top},
                                {X, below, right, bottom},
                                {X, top, X + FPlace.Left, below},
                                {X + FPlace.Right, top, right, below}};
        for (const TRect& r : around)
            if (r.Left < r.Right && r.Top < r.Bottom) dc->FillRect(r, clBlack);
    }
    if (Bitmap_) Frame(X + FPlace.Left, Y + FPlace.Top, masked && Mask_);
    Canvas->Changed();
}

void ThtBitmapImage::Draw(TCanvas* Canvas, int X, int Y, int W, int H) {
    TDeviceContext* dc = Canvas ? Canvas->Handle() : nullptr;
    if (!dc) return;
    auto draw = [&](TBitmap* Bitmap, TBitmap* Mask, bool Masked, int DX, int DY, int DW, int DH) {
        if (Masked) StretchDrawMasked(dc, Bitmap, Mask, DX, DY, DW, DH);
        else {
            const int oldMode = dc->SetStretchBltMode(HALFTONE);
            dc->StretchBlt(DX, DY, DW, DH, Bitmap, 0, 0, Bitmap->Width(), Bitmap->Height(), SRCCOPY);
            dc->SetStretchBltMode(oldMode);
        }
    };
    if (FPlaced && W == FCanvas.cx && H == FCanvas.cy) {
        DrawPlaced(Canvas, X, Y, [&](int FX, int FY, bool Masked) {
            draw(Bitmap_, Mask_, Masked, FX, FY, FPlace.Width(), FPlace.Height());
        });
        return;
    }
    TBitmap* bitmap = GetBitmap();
    TBitmap* mask = GetMask();
    if (!bitmap) return;
    draw(bitmap, mask, mask && Transp != NotTransp, X, Y, W, H);
    Canvas->Changed();
}

void ThtBitmapImage::Print(TCanvas* Canvas, int X, int Y, int W, int H, TColor BgColor) {
    if (!(FPlaced && W == FCanvas.cx && H == FCanvas.cy)) {
        ThtImage::Print(Canvas, X, Y, W, H, BgColor);
        return;
    }
    if (!Canvas || !Canvas->Handle()) return;
    DrawPlaced(Canvas, X, Y, [&](int FX, int FY, bool Masked) {
        if (Masked)
            PrintMaskedBitmap(Canvas, FX, FY, FPlace.Width(), FPlace.Height(), Bitmap_, Mask_, 0, Bitmap_->Height());
        else PrintBitmapDIB(Canvas, FX, FY, FPlace.Width(), FPlace.Height(), Bitmap_);
    });
}

// ---- ThtGifImage

ThtGifImage::ThtGifImage(std::unique_ptr<TGIFImage> AImage) : ThtImage(TrGif), FGif(std::move(AImage)) {
    if (!FGif) throw EInvalidImage("ThtGifImage requires an image");
}

std::shared_ptr<ThtGifImage> ThtGifImage::Clone() const {
    return std::make_shared<ThtGifImage>(TGIFImage::CreateCopy(*FGif));
}

void ThtGifImage::Draw(TCanvas* Canvas, int X, int Y, int W, int H) {
    FGif->ShowIt = true;
    FGif->Draw(Canvas, X, Y, W, H);
}

// ---- ThtGdipImage

ThtGdipImage::ThtGdipImage(std::unique_ptr<ThtGpImage> AImage) : ThtImage(TrPng), Gpi(std::move(AImage)) {
    if (!Gpi) throw EInvalidImage("ThtGdipImage requires an image");
}

void ThtGdipImage::Draw(TCanvas* Canvas, int X, int Y, int W, int H) {
    ThtGpGraphics g(Canvas);
    g.DrawImage(*Gpi, X, Y, W, H);
    Canvas->Changed();
}

void ThtGdipImage::Print(TCanvas* Canvas, int X, int Y, int W, int H, TColor BgColor) {
    PrintGpImage(Canvas, *Gpi, X, Y, W, H, BgColor);
}

void ThtGdipImage::DrawTiled(TCanvas* Canvas, int XStart, int YStart, int XEnd, int YEnd, int W, int H) {
    if (W <= 0 || H <= 0) return;
    ThtGpGraphics g(Canvas);
    for (int64_t y = YStart; y < YEnd; y += H)
        for (int64_t x = XStart; x < XEnd; x += W) g.DrawImage(*Gpi, int(x), int(y), W, H);
    Canvas->Changed();
}

// ---- metafiles

ThtMetaFile::ThtMetaFile() = default;
ThtMetaFile::~ThtMetaFile() = default;

void ThtMetaFile::LoadFromStream(TStream& Stream, int64_t MaxPixels) {
    if (!TMetafile::LoadFromStream(Stream, MaxPixels)) throw EInvalidGraphic("Invalid metafile");
    FhtBitmap.reset();
    FWhiteBGBitmap.reset();
    FBitmapTried = FWhiteBGTried = false;
}

namespace {

// A bitmap of the metafile's size filled by Rop (BLACKNESS, WHITENESS, or
// PATCOPY for the key colour), with the metafile drawn at 0, 0.
std::unique_ptr<TBitmap> metafileOn(ThtMetaFile& Meta, uint32_t Rop) {
    if (Meta.Width() <= 0 || Meta.Height() <= 0) return nullptr;
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf24bit);
    b->SetSize(Meta.Width(), Meta.Height());
    if (b->Empty()) return nullptr;
    TCanvas* c = b->Canvas();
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
    FBitmapTried = true;
    try {
        std::unique_ptr<TBitmap> bitmap = metafileOn(*this, BLACKNESS);
        // The mask comes from a drawing on a key colour: white where it still shows.
        std::unique_ptr<TBitmap> keyed = metafileOn(*this, PATCOPY);
        if (!bitmap || !keyed) return;
        std::unique_ptr<TBitmap> mask = MakeTransparencyMask(keyed.get(), true, kMetafileKeyColor);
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
    if (!MetaFile) throw EInvalidImage("ThtMetafileImage requires an image");
}

void ThtMetafileImage::Draw(TCanvas* Canvas, int X, int Y, int W, int H) {
    if (Canvas) Canvas->StretchDraw(TRect{X, Y, X + W, Y + H}, MetaFile.get());
}

void ThtMetafileImage::Print(TCanvas* Canvas, int X, int Y, int W, int H, TColor) { Draw(Canvas, X, Y, W, H); }

// ---- the cache

ThtImageCache::ThtImageCache(int64_t PixelLimit) : FBudget(PixelLimit) { RetainGdiPlus(); }

ThtImageCache::~ThtImageCache() {
    Clear();
    ReleaseGdiPlus();
}

int ThtImageCache::AddObject(const String& S, ThtImagePtr AObject) {
    const ThtCachable* added = AObject.get();
    const int index = ThtCache::AddObject(S, std::move(AObject));
    return TrimToBudget(added) ? IndexOf(S) : index;
}

void ThtImageCache::InsertImage(int Index, const String& S, ThtImagePtr AObject) {
    const ThtCachable* added = AObject.get();
    InsertObject(Index, S, std::move(AObject));
    TrimToBudget(added);
}

void ThtImageCache::ObjectAdded(ThtCachable& Object) {
    if (auto* img = dynamic_cast<ThtImage*>(&Object)) FBudget.Take(img->PixelCount());
}

void ThtImageCache::ObjectRemoved(ThtCachable& Object) {
    if (auto* img = dynamic_cast<ThtImage*>(&Object)) FBudget.Give(img->PixelCount());
}

int64_t ThtImageCache::PixelsLeft() const {
    int64_t inUse = 0;
    for (int i = 0; i < Count(); ++i) {
        const auto o = std::dynamic_pointer_cast<ThtImage>(ObjectAt(i));
        if (o && o->UsageCount > 0) inUse += o->PixelCount();
    }
    return std::max<int64_t>(0, FBudget.Limit() - inUse);
}

bool ThtImageCache::TrimToBudget(const ThtCachable* Keep) {
    bool removed = false;
    while (FBudget.Used() > FBudget.Limit()) {
        int stalest = -1;
        for (int i = 0; i < Count(); ++i) {
            const auto o = ObjectAt(i);
            if (!o || o.get() == Keep || o->UsageCount > 0) continue;
            if (stalest < 0 || o->AccessCount > ObjectAt(stalest)->AccessCount) stalest = i;
        }
        if (stalest < 0) break;
        Delete(stalest);
        removed = true;
    }
    return removed;
}

// ---- recognising and loading

ThtImageFormat DetectImageFormat(TStream& Stream) {
    const int64_t pos = Stream.Position();
    uint8_t b[4] = {0, 0, 0, 0};
    Stream.SetPosition(0);
    const int64_t got = Stream.Read(b, 4);
    Stream.SetPosition(pos);
    if (got < 4) std::memset(b + std::max<int64_t>(got, 0), 0, size_t(4 - std::max<int64_t>(got, 0)));
    if (b[0] == 0x47 && b[1] == 0x49 && b[2] == 0x46 && b[3] == 0x38) return ifGif;
    if (b[0] == 0x89 && b[1] == 0x50 && b[2] == 0x4E && b[3] == 0x47) return ifPng;
    if (b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == 0) return ifIco;
    if (b[0] == 0 && b[1] == 0 && b[2] == 2 && b[3] == 0) return ifCur;
    if (b[0] == 0x49 && b[1] == 0x49 && (b[2] & 0x2A) == 0x2A) return ifTiff;
    if (b[0] == 0x42 && b[1] == 0x4D) return ifBmp;
    if (b[0] == 0x4D && b[1] == 0x4D && (b[3] & 0x2A) == 0x2A) return ifTiff;
    if (b[0] == 0xFF && b[1] == 0xD8) return ifJpeg;
    return ifUnknown;
}

std::unique_ptr<TBitmap> MakeTransparencyMask(TBitmap* Image, bool ColorValid, TColor AColor) {
    if (!Image || Image->Empty()) return nullptr;
    try {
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
    if (ColorBits <= 8) return BitmapFromPixels(ReduceForScreen(PixelsFromBitmap(*Bitmap), ColorBits));
    if (deep) return Bitmap;
    // Fewer bits than the screen: the device's own format.
    Bitmap->SetPixelFormat(pfDevice);
    return Bitmap;
}

namespace {

std::unique_ptr<TBitmap> decodeBitmap(const std::vector<uint8_t>& bytes, const char* format, int64_t MaxPixels) {
    auto b = std::make_unique<TBitmap>();
    if (GpDecodeBitmap(bytes.data(), bytes.size(), format, *b, MaxPixels) != gpOk || b->Empty()) return nullptr;
    return b;
}

// A still GIF whose frame leaves part of its screen: the frame alone, masked
// as the whole screen would be (by its transparency, else by the colour of
// the screen's lower-left pixel, black where no frame covers it).
ThtImagePtr placedStill(TGifStill Still, TTransparency Transparent) {
    const TSize screen{Still.ScreenWidth, Still.ScreenHeight};
    std::unique_ptr<TBitmap> mask = std::move(Still.Mask);
    bool outsideMasked = true;
    if (mask) {
        Transparent = TrGif;
    } else {
        const int llx = -Still.Place.Left, lly = screen.cy - 1 - Still.Place.Top;
        const bool covered =
            Still.Frame && llx >= 0 && llx < Still.Place.Width() && lly >= 0 && lly < Still.Place.Height();
        const TColor lowerLeft = covered ? Still.Frame->Canvas()->Pixel(llx, lly) : clBlack;
        outsideMasked = ColorToRGB(lowerLeft) == ColorToRGB(clBlack);
        if (Still.Frame) mask = MakeTransparencyMask(Still.Frame.get(), true, lowerLeft);
    }
    std::unique_ptr<TBitmap> frame = Still.Frame ? AdaptBitmapToScreen(std::move(Still.Frame)) : nullptr;
    return std::make_shared<ThtBitmapImage>(std::move(frame), std::move(mask), Transparent, screen, Still.Place,
                                            outsideMasked);
}

ThtImagePtr loadByContent(TStream& Stream, TTransparency Transparent, int64_t MaxPixels) {
    Stream.SetPosition(0);
    std::unique_ptr<TBitmap> bitmap, mask;
    ThtImagePtr result;
    const ThtImageFormat format = DetectImageFormat(Stream);
    if (format != ifGif && format != ifBmp && GdiPlusEnabled()) {
        try {
            Stream.SetPosition(0);
            result = std::make_shared<ThtGdipImage>(std::make_unique<ThtGpImage>(Stream, MaxPixels));
        } catch (...) {
            result.reset();
        }
    }
    if (result) return result;
    Stream.SetPosition(0);
    const std::vector<uint8_t> bytes = Stream.ReadRest();
    switch (format) {
    case ifBmp: bitmap = decodeBitmap(bytes, "bmp", MaxPixels); break;
    case ifIco:
    case ifCur:
        bitmap = decodeBitmap(bytes, format == ifIco ? "ico" : "cur", MaxPixels);
        Transparent = LLCorner;
        break;
    case ifGif: {
        TGifStill still;
        if (auto gif = TGIFImage::LoadAnimationOrStill(bytes.data(), bytes.size(), MaxPixels, still))
            return std::make_shared<ThtGifImage>(std::move(gif));
        const TRect& p = still.Place;
        if (p.Left != 0 || p.Top != 0 || p.Right != still.ScreenWidth || p.Bottom != still.ScreenHeight)
            return placedStill(std::move(still), Transparent);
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
        bitmap = decodeBitmap(bytes, "jpg", MaxPixels);
        Transparent = NotTransp;
        break;
    default: break;
    }
    if (!bitmap) return nullptr;
    if (!mask) mask = MakeTransparencyMask(bitmap.get(), false, 0);
    bitmap = AdaptBitmapToScreen(std::move(bitmap));
    if (!bitmap) return nullptr;
    auto image = std::make_shared<ThtBitmapImage>(bitmap.get(), mask.get(), Transparent, true, true);
    bitmap.release();
    mask.release();
    return image;
}

}  // namespace

ThtImagePtr LoadImageByContent(TStream* Stream, TTransparency Transparent, int64_t MaxPixels) {
    if (!Stream || Stream->Size() < 20) return nullptr;
    // Nothing left: no picture is decoded at all (0 would mean "no limit" below).
    if (MaxPixels <= 0) return nullptr;
    try {
        if (ThtImagePtr r = loadByContent(*Stream, Transparent, MaxPixels))
            return r->PixelCount() <= MaxPixels ? r : nullptr;
    } catch (...) {}
    // Last, a metafile: from the start, whatever the decoders above read.
    try {
        auto meta = std::make_unique<ThtMetaFile>();
        Stream->SetPosition(0);
        meta->LoadFromStream(*Stream, MaxPixels);
        return std::make_shared<ThtMetafileImage>(std::move(meta));
    } catch (...) {
        return nullptr;
    }
}

ThtImagePtr LoadImageFile(const String& FileName, TTransparency Transparent, int64_t MaxPixels) {
    if (!FileExists(FileName)) return nullptr;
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
    const TColor outside = broken ? RGB(255, 0, 255) : clWhite;
    dc->FillRect(TRect{0, 0, 16, 16}, outside);
    dc->FillRect(TRect{2, 1, 14, 15}, broken ? clWhite : RGB(192, 192, 192));
    dc->FillRect(TRect{2, 1, 14, 2}, clGray);
    dc->FillRect(TRect{2, 14, 14, 15}, clGray);
    dc->FillRect(TRect{2, 1, 3, 15}, clGray);
    dc->FillRect(TRect{13, 1, 14, 15}, clGray);
    if (broken) {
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
    static ThtBitmapImage image(sheet(false).release(), nullptr, NotTransp, true, true);
    return image;
}

ThtImage& BrokenImage() {
    static ThtBitmapImage image = [] {
        auto bmp = sheet(true);
        // The mask: everything outside the sheet is transparent.
        auto mask = MakeTransparencyMask(bmp.get(), true, RGB(255, 0, 255));
        return ThtBitmapImage(bmp.release(), mask.release(), LLCorner, true, true);
    }();
    return image;
}

// ---- cursors

namespace {

// 16 x 16 artwork: '#' black, '.' white, ' ' transparent.
using CursorArt = const char* const[16];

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
        std::memset(m, 0, 2);
        for (int x = 0; x < 16; ++x) {
            const char c = art[y][x];
            std::memset(px + x * 3, c == '.' ? 255 : 0, 3);
            if (c == ' ') m[x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }
    SetCustomCursor(number, image, mask, TPoint{7, 7});
}

// Installed when the module starts, as the viewer expects them to exist.
const bool kCursorsInstalled = (InstallImageCursors(), true);

}  // namespace

void InstallImageCursors() {
    installCursor(crUpDownCursor, kUpDown);
    installCursor(crUpOnlyCursor, kUpOnly);
    installCursor(crDownOnlyCursor, kDownOnly);
}
