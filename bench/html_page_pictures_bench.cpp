// Pages of pictures taken the way the page fuzz target takes every page:
// loaded into a viewer, laid out and painted at three widths, and a print
// copy recorded on printer pages (the first two sheets, or every sheet),
// beside a page of one line of text. The pictures: GIFs of a few dozen bytes
// declaring a 65535 × 512 canvas with one 1 × 1 frame (opaque, transparent
// around the frame, and stretched), a 5792 × 5792 picture of colour bands
// as a palette PNG and as a GIF, pages of real pictures (scanned sheets,
// photos, an album, a large picture before small ones, animations, a tiny
// GIF declaring a huge screen before others), BMPs that declare far more
// rows than their data hold, an animation of three tiny frames on a very
// tall screen, a small picture stretched two million pixels tall, and
// pictures with transparency over coloured cells. What
// such a page costs should follow what it shows, not what the file declares,
// and every picture a browser shows is shown. Also: an animation of two
// dots far apart on a huge screen drawn small, four times, and behind the
// page and a cell; a JPEG whose header declares far more than its data.
//
// "ms" is the time of the whole page. --memory prints, per page, the peak
// memory the page added and what it still held afterwards, each page in a
// process of its own. --held prints what the pictures of each page held
// decoded at most (as their image cache counts it), how often a picture let
// go of what it held and how often one decoded again. --grab DIR saves what
// each page painted and the sheets it printed (played onto bitmaps), to
// compare two builds' pixels.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_memory.h"
#include "bench/bench_run.h"
#include "GifBuilder.h"
#include "ImageFiles.h"
#include "html/layout/Images.h"
#include "html/text/Buffer.h"
#include "html/viewer/HtmlViewer.h"
#include "html/viewer/MetaFilePrinter.h"
#include "html/viewer/ViewerPrinting.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Graphics.h"

namespace {

using benchmemory::StatusKb;

constexpr int kSide = 5792;
const int kWidths[] = {900, 400, 120};
constexpr int kHeight = 300;

std::string PicturePage(const std::string& Bytes, const char* Mime) {
    const QByteArray b64 = QByteArray(Bytes.data(), qsizetype(Bytes.size())).toBase64();
    return "<html><body><p>Picture</p><img src=\"data:" + std::string(Mime) + ";base64," +
           std::string(b64.constData()) + "\"><p>End</p></body></html>";
}

// A 65535 × 512 canvas holding one pixel at its top left corner; with
// Transparent, the rest of the canvas is transparent.
std::string TinyFrameGif(bool Transparent) {
    giftest::Builder b;
    b.header(65535, 512, {0x1F2A6B, 0xF2D544});
    if (Transparent) b.gce(0, 0, 0);
    giftest::Image im;
    im.width = im.height = 1;
    im.pixels = {1};
    b.image(im);
    return b.trailer().bytes;
}

// Bands of 16 colours, 64 pixels wide, with a finer stripe every 7 rows.
int BandIndex(uint32_t X, uint32_t Y) { return int((X / 64 + Y / 64 + (Y % 7 == 0 ? 5 : 0)) % 16); }

std::vector<uint32_t> BandColours() {
    std::vector<uint32_t> c;
    for (uint32_t i = 0; i < 16; ++i) c.push_back(((i * 16) << 16) | ((255 - i * 12) << 8) | ((i * 37) & 255));
    return c;
}

std::string LargePng() { return imagetest::streamedPng(kSide, kSide, 8, 3, BandColours(), BandIndex); }

std::string LargeGif() {
    giftest::Palette palette;
    for (uint32_t c : BandColours()) palette.push_back(c);
    giftest::Builder b;
    b.header(kSide, kSide, palette);
    giftest::Image im;
    im.width = im.height = kSide;
    im.pixels.resize(size_t(kSide) * kSide);
    for (uint32_t y = 0; y < uint32_t(kSide); ++y)
        for (uint32_t x = 0; x < uint32_t(kSide); ++x) im.pixels[size_t(y) * kSide + x] = uint8_t(BandIndex(x, y));
    b.image(im);
    return b.trailer().bytes;
}

// A photograph-like picture: smooth colour gradients crossed by soft bands,
// different for each Seed, so that the JPEG is small yet has detail.
QImage PhotoImage(int W, int H, int Seed) {
    QImage img(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < W; ++x) {
            const int band = ((x + Seed * 97) / 37 + (y + Seed * 53) / 41) % 7;
            line[x] = qRgb((x * 255 / W + Seed * 40 + band * 9) & 255, (y * 255 / H + band * 17) & 255,
                           ((x + y) * 255 / (W + H) + Seed * 23) & 255);
        }
    }
    return img;
}

