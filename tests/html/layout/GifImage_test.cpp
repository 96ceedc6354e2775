#include "html/layout/GifImage.h"

#include <gtest/gtest.h>

#include <QImage>

#include <string>

#include "html/layout/GifBuilder.h"
#include "html/layout/GifDecoder.h"
#include "html/layout/NotingDC.h"
#include "platform/framework/DeviceContext.h"
#include "platform/framework/GraphicsErrors.h"

using namespace giftest;

namespace {

const Palette kColors = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};

// Puts a settable clock in place for one test and restores the old one.
struct FakeClock {
    uint32_t now = 1000;
    TGifClock old;
    FakeClock() : old(SetGifClock([this] { return now; })) {}
    ~FakeClock() { SetGifClock(old); }
};

std::unique_ptr<TGIFImage> load(const std::string& bytes, bool* nonAnimated = nullptr) {
    bool na = false;
    TMemoryStream s(bytes.data(), bytes.size());
    s.SetPosition(3);  // loading starts at the beginning whatever the position
    auto g = TGIFImage::LoadGifFromStream(na, s);
    if (nonAnimated) *nonAnimated = na;
    return g;
}

Image pixels(int w, std::vector<uint8_t> px, int left = 0) {
    Image im;
    im.width = w;
    im.height = 1;
    im.left = left;
    im.pixels = std::move(px);
    return im;
}

// Three 2 x 1 frames on white: red and transparent; then blue on the
// right; then two greens. Delays 0, 2 and 5 hundredths.
std::string threeFrames(int loop = -1) {
    Builder b;
    b.header(2, 1, kColors);
    if (loop >= 0) b.loop(loop);
    b.gce(1, 0, 0).image(pixels(2, {1, 0}));
    b.gce(1, 2, 0).image(pixels(1, {3}, 1));
    b.gce(1, 5).image(pixels(2, {2, 2}));
    return b.bytes;
}

// The drawn frame on a white 2 x 1 bitmap as letters.
std::string drawn(TGIFImage& g, int w = 2, int h = 1) {
    TBitmap target(w, h);
    target.Canvas()->Brush()->SetColor(clWhite);
    target.Canvas()->FillRect(TRect{0, 0, w, h});
    g.Draw(target.Canvas(), 0, 0, w, h);
    std::string s;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const TColor c = target.Canvas()->Pixel(x, y);
            s += c == clWhite ? 'w' : c == clRed ? 'R' : c == clLime ? 'G' : c == clBlue ? 'B' : '?';
        }
    return s;
}

}  // namespace

TEST(GifImage, LoadsFramesIterationsAndDelays) {
    struct Case {
        int loop;
        int iterations;
    } cases[] = {{-1, 1}, {0, 0}, {2, 3}};
    for (const Case& c : cases) {
        bool nonAnimated = true;
        auto g = load(threeFrames(c.loop), &nonAnimated);
        EXPECT_FALSE(nonAnimated);
        EXPECT_TRUE(g->IsAnimated());
        EXPECT_TRUE(g->IsTransparent());
        EXPECT_EQ(g->NumFrames(), 3);
        EXPECT_EQ(g->NumIterations(), c.iterations) << c.loop;
        EXPECT_EQ(g->Width(), 2);
        EXPECT_EQ(g->LastDisposal(), dtToBackground);
        EXPECT_EQ(g->FrameList().GetFrame(1).frDelay, 30);
        EXPECT_EQ(g->FrameList().GetFrame(2).frDelay, 30);
        EXPECT_EQ(g->FrameList().GetFrame(3).frDelay, 50);
        EXPECT_EQ(g->FrameList().GetFrame(2).frLeft, 1);
        EXPECT_EQ(g->FrameList().GetFrame(2).frDisposalMethod, dtDoNothing);
    }
    bool nonAnimated = false;
    auto one = load(Builder().header(2, 1, kColors).image(pixels(2, {1, 2})).bytes, &nonAnimated);
    EXPECT_TRUE(nonAnimated);
    EXPECT_FALSE(one->IsAnimated());
    EXPECT_EQ(one->Mask(), nullptr);
    ASSERT_NE(one->MaskedBitmap(), nullptr);
    EXPECT_EQ(one->MaskedBitmap()->Canvas()->Pixel(1, 0), clLime);

    nonAnimated = false;
    EXPECT_THROW(load("GIF89a but not really", &nonAnimated), EInvalidGraphicOperation);
}

