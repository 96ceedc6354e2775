// Every picture the viewer shows: its kinds (bitmap, animated GIF, picture
// library image, metafile), the image cache, recognising a format by its
// first bytes, the loading pipeline, and the shared pending and broken pictures.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "html/layout/GifImage.h"
#include "html/layout/GpImage.h"
#include "html/layout/ObjectCache.h"
#include "html/layout/PictureMemory.h"
#include "platform/framework/Graphics.h"
#include "platform/framework/Metafile.h"
#include "platform/framework/Streams.h"

enum TTransparency { NotTransp, LLCorner, TrGif, TrPng };
enum ThtImageFormat { ifUnknown, ifBmp, ifIco, ifCur, ifGif, ifPng, ifJpeg, ifTiff };

// The most pixels one picture may have: a file that declares more is
// refused before it is decoded (bitmaps and the picture library hold no
// more). Metafiles, drawn again for every size they are shown at, are held
// to fewer.
constexpr int64_t MaxPicturePixels = GpMaxPicturePixels;
constexpr int64_t MaxMetafilePixels = int64_t(1) << 25;

class ThtImage : public ThtCachable {
public:
    explicit ThtImage(TTransparency Tr) : Transp(Tr) {}
    // The object that holds the picture.
    virtual TObject* GetImageObject() = 0;
    virtual TBitmap* GetBitmap() = 0;
    virtual int GetHeight() = 0;
    virtual int GetWidth() = 0;
    // Monochrome, white = transparent; none without one.
    virtual TBitmap* GetMask() = 0;
    virtual void Draw(TCanvas* Canvas, int X, int Y, int W, int H) = 0;
    virtual void Print(TCanvas* Canvas, int X, int Y, int W, int H, TColor BgColor);
    // Row by row from the start while below the end; nothing for tiles of no size.
    virtual void DrawTiled(TCanvas* Canvas, int XStart, int YStart, int XEnd, int YEnd, int W, int H);
    virtual void PrintTiled(TCanvas* Canvas, int XStart, int YStart, int XEnd, int YEnd, int W, int H, TColor BgColor);
    TBitmap* Bitmap() { return GetBitmap(); }
    TBitmap* Mask() { return GetMask(); }
    int Width() { return GetWidth(); }
    int Height() { return GetHeight(); }
    // What the picture holds decoded is counted against Memory (the image
    // cache's) from now on; a picture made from a file lets go of it when
    // Memory needs room and makes it again when it is drawn again.
    virtual void AttachMemory(const std::shared_ptr<ThtPictureMemory>& Memory) { (void)Memory; }
    // The bytes the picture holds decoded now.
    virtual int64_t HeldBytes() const { return 0; }

    TTransparency Transp;
};
using ThtImagePtr = std::shared_ptr<ThtImage>;

// A picture made from a file as the loader makes it: the bitmap with its
// mask at the picture's own size (for a still GIF whose frame leaves part of
// its screen, the frame and its mask). A file's picture makes it again, the
// same, whenever it has let go of it.
struct ThtDecodedBitmap {
    std::unique_ptr<TBitmap> Bitmap, Mask;
};
// The part of a still GIF's frame its data never reached: one colour, and
// transparent wherever the mask is used when Masked.
struct ThtPlacedRest {
    TRect Rect;
    TColor Color = 0;
    bool Masked = false;
};
using ThtRedecode = std::function<ThtDecodedBitmap()>;

