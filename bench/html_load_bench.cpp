// Loading pages into the HTML viewer 800 pixels wide (parse and layout, no
// painting), and the same pages into Qt's QTextDocument at the same width
// (setHtml, then the layout's document size), in one run. Each page is timed
// in five repetitions; after the run a line per page gives both medians,
// their spreads (lowest to highest repetition) and the ratio of the medians
// (above 1: the viewer is faster). Then each page is loaded once more by each
// engine in a process of its own, which reports the peak memory the load
// added, so that memory stays measured beside the time.
//
// The nested tables are also loaded at depths 5, 10 and 20, to show how the
// time grows with depth; QTextDocument's grows exponentially (minutes at 20),
// so it is timed only up to depth 12. The hostile pages (one paragraph of
// 3 MB, 40 000 floats, 12 MB of short paragraphs) show that time and memory
// grow linearly, and one row of 1000 cells each spanning 1000 columns that
// the column count stays bounded (QTextDocument takes seconds over it, so
// it is left to the viewer); 3000 short rows under a cell spanning 1000
// columns, and 3000 beside it where it spans their rows too, that the grid
// places they leave empty cost next to nothing (left to the viewer too);
// 4000 rows of three cells spanning 20 000 rows, and staircases of cells
// spanning 65 534 rows (2000, 4000 and 8000 rows, and as many as 256 KB
// hold), that row spans pushing cells right neither widen a table without
// bound nor make its grid grow with the square of its rows.
// Two more pages (a CRL of 50 000 entries, a table of 100 000 cells) are
// only measured for memory.
//
// --layout-dump prints the viewer's page heights, section boxes and table
// cells of every page instead, to compare two builds' layouts; --memory-only
// prints only the memory of each page; --load PAGE COUNT loads one page
// COUNT times and nothing else, for counting instructions per load (e.g.
// under callgrind).
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QString>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_memory.h"
#include "bench/html_load_pages.h"
#include "bench/html_program_pages.h"
#include "html/layout/Blocks.h"
#include "html/layout/Document.h"
#include "html/layout/Tables.h"
#include "bench/html_bench_viewer.h"
#include "html/viewer/HtmlViewer.h"
#include "platform/framework/Forms.h"
#include "platform/runtime/Utf16.h"

namespace {

using benchmemory::StatusKb;

constexpr int Repetitions = 5;

enum PageUse { Timed = 1, Memory = 2, Both = Timed | Memory };

struct Page {
    Page(std::string AName, std::function<std::string()> AMake, int AUse = Both, bool AQtTooSlow = false)
        : name(std::move(AName)), make(std::move(AMake)), use(AUse), qtTooSlow(AQtTooSlow) {}
    std::string name;
    std::function<std::string()> make;
    int use = Both;
    bool qtTooSlow = false;  // QTextDocument takes many seconds over it
    // The page's HTML, made when first asked for.
    const std::string& html() const {
        if (!made) {
            text = make();
            made = true;
        }
        return text;
    }
    void drop() const {
        text = std::string();
        made = false;
    }
    mutable std::string text;
    mutable bool made = false;
};

const std::vector<Page>& Pages() {
    static const std::vector<Page> pages = [] {
        std::vector<Page> p;
        p.push_back({"certificate", htmlpages::CertificateView});
        p.push_back({"request", htmlpages::RequestView});
        p.push_back({"chain", htmlpages::ChainView});
        p.push_back({"CRL 1000 entries", [] { return htmlpages::CrlView(1000); }});
        p.push_back({"text 2000 paragraphs", [] { return htmlpages::LongText(2000); }});
        p.push_back({"table 5000x6", [] { return htmlpages::BigTable(5000); }});
        p.push_back({"form controls 200", [] { return htmlpages::FormControls(200); }});
        for (int depth : {5, 10, 20})
            p.push_back({"nested tables " + std::to_string(depth), [depth] { return htmlpages::NestedTables(depth); },
                         Both, depth > 12});
        p.push_back({"paragraph 3 MB", [] { return htmlpages::LongParagraph(3u << 20); }});
        p.push_back({"floats 40000", [] { return htmlpages::ManyFloats(40000); }});
        p.push_back({"short paragraphs 12 MB", [] { return htmlpages::ShortParagraphs(12u << 20); }});
        p.push_back({"wide spans 1000x1000", [] { return htmlpages::WideSpans(1000, 1000); }, Both, true});
        p.push_back({"short rows, wide cell", [] { return htmlpages::SpannedRows(3000, 1000, false); }, Both, true});
        p.push_back({"short rows, wide rowspan", [] { return htmlpages::SpannedRows(3000, 999, true); }, Both, true});
        p.push_back({"stacked rowspans", [] { return htmlpages::StackedRowSpans(4000, 3, 20000); }, Both, true});
        for (int rows : {2000, 4000, 8000})
            p.push_back({"rowspan staircase " + std::to_string(rows),
                         [rows] { return htmlpages::RowSpanStaircase(rows); }, Both, true});
        p.push_back(
            {"rowspan staircase 256 KB", [] { return htmlpages::RowSpanStaircaseOfBytes(256u << 10); }, Both, true});
        p.push_back({"CRL 50000 entries", [] { return htmlpages::CrlView(50000); }, Memory});
        p.push_back({"table 100000 cells", [] { return htmlpages::BigTable(16667); }, Memory});
        return p;
    }();
    return pages;
}

using htmlbench::Viewer;

void LoadInQt(const std::string& Html) {
    const QString text = QString::fromUtf8(Html.data(), qsizetype(Html.size()));
    QTextDocument doc;
    doc.setTextWidth(800);
    doc.setHtml(text);
    benchmark::DoNotOptimize(doc.documentLayout()->documentSize());
}

void BM_Viewer(benchmark::State& state, const Page* page) {
    const std::u16string text = zrx_utf8::toUtf16(page->html());
    THtmlViewer& v = Viewer();
    for (auto _ : state) v.LoadFromString(text);
    if (v.MaxVertical() <= 0) state.SkipWithError("the viewer laid nothing out");
    v.Clear();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page->html().size()));
}

