#include "html/layout/Images.h"

#include <gtest/gtest.h>

#include <map>

#include <QBuffer>
#include <QImageWriter>

#include "html/layout/GifBuilder.h"
#include "html/layout/HtmlScreen.h"
#include "html/layout/ImageFiles.h"
#include "platform/framework/Controls.h"
#include "platform/framework/GraphicsErrors.h"
#include "platform/framework/Metafile.h"
#include "platform/framework/RecordingDC.h"
#include "support/TempDir.h"

using namespace imagetest;

namespace {

const giftest::Palette kColors = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};

TMemoryStream streamOf(const std::string& bytes) { return TMemoryStream(bytes.data(), bytes.size()); }

ThtImagePtr loadBytes(const std::string& bytes, TTransparency tr = NotTransp) {
    TMemoryStream s = streamOf(bytes);
    return LoadImageByContent(&s, tr);
}

std::string oneFrameGif(bool transparent) {
    giftest::Builder b;
    b.header(4, 4, kColors);
    if (transparent) b.gce(0, 0, 0);
    giftest::Image im = giftest::solid(4, 4, 1);
    im.pixels[0] = 0;
    return b.image(im).trailer().bytes;
}

std::string twoFrameGif() {
    return giftest::Builder()
        .header(4, 4, kColors)
        .gce(1, 5)
        .image(giftest::solid(4, 4, 1))
        .gce(1, 5)
        .image(giftest::solid(4, 4, 2))
        .trailer()
        .bytes;
}

// A white 4 x 4 picture with a red lower-left pixel.
QImage markedPicture() { return solidImage(4, 4, 0xFFFFFFFF, 0xFFFF0000, true); }

}  // namespace

TEST(Images, DetectsFormatsByTheirFirstBytesAndKeepsThePosition) {
    struct Case {
        std::string bytes;
        ThtImageFormat format;
    } cases[] = {
        {"GIF89a", ifGif},
        {"\x89PNG", ifPng},
        {std::string("\0\0\1\0", 4), ifIco},
        {std::string("\0\0\2\0", 4), ifCur},
        {std::string("II\xFF\0", 4), ifTiff},
        {std::string("II\x2B\0", 4), ifTiff},
        {std::string("II\x20\0", 4), ifUnknown},
        {std::string("MM\0\x2A", 4), ifTiff},
        {std::string("MM\0\x20", 4), ifUnknown},
        {"BMxx", ifBmp},
        {"\xFF\xD8\xFF\xE0", ifJpeg},
        {"\xFF", ifUnknown},
        {"", ifUnknown},
        {"<svg", ifUnknown},
    };
    for (const Case& c : cases) {
        TMemoryStream s = streamOf(c.bytes + "tail");
        s.SetPosition(3);
        EXPECT_EQ(DetectImageFormat(s), c.format) << c.bytes;
        EXPECT_EQ(s.Position(), 3);
    }
}

TEST(Images, LoadsEachFormatAsItsKind) {
    const std::string png = encode(solidImage(3, 3, 0x80FF0000), "PNG");
    const std::string jpeg = encode(solidImage(8, 8, 0xFF2050A0), "JPEG");
    const std::string bmp = encode(markedPicture(), "BMP");
    const std::string ico = encode(markedPicture(), "ICO");
    ASSERT_FALSE(ico.empty());

    // Without an image cache the picture library is off.
    EXPECT_EQ(loadBytes(png), nullptr);
    auto j = loadBytes(jpeg);
    ASSERT_NE(dynamic_cast<ThtBitmapImage*>(j.get()), nullptr);
    EXPECT_EQ(j->Transp, NotTransp);
    EXPECT_EQ(j->Width(), 8);
    auto i = loadBytes(ico, NotTransp);
    ASSERT_NE(dynamic_cast<ThtBitmapImage*>(i.get()), nullptr);
    EXPECT_EQ(i->Transp, LLCorner);

    auto b = loadBytes(bmp, NotTransp);
    ASSERT_NE(dynamic_cast<ThtBitmapImage*>(b.get()), nullptr);
    EXPECT_EQ(b->Transp, NotTransp);
    ASSERT_NE(b->Mask(), nullptr);  // made by the lower-left pixel all the same
    EXPECT_EQ(b->Mask()->Canvas()->Pixel(0, 3), clWhite);
    EXPECT_EQ(b->Mask()->Canvas()->Pixel(1, 1), clBlack);

    auto g1 = loadBytes(oneFrameGif(true), LLCorner);
    ASSERT_NE(dynamic_cast<ThtBitmapImage*>(g1.get()), nullptr);
    EXPECT_EQ(g1->Transp, TrGif);
    EXPECT_EQ(g1->Mask()->Canvas()->Pixel(0, 0), clWhite);
    EXPECT_EQ(g1->Mask()->Canvas()->Pixel(1, 0), clBlack);
    EXPECT_EQ(loadBytes(oneFrameGif(false), LLCorner)->Transp, LLCorner);
    auto g2 = loadBytes(twoFrameGif());
    auto* gif = dynamic_cast<ThtGifImage*>(g2.get());
    ASSERT_NE(gif, nullptr);
    EXPECT_TRUE(gif->Gif().IsAnimated());
    auto clone = gif->Clone();
    EXPECT_EQ(clone->Gif().SharedFrames().get(), gif->Gif().SharedFrames().get());
    EXPECT_TRUE(clone->Gif().IsCopy);

    {
        ThtImageCache cache;
        auto p = loadBytes(png);
        ASSERT_NE(dynamic_cast<ThtGdipImage*>(p.get()), nullptr);
        EXPECT_EQ(p->Transp, TrPng);
        EXPECT_EQ(p->Width(), 3);
        EXPECT_EQ(p->Mask(), nullptr);
        EXPECT_NE(dynamic_cast<ThtGdipImage*>(loadBytes(jpeg).get()), nullptr);
        // GIF and BMP never go through the picture library.
        EXPECT_NE(dynamic_cast<ThtBitmapImage*>(loadBytes(bmp).get()), nullptr);
        // Dimensions are checked before anything is allocated.
        EXPECT_EQ(loadBytes(pngClaiming(60000, 60000)), nullptr);
    }
}