class ThtBitmapImage : public ThtImage {
public:
    // EInvalidImage "ThtBitmapImage requires an image" without AImage.
    ThtBitmapImage(TBitmap* AImage, TBitmap* AMask, TTransparency Tr, bool AOwnsBitmap = true, bool AOwnsMask = true);
    // The mask is made by the lower-left pixel (LLCorner) or by Color (TrGif).
    ThtBitmapImage(TBitmap* AImage, TTransparency Tr, TColor Color, bool AOwnsBitmap = true);
    // A file's picture: its bitmap and mask as first decoded, and how to
    // decode them again (Redecode gives the same bitmap and mask).
    ThtBitmapImage(ThtDecodedBitmap Decoded, TTransparency Tr, ThtRedecode Redecode);
    // A still GIF: its frame (none when it lies off the canvas) with the
    // frame's mask, placed at Place on a Canvas that is black around it;
    // with OutsideMasked that black is transparent wherever the mask is
    // used. Drawn at its own size or smaller it costs the frame; the bitmap
    // and mask of the whole canvas are made only when asked for them or
    // drawn larger. Takes both bitmaps; Redecode (when given) gives the
    // frame and its mask again; Rest is the part of the frame below its data.
    ThtBitmapImage(std::unique_ptr<TBitmap> AFrame, std::unique_ptr<TBitmap> AMask, TTransparency Tr, TSize Canvas,
                   const TRect& Place, bool OutsideMasked, ThtRedecode Redecode = nullptr,
                   const ThtPlacedRest& Rest = {});
    ~ThtBitmapImage() override;
    ThtBitmapImage(const ThtBitmapImage&) = delete;
    ThtBitmapImage& operator=(const ThtBitmapImage&) = delete;
    TObject* GetImageObject() override { return GetBitmap(); }
    TBitmap* GetBitmap() override;
    TBitmap* GetMask() override;
    int GetWidth() override;
    int GetHeight() override;
    void Draw(TCanvas* Canvas, int X, int Y, int W, int H) override;
    void Print(TCanvas* Canvas, int X, int Y, int W, int H, TColor BgColor) override;
    void AttachMemory(const std::shared_ptr<ThtPictureMemory>& Memory) override;
    int64_t HeldBytes() const override;
    // A still GIF whose frame leaves part of its screen.
    bool Placed() const { return FPlaced; }
    // Such a picture's screen at its own size at X, Y, as its bitmap and
    // mask hold it (black around the frame, the mask's outside as the
    // picture has it), without making bitmaps of the whole screen; Mask may
    // be none.
    void DrawScreenAt(TCanvas* Bitmap, TCanvas* Mask, int X, int Y);

private:
    // A drawing at a size smaller than the picture's own, kept for the next
    // paint: what is held of a picture drawn small.
    struct Rendition {
        int W = 0, H = 0, Mode = 0;
        bool Masked = false;
        std::unique_ptr<TBitmap> Bitmap;
        ThtHeldPixels Held{[this] { Bitmap.reset(); }};
    };
    // The frame of a placed picture and what lies around it, drawn into X,
    // Y, W, H (its own size, or scaled): Frame draws the frame's part into
    // the rectangle given; the black around it and the frame's rest are
    // filled unless the mask leaves them out.
    void DrawPlaced(TCanvas* Canvas, int X, int Y, int W, int H, const std::function<void(const TRect&, bool)>& Frame);
    // The bitmap and mask at the picture's own size, decoded again when let
    // go of; false when there is no bitmap.
    bool Decoded();
    void LetGoDecoded();
    void MakeCanvas();
    // The canvas of a placed picture is made for a drawing this large, not
    // for a smaller one (which costs the frame alone).
    bool CanvasFor(int W, int H) const;
    // The picture drawn into W x H as Draw would draw it, kept; none when a
    // drawing of that size is not kept (Mode: the device's stretch mode).
    Rendition* RenditionFor(int W, int H, bool Masked, int Mode);
    void DrawBitmap(TDeviceContext* DC, TBitmap* Bitmap, TBitmap* Mask, bool Masked, int X, int Y, int W, int H);