TEST(GifImage, DrawsTheCurrentFrameThroughItsMask) {
    auto g = load(threeFrames());
    EXPECT_EQ(drawn(*g), "Rw");
    EXPECT_EQ(g->StretchedRect().Right, 2);
    g->SetCurrentFrame(2);
    EXPECT_EQ(drawn(*g), "RB");
    g->SetCurrentFrame(3);
    EXPECT_EQ(drawn(*g, 4, 2), "GGGGGGGG");
    g->SetCurrentFrame(0);
    EXPECT_EQ(g->CurrentFrame(), 3);
    g->SetCurrentFrame(4);
    EXPECT_EQ(g->CurrentFrame(), 1);
    EXPECT_EQ(drawn(*g, 4, 1), "RRww");

    // Invisible: nothing drawn, the last rectangle kept.
    g->SetVisible(false);
    EXPECT_EQ(drawn(*g, 3, 1), "www");
    EXPECT_EQ(g->StretchedRect().Right, 4);

    // The first frame for printing: transparent pixels black under a white mask.
    g->SetVisible(true);
    TBitmap* first = g->MaskedBitmap();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Width(), 2);
    EXPECT_EQ(first->Canvas()->Pixel(1, 0), clBlack);
    ASSERT_NE(g->Mask(), nullptr);
    EXPECT_EQ(g->Mask()->Canvas()->Pixel(0, 0), clBlack);
    EXPECT_EQ(g->Mask()->Canvas()->Pixel(1, 0), clWhite);
}