void BM_QTextDocument(benchmark::State& state, const Page* page) {
    for (auto _ : state) LoadInQt(page->html());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page->html().size()));
}

// Keeps each repetition's time per iteration for the closing table.
class RepetitionReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration)
                times[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> times;
};

struct Summary {
    double median = 0, low = 0, high = 0;
};

bool Summarize(const std::map<std::string, std::vector<double>>& Times, const std::string& Name, Summary& S) {
    const auto found = Times.find(Name);
    if (found == Times.end() || found->second.empty()) return false;
    std::vector<double> t = found->second;
    std::sort(t.begin(), t.end());
    const size_t n = t.size();
    S.median = n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
    S.low = t.front();
    S.high = t.back();
    return true;
}

std::string Cell(const Summary* S) {
    if (!S) return "-";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f (%.2f-%.2f)", S->median, S->low, S->high);
    return buf;
}

// ---- peak memory, one load in a process of its own

// The child: makes the page, resets the peak, loads it once and prints the
// peak resident size the load added, in KB.
int MemoryChild(const std::string& Engine, size_t Index) {
    const Page& page = Pages().at(Index);
    const std::string& html = page.html();
    std::u16string text;
    if (Engine == "viewer") {
        text = zrx_utf8::toUtf16(html);
        Viewer();
    }
    benchmemory::ResetPeak();
    const long base = StatusKb("VmRSS:");
    if (Engine == "viewer") Viewer().LoadFromString(text);
    else LoadInQt(html);
    std::printf("%ld\n", StatusKb("VmHWM:") - base);
    return 0;
}

long MeasureInChild(const char* Self, const std::string& Engine, size_t Index) {
    const std::string cmd = std::string("'") + Self + "' --memory-child " + Engine + " " + std::to_string(Index);
    FILE* out = popen(cmd.c_str(), "r");
    if (!out) return -1;
    long kb = -1;
    if (std::fscanf(out, "%ld", &kb) != 1) kb = -1;
    pclose(out);
    return kb;
}

std::string Mb(long Kb) {
    if (Kb < 0) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", double(Kb) / 1024.0);
    return buf;
}

// The peak memory of each page's load, ours beside QTextDocument's.
void PrintMemoryTable(const char* Self) {
    std::printf("\npeak memory added by one load, MB\n%-24s %10s %14s %8s\n", "page", "viewer", "QTextDocument",
                "ratio");
    for (size_t i = 0; i < Pages().size(); ++i) {
        const Page& p = Pages()[i];
        if (!(p.use & Memory)) continue;
        const long ours = MeasureInChild(Self, "viewer", i);
        const long theirs = p.qtTooSlow ? -1 : MeasureInChild(Self, "qt", i);
        char ratio[16] = "-";
        if (ours > 0 && theirs > 0) std::snprintf(ratio, sizeof ratio, "%.2f", double(ours) / double(theirs));
        std::printf("%-24s %10s %14s %8s\n", p.name.c_str(), Mb(ours).c_str(), Mb(theirs).c_str(), ratio);
        std::fflush(stdout);
    }
}

// ---- layout dump