    TBitmap* Bitmap_ = nullptr;
    TBitmap* Mask_ = nullptr;
    bool OwnsBitmap = false, OwnsMask = false;
    // A file's picture: its own size, whether it has a mask, and how it is decoded again.
    ThtRedecode FRedecode;
    int FWidth = 0, FHeight = 0;
    bool FHasMask = false, FDecoded = true;
    ThtHeldPixels FDecodedHeld{[this] { LetGoDecoded(); },
                               [this] { return (Bitmap_ && Bitmap_->Shared()) || (Mask_ && Mask_->Shared()); }};
    // A placed frame: the canvas's size and where the frame lies on it.
    bool FPlaced = false, FOutsideMasked = false;
    TSize FCanvas{};
    TRect FPlace{};
    ThtPlacedRest FRest;
    std::unique_ptr<TBitmap> FCanvasBitmap, FCanvasMask;
    ThtHeldPixels FCanvasHeld{[this] {
                                  FCanvasBitmap.reset();
                                  FCanvasMask.reset();
                              },
                              [this] { return FCanvasBitmap && (FCanvasBitmap->Shared() || FCanvasMask->Shared()); }};
    std::vector<std::unique_ptr<Rendition>> FRenditions;
};

class ThtGifImage : public ThtImage {
public:
    explicit ThtGifImage(std::unique_ptr<TGIFImage> AImage);
    // A new image over a copy of the GIF: same strip, its own frame and animation.
    std::shared_ptr<ThtGifImage> Clone() const;
    TGIFImage& Gif() const { return *FGif; }
    TObject* GetImageObject() override { return FGif.get(); }
    TBitmap* GetBitmap() override { return FGif->MaskedBitmap(); }
    TBitmap* GetMask() override { return FGif->Mask(); }
    int GetWidth() override { return FGif->Width(); }
    int GetHeight() override { return FGif->Height(); }
    void Draw(TCanvas* Canvas, int X, int Y, int W, int H) override;
    // The first frame, through its mask unless drawn opaque.
    void Print(TCanvas* Canvas, int X, int Y, int W, int H, TColor BgColor) override;
    void AttachMemory(const std::shared_ptr<ThtPictureMemory>& Memory) override;
    int64_t HeldBytes() const override;

private:
    std::unique_ptr<TGIFImage> FGif;
};

class ThtGdipImage : public ThtImage {
public:
    explicit ThtGdipImage(std::unique_ptr<ThtGpImage> AImage);
    TObject* GetImageObject() override { return Gpi.get(); }
    ThtGpImage& GpImage() const { return *Gpi; }
    TBitmap* GetBitmap() override { return Gpi->GetBitmap(); }
    TBitmap* GetMask() override { return nullptr; }
    int GetWidth() override { return int(Gpi->Width()); }
    int GetHeight() override { return int(Gpi->Height()); }
    // Drawn smaller than its own size, from a rendering at that size, kept.
    void Draw(TCanvas* Canvas, int X, int Y, int W, int H) override;
    // Its own pixels with their alpha, over what the page has under it.
    void Print(TCanvas* Canvas, int X, int Y, int W, int H, TColor BgColor) override;
    void DrawTiled(TCanvas* Canvas, int XStart, int YStart, int XEnd, int YEnd, int W, int H) override;
    void AttachMemory(const std::shared_ptr<ThtPictureMemory>& Memory) override;
    int64_t HeldBytes() const override;

private:
    struct Rendition {
        int W = 0, H = 0;
        std::unique_ptr<ThtGpImage> Image;
        ThtHeldPixels Held{[this] { Image.reset(); }};
    };
    // The picture rendered at W x H when that is smaller than its own size
    // and it can let go of its own size; none otherwise.
    ThtGpImage* RenditionFor(int W, int H);
    std::unique_ptr<ThtGpImage> Gpi;
    std::shared_ptr<ThtPictureMemory> FMemory;
    std::vector<std::unique_ptr<Rendition>> FRenditions;
};

// An enhanced or Windows metafile picture, with the bitmaps the masked
// drawing and printing routines take, made when first asked for.
class ThtMetaFile : public TMetafile {
public:
    ThtMetaFile();
    ~ThtMetaFile() override;
    // From the stream's position to its end. EInvalidGraphic when the data
    // are not a metafile that plays or the picture has more than MaxPixels.
    void LoadFromStream(TStream& Stream, int64_t MaxPixels = MaxMetafilePixels);
    // The picture drawn on black, and its mask (white where the picture
    // leaves its background); both none when they cannot be made.
    TBitmap* Bitmap();
    TBitmap* Mask();
    // The picture drawn on white; none when it cannot be made.
    TBitmap* WhiteBGBitmap();

private:
    void MakeBitmapAndMask();
    std::unique_ptr<class ThtBitmapImage> FhtBitmap;
    std::unique_ptr<TBitmap> FWhiteBGBitmap;
    bool FBitmapTried = false, FWhiteBGTried = false;
};

