// Enhanced and Windows metafiles as pictures: loading, drawing at their own
// size and stretched, their bitmaps and mask, and damaged files.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "html/layout/Images.h"
#include "html/layout/MetafileFiles.h"
#include "platform/framework/Controls.h"

namespace {

using namespace metafiletest;

TColor at(TBitmap& B, int X, int Y) { return B.Canvas()->Pixel(X, Y); }

int red(TColor c) { return int(c) & 255; }
int green(TColor c) { return (int(c) >> 8) & 255; }
int blue(TColor c) { return (int(c) >> 16) & 255; }
bool reddish(TColor c) { return red(c) > 200 && green(c) < 60 && blue(c) < 60; }
bool dark(TColor c) { return red(c) < 128 && green(c) < 128 && blue(c) < 128; }

// Dark pixels in the band where the line of text is, scaled by S.
int textPixels(TBitmap& B, int S, TColor Background) {
    int n = 0;
    for (int y = 34 * S; y < 48 * S && y < B.Height(); ++y)
        for (int x = 10 * S; x < 90 * S && x < B.Width(); ++x) n += at(B, x, y) != Background && dark(at(B, x, y));
    return n;
}

ThtImagePtr load(const std::string& Bytes, int64_t MaxPixels = MaxMetafilePixels) {
    TMemoryStream s(Bytes.data(), Bytes.size());
    return LoadImageByContent(&s, NotTransp, MaxPixels);
}

struct Kind {
    const char* name;
    std::string bytes;
};

std::vector<Kind> kinds() { return {{"EMF", emf()}, {"placeable WMF", wmf(true)}}; }

uint32_t get32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(s[at + size_t(i)]);
    return v;
}

// The EMF with its header grown by a description of `units` UTF-16 units.
std::string withDescription(std::string e, const std::u16string& units) {
    Bytes d;
    for (char16_t c : units) d.u16(uint16_t(c));
    while (d.s.size() % 4) d.u8(0);
    const uint32_t header = get32(e, 4);
    e.insert(header, d.s);
    put32(e, 4, header + uint32_t(d.s.size()));
    put32(e, 48, uint32_t(e.size()));
    put32(e, 60, uint32_t(units.size()));
    put32(e, 64, header);
    return e;
}

// The options of the EMF's text record (EXTTEXTOUTW) set to `options`.
std::string withTextOptions(std::string e, uint32_t options) {
    for (size_t at = 0; at + 8 <= e.size(); at += get32(e, at + 4))
        if (get32(e, at) == 84) put32(e, at + 52, options);
    return e;
}

TEST(MetafileImages, LoadAndDrawAtTheirOwnSizeAndStretched) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        ThtImagePtr img = load(k.bytes);
        ASSERT_NE(img, nullptr);
        ASSERT_NE(dynamic_cast<ThtMetafileImage*>(img.get()), nullptr);
        EXPECT_NE(dynamic_cast<ThtMetaFile*>(img->GetImageObject()), nullptr);
        EXPECT_EQ(img->Width(), kWidth);
        EXPECT_EQ(img->Height(), kHeight);
        EXPECT_EQ(img->Transp, NotTransp);
        for (int scale : {1, 2}) {
            SCOPED_TRACE(scale);
            TBitmap target(kWidth * 2 + 20, kHeight * 2 + 20);
            target.Canvas()->Brush()->SetColor(clWhite);
            target.Canvas()->FillRect(TRect{0, 0, target.Width(), target.Height()});
            img->Draw(target.Canvas(), 10, 10, kWidth * scale, kHeight * scale);
            // The rectangle's inside, its frame, and the paper around it.
            EXPECT_TRUE(reddish(at(target, 10 + 30 * scale, 10 + 15 * scale)));
            EXPECT_TRUE(dark(at(target, 10 + 10 * scale, 10 + 15 * scale)));
            EXPECT_EQ(at(target, 10 + 80 * scale, 10 + 15 * scale), clWhite);
            EXPECT_EQ(at(target, 5, 5), clWhite);  // nothing outside the rectangle drawn into
            // The text below the rectangle.
            TBitmap shifted(kWidth * scale, kHeight * scale);
            shifted.Canvas()->Brush()->SetColor(clWhite);
            shifted.Canvas()->FillRect(TRect{0, 0, shifted.Width(), shifted.Height()});
            img->Draw(shifted.Canvas(), 0, 0, kWidth * scale, kHeight * scale);
            EXPECT_GT(textPixels(shifted, scale, clWhite), 20 * scale * scale);
        }
    }
}

