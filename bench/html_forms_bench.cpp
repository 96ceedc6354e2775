// Loading pages of N form controls into the HTML viewer (parse, controls made,
// layout; no painting) and clearing them away for N from 1000 to 8000: N selects of one option each,
// and N text inputs. The time per control stays flat when loading is linear.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "bench/html_bench_viewer.h"
#include "html/viewer/HtmlViewer.h"
#include "platform/framework/Forms.h"
#include "platform/runtime/Utf16.h"

namespace {

std::u16string Repeated(const char* Control, int64_t Count) {
    std::string html = "<form>";
    for (int64_t i = 0; i < Count; ++i) html += Control;
    html += "</form>";
    return zrx_utf8::toUtf16(html);
}

using htmlbench::Viewer;

void Load(benchmark::State& state, const char* Control) {
    const std::u16string text = Repeated(Control, state.range(0));
    THtmlViewer& v = Viewer();
    double clearing = 0;
    for (auto _ : state) {
        v.LoadFromString(text);
        state.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        v.Clear();
        clearing += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
    }
    state.counters["clear ms"] = clearing * 1000 / double(state.iterations());
    state.counters["per control"] = benchmark::Counter(double(state.range(0)) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Selects(benchmark::State& state) { Load(state, "<select><option>x</select>"); }
void BM_Inputs(benchmark::State& state) { Load(state, "<input>"); }

}  // namespace

BENCHMARK(BM_Selects)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Inputs)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    EnsureApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