class ThtMetafileImage : public ThtImage {
public:
    explicit ThtMetafileImage(std::unique_ptr<ThtMetaFile> AImage);
    TObject* GetImageObject() override { return MetaFile.get(); }
    TBitmap* GetBitmap() override { return MetaFile->Bitmap(); }
    TBitmap* GetMask() override { return MetaFile->Mask(); }
    int GetWidth() override { return MetaFile->Width(); }
    int GetHeight() override { return MetaFile->Height(); }
    // Stretched into the rectangle; printing the same (the background colour is not used).
    void Draw(TCanvas* Canvas, int X, int Y, int W, int H) override;
    void Print(TCanvas* Canvas, int X, int Y, int W, int H, TColor BgColor) override;

private:
    std::unique_ptr<ThtMetaFile> MetaFile;
};

// Images by name. While any image cache exists, the picture library loads
// the formats the viewer does not decode itself. What its pictures hold
// decoded is counted together (Memory): a picture that takes more makes
// those used least recently let go of theirs.
class ThtImageCache : public ThtCache {
public:
    explicit ThtImageCache(int64_t MemoryLimit = ThtPictureMemory::DefaultLimit);
    ~ThtImageCache() override;
    int AddObject(const String& S, ThtImagePtr AObject);
    // A cache hit: resets the age and counts a user.
    ThtImagePtr GetImage(int I) { return std::static_pointer_cast<ThtImage>(UseObject(I)); }
    // At that index, without sorting and without counting a user.
    void InsertImage(int Index, const String& S, ThtImagePtr AObject);
    const std::shared_ptr<ThtPictureMemory>& Memory() const { return FMemory; }

protected:
    void ObjectAdded(ThtCachable& Object) override;

private:
    std::shared_ptr<ThtPictureMemory> FMemory;
};

// A bitmap the host inserts as a picture.
struct ThtBitmapToInsert {
    ThtBitmapToInsert(TBitmap* AImage, TTransparency ATransp, TColor AColor, bool AOwnsBitmap)
        : Bitmap(AImage), Color(AColor), Transp(ATransp), OwnsBitmap(AOwnsBitmap) {}
    TBitmap* Bitmap;
    TColor Color;
    TTransparency Transp;
    bool OwnsBitmap;
};

// By the first four bytes; the stream's position is kept.
ThtImageFormat DetectImageFormat(TStream& Stream);
// A new image, or none when the data are not a picture that loads (the
// caller shows the broken picture). A picture of more than MaxPixels is
// refused by its declared size before it is decoded; a picture keeps what
// it needs to be decoded again.
ThtImagePtr LoadImageByContent(TStream* Stream, TTransparency Transparent, int64_t MaxPixels = MaxPicturePixels);
// None when the file does not exist; a file that cannot be opened raises.
ThtImagePtr LoadImageFile(const String& FileName, TTransparency Transparent, int64_t MaxPixels = MaxPicturePixels);
// White where the pixel has the colour (AColor, or the lower-left pixel's
// without ColorValid), black elsewhere; none on failure.
std::unique_ptr<TBitmap> MakeTransparencyMask(TBitmap* Image, bool ColorValid, TColor AColor);
// The bitmap as the screen shows it best (consumes the argument).
std::unique_ptr<TBitmap> AdaptBitmapToScreen(std::unique_ptr<TBitmap> Bitmap);

// Shown until a picture has loaded, and when it failed; never cached.
ThtImage& PendingImage();
ThtImage& BrokenImage();

// The viewer's cursors: the hand over links is the framework's own pointing
// hand; the three sizing cursors are installed under these numbers when the
// module starts.
constexpr int crUpDownCursor = 10103, crUpOnlyCursor = 10104, crDownOnlyCursor = 10105;
void InstallImageCursors();