TEST(MetafileImages, BitmapOnBlackMaskAndWhiteBackground) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        ThtImagePtr img = load(k.bytes);
        ASSERT_NE(img, nullptr);
        TBitmap* bmp = img->Bitmap();
        TBitmap* mask = img->Mask();
        ASSERT_NE(bmp, nullptr);
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(bmp, img->Bitmap());  // made once
        EXPECT_EQ(bmp->Width(), kWidth);
        EXPECT_EQ(mask->Height(), kHeight);
        // Drawn on black; the mask white where the picture leaves its background.
        EXPECT_TRUE(reddish(at(*bmp, 30, 15)));
        EXPECT_EQ(at(*bmp, 80, 15), clBlack);
        EXPECT_EQ(at(*mask, 80, 15), clWhite);
        EXPECT_EQ(at(*mask, 30, 15), clBlack);
        EXPECT_EQ(at(*mask, 10, 15), clBlack);  // the frame
        TBitmap* white = dynamic_cast<ThtMetaFile*>(img->GetImageObject())->WhiteBGBitmap();
        ASSERT_NE(white, nullptr);
        EXPECT_EQ(at(*white, 80, 15), clWhite);
        EXPECT_TRUE(reddish(at(*white, 30, 15)));
        EXPECT_GT(textPixels(*white, 1, clWhite), 20);
    }
}

TEST(MetafileImages, PrintingStretchesLikeDrawing) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        ThtImagePtr img = load(k.bytes);
        ASSERT_NE(img, nullptr);
        TBitmap target(300, 150);
        target.Canvas()->Brush()->SetColor(clWhite);
        target.Canvas()->FillRect(TRect{0, 0, 300, 150});
        img->Print(target.Canvas(), 0, 0, 300, 150, clYellow);
        EXPECT_TRUE(reddish(at(target, 90, 45)));
        EXPECT_EQ(at(target, 240, 45), clWhite);  // the background colour is not used
        img->PrintTiled(target.Canvas(), 0, 0, 150, 50, 50, 25, clYellow);
        EXPECT_TRUE(reddish(at(target, 65, 10)));  // the second tile's rectangle
    }
}

// Without a placeable header the picture's size is that of what it draws.
TEST(MetafileImages, APlainWindowsMetafileTakesTheSizeOfWhatItDraws) {
    ThtImagePtr img = load(wmf(false));
    ASSERT_NE(img, nullptr);
    EXPECT_GT(img->Width(), 60);
    EXPECT_LE(img->Width(), 2 * kWidth);
    EXPECT_GT(img->Height(), 30);
    EXPECT_LE(img->Height(), 2 * kHeight);
    TBitmap* bmp = img->Bitmap();
    ASSERT_NE(bmp, nullptr);
    int redPixels = 0;
    for (int y = 0; y < bmp->Height(); ++y)
        for (int x = 0; x < bmp->Width(); ++x) redPixels += reddish(at(*bmp, x, y));
    EXPECT_GT(redPixels, 500);
}

