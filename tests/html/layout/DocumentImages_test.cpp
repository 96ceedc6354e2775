// How the document finds its pictures (the cache, the application's
// handlers with their wait and error answers, data addresses, files), how a
// picture that comes later reaches every object waiting for it, the page's
// background and its animation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeSections.h"
#include "GifBuilder.h"
#include "ImageFiles.h"
#include "html/layout/DataImages.h"
#include "html/layout/ImageSentinels.h"
#include "html/layout/SizeableObjs.h"
#include "html/text/HtmlText.h"
#include "support/TempDir.h"

namespace {

using namespace modeltest;

class DocumentImagesTest : public RecordingScreenTest {};

// A 3 x 2 solid picture in PNG form, used wherever a test needs readable picture bytes.
std::string pngBytes(uint32_t argb = 0xFF0000FF) { return imagetest::encode(imagetest::solidImage(3, 2, argb), "PNG"); }

// Plain Base64 with padding. Each three bytes form a 24-bit n that is split into four 6-bit
// indexes. A missing last byte or two turns into '='; for example, "M" (0x4D) gives n = 0x4D0000,
// indexes 19 and 16, and so "TQ==".
std::u16string base64Of(const std::string& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::u16string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The uint8_t cast keeps bytes above 127 in a signed char from spreading their sign bit
        // into n.
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) n |= uint8_t(bytes[i + 2]);
        out += char16_t(alphabet[(n >> 18) & 63]);
        out += char16_t(alphabet[(n >> 12) & 63]);
        // The third character exists only when a second byte does, and the fourth only when a
        // third byte does.
        out += i + 1 < bytes.size() ? char16_t(alphabet[(n >> 6) & 63]) : u'=';
        out += i + 2 < bytes.size() ? char16_t(alphabet[n & 63]) : u'=';
    }
    return out;
}

// The viewer as far as pictures are concerned: file names are looked up in a folder.
class TFolderOwner : public ThtDocumentOwner {
public:
    // An owner that puts Folder and "/" in front of each file name and counts these expansions.
    // Its other answers do nothing, and it makes no frame viewer.
    explicit TFolderOwner(std::string AFolder) : Folder(std::move(AFolder)) {}
    TObject* SenderObject() override { return nullptr; }
    std::u16string HtmlExpandFilename(std::u16string_view Filename) override {
        ++Expansions;
        return htmltext::fromUtf8(Folder + "/") + std::u16string(Filename);
    }
    bool ShowFocusRect() override { return false; }
    void ControlMouseMove(TObject*, TShiftState, int, int) override {}
    void htProgress(int32_t) override {}
    void FollowLinkByKey(const TUrlTarget&) override {}
    void ViewerKeyDown(uint16_t&, TShiftState) override {}
    std::unique_ptr<ThtFrameViewer> CreateIFrameControl() override { return nullptr; }
    TStyleElements StyleElements() override { return AllStyleElements; }
    bool UseQuirksMode() override { return false; }
    std::string Folder;
    int Expansions = 0;
};

// A document with an image cache, a folder of picture files and handlers
// whose answers a test chooses.
struct ImageDoc : TDocFixture {
    // Every ImageDoc starts with an empty image cache of its own and writes file.png into its
    // temporary folder.
    ImageDoc() {
        doc->ImageCache = std::make_shared<ThtImageCache>();
        zrxtest::writeFile(folder.file("file.png"), pngBytes());
    }
    // The bitmap handler logs "bitmap <src>" and answers Answer. A Colour other than -1 becomes
    // the transparent colour; -1 leaves the colour out-parameter untouched. The gotten-bitmap
    // handler only logs.
    void handleBitmaps(TBitmap* Answer, TColor Colour = -1) {
        doc->GetBitmap = [this, Answer, Colour](TObject*, const std::u16string& src, TBitmap*& bmp, TColor& c) {
            calls.push_back("bitmap " + htmltext::toUtf8(src));
            bmp = Answer;
            if (Colour != -1) c = Colour;
        };
        doc->GottenBitmap = [this](TObject*, const std::u16string&, TBitmap*&, TColor&) {
            calls.push_back("gotten bitmap");
        };
    }
    // Same as handleBitmaps, for the stream handlers: it logs each request and answers Answer.
    void handleStreams(TStream* Answer) {
        doc->GetImage = [this, Answer](TObject*, const std::u16string& src, TStream*& s) {
            calls.push_back("stream " + htmltext::toUtf8(src));
            s = Answer;
        };
        doc->GottenImage = [this](TObject*, const std::u16string&, TStream*&) { calls.push_back("gotten stream"); };
    }
    ThtImagePtr get(std::u16string_view name, TTransparency& tr, bool& fromCache, bool& delay) {
        return doc->GetTheImage(name, tr, fromCache, delay);
    }
    // folder is declared before owner, so its path exists by the time owner copies folder.str().
    zrxtest::TempDir folder;
    TFolderOwner owner{folder.str()};
    std::vector<std::string> calls;
};