// A transparent frame drawn at its own size shows the same pixels wherever
// it stands: whole, partly off the surface, under a clip; only what shows
// of it is cut out of the strip.
TEST(GifImage, AFrameShowsTheSamePixelsPartlyHiddenOrClipped) {
    const int w = 12, h = 8;
    // Frame 1 wholly transparent, frame 2 a pattern with transparent holes.
    auto colour = [](int x, int y) { return (x + y) % 3 == 0 ? 0 : 1 + (x * 7 + y) % 3; };
    Image blank, pattern;
    blank.width = pattern.width = w;
    blank.height = pattern.height = h;
    blank.pixels.assign(size_t(w * h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pattern.pixels.push_back(uint8_t(colour(x, y)));
    auto g = load(Builder().header(w, h, kColors).gce(1, 5, 0).image(blank).gce(1, 5, 0).image(pattern).bytes);
    g->SetCurrentFrame(2);
    const TColor colours[] = {clWhite, clRed, clLime, clBlue};
    struct Case {
        int x, y;
        TRect clip;  // empty: none
    } cases[] = {{2, 1, {}}, {-3, -2, {}}, {9, 6, {}}, {2, 1, TRect{5, 3, 9, 6}}, {-4, 2, TRect{0, 0, 16, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        TBitmap target(16, 12);
        target.Canvas()->Brush()->SetColor(clWhite);
        target.Canvas()->FillRect(TRect{0, 0, 16, 12});
        const bool clipped = c.clip.Right > c.clip.Left;
        if (clipped) target.Canvas()->Handle()->IntersectClipRect(c.clip.Left, c.clip.Top, c.clip.Right, c.clip.Bottom);
        g->Draw(target.Canvas(), c.x, c.y, w, h);
        target.Canvas()->Handle()->SelectClipRgn(nullptr);  // pixels are read everywhere
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool inside =
                    x >= c.x && x < c.x + w && y >= c.y && y < c.y + h &&
                    (!clipped || (x >= c.clip.Left && x < c.clip.Right && y >= c.clip.Top && y < c.clip.Bottom));
                const TColor want = inside ? colours[colour(x - c.x, y - c.y)] : clWhite;
                EXPECT_EQ(target.Canvas()->Pixel(x, y), want) << x << "," << y;
            }
    }
}

TEST(GifImage, ClockAdvancesFramesRunsItsIterationsAndSurvivesWrapAround) {
    FakeClock clock;
    auto g = load(threeFrames(1));  // loop count 1: runs twice
    ASSERT_EQ(g->NumIterations(), 2);
    g->CheckTime(nullptr);
    EXPECT_EQ(g->CurrentFrame(), 1);  // not animating yet
    g->SetAnimate(true);
    clock.now += 29;
    g->CheckTime(nullptr);
    EXPECT_EQ(g->CurrentFrame(), 1);
    clock.now += 1;
    g->CheckTime(nullptr);
    g->CheckTime(nullptr);  // twice within the new interval: one step
    EXPECT_EQ(g->CurrentFrame(), 2);
    EXPECT_EQ(g->LastDisposal(), dtDoNothing);

    // Frame 2 lasts 30 ms across the clock's wrap-around.
    clock.now = 0xFFFFFFF0u;
    g->CheckTime(nullptr);
    EXPECT_EQ(g->CurrentFrame(), 3);
    clock.now = 0x00000020u;  // 48 ms later, frame 3 lasts 50
    g->CheckTime(nullptr);
    EXPECT_EQ(g->CurrentFrame(), 3);
    clock.now += 2;
    g->CheckTime(nullptr);
    EXPECT_EQ(g->CurrentFrame(), 1);  // second run
    for (int i = 0; i < 2; ++i) {
        clock.now += 50;
        g->CheckTime(nullptr);
    }
    EXPECT_EQ(g->CurrentFrame(), 3);
    clock.now += 50;
    g->CheckTime(nullptr);
    EXPECT_FALSE(g->Animate());  // stopped on the last frame
    EXPECT_EQ(g->CurrentFrame(), 3);
}

TEST(GifImage, CopiesShareTheImagesAndOutliveTheirSource) {
    auto g = load(threeFrames(0));
    g->SetAnimate(true);
    g->SetCurrentFrame(2);
    auto copy = TGIFImage::CreateCopy(*g);
    EXPECT_TRUE(copy->IsCopy);
    EXPECT_EQ(copy->SharedFrames().get(), g->SharedFrames().get());
    EXPECT_EQ(copy->CurrentFrame(), 1);
    EXPECT_FALSE(copy->Animate());
    EXPECT_EQ(copy->NumIterations(), 0);
    EXPECT_TRUE(copy->FrameList().GetFrame(3).IsCopy);
    g.reset();
    EXPECT_EQ(drawn(*copy), "Rw");
    copy->SetCurrentFrame(2);
    EXPECT_EQ(drawn(*copy), "RB");
}

namespace {

// The strip's frame F (from 1) as the picture draws it at its own size on
// a bitmap of Under: transparent pixels leave Under.
QImage stripFrame(const std::string& Bytes, int F, TColor Under) {
    TGif g;
    g.LoadFromStream(Bytes);
    TPixelBuffer mask;
    const TPixelBuffer strip = g.GetStripBitmap(mask);
    QImage out(g.Width(), g.Height(), QImage::Format_RGB32);
    const int64_t x0 = int64_t(F - 1) * g.Width();
    for (int y = 0; y < g.Height(); ++y)
        for (int x = 0; x < g.Width(); ++x) {
            const uint8_t* p = strip.Row(y) + (x0 + x) * 3;
            const bool transparent = !mask.Empty() && mask.Row(y)[x0 + x] >= 128;
            out.setPixel(
                x, y,
                transparent ? qRgb(Under & 255, (Under >> 8) & 255, (Under >> 16) & 255) : qRgb(p[2], p[1], p[0]));
        }
    return out;
}

QImage drawnFrame(TGIFImage& G, TColor Under) {
    TBitmap target(G.Width(), G.Height());
    target.Canvas()->Handle()->FillRect(TRect{0, 0, G.Width(), G.Height()}, Under);
    G.Draw(target.Canvas(), 0, 0, G.Width(), G.Height());
    return target.Image().convertToFormat(QImage::Format_RGB32);
}

struct Animation {
    const char* name;
    std::string bytes;
};

// Animations on a 12 x 8 screen whose frames leave part of it and each
// other, with every disposal, opaque and transparent.
std::vector<Animation> animations() {
    Image wide = solid(9, 3, 2), low = solid(3, 4, 3), cut = solid(6, 2, 1);
    wide.left = 2;
    wide.top = 1;
    low.left = 1;
    low.top = 5;
    cut.left = 8;  // past the screen's right edge
    cut.top = 6;
    for (int i = 0; i < 9 * 3; i += 4) wide.pixels[size_t(i)] = 0;
    return {
        {"transparent, each disposal", Builder()
                                           .header(12, 8, kColors)
                                           .gce(0, 5, 0)
                                           .image(counting(12, 8, 4))
                                           .gce(2, 5, 0)
                                           .image(wide)
                                           .gce(3, 5, 0)
                                           .image(low)
                                           .gce(1, 5, 0)
                                           .image(cut)
                                           .gce(2, 5, 0)
                                           .image(wide)
                                           .trailer()
                                           .bytes},
        {"opaque, frames leaving the screen's edges",
         Builder().header(12, 8, kColors).gce(2, 5).image(low).gce(0, 5).image(wide).image(cut).trailer().bytes},
        {"transparent index in the first frame only", threeFrames(0)},
    };
}

}  // namespace

// Each frame an animation shows, composed on its canvas one after another,
// is exactly the strip's frame, however the frames are reached: in order,
// back to an earlier one, by a copy, or drawn from the first again.
TEST(GifImage, FramesComposedOnOneCanvasAreTheStripsFrames) {
    const TColor under = RGB(0x33, 0x66, 0x99);
    for (const auto& c : animations()) {
        SCOPED_TRACE(c.name);
        auto g = load(c.bytes);
        const int n = g->NumFrames();
        for (int f = 1; f <= n; ++f) {
            g->SetCurrentFrame(f);
            EXPECT_EQ(drawnFrame(*g, under), stripFrame(c.bytes, f, under)) << "frame " << f;
        }
        g->SetCurrentFrame(2);
        EXPECT_EQ(drawnFrame(*g, under), stripFrame(c.bytes, 2, under)) << "back to frame 2";
        auto copy = TGIFImage::CreateCopy(*g);
        copy->SetCurrentFrame(n);
        EXPECT_EQ(drawnFrame(*copy, under), stripFrame(c.bytes, n, under)) << "a copy's last frame";
        // Printed, the first frame whatever is shown.
        TBitmap printed(g->Width(), g->Height());
        printed.Canvas()->Handle()->FillRect(TRect{0, 0, g->Width(), g->Height()}, under);
        g->PrintFirstFrame(printed.Canvas(), 0, 0, g->Width(), g->Height(), true);
        EXPECT_EQ(printed.Image().convertToFormat(QImage::Format_RGB32), stripFrame(c.bytes, 1, under));
    }
}

namespace {

// Frame drawn into W x H as a stretch of it takes it: each pixel from the
// one under its centre (the first of two whose edge it lies on).
QImage sampled(const QImage& Frame, int W, int H) {
    auto under = [](int At, int Whole, int Size) { return ((2 * At + 1) * Whole + 2 * Size - 1) / (2 * Size) - 1; };
    QImage out(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            out.setPixel(x, y, Frame.pixel(under(x, Frame.width(), W), under(y, Frame.height(), H)));
    return out;
}

QImage drawnAt(TGIFImage& G, TColor Under, int W, int H, bool Print = false) {
    TBitmap target(W, H);
    target.Canvas()->Handle()->FillRect(TRect{0, 0, W, H}, Under);
    if (Print) G.PrintFirstFrame(target.Canvas(), 0, 0, W, H, true);
    else G.Draw(target.Canvas(), 0, 0, W, H);
    return target.Image().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// Drawn smaller than its screen, each frame is the screen's frame sampled
// at the centres of the pixels drawn, composed on a canvas no larger than
// the drawing: by the picture, by a copy, and printed.
TEST(GifImage, AFrameDrawnSmallIsItsScreenSampledAtTheDrawnSize) {
    const TColor under = RGB(0x33, 0x66, 0x99);
    for (const auto& c : animations()) {
        SCOPED_TRACE(c.name);
        auto g = load(c.bytes);
        const int n = g->NumFrames(), w = g->Width(), h = g->Height();
        const TSize sizes[] = {{(w + 1) / 2, (h + 1) / 2},
                               {w, (h + 2) / 3},
                               {(w + 2) / 3, h},
                               {std::max(1, w - 1), std::max(1, h - 1)},
                               {1, 1}};
        for (const TSize size : sizes) {
            SCOPED_TRACE(std::to_string(size.cx) + " x " + std::to_string(size.cy));
            for (int f = 1; f <= n; ++f) {
                g->SetCurrentFrame(f);
                EXPECT_EQ(drawnAt(*g, under, size.cx, size.cy),
                          sampled(stripFrame(c.bytes, f, under), size.cx, size.cy))
                    << "frame " << f;
            }
            auto copy = TGIFImage::CreateCopy(*g);
            copy->SetCurrentFrame(n);
            EXPECT_EQ(drawnAt(*copy, under, size.cx, size.cy), sampled(stripFrame(c.bytes, n, under), size.cx, size.cy))
                << "a copy's last frame";
            EXPECT_LE(copy->HeldBytes(), int64_t(size.cx * 3 + 3) * size.cy * 2) << "a canvas of the drawn size";
            EXPECT_EQ(drawnAt(*copy, under, size.cx, size.cy, true),
                      sampled(stripFrame(c.bytes, 1, under), size.cx, size.cy))
                << "printed";
        }
    }
}

// An animation keeps what the screen it shows needs: frames of a pixel on a
// screen of 255 x 62976 hold a canvas of the part they cover, not of the
// screen, however often they are drawn, and show at their places.
TEST(GifImage, TinyFramesOnAHugeScreenHoldWhatTheyCover) {
    Builder b;
    b.header(255, 62976, kColors).loop(0);
    const int places[][2] = {{3, 2}, {9, 7}, {20, 5}};
    for (const auto& p : places) {
        Image im = solid(1, 1, 2);
        im.left = p[0];
        im.top = p[1];
        b.gce(1, 5).image(im);
    }
    auto g = load(b.trailer().bytes);
    ASSERT_EQ(g->NumFrames(), 3);
    EXPECT_EQ(g->SharedFrames()->Shown.Width() * g->SharedFrames()->Shown.Height(), 18 * 6);
    for (int f = 1; f <= 3; ++f) {
        g->SetCurrentFrame(f);
        TBitmap target(30, 12);
        target.Canvas()->Handle()->FillRect(TRect{0, 0, 30, 12}, clWhite);
        g->Draw(target.Canvas(), 0, 0, 255, 62976);
        // Every frame so far shows (disposal 1 leaves them), black around them.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(target.Canvas()->Pixel(places[i][0], places[i][1]), i < f ? clLime : clBlack) << f << " " << i;
        TBitmap printed(30, 12);
        g->PrintFirstFrame(printed.Canvas(), 0, 0, 255, 62976, false);
        EXPECT_EQ(printed.Canvas()->Pixel(3, 2), clLime);
        EXPECT_EQ(printed.Canvas()->Pixel(9, 7), clBlack);
    }
    EXPECT_LT(g->HeldBytes(), 4096);
}

// A few dots far apart on a huge screen (8192 x 8192) cost what is drawn of
// them, never a canvas of the part they span: drawn small, one of the drawn
// size, by the picture and its copies, drawn and printed; at its own size in
// a window, the blocks around what the window shows.
TEST(GifImage, DotsOnAHugeScreenCostWhatIsDrawnOfThem) {
    const TColor under = RGB(0x33, 0x66, 0x99);
    const int side = 8192;
    // Drawn at 16 x 16, pixel 0 shows the screen's pixel 255 and pixel 15 its pixel 7935
    // (their centres lie on the edges of 255 and 256, of 7935 and 7936).
    const int places[] = {0, 255, 7935, 8191};
    for (const bool transparent : {false, true}) {
        SCOPED_TRACE(transparent ? "transparent" : "opaque");
        Builder b;
        b.header(side, side, kColors).loop(0);
        for (int i = 0; i < 4; ++i) {
            Image dot = solid(1, 1, uint8_t(i % 2 ? 1 : 2));
            dot.left = dot.top = places[i];
            b.gce(1, 5, transparent ? 0 : -1).image(dot);
        }
        auto g = load(b.trailer().bytes);
        ASSERT_EQ(g->NumFrames(), 4);
        auto memory = std::make_shared<ThtPictureMemory>();
        g->AttachMemory(memory);
        const TColor around = transparent ? under : clBlack;
        for (int f = 1; f <= 4; ++f) {
            g->SetCurrentFrame(f);
            TBitmap small(16, 16);
            small.Canvas()->Handle()->FillRect(TRect{0, 0, 16, 16}, under);
            g->Draw(small.Canvas(), 0, 0, 16, 16);
            EXPECT_EQ(small.Canvas()->Pixel(0, 0), f >= 2 ? clRed : around) << f;
            EXPECT_EQ(small.Canvas()->Pixel(15, 15), f >= 3 ? clLime : around) << f;
            EXPECT_EQ(small.Canvas()->Pixel(8, 8), around) << f;
        }
        EXPECT_LT(g->HeldBytes(), 16 * 1024);
        for (int i = 0; i < 2; ++i) {
            auto copy = TGIFImage::CreateCopy(*g);
            TBitmap small(16, 16);
            copy->Draw(small.Canvas(), 0, 0, 16, 16);
            copy->PrintFirstFrame(small.Canvas(), 0, 0, 16, 16, true);
            EXPECT_LT(copy->HeldBytes(), 4096) << "copy " << i;
        }
        EXPECT_LT(memory->Peak(), 32 * 1024) << "the images, the canvases and the first frame printed";
        // At its own size in a window of 900 x 500 showing the screen's lower right corner.
        g->SetCurrentFrame(3);
        TBitmap window(900, 500);
        window.Canvas()->Handle()->FillRect(TRect{0, 0, 900, 500}, under);
        g->Draw(window.Canvas(), -7800, -7800, side, side);
        EXPECT_EQ(window.Canvas()->Pixel(7935 - 7800, 7935 - 7800), clLime);
        EXPECT_EQ(window.Canvas()->Pixel(8191 - 7800, 8191 - 7800), around);
        EXPECT_EQ(window.Canvas()->Pixel(8192 - 7800, 100), under) << "beyond the screen";
        EXPECT_LT(g->HeldBytes(), 1 << 20);
        g->Draw(window.Canvas(), 0, 0, side, side);
        EXPECT_EQ(window.Canvas()->Pixel(0, 0), clLime);
        EXPECT_EQ(window.Canvas()->Pixel(255, 255), clRed);
        EXPECT_LT(g->HeldBytes(), 4 << 20);
    }
}

// Copies of one picture (the same picture shown several times on a page)
// print the first frame from one canvas they share.
TEST(GifImage, CopiesPrintTheFirstFrameTheyShare) {
    auto g = load(threeFrames(0));
    std::vector<std::unique_ptr<TGIFImage>> copies;
    for (int i = 0; i < 3; ++i) copies.push_back(TGIFImage::CreateCopy(*g));
    imagetest::TNotingDC dc;
    TCanvas sheet;
    sheet.SetDevice(&dc);
    g->PrintFirstFrame(&sheet, 0, 0, 2, 1, true);
    for (auto& copy : copies) copy->PrintFirstFrame(&sheet, 0, 0, 2, 1, true);
    sheet.SetDevice(nullptr);
    ASSERT_EQ(dc.Drawn.size(), 4u);
    for (const auto& d : dc.Drawn) EXPECT_EQ(d.Buffer, dc.Drawn[0].Buffer);
}