// Each damage, on the file it applies to, gives no picture: the viewer shows
// the broken picture.
TEST(MetafileImages, DamagedAndHostileFilesLoadAsNothing) {
    const std::string e = emf(), w = wmf(true), plain = wmf(false);
    auto with = [](std::string s, const std::function<void(std::string&)>& change) {
        change(s);
        return s;
    };
    const size_t firstWmfRecord = 22 + 18;
    struct Case {
        const char* name;
        std::string bytes;
        int64_t maxPixels;
    } cases[] = {
        {"EMF cut short", e.substr(0, e.size() - 30), MaxMetafilePixels},
        {"EMF without its end record", e.substr(0, e.size() - 20), MaxMetafilePixels},
        {"EMF record of size 0", with(e, [](std::string& s) { put32(s, 108 + 4, 0); }), MaxMetafilePixels},
        {"EMF record past the end", with(e, [](std::string& s) { put32(s, 108 + 4, 0x7FFFFFF0); }), MaxMetafilePixels},
        {"EMF record size not a multiple of four", with(e, [](std::string& s) { put32(s, 108 + 4, 26); }),
         MaxMetafilePixels},
        {"EMF header size beyond the file", with(e, [](std::string& s) { put32(s, 4, 0xFFFFFFF0); }),
         MaxMetafilePixels},
        {"EMF frame of a kilometre", with(e, [](std::string& s) { put32(s, 32, 100000000); }), MaxMetafilePixels},
        {"EMF bounds of two billion pixels", with(e, [](std::string& s) { put32(s, 16, 0x7FFFFFFF); }),
         MaxMetafilePixels},
        {"EMF larger than what is left", e, kWidth * kHeight - 1},
        {"EMF bitmap of a billion pixels", emf(u"x", stretchDibits(40000, 30000, true)), MaxMetafilePixels},
        // The header's own offsets and lengths reach past it: the decoder
        // would read the description up to a zero beyond the file.
        {"EMF description at the file's end without a length",
         with(e, [](std::string& s) { put32(s, 64, uint32_t(s.size())); }), MaxMetafilePixels},
        {"EMF description past its header", with(e, [](std::string& s) { put32(s, 60, 4), put32(s, 64, 104); }),
         MaxMetafilePixels},
        {"EMF description longer than its header",
         with(withDescription(e, u"Picture"), [](std::string& s) { put32(s, 60, 0x40000000); }), MaxMetafilePixels},
        {"EMF description with a length and no place", with(e, [](std::string& s) { put32(s, 60, 2); }),
         MaxMetafilePixels},
        {"EMF description inside the fixed header",
         with(withDescription(e, u"Picture"), [](std::string& s) { put32(s, 64, 40); }), MaxMetafilePixels},
        {"EMF pixel format past its header", with(e, [](std::string& s) { put32(s, 88, 40), put32(s, 92, 100); }),
         MaxMetafilePixels},
        {"EMF pixel format shorter than one", with(e, [](std::string& s) { put32(s, 88, 4), put32(s, 92, 100); }),
         MaxMetafilePixels},
        {"EMF pixel format without a length", with(e, [](std::string& s) { put32(s, 92, 0xFFFFFF00); }),
         MaxMetafilePixels},
        {"WMF cut short", w.substr(0, w.size() - 10), MaxMetafilePixels},
        {"WMF without its end record", w.substr(0, w.size() - 6), MaxMetafilePixels},
        {"WMF record of size 0", with(w, [&](std::string& s) { put32(s, firstWmfRecord, 0); }), MaxMetafilePixels},
        {"WMF record past the end", with(w, [&](std::string& s) { put32(s, firstWmfRecord, 0x7FFFFFFF); }),
         MaxMetafilePixels},
        {"WMF of no units per inch", with(w, [](std::string& s) { put16(s, 14, 0); }), MaxMetafilePixels},
        {"WMF of a huge placeable box",
         with(w, [](std::string& s) { put16(s, 10, 32000), put16(s, 12, 32000), put16(s, 14, 1); }), MaxMetafilePixels},
        {"WMF larger than what is left", w, kWidth * kHeight - 1},
        {"plain WMF with a bad header size", with(plain, [](std::string& s) { put16(s, 2, 10); }), MaxMetafilePixels},
        {"text that is no metafile", std::string(200, 'x'), MaxMetafilePixels},
    };
    for (const Case& c : cases) EXPECT_EQ(load(c.bytes, c.maxPixels), nullptr) << c.name;
    // A bitmap of a sound size in the same record loads, and so does a
    // description inside the header.
    EXPECT_NE(load(emf(u"x", stretchDibits(4, 4, false))), nullptr);
    EXPECT_NE(load(withDescription(e, std::u16string(u"App\0Picture\0\0", 14))), nullptr);
}