TEST(Images, RefusesShortUnknownAndBrokenData) {
    // 19 bytes are not read at all; 20 are examined.
    const std::string gif = oneFrameGif(false);
    TMemoryStream s19 = streamOf(gif.substr(0, 19));
    s19.SetPosition(5);
    EXPECT_EQ(LoadImageByContent(&s19, NotTransp), nullptr);
    EXPECT_EQ(s19.Position(), 5);
    TMemoryStream s20 = streamOf(gif.substr(0, 20));
    s20.SetPosition(5);
    EXPECT_EQ(LoadImageByContent(&s20, NotTransp), nullptr);
    EXPECT_NE(s20.Position(), 5);
    EXPECT_EQ(LoadImageByContent(nullptr, NotTransp), nullptr);

    // A header of a metafile with no records is no picture; nor does anything unknown load.
    std::string emf(64, '\0');
    emf[0] = 1;
    emf.replace(40, 4, " EMF");
    EXPECT_EQ(loadBytes(emf), nullptr);
    EXPECT_EQ(loadBytes(std::string(100, 'x')), nullptr);
    std::string badGif = oneFrameGif(false);
    badGif[6] = badGif[7] = '\xFF';  // 65535 wide
    badGif[8] = badGif[9] = '\xFF';
    EXPECT_EQ(loadBytes(badGif.substr(0, 40)), nullptr);

    EXPECT_THROW(ThtBitmapImage(nullptr, nullptr, NotTransp), EInvalidImage);
    try {
        ThtBitmapImage(nullptr, LLCorner, clNone);
    } catch (const EInvalidImage& e) {
        EXPECT_STREQ(e.what(), "ThtBitmapImage requires an image");
    }
}

// A picture whose declared size exceeds the cap its caller gives (a GIF:
// its screen or its images together) is refused before it is decoded, and
// the caller shows the broken picture.
TEST(Images, PicturesDeclaringMoreThanTheirCapAreRefused) {
    ThtImageCache cache;  // the picture library is on
    const struct {
        const char* name;
        std::string bytes;
        int64_t pixels;
    } cases[] = {
        {"PNG", encode(solidImage(200, 100, 0x80FF0000), "PNG"), 20000},
        {"JPEG", encode(solidImage(200, 100, 0xFF2050A0), "JPEG"), 20000},
        {"BMP", encode(solidImage(200, 100, 0xFF2050A0), "BMP"), 20000},
        {"one-frame GIF",
         giftest::Builder().header(200, 100, kColors).image(giftest::solid(200, 100, 1)).trailer().bytes, 20000},
        {"three-frame GIF",
         giftest::Builder()
             .header(100, 100, kColors)
             .image(giftest::solid(100, 100, 1))
             .image(giftest::solid(10, 10, 2))
             .image(giftest::solid(10, 10, 3))
             .trailer()
             .bytes,
         10200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream fits = streamOf(c.bytes);
        EXPECT_NE(LoadImageByContent(&fits, NotTransp, c.pixels), nullptr);
        TMemoryStream beyond = streamOf(c.bytes);
        EXPECT_EQ(LoadImageByContent(&beyond, NotTransp, c.pixels - 1), nullptr);
        TMemoryStream none = streamOf(c.bytes);
        EXPECT_EQ(LoadImageByContent(&none, NotTransp, 0), nullptr);
    }
}

namespace {

void put32le(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char((v >> (8 * i)) & 255);
}

// A BMP whose header declares W x H at Bits bits a pixel (Compression 0:
// rows as they are; 1: runs of 8-bit pixels) and whose pixel data are Data.
std::string bmpOf(int W, int H, int Bits, const std::string& Data, uint32_t Compression = 0) {
    std::string bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    const uint32_t table = Bits <= 8 ? 4u << Bits : 0;
    put32le(bmp, 10, 54 + table);
    put32le(bmp, 14, 40);
    put32le(bmp, 18, uint32_t(W));
    put32le(bmp, 22, uint32_t(H));
    bmp[26] = 1;
    bmp[28] = char(Bits);
    put32le(bmp, 30, Compression);
    for (uint32_t i = 0; i < table / 4; ++i) bmp += std::string{char(i), char(255 - i), char(i * 7), '\0'};
    bmp += Data;
    put32le(bmp, 2, uint32_t(bmp.size()));
    return bmp;
}

// A photograph-like picture of W x H: gradients crossed by soft bands.
QImage photo(int W, int H, QImage::Format Format = QImage::Format_RGB32) {
    QImage img(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int band = (x / 37 + y / 41) % 7;
            img.setPixel(x, y, qRgb((x * 255 / W + band * 9) & 255, (y * 255 / H + band * 17) & 255, (x + y) & 255));
        }
    return img.convertToFormat(Format);
}

// A JPEG as Qt's writer makes it at Quality, progressive or not.
std::string jpegOf(const QImage& Img, int Quality, bool Progressive = false) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, "jpg");
    w.setQuality(Quality);
    w.setProgressiveScanWrite(Progressive);
    w.write(Img);
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// The JPEG with its frame header declaring W x H, and (when Marker is
// given) another kind of frame.
std::string jpegClaiming(std::string Jpeg, int W, int H, int Marker = 0) {
    for (size_t at = 2; at + 9 < Jpeg.size(); ++at) {
        const uint8_t m = uint8_t(Jpeg[at + 1]);
        if (uint8_t(Jpeg[at]) != 0xFF || (m != 0xC0 && m != 0xC2)) continue;
        if (Marker) Jpeg[at + 1] = char(Marker);
        Jpeg[at + 5] = char(H >> 8);
        Jpeg[at + 6] = char(H);
        Jpeg[at + 7] = char(W >> 8);
        Jpeg[at + 8] = char(W);
        return Jpeg;
    }
    return {};
}

}  // namespace

