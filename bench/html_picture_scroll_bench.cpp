// Scrolling a shown viewer of 800 × 600 a wheel step (48 pixels) at a time
// down a page and back: a page with one 3000 × 2000 picture in each of the
// kinds the viewer draws (PNG with a palette of 256 colours, with a
// transparent colour, with two colours black and white; PNG with a palette
// of 1, 2 and 4 bits in colours other than black and white; 24-bit PNG;
// JPEG; BMP; GIF still, with a transparent colour, and animated), beside a
// page of long text.
// Each step moves the position and paints the panel as the program does
// once it is idle. A step over a picture should cost about what a step over
// text costs.
//
// "step ms" is the mean time of a step and "worst ms" the slowest step of
// the repetition. Run with --benchmark_repetitions=7 and read the medians.
// --memory prints, per page, the peak memory that showing it and scrolling
// it added and the mean step, each page in a process of its own: the first
// page a program shows, before earlier pages have shaped its memory. --grab DIR saves the shown
// panel of each page at its top, middle and end, to compare two builds' drawing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_memory.h"
#include "bench/bench_run.h"
#include "GifBuilder.h"
#include "ImageFiles.h"
#include "bench/html_load_pages.h"
#include "html/layout/Images.h"
#include "html/viewer/HtmlViewer.h"
#include "html/viewer/PaintPanel.h"
#include "platform/framework/Forms.h"
#include "platform/runtime/Utf16.h"

namespace {

using benchmemory::StatusKb;

constexpr int kStep = 48, kSteps = 30;

// A 3000 × 2000 picture of soft colour bands with fine detail.
QImage Picture() {
    QImage img(3000, 2000, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) line[x] = qRgb((x / 12) % 256, (y / 8) % 256, ((x ^ y) & 0x3F) * 4);
    }
    return img;
}

// The picture with a palette: Colors of them (2 or 256); with Transparent,
// its first colour is transparent and fills small holes over the whole picture.
QImage PalettePicture(int Colors, bool Transparent) {
    QImage stored =
        Picture().convertToFormat(Colors == 2 ? QImage::Format_Mono : QImage::Format_Indexed8, Qt::ThresholdDither);
    if (Transparent) {
        stored.setColor(0, qRgba(0, 0, 0, 0));
        for (int y = 0; y < stored.height(); ++y)
            for (int x = 0; x < stored.width(); ++x)
                if ((x / 20 + y / 20) % 7 == 0) stored.scanLine(y)[x] = 0;
    }
    return stored;
}

// The picture as the Qt writer stores it in the format named.
std::string Encoded(const QImage& Image, const char* Format) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    Image.save(&buf, Format);
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// The picture's bands in 2^Bits colours, none of them black, white or grey,
// as a PNG of that bit depth.
std::string SmallPalettePng(int Bits) {
    static const std::vector<uint32_t> colours = {0x1F2A6B, 0xF2D544, 0x3C8D5A, 0xC0504D, 0x6A3D9A, 0xFF8C1A,
                                                  0x2E9FB5, 0x8B5A2B, 0xB3DE69, 0xE377C2, 0x17BECF, 0x9467BD,
                                                  0xBCBD22, 0xD62728, 0x1F77B4, 0xFFBB78};
    const int count = 1 << Bits;
    const std::vector<uint32_t> palette(colours.begin(), colours.begin() + count);
    return imagetest::streamedPng(3000, 2000, Bits, 3, palette, [count](uint32_t x, uint32_t y) {
        return int((x / 12 + y / 8 + (((x ^ y) & 0x3F) >> 4)) % uint32_t(count));
    });
}

// The palette picture as a GIF: Frames frames (the later ones the picture
// shifted), with Transparent, its first colour transparent.
std::string PictureGif(int Frames, bool Transparent) {
    const QImage first = PalettePicture(256, Transparent);
    giftest::Palette colors;
    for (QRgb c : first.colorTable()) colors.push_back(c & 0xFFFFFF);
    giftest::Builder b;
    b.header(first.width(), first.height(), colors);
    if (Frames > 1) b.loop(0);
    for (int f = 0; f < Frames; ++f) {
        giftest::Image im;
        im.width = first.width();
        im.height = first.height();
        im.pixels.reserve(size_t(im.width) * size_t(im.height));
        for (int y = 0; y < im.height; ++y) {
            const uchar* line = first.constScanLine(y);
            for (int x = 0; x < im.width; ++x) im.pixels.push_back(line[(x + 40 * f) % im.width]);
        }
        b.gce(1, 50, Transparent ? 0 : -1).image(im);
    }
    return b.trailer().bytes;
}