// A font matched through fontconfig and held, as a program's font code
// holds its matches: shutting fontconfig down meanwhile aborts the process.
// (fontconfig is in the process already, under Qt and the EMF decoder.)
class HeldFontMatch {
public:
    HeldFontMatch() {
        FLib = dlopen("libfontconfig.so.1", RTLD_NOW);
        if (!FLib) return;
        using Parse = void* (*)(const unsigned char*);
        using Substitute = int (*)(void*, void*, int);
        using DefaultSubstitute = void (*)(void*);
        using Match = void* (*)(void*, void*, int*);
        auto parse = reinterpret_cast<Parse>(dlsym(FLib, "FcNameParse"));
        auto substitute = reinterpret_cast<Substitute>(dlsym(FLib, "FcConfigSubstitute"));
        auto defaults = reinterpret_cast<DefaultSubstitute>(dlsym(FLib, "FcDefaultSubstitute"));
        auto match = reinterpret_cast<Match>(dlsym(FLib, "FcFontMatch"));
        FDestroy = reinterpret_cast<void (*)(void*)>(dlsym(FLib, "FcPatternDestroy"));
        if (!parse || !substitute || !defaults || !match || !FDestroy) return;
        void* pattern = parse(reinterpret_cast<const unsigned char*>("DejaVu Sans"));
        if (!pattern) return;
        substitute(nullptr, pattern, 0);  // FcMatchPattern
        defaults(pattern);
        int result = 0;
        FMatch = match(nullptr, pattern, &result);
        FDestroy(pattern);
    }
    ~HeldFontMatch() {
        if (FMatch) FDestroy(FMatch);
        if (FLib) dlclose(FLib);
    }
    HeldFontMatch(const HeldFontMatch&) = delete;
    HeldFontMatch& operator=(const HeldFontMatch&) = delete;
    bool Held() const { return FMatch != nullptr; }

private:
    void* FLib = nullptr;
    void (*FDestroy)(void*) = nullptr;
    void* FMatch = nullptr;
};

// Text given as glyph indices is left out of the picture; the rest draws,
// the process goes on, and the program's own text still draws afterwards.
TEST(MetafileImages, GlyphIndexTextIsLeftOutAndNothingElse) {
    HeldFontMatch held;
    ASSERT_TRUE(held.Held());
    auto draw = [](const std::string& bytes, TBitmap& target) {
        ThtImagePtr img = load(bytes);
        ASSERT_NE(img, nullptr);
        target.SetSize(kWidth, kHeight);
        target.Canvas()->Brush()->SetColor(clWhite);
        target.Canvas()->FillRect(TRect{0, 0, kWidth, kHeight});
        img->Draw(target.Canvas(), 0, 0, kWidth, kHeight);
    };
    TBitmap plain, glyphs;
    draw(emf(), plain);  // fonts in use before the picture loads
    EXPECT_GT(textPixels(plain, 1, clWhite), 20);
    for (uint32_t options : {0x10u, 0x10u | 0x04u | 0x2000u}) {
        draw(withTextOptions(emf(u"\x24\x48\x4f\x57"), options), glyphs);
        EXPECT_TRUE(reddish(at(glyphs, 30, 15)));
        EXPECT_EQ(textPixels(glyphs, 1, clWhite), 0);
    }
    draw(emf(), plain);
    EXPECT_GT(textPixels(plain, 1, clWhite), 20);
}

// Every byte of the headers and first records set to each of a few values:
// a picture within bounds or none, never a crash.
TEST(MetafileImages, AnyDamagedHeaderByteLoadsWithinBoundsOrNot) {
    for (const Kind& k : kinds()) {
        for (size_t i = 0; i < std::min<size_t>(k.bytes.size(), 160); ++i) {
            for (uint8_t v : {uint8_t(0), uint8_t(0xFF)}) {
                std::string b = k.bytes;
                b[i] = char(v);
                ThtImagePtr img = load(b);
                if (!img) continue;
                EXPECT_LE(int64_t(img->Width()) * img->Height(), MaxMetafilePixels) << k.name << " " << i;
                TBitmap target(20, 20);
                img->Draw(target.Canvas(), 0, 0, 20, 20);
            }
        }
    }
}

}  // namespace
