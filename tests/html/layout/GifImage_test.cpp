#include "html/layout/GifImage.h"

#include <gtest/gtest.h>

#include <string>

#include "html/layout/GifBuilder.h"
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
