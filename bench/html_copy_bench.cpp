// Copying the selection (its text, the "HTML Format" block and the text/html
// fragment) from pages shown 800 × 600: eight characters in the middle of
// about 2 MB of UTF-8 text, select-all of a page whose thirteen visible
// characters follow about 2.7 MB of comment, script and style, and both on
// a small text page. A copy should cost what the selection holds, not what
// the page holds.
//
// The time is that of one CopyToClipboard, wall clock. Run with
// --benchmark_repetitions=7 and read the medians.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/html_bench_viewer.h"
#include "bench/html_load_pages.h"
#include "html/text/Buffer.h"
#include "html/viewer/HtmlViewer.h"
#include "platform/framework/Forms.h"

namespace {

using htmlbench::Viewer;

// Thirteen visible characters after Bytes of markup nobody sees.
std::string HiddenSource(size_t Bytes) {
    std::string s = "<html><head><style>\n";
    const std::string rule = "p.c0123 { margin: 0 0 1em 0; color: #102030; font-family: serif }\n";
    while (s.size() < Bytes / 3) s += rule;
    s += "</style>\n<script>\n";
    const std::string line = "var table = [\"Ключ\", \"підпис\", 12345, 67890, 'x < y && y > z'];\n";
    while (s.size() < 2 * Bytes / 3) s += line;
    s += "</script></head><body>\n<!--\n";
    const std::string note = "Сертифікат <b>не</b> показано: <p>примітка</p> для розробника.\n";
    while (s.size() < Bytes) s += note;
    s += "-->\n<p>Hello, world!</p></body></html>\n";
    return s;
}

struct CopyPage {
    std::string name;
    std::function<std::string()> make;
};

const std::vector<CopyPage>& Pages() {
    static const std::vector<CopyPage> pages = {
        {"text 2 MB", [] { return htmlpages::LongText(3500); }},
        {"hidden 2.7 MB", [] { return HiddenSource(2700 * 1024); }},
        {"text 5 paragraphs", [] { return htmlpages::LongText(5); }},
    };
    return pages;
}

// Loads the page from its UTF-8 bytes, as a file is read, unless it is shown.
void Show(const CopyPage& Page) {
    static std::string shown;
    if (shown == Page.name) return;
    const std::string bytes = Page.make();
    Viewer().LoadFromDocument(std::make_unique<TBuffer>(bytes.data(), bytes.size(), 65001, u"page.htm"), u"");
    shown = Page.name;
}

// Eight characters from the middle of the page's text, or all of it.
void Copy(benchmark::State& state, const CopyPage* Page, bool All) {
    Show(*Page);
    THtmlViewer& v = Viewer();
    if (All) {
        v.SelectAll();
    } else {
        v.SetSelStart(v.SectionList()->Len / 2);
        v.SetSelLength(8);
    }
    for (auto _ : state) v.CopyToClipboard();
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    EnsureApplication();
    for (const CopyPage& p : Pages()) {
        benchmark::RegisterBenchmark(("Short/" + p.name).c_str(), Copy, &p, false)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(5);
        benchmark::RegisterBenchmark(("All/" + p.name).c_str(), Copy, &p, true)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(5);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