// A file never costs more than its data can fill: a BMP whose rows are not
// in its data, one compressed in runs that could never fill its size, a
// PNG whose deflated data could never expand to its rows, and a JPEG whose
// data could not code a bit for each block of its size are refused before
// anything of their size is made; pictures whose data hold them load, also
// JPEGs of one colour at the lowest quality and ones cut short.
TEST(Images, FilesThatDeclareMoreThanTheirDataHoldAreRefused) {
    ThtImageCache cache;
    const std::string rows3x2(2 * 12, char(0x40));  // 3 pixels of 24 bits, rows of 12 bytes
    const std::string small = jpegOf(photo(16, 16), 75);
    const std::string flat = jpegOf(solidImage(2048, 2048, 0xFF3366AA), 1);
    const std::string real = jpegOf(photo(1200, 900), 50);
    const struct {
        const char* name;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"BMP of 1024 x 32768 with 50 bytes of pixels", bmpOf(1024, 32768, 24, std::string(50, 'x')), false},
        {"BMP of 4096 x 4096 with 1 byte of pixels", bmpOf(4096, 4096, 24, "x"), false},
        {"top-down BMP of 4096 x 4096 with 1 row", bmpOf(4096, -4096, 24, std::string(4096 * 3, 'x')), false},
        {"BMP of 2000 x 2000 in runs of 10 bytes",
         bmpOf(2000, 2000, 8, std::string("\xFF\x01\xFF\x01\x00\x00\x00\x01", 8), 1), false},
        {"PNG claiming 4000 x 4000 over a 1 x 1 picture", pngClaiming(4000, 4000), false},
        {"BMP whose rows are all there", bmpOf(3, 2, 24, rows3x2), true},
        {"BMP whose last row comes short", bmpOf(3, 2, 24, rows3x2.substr(0, 12 + 9)), true},
        {"BMP of 200 x 200 in runs",
         bmpOf(200, 200, 8, std::string(200 * 2, '\0').replace(0, 4, "\xC8\x05\xC8\x06"), 1), true},
        {"PNG of 1000 x 1000 deflated well", blackGreyPng(1000, 1000), true},
        {"JPEG of 16 x 16 declaring 8192 x 8192", jpegClaiming(small, 8192, 8192), false},
        {"JPEG of 16 x 16 declaring 5792 x 5792", jpegClaiming(small, 5792, 5792), false},
        {"progressive JPEG of 16 x 16 declaring 4000 x 3000", jpegClaiming(jpegOf(photo(16, 16), 75, true), 4000, 3000),
         false},
        {"arithmetic-coded JPEG of 16 x 16 declaring 4000 x 3000", jpegClaiming(small, 4000, 3000, 0xC9), false},
        {"JPEG of 2048 x 2048 in one colour at quality 1", flat, true},
        {"JPEG of 2048 x 2048 in one colour, cut to a third", flat.substr(0, flat.size() / 3), true},
        {"JPEG photo of 1200 x 900 at quality 50, cut to half", real.substr(0, real.size() / 2), true},
        {"JPEG of 16 x 16 declaring 64 x 64", jpegClaiming(small, 64, 64), true},
    };
    for (const auto& c : cases) {
        ASSERT_LT(c.bytes.size(), 100'000u) << c.name;
        const ThtImagePtr img = loadBytes(c.bytes);
        EXPECT_EQ(img != nullptr, c.loads) << c.name;
        TBitmap out;
        EXPECT_EQ(GpDecodeBitmap(c.bytes.data(), c.bytes.size(), nullptr, out) == gpOk, c.loads) << c.name;
    }
}

