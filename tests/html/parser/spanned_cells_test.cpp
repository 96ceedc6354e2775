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
        int x = 0;
        for (int c = 0; c < row->Count(); ++c) {
            const auto* cell = dynamic_cast<const TCellObj*>(row->GetCellObj(c));
            if (cell && cell->FColSpan > 0)
                boxes.push_back({ParsedDocument::Describe(*cell->Cell()).substr(1, 1), x,
                                 row->RowTop - table.Rows.GetItem(0)->RowTop, cell->FWd, cell->FHt});
            if (c < int(table.Widths.size())) x += table.Widths[size_t(c)];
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

}  // namespace