// The bitmap handler is asked first. WaitBitmap means wait, and the stream handler is then not
// asked. ErrorBitmap passes on to the stream handler, where WaitStream means wait and ErrorStream
// passes on to the file. A picture is cached only when one is found.
TEST_F(DocumentImagesTest, PicturesAreLookedUpInOrderAndTheHandlersCanSayWaitOrNone) {
    TBitmap handed(4, 4);
    const std::string png = pngBytes();
    TMemoryStream stream(png.data(), png.size());
    const struct {
        const char* what;
        TBitmap* bitmap;  // the bitmap handler's answer (null: no bitmap handler)
        TStream* image;   // the stream handler's answer (null: no stream handler)
        bool found, delay;
        std::vector<std::string> calls;
    } cases[] = {
        {"a bitmap", &handed, nullptr, true, false, {"bitmap file.png", "gotten bitmap"}},
        {"the bitmap comes later", WaitBitmap(), &stream, false, true, {"bitmap file.png", "gotten bitmap"}},
        {"no bitmap, a stream",
         ErrorBitmap(),
         &stream,
         true,
         false,
         {"bitmap file.png", "gotten bitmap", "stream file.png", "gotten stream"}},
        {"the stream comes later", nullptr, WaitStream(), false, true, {"stream file.png", "gotten stream"}},
        {"no stream: the file", nullptr, ErrorStream(), true, false, {"stream file.png", "gotten stream"}},
        {"no handlers: the file", nullptr, nullptr, true, false, {}},
    };
    for (const auto& c : cases) {
        ImageDoc fx;
        // The owner turns file.png into a path in the folder. It is unset before fx ends, because
        // fx's own members, owner among them, are destroyed before its base's document.
        fx.doc->TheOwner = &fx.owner;
        if (c.bitmap) fx.handleBitmaps(c.bitmap);
        if (c.image) fx.handleStreams(c.image);
        // The one stream is shared by all the cases, so it is rewound after any earlier case has
        // read it.
        stream.SetPosition(0);
        TTransparency tr = NotTransp;
        // fromCache starts true, so the expectation below shows that the lookup itself sets it to
        // false.
        bool fromCache = true, delay = false;
        ThtImagePtr image = fx.get(u"file.png", tr, fromCache, delay);
        EXPECT_EQ(image != nullptr, c.found) << c.what;
        EXPECT_EQ(delay, c.delay) << c.what;
        EXPECT_FALSE(fromCache) << c.what;
        EXPECT_EQ(fx.calls, c.calls) << c.what;
        EXPECT_EQ(fx.doc->ImageCache->Count(), c.found ? 1 : 0) << c.what;
        fx.doc->TheOwner = nullptr;
    }
    // A bitmap with a transparent colour makes a picture transparent by that colour.
    ImageDoc fx;
    // The handed bitmap comes with clRed as its transparent colour.
    fx.handleBitmaps(&handed, clRed);
    TTransparency tr = NotTransp;
    bool fromCache = false, delay = false;
    ASSERT_NE(fx.get(u"x", tr, fromCache, delay), nullptr);
    EXPECT_EQ(tr, TrGif);
    // The handler's bitmap stays the handler's.
    EXPECT_EQ(handed.Width(), 4);
}

