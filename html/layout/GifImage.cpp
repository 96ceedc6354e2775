/*
 * Turns bytes decoded by TGif into pictures the layout can draw. Loading takes each image's colour
 * table, placement and colour indices into a TGifFrames, which a copy of the image shares, and
 * drops the decoder. Drawing picks a TGifView of the part the images cover for the target device,
 * and composes frames onto a canvas bitmap for that view (with a 1-bit mask when the GIF is
 * transparent), continuing from the frames already on it. The canvases and first-frame bitmaps are
 * counted through ThtHeldPixels holders on a shared picture memory, whose release callbacks drop
 * them. CheckTime moves the animation on against a replaceable millisecond clock.
 */
#include "html/layout/GifImage.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "html/layout/GifDecoder.h"
#include "html/layout/ImageDrawing.h"
#include "html/layout/PixelBitmaps.h"
#include "platform/framework/Controls.h"
#include "platform/framework/DeviceContext.h"

namespace {

// The count is cut to 32 bits and wraps; CheckTime subtracts such values as unsigned, so an
// interval across the wrap still comes out right.
uint32_t steadyMilliseconds() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A function-local static, made on first use and starting as the steady clock; SetGifClock swaps
// what it holds.
TGifClock& gifClock() {
    static TGifClock c = steadyMilliseconds;
    return c;
}

// An empty clock falls back to the steady one.
uint32_t now() { return gifClock() ? gifClock()() : steadyMilliseconds(); }

}  // namespace

// Returns the clock it replaces so a caller can put it back; an empty Clock sets the steady clock
// again.
TGifClock SetGifClock(TGifClock Clock) {
    TGifClock old = std::move(gifClock());
    gifClock() = Clock ? std::move(Clock) : TGifClock(steadyMilliseconds);
    return old;
}

// ---- ThtBitmap

void ThtBitmap::Draw(TCanvas* Canvas, const TRect& Rect) { DrawPart(Canvas, Rect, TRect{0, 0, Width(), Height()}); }

// Three paths: an opaque bitmap is stretched from SrcRect; a masked one drawn whole goes straight
// through StretchDrawMasked; a masked one drawn in part is cut out of both bitmap and mask first.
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
            // Trimming to the clip box only works when one source pixel maps to one device pixel.
            // Example: dest {100,100,1100,1100}, src {0,0,1000,1000}, clip box {0,0,400,300} gives
            // shown {100,100,400,300} and src {0,0,300,200}.
            if (dc->GetMapMode() == MM_TEXT && dest.Width() == src.Width() && dest.Height() == src.Height()) {
                const TRect box = dc->GetClipBox();
                const TRect shown{std::max(dest.Left, box.Left), std::max(dest.Top, box.Top),
                                  std::min(dest.Right, box.Right), std::min(dest.Bottom, box.Bottom)};
                // When the clip box misses dest, nothing is copied or drawn.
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
    // Reached on every path, including when nothing was drawn.
    Canvas->Changed();
}

// ---- TGIFImage

namespace {

// A bitmap counts as shared when it, or for a ThtBitmap also its mask, reports Shared(); the
// holders use this as their second callback.
bool shared(const TBitmap* B) { return B && B->Shared(); }
bool shared(const ThtBitmap* B) { return B && (B->Shared() || shared(B->htMask.get())); }

}  // namespace

// Each holder gets a release callback that drops its bitmaps and a callback that tells whether
// they are shared. The canvas holder sets FComposed back to 0, so no frame count outlives the
// canvas it described.
TGIFImage::TGIFImage()
    : FCanvasHeld(
          [this] {
              FCanvas.reset();
              FComposed = 0;
          },
          [this] { return shared(FCanvas.get()); }),
      FFirstHeld(
          [this] {
              FMaskedBitmap.reset();
              FMask.reset();
          },
          [this] { return shared(FMaskedBitmap.get()) || shared(FMask.get()); }) {}
TGIFImage::~TGIFImage() = default;

// Rewinds first, so the whole stream is decoded whatever its position was.
std::unique_ptr<TGIFImage> TGIFImage::LoadGifFromStream(bool& NonAnimated, TStream& Stream, int64_t MaxPixels) {
    NonAnimated = true;
    Stream.SetPosition(0);
    const std::vector<uint8_t> bytes = Stream.ReadRest();
    return LoadGifFromBytes(NonAnimated, bytes.data(), bytes.size(), MaxPixels);
}

