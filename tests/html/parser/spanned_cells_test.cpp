// Tables with row and column spans, parsed and laid out: where each cell
// starts against where a browser starts it, and no two cells overlap. The
// columns are declared 40 px wide and the cells 40 px high, without spacing
// or padding, so that the places depend on the grid alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "html/layout/ModelFixture.h"
#include "html/parser/DocumentFixture.h"

namespace {

using htmltext::toUtf8;
using parsertest::ParsedDocument;

class SpannedCellsTest : public modeltest::RecordingScreenTest {};

struct CellBox {
    std::string text;
    int x, y, width, height;
};

// The cells of the page's first table, laid out 800 px wide, in grid order;
// boxes relative to the table's first row.
std::vector<CellBox> cellBoxes(ParsedDocument& d) {
    TRecordingDC dc(800, 2000);
    TCanvas canvas;
    canvas.SetDevice(&dc);
    int32_t scrollWidth = 0, curs = 0;
    d.doc->DoLogic(&canvas, 0, 800, 2000, 0, scrollWidth, curs);
    std::vector<CellBox> boxes;
    auto* block = dynamic_cast<TTableBlock*>(d.BlockAt(0));
    if (!block) return boxes;
    const THtmlTable& table = *block->Table;
    for (int r = 0; r < table.Rows.Count(); ++r) {
        const TCellList* row = table.Rows.GetItem(r);
        for (int k = 0; k < row->Count(); ++k) {
            const auto* cell = dynamic_cast<const TCellObj*>(row->GetCellObj(k));
            if (!cell || cell->FColSpan <= 0) continue;
            int x = 0;
            for (int c = 0; c < cell->Column() && c < int(table.Widths.size()); ++c) x += table.Widths[size_t(c)];
            boxes.push_back({ParsedDocument::Describe(*cell->Cell()).substr(1, 1), x,
                             row->RowTop - table.Rows.GetItem(0)->RowTop, cell->FWd, cell->FHt});
        }
    }
    return boxes;
}

// "A:0,0 B:40,0": each cell's text and where it starts.
std::string starts(const std::vector<CellBox>& Boxes) {
    std::string out;
    for (const CellBox& b : Boxes) {
        char place[32];
        std::snprintf(place, sizeof place, ":%d,%d", b.x, b.y);
        out += (out.empty() ? "" : " ") + b.text + place;
    }
    return out;
}

// The same places within 2 px.
bool samePlaces(const std::vector<CellBox>& Boxes, const std::string& Browser) {
    std::istringstream in(Browser);
    std::string item;
    size_t i = 0;
    for (; in >> item; ++i) {
        char text[8] = {};
        int x = 0, y = 0;
        if (i >= Boxes.size() || std::sscanf(item.c_str(), "%7[^:]:%d,%d", text, &x, &y) != 3 ||
            Boxes[i].text != text || std::abs(Boxes[i].x - x) > 2 || std::abs(Boxes[i].y - y) > 2)
            return false;
    }
    return i == Boxes.size();
}

bool overlap(const CellBox& A, const CellBox& B) {
    return A.x < B.x + B.width && B.x < A.x + A.width && A.y < B.y + B.height && B.y < A.y + A.height;
}

TEST_F(SpannedCellsTest, CellsStartWhereABrowserStartsThemAndNeverOverlap) {
    // Where a browser starts each cell, in the order of the grid's rows
    // (footer rows last). Where a column span runs into a row span's place
    // the browser draws the two over each other; here the column span stops
    // before it.
    const struct {
        const char* name;
        int columns;
        const char16_t* rows;
        const char* browser;
    } cases[] = {
        {"row span beside a column span", 3, u"<tr><td rowspan=2>A<td>B<tr><td colspan=2>C", "A:0,0 B:40,0 C:40,40"},
        {"row span of 3, column spans below", 4,
         u"<tr><td rowspan=3>A<td>B<td>C<td>D<tr><td colspan=2>E<td>F<tr><td colspan=3>G",
         "A:0,0 B:40,0 C:80,0 D:120,0 E:40,40 F:120,40 G:40,80"},
        {"column spans running into a row span", 4,
         u"<tr><td>A<td rowspan=3>B<td>C<td>D<tr><td colspan=2>E<td>F<tr><td>G<td colspan=2>H",
         "A:0,0 B:40,0 C:80,0 D:120,0 E:0,40 F:80,40 G:0,80 H:80,80"},
        {"body row span before the footer", 3,
         u"<tbody><tr><td rowspan=3>A<td>B<tr><td>C</tbody><tfoot><tr><td>D<td>E</tfoot>",
         "A:0,0 B:40,0 C:40,40 D:0,80 E:40,80"},
        {"footer written first", 3,
         u"<tfoot><tr><td>F<td>G</tfoot><tbody><tr><td rowspan=4>A<td>B<tr><td>C<td>D</tbody>",
         "A:0,0 B:40,0 C:40,40 D:80,40 F:0,80 G:40,80"},
        {"two bodies", 3, u"<tbody><tr><td rowspan=2>A<td>B</tbody><tbody><tr><td>C<td>D</tbody>",
         "A:0,0 B:40,0 C:0,40 D:40,40"},
        {"header row span", 3, u"<thead><tr><td rowspan=2>H<td>I</thead><tr><td>A<td>B", "H:0,0 I:40,0 A:0,40 B:40,40"},
        {"rows after a body's end", 3, u"<tbody><tr><td rowspan=2>A<td>B</tbody><tr><td>C<td>D",
         "A:0,0 B:40,0 C:0,40 D:40,40"},
        {"row spans stacked beside each other", 7,
         u"<tr><td rowspan=20000>A<td rowspan=20000>B<td>a<tr><td rowspan=20000>C<td rowspan=20000>D<td>c"
         u"<tr><td rowspan=20000>E<td rowspan=20000>F<td>e",
         "A:0,0 B:40,0 a:80,0 C:80,40 D:120,40 c:160,40 E:160,80 F:200,80 e:240,80"},
        {"a row span staircase", 5,
         u"<tr><td rowspan=65534>A<td>a<tr><td rowspan=65534>B<td>b<tr><td rowspan=65534>C<td>c"
         u"<tr><td rowspan=65534>D<td>d",
         "A:0,0 a:40,0 B:40,40 b:80,40 C:80,80 c:120,80 D:120,120 d:160,120"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string html = u"<table cellspacing=0 cellpadding=0 border=0>";
        for (int i = 0; i < c.columns; ++i) html += u"<col width=40>";
        for (const char16_t* p = c.rows; *p; ++p)
            html += std::u16string_view(p, 3) == u"<td" ? (p += 2, u"<td height=40") : std::u16string(1, *p);
        html += u"</table>";
        ParsedDocument d;
        d.Parse(html);
        const std::vector<CellBox> boxes = cellBoxes(d);
        EXPECT_TRUE(samePlaces(boxes, c.browser)) << starts(boxes) << "\n" << toUtf8(html);
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(overlap(boxes[i], boxes[j])) << boxes[i].text << " and " << boxes[j].text;
    }
}

// Rows of cells spanning every row below them push each row's cells right
// of the places the rows above still cover. Parsed, laid out and copied for
// printing, such a table widens only up to MaxTableColumns columns more
// than the cells of a row, every row holds its own cells alone, and no two
// cells overlap.
TEST_F(SpannedCellsTest, StackedRowSpansKeepTheGridBoundedOnScreenAndInPrint) {
    const struct {
        const char* name;
        int rows, cells;
        const char16_t* cell;
    } cases[] = {
        {"three cells a row", 400, 3, u"<td rowspan=20000>x"},
        {"a staircase", 1500, 1, u"<td rowspan=65534>x"},
    };
    auto held = [](const THtmlTable& Table) {
        int n = 0;
        for (int r = 0; r < Table.Rows.Count(); ++r) n += Table.Rows.GetItem(r)->Count();
        return n;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string html = u"<table>";
        for (int r = 0; r < c.rows; ++r) {
            html += u"<tr>";
            for (int k = 0; k < c.cells; ++k) html += c.cell;
        }
        html += u"</table>";
        ParsedDocument d;
        d.Parse(html);
        const std::vector<CellBox> boxes = cellBoxes(d);
        ASSERT_EQ(boxes.size(), size_t(c.rows * c.cells));
        int overlaps = 0;
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j) overlaps += overlap(boxes[i], boxes[j]);
        EXPECT_EQ(overlaps, 0);
        const THtmlTable& table = *dynamic_cast<TTableBlock*>(d.BlockAt(0))->Table;
        EXPECT_LE(table.NumCols, MaxTableColumns + c.cells);
        EXPECT_EQ(held(table), c.rows * c.cells);

        std::unique_ptr<ThtDocument> copy = ThtDocument::CreateCopy(*d.doc);
        TRecordingDC dc(800, 2000);
        TCanvas canvas;
        canvas.SetDevice(&dc);
        int32_t scrollWidth = 0, curs = 0;
        copy->DoLogic(&canvas, 0, 800, 2000, 0, scrollWidth, curs);
        const auto* block = dynamic_cast<const TBlock*>(copy->GetItem(0));
        const TTableBlock* copied = nullptr;
        for (int i = 0; block && i < block->MyCell.Count() && !copied; ++i)
            copied = dynamic_cast<const TTableBlock*>(block->MyCell.GetItem(i));
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(copied->Table->NumCols, table.NumCols);
        EXPECT_EQ(held(*copied->Table), c.rows * c.cells);
        EXPECT_EQ(copied->Table->Widths, table.Widths);
    }
}

}  // namespace