// Real JPEGs as a camera or an editor writes them load whole: every
// quality, progressive, greyscale, large and small.
TEST(Images, RealJpegsLoad) {
    ThtImageCache cache;
    const struct {
        const char* name;
        std::string bytes;
        int w, h;
    } cases[] = {
        {"quality 1", jpegOf(photo(800, 600), 1), 800, 600},
        {"quality 50", jpegOf(photo(800, 600), 50), 800, 600},
        {"quality 100", jpegOf(photo(800, 600), 100), 800, 600},
        {"progressive", jpegOf(photo(800, 600), 75, true), 800, 600},
        {"greyscale", jpegOf(photo(640, 480, QImage::Format_Grayscale8), 30), 640, 480},
        {"greyscale of one colour",
         jpegOf(solidImage(3000, 2000, 0xFF808080).convertToFormat(QImage::Format_Grayscale8), 1), 3000, 2000},
        {"one pixel", jpegOf(photo(1, 1), 75), 1, 1},
        {"odd sizes", jpegOf(photo(17, 9), 75), 17, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ThtImagePtr img = loadBytes(c.bytes);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->Width(), c.w);
        EXPECT_EQ(img->Height(), c.h);
    }
}

// A header that declares more pixels than the cap is refused as too large
// even where the reader knows no size for it (sizes of 2^31 and more),
// without any product of its numbers overflowing.
TEST(Images, HeadersOfHugeSizesAreTooLarge) {
    const int32_t most = 0x7FFFFFFF, least = int32_t(0x80000000u);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"BMP of -2^31 x -2^31 at 32 bits", bmpOf(least, least, 32, "")},
        {"BMP of 2^31 - 1 x 2^31 - 1 at 32 bits", bmpOf(most, most, 32, "")},
        {"BMP of 2^31 - 1 x 2^31 - 1 in runs", bmpOf(most, most, 8, "", 1)},
        {"PNG of 2^32 - 1 x 2^32 - 1", pngClaiming(0xFFFFFFFFu, 0xFFFFFFFFu)},
        {"PNG of 2^31 - 1 x 2^31 - 1", pngClaiming(0x7FFFFFFFu, 0x7FFFFFFFu)},
        {"JPEG of 65535 x 65535", jpegClaiming(jpegOf(photo(16, 16), 75), 65535, 65535)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap out;
        EXPECT_EQ(GpDecodeBitmap(c.bytes.data(), c.bytes.size(), nullptr, out), gpImageTooLarge);
        TGpImage* image = nullptr;
        EXPECT_EQ(GpLoadImageFromMemory(c.bytes.data(), c.bytes.size(), &image), gpImageTooLarge);
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(loadBytes(c.bytes), nullptr);
    }
}

