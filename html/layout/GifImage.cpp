#include "html/layout/GifImage.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "html/layout/GifDecoder.h"
#include "html/layout/ImageDrawing.h"
#include "html/layout/PixelBitmaps.h"
#include "platform/framework/Controls.h"
#include "platform/framework/DeviceContext.h"

namespace {

uint32_t steadyMilliseconds() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

TGifClock& gifClock() {
    static TGifClock c = steadyMilliseconds;
    return c;
}

uint32_t now() { return gifClock() ? gifClock()() : steadyMilliseconds(); }

}  // namespace

TGifClock SetGifClock(TGifClock Clock) {
    TGifClock old = std::move(gifClock());
    gifClock() = Clock ? std::move(Clock) : TGifClock(steadyMilliseconds);
    return old;
}

// ---- ThtBitmap

void ThtBitmap::Draw(TCanvas* Canvas, const TRect& Rect) { DrawPart(Canvas, Rect, TRect{0, 0, Width(), Height()}); }

void ThtBitmap::DrawPart(TCanvas* Canvas, const TRect& DestRect, const TRect& SrcRect) {
    TDeviceContext* dc = Canvas ? Canvas->Handle() : nullptr;
    if (!dc || Empty()) return;
    if (htTransparent && htMask) {
        const bool whole =
            SrcRect.Left == 0 && SrcRect.Top == 0 && SrcRect.Right == Width() && SrcRect.Bottom == Height();
        if (whole) {
            dc->StretchDrawMasked(DestRect, this, htMask.get());
        } else {
            // The masked draw takes whole bitmaps: cut the part out of both. A
            // frame drawn at its own size on the screen needs only what the
            // clip box holds of it, so a large one costs what shows.
            TRect dest = DestRect, src = SrcRect;
            bool shows = true;
            if (dc->GetMapMode() == MM_TEXT && dest.Width() == src.Width() && dest.Height() == src.Height()) {
                const TRect box = dc->GetClipBox();
                const TRect shown{std::max(dest.Left, box.Left), std::max(dest.Top, box.Top),
                                  std::min(dest.Right, box.Right), std::min(dest.Bottom, box.Bottom)};
                shows = shown.Left < shown.Right && shown.Top < shown.Bottom;
                src = TRect{src.Left + shown.Left - dest.Left, src.Top + shown.Top - dest.Top,
                            src.Left + shown.Right - dest.Left, src.Top + shown.Bottom - dest.Top};
                dest = shown;
            }
            if (shows) {
                const auto part = CopyBitmapPart(*this, src);
                const auto mask = CopyBitmapPart(*htMask, src);
                if (!part->Empty()) dc->StretchDrawMasked(dest, part.get(), mask.get());
            }
        }
    } else {
        dc->StretchBlt(DestRect.Left, DestRect.Top, DestRect.Width(), DestRect.Height(), this, SrcRect.Left,
                       SrcRect.Top, SrcRect.Width(), SrcRect.Height(), SRCCOPY);
    }
    Canvas->Changed();
}

// ---- TGIFImage

namespace {

bool shared(const TBitmap* B) { return B && B->Shared(); }
bool shared(const ThtBitmap* B) { return B && (B->Shared() || shared(B->htMask.get())); }

}  // namespace

TGIFImage::TGIFImage()
    : FCanvasHeld(
          [this] {
              FCanvas.reset();
              FComposed = 0;
          },
          [this] { return shared(FCanvas.get()); }),
      FFirstHeld(
          [this] {
              FFirst.reset();
              FMaskedBitmap.reset();
              FMask.reset();
          },
          [this] { return shared(FFirst.get()) || shared(FMaskedBitmap.get()) || shared(FMask.get()); }) {}
TGIFImage::~TGIFImage() = default;

std::unique_ptr<TGIFImage> TGIFImage::LoadGifFromStream(bool& NonAnimated, TStream& Stream, int64_t MaxPixels) {
    NonAnimated = true;
    Stream.SetPosition(0);
    const std::vector<uint8_t> bytes = Stream.ReadRest();
    return LoadGifFromBytes(NonAnimated, bytes.data(), bytes.size(), MaxPixels);
}

namespace {

void decodeGif(TGif& Gif, const uint8_t* data, size_t size, int64_t MaxPixels) {
    Gif.SetPixelLimit(MaxPixels);
    Gif.LoadFromStream(data, size);
}

}  // namespace

std::unique_ptr<TGIFImage> TGIFImage::LoadGifFromBytes(bool& NonAnimated, const uint8_t* data, size_t size,
                                                       int64_t MaxPixels) {
    NonAnimated = true;
    TGif gif;
    decodeGif(gif, data, size, MaxPixels);
    auto r = FromDecoded(gif);
    NonAnimated = r->FNumFrames < 2;
    return r;
}