// A photograph-like 4000 × 3000 picture as a JPEG, different for each Seed.
std::string Photo(int Seed) {
    QImage img(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int band = ((x + Seed * 97) / 37 + (y + Seed * 53) / 41) % 7;
            line[x] = qRgb((x * 255 / 4000 + Seed * 40 + band * 9) & 255, (y * 255 / 3000 + band * 17) & 255,
                           ((x + y) * 255 / 7000 + Seed * 23) & 255);
        }
    }
    return Encoded(img, "JPEG");
}

// Four photos at their own size in a square: scrolled where they meet, the
// window cuts all four at once, more than the pictures' memory holds.
std::string FourPhotos() {
    std::string page = "<html><body><table cellspacing=0 cellpadding=0>";
    for (int row = 0; row < 2; ++row) {
        page += "<tr>";
        for (int col = 0; col < 2; ++col) {
            const std::string jpeg = Photo(row * 2 + col);
            const QByteArray b64 = QByteArray(jpeg.data(), qsizetype(jpeg.size())).toBase64();
            page += "<td><img src=\"data:image/jpeg;base64," + std::string(b64.constData()) + "\"></td>";
        }
        page += "</tr>";
    }
    return page + "</table></body></html>";
}

std::string PicturePage(const std::string& Bytes, const char* Mime) {
    const QByteArray b64 = QByteArray(Bytes.data(), qsizetype(Bytes.size())).toBase64();
    return "<html><body><p>Picture</p><img src=\"data:" + std::string(Mime) + ";base64," +
           std::string(b64.constData()) + "\"><p>End</p></body></html>";
}

const std::vector<htmlpages::NamedPage>& Pages() {
    static const std::vector<htmlpages::NamedPage> pages = {
        {"text 400 paragraphs", [] { return htmlpages::LongText(400); }},
        {"picture palette PNG", [] { return PicturePage(Encoded(PalettePicture(256, false), "PNG"), "image/png"); }},
        {"picture palette PNG, transparent colour",
         [] { return PicturePage(Encoded(PalettePicture(256, true), "PNG"), "image/png"); }},
        {"picture 1-bit palette PNG",
         [] { return PicturePage(Encoded(PalettePicture(2, false), "PNG"), "image/png"); }},
        {"picture 1-bit palette PNG, blue and yellow", [] { return PicturePage(SmallPalettePng(1), "image/png"); }},
        {"picture 2-bit palette PNG", [] { return PicturePage(SmallPalettePng(2), "image/png"); }},
        {"picture 4-bit palette PNG", [] { return PicturePage(SmallPalettePng(4), "image/png"); }},
        {"picture 24-bit PNG",
         [] { return PicturePage(Encoded(Picture().convertToFormat(QImage::Format_RGB888), "PNG"), "image/png"); }},
        {"picture JPEG", [] { return PicturePage(Encoded(Picture(), "JPEG"), "image/jpeg"); }},
        {"picture BMP",
         [] { return PicturePage(Encoded(Picture().convertToFormat(QImage::Format_RGB888), "BMP"), "image/bmp"); }},
        {"picture GIF", [] { return PicturePage(PictureGif(1, false), "image/gif"); }},
        {"picture GIF, transparent colour", [] { return PicturePage(PictureGif(1, true), "image/gif"); }},
        {"picture GIF animated", [] { return PicturePage(PictureGif(2, false), "image/gif"); }},
        {"four photos 4000 x 3000 JPEG where they meet", FourPhotos},
    };
    return pages;
}

// Where a page is scrolled from: its top left, or where its pictures meet.
void Start(THtmlViewer& V, const htmlpages::NamedPage& Page) {
    const bool meet = Page.name.rfind("four photos", 0) == 0;
    V.SetHScrollBarPosition(meet ? 4000 - 400 : 0);
    V.SetVScrollBarPosition(meet ? 3000 - kStep * kSteps / 2 - 300 : 0);
}

// The pictures of the shown viewer, kept here to count how often one is decoded again.
const std::shared_ptr<ThtImageCache>& Cache() {
    static const auto cache = std::make_shared<ThtImageCache>();
    return cache;
}