// What the pictures of an image cache hold decoded is counted together and
// stays within the cache's limit: a picture that takes more makes others
// let go of theirs (never one in use): those loaded and not drawn yet
// first, the last loaded first, then those drawn least recently. A picture
// let go of decodes again when drawn, the same. The application's own
// bitmaps are not counted.
TEST(Images, TheCacheCountsWhatItsPicturesHoldAndTheStalestLetGo) {
    auto picture = [](int w, int h, uint32_t argb) { return loadBytes(encode(solidImage(w, h, argb), "BMP")); };
    const int64_t one = picture(100, 100, 0xFF000000)->HeldBytes();
    ASSERT_GT(one, 100 * 100 * 3);
    ThtImageCache cache(3 * one);
    const ThtPictureMemory& memory = *cache.Memory();
    std::map<std::string, ThtImagePtr> p;
    TBitmap target(100, 100);
    auto add = [&](const std::string& name, uint32_t argb) {
        p[name] = picture(100, 100, argb);
        cache.AddObject(name, p[name]);
    };
    auto holding = [&] {
        std::string s;
        for (const auto& [name, img] : p) s += img->HeldBytes() == one ? name : img->HeldBytes() ? "?" : "";
        return s;
    };
    add("a", 0xFF2050A0);
    add("b", 0xFF30A050);
    add("c", 0xFFA05030);
    EXPECT_EQ(memory.Held(), 3 * one);
    p["a"]->Draw(target.Canvas(), 0, 0, 100, 100);
    p["b"]->Draw(target.Canvas(), 0, 0, 100, 100);
    add("d", 0xFF808080);  // loaded last and not drawn: it lets go itself
    EXPECT_EQ(holding(), "abc");
    add("e", 0xFF404040);
    EXPECT_EQ(holding(), "abc");
    EXPECT_EQ(memory.Drops(), 2);
    // Drawn, "d" decodes again; "c", loaded and never drawn, lets go.
    p["d"]->Draw(target.Canvas(), 0, 0, 100, 100);
    EXPECT_EQ(target.Canvas()->Pixel(50, 50), RGB(0x80, 0x80, 0x80));
    EXPECT_EQ(memory.Remakes(), 1);
    EXPECT_EQ(holding(), "abd");
    // Then the one drawn least recently.
    p["e"]->Draw(target.Canvas(), 0, 0, 100, 100);
    EXPECT_EQ(holding(), "bde");
    EXPECT_EQ(memory.Held(), 3 * one);
    // Drawn again, a picture is the last to let go.
    p["b"]->Draw(target.Canvas(), 0, 0, 100, 100);
    p["a"]->Draw(target.Canvas(), 0, 0, 100, 100);
    EXPECT_EQ(holding(), "abe");
    // A picture larger than the limit alone is shown all the same, and the
    // others make room for it.
    TBitmap wide(300, 200);
    p["large"] = picture(300, 200, 0xFF102030);
    cache.AddObject("large", p["large"]);
    p["large"]->Draw(wide.Canvas(), 0, 0, 300, 200);
    EXPECT_EQ(wide.Canvas()->Pixel(299, 199), RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(memory.Held(), p["large"]->HeldBytes());
    EXPECT_LE(memory.Peak(), 3 * one + p["large"]->HeldBytes());
    // Bitmaps the application hands over are its own: never counted.
    cache.AddObject("handed", std::make_shared<ThtBitmapImage>(new TBitmap(100, 100), nullptr, NotTransp));
    EXPECT_EQ(memory.Held(), p["large"]->HeldBytes());
    // A picture whose pixels a printed page shares keeps them, whatever
    // comes in: letting go would free nothing, and decoding again would
    // hold them twice.
    TMetafile page;
    page.SetSize(100, 100);
    {
        TMetafileCanvas sheet(&page, nullptr);
        p["a"]->Print(&sheet, 0, 0, 100, 100, clWhite);
    }
    const int64_t drops = memory.Drops();
    p["large"]->Draw(wide.Canvas(), 0, 0, 300, 200);
    p["b"]->Draw(target.Canvas(), 0, 0, 100, 100);
    EXPECT_GT(memory.Drops(), drops);
    EXPECT_EQ(p["a"]->HeldBytes(), one);
    cache.Clear();
    p.clear();
    EXPECT_EQ(memory.Held(), 0);
}

TEST(Images, LoadsFilesAndKnowsMissingOnes) {
    zrxtest::TempDir dir;
    const std::string path = dir.file("p.gif");
    zrxtest::writeFile(path, twoFrameGif());
    EXPECT_NE(dynamic_cast<ThtGifImage*>(LoadImageFile(path, NotTransp).get()), nullptr);
    EXPECT_EQ(LoadImageFile(dir.file("missing.gif"), NotTransp), nullptr);
}

TEST(Images, DrawTiledStepsRowByRowAndStopsOnEmptyTiles) {
    ThtBitmapImage img(new TBitmap(2, 2), nullptr, NotTransp);
    TRecordingDC rec;
    TCanvas canvas;
    canvas.SetDevice(&rec);
    img.DrawTiled(&canvas, 0, 0, 10, 3, 4, 2);
    const auto calls = rec.Calls("StretchBlt");
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].rfind("StretchBlt 0 0 4 2", 0), 0u);
    EXPECT_EQ(calls[1].rfind("StretchBlt 4 0 4 2", 0), 0u);
    EXPECT_EQ(calls[2].rfind("StretchBlt 8 0 4 2", 0), 0u);
    EXPECT_EQ(calls[3].rfind("StretchBlt 0 2 4 2", 0), 0u);
    rec.ClearLog();
    for (auto [w, h] : {std::pair{0, 2}, {4, 0}, {-4, 2}}) {
        img.DrawTiled(&canvas, 0, 0, 10, 10, w, h);
        img.PrintTiled(&canvas, 0, 0, 10, 10, w, h, clWhite);
    }
    EXPECT_TRUE(rec.Calls("StretchBlt").empty());
    canvas.SetDevice(nullptr);
}

TEST(Images, CacheKeepsTheLibraryOnAndImagesInUseAlive) {
    EXPECT_FALSE(GdiPlusEnabled());
    ThtImagePtr shown;
    {
        ThtImageCache first;
        {
            ThtImageCache second;
            EXPECT_TRUE(GdiPlusEnabled());
        }
        EXPECT_TRUE(GdiPlusEnabled());
        first.AddObject("a.gif", loadBytes(twoFrameGif()));
        first.InsertImage(0, "b.gif", loadBytes(oneFrameGif(true)));
        EXPECT_EQ(first.ObjectAt(0)->UsageCount, 0);  // inserted without a user
        shown = first.GetImage(first.IndexOf("A.GIF"));
        EXPECT_EQ(shown->UsageCount, 2);
    }
    EXPECT_FALSE(GdiPlusEnabled());
    EXPECT_EQ(shown->Width(), 4);
}

TEST(Images, SharedPendingAndBrokenPictures) {
    EXPECT_EQ(PendingImage().Width(), 16);
    EXPECT_EQ(PendingImage().Mask(), nullptr);
    EXPECT_EQ(BrokenImage().Height(), 16);
    EXPECT_EQ(BrokenImage().Transp, LLCorner);
    ASSERT_NE(BrokenImage().Mask(), nullptr);
    EXPECT_EQ(BrokenImage().Mask()->Canvas()->Pixel(0, 15), clWhite);
    EXPECT_EQ(BrokenImage().Mask()->Canvas()->Pixel(7, 7), clBlack);
    for (int c : {crUpDownCursor, crUpOnlyCursor, crDownOnlyCursor}) EXPECT_TRUE(IsCustomCursor(c)) << c;
    EXPECT_FALSE(IsCustomCursor(crHandPoint));
}

