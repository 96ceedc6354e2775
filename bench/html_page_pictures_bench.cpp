// A page with one picture that is large for its file, taken the way the page
// fuzz target takes every page: loaded into a viewer, laid out and painted
// at three widths, and a print copy recorded on printer pages (the first
// two sheets, and every sheet), beside a page of one line of text. The
// pictures: GIFs of a few dozen bytes declaring a 65535 × 512 canvas with
// one 1 × 1 frame (opaque, and transparent around the frame), and a
// 5792 × 5792 picture of colour bands as a palette PNG and as a GIF (a few
// hundred KB each). What such a page costs should follow what it shows, not
// what the file declares.
//
// "ms" is the time of the whole page. --memory prints, per page, the peak
// memory the page added and what it still held afterwards, each page in a
// process of its own. --grab DIR saves what each page painted and the sheets
// it printed (played onto bitmaps), to compare two builds' pixels.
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
    };
    return pages;
}

// What the page fuzz target does with a page; the number of sheets printed.
// With Grab, what was painted and printed is saved under that prefix.
int TakePage(const std::string& Page, int Sheets, const std::string& Grab = "") {
    TForm* form = CreateComponent<TForm>(Application);
    form->SetBounds(0, 0, kWidths[0], kHeight);
    auto* viewer = new THtmlViewer(form);
    viewer->SetParent(form);
    viewer->SetBounds(0, 0, kWidths[0], kHeight);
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