// One shown viewer for the run, as a page is shown in the program.
THtmlViewer& Viewer() {
    static THtmlViewer* viewer = [] {
        auto* form = new TForm(Application);
        form->SetBounds(0, 0, 800, 600);
        auto* v = new THtmlViewer(form);
        v->SetParent(form);
        v->SetBorderStyle(htNone);
        v->SetBounds(0, 0, 800, 600);
        v->SetImageCache(Cache());
        form->Show();
        return v;
    }();
    return *viewer;
}

void Show(const htmlpages::NamedPage& Page) {
    static std::string shown;
    if (shown == Page.name) return;
    THtmlViewer& v = Viewer();
    v.LoadFromString(zrx_utf8::toUtf16(Page.make()));
    Start(v, Page);
    QApplication::processEvents();
    v.PaintPanel()->Handle()->repaint();
    shown = Page.name;
}

// One step: the new position, and the paint the program then does when idle.
void Step(THtmlViewer& V, int32_t Delta) {
    V.SetVScrollBarPosition(V.VScrollBarPosition() + Delta);
    QApplication::processEvents();
}

void Scroll(benchmark::State& state, const htmlpages::NamedPage* Page) {
    Show(*Page);
    THtmlViewer& v = Viewer();
    if (v.MaxVertical() - v.PaintPanel()->Height() < kStep * kSteps) {
        state.SkipWithError("the page is too short to scroll");
        return;
    }
    double total = 0, worst = 0;
    int64_t steps = 0;
    const int64_t remakes = Cache()->Memory()->Remakes();
    for (auto _ : state) {
        for (int dir : {1, -1})
            for (int i = 0; i < kSteps; ++i) {
                const auto start = std::chrono::steady_clock::now();
                Step(v, dir * kStep);
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                total += ms;
                worst = std::max(worst, ms);
                ++steps;
            }
    }
    state.counters["step ms"] = total / double(std::max<int64_t>(steps, 1));
    state.counters["worst ms"] = worst;
    // Pictures decoded again after letting go of their pixels, a step.
    state.counters["decoded again"] =
        double(Cache()->Memory()->Remakes() - remakes) / double(std::max<int64_t>(steps, 1));
}

// ---- memory, one page in a process of its own

// Prints the peak resident size that showing the page and scrolling it down
// and back added, in KB, and the size still held at the end.
int MemoryChild(size_t Index) {
    const htmlpages::NamedPage& page = Pages().at(Index);
    const std::u16string text = zrx_utf8::toUtf16(page.make());
    THtmlViewer& v = Viewer();
    QApplication::processEvents();
    benchmemory::ResetPeak();
    const long base = StatusKb("VmRSS:");
    v.LoadFromString(text);
    Start(v, page);
    QApplication::processEvents();
    v.PaintPanel()->Handle()->repaint();
    const auto start = std::chrono::steady_clock::now();
    for (int dir : {1, -1})
        for (int i = 0; i < kSteps; ++i) Step(v, dir * kStep);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%ld %ld %.3f\n", StatusKb("VmHWM:") - base, StatusKb("VmRSS:") - base, ms / (2 * kSteps));
    return 0;
}

void PrintMemory(const char* Self) {
    std::printf("memory added by showing and scrolling a page, MB, and its mean step, ms\n%-45s %8s %8s %8s\n", "page",
                "peak", "held", "step");
    for (size_t i = 0; i < Pages().size(); ++i) {
        const benchmemory::ChildFigures f = benchmemory::RunMemoryChild(Self, i);
        std::printf("%-45s %8.1f %8.1f %8.2f\n", Pages()[i].name.c_str(), double(f.PeakKb) / 1024.0,
                    double(f.HeldKb) / 1024.0, f.Figure);
    }
}

void GrabPages(const std::string& Dir) {
    THtmlViewer& v = Viewer();
    for (size_t i = 0; i < Pages().size(); ++i) {
        Show(Pages()[i]);
        const int32_t range = v.MaxVertical() - v.PaintPanel()->Height();
        for (const int32_t at : {0, range / 2 + 7, range}) {
            v.SetVScrollBarPosition(at);
            QApplication::processEvents();
            v.PaintPanel()->Handle()->grab().save(
                QString::fromStdString(Dir + "/page" + std::to_string(i) + "-" + std::to_string(at) + ".png"));
        }
    }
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
    if (argc == 3 && std::strcmp(argv[1], "--grab") == 0) {
        GrabPages(argv[2]);
        return 0;
    }
    for (const htmlpages::NamedPage& p : Pages()) benchrun::RegisterTimedByHand("ScrollStep/" + p.name, Scroll, &p);
    return benchrun::RunRegistered(argc, argv);
}