std::string Img(const std::string& Bytes, const char* Mime, const std::string& Attributes = "") {
    const QByteArray b64 = QByteArray(Bytes.data(), qsizetype(Bytes.size())).toBase64();
    return "<img src=\"data:" + std::string(Mime) + ";base64," + std::string(b64.constData()) + "\"" +
           (Attributes.empty() ? "" : " " + Attributes) + ">";
}

std::string Page(const std::string& Body) { return "<html><body><p>Pictures</p>" + Body + "<p>End</p></body></html>"; }

// Pictures of W x H in JPEG drawn at DW x DH, Count of them.
std::string PhotoPage(int Count, int W, int H, int DW, int DH) {
    std::string body;
    for (int i = 0; i < Count; ++i)
        body += Img(imagetest::encode(PhotoImage(W, H, i), "JPEG"), "image/jpeg",
                    "width=" + std::to_string(DW) + " height=" + std::to_string(DH));
    return Page(body);
}

// Small pictures after a first one: GIFs and PNGs of a few dozen pixels.
std::string SmallPictures(int Count) {
    std::string body;
    for (int i = 0; i < Count; ++i) {
        if (i % 2 == 0) {
            giftest::Builder b;
            b.header(24, 24, {0x2050A0, 0xE0C030, 0x30A050, 0xA03020});
            giftest::Image im;
            im.width = im.height = 24;
            for (int p = 0; p < 24 * 24; ++p) im.pixels.push_back(uint8_t((p / 24 / 6 + p % 24 / 6 + i) % 4));
            b.image(im);
            body += Img(b.trailer().bytes, "image/gif");
        } else {
            body += Img(imagetest::encode(PhotoImage(48, 32, i), "PNG"), "image/png");
        }
    }
    return body;
}