// Every table's row heights and each cell's width and height, depth first
// through blocks and cells: a row's places from the first to its last
// cell's, "-" where no cell starts.
void DumpTables(const TCellBasic& Cell) {
    for (int i = 0; i < Cell.Count(); ++i) {
        const TSectionBase* s = Cell.GetItem(i);
        if (const auto* block = dynamic_cast<const TBlock*>(s)) DumpTables(block->MyCell);
        const auto* table = dynamic_cast<const THtmlTable*>(s);
        if (!table) continue;
        std::printf("  table %d columns\n", int(table->NumCols));
        for (int r = 0; r < table->Rows.Count(); ++r) {
            const TCellList* row = table->Rows.GetItem(r);
            std::printf("   row %d:", int(row->RowHeight));
            int place = 0;
            for (int k = 0; k < row->Count(); ++k) {
                const TCellObjBase* slot = row->GetCellObj(k);
                const auto* cell = dynamic_cast<const TCellObj*>(slot);
                if (!cell) continue;
                for (; place < cell->Column(); ++place) std::printf(" -");
                std::printf(" %dx%d", int(cell->FWd), int(cell->FHt));
                ++place;
            }
            std::printf("\n");
            for (int k = 0; k < row->Count(); ++k)
                if (const TCellObjBase* slot = row->GetCellObj(k); slot && slot->Cell()) DumpTables(*slot->Cell());
        }
    }
}

void DumpLayouts() {
    THtmlViewer& v = Viewer();
    for (const Page& p : Pages()) {
        if (!(p.use & Timed)) continue;
        v.LoadFromString(zrx_utf8::toUtf16(p.html()));
        std::printf("page %s height %d\n", p.name.c_str(), int(v.MaxVertical()));
        TSectionBaseList* list = v.SectionList()->PositionList.get();
        for (int i = 0; list && i < list->Count(); ++i) {
            const TSectionBase* s = list->GetItem(i);
            std::printf("  %d %d %d %d %d [%d %d %d %d] %d+%d\n", i, int(s->DrawTop), int(s->ContentTop),
                        int(s->ContentBot), int(s->DrawBot), int(s->DrawRect.Left), int(s->DrawRect.Top),
                        int(s->DrawRect.Right), int(s->DrawRect.Bottom), int(s->StartCurs), int(s->Len));
        }
        DumpTables(*v.SectionList());
        v.Clear();
        p.drop();
    }
}

// The loads that are counted: a function of their own, for a tool's filter
// (callgrind --toggle-collect='*CountedLoads*').
[[gnu::noinline]] void CountedLoads(THtmlViewer& V, const std::u16string& Text, int Count) {
    for (int i = 0; i < Count; ++i) V.LoadFromString(Text);
}

// Loads the named page Count times after one load that warms the caches up.
int LoadRepeatedly(const std::string& Name, int Count) {
    for (const Page& p : Pages()) {
        if (p.name != Name) continue;
        const std::u16string text = zrx_utf8::toUtf16(p.html());
        THtmlViewer& v = Viewer();
        v.LoadFromString(text);
        CountedLoads(v, text, Count);
        v.Clear();
        return 0;
    }
    std::fprintf(stderr, "no page named %s\n", Name.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    EnsureApplication();
    if (argc == 4 && std::strcmp(argv[1], "--memory-child") == 0)
        return MemoryChild(argv[2], size_t(std::atol(argv[3])));
    if (argc == 2 && std::strcmp(argv[1], "--memory-only") == 0) {
        PrintMemoryTable(argv[0]);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--load") == 0) return LoadRepeatedly(argv[2], std::atoi(argv[3]));
    if (argc == 2 && std::strcmp(argv[1], "--layout-dump") == 0) {
        DumpLayouts();
        return 0;
    }
    for (const Page& p : Pages()) {
        if (!(p.use & Timed)) continue;
        benchmark::RegisterBenchmark(("Viewer/" + p.name).c_str(), BM_Viewer, &p)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(Repetitions)
            ->MinTime(0.2);
        if (p.qtTooSlow) continue;
        benchmark::RegisterBenchmark(("QTextDocument/" + p.name).c_str(), BM_QTextDocument, &p)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(Repetitions)
            ->MinTime(0.2);
    }
    // Memory is measured for every page, unless a filter narrows the run.
    bool filtered = false;
    for (int i = 1; i < argc; ++i) filtered |= std::strncmp(argv[i], "--benchmark_filter", 18) == 0;
    benchmark::Initialize(&argc, argv);
    RepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nmedian ms (lowest-highest) of %d repetitions\n", Repetitions);
    std::printf("%-24s %26s %26s %8s\n", "page", "viewer", "QTextDocument", "ratio");
    for (const Page& p : Pages()) {
        Summary ours, theirs;
        const bool haveOurs = Summarize(reporter.times, "Viewer/" + p.name, ours);
        const bool haveTheirs = Summarize(reporter.times, "QTextDocument/" + p.name, theirs);
        if (!haveOurs && !haveTheirs) continue;
        char ratio[16] = "-";
        if (haveOurs && haveTheirs) std::snprintf(ratio, sizeof ratio, "%.2f", theirs.median / ours.median);
        std::printf("%-24s %26s %26s %8s\n", p.name.c_str(), Cell(haveOurs ? &ours : nullptr).c_str(),
                    Cell(haveTheirs ? &theirs : nullptr).c_str(), ratio);
    }

    if (!filtered) PrintMemoryTable(argv[0]);
    benchmark::Shutdown();
    return 0;
}