namespace {

// The limit must be set before loading, since the decoder checks sizes before it decodes.
void decodeGif(TGif& Gif, const uint8_t* data, size_t size, int64_t MaxPixels) {
    Gif.SetPixelLimit(MaxPixels);
    Gif.LoadFromStream(data, size);
}

}  // namespace

std::unique_ptr<TGIFImage> TGIFImage::LoadGifFromBytes(bool& NonAnimated, const uint8_t* data, size_t size,
                                                       int64_t MaxPixels) {
    // Stays true if decoding raises; after it, true only with fewer than two images.
    NonAnimated = true;
    TGif gif;
    decodeGif(gif, data, size, MaxPixels);
    auto r = FromDecoded(gif);
    NonAnimated = r->FNumFrames < 2;
    return r;
}

// Any image count but one gives a TGIFImage. One image fills Still and returns nullptr, which also
// happens when no row of the frame was reached; Still then has its screen and transparency but no
// Frame.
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
    // Rows past the data are all index 0. Example: a part 100 rows high with 60 reached gives Rest
    // from Top+60 to Bottom. It is transparent when index 0 is the transparent index, otherwise
    // colour 0 of the table the image is rendered with.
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
    // FirstFrameRow writes blue-first bytes straight into the 24-bit scan line. Its mask bytes
    // (255 transparent, 0 opaque) are turned into 1-bit rows, first pixel in the top bit, a set
    // bit meaning transparent.
    for (int y = 0; y < place.Height(); ++y) {
        gif.FirstFrameRow(y, place.Width(), frame->ScanLine(y), mask ? maskRow.data() : nullptr);
        if (!mask) continue;
        uint8_t* bits = mask->ScanLine(y);
        // Clears (width+7)/8 bytes, e.g. 2 for width 10, so only the transparent pixels end up
        // set.
        std::memset(bits, 0, size_t(place.Width() + 7) / 8);
        for (int x = 0; x < place.Width(); ++x)
            if (maskRow[size_t(x)] >= 128) bits[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
    Still.Place = place;
    Still.Frame = std::move(frame);
    Still.Mask = std::move(mask);
    return nullptr;
}

// Charges each image's struct plus the capacity, not the size, of its indices, so reserved bytes
// are counted too.
int64_t TGifFrames::Bytes() const {
    int64_t n = 0;
    for (const Image& i : Images) n += int64_t(sizeof(Image)) + int64_t(i.Pixels.capacity());
    return n;
}

// Frames come from the decoder by index. Images stay in order even when they lie off the screen,
// because composeFrames finds frame n at Images[n-1].
std::unique_ptr<TGIFImage> TGIFImage::FromDecoded(TGif& gif) {
    auto r = std::make_unique<TGIFImage>();
    const int count = gif.ImageCount();
    r->FNumFrames = count;
    r->FAnimated = count > 1;
    r->FImageWidth = gif.Width();
    r->FImageHeight = gif.Height();
    const int loops = gif.LoopCount();
    // No loop count gives one iteration, 0 gives 0 (CheckTime's endless case), and n gives n+1,
    // e.g. 2 gives 3.
    r->FNumIterations = loops < 0 ? 1 : loops == 0 ? 0 : loops + 1;
    r->FTransparent = gif.Transparent();
    // Raise does not return; r is freed with the partly filled image.
    if (gif.Width() <= 0 || gif.Height() <= 0) gif.Raise(TGif::geZeroSize);
    auto frames = std::make_shared<TGifFrames>();
    frames->ScreenWidth = gif.Width();
    frames->ScreenHeight = gif.Height();
    frames->Transparent = r->FTransparent;
    // The first image whose place is not empty starts the union, later ones are joined in; images
    // off the screen add nothing.
    TRect shown{};
    for (int i = 0; i < count; ++i) {
        TgfFrame f;
        f.frLeft = gif.GetImageLeft(i);
        f.frTop = gif.GetImageTop(i);
        f.frWidth = gif.GetImageWidth(i);
        f.frHeight = gif.GetImageHeight(i);
        f.frDisposalMethod = TDisposalType(gif.GetImageDisposal(i));
        // Delays are in hundredths: 5 becomes 50 ms, and 0 or 1 become the floor of 30 ms.
        f.frDelay = std::max(30, 10 * gif.GetImageDelay(i));
        r->Frames.Add(f);

        TGifFrames::Image& im = frames->Images.emplace_back();
        const TGifColorTable& table = gif.RenderedTable(i);
        // All 256 entries are copied; those past the table's size are 0.
        std::copy(table.rColors.begin(), table.rColors.end(), im.Colors.begin());
        im.Transparent = gif.GetTransparentIndex(i);
        im.Disposal = gif.GetImageDisposal(i);
        im.Place = gif.ImagePlace(i);
        im.Width = f.frWidth;
        // Moves the indices out of the decoder, so FreeImage below does not cost them.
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
    // The frames' bytes are charged once, when loading, as ThtHeldPixels::Loaded.
    frames->Held.Hold(frames->Bytes(), ThtHeldPixels::Loaded);
    r->FFrames = std::move(frames);
    if (r->FAnimated) r->WasDisposal = dtToBackground;
    return r;
}

// The copy shares FFrames rather than duplicating pixels and starts at frame 1, iteration 1, with
// no canvas of its own. It is attached to the memory the frames already use.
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
    // Frames are numbered from 1.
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
    if (FFrames) FFrames->AttachMemory(Memory);
    FCanvasHeld.Attach(Memory);
    FFirstHeld.Attach(Memory);
}

int64_t TGIFImage::HeldBytes() const {
    // A copy leaves the shared frames out, so their bytes are not counted once more for each copy.
    return FCanvasHeld.Bytes() + FFirstHeld.Bytes() + (FFrames && !IsCopy ? FFrames->HeldBytes() : 0);
}

namespace {

// BytesPerLine includes row padding; a null or empty bitmap costs 0.
int64_t bitmapBytes(const TBitmap* B) { return B && !B->Empty() ? int64_t(B->BytesPerLine()) * B->Height() : 0; }

// The screen's pixels along one axis of a view, from its sample A to B.
std::vector<int> samples(const TGifAxis& Axis) {
    // One entry per canvas pixel from A up to B. within searches these, so At must never decrease
    // along the axis.
    std::vector<int> at(size_t(Axis.B - Axis.A));
    for (int k = Axis.A; k < Axis.B; ++k) at[size_t(k - Axis.A)] = Axis.At(k);
    return at;
}

// The canvas pixels (from, to) along an axis whose screen pixels are At
// (in order) that show the screen's pixels From to To.
std::pair<size_t, size_t> within(const std::vector<int>& At, int From, int To) {
    // lower_bound finds the first canvas pixel whose screen pixel is at least From, and the first
    // at least To: a half-open range. Example: At {10,10,11,12,12}, From 11, To 12 gives (2,3).
    return {size_t(std::lower_bound(At.begin(), At.end(), From) - At.begin()),
            size_t(std::lower_bound(At.begin(), At.end(), To) - At.begin())};
}

// The frames composed onto Canvas (the pixels View holds of the part Shown
// of the screen, with a mask when the GIF is transparent), from the one
// composed (0: none) on to Frame, or from the first frame again for an
// earlier one. Each canvas pixel is composed as its screen pixel is.
void composeFrames(const TGifFrames& Frames, ThtBitmap& Canvas, const TGifView& View, int& Composed, int Frame) {
    // Composed counts the frames already on the canvas, from 1; the mask starts all transparent,
    // and later frames change only their opaque pixels.
    const std::vector<int> xs = samples(View.X), ys = samples(View.Y);
    TBitmap* mask = Canvas.htMask.get();
    // One bit a pixel, the first in the top bit: X 10 is byte 1, bit 0x20; a set bit is
    // transparent.
    auto setMask = [&](uint8_t* Bits, size_t X, bool Transparent) {
        const uint8_t bit = uint8_t(0x80 >> (X % 8));
        if (Transparent) Bits[X / 8] |= bit;
        else Bits[X / 8] &= uint8_t(~bit);
    };
    // The first frame paints its transparent pixels black and transparent; later frames leave them
    // as the earlier frames left them.
    auto draw = [&](const TGifFrames::Image& Im, bool First) {
        const TRect& p = Im.Place;
        const auto [c0, c1] = within(xs, p.Left, p.Right);
        const auto [r0, r1] = within(ys, p.Top, p.Bottom);
        for (size_t r = r0; r < r1; ++r) {
            uint8_t* dst = Canvas.ScanLine(int(r)) + c0 * 3;
            uint8_t* bits = mask ? mask->ScanLine(int(r)) : nullptr;
            // Im.Width is the row length of the indices; an index past Pixels reads as 0.
            const size_t at = size_t(ys[r] - p.Top) * size_t(Im.Width);
            for (size_t c = c0; c < c1; ++c, dst += 3) {
                const size_t i = at + size_t(xs[c] - p.Left);
                // Pixels the data never reached keep the first colour, as a decoded image does.
                const int v = i < Im.Pixels.size() ? Im.Pixels[i] : 0;
                if (v != Im.Transparent) {
                    const TColor col = Im.Colors[size_t(v)];
                    // Colours are 0x00BBGGRR, so the bytes go blue, green, red, the order a 24-bit
                    // scan line holds.
                    dst[0] = uint8_t(col >> 16);
                    dst[1] = uint8_t(col >> 8);
                    dst[2] = uint8_t(col);
                } else if (First) {
                    dst[0] = dst[1] = dst[2] = 0;
                }
                if (bits && (First || v != Im.Transparent)) setMask(bits, c, v == Im.Transparent);
            }
        }
    };
    // A Frame past the count shows the last image; one below 1 shows the first.
    const int last = std::clamp(Frame, 1, int(Frames.Images.size()));
    // Going back, e.g. from 5 composed to frame 2, clears to black and transparent, draws frame 1,
    // then steps on.
    if (Composed <= 0 || last < Composed) {
        for (size_t y = 0; y < ys.size(); ++y) {
            std::memset(Canvas.ScanLine(int(y)), 0, xs.size() * 3);
            if (mask) std::memset(mask->ScanLine(int(y)), 0xFF, (xs.size() + 7) / 8);
        }
        draw(Frames.Images.front(), true);
        Composed = 1;
    }
    // Images[Composed-1] is the last frame drawn and Images[Composed] the next one.
    for (; Composed < last; ++Composed) {
        // An image disposed of leaves its place transparent in the next frame.
        const TGifFrames::Image& gone = Frames.Images[size_t(Composed - 1)];
        // Disposal 2 and 3 only make the old place transparent in the mask; its colour bytes stay,
        // and without a mask nothing changes.
        if (mask && (gone.Disposal == 2 || gone.Disposal == 3)) {
            const auto [c0, c1] = within(xs, gone.Place.Left, gone.Place.Right);
            const auto [r0, r1] = within(ys, gone.Place.Top, gone.Place.Bottom);
            for (size_t r = r0; r < r1; ++r) {
                uint8_t* bits = mask->ScanLine(int(r));
                for (size_t c = c0; c < c1; ++c) setMask(bits, c, true);
            }
        }
        draw(Frames.Images[size_t(Composed)], false);
    }
}

// Pixels are not set here: composeFrames clears a canvas when it has none composed. htTransparent
// routes DrawPart through the masked path.
std::unique_ptr<ThtBitmap> newCanvas(const TGifFrames& Frames, const TGifView& View) {
    const int w = View.X.B - View.X.A, h = View.Y.B - View.Y.A;
    auto c = std::make_unique<ThtBitmap>();
    c->SetPixelFormat(pf24bit);
    c->SetSize(w, h);
    if (Frames.Transparent) {
        c->htMask = std::make_unique<TBitmap>();
        c->htMask->SetPixelFormat(pf1bit);
        c->htMask->SetSize(w, h);
        c->htTransparent = true;
    }
    return c;
}

int64_t canvasBytes(const ThtBitmap* C) { return C ? bitmapBytes(C) + bitmapBytes(C->htMask.get()) : 0; }

// True for no frames, no images, or a Shown part of no pixels.
bool coversNothing(const TGifFrames* Frames) {
    return !Frames || Frames->Images.empty() || Frames->Shown.Width() <= 0 || Frames->Shown.Height() <= 0;
}

// Where a canvas of View goes when the part the images cover is drawn into Inner.
TRect canvasPlace(const TGifView& View, const TRect& Inner) {
    // An axis with as many pixels as Inner is one-to-one, so the canvas goes at offsets A to B in
    // it. Example: Inner 100 to 1100, Count 1000, A 512, B 1000 gives 612 to 1100. Any other axis
    // is stretched over Inner.
    auto range = [](const TGifAxis& a, int From, int To, int& L, int& R) {
        L = From;
        R = To;
        if (a.Count != To - From) return;  // stretched over all of it
        L = From + a.A;
        R = From + a.B;
    };
    TRect r;
    range(View.X, Inner.Left, Inner.Right, r.Left, r.Right);
    range(View.Y, Inner.Top, Inner.Bottom, r.Top, r.Bottom);
    return r;
}

// The view of the whole part the images cover at its own size.
TGifView ownView(const TGifFrames& Frames) {
    const TRect& s = Frames.Shown;
    TGifView v;
    // Both axes one-to-one from Shown's corner, A 0 to B its full size, so canvas row y is screen
    // row Shown.Top + y.
    v.X = TGifAxis{s.Left, 1, 0, 1, s.Width(), 0, s.Width()};
    v.Y = TGifAxis{s.Top, 1, 0, 1, s.Height(), 0, s.Height()};
    return v;
}

// A canvas of the part the images cover is made whole up to this many
// pixels; a larger one, drawn at its own size or smaller on the screen,
// holds the blocks of this many pixels a side that hold what shows.
constexpr int64_t kWholeCanvasPixels = int64_t(1) << 22;
constexpr int kViewBlock = 512;

}  // namespace

// Releasing drops the canvas; it is shared when the canvas or its mask is.
TGifFrames::First::First()
    : Held([this] { Canvas.reset(); },
           [this] { return Canvas && (Canvas->Shared() || shared(Canvas->htMask.get())); }) {}

// Own bytes plus each kept first-frame canvas.
int64_t TGifFrames::HeldBytes() const {
    int64_t n = Held.Bytes();
    for (const auto& f : FFirsts) n += f->Held.Bytes();
    return n;
}

void TGifFrames::AttachMemory(const std::shared_ptr<ThtPictureMemory>& Memory) {
    Held.Attach(Memory);
    for (auto& f : FFirsts) f->Held.Attach(Memory);
}

// Keeps first-frame canvases by view, the one last used at the front. A kept one covering View is
// moved to the front and touched; otherwise a slot left empty by a release is reused, else the
// last one when four exist, else a new slot on the same memory.
ThtBitmap* TGifFrames::FirstFrame(const TGifView& View, const TGifView*& Has, ThtHeldPixels*& Holding) {
    if (coversNothing(this)) return nullptr;
    for (size_t i = 0; i < FFirsts.size(); ++i) {
        First& f = *FFirsts[i];
        if (!f.Canvas || !f.View.Covers(View)) continue;
        // rotate brings entry i to the front and keeps the others in order, so the back is the one
        // used least recently.
        std::rotate(FFirsts.begin(), FFirsts.begin() + long(i), FFirsts.begin() + long(i) + 1);
        f.Held.Touch();
        Has = &f.View;
        Holding = &f.Held;
        return f.Canvas.get();
    }
    // A few views are kept: beyond them the one used least recently goes.
    constexpr size_t kFirsts = 4;
    auto place = std::find_if(FFirsts.begin(), FFirsts.end(), [](const auto& f) { return !f->Canvas; });
    if (place == FFirsts.end() && FFirsts.size() >= kFirsts) place = FFirsts.end() - 1;
    if (place == FFirsts.end()) {
        FFirsts.push_back(std::make_unique<First>());
        place = FFirsts.end() - 1;
        (*place)->Held.Attach(Held.Memory());
    }
    std::rotate(FFirsts.begin(), place, place + 1);
    First& f = *FFirsts.front();
    // Released before the new canvas is made so the old bytes stop counting; the new ones are held
    // after composing.
    f.Held.Release();
    f.View = View;
    f.Canvas = newCanvas(*this, View);
    int composed = 0;
    // Starting from 0 makes composeFrames clear the new canvas before frame 1.
    composeFrames(*this, *f.Canvas, View, composed, 1);
    f.Held.Hold(canvasBytes(f.Canvas.get()));
    Has = &f.View;
    Holding = &f.Held;
    return f.Canvas.get();
}

// Picks the canvas pixels for one draw, axis by axis. On a pixel device, when Inner is no larger
// than the part, the canvas has Inner's pixels. On a scaled device smaller than the part it has
// the device's pixels. Otherwise it has the part's own.
bool TGIFImage::ViewFor(TDeviceContext* DC, const TRect& Dest, const TRect& Inner, TGifView& View) const {
    const TRect& s = FFrames->Shown;
    // On a device of pixels a part drawn as large as its pixels or smaller
    // is drawn pixel for pixel; on a printer (or any scaled device) the
    // canvas has the device's pixels, at most the part's own.
    const bool pixels = DC->GetMapMode() == MM_TEXT;
    const TRect device = pixels ? Inner : DC->LPtoDP(Inner);
    auto axis = [&](int S0, int SN, int ScreenN, int DestL, int DestN, int InnL, int InnN, int DevN) {
        TGifAxis a;
        if (pixels && InnN <= SN) a = TGifAxis{0, ScreenN, InnL - DestL, DestN, InnN, 0, InnN};
        else if (!pixels && DevN < SN) a = TGifAxis{S0, SN, 0, DevN, DevN, 0, DevN};
        else a = TGifAxis{S0, 1, 0, 1, SN, 0, SN};
        // When the sampling turns out one-to-one the axis is rewritten in the own-size form.
        if (a.Total == a.Span) a = TGifAxis{a.Base + a.Offset, 1, 0, 1, a.Count, 0, a.Count};
        return a;
    };
    View.X = axis(s.Left, s.Width(), FImageWidth, Dest.Left, Dest.Width(), Inner.Left, Inner.Width(), device.Width());
    View.Y = axis(s.Top, s.Height(), FImageHeight, Dest.Top, Dest.Height(), Inner.Top, Inner.Height(), device.Height());
    if (View.X.Count <= 0 || View.Y.Count <= 0) return false;
    // Up to kWholeCanvasPixels the view stays whole.
    if (int64_t(View.X.Count) * View.Y.Count <= kWholeCanvasPixels) return true;
    // A large part drawn a sample a unit (on a printer, at its own size):
    // the blocks that hold what the device shows.
    const TRect box = DC->GetClipBox();
    // Only one-to-one axes are cut. The clip box's range within Inner is widened to 512-pixel
    // blocks: Inner 0 to 3000 with box 700 to 1300 gives A 512, B 1536, B never past Count. A clip
    // box missing the part gives false and nothing is drawn.
    auto clip = [](TGifAxis& a, int From, int To, int BoxFrom, int BoxTo) {
        if (a.Count != To - From) return true;
        const int64_t va = std::max<int64_t>(BoxFrom, From) - From, vb = std::min<int64_t>(BoxTo, To) - From;
        if (va >= vb) return false;
        a.A = int(va / kViewBlock * kViewBlock);
        a.B = int(std::min<int64_t>(a.Count, (vb + kViewBlock - 1) / kViewBlock * kViewBlock));
        return true;
    };
    return clip(View.X, Inner.Left, Inner.Right, box.Left, box.Right) &&
           clip(View.Y, Inner.Top, Inner.Bottom, box.Top, box.Bottom);
}

// A new canvas is made only when there is none or the kept view does not cover this one; otherwise
// frames are composed on from FComposed.
ThtBitmap* TGIFImage::Composed(int Frame, const TGifView& View) {
    if (coversNothing(FFrames.get())) return nullptr;
    const bool made = !FCanvas || !FView.Covers(View);
    if (made) {
        FCanvasHeld.Release();
        // Dropped before the new one is made, so two canvases are not held at once.
        FCanvas.reset();
        FView = View;
        FCanvas = newCanvas(*FFrames, View);
        FComposed = 0;
    }
    composeFrames(*FFrames, *FCanvas, FView, FComposed, Frame);
    // A new canvas is charged after it is composed; a kept one is only touched.
    if (made) FCanvasHeld.Hold(canvasBytes(FCanvas.get()));
    else FCanvasHeld.Touch();
    return FCanvas.get();
}

// Inner is where Shown lands: offset by Shown at the screen's own size, otherwise placed by
// ScaledPlace. FillAround gets dest and inner unless AroundTransparent, and DrawCanvas runs only
// for an inner with pixels.
void TGIFImage::DrawScreen(TCanvas* Canvas, int X, int Y, int W, int H, bool AroundTransparent,
                           const std::function<void(const TRect&, const TRect&)>& DrawCanvas) {
    TDeviceContext* dc = Canvas ? Canvas->Handle() : nullptr;
    if (!dc || !FFrames) return;
    const TRect dest{X, Y, X + W, Y + H};
    const TRect& s = FFrames->Shown;
    TRect inner{};
    if (s.Width() > 0 && s.Height() > 0)
        inner = W == FImageWidth && H == FImageHeight ? TRect{X + s.Left, Y + s.Top, X + s.Right, Y + s.Bottom}
                                                      : ScaledPlace(s, TSize{FImageWidth, FImageHeight}, dest);
    if (!AroundTransparent) FillAround(dc, dest, inner);
    if (inner.Width() > 0 && inner.Height() > 0) DrawCanvas(dest, inner);
    Canvas->Changed();
}

void TGIFImage::Draw(TCanvas* Canvas, int X, int Y, int Wid, int Ht) {
    if (!FVisible || FNumFrames <= 0 || !FFrames) return;
    // Records the rectangle the picture was last drawn into.
    FStretchedRect = TRect{X, Y, X + Wid, Y + Ht};
    DrawScreen(Canvas, X, Y, Wid, Ht, FFrames->Transparent, [&](const TRect& Dest, const TRect& Inner) {
        TGifView view;
        if (!ViewFor(Canvas->Handle(), Dest, Inner, view)) return;
        ThtBitmap* canvas = Composed(FCurrentFrame, view);
        if (!canvas) return;
        // The canvas holder is marked in use for the length of the draw.
        ThtHeldPixels::InUse inUse(FCanvasHeld);
        // Placed by FView, the kept canvas's view, which may cover more than view.
        canvas->Draw(Canvas, canvasPlace(FView, Inner));
    });
}

void TGIFImage::PrintFirstFrame(TCanvas* Canvas, int X, int Y, int Wid, int Ht, bool Masked) {
    if (FNumFrames <= 0 || !FFrames) return;
    // The first frame where the images cover the screen (the canvas when it
    // shows it: pages printed later keep it as it is), black around it
    // unless it is printed through its mask.
    DrawScreen(Canvas, X, Y, Wid, Ht, Masked && FTransparent, [&](const TRect& Dest, const TRect& Inner) {
        TGifView view;
        if (!ViewFor(Canvas->Handle(), Dest, Inner, view)) return;
        // The animation canvas serves only when it holds just frame 1 and covers the view;
        // otherwise the kept first-frame canvases are used.
        const bool shown = FCanvas && FComposed == 1 && FView.Covers(view);
        const TGifView* has = &FView;
        ThtHeldPixels* holding = &FCanvasHeld;
        ThtBitmap* first = shown ? FCanvas.get() : FFrames->FirstFrame(view, has, holding);
        if (!first) return;
        if (shown) FCanvasHeld.Touch();
        ThtHeldPixels::InUse inUse(*holding);
        const TRect to = canvasPlace(*has, Inner);
        if (Masked && first->htMask)
            PrintMaskedBitmap(Canvas, to.Left, to.Top, to.Width(), to.Height(), first, first->htMask.get(), 0,
                              first->Height());
        else PrintBitmapDIB(Canvas, to.Left, to.Top, to.Width(), to.Height(), first);
    });
}

// Draws the first frame at the screen's own size at X, Y. When Mask is given, it is filled black
// for an opaque GIF, or white with the first frame's own mask over the covered part.
void TGIFImage::DrawFirstFrameAt(TCanvas* Bitmap, TCanvas* Mask, int X, int Y) {
    TDeviceContext* dc = Bitmap ? Bitmap->Handle() : nullptr;
    if (!dc || !FFrames || FImageWidth <= 0 || FImageHeight <= 0) return;
    const TRect screen{X, Y, X + FImageWidth, Y + FImageHeight};
    const TRect& s = FFrames->Shown;
    const TRect inner =
        coversNothing(FFrames.get()) ? TRect{} : TRect{X + s.Left, Y + s.Top, X + s.Right, Y + s.Bottom};
    FillAround(dc, screen, inner);
    TGifView view;
    const TGifView* has = nullptr;
    ThtHeldPixels* holding = nullptr;
    ThtBitmap* first =
        inner.Width() > 0 && ViewFor(dc, screen, inner, view) ? FFrames->FirstFrame(view, has, holding) : nullptr;
    // Held in use only when a first frame exists, and until the end, so the mask copy below also
    // has it.
    std::optional<ThtHeldPixels::InUse> inUse;
    TRect to{};
    if (first) {
        inUse.emplace(*holding);
        to = canvasPlace(*has, inner);
        dc->BitBlt(to.Left, to.Top, to.Width(), to.Height(), first, 0, 0, SRCCOPY);
    }
    Bitmap->Changed();
    TDeviceContext* mask = Mask ? Mask->Handle() : nullptr;
    if (!mask) return;
    if (!FTransparent) {
        mask->FillRect(screen, clBlack);
    } else {
        // Transparent (white) around the part the images cover, the first frame's own mask on it.
        mask->FillRect(screen, clWhite);
        if (first && first->htMask)
            mask->BitBlt(to.Left, to.Top, to.Width(), to.Height(), first->htMask.get(), 0, 0, SRCCOPY);
    }
    Mask->Changed();
}

// Called repeatedly; moves on one frame once the current frame's interval has passed and
// invalidates WinControl.
void TGIFImage::CheckTime(TWinControl* WinControl) {
    if (!FAnimate || FNumFrames <= 0) return;
    const uint32_t t = now();
    // Unsigned subtraction keeps this right across the clock's wrap: LastTime 0xFFFFFF00 and t
    // 0x40 give 0x140, 320 ms.
    if (uint32_t(t - LastTime) < CurrentInterval) return;
    LastTime = t;
    if (FCurrentFrame == FNumFrames) {
        // At the last frame the count of iterations is checked; FNumIterations 0 never stops.
        if (FNumIterations > 0 && CurrentIteration >= FNumIterations) {
            SetAnimate(false);
            return;
        }
        ++CurrentIteration;
    }
    if (FCurrentFrame >= 1 && FCurrentFrame <= FNumFrames)
        WasDisposal = Frames.GetFrame(FCurrentFrame).frDisposalMethod;
    ++FCurrentFrame;
    // Wraps to the first frame after the last, or when the frame number is out of range.
    if (FCurrentFrame > FNumFrames || FCurrentFrame <= 0) FCurrentFrame = 1;
    if (WinControl) WinControl->Invalidate();
    // At least 1 ms between frames.
    CurrentInterval = uint32_t(std::max(Frames.GetFrame(FCurrentFrame).frDelay, 1));
}

void TGIFImage::SetAnimate(bool Value) {
    if (Value == FAnimate) return;
    FAnimate = Value;
    // Timing restarts only for images of more than one frame, from the current frame's delay.
    if (Value && FNumFrames > 1) {
        CurrentInterval = uint32_t(std::max(Frames.GetFrame(FCurrentFrame).frDelay, 1));
        LastTime = now();
    }
}

void TGIFImage::SetCurrentFrame(int Value) {
    if (Value == FCurrentFrame || FNumFrames <= 0) return;
    WasDisposal = Frames.GetFrame(FCurrentFrame).frDisposalMethod;
    // Out-of-range values wrap: above the count to 1, at or below 0 to the last frame.
    if (Value > FNumFrames) FCurrentFrame = 1;
    else if (Value <= 0) FCurrentFrame = FNumFrames;
    else FCurrentFrame = Value;
    if (FAnimated) WasDisposal = dtToBackground;
}

// Built once and kept by FFirstHeld until its holder releases it; later calls only touch it.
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
    const TGifView* has = nullptr;
    // Starts as FFirstHeld so InUse has a holder even when FirstFrame is not called.
    ThtHeldPixels* holding = &FFirstHeld;
    // An own-size view, so canvas row y - Shown.Top copies straight into screen row y at column
    // Shown.Left.
    ThtBitmap* first = coversNothing(FFrames.get()) ? nullptr : FFrames->FirstFrame(ownView(*FFrames), has, holding);
    ThtHeldPixels::InUse inUse(*holding);
    for (int y = 0; y < FImageHeight; ++y) {
        uint8_t* row = bitmap->ScanLine(y);
        std::memset(row, 0, size_t(FImageWidth) * 3);
        const bool inside = first && y >= s.Top && y < s.Bottom;
        if (inside) std::memcpy(row + size_t(s.Left) * 3, first->ScanLine(y - s.Top), size_t(s.Width()) * 3);
        if (!mask) continue;
        uint8_t* bits = mask->ScanLine(y);
        // Every row starts all transparent; inside the part, bits go opaque where the first
        // frame's mask is opaque.
        std::memset(bits, 0xFF, size_t(FImageWidth + 7) / 8);
        if (!inside) continue;
        const uint8_t* from = first->htMask->ScanLine(y - s.Top);
        for (int x = 0; x < s.Width(); ++x)
            if (!(from[x / 8] & (0x80 >> (x % 8)))) bits[(s.Left + x) / 8] &= uint8_t(~(0x80 >> ((s.Left + x) % 8)));
    }
    FMaskedBitmap = std::move(bitmap);
    FMask = std::move(mask);
    FFirstHeld.Hold(bitmapBytes(FMaskedBitmap.get()) + bitmapBytes(FMask.get()));
    return FMaskedBitmap.get();
}

TBitmap* TGIFImage::Mask() {
    // An opaque GIF has no mask; otherwise the mask is built together with MaskedBitmap.
    if (!FTransparent) return nullptr;
    MaskedBitmap();
    return FMask.get();
}
