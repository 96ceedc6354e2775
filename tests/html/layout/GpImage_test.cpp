/*
 * Exercises the image wrappers: ThtGpImage loading from streams and files, with failures raised as
 * EGDIPlus messages; ThtGpBitmap pixel access; ThtGpGraphics drawing onto bitmaps and canvases;
 * and the retain/release count behind GdiPlusEnabled. Canvas output is checked against the same
 * picture drawn by QPainter over the same background, pixel by pixel with a small tolerance.
 * Further tests watch drawing through a TNotingDC, which notes each hand-over to the device, and
 * check that printed bitmaps share the picture's pixel data.
 */
#include "html/layout/GpImage.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cstdlib>
#include <filesystem>

#include "html/layout/ImageFiles.h"
#include "html/layout/NotingDC.h"
#include "platform/framework/DeviceContext.h"
#include "support/TempDir.h"

using namespace imagetest;

namespace {

// Runs f and returns the text of the EGDIPlus it throws, or an empty string when it throws none;
// other exception types propagate and fail the test.
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EGDIPlus& e) {
        return e.what();
    }
    return "";
}

// Wraps bytes in a memory stream and moves its position to skip, so a loader starts reading skip
// bytes in; with the default 0 it reads from the first byte.
TMemoryStream streamOf(const std::string& bytes, size_t skip = 0) {
    TMemoryStream s(bytes.data(), bytes.size());
    s.SetPosition(int64_t(skip));
    return s;
}

}  // namespace

TEST(GpImage, LoadsFromFilesAndStreamsAndNamesFailures) {
    const std::string png = encode(solidImage(3, 2, 0xFF112233), "PNG");
    // From a position past some leading bytes: the library sees only the rest.
    TMemoryStream s = streamOf("junk!" + png, 5);
    ThtGpImage img(s);
    EXPECT_EQ(img.Width(), 3u);
    EXPECT_EQ(img.Height(), 2u);

    // The same bytes read from position 0 begin with "junk!", so the format is not recognised.
    TMemoryStream fromStart = streamOf("junk!" + png);
    EXPECT_EQ(messageOf([&] { ThtGpImage bad(fromStart); }), "Can't load image stream. GDI error UnknownImageFormat");
    // Only the size the header claims, 100000 x 100000, leads to ImageTooLarge here.
    TMemoryStream huge = streamOf(pngClaiming(100000, 100000));
    EXPECT_EQ(messageOf([&] { ThtGpImage bad(huge); }), "Can't load image stream. GDI error ImageTooLarge");
    EXPECT_EQ(messageOf([&] { ThtGpImage bad("/nonexistent/x.png", false); }),
              "Image file \"/nonexistent/x.png\" not found. GDI error FileNotFound");

    // The second constructor argument decides the file's fate: with true the file still exists
    // while the image lives and is gone once the image is destroyed at the end of the block.
    zrxtest::TempDir dir;
    const std::string tmp = dir.file("t.png");
    zrxtest::writeFile(tmp, png);
    {
        ThtGpImage fromFile(tmp, true);
        EXPECT_EQ(fromFile.Width(), 3u);
        EXPECT_TRUE(std::filesystem::exists(tmp));
    }
    EXPECT_FALSE(std::filesystem::exists(tmp));
    // The same path with non-image content and false: the message names the file and the format
    // error.
    zrxtest::writeFile(tmp, "not a picture at all");
    EXPECT_EQ(messageOf([&] { ThtGpImage bad(tmp, false); }),
              "Can't load image file \"" + tmp + "\". GDI error UnknownImageFormat");
    // A status code with no known name is rendered as <UnKnown> after the given prefix.
    EXPECT_EQ(messageOf([] { CheckGdipStatus("X", 99); }), "X GDI error <UnKnown>");
}