TEST(Images, PicturesAreAdaptedToThePaletteOfAnEightBitScreen) {
    const int saved = ColorBits;
    InitScreenFacts(8);
    auto adapted = AdaptBitmapToScreen(std::make_unique<TBitmap>(3, 3));
    auto bmp = loadBytes(encode(markedPicture(), "BMP"));
    InitScreenFacts(saved);
    ASSERT_NE(adapted, nullptr);
    EXPECT_EQ(adapted->PixelFormat(), pf8bit);
    EXPECT_EQ(adapted->Palette().size(), 256u);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->Bitmap()->PixelFormat(), pf8bit);
    EXPECT_EQ(bmp->Bitmap()->Canvas()->Pixel(0, 3), clRed);  // red is one of the static colours
    EXPECT_EQ(AdaptBitmapToScreen(std::make_unique<TBitmap>(3, 3))->PixelFormat(), pfDevice);
}

namespace {

// A GIF whose one image of W x H lies at Left, Top on a 40 x 30 screen:
// colour bands with the first colour here and there (transparent with
// Transparent).
std::string placedFrameGif(int Left, int Top, int W, int H, bool Transparent) {
    giftest::Builder b;
    b.header(40, 30, kColors);
    if (Transparent) b.gce(0, 0, 0);
    giftest::Image im;
    im.left = Left;
    im.top = Top;
    im.width = W;
    im.height = H;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) im.pixels.push_back(uint8_t((x + y) % 5 == 0 ? 0 : 1 + (x / 2 + y) % 3));
    return b.image(im).trailer().bytes;
}

QImage pixelsOf(const TBitmap& b) { return b.Image().convertToFormat(QImage::Format_RGB32); }

// The screen drawn into a grey bitmap at X, Y and W x H, on screen or as printed.
QImage drawnOn(ThtImage& Image, int X, int Y, int W, int H, bool Printed) {
    TBitmap target(70, 60);
    target.Canvas()->Handle()->FillRect(TRect{0, 0, 70, 60}, RGB(128, 128, 128));
    if (Printed) Image.Print(target.Canvas(), X, Y, W, H, clWhite);
    else Image.Draw(target.Canvas(), X, Y, W, H);
    return pixelsOf(target);
}

}  // namespace

// A still GIF whose image covers part of its screen keeps that image at its
// own size, yet shows, prints and hands out exactly the whole screen it
// always did: black around the image, transparent there too where its mask
// (its transparency, or the colour of the lower-left pixel) says so.
TEST(Images, AStillGifWhoseImageCoversPartOfItsScreenShowsTheWholeScreen) {
    ThtImageCache cache;
    const struct {
        const char* name;
        int left, top, w, h;
        bool transparent;
        TTransparency asked;
    } cases[] = {
        {"inside", 7, 5, 12, 9, false, NotTransp},
        {"inside, masked by the lower-left pixel", 7, 5, 12, 9, false, LLCorner},
        {"over the lower-left pixel, masked by it", 0, 20, 12, 10, false, LLCorner},
        {"transparent", 7, 5, 12, 9, true, NotTransp},
        {"cut by the screen's edges", 33, 24, 12, 9, true, NotTransp},
        {"beyond the screen", 41, 3, 5, 5, false, LLCorner},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = placedFrameGif(c.left, c.top, c.w, c.h, c.transparent);
        // The whole screen as the animation's strip composes it, masked as a
        // picture of the screen's size is.
        bool still = false;
        const auto gif =
            TGIFImage::LoadGifFromBytes(still, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ASSERT_TRUE(still);
        auto screen = std::make_unique<TBitmap>();
        screen->Assign(gif->MaskedBitmap());
        std::unique_ptr<TBitmap> screenMask;
        TTransparency tr = c.asked;
        if (gif->Mask()) {
            screenMask = std::make_unique<TBitmap>();
            screenMask->Assign(gif->Mask());
            tr = TrGif;
        } else {
            screenMask = MakeTransparencyMask(screen.get(), false, 0);
        }
        ThtBitmapImage expected(screen.release(), screenMask.release(), tr, true, true);

        const ThtImagePtr img = loadBytes(bytes, c.asked);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->Transp, tr);
        EXPECT_EQ(img->Width(), 40);
        EXPECT_EQ(img->Height(), 30);
        // It holds its frame, not its screen, until it is drawn larger.
        EXPECT_LT(img->HeldBytes(), 40 * 30 * 3);
        for (const TTransparency drawnAs : {tr, NotTransp}) {
            img->Transp = expected.Transp = drawnAs;
            for (const bool printed : {false, true}) {
                EXPECT_EQ(drawnOn(*img, 5, 6, 40, 30, printed), drawnOn(expected, 5, 6, 40, 30, printed))
                    << "at its own size, printed " << printed << ", transparency " << drawnAs;
                EXPECT_EQ(drawnOn(*img, 3, 2, 63, 47, printed), drawnOn(expected, 3, 2, 63, 47, printed))
                    << "stretched, printed " << printed << ", transparency " << drawnAs;
            }
        }
        EXPECT_EQ(pixelsOf(*img->Bitmap()), pixelsOf(*expected.Bitmap()));
        ASSERT_NE(img->Mask(), nullptr);
        EXPECT_EQ(pixelsOf(*img->Mask()), pixelsOf(*expected.Mask()));
    }
}