// "  Pic.png " is stored as "PIC.PNG", so a later "PIC.png" is served from the cache as the same
// picture, with no handler called.
TEST_F(DocumentImagesTest, TheCacheKeyIsTheTrimmedNameInCapitals) {
    ImageDoc fx;
    // The bitmap handler answers nothing, so the picture has to come from the stream handler.
    fx.handleBitmaps(nullptr);
    const std::string png = pngBytes();
    TMemoryStream stream(png.data(), png.size());
    fx.handleStreams(&stream);
    TTransparency tr = NotTransp;
    bool fromCache = false, delay = false;
    ThtImagePtr first = fx.get(u"  Pic.png ", tr, fromCache, delay);
    ASSERT_NE(first, nullptr);
    EXPECT_GE(fx.doc->ImageCache->IndexOf("PIC.PNG"), 0);
    fx.calls.clear();
    ThtImagePtr again = fx.get(u"PIC.png", tr, fromCache, delay);
    EXPECT_TRUE(fromCache);
    EXPECT_EQ(again, first);
    EXPECT_TRUE(fx.calls.empty());
    // Trimming drops the leading space and the tab but keeps the space inside the name.
    EXPECT_EQ(ImageKey(u" a b.png\t"), u"A B.PNG");
}

// Only the lower-case "data:" prefix with a ";base64," marker counts as a data address. Encoded
// line feeds are accepted and the media type may be empty. Bad characters or a length cut short
// mean no picture.
TEST_F(DocumentImagesTest, DataAddressesCarryStrictBase64) {
    const std::u16string data = base64Of(pngBytes());
    std::u16string broken = data;
    // "%0A" is the encoded form of a line feed, put into the middle of the data.
    broken.insert(8, u"%0A");  // line feeds as pages write them
    const struct {
        const char* what;
        std::u16string address;
        bool found;
    } cases[] = {
        {"plain", u"data:image/png;base64," + data, true},
        {"with line feeds", u"data:image/png;base64," + broken, true},
        {"no type", u"data:image/;base64," + data, true},
        {"capital prefix is a name", u"DATA:IMAGE/PNG;BASE64," + data, false},
        {"bad Base64", u"data:image/png;base64,@@@@" + data, false},
        {"cut short", u"data:image/png;base64," + data.substr(0, data.size() - 1), false},
        {"no marker", u"data:image/png," + data, false},
    };
    for (const auto& c : cases) {
        ImageDoc fx;
        TTransparency tr = NotTransp;
        bool fromCache = false, delay = false;
        EXPECT_EQ(fx.get(c.address, tr, fromCache, delay) != nullptr, c.found) << c.what;
    }
    // The prefix test is case-sensitive: "Data:" is not a data address.
    EXPECT_FALSE(IsDataImageAddress(u"Data:image/png;base64,AAAA"));
}

