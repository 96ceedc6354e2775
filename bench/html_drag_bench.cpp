// Drag selection: moves of the mouse with the left button held, over pages
// shown 800 × 600 and scrolled to their middle: a large table (about 1 MB),
// the program's CRL view of 1000 entries and long text. Each page is dragged
// over text (every move ends on a character) and beside it (every move ends
// between rows, in a cell's padding, in a margin or past a line's end, where
// the viewer looks for the nearest character). A move beside the text should
// cost about what a move over text costs.
//
// One iteration drags once over every point of its kind, in a fixed order;
// "move ms" is the mean time of a move and "worst ms" the slowest move of the
// repetition. Run with --benchmark_repetitions=7 and read the medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "bench/bench_run.h"
#include "bench/html_bench_viewer.h"
#include "bench/html_load_pages.h"
#include "bench/html_program_pages.h"
#include "html/layout/Document.h"
#include "html/viewer/HtmlViewer.h"
#include "html/viewer/PaintPanel.h"
#include "platform/framework/Forms.h"
#include "platform/runtime/Utf16.h"

namespace {

using htmlbench::Viewer;

const std::vector<htmlpages::NamedPage>& Pages() {
    static const std::vector<htmlpages::NamedPage> pages = {
        {"table 5000x6", [] { return htmlpages::BigTable(5000); }},
        {"CRL 1000 entries", [] { return htmlpages::CrlView(1000); }},
        {"text 2000 paragraphs", [] { return htmlpages::LongText(2000); }},
    };
    return pages;
}

// The points of the shown part of the page, on text and beside it.
struct Points {
    std::vector<QPoint> onText, besideText;
};

// At most this many points of each kind, spread over the panel.
constexpr size_t MaxPoints = 120;

std::vector<QPoint> Spread(const std::vector<QPoint>& All) {
    if (All.size() <= MaxPoints) return All;
    std::vector<QPoint> some;
    for (size_t i = 0; i < MaxPoints; ++i) some.push_back(All[i * All.size() / MaxPoints]);
    return some;
}

// Loads the page (unless it is the one shown), scrolls to its middle, paints
// it (hit tests use where things were drawn) and sorts a grid of points into
// those on a character and those beside the text.
const Points& Show(const htmlpages::NamedPage& Page) {
    static std::string shown;
    static Points points;
    if (shown == Page.name) return points;
    THtmlViewer& v = Viewer();
    v.LoadFromString(zrx_utf8::toUtf16(Page.make()));
    v.SetVScrollBarPosition(v.MaxVertical() / 2);
    v.PaintPanel()->Handle()->grab();
    shown = Page.name;
    points = Points{};
    std::vector<QPoint> on, beside;
    const int w = v.PaintPanel()->Width(), h = v.PaintPanel()->Height();
    // The moves stay inside the panel: at its edges a drag scrolls.
    for (int y = 4; y < h - 4; y += 9)
        for (int x = 3; x < w - 3; x += 13) {
            int32_t xr = 0, yr = 0, ht = 0;
            bool inText = false;
            const bool hit = v.SectionList()->FindCursor(v.PaintPanel()->Canvas(), x, y + v.SectionList()->YOff, xr, yr,
                                                         ht, inText) >= 0;
            (hit ? on : beside).push_back(QPoint(x, y));
        }
    points.onText = Spread(on);
    points.besideText = Spread(beside);
    return points;
}

void Drag(benchmark::State& state, const htmlpages::NamedPage* Page, bool OnText) {
    const Points& all = Show(*Page);
    const std::vector<QPoint>& points = OnText ? all.onText : all.besideText;
    if (points.empty() || all.onText.empty()) {
        state.SkipWithError("no points of this kind on the shown part of the page");
        return;
    }
    THtmlViewer& v = Viewer();
    const QPoint anchor = all.onText[all.onText.size() / 2];
    double total = 0, worst = 0;
    int64_t moves = 0;
    for (auto _ : state) {
        v.HTMLMouseDown(mbLeft, ssLeft, anchor.x(), anchor.y());
        for (const QPoint& p : points) {
            const auto start = std::chrono::steady_clock::now();
            v.HTMLMouseMove(ssLeft, p.x(), p.y());
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            total += ms;
            worst = std::max(worst, ms);
            ++moves;
        }
        // Shift keeps the release from following a link.
        v.HTMLMouseUp(mbLeft, ssShift, anchor.x(), anchor.y());
    }
    state.counters["move ms"] = total / double(std::max<int64_t>(moves, 1));
    state.counters["worst ms"] = worst;
    state.counters["moves"] = double(points.size());
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    EnsureApplication();
    for (const htmlpages::NamedPage& p : Pages()) {
        benchrun::RegisterTimedByHand("OverText/" + p.name, Drag, &p, true);
        benchrun::RegisterTimedByHand("BesideText/" + p.name, Drag, &p, false);
    }
    return benchrun::RunRegistered(argc, argv);
}