// Drawn smaller than its screen, a still GIF costs its frame: no bitmap of
// the screen is made on screen or on paper, and the rectangle shows the
// screen as a stretch of it would (black around the frame, or nothing where
// the GIF is transparent).
TEST(Images, AStillGifOfAHugeScreenDrawnSmallCostsItsFrame) {
    for (const bool transparent : {false, true}) {
        SCOPED_TRACE(transparent ? "transparent" : "opaque");
        ThtImageCache cache;
        giftest::Builder b;
        b.header(65535, 512, {0x1F2A6B, 0xF2D544});
        if (transparent) b.gce(0, 0, 0);
        b.image(giftest::solid(4, 4, 1));
        const ThtImagePtr img = loadBytes(b.trailer().bytes);
        ASSERT_NE(img, nullptr);
        cache.AddObject("gif", img);
        const TColor grey = RGB(128, 128, 128), frame = RGB(0xF2, 0xD5, 0x44);
        const TColor around = transparent ? grey : clBlack;
        const struct {
            int w, h;
            TColor first, next;  // the pixels at 0,0 and 1,0 of the drawing
        } sizes[] = {{600, 60, around, around}, {450, 3, around, around}, {16384, 128, frame, around}};
        for (const auto& z : sizes)
            for (const bool printed : {false, true}) {
                SCOPED_TRACE(std::to_string(z.w) + " x " + std::to_string(z.h) + (printed ? " printed" : ""));
                TBitmap target(40, 20);
                target.Canvas()->Handle()->FillRect(TRect{0, 0, 40, 20}, grey);
                if (printed) img->Print(target.Canvas(), 0, 0, z.w, z.h, clWhite);
                else img->Draw(target.Canvas(), 0, 0, z.w, z.h);
                EXPECT_EQ(target.Canvas()->Pixel(0, 0), z.first);
                EXPECT_EQ(target.Canvas()->Pixel(1, 0), z.next);
                EXPECT_EQ(target.Canvas()->Pixel(30, 1), z.h > 1 ? around : grey);
            }
        EXPECT_LT(cache.Memory()->Peak(), 1024);
    }
}

// A transparent GIF whose only frame lies wholly outside its screen shows
// nothing, as a browser shows it, at its size and stretched, on screen and
// on paper; an opaque one shows its black screen as it always did.
TEST(Images, AGifWhoseOnlyFrameLiesOffItsScreenShowsItsScreenOnly) {
    ThtImageCache cache;
    for (const bool transparent : {true, false}) {
        giftest::Builder b;
        b.header(100, 80, kColors);
        if (transparent) b.gce(0, 0, 0);
        giftest::Image im = giftest::solid(4, 4, 1);
        im.left = 120;
        im.top = 10;
        const ThtImagePtr img = loadBytes(b.image(im).trailer().bytes);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->Transp, transparent ? TrGif : NotTransp);
        for (auto [w, h] : {std::pair{100, 80}, {30, 24}, {300, 240}})
            for (const bool printed : {false, true}) {
                const QImage drawn = drawnOn(*img, 5, 6, w, h, printed);
                const QRgb want = transparent ? qRgb(128, 128, 128) : qRgb(0, 0, 0);
                EXPECT_EQ(drawn.pixel(5 + std::min(w, 60) / 2, 6 + std::min(h, 50) / 2), want)
                    << transparent << " " << w << " x " << h << " printed " << printed;
                EXPECT_EQ(drawn.pixel(2, 2), qRgb(128, 128, 128));
            }
    }
}

namespace {

// A photograph-like picture of W x H (with Alpha, fading at its edges).
QImage photo(int W, int H, bool Alpha) {
    QImage img(W, H, QImage::Format_ARGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int a = Alpha ? std::min(255, std::min({x, y, W - 1 - x, H - 1 - y}) * 12) : 255;
            img.setPixel(x, y, qRgba((x * 7 + y) & 255, (y * 5) & 255, ((x ^ y) * 3) & 255, a));
        }
    return img;
}

}  // namespace

