// Any input either fails with the decoder's own exception or loads; what
// loads renders its strip and its per-image bitmaps or fails the same way.
// The viewer's animation of the same bytes composes its frames one after
// another: a frame costs the part of the screen its images cover, however
// large the screen, so every GIF whose images are small is composed (a tiny
// frame on a screen of millions of pixels too), and where the strip is made
// each composed frame shows exactly the strip's. The decoder runs under the
// image loader's pixel cap.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "FuzzQtApp.h"
#include "html/layout/GifDecoder.h"
#include "html/layout/GifImage.h"
#include "html/layout/Images.h"
#include "platform/framework/GraphicsErrors.h"

namespace {

// What one run composes or renders at most, to keep each run small.
constexpr int64_t kMostPixels = 4'000'000;
constexpr TColor kUnder = 0x00FF00FF;  // under a transparent pixel

void check(bool Holds) {
    if (!Holds) std::abort();
}

TColor stripColour(const TPixelBuffer& Strip, int64_t X, int Y) {
    const uint8_t* p = Strip.Row(Y) + X * 3;
    return RGB(p[2], p[1], p[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzQtApp();
    TGif g;
    g.SetPixelLimit(MaxPicturePixels);
    try {
        g.LoadFromStream(data, size);
    } catch (const EInvalidGraphicOperation&) {
        return 0;
    }
    check(g.ImageCount() >= 1);
    const int64_t stripPixels = int64_t(g.Width()) * g.Height() * g.ImageCount();
    TPixelBuffer strip, mask;
    bool haveStrip = false;
    try {
        if (stripPixels <= kMostPixels) {
            strip = g.GetStripBitmap(mask);
            check(strip.Width == g.Width() * g.ImageCount() && strip.Height == g.Height());
            check(g.Transparent() == !mask.Empty());
            haveStrip = true;
        }
        for (int i = 0; i < g.ImageCount(); ++i) {
            const TGifImageDescriptor& id = g.GetImageDescriptor(i);
            if (id.rPixelCount > kMostPixels) continue;
            const TPixelBuffer& b = g.GetBitmap(i);
            check(b.Width == id.rWidth && b.Height == id.rHeight);
        }
    } catch (const EInvalidGraphicOperation&) {}

    bool still = true;
    std::unique_ptr<TGIFImage> gif;
    try {
        gif = TGIFImage::LoadGifFromBytes(still, data, size, MaxPicturePixels);
    } catch (const EInvalidGraphicOperation&) {
        // What cannot be rendered as a strip cannot be composed either.
        check(!haveStrip);
        return 0;
    }
    const TRect& shown = gif->SharedFrames()->Shown;
    if (int64_t(shown.Width()) * shown.Height() > kMostPixels) return 0;
    const int w = gif->Width(), h = gif->Height();
    for (int f = 1; f <= gif->NumFrames(); ++f) {
        gif->SetCurrentFrame(f);
        if (!haveStrip) {
            // The frame composed and drawn at its own size where it shows.
            TBitmap target(16, 16);
            gif->Draw(target.Canvas(), -shown.Left, -shown.Top, w, h);
            continue;
        }
        TBitmap target(w, h);
        target.Canvas()->Handle()->FillRect(TRect{0, 0, w, h}, kUnder);
        gif->Draw(target.Canvas(), 0, 0, w, h);
        const int64_t x0 = int64_t(f - 1) * w;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool transparent = !mask.Empty() && mask.Row(y)[x0 + x] >= 128;
                check(target.Canvas()->Pixel(x, y) == (transparent ? kUnder : stripColour(strip, x0 + x, y)));
            }
    }
    return 0;
}