std::unique_ptr<TGIFImage> TGIFImage::LoadAnimationOrStill(const uint8_t* data, size_t size, int64_t MaxPixels,
                                                           TGifStill& Still) {
    TGif gif;
    decodeGif(gif, data, size, MaxPixels);
    if (gif.ImageCount() != 1) return FromDecoded(gif);
    Still = TGifStill{};
    Still.ScreenWidth = gif.Width();
    Still.ScreenHeight = gif.Height();
    // Known before the frame: a frame off the screen leaves it all transparent.
    Still.Transparent = gif.Transparent();
    const TRect whole = gif.FirstFramePlace();
    // The rows the data never reached are one colour: a frame costs its data.
    const int rows = gif.FirstFrameRows();
    if (rows < whole.Height()) {
        Still.Rest = TRect{whole.Left, whole.Top + rows, whole.Right, whole.Bottom};
        Still.RestTransparent = gif.GetTransparentIndex(0) == 0;
        Still.RestColor = Still.RestTransparent ? TColor(0) : gif.RenderedTable(0).rColors[0];
    }
    const TRect place{whole.Left, whole.Top, whole.Right, whole.Top + rows};
    if (place.Width() <= 0 || place.Height() <= 0) return nullptr;
    // Straight into the bitmaps, a row at a time.
    auto frame = std::make_unique<TBitmap>();
    frame->SetPixelFormat(pf24bit);
    frame->SetSize(place.Width(), place.Height());
    std::unique_ptr<TBitmap> mask;
    std::vector<uint8_t> maskRow;
    if (Still.Transparent) {
        mask = std::make_unique<TBitmap>();
        mask->SetPixelFormat(pf1bit);
        mask->SetSize(place.Width(), place.Height());
        maskRow.resize(size_t(place.Width()));
    }
    for (int y = 0; y < place.Height(); ++y) {
        gif.FirstFrameRow(y, place.Width(), frame->ScanLine(y), mask ? maskRow.data() : nullptr);
        if (!mask) continue;
        uint8_t* bits = mask->ScanLine(y);
        std::memset(bits, 0, size_t(place.Width() + 7) / 8);
        for (int x = 0; x < place.Width(); ++x)
            if (maskRow[size_t(x)] >= 128) bits[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
    Still.Place = place;
    Still.Frame = std::move(frame);
    Still.Mask = std::move(mask);
    return nullptr;
}

int64_t TGifFrames::Bytes() const {
    int64_t n = 0;
    for (const Image& i : Images) n += int64_t(sizeof(Image)) + int64_t(i.Pixels.capacity());
    return n;
}

std::unique_ptr<TGIFImage> TGIFImage::FromDecoded(TGif& gif) {
    auto r = std::make_unique<TGIFImage>();
    const int count = gif.ImageCount();
    r->FNumFrames = count;
    r->FAnimated = count > 1;
    r->FImageWidth = gif.Width();
    r->FImageHeight = gif.Height();
    const int loops = gif.LoopCount();
    r->FNumIterations = loops < 0 ? 1 : loops == 0 ? 0 : loops + 1;
    r->FTransparent = gif.Transparent();
    if (gif.Width() <= 0 || gif.Height() <= 0) gif.Raise(TGif::geZeroSize);
    auto frames = std::make_shared<TGifFrames>();
    frames->ScreenWidth = gif.Width();
    frames->ScreenHeight = gif.Height();
    frames->Transparent = r->FTransparent;
    TRect shown{};
    for (int i = 0; i < count; ++i) {
        TgfFrame f;
        f.frLeft = gif.GetImageLeft(i);
        f.frTop = gif.GetImageTop(i);
        f.frWidth = gif.GetImageWidth(i);
        f.frHeight = gif.GetImageHeight(i);
        f.frDisposalMethod = TDisposalType(gif.GetImageDisposal(i));
        f.frDelay = std::max(30, 10 * gif.GetImageDelay(i));
        r->Frames.Add(f);

        TGifFrames::Image& im = frames->Images.emplace_back();
        const TGifColorTable& table = gif.RenderedTable(i);
        std::copy(table.rColors.begin(), table.rColors.end(), im.Colors.begin());
        im.Transparent = gif.GetTransparentIndex(i);
        im.Disposal = gif.GetImageDisposal(i);
        im.Place = gif.ImagePlace(i);
        im.Width = f.frWidth;
        im.Pixels = gif.TakePixels(i);
        if (im.Place.Width() <= 0 || im.Place.Height() <= 0) continue;
        if (shown.Width() <= 0) shown = im.Place;
        else UnionRect(shown, shown, im.Place);
    }
    frames->Shown = shown;
    // The canvas is a bitmap: one the framework cannot hold is refused now.
    if (int64_t(shown.Width()) * shown.Height() > TBitmap::MaxPixels) gif.Raise(TGif::geTooLarge);
    // The decoded images are not needed once they have given up their pixels.
    gif.FreeImage();
    frames->Held.Hold(frames->Bytes(), ThtHeldPixels::Loaded);
    r->FFrames = std::move(frames);
    if (r->FAnimated) r->WasDisposal = dtToBackground;
    return r;
}

std::unique_ptr<TGIFImage> TGIFImage::CreateCopy(const TGIFImage& Item) {
    auto r = std::make_unique<TGIFImage>();
    r->FAnimated = Item.FAnimated;
    r->FImageWidth = Item.FImageWidth;
    r->FImageHeight = Item.FImageHeight;
    r->FNumFrames = Item.FNumFrames;
    r->FNumIterations = Item.FNumIterations;
    r->FTransparent = Item.FTransparent;
    r->FVisible = Item.FVisible;
    r->FFrames = Item.FFrames;
    r->IsCopy = true;
    for (int i = 1; i <= Item.Frames.Count(); ++i) {
        TgfFrame f = Item.Frames.GetFrame(i);
        f.IsCopy = true;
        r->Frames.Add(f);
    }
    r->FCurrentFrame = 1;
    r->CurrentIteration = 1;
    if (r->FAnimated) r->WasDisposal = dtToBackground;
    if (r->FFrames) r->AttachMemory(r->FFrames->Held.Memory());
    return r;
}

void TGIFImage::AttachMemory(const std::shared_ptr<ThtPictureMemory>& Memory) {
    if (FFrames) FFrames->Held.Attach(Memory);
    FCanvasHeld.Attach(Memory);
    FFirstHeld.Attach(Memory);
}

int64_t TGIFImage::HeldBytes() const {
    return FCanvasHeld.Bytes() + FFirstHeld.Bytes() + (FFrames && !IsCopy ? FFrames->Held.Bytes() : 0);
}

namespace {

int64_t bitmapBytes(const TBitmap* B) { return B && !B->Empty() ? int64_t(B->BytesPerLine()) * B->Height() : 0; }

// The frames composed onto Canvas (the part Shown of the screen, with a
// mask when the GIF is transparent), from the one composed (0: none) on to
// Frame, or from the first frame again for an earlier one.
void composeFrames(const TGifFrames& Frames, ThtBitmap& Canvas, int& Composed, int Frame) {
    const TRect& s = Frames.Shown;
    TBitmap* mask = Canvas.htMask.get();
    auto setMask = [&](uint8_t* Bits, int X, bool Transparent) {
        const uint8_t bit = uint8_t(0x80 >> (X % 8));
        if (Transparent) Bits[X / 8] |= bit;
        else Bits[X / 8] &= uint8_t(~bit);
    };
    auto draw = [&](const TGifFrames::Image& Im, bool First) {
        const TRect& p = Im.Place;
        for (int r = 0; r < p.Height(); ++r) {
            const int y = p.Top + r - s.Top;
            uint8_t* dst = Canvas.ScanLine(y) + size_t(p.Left - s.Left) * 3;
            uint8_t* bits = mask ? mask->ScanLine(y) : nullptr;
            const size_t at = size_t(r) * size_t(Im.Width);
            for (int c = 0; c < p.Width(); ++c, dst += 3) {
                // Pixels the data never reached keep the first colour, as a decoded image does.
                const int v = at + size_t(c) < Im.Pixels.size() ? Im.Pixels[at + size_t(c)] : 0;
                if (v != Im.Transparent) {
                    const TColor col = Im.Colors[size_t(v)];
                    dst[0] = uint8_t(col >> 16);
                    dst[1] = uint8_t(col >> 8);
                    dst[2] = uint8_t(col);
                } else if (First) {
                    dst[0] = dst[1] = dst[2] = 0;
                }
                if (bits && (First || v != Im.Transparent)) setMask(bits, p.Left - s.Left + c, v == Im.Transparent);
            }
        }
    };
    const int last = std::clamp(Frame, 1, int(Frames.Images.size()));
    if (Composed <= 0 || last < Composed) {
        for (int y = 0; y < s.Height(); ++y) {
            std::memset(Canvas.ScanLine(y), 0, size_t(s.Width()) * 3);
            if (mask) std::memset(mask->ScanLine(y), 0xFF, size_t(s.Width() + 7) / 8);
        }
        draw(Frames.Images.front(), true);
        Composed = 1;
    }
    for (; Composed < last; ++Composed) {
        // An image disposed of leaves its place transparent in the next frame.
        const TGifFrames::Image& gone = Frames.Images[size_t(Composed - 1)];
        if (mask && (gone.Disposal == 2 || gone.Disposal == 3))
            for (int y = gone.Place.Top; y < gone.Place.Bottom; ++y) {
                uint8_t* bits = mask->ScanLine(y - s.Top);
                for (int x = gone.Place.Left; x < gone.Place.Right; ++x) setMask(bits, x - s.Left, true);
            }
        draw(Frames.Images[size_t(Composed)], false);
    }
}

std::unique_ptr<ThtBitmap> newCanvas(const TGifFrames& Frames) {
    auto c = std::make_unique<ThtBitmap>();
    c->SetPixelFormat(pf24bit);
    c->SetSize(Frames.Shown.Width(), Frames.Shown.Height());
    if (Frames.Transparent) {
        c->htMask = std::make_unique<TBitmap>();
        c->htMask->SetPixelFormat(pf1bit);
        c->htMask->SetSize(Frames.Shown.Width(), Frames.Shown.Height());
        c->htTransparent = true;
    }
    return c;
}

}  // namespace

ThtBitmap* TGIFImage::Composed(int Frame) {
    if (!FFrames || FFrames->Images.empty() || FFrames->Shown.Width() <= 0 || FFrames->Shown.Height() <= 0)
        return nullptr;
    const bool made = !FCanvas;
    if (made) {
        FCanvas = newCanvas(*FFrames);
        FComposed = 0;
    }
    composeFrames(*FFrames, *FCanvas, FComposed, Frame);
    if (made) FCanvasHeld.Hold(bitmapBytes(FCanvas.get()) + bitmapBytes(FCanvas->htMask.get()));
    else FCanvasHeld.Touch();
    return FCanvas.get();
}

void TGIFImage::DrawScreen(TCanvas* Canvas, int X, int Y, int W, int H, bool AroundTransparent,
                           const std::function<void(const TRect&)>& DrawCanvas) {
    TDeviceContext* dc = Canvas ? Canvas->Handle() : nullptr;
    if (!dc || !FFrames) return;
    const TRect dest{X, Y, X + W, Y + H};
    const TRect& s = FFrames->Shown;
    TRect inner{};
    if (s.Width() > 0 && s.Height() > 0)
        inner = W == FImageWidth && H == FImageHeight ? TRect{X + s.Left, Y + s.Top, X + s.Right, Y + s.Bottom}
                                                      : ScaledPlace(s, TSize{FImageWidth, FImageHeight}, dest);
    if (!AroundTransparent) FillAround(dc, dest, inner);
    if (inner.Width() > 0 && inner.Height() > 0) DrawCanvas(inner);
    Canvas->Changed();
}

void TGIFImage::Draw(TCanvas* Canvas, int X, int Y, int Wid, int Ht) {
    if (!FVisible || FNumFrames <= 0 || !FFrames) return;
    FStretchedRect = TRect{X, Y, X + Wid, Y + Ht};
    ThtBitmap* canvas = Composed(FCurrentFrame);
    DrawScreen(Canvas, X, Y, Wid, Ht, FFrames->Transparent, [&](const TRect& Inner) {
        if (canvas) canvas->Draw(Canvas, Inner);
    });
}

ThtBitmap* TGIFImage::FirstFrame() {
    if (FFirst) {
        FFirstHeld.Touch();
        return FFirst.get();
    }
    if (!FFrames || FFrames->Images.empty() || FFrames->Shown.Width() <= 0 || FFrames->Shown.Height() <= 0)
        return nullptr;
    FFirst = newCanvas(*FFrames);
    int composed = 0;
    composeFrames(*FFrames, *FFirst, composed, 1);
    FFirstHeld.Hold(FFirstHeld.Bytes() + bitmapBytes(FFirst.get()) + bitmapBytes(FFirst->htMask.get()));
    return FFirst.get();
}

void TGIFImage::PrintFirstFrame(TCanvas* Canvas, int X, int Y, int Wid, int Ht, bool Masked) {
    if (FNumFrames <= 0 || !FFrames) return;
    // The first frame where the images cover the screen (the canvas when it
    // shows it: pages printed later keep it as it is), black around it
    // unless it is printed through its mask.
    const bool shown = FCanvas && FComposed == 1;
    ThtBitmap* first = shown ? FCanvas.get() : FirstFrame();
    ThtHeldPixels::InUse inUse(shown ? FCanvasHeld : FFirstHeld);
    if (shown) FCanvasHeld.Touch();
    DrawScreen(Canvas, X, Y, Wid, Ht, Masked && FTransparent, [&](const TRect& Inner) {
        if (!first) return;
        if (Masked && first->htMask)
            PrintMaskedBitmap(Canvas, Inner.Left, Inner.Top, Inner.Width(), Inner.Height(), first, first->htMask.get(),
                              0, first->Height());
        else PrintBitmapDIB(Canvas, Inner.Left, Inner.Top, Inner.Width(), Inner.Height(), first);
    });
}

void TGIFImage::CheckTime(TWinControl* WinControl) {
    if (!FAnimate || FNumFrames <= 0) return;
    const uint32_t t = now();
    if (uint32_t(t - LastTime) < CurrentInterval) return;
    LastTime = t;
    if (FCurrentFrame == FNumFrames) {
        if (FNumIterations > 0 && CurrentIteration >= FNumIterations) {
            SetAnimate(false);
            return;
        }
        ++CurrentIteration;
    }
    if (FCurrentFrame >= 1 && FCurrentFrame <= FNumFrames)
        WasDisposal = Frames.GetFrame(FCurrentFrame).frDisposalMethod;
    ++FCurrentFrame;
    if (FCurrentFrame > FNumFrames || FCurrentFrame <= 0) FCurrentFrame = 1;
    if (WinControl) WinControl->Invalidate();
    CurrentInterval = uint32_t(std::max(Frames.GetFrame(FCurrentFrame).frDelay, 1));
}

void TGIFImage::SetAnimate(bool Value) {
    if (Value == FAnimate) return;
    FAnimate = Value;
    if (Value && FNumFrames > 1) {
        CurrentInterval = uint32_t(std::max(Frames.GetFrame(FCurrentFrame).frDelay, 1));
        LastTime = now();
    }
}

void TGIFImage::SetCurrentFrame(int Value) {
    if (Value == FCurrentFrame || FNumFrames <= 0) return;
    WasDisposal = Frames.GetFrame(FCurrentFrame).frDisposalMethod;
    if (Value > FNumFrames) FCurrentFrame = 1;
    else if (Value <= 0) FCurrentFrame = FNumFrames;
    else FCurrentFrame = Value;
    if (FAnimated) WasDisposal = dtToBackground;
}

TBitmap* TGIFImage::MaskedBitmap() {
    if (FMaskedBitmap) {
        FFirstHeld.Touch();
        return FMaskedBitmap.get();
    }
    if (!FFrames || FImageWidth <= 0 || FImageHeight <= 0) return nullptr;
    // The whole screen: black (transparent when the GIF is) around the part
    // the images cover, that part as the first frame shows it.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(FImageWidth, FImageHeight);
    std::unique_ptr<TBitmap> mask;
    if (FTransparent) {
        mask = std::make_unique<TBitmap>();
        mask->SetPixelFormat(pf1bit);
        mask->SetSize(FImageWidth, FImageHeight);
    }
    const TRect& s = FFrames->Shown;
    ThtBitmap* first = FirstFrame();
    ThtHeldPixels::InUse inUse(FFirstHeld);
    for (int y = 0; y < FImageHeight; ++y) {
        uint8_t* row = bitmap->ScanLine(y);
        std::memset(row, 0, size_t(FImageWidth) * 3);
        const bool inside = first && y >= s.Top && y < s.Bottom;
        if (inside) std::memcpy(row + size_t(s.Left) * 3, first->ScanLine(y - s.Top), size_t(s.Width()) * 3);
        if (!mask) continue;
        uint8_t* bits = mask->ScanLine(y);
        std::memset(bits, 0xFF, size_t(FImageWidth + 7) / 8);
        if (!inside) continue;
        const uint8_t* from = first->htMask->ScanLine(y - s.Top);
        for (int x = 0; x < s.Width(); ++x)
            if (!(from[x / 8] & (0x80 >> (x % 8)))) bits[(s.Left + x) / 8] &= uint8_t(~(0x80 >> ((s.Left + x) % 8)));
    }
    FMaskedBitmap = std::move(bitmap);
    FMask = std::move(mask);
    FFirstHeld.Hold(FFirstHeld.Bytes() + bitmapBytes(FMaskedBitmap.get()) + bitmapBytes(FMask.get()));
    return FMaskedBitmap.get();
}

TBitmap* TGIFImage::Mask() {
    if (!FTransparent) return nullptr;
    MaskedBitmap();
    return FMask.get();
}
