// Copying the selection (its text, the "HTML Format" block and the text/html
// fragment) from pages shown 800 × 600: eight characters at the middle and
// near the end (98 %) of each page, and select-all. The pages: about 2 MB and
// 5 MB of UTF-8 text, a 3 MB table, a 5 MB page that mixes text, tables,
// lists and form controls, a page whose thirteen visible characters follow
// about 2.7 MB of comment, script and style, one whose thirteen characters
// stand around 2.7 MB of form lists and a text area, and a small text page.
// A copy should cost what the selection holds, not what the page holds: the
// source before the selection is copied into the "HTML Format" block, so a
// short copy near the end costs a copy of those bytes, no more. The rows
// named "Bytes" time that copy of the bytes alone, beside each copy; those
// named "First" time the first copy after the page is loaded.
//
// The time is that of one CopyToClipboard, wall clock. Run with
// --benchmark_repetitions=7 and read the medians. --memory prints the peak
// memory one copy of each kind adds, each in a process of its own.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_memory.h"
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

// "Hello, world!" around a drop-down list of 50 000 options, a list box of
// 20 000 and a text area of 30 000 lines (about 2.7 MB).
std::string FormLists() {
    std::string s = "<html><body><p>Hello,</p><form action=\"submit\">\n<select name=choice>\n";
    for (int i = 0; i < 50000; ++i) s += "<option value=" + std::to_string(i) + ">вариант " + std::to_string(i) + "\n";
    s += "</select>\n<select name=list size=10 multiple>\n";
    for (int i = 0; i < 20000; ++i) s += "<option value=" + std::to_string(i) + ">строка " + std::to_string(i) + "\n";
    s += "</select>\n<textarea name=text rows=10 cols=40>\n";
    for (int i = 0; i < 30000; ++i) s += "Строка текста " + std::to_string(i) + "\n";
    s += "</textarea></form><p>world!</p></body></html>\n";
    return s;
}

// About Bytes of text, tables, lists and form controls in turn, under a
// document type and a character set, as pages are written.
std::string Mixed(size_t Bytes) {
    std::string s = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Mixed</title></head><body>\n";
    for (int part = 0; s.size() < Bytes; ++part) {
        const std::string n = std::to_string(part);
        const std::string text = htmlpages::LongText(6);
        s += text.substr(text.find("<body>") + 6, text.find("</body>") - text.find("<body>") - 6);
        const std::string table = htmlpages::BigTable(12);
        s += table.substr(table.find("<table"), table.find("</table>") + 8 - table.find("<table"));
        s += "\n<ul>";
        for (int i = 0; i < 6; ++i) s += "<li>Пункт " + n + "." + std::to_string(i) + " списка</li>";
        s += "</ul>\n<pre>код " + n + "\n  отступ\n</pre>\n";
        const std::string form = htmlpages::FormControls(2);
        s += form.substr(form.find("<form"), form.find("</form>") + 7 - form.find("<form"));
        s += "\n";
    }
    s += "</body></html>\n";
    return s;
}

const std::vector<htmlpages::NamedPage>& Pages() {
    static const std::vector<htmlpages::NamedPage> pages = {
        {"text 2 MB", [] { return htmlpages::LongText(3500); }},
        {"text 5 MB", [] { return htmlpages::LongText(8700); }},
        {"table 3 MB", [] { return htmlpages::BigTable(15000); }},
        {"mixed 5 MB", [] { return Mixed(5 << 20); }},
        {"hidden 2.7 MB", [] { return HiddenSource(2700 * 1024); }},
        {"form lists 2.7 MB", FormLists},
        {"text 5 paragraphs", [] { return htmlpages::LongText(5); }},
    };
    return pages;
}

std::string& ShownPage() {
    static std::string shown;
    return shown;
}

// Loads the page from its UTF-8 bytes, as a file is read.
void Load(const htmlpages::NamedPage& Page) {
    const std::string bytes = Page.make();
    Viewer().LoadFromDocument(std::make_unique<TBuffer>(bytes.data(), bytes.size(), 65001, u"page.htm"), u"");
    ShownPage() = Page.name;
}

// Loads the page unless it is shown.
void Show(const htmlpages::NamedPage& Page) {
    if (ShownPage() != Page.name) Load(Page);
}