// Every picture of a page is shown, however much the pictures before it
// hold: what they hold decoded stays within the image cache's limit, the
// pictures used least recently letting go of theirs. A tiny GIF declaring a
// huge screen holds its one frame and takes nothing from the pictures after
// it; a picture let go of is decoded again when it is drawn again, the same.
TEST_F(DocumentImagesTest, EveryPictureOfAPageIsShownWithinTheCachesMemory) {
    ImageDoc fx;
    // 3 x 200 x 150 x 4 = 360000 bytes, room for three of the 4-byte-per-pixel pictures below.
    const int64_t limit = 3 * 200 * 150 * 4;  // three of the pictures below at their own size
    fx.doc->ImageCache = std::make_shared<ThtImageCache>(limit);
    const ThtPictureMemory& memory = *fx.doc->ImageCache->Memory();
    // A different 24-bit colour for each index, so each picture can be told apart by a pixel.
    auto colour = [](uint32_t i) { return (i * 0x1F3D5Bu) & 0xFFFFFFu; };
    std::vector<std::u16string> names;
    giftest::Builder tiny;
    // A 1 x 1 frame on a declared screen of 65535 x 512.
    tiny.header(65535, 512, {0x102030, 0x405060}).image(giftest::solid(1, 1, 1)).trailer();
    names.push_back(u"data:image/gif;base64," + base64Of(tiny.bytes));
    for (uint32_t i = 0; i < 8; ++i)
        names.push_back(u"data:image/png;base64," +
                        base64Of(imagetest::encode(imagetest::solidImage(200, 150, 0xFF000000 | colour(i)), "PNG")));
    std::vector<ThtImagePtr> shown;
    for (const std::u16string& name : names) {
        TTransparency tr = NotTransp;
        bool fromCache = false, delay = false;
        shown.push_back(fx.get(name, tr, fromCache, delay));
        ASSERT_NE(shown.back(), nullptr) << shown.size();
        // After every load the bytes held stay within the limit.
        EXPECT_LE(memory.Held(), limit) << shown.size();
    }
    // Well under 1024 bytes: what is held is sized by the 1 x 1 frame, not by the 65535 x 512
    // screen.
    EXPECT_LT(shown.front()->HeldBytes(), 1024) << "a 1 x 1 frame, not its screen";
    EXPECT_GT(memory.Drops(), 0);
    // The last pictures, not drawn yet, let go of their pixels; drawn they show them.
    auto rgb = [](uint32_t c) { return RGB(int(c >> 16) & 255, int(c >> 8) & 255, int(c) & 255); };
    const int64_t remakes = memory.Remakes();
    TBitmap target(200, 150);
    // shown[0] is the GIF, so shown[i] is the PNG made with colour(i - 1). Drawing the last one
    // decodes it once more, and it shows colour(7).
    shown[8]->Draw(target.Canvas(), 0, 0, 200, 150);
    EXPECT_EQ(memory.Remakes(), remakes + 1);
    EXPECT_EQ(target.Canvas()->Pixel(100, 75), rgb(colour(7)));
    // shown[1] shows colour(0) again, while the bytes held stay within the limit.
    shown[1]->Draw(target.Canvas(), 0, 0, 200, 150);
    EXPECT_EQ(target.Canvas()->Pixel(100, 75), rgb(colour(0)));
    EXPECT_LE(memory.Held(), limit);
    // The next page starts from the same memory, with nothing refused.
    fx.doc->Clear();
    TTransparency tr = NotTransp;
    bool fromCache = false, delay = false;
    // After Clear a picture of the earlier page is still accepted.
    EXPECT_NE(fx.get(names[3], tr, fromCache, delay), nullptr);
}

// Padding must finish a group of four, must come only at the end and must be followed by nothing.
// Line breaks are skipped and the empty text decodes to nothing. Unused low bits must be zero: in
// "TR==" the R (17) leaves bits 0001 behind the one decoded byte, and in "TWF=" the F (5) leaves
// 01.
TEST_F(DocumentImagesTest, Base64IsDecodedStrictly) {
    const struct {
        const char16_t* text;
        bool ok;
        std::string bytes;
    } cases[] = {
        {u"TWFu", true, "Man"},   {u"TWE=", true, "Ma"}, {u"TQ==", true, "M"}, {u"TW\nFu\r\n", true, "Man"},
        {u"", true, ""},          {u"TQ=", false, ""},   {u"T===", false, ""}, {u"TW=u", false, ""},
        {u"TQ==TWFu", false, ""}, {u"TWF", false, ""},   {u"TW u", false, ""}, {u"TW-u", false, ""},
        {u"TR==", false, ""},     {u"TWF=", false, ""},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes;
        EXPECT_EQ(DecodeBase64Strict(c.text, bytes), c.ok) << htmltext::toUtf8(c.text);
        if (c.ok) {
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes) << htmltext::toUtf8(c.text);
        }
    }
}

// An image object that waits for its picture and says what it was given.
class TWaitingImage : public TImageObj {
public:
    // Records each name it is served with, " ok" or " error" after it, answers WantsReformat, runs
    // OnServed if it is set, and returns true.
    TWaitingImage(TCellBasic* Parent, bool AReformat) : TImageObj(Parent, u"late.png"), WantsReformat(AReformat) {}
    bool InsertImage(std::u16string_view UName, bool Error, bool& Reformat) override {
        Served.push_back(std::u16string(UName) + (Error ? u" error" : u" ok"));
        Reformat = WantsReformat;
        if (OnServed) OnServed();
        return true;
    }
    bool WantsReformat;
    std::vector<std::u16string> Served;
    std::function<void()> OnServed;
};