// A picture drawn smaller than its own size holds a drawing at that size,
// made from its file, and shows exactly the pixels a drawing of the whole
// picture shows (wherever it stands and whatever clips it); drawn at its
// own size or larger it is drawn from the picture itself.
TEST(Images, APictureDrawnSmallHoldsItsDrawingAtThatSize) {
    ThtImageCache cache(64 * 1024);  // less than one picture at its own size
    const QImage opaque = photo(400, 300, false);
    giftest::Builder gif;
    {
        giftest::Palette p;
        for (uint32_t i = 0; i < 16; ++i) p.push_back(i * 0x0F1E2D);
        gif.header(400, 300, p);
        giftest::Image im;
        im.width = 400;
        im.height = 300;
        for (int i = 0; i < 400 * 300; ++i) im.pixels.push_back(uint8_t((i % 400 / 9 + i / 400 / 7) % 16));
        gif.image(im).trailer();
    }
    const struct {
        const char* name;
        std::string bytes;
        TTransparency tr;
    } cases[] = {
        {"PNG", encode(opaque, "PNG"), NotTransp},
        {"PNG with alpha", encode(photo(400, 300, true), "PNG"), NotTransp},
        {"JPEG", encode(opaque, "JPEG"), NotTransp},
        {"BMP", encode(opaque, "BMP"), NotTransp},
        {"BMP masked by its lower-left pixel", encode(opaque, "BMP"), LLCorner},
        {"GIF", gif.bytes, NotTransp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ThtImagePtr img = loadBytes(c.bytes, c.tr);
        ASSERT_NE(img, nullptr);
        cache.AddObject(c.name, img);
        // Drawn small, it holds what it shows: its own size is let go of.
        img->Draw(TBitmap(80, 60).Canvas(), 0, 0, 80, 60);
        EXPECT_LE(img->HeldBytes(), 80 * 60 * 4);
        EXPECT_LE(cache.Memory()->Held(), cache.Memory()->Limit());
        // The same picture without its file draws from its pixels alone.
        ThtImagePtr whole;
        if (dynamic_cast<ThtGdipImage*>(img.get())) {
            TMemoryStream s = streamOf(c.bytes);
            whole = std::make_shared<ThtGdipImage>(std::make_unique<ThtGpImage>(s));
        } else {
            auto bitmap = std::make_unique<TBitmap>();
            bitmap->Assign(img->Bitmap());
            auto mask = std::make_unique<TBitmap>();
            if (img->Mask()) mask->Assign(img->Mask());
            whole =
                std::make_shared<ThtBitmapImage>(bitmap.release(), img->Mask() ? mask.release() : nullptr, img->Transp);
        }
        // Places whole in the target, cut by its edge or by a clip, of many sizes.
        std::vector<TRect> places = {{0, 0, 80, 60}, {7, 5, 87, 65}, {-9, 3, 114, 80}, {2, 1, 402, 301}};
        for (int k = 0; k < 16; ++k) places.push_back({k, k / 3, k + 61 + k, k / 3 + 47 + k * 2});
        for (const TRect& at : places) {
            for (const bool clipped : {false, true}) {
                auto drawn = [&](ThtImage& I) {
                    TBitmap target(100, 80);
                    target.Canvas()->Handle()->FillRect(TRect{0, 0, 100, 80}, RGB(20, 90, 160));
                    if (clipped) target.Canvas()->Handle()->IntersectClipRect(30, 10, 70, 50);
                    I.Draw(target.Canvas(), at.Left, at.Top, at.Width(), at.Height());
                    return pixelsOf(target);
                };
                EXPECT_EQ(drawn(*img), drawn(*whole))
                    << at.Left << "," << at.Top << " " << at.Width() << " x " << at.Height() << " " << clipped;
            }
        }
    }
}

// A still GIF whose data reach only its first rows costs those rows: the
// rows below are its first colour, as a decoded image has them, drawn
// without a bitmap of their size, on screen and on paper, at its size or
// stretched, exactly as a bitmap of the whole screen shows them.
TEST(Images, AGifWhoseDataFillFewRowsCostsThoseRows) {
    ThtImageCache cache;
    auto gifOf = [](int W, int H, int Transparent) {
        giftest::Builder b;
        b.header(W, H, {0x00FF00, 0xFF0000, 0x0000FF});
        if (Transparent >= 0) b.gce(0, 0, Transparent);
        giftest::Image im;
        im.width = W;
        im.height = H;
        im.rawData = "\x4c\x01";  // clear and one pixel of index 1: the decoder fills the rest
        return b.image(im).trailer().bytes;
    };
    for (const int transparent : {-1, 0, 2}) {
        SCOPED_TRACE("transparent index " + std::to_string(transparent));
        const std::string small = gifOf(30, 40, transparent);
        const ThtImagePtr img = loadBytes(small, LLCorner);
        ASSERT_NE(img, nullptr);
        // The whole screen as a bitmap, as the picture was before.
        bool still = false;
        const auto gif =
            TGIFImage::LoadGifFromBytes(still, reinterpret_cast<const uint8_t*>(small.data()), small.size());
        auto screen = std::make_unique<TBitmap>(), screenMask = std::make_unique<TBitmap>();
        screen->Assign(gif->MaskedBitmap());
        if (gif->Mask()) screenMask->Assign(gif->Mask());
        else screenMask = MakeTransparencyMask(screen.get(), false, 0);
        ThtBitmapImage expected(screen.release(), screenMask.release(), img->Transp);
        for (const bool printed : {false, true}) {
            EXPECT_EQ(drawnOn(*img, 5, 6, 30, 40, printed), drawnOn(expected, 5, 6, 30, 40, printed)) << printed;
            EXPECT_EQ(drawnOn(*img, 3, 2, 60, 80, printed), drawnOn(expected, 3, 2, 60, 80, printed)) << printed;
        }
        EXPECT_EQ(pixelsOf(*img->Bitmap()), pixelsOf(*expected.Bitmap()));
        EXPECT_EQ(pixelsOf(*img->Mask()), pixelsOf(*expected.Mask()));
    }
    // 2693 x 16636 declared, one row reached: that row and no more is held.
    const ThtImagePtr huge = loadBytes(gifOf(2693, 16636, -1));
    ASSERT_NE(huge, nullptr);
    cache.AddObject("huge", huge);
    const QImage drawn = drawnOn(*huge, 0, 0, 2693, 16636, false);
    EXPECT_EQ(drawn.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(drawn.pixel(1, 0), qRgb(0, 255, 0));
    EXPECT_EQ(drawn.pixel(30, 40), qRgb(0, 255, 0));
    EXPECT_LT(cache.Memory()->Peak(), 64 * 1024);
}