// Eight characters from At percent of the page's text, or all of it (At < 0).
void Select(int At) {
    THtmlViewer& v = Viewer();
    if (At < 0) {
        v.SelectAll();
    } else {
        v.SetSelStart(int32_t(int64_t(v.SectionList()->Len) * At / 100));
        v.SetSelLength(8);
    }
}

void Copy(benchmark::State& state, const htmlpages::NamedPage* Page, int At) {
    Show(*Page);
    Select(At);
    for (auto _ : state) Viewer().CopyToClipboard();
}

// The first copy on a freshly loaded page: what a user's copy costs, the
// reading of the source that later copies on the page keep included.
void FirstCopy(benchmark::State& state, const htmlpages::NamedPage* Page, int At) {
    for (auto _ : state) {
        state.PauseTiming();
        Load(*Page);
        Select(At);
        state.ResumeTiming();
        Viewer().CopyToClipboard();
    }
}

// What a copy cannot cost less than: the page's source up to where the
// selection starts (all of it for select-all) copied into a new string, as
// the block holds it, while the one copied before is still held.
void CopyBytes(benchmark::State& state, const htmlpages::NamedPage* Page, int At) {
    Show(*Page);
    Select(At);
    const std::string bytes = Page->make();
    const size_t upTo = At < 0 ? bytes.size() : size_t(Viewer().FindSourcePos(Viewer().SectionList()->SelB));
    auto copy = [&] {
        std::string s;
        s.reserve(upTo + 256);
        s.append(bytes, 0, upTo);
        return s;
    };
    std::string held = copy();
    for (auto _ : state) {
        held = copy();
        benchmark::DoNotOptimize(held.data());
    }
}

const std::pair<const char*, int> Kinds[] = {{"Short 50 %", 50}, {"Short 98 %", 98}, {"All", -1}};

// ---- memory, one copy in a process of its own

// Prints the peak resident size that one copy added, in KB.
int MemoryChild(size_t Page, size_t Kind) {
    Show(Pages().at(Page));
    Select(Kinds[Kind].second);
    benchmemory::ResetPeak();
    const long base = benchmemory::StatusKb("VmRSS:");
    Viewer().CopyToClipboard();
    std::printf("%ld\n", benchmemory::StatusKb("VmHWM:") - base);
    return 0;
}

void PrintMemory(const char* Self) {
    std::printf("memory one copy added at its peak, MB\n%-24s", "page");
    for (const auto& kind : Kinds) std::printf(" %12s", kind.first);
    std::printf("\n");
    for (size_t p = 0; p < Pages().size(); ++p) {
        std::printf("%-24s", Pages()[p].name.c_str());
        for (size_t k = 0; k < std::size(Kinds); ++k) {
            const std::string cmd =
                std::string("'") + Self + "' --memory-child " + std::to_string(p) + " " + std::to_string(k);
            long peak = -1;
            if (FILE* out = popen(cmd.c_str(), "r")) {
                if (std::fscanf(out, "%ld", &peak) != 1) peak = -1;
                pclose(out);
            }
            std::printf(" %12.1f", double(peak) / 1024.0);
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    EnsureApplication();
    if (argc == 4 && std::strcmp(argv[1], "--memory-child") == 0)
        return MemoryChild(size_t(std::atoi(argv[2])), size_t(std::atoi(argv[3])));
    if (argc == 2 && std::strcmp(argv[1], "--memory") == 0) {
        PrintMemory(argv[0]);
        return 0;
    }
    // The copies run first: the rows of the bytes alone come after them and
    // leave the memory the copies start with as it was.
    for (const bool bytes : {false, true})
        for (const htmlpages::NamedPage& p : Pages())
            for (const auto& [kind, at] : Kinds)
                benchmark::RegisterBenchmark((std::string(bytes ? "Bytes " : "") + kind + "/" + p.name).c_str(),
                                             bytes ? CopyBytes : Copy, &p, at)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(5);
    for (const htmlpages::NamedPage& p : Pages())
        for (const auto& [kind, at] : Kinds)
            benchmark::RegisterBenchmark((std::string("First ") + kind + "/" + p.name).c_str(), FirstCopy, &p, at)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(2);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