// Good bytes and unreadable bytes alike are handed to every waiter under the key, here the trimmed
// capitals "LATE.PNG". Only good bytes are cached.
TEST_F(DocumentImagesTest, APictureThatComesLaterServesEveryWaiter) {
    for (const bool good : {true, false}) {
        ImageDoc fx;
        TWaitingImage quiet(fx.doc.get(), false), growing(fx.doc.get(), true), other(fx.doc.get(), true);
        // quiet answers no reformat and growing answers yes, and the result below is true: one
        // waiter's yes is enough here.
        fx.doc->MissingImages = {{u"LATE.PNG", &quiet}, {u"ELSE.PNG", &other}, {u"LATE.PNG", &growing}};
        const std::string bytes = good ? pngBytes() : std::string("not a picture");
        TMemoryStream stream(bytes.data(), bytes.size());
        bool reformat = false;
        fx.doc->InsertImage(u" late.PNG ", &stream, reformat);
        const std::u16string want = good ? u"LATE.PNG ok" : u"LATE.PNG error";
        EXPECT_EQ(quiet.Served, std::vector<std::u16string>{want});
        EXPECT_EQ(growing.Served, std::vector<std::u16string>{want});
        EXPECT_TRUE(other.Served.empty());
        EXPECT_TRUE(reformat);
        // Only the waiter under the other name is left in the list.
        ASSERT_EQ(fx.doc->MissingImages.size(), 1u);
        EXPECT_EQ(fx.doc->MissingImages[0].Image, &other);
        EXPECT_EQ(fx.doc->ImageCache->IndexOf("LATE.PNG") >= 0, good);
        // Emptied before the waiting images on the stack are destroyed.
        fx.doc->MissingImages.clear();
    }
}

// The waiter adds itself back to the list while it is served. It is served once, and its new entry
// stays for the next picture.
TEST_F(DocumentImagesTest, AWaiterThatAsksAgainWaitsForTheNextPicture) {
    ImageDoc fx;
    TWaitingImage again(fx.doc.get(), false);
    again.OnServed = [&] { fx.doc->MissingImages.push_back({u"LATE.PNG", &again}); };
    fx.doc->MissingImages = {{u"LATE.PNG", &again}};
    TBitmap* bitmap = new TBitmap(2, 2);
    bool reformat = true;
    // The bitmap is handed over with its ownership; -1 and NotTransp give it no transparent
    // colour.
    fx.doc->InsertImage(u"late.png", bitmap, -1, NotTransp, true, reformat);
    EXPECT_EQ(again.Served.size(), 1u);
    // reformat started true and comes back false, the only waiter's answer.
    EXPECT_FALSE(reformat);
    EXPECT_EQ(fx.doc->MissingImages.size(), 1u);
    fx.doc->MissingImages.clear();
}

// With no waiter the picture is not cached and reformat is set to false.
TEST_F(DocumentImagesTest, APictureNobodyWaitsForIsLeftAlone) {
    ImageDoc fx;
    const std::string bytes = pngBytes();
    TMemoryStream stream(bytes.data(), bytes.size());
    bool reformat = true;
    fx.doc->InsertImage(u"nobody.png", &stream, reformat);
    EXPECT_FALSE(reformat);
    EXPECT_EQ(fx.doc->ImageCache->Count(), 0);
    // A bitmap handed over with its ownership is freed (the sanitizer build sees a leak otherwise).
    fx.doc->InsertImage(u"nobody.png", new TBitmap(2, 2), -1, NotTransp, true, reformat);
    EXPECT_EQ(fx.doc->ImageCache->Count(), 0);
}

