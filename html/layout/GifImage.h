// The viewer's animated picture: the decoded images of a GIF, shared by
// every copy, each copy composing the frame it shows on one canvas of the
// part of the screen its images cover; the frame list with delays, and the
// clock check that moves to the next frame.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "html/layout/PictureMemory.h"
#include "platform/framework/Graphics.h"
#include "platform/framework/Streams.h"

class TWinControl;

enum TDisposalType { dtUndefined, dtDoNothing, dtToBackground, dtToPrevious };

struct TgfFrame {
    int32_t frLeft = 0, frTop = 0, frWidth = 0, frHeight = 0;
    int32_t frDelay = 0;  // milliseconds
    TDisposalType frDisposalMethod = dtUndefined;
    bool IsCopy = false;
};

class TgfFrameList {
public:
    int Count() const { return int(FFrames.size()); }
    // Numbered from 1.
    TgfFrame& GetFrame(int I) { return FFrames.at(size_t(I - 1)); }
    const TgfFrame& GetFrame(int I) const { return FFrames.at(size_t(I - 1)); }
    void Add(const TgfFrame& f) { FFrames.push_back(f); }

private:
    std::vector<TgfFrame> FFrames;
};

// A bitmap that carries its own transparency mask (monochrome, white =
// transparent) and draws any part of itself through it.
class ThtBitmap : public TBitmap {
public:
    ThtBitmap() = default;
    std::unique_ptr<TBitmap> htMask;
    bool htTransparent = false;
    void Draw(TCanvas* Canvas, const TRect& Rect);
    void DrawPart(TCanvas* Canvas, const TRect& DestRect, const TRect& SrcRect);
};

// Milliseconds of a monotonic clock; CheckTime reads it. Tests put their
// own clock and restore the previous one, which this returns.
using TGifClock = std::function<uint32_t()>;
TGifClock SetGifClock(TGifClock Clock);

// A GIF of one image as a still picture keeps it: the frame at its own size
// and its place on the screen, not a bitmap of the whole screen.
struct TGifStill {
    int ScreenWidth = 0, ScreenHeight = 0;
    TRect Place;                     // the frame's part of the screen its data reach; empty: none
    std::unique_ptr<TBitmap> Frame;  // its pixels, the transparent index black; none when Place is empty
    std::unique_ptr<TBitmap> Mask;   // white where transparent; none unless the GIF is transparent
    bool Transparent = false;        // the GIF is: all of the screen its frame leaves is transparent
    // The rows of the frame below those its data reach: all in the frame's
    // first colour (black, and transparent, when that is its transparent index).
    TRect Rest;
    TColor RestColor = 0;
    bool RestTransparent = false;
};

// The decoded images of an animation, shared by every copy of it. A frame
// is the screen as the images up to it leave it: every image drawn over the
// frame before, its transparent pixels leaving what was there (black on the
// first frame), and for a transparent GIF an image disposed of (methods 2
// and 3) transparent again in the next frame's mask. Outside the part the
// images cover (Shown) every frame is black, and transparent when the GIF is.
class TGifFrames {
public:
    struct Image {
        TRect Place;           // on the screen, cut to it (empty: off the screen)
        int Width = 0;         // the image's own width: the row length of Pixels
        int Transparent = -1;  // the transparent index, -1: none
        int Disposal = 0;
        std::array<TColor, 256> Colors{};
        std::vector<uint8_t> Pixels;  // colour indices, rows from the image's top
    };
    int ScreenWidth = 0, ScreenHeight = 0;
    bool Transparent = false;
    TRect Shown;  // the union of the images' places
    std::vector<Image> Images;
    // The bytes the images hold, counted while any copy lives.
    int64_t Bytes() const;
    ThtHeldPixels Held{nullptr};
};

class TGIFImage : public TObject {
public:
    // A new picture from the whole stream (from its start); a GIF that does
    // not load raises. NonAnimated is true for fewer than two frames and on
    // failure. MaxPixels (0: no limit but the decoder's own) bounds its
    // screen and images.
    static std::unique_ptr<TGIFImage> LoadGifFromStream(bool& NonAnimated, TStream& Stream, int64_t MaxPixels = 0);
    static std::unique_ptr<TGIFImage> LoadGifFromBytes(bool& NonAnimated, const uint8_t* data, size_t size,
                                                       int64_t MaxPixels = 0);
    // As LoadGifFromBytes, but a GIF of one image fills Still and gives none.
    static std::unique_ptr<TGIFImage> LoadAnimationOrStill(const uint8_t* data, size_t size, int64_t MaxPixels,
                                                           TGifStill& Still);