TEST(GpImage, SmallImagePathKeepsTheEdgesOfTinyPicturesOpaque) {
    struct Case {
        uint32_t w0, h0;
        int w, h;
        // Each row gives the source size w0 x h0, the drawn size w x h and whether the small-image
        // path is expected; 20x4 stretched to 40x40 takes it, 4x20 stretched to 4x40 does not, and
        // an unscaled 5x5 does not.
        bool small;
    } cases[] = {{1, 1, 50, 50, true},
                 {20, 20, 50, 50, false},
                 {5, 5, 5, 5, false},
                 {20, 4, 40, 40, true},
                 {4, 20, 4, 40, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ThtGpGraphics::UsesSmallImagePath(c.w0, c.h0, c.w, c.h), c.small) << c.w0 << "x" << c.h0;

    // A 1x1 and a 2x2 solid red picture stretched to 50x50 must leave the four corners as opaque
    // as the centre.
    for (int size : {1, 2}) {
        TMemoryStream s = streamOf(encode(solidImage(size, size, 0xFFFF0000), "PNG"));
        ThtGpImage tiny(s);
        ThtGpBitmap target(50, 50);
        {
            // Scoped so the drawing is finished before pixels are read back.
            ThtGpGraphics g(target);
            g.DrawImage(tiny, 0, 0, 50, 50);
        }
        for (auto [x, y] : {std::pair{0, 0}, {49, 0}, {0, 49}, {49, 49}, {25, 25}})
            EXPECT_EQ(target.GetPixel(x, y), 0xFFFF0000u) << size << ": " << x << "," << y;
    }
}

TEST(GpImage, BitmapsAndGraphicsDrawPixels) {
    ThtGpBitmap b(4, 4);
    // A new bitmap starts as 0, transparent black.
    EXPECT_EQ(b.GetPixel(0, 0), 0u);
    b.SetPixel(1, 2, 0xFF00FF00);
    EXPECT_EQ(b.GetPixel(1, 2), 0xFF00FF00u);
    // A coordinate equal to the width is out of range; a zero dimension fails at construction.
    EXPECT_EQ(messageOf([&] { b.GetPixel(4, 0); }), "ThtGpBitmap.GetPixel GDI error InvalidParameter");
    EXPECT_EQ(messageOf([] { ThtGpBitmap z(0, 3); }), "Can't create bitmap of size 0 x 3. GDI error InvalidParameter");
    ThtGpBitmap source(4, 4);
    source.SetPixel(1, 2, 0xFF00FF00);
    {
        ThtGpGraphics g(b);
        g.Clear(0xFF0000FF);
        g.DrawImage(source, 2.f, 0.f, 1.f, 2.f, 1.f, 1.f);  // the green pixel to 2,0
        // Scaling applies only to later draws; the green pixel already drawn stays at 2,0.
        g.ScaleTransform(2, 2);
        ThtGpBitmap dot(1, 1);
        dot.SetPixel(0, 0, 0xFFFFFFFF);
        g.DrawImage(dot, 1, 1);  // lands on 2..3, 2..3
    }
    // 0,0 keeps the clear colour, untouched by either draw.
    EXPECT_EQ(b.GetPixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(b.GetPixel(2, 0), 0xFF00FF00u);
    EXPECT_EQ(b.GetPixel(3, 3), 0xFFFFFFFFu);
}

// A picture drawn on a canvas, whole or scrolled partly out of view, under
// a clip or not, at its own size or stretched, shows pixel for pixel what
// the picture drawn over the background shows: its transparent pixels keep
// the background, its half-transparent one blends, nothing is shifted.
TEST(GpImage, DrawingOnACanvasMatchesThePictureOverTheBackground) {
    // Each pixel's colour follows its coordinates, so any shift shows as a colour difference.
    QImage picture(24, 18, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgba(10 * x, 14 * y, 200 - 5 * x, 255));
    // Two fully transparent pixels with different colour channels must both leave the background,
    // and the alpha 128 pixel must blend with it.
    picture.setPixel(5, 4, qRgba(0, 0, 0, 0));
    picture.setPixel(6, 4, qRgba(255, 255, 255, 0));
    picture.setPixel(9, 7, qRgba(250, 100, 0, 128));
    TMemoryStream s = streamOf(encode(picture, "PNG"));
    ThtGpImage img(s);
    // Cases: in place, off the top left, spilling past the 40x30 target (20,15 plus 24x18),
    // clipped, clipped and partly off, and stretched by 1.5 (24 to 36, 18 to 27) under a clip.
    struct Case {
        int x, y, w, h;
        QRect clip;  // none when null
    } cases[] = {
        {3, 2, 24, 18, {}},
        {-4, -3, 24, 18, {}},
        {20, 15, 24, 18, {}},
        {3, 2, 24, 18, QRect(7, 5, 9, 6)},
        {-2, 1, 24, 18, QRect(0, 8, 40, 3)},
        {1, 1, 36, 27, QRect(10, 10, 12, 9)},
    };
    for (const Case& c : cases) {
        TBitmap target(40, 30);
        target.Canvas()->Handle()->FillRect(TRect{0, 0, 40, 30}, clBlue);
        // QRect's right() and bottom() are inclusive, so adding 1 gives exclusive edges: QRect(7,
        // 5, 9, 6) becomes 7,5 to 16,11.
        if (!c.clip.isNull())
            target.Canvas()->Handle()->IntersectClipRect(c.clip.left(), c.clip.top(), c.clip.right() + 1,
                                                         c.clip.bottom() + 1);
        {
            ThtGpGraphics g(target.Canvas());
            g.DrawImage(img, c.x, c.y, c.w, c.h);
        }
        // The expected image: the picture drawn by QPainter over blue with smooth scaling, under
        // the same clip.
        QImage want(40, 30, QImage::Format_ARGB32_Premultiplied);
        want.fill(Qt::blue);
        {
            QPainter p(&want);
            if (!c.clip.isNull()) p.setClipRect(c.clip);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRect(c.x, c.y, c.w, c.h), picture);
        }
        // Converted to RGB32 so only the colour channels are compared.
        const QImage got = target.Image().convertToFormat(QImage::Format_RGB32);
        int differing = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
                // Blending rounds either way by a step.
                if (std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2 ||
                    std::abs(qBlue(a) - qBlue(b)) > 2)
                    ++differing;
            }
        EXPECT_EQ(differing, 0) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
}

TEST(GpImage, EnabledWhileAnyUserRetainsIt) {
    // Retains and releases are counted: two retains and one release leave it enabled, and the
    // second release turns it off.
    EXPECT_FALSE(GdiPlusEnabled());
    RetainGdiPlus();
    RetainGdiPlus();
    ReleaseGdiPlus();
    EXPECT_TRUE(GdiPlusEnabled());
    ReleaseGdiPlus();
    EXPECT_FALSE(GdiPlusEnabled());
}

// Drawn at its own size, where it shows, a picture without alpha hands the
// device its pixels without alpha (copied as they are, not blended), and
// parts of the same size are copied into one buffer kept for that size: a
// scroll step makes no fresh buffer. A picture with alpha keeps it.
TEST(GpImage, AnOpaquePictureIsHandedOverWithoutAlphaInOneKeptBuffer) {
    // withAlpha is filled with alpha 100; opaque's format has no alpha channel.
    QImage withAlpha(64, 48, QImage::Format_ARGB32), opaque(64, 48, QImage::Format_RGB32);
    withAlpha.fill(qRgba(10, 200, 30, 100));
    opaque.fill(qRgb(32, 80, 160));
    const struct {
        const char* name;
        std::string bytes;
        bool alpha;
    } cases[] = {
        {"opaque", encode(opaque, "PNG"), false},
        {"with alpha", encode(withAlpha, "PNG"), true},
    };
    for (const auto& c : cases) {
        TMemoryStream s = streamOf(c.bytes);
        ThtGpImage img(s);
        TNotingDC dc;
        TCanvas canvas;
        canvas.SetDevice(&dc);
        // Three draws at the same size, each one pixel higher, act as scroll steps, each with a
        // fresh ThtGpGraphics.
        for (int step = 0; step < 3; ++step) {
            ThtGpGraphics g(&canvas);
            g.DrawImage(img, 5, 7 - step, 64, 48);
        }
        canvas.SetDevice(nullptr);
        // One noted hand-over per draw; for the opaque picture all three must reuse the first
        // one's buffer.
        ASSERT_EQ(dc.Drawn.size(), 3u) << c.name;
        for (const TNotingDC::Noted& n : dc.Drawn) EXPECT_EQ(n.Alpha, c.alpha) << c.name;
        if (!c.alpha) {
            EXPECT_EQ(dc.Drawn[1].Buffer, dc.Drawn[0].Buffer);
            EXPECT_EQ(dc.Drawn[2].Buffer, dc.Drawn[0].Buffer);
        }
    }
}

// Printed, a picture is its own pixels with their alpha, shared with it (not
// a copy drawn on a background), however often it is printed.
TEST(GpImage, APrintedPictureIsItsOwnPixelsShared) {
    QImage picture(8, 6, QImage::Format_ARGB32);
    picture.fill(qRgba(250, 10, 10, 255));
    picture.setPixel(0, 0, qRgba(0, 0, 0, 0));
    TMemoryStream s = streamOf(encode(picture, "PNG"));
    ThtGpImage img(s);
    // Printing twice must give bitmaps on one set of image data; comparing only the high 32 bits
    // of cacheKey lets the low part differ.
    const std::unique_ptr<TBitmap> first = img.Printed(), second = img.Printed();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Image().cacheKey() >> 32, second->Image().cacheKey() >> 32);
    EXPECT_EQ(first->Width(), 8);
    // The transparent pixel at 0,0 keeps alpha 0, so no background was painted under it.
    EXPECT_EQ(qAlpha(first->Image().pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(first->Image().pixel(1, 0)), 255);
}