// An animation of Frames frames of W x H, each a different picture (and
// different for each Seed).
std::string Animation(int W, int H, int Frames, int Seed) {
    giftest::Palette palette;
    for (uint32_t c : BandColours()) palette.push_back(c);
    giftest::Builder b;
    b.header(W, H, palette).loop(0);
    for (int f = 0; f < Frames; ++f) {
        giftest::Image im;
        im.width = W;
        im.height = H;
        im.pixels.resize(size_t(W) * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                im.pixels[size_t(y) * W + x] = uint8_t(BandIndex(uint32_t(x + f * 8), uint32_t(y + Seed * 16)));
        b.gce(1, 5).image(im);
    }
    return b.trailer().bytes;
}

// An animation of three 1 x 1 frames on a 255 x 62976 screen: at its top,
// its middle and its bottom.
std::string TallScreenAnimation() {
    giftest::Builder b;
    b.header(255, 62976, {0x1F2A6B, 0xF2D544}).loop(0);
    for (int top : {0, 31000, 62975}) {
        giftest::Image im;
        im.top = top;
        im.left = top % 200;
        im.width = im.height = 1;
        im.pixels = {1};
        b.gce(1, 5).image(im);
    }
    return b.trailer().bytes;
}

void Put32(std::string& S, size_t At, uint32_t V) {
    for (int i = 0; i < 4; ++i) S[At + size_t(i)] = char((V >> (8 * i)) & 255);
}

// A 24-bit BMP whose header declares W x H and whose pixel data are Data bytes.
std::string BmpClaiming(int W, int H, size_t Data) {
    std::string bmp(54 + Data, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    Put32(bmp, 2, uint32_t(bmp.size()));
    Put32(bmp, 10, 54);
    Put32(bmp, 14, 40);
    Put32(bmp, 18, uint32_t(W));
    Put32(bmp, 22, uint32_t(H));
    bmp[26] = 1;
    bmp[28] = 24;
    for (size_t i = 54; i < bmp.size(); ++i) bmp[i] = char(i * 37);
    return bmp;
}

// An animation of two 1 x 1 images far apart on a screen of 8192 x 8192: at
// its top left and bottom right corners.
std::string FarDotsAnimation(bool Transparent) {
    giftest::Builder b;
    b.header(8192, 8192, {0x000000, 0xFFFFFF});
    for (int at : {0, 8191}) {
        giftest::Image im;
        im.left = im.top = at;
        im.width = im.height = 1;
        im.pixels = {1};
        b.gce(1, 5, Transparent ? 0 : -1).image(im);
    }
    return b.trailer().bytes;
}

// A JPEG of 32 x 32 whose frame header declares 8192 x 8192.
std::string JpegClaiming8192() {
    std::string jpeg = imagetest::encode(PhotoImage(32, 32, 0), "JPEG");
    for (size_t at = 2; at + 9 < jpeg.size(); ++at)
        if (uint8_t(jpeg[at]) == 0xFF && uint8_t(jpeg[at + 1]) == 0xC0) {
            jpeg[at + 5] = jpeg[at + 7] = char(0x20);
            jpeg[at + 6] = jpeg[at + 8] = 0;
            break;
        }
    return jpeg;
}

std::string Repeated(const std::string& Img, int Count) {
    std::string body;
    for (int i = 0; i < Count; ++i) body += Img;
    return body;
}

// A transparent GIF whose only frame lies wholly outside its 100 x 80 screen.
std::string FrameOutsideGif() {
    giftest::Builder b;
    b.header(100, 80, {0x000000, 0xFF0000});
    b.gce(0, 0, 0);
    giftest::Image im;
    im.left = 120;
    im.top = 10;
    im.width = im.height = 4;
    im.pixels.assign(16, 1);
    b.image(im);
    return b.trailer().bytes;
}

// A PNG of W x H with alpha: a ring of colour fading out to transparency.
std::string AlphaPng(int W, int H) {
    QImage img(W, H, QImage::Format_ARGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int a = std::abs((x + y) % 64 - 32) * 8;
            img.setPixelColor(x, y, QColor(40, 200, 60, std::min(a, 255)));
        }
    return imagetest::encode(img, "PNG");
}

struct PicturePageCase {
    std::string name;
    std::function<std::string()> make;
    int sheets;  // printed: the first two, or every one (0)
};

const std::vector<PicturePageCase>& Pages() {
    static const std::vector<PicturePageCase> pages = {
        {"text line", [] { return std::string("<html><body><p>Text</p></body></html>"); }, 2},
        {"GIF 65535 x 512 canvas, 1 x 1 frame", [] { return PicturePage(TinyFrameGif(false), "image/gif"); }, 2},
        {"GIF 65535 x 512 canvas, 1 x 1 frame, transparent",
         [] { return PicturePage(TinyFrameGif(true), "image/gif"); }, 2},
        {"PNG 5792 x 5792 palette, two sheets", [] { return PicturePage(LargePng(), "image/png"); }, 2},
        {"PNG 5792 x 5792 palette, every sheet", [] { return PicturePage(LargePng(), "image/png"); }, 0},
        {"GIF 5792 x 5792, two sheets", [] { return PicturePage(LargeGif(), "image/gif"); }, 2},
        {"GIF 5792 x 5792, every sheet", [] { return PicturePage(LargeGif(), "image/gif"); }, 0},
        // Pages of real pictures, each shown and printed.
        {"five A4 scans 2480 x 3508 at 760 x 1075", [] { return PhotoPage(5, 2480, 3508, 760, 1075); }, 0},
        {"three photos 4000 x 3000 at 380 x 285", [] { return PhotoPage(3, 4000, 3000, 380, 285); }, 0},
        {"album of 12 photos 2592 x 1944 at 200 x 150", [] { return PhotoPage(12, 2592, 1944, 200, 150); }, 0},
        {"PNG 6000 x 4000 at 600 x 400, then small pictures",
         [] {
             return Page(Img(imagetest::streamedPng(6000, 4000, 8, 3, BandColours(), BandIndex), "image/png",
                             "width=600 height=400") +
                         SmallPictures(8));
         },
         0},
        {"two animations 640 x 360 of 80 frames",
         [] {
             return Page(Img(Animation(640, 360, 80, 0), "image/gif") + Img(Animation(640, 360, 80, 1), "image/gif"));
         },
         0},
        {"two animations 640 x 360 of 80 frames at 320 x 180",
         [] {
             return Page(Img(Animation(640, 360, 80, 0), "image/gif", "width=320 height=180") +
                         Img(Animation(640, 360, 80, 1), "image/gif", "width=320 height=180"));
         },
         0},
        {"GIF 65535 x 512 of 43 bytes, then pictures",
         [] { return Page(Img(TinyFrameGif(false), "image/gif") + SmallPictures(6)); }, 0},
        // Stretched: drawn small, never built large.
        {"GIF 65535 x 512 canvas, 1 x 1 frame, at 600 x 60",
         [] { return Page(Img(TinyFrameGif(false), "image/gif", "width=600 height=60")); }, 2},
        {"GIF 65535 x 512 canvas, 1 x 1 frame, at 50%",
         [] { return Page(Img(TinyFrameGif(true), "image/gif", "width=\"50%\"")); }, 2},
        // Files that declare more than their data hold.
        {"BMP declaring 1024 x 32768, 50 bytes of pixels",
         [] { return Page(Img(BmpClaiming(1024, 32768, 50), "image/bmp")); }, 2},
        {"BMP declaring 4096 x 4096, 1 byte of pixels",
         [] { return Page(Img(BmpClaiming(4096, 4096, 1), "image/bmp")); }, 2},
        // An animation of tiny frames on a very tall screen.
        {"animation 255 x 62976, three 1 x 1 frames", [] { return Page(Img(TallScreenAnimation(), "image/gif")); }, 2},
        // A small picture stretched far beyond the view, with its border.
        {"PNG 16 x 16 at 30 x 2000000, bordered",
         [] {
             return Page(Img(imagetest::encode(imagetest::solidImage(16, 16, 0xFFFF0000), "PNG"), "image/png",
                             "width=30 height=2000000 border=1"));
         },
         2},
        // Transparency as a browser shows it.
        {"transparent GIF, frame outside its screen",
         [] {
             const std::string gif = FrameOutsideGif();
             return "<html><body bgcolor=\"#3050A0\"><p>Pictures</p>" + Img(gif, "image/gif") +
                    Img(gif, "image/gif", "width=300 height=240") + "</body></html>";
         },
         2},
        // Animations of two dots far apart on a huge screen: drawn small,
        // several times, and behind the page and a cell.
        {"animation 8192 x 8192, far dots, at 16 x 16",
         [] { return Page(Img(FarDotsAnimation(false), "image/gif", "width=16 height=16")); }, 2},
        {"the same, transparent", [] { return Page(Img(FarDotsAnimation(true), "image/gif", "width=16 height=16")); },
         2},
        {"the same four times",
         [] { return Page(Repeated(Img(FarDotsAnimation(false), "image/gif", "width=16 height=16"), 4)); }, 2},
        {"the same as the page's background",
         [] {
             const QByteArray b64 = QByteArray::fromStdString(FarDotsAnimation(false)).toBase64();
             return "<html><body background=\"data:image/gif;base64," + std::string(b64.constData()) +
                    "\"><p>Pictures</p></body></html>";
         },
         2},
        {"the same as a cell's background",
         [] {
             const QByteArray b64 = QByteArray::fromStdString(FarDotsAnimation(false)).toBase64();
             return "<html><body><table><tr><td background=\"data:image/gif;base64," + std::string(b64.constData()) +
                    "\">Cell</td></tr></table></body></html>";
         },
         2},
        {"JPEG of 32 x 32 declaring 8192 x 8192, at 16 x 16",
         [] { return Page(Img(JpegClaiming8192(), "image/jpeg", "width=16 height=16")); }, 2},
        {"PNG with alpha over coloured cells",
         [] {
             const std::string png = Img(AlphaPng(120, 90), "image/png");
             return "<html><body><table><tr><td bgcolor=\"#E02010\">" + png + "</td><td bgcolor=\"#20C040\">" + png +
                    "</td></tr></table><div style=\"background: #4060E0\">" + png + "</div></body></html>";
         },
         2},
    };
    return pages;
}

// What the page fuzz target does with a page; the number of sheets printed.
// With Grab, what was painted and printed is saved under that prefix; with
// Cache, the viewer's pictures are kept there.
int TakePage(const std::string& Page, int Sheets, const std::string& Grab = "",
             const std::shared_ptr<ThtImageCache>& Cache = nullptr) {
    TForm* form = CreateComponent<TForm>(Application);
    form->SetBounds(0, 0, kWidths[0], kHeight);
    auto* viewer = new THtmlViewer(form);
    viewer->SetParent(form);
    viewer->SetBounds(0, 0, kWidths[0], kHeight);
    if (Cache) viewer->SetImageCache(Cache);
    viewer->LoadFromDocument(
        std::make_unique<TBuffer>(reinterpret_cast<const uint8_t*>(Page.data()), Page.size(), 65001, u"page.html"),
        u"page.html");
    for (int width : kWidths) {
        viewer->SetBounds(0, 0, width, kHeight);
        TBitmap picture;
        picture.SetSize(width, kHeight);
        viewer->PaintDocument(picture.Canvas(), TRect{0, 0, width, kHeight});
        if (!Grab.empty())
            picture.Image().save(QString::fromStdString(Grab + "-paint" + std::to_string(width) + ".png"));
    }
    TMetaFilePrinter recorder(nullptr);
    const int printed = viewer->Print(&recorder, 1, Sheets > 0 ? Sheets : 9999, ppPreview);
    for (int i = 0; !Grab.empty() && i < recorder.LastAvailablePage(); ++i) {
        TMetafile* sheet = recorder.GetMetaFile(i);
        TBitmap played;
        // A sheet at a printer's resolution, played at an eighth of it.
        played.SetSize(std::max(1, sheet->Width() / 8), std::max(1, sheet->Height() / 8));
        played.Canvas()->Handle()->PatBlt(0, 0, played.Width(), played.Height(), WHITENESS);
        sheet->Play(played.Canvas()->Handle(), TRect{0, 0, played.Width(), played.Height()});
        played.Image().save(QString::fromStdString(Grab + "-sheet" + std::to_string(i) + ".png"));
    }
    form->Free();
    return printed;
}

void Take(benchmark::State& state, const PicturePageCase* Case) {
    const std::string page = Case->make();
    int sheets = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        sheets = TakePage(page, Case->sheets);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["sheets"] = sheets;
    state.counters["page KB"] = double(page.size()) / 1024.0;
}

// ---- memory, one page in a process of its own

int MemoryChild(size_t Index) {
    const PicturePageCase& c = Pages().at(Index);
    const std::string page = c.make();
    QApplication::processEvents();
    benchmemory::ResetPeak();
    const long base = StatusKb("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    TakePage(page, c.sheets);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%ld %ld %.2f\n", StatusKb("VmHWM:") - base, StatusKb("VmRSS:") - base, s);
    return 0;
}

void PrintMemory(const char* Self) {
    std::printf("memory added by taking a page, MB; its time, s\n%-50s %8s %8s %8s\n", "page", "peak", "held", "time");
    for (size_t i = 0; i < Pages().size(); ++i) {
        const benchmemory::ChildFigures f = benchmemory::RunMemoryChild(Self, i);
        std::printf("%-50s %8.1f %8.1f %8.2f\n", Pages()[i].name.c_str(), double(f.PeakKb) / 1024.0,
                    double(f.HeldKb) / 1024.0, f.Figure);
    }
}

void PrintHeld() {
    std::printf(
        "what the pictures of a page held decoded at most, MB; how often one let go and decoded again\n"
        "%-50s %8s %8s %8s\n",
        "page", "held", "let go", "again");
    for (const PicturePageCase& c : Pages()) {
        auto cache = std::make_shared<ThtImageCache>();
        TakePage(c.make(), c.sheets, "", cache);
        const ThtPictureMemory& m = *cache->Memory();
        std::printf("%-50s %8.1f %8lld %8lld\n", c.name.c_str(), double(m.Peak()) / (1024.0 * 1024.0),
                    (long long)m.Drops(), (long long)m.Remakes());
    }
}

void GrabPages(const std::string& Dir) {
    for (size_t i = 0; i < Pages().size(); ++i)
        TakePage(Pages()[i].make(), Pages()[i].sheets, Dir + "/page" + std::to_string(i));
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    EnsureApplication();
    if (argc == 3 && std::strcmp(argv[1], "--memory-child") == 0) return MemoryChild(size_t(std::atoi(argv[2])));
    if (argc == 2 && std::strcmp(argv[1], "--memory") == 0) {
        PrintMemory(argv[0]);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--held") == 0) {
        PrintHeld();
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--grab") == 0) {
        GrabPages(argv[2]);
        return 0;
    }
    for (const PicturePageCase& p : Pages())
        benchmark::RegisterBenchmark(("TakePage/" + p.name).c_str(), Take, &p)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
    return benchrun::RunRegistered(argc, argv);
}