    TGIFImage();
    // A second animation over the same images (shared ownership: they live
    // as long as any picture drawing them), with a canvas of its own.
    static std::unique_ptr<TGIFImage> CreateCopy(const TGIFImage& Item);
    ~TGIFImage() override;
    TGIFImage(const TGIFImage&) = delete;
    TGIFImage& operator=(const TGIFImage&) = delete;

    // The current frame stretched into the rectangle; at its own size or
    // smaller it costs the canvas of the part its images cover.
    void Draw(TCanvas* Canvas, int X, int Y, int Wid, int Ht);
    // The first frame printed into the rectangle, as Draw would draw it.
    void PrintFirstFrame(TCanvas* Canvas, int X, int Y, int Wid, int Ht, bool Masked);
    // Moves on when the current frame's time is up and asks the control to repaint.
    void CheckTime(TWinControl* WinControl);

    bool IsAnimated() const { return FAnimated; }
    int CurrentFrame() const { return FCurrentFrame; }
    void SetCurrentFrame(int Value);
    int Width() const { return FImageWidth; }
    int Height() const { return FImageHeight; }
    int NumFrames() const { return FNumFrames; }
    int NumIterations() const { return FNumIterations; }
    bool IsTransparent() const { return FTransparent; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool v) { FVisible = v; }
    bool Animate() const { return FAnimate; }
    void SetAnimate(bool Value);
    // The first frame of the whole screen and its mask (none unless
    // transparent), made on demand.
    TBitmap* MaskedBitmap();
    TBitmap* Bitmap() { return MaskedBitmap(); }
    TBitmap* Mask();
    const TRect& StretchedRect() const { return FStretchedRect; }
    TDisposalType LastDisposal() const { return WasDisposal; }
    const TgfFrameList& FrameList() const { return Frames; }
    const std::shared_ptr<TGifFrames>& SharedFrames() const { return FFrames; }
    // What this picture and the images it shares are counted against; the
    // canvas and first frame are let go of when Memory needs room.
    void AttachMemory(const std::shared_ptr<ThtPictureMemory>& Memory);
    int64_t HeldBytes() const;

    bool ShowIt = false;  // drawn since the last layout
    bool IsCopy = false;  // shares another picture's images

private:
    // The picture of a decoded GIF, which gives up its images for it.
    static std::unique_ptr<TGIFImage> FromDecoded(class TGif& gif);
    // The canvas (the part Shown of the screen) holding frame Frame.
    ThtBitmap* Composed(int Frame);
    // The first frame on a canvas of its own, kept for printing: every page
    // it is printed on shares it.
    ThtBitmap* FirstFrame();
    // Draws the screen into X, Y, W, H: DrawCanvas the canvas into the
    // rectangle its part of the screen takes there, black around it unless
    // AroundTransparent.
    void DrawScreen(TCanvas* Canvas, int X, int Y, int W, int H, bool AroundTransparent,
                    const std::function<void(const TRect&)>& DrawCanvas);

    bool FAnimated = false;
    int32_t FCurrentFrame = 1;
    int32_t FImageWidth = 0, FImageHeight = 0;
    int32_t FNumFrames = 0;
    int32_t FNumIterations = 1;
    bool FTransparent = false;
    bool FVisible = true;
    std::shared_ptr<TGifFrames> FFrames;
    // The canvas and the frame composed on it (0: none).
    std::unique_ptr<ThtBitmap> FCanvas;
    int FComposed = 0;
    ThtHeldPixels FCanvasHeld;
    // The first frame: of the part Shown, and of the whole screen with its mask.
    std::unique_ptr<ThtBitmap> FFirst;
    std::unique_ptr<TBitmap> FMaskedBitmap;
    std::unique_ptr<TBitmap> FMask;
    ThtHeldPixels FFirstHeld;
    bool FAnimate = false;
    TRect FStretchedRect;
    TDisposalType WasDisposal = dtUndefined;
    TgfFrameList Frames;
    int32_t CurrentIteration = 1;
    uint32_t LastTime = 0;
    uint32_t CurrentInterval = 0;
};