// The name is expanded once and the handler is asked under the expanded name. While it waits, the
// background is listed as missing under the key, with a null image, and a second
// GetBackgroundBitmap asks nothing more.
TEST_F(DocumentImagesTest, TheBackgroundIsLookedUpOnceAndExpandedOnce) {
    ImageDoc fx;
    int expansions = 0;
    fx.doc->ExpandName = [&](TObject*, const std::u16string& src, std::u16string& out) {
        ++expansions;
        out = u"http://host/" + src;
    };
    fx.handleBitmaps(WaitBitmap());
    fx.doc->SetBackgroundBitmap(u"bg.png", PtPositionRec{});
    fx.doc->GetBackgroundBitmap();
    fx.doc->GetBackgroundBitmap();
    EXPECT_EQ(fx.calls, (std::vector<std::string>{"bitmap http://host/bg.png", "gotten bitmap"}));
    ASSERT_EQ(fx.doc->MissingImages.size(), 1u);
    EXPECT_EQ(fx.doc->MissingImages[0].Name, u"HTTP://HOST/BG.PNG");
    EXPECT_EQ(fx.doc->MissingImages[0].Image, nullptr);
    EXPECT_EQ(fx.doc->BackgroundImage, nullptr);

    // The picture arrives under the name the handler was asked for.
    bool reformat = false;
    // Served under the expanded name, the bitmap becomes the background, while BitmapName keeps
    // the name as written.
    fx.doc->InsertImage(u"http://host/bg.png", new TBitmap(3, 3), -1, NotTransp, true, reformat);
    ASSERT_NE(fx.doc->BackgroundImage, nullptr);
    EXPECT_EQ(fx.doc->BackgroundImage->Width(), 3);
    EXPECT_EQ(fx.doc->BitmapName, u"bg.png");
    EXPECT_EQ(expansions, 1);
    EXPECT_EQ(fx.calls.size(), 2u);

    // With pictures off the background is never asked for.
    ImageDoc off;
    off.handleBitmaps(WaitBitmap());
    // With ShowImages false the background handler is never called.
    off.doc->ShowImages = false;
    off.doc->SetBackgroundBitmap(u"bg.png", PtPositionRec{});
    off.doc->GetBackgroundBitmap();
    EXPECT_TRUE(off.calls.empty());
}

// A clock that tests move by hand.
struct FakeGifClock {
    uint32_t now = 1000;
    TGifClock old;
    FakeGifClock() : old(SetGifClock([this] { return now; })) {}
    ~FakeGifClock() { SetGifClock(old); }
};

TEST_F(DocumentImagesTest, AnAnimatedBackgroundRepaintsThePageWhenItsFrameChanges) {
    FakeGifClock clock;
    ImageDoc fx;
    using namespace giftest;
    const Palette colors = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    Builder b;
    // A 2 x 1 GIF that loops and has two frames, each one solid in a different palette colour.
    b.header(2, 1, colors).loop(0);
    b.gce(1, 10).image(solid(2, 1, 1));
    b.gce(1, 10).image(solid(2, 1, 2));
    TMemoryStream gif(b.bytes.data(), b.bytes.size());
    fx.handleStreams(&gif);
    fx.doc->SetBackgroundBitmap(u"anim.gif", PtPositionRec{});
    fx.doc->GetBackgroundBitmap();
    ASSERT_NE(std::dynamic_pointer_cast<ThtGifImage>(fx.doc->BackgroundImage), nullptr);
    ASSERT_EQ(fx.doc->AGifList.size(), 1u);

    addFake(fx.doc.get(), "text", 10);
    // Layout on the page leaves an enabled timer with the services.
    fx.layout();
    TFakeTimer* timer = fx.services->LastTimer;
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->Enabled());
    fx.doc->Draw(&fx.canvas, Rect(0, 0, 800, 600), 800, 0, 0, 0, 0);
    // Nothing has been invalidated yet, and the timer's interval is 40.
    timer->Fire();  // too early for the next frame
    EXPECT_EQ(fx.services->Invalidations, 0);
    EXPECT_EQ(timer->Interval(), 40u);
    // After the clock moves 200 ahead, the next firing invalidates the page once.
    clock.now += 200;
    timer->Fire();
    EXPECT_EQ(fx.services->Invalidations, 1);

    // Clear lets go of the background and its animation.
    fx.doc->Clear();
    EXPECT_EQ(fx.doc->BackgroundImage, nullptr);
    EXPECT_TRUE(fx.doc->AGifList.empty());
    EXPECT_EQ(fx.doc->Timer, nullptr);
}

}  // namespace
