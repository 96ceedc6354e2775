// Table construction: rows, cells, captions, groups and footers, content
// outside the cells, hidden rows, the nesting limit, the rules given to the
// cells, and the cell manager's grid of places taken by spans.
#include <gtest/gtest.h>

#include <string>

#include "html/layout/ModelFixture.h"
#include "html/parser/CellManager.h"
#include "html/parser/DocumentFixture.h"

namespace {

using htmltext::toUtf8;
using parsertest::ParsedDocument;

class TableConstructionTest : public modeltest::RecordingScreenTest {};

TEST_F(TableConstructionTest, RowsCellsCaptionsAndGroups) {
    const struct {
        const char16_t* html;
        const char* tree;
    } cases[] = {
        {u"<table><tr><td>a<td>b<tr><td>c</table>", "body[table{tr(td['a'] td['b']) tr(td['c'])}]"},
        // A cell without a row tag opens a row.
        {u"<table><td>a</td><th>b</th></table>", "body[table{tr(td['a'] td['b'])}]"},
        // Text between the table tag and the first cell goes before the table.
        {u"<table>before<tr>between<td>c</table>after", "body['before' 'between' table{tr(td['c'])} 'after']"},
        {u"<table>\n <tr>\n  <td>c</td>\n </tr>\n</table>", "body[table{tr(td['c'])}]"},
        {u"<table><tr><td><p>p</p><ul><li>i</ul></table>", "body[table{tr(td[p['p'] ul[li1['i']]])}]"},
        {u"<table><caption>Cap</caption><tr><td>c</table>", "body[captioned[caption['Cap'] table{tr(td['c'])}]]"},
        {u"<table><caption align=bottom>Cap</caption><tr><td>c</table>",
         "body[captioned[table{tr(td['c'])} caption['Cap']]]"},
        // Footer rows come after all others wherever they stand.
        {u"<table><tfoot><tr><td>f</tfoot><tbody><tr><td>b</tbody><thead><tr><td>h</thead></table>",
         "body[table{tr(td['b']) tr(td['h']) foot:tr(td['f'])}]"},
        {u"<table><thead><tr><td>h<tfoot><tr><td>f<tbody><tr><td>b</table>",
         "body[table{head:tr(td['h']) tr(td['b']) foot:tr(td['f'])}]"},
        // A row with display none disappears with its cells.
        {u"<table><tr style=\"display:none\"><td>hidden<tr><td>shown</table>", "body[table{tr(td['shown'])}]"},
        // A stray caption end tag ends the table.
        {u"<table><tr><td>a</caption>b</table>c", "body[table{tr(td['a'])} 'bc']"},
        {u"<table><tr><td>a", "body[table{tr(td['a'])}]"},
        // Nested tables live in their cell.
        {u"<table><tr><td><table><tr><td>in</table>out</table>", "body[table{tr(td[table{tr(td['in'])} 'out'])}]"},
        // A paragraph before a table ends; a link is closed by the table.
        {u"<p><a href=x>l<table><tr><td>c</table>", "body[p['l'] table{tr(td['c'])}]"},
        // Columns come before the cells.
        {u"<table><colgroup span=2><col width=10><col></colgroup><tr><td>c</table>", "body[table{tr(td['c'])}]"},
    };
    for (const auto& c : cases) {
        ParsedDocument d;
        d.Parse(c.html);
        EXPECT_EQ(d.Body(), c.tree) << toUtf8(c.html);
    }
}

TEST_F(TableConstructionTest, TablesNestUpTo51Deep) {
    for (int depth : {51, 52}) {
        std::u16string html;
        for (int i = 0; i < depth; ++i) html += u"<table><tr><td>";
        html += u"x";
        ParsedDocument d;
        d.Parse(html);
        // Count the tables from the body inwards.
        int tables = 0;
        const TCellBasic* cell = &d.BodyBlock()->MyCell;
        for (;;) {
            const THtmlTable* table = nullptr;
            for (int i = 0; i < cell->Count() && !table; ++i)
                if (auto* block = dynamic_cast<const TTableBlock*>(cell->GetItem(i))) table = block->Table;
            if (!table) break;
            ++tables;
            ASSERT_GE(table->Rows.Count(), 1);
            ASSERT_GE(table->Rows.GetItem(0)->Count(), 1);
            cell = table->Rows.GetItem(0)->GetCellObj(0)->Cell();
        }
        // The 52nd table's tags are skipped: its row and cell act on the 51st.
        EXPECT_EQ(tables, 51) << depth;
    }
}

TEST_F(TableConstructionTest, TheTablesRulesBecomeTheCellsBorderDefaults) {
    ParsedDocument d;
    d.Parse(u"<table border=1><tr><td>x<td style=\"border-left-style: dotted\">y</table>");
    THtmlTable* table = dynamic_cast<TTableBlock*>(d.BlockAt(0))->Table;
    ASSERT_NE(table, nullptr);
    // The cell's set is the one its first section was made with.
    auto cellSet = [&](int column) {
        const TCellObjCell* cell = table->Rows.GetItem(0)->GetCellObj(column)->Cell();
        return dynamic_cast<const TSection*>(cell->GetItem(0))->Properties();
    };
    auto style = [&](int column, ThtPropertyIndex side) {
        ThtBorderStyle s = bssNone;
        EXPECT_TRUE(cellSet(column)->GetBorderStyle(side, s));
        return s;
    };
    // BORDER alone rules every cell.
    EXPECT_NE(table->Rules, trNone);

    ParsedDocument rows;
    rows.Parse(u"<table rules=rows><tr><td>x<td style=\"border-left-style: dotted\">y</table>");
    table = dynamic_cast<TTableBlock*>(rows.BlockAt(0))->Table;
    EXPECT_EQ(style(0, BorderTopStyle), bssSolid);
    EXPECT_EQ(style(0, BorderBottomStyle), bssSolid);
    EXPECT_EQ(style(0, BorderLeftStyle), bssNone);
    EXPECT_EQ(style(0, BorderRightStyle), bssNone);
    // The cell's own style wins.
    EXPECT_EQ(style(1, BorderLeftStyle), bssDotted);
    EXPECT_EQ(VarToInt(cellSet(0)->Props[BorderTopWidth]), 3);
}

TEST_F(TableConstructionTest, HugeSpansAreClamped) {
    ParsedDocument d;
    d.Parse(u"<table><col span=3><tr><td colspan=2000000000 rowspan=2000000000>a<td colspan=0>b</table>");
    THtmlTable* table = dynamic_cast<TTableBlock*>(d.BlockAt(0))->Table;
    ASSERT_EQ(table->Rows.Count(), 1);
    for (int i = 0; i < table->Rows.GetItem(0)->Count(); ++i) {
        const TCellObjBase* cell = table->Rows.GetItem(0)->GetCellObj(i);
        EXPECT_GE(cell->ColSpan(), 1);
        EXPECT_LE(cell->ColSpan(), MaxCellColSpan);
        EXPECT_GE(cell->RowSpan(), 1);
        EXPECT_LE(cell->RowSpan(), MaxCellRowSpan);
    }
}

// A cell takes the alignment of the column declaration of its place in the
// grid: row spans from above move it right, within their row group only.
TEST_F(TableConstructionTest, CellsTakeTheDeclarationsOfTheirGridColumns) {
    const struct {
        const char16_t* rows;
        const char* aligns;  // of the cells, in the grid's order
    } cases[] = {
        {u"<tr><td rowspan=2>a<td>b<td>c<tr><td>d<td>e", "left center right center right"},
        {u"<tfoot><tr><td rowspan=2>a<td>b<tr><td>c</tfoot>", "left center center"},
        {u"<tbody><tr><td rowspan=2>a<td>b</tbody><tbody><tr><td>c<td>d", "left center left center"},
        {u"<thead><tr><td rowspan=2>a<td>b</thead><tr><td>c<td>d", "left center left center"},
    };
    for (const auto& c : cases) {
        const std::u16string html =
            std::u16string(u"<table><col align=left><col align=center><col align=right>") + c.rows + u"</table>";
        ParsedDocument d;
        d.Parse(html);
        const THtmlTable* table = dynamic_cast<TTableBlock*>(d.BlockAt(0))->Table;
        std::string aligns;
        for (int r = 0; r < table->Rows.Count(); ++r)
            for (int i = 0; i < table->Rows.GetItem(r)->Count(); ++i) {
                const TCellObjCell* cell = table->Rows.GetItem(r)->GetCellObj(i)->Cell();
                const auto* first = dynamic_cast<const TSection*>(cell->GetItem(0));
                aligns += (aligns.empty() ? "" : " ") + toUtf8(VarStr(first->Properties()->Props[TextAlign]));
            }
        EXPECT_EQ(aligns, c.aligns) << toUtf8(html);
    }
}

// ---- the cell manager

struct Grid {
    explicit Grid(int columns) {
        table.FColSpecs = std::make_unique<TColSpecList>();
        for (int i = 0; i < columns; ++i) table.FColSpecs->Add(new TColSpec(TSpecWidth{}, u"", aNone));
    }
    // A cell of the spans added at Row; answers its column and leaves its span in ColSpan.
    int Add(int32_t Row, int32_t ColSpan, int32_t RowSpan) {
        const int column = manager.FindColNum(Row);
        TCellObj cell(nullptr, aMiddle, nullptr, nullptr);
        cell.FColSpan = ColSpan;
        cell.FRowSpan = RowSpan;
        manager.AddCell(Row, cell);
        LastColSpan = cell.FColSpan;
        LastRowSpan = cell.FRowSpan;
        return column;
    }
    THtmlTable table{nullptr, nullptr, nullptr};
    TCellManager manager{&table};
    int32_t LastColSpan = 0, LastRowSpan = 0;
};

TEST(CellManager, SpanLayouts) {
    {
        // In the row below a cell with a row span of 2 in the first column,
        // the first cell takes the second column.
        Grid g(3);
        EXPECT_EQ(g.Add(0, 1, 2), 0);
        EXPECT_EQ(g.Add(0, 1, 1), 1);
        EXPECT_EQ(g.Add(0, 1, 1), 2);
        EXPECT_EQ(g.Add(1, 1, 1), 1);
        EXPECT_EQ(g.Add(1, 1, 1), 2);
        // Row 2 is free again.
        EXPECT_EQ(g.Add(2, 1, 1), 0);
    }
    {
        // A column span running past the declared columns is cut to what fits.
        Grid g(3);
        EXPECT_EQ(g.Add(0, 1, 1), 0);
        EXPECT_EQ(g.Add(0, 5, 1), 1);
        EXPECT_EQ(g.LastColSpan, 2);
        // Every place of the row is taken now.
        EXPECT_EQ(g.manager.FindColNum(0), -1);
    }
    {
        // A span stopped by a place an earlier row span takes is cut there,
        // never below 1, and keeps its width in the rows below.
        Grid g(4);
        EXPECT_EQ(g.Add(0, 1, 1), 0);
        EXPECT_EQ(g.Add(0, 1, 3), 1);  // column 1 taken in rows 0..2
        EXPECT_EQ(g.Add(0, 2, 1), 2);
        EXPECT_EQ(g.Add(1, 3, 2), 0);  // runs into column 1
        EXPECT_EQ(g.LastColSpan, 1);
        EXPECT_EQ(g.Add(1, 2, 1), 2);
        EXPECT_EQ(g.Add(2, 1, 1), 2);  // columns 0 and 1 still taken
        EXPECT_EQ(g.manager.FindColNum(3), 0);
    }
    {
        // A cell that finds no free place keeps its spans, at least 1.
        Grid g(1);
        EXPECT_EQ(g.Add(0, 1, 2), 0);
        EXPECT_EQ(g.Add(1, 4, 1), -1);
        EXPECT_EQ(g.LastColSpan, 4);
        EXPECT_EQ(g.Add(1, 0, 0), -1);
        EXPECT_EQ(g.LastColSpan, 1);
        EXPECT_EQ(g.LastRowSpan, 1);
    }
    {
        // A new row group frees every place taken by row spans.
        Grid g(2);
        EXPECT_EQ(g.Add(0, 1, 3), 0);
        EXPECT_EQ(g.Add(1, 1, 1), 1);
        g.manager.StartGroup(2);
        EXPECT_EQ(g.Add(2, 1, 1), 0);
    }
    {
        // A table without column declarations has no places to take.
        Grid g(0);
        EXPECT_EQ(g.Add(0, 1, 1), -1);
    }
}

TEST(CellManager, HugeSpansAreClampedBeforeTheyTakePlaces) {
    Grid g(3);
    EXPECT_EQ(g.Add(0, 2000000000, 2000000000), 0);
    EXPECT_EQ(g.LastColSpan, 3);
    EXPECT_EQ(g.LastRowSpan, MaxCellRowSpan);
    EXPECT_EQ(g.manager.FindColNum(MaxCellRowSpan - 1), -1);
    EXPECT_EQ(g.manager.FindColNum(MaxCellRowSpan), 0);

    Grid wide(5000);
    EXPECT_EQ(wide.Add(0, 2000000000, 1), 0);
    EXPECT_EQ(wide.LastColSpan, MaxCellColSpan);
    EXPECT_EQ(wide.manager.FindColNum(0), MaxCellColSpan);
}

}  // namespace
