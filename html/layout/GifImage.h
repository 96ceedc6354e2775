// The viewer's animated picture: the decoded images of a GIF, shared by
// every copy, each copy composing the frame it shows on one canvas of the
// part of the screen its images cover, as that part is drawn (never larger
// than what shows of it, or than the part itself); the frame list with
// delays, and the clock check that moves to the next frame.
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

// Which pixels of the screen a canvas holds, along one axis. Sample K of
// the part the images cover (from 0 to Count) is the screen's pixel Base +
// (2 (Offset + K) + 1) Span / (2 Total), rounded up, less one: Span pixels
// of the screen spread over Total, each taken at its centre as a stretch
// takes it (a centre on the edge between two pixels takes the first), the
// part starting at Offset of them (Span = Total = 1: the screen's pixels
// themselves, from Base). The canvas holds samples A to B. Where the
// part is drawn as wide as Count, the canvas is drawn pixel for pixel from
// sample A on; otherwise it holds every sample and is stretched over it.
struct TGifAxis {
    int Base = 0, Span = 1, Offset = 0;
    int64_t Total = 1;
    int Count = 0;
    int A = 0, B = 0;
    int At(int K) const {
        return Base + int(((2 * (int64_t(Offset) + K) + 1) * Span + 2 * Total - 1) / (2 * Total)) - 1;
    }
    bool SamplesAs(const TGifAxis& O) const {
        return Base == O.Base && Span == O.Span && Offset == O.Offset && Total == O.Total && Count == O.Count;
    }
};

// The part of the screen a canvas holds, as it is drawn.
struct TGifView {
    TGifAxis X, Y;
    // Holds every pixel of Other, sampled alike.
    bool Covers(const TGifView& Other) const {
        return X.SamplesAs(Other.X) && Y.SamplesAs(Other.Y) && X.A <= Other.X.A && X.B >= Other.X.B &&
               Y.A <= Other.Y.A && Y.B >= Other.Y.B;
    }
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
    // The bytes held now: the images and the first frames kept.
    int64_t HeldBytes() const;

    // The first frame composed on a canvas of View (one that covers it, made
    // when none does; Has: its view), kept for every copy: the pages it is
    // printed on and the tiles of a background share it. None when the
    // images cover nothing.
    ThtBitmap* FirstFrame(const TGifView& View, const TGifView*& Has, ThtHeldPixels*& Holding);
    // Counts the first frames kept against Memory.
    void AttachMemory(const std::shared_ptr<ThtPictureMemory>& Memory);

private:
    struct First {
        TGifView View;
        std::unique_ptr<ThtBitmap> Canvas;
        ThtHeldPixels Held;
        First();
    };
    // Most recently used first.
    std::vector<std::unique_ptr<First>> FFirsts;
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

    // The current frame stretched into the rectangle. It costs a canvas of
    // the part its images cover as drawn: drawn smaller, the pixels that
    // show (sampled at their centres); at its own size, of a large part the
    // pixels near those the device shows; drawn larger, the part itself.
    void Draw(TCanvas* Canvas, int X, int Y, int Wid, int Ht);
    // The first frame printed into the rectangle, as Draw would draw it.
    void PrintFirstFrame(TCanvas* Canvas, int X, int Y, int Wid, int Ht, bool Masked);
    // The first frame's whole screen at its own size at X, Y, as
    // MaskedBitmap holds it (black around the part the images cover), and
    // into Mask (when given) as Mask holds it, black where the GIF is not
    // transparent; it costs what falls within Bitmap, not the screen.
    void DrawFirstFrameAt(TCanvas* Bitmap, TCanvas* Mask, int X, int Y);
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
    // transparent), made on demand: bitmaps of the screen's size.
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
    // The canvas holding frame Frame, of View or one covering it (FView).
    ThtBitmap* Composed(int Frame, const TGifView& View);
    // What of the part the images cover, drawn into Inner of Dest on DC,
    // a canvas holds; false when none of it shows.
    bool ViewFor(TDeviceContext* DC, const TRect& Dest, const TRect& Inner, TGifView& View) const;
    // Draws the screen into X, Y, W, H (Dest): DrawCanvas (Dest, Inner)
    // draws the part the images cover into the rectangle Inner it takes
    // there, black around it unless AroundTransparent.
    void DrawScreen(TCanvas* Canvas, int X, int Y, int W, int H, bool AroundTransparent,
                    const std::function<void(const TRect&, const TRect&)>& DrawCanvas);

    bool FAnimated = false;
    int32_t FCurrentFrame = 1;
    int32_t FImageWidth = 0, FImageHeight = 0;
    int32_t FNumFrames = 0;
    int32_t FNumIterations = 1;
    bool FTransparent = false;
    bool FVisible = true;
    std::shared_ptr<TGifFrames> FFrames;
    // The canvas, its view and the frame composed on it (0: none).
    std::unique_ptr<ThtBitmap> FCanvas;
    TGifView FView;
    int FComposed = 0;
    ThtHeldPixels FCanvasHeld;
    // The first frame of the whole screen with its mask.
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
