// The pages bench_html_load loads: a large table, long mixed text, tables
// nested deep in four ways, a page of form controls, and hostile pages (one
// huge paragraph, many floats, many short paragraphs, a row of wide spans,
// short rows under a wide cell, row spans stacked beside each other).
// Each is UTF-8 HTML.
#pragma once

#include <functional>
#include <string>

namespace htmlpages {

// A page a benchmark shows, by name, made when first needed.
struct NamedPage {
    std::string name;
    std::function<std::string()> make;
};

// A table of Rows rows of six cells (about 1 MB at 5000 rows): a header,
// class and descendant rules, separator rows spanning all columns, links
// and line breaks in cells.
inline std::string BigTable(int Rows) {
    std::string s =
        "<html><head><style>\n"
        "table.grid { border-collapse: collapse; width: 100% }\n"
        "table.grid td { border: 1px solid #999; padding: 2px 4px }\n"
        "tr.odd td { background-color: #f0f4ff }\n"
        "td.num { text-align: right; font-family: monospace }\n"
        "thead th { background: #ddd; font-weight: bold }\n"
        "</style></head><body>\n<table class=grid>\n<thead><tr><th>№</th><th>Владелец</th><th>Serial</th>"
        "<th>Действителен</th><th>Статус</th><th>Ссылка</th></tr></thead>\n<tbody>\n";
    for (int r = 0; r < Rows; ++r) {
        if (r % 50 == 0) s += "<tr><td colspan=6 class=sep><b>Группа " + std::to_string(r / 50) + "</b></td></tr>\n";
        s += r % 2 ? "<tr class=odd>" : "<tr>";
        s += "<td class=num>" + std::to_string(r) + "</td><td>Петренко Іван " + std::to_string(r * 7) +
             "<br>ТОВ &quot;Зорен&quot;</td><td class=num>30:82:01:0A:" + std::to_string(1000 + r) +
             "</td><td>2024-01-01<br>2026-01-01</td><td>" + (r % 3 ? "действует" : "<i>отозван</i>") +
             "</td><td><a href=\"#r" + std::to_string(r) + "\">подробнее</a></td></tr>\n";
    }
    s += "</tbody></table></body></html>\n";
    return s;
}

// Paragraphs of mixed Cyrillic and Latin text under headings, with inline
// markup and every alignment (about 1.2 MB at 2000 paragraphs).
inline std::string LongText(int Paragraphs) {
    static const char* const align[] = {"justify", "left", "center", "right"};
    std::string s =
        "<html><head><style>p.ind { text-indent: 2em } span.mark { background-color: #ffe; "
        "letter-spacing: 1px }</style></head><body>\n";
    for (int p = 0; p < Paragraphs; ++p) {
        if (p % 20 == 0) s += "<h2>Раздел " + std::to_string(p / 20) + ": Certificates and keys</h2>\n";
        else if (p % 5 == 0) s += "<h3>Подраздел " + std::to_string(p) + "</h3>\n";
        s += std::string("<p class=ind align=") + align[p % 4] + ">";
        for (int k = 0; k < 1 + p % 2; ++k)
            s += "Ключ <b>подписи</b> владельца и <i>certificate request</i> хранятся в контейнере; "
                 "<font color=#800000 size=4>важно</font> проверить <span class=mark>отпечаток "
                 "SHA-256</span>, см. <a href=\"#p" +
                 std::to_string(p) + "\">пункт " + std::to_string(p) +
                 "</a>, H<sub>2</sub>O и x<sup>2</sup> — the quick brown fox jumps over the lazy dog. ";
        s += "</p>\n";
    }
    s += "</body></html>\n";
    return s;
}

// Four nests of tables Depth deep: full widths; shrink to fit; spans with
// fixed widths; a chain beside a long text cell.
inline std::string NestedTables(int Depth) {
    std::string s = "<html><body>\n";
    auto nest = [&](const char* open, const char* cellOpen, const char* inner, const char* after) {
        for (int d = 0; d < Depth; ++d) s += std::string(open) + cellOpen;
        s += inner;
        for (int d = 0; d < Depth; ++d) s += std::string("</td>") + after + "</tr></table>";
        s += "\n";
    };
    nest("<table width=\"100%\" border=1><tr>", "<td>", "глибина", "");
    nest("<table border=1><tr>", "<td>", "shrink", "");
    nest("<table border=1><tr><td colspan=2 width=40>span</td></tr><tr>", "<td width=\"30\">", "fixed",
         "<td width=20>x</td>");
    nest("<table border=1><tr>", "<td>", "ланцюг",
         "<td>Довгий текст комірки поруч із ланцюгом вкладених таблиць, що має переноситися на кілька рядків "
         "і не дозволяти таблиці розширюватися без меж.</td>");
    s += "</body></html>\n";
    return s;
}

// A form of every kind of control, Rows times over.
inline std::string FormControls(int Rows) {
    std::string s = "<html><body><form action=\"submit\">\n<table>\n";
    for (int r = 0; r < Rows; ++r) {
        const std::string n = std::to_string(r);
        s += "<tr><td>Поле " + n + "</td><td><input type=text name=t" + n + " value=\"значение " + n +
             "\" size=20></td><td><input type=checkbox name=c" + n + (r % 2 ? " checked" : "") +
             "> <input type=radio name=r value=" + n + "></td><td><select name=s" + n +
             "><option>один<option selected>два<option>три</select></td><td><textarea name=a" + n +
             " rows=2 cols=20>текст " + n + "</textarea></td><td><input type=submit value=\"Отправить\"></td></tr>\n";
    }
    s += "</table></form></body></html>\n";
    return s;
}

// One paragraph of about Bytes bytes of words, without markup inside: a
// single run of text the line breaker has to cut into many lines.
inline std::string LongParagraph(size_t Bytes) {
    std::string s = "<html><body><p>";
    static const char* const words[] = {"ключ ", "certificate ", "подпись ", "request ",    "владелец ",
                                        "the ",  "контейнер ",   "quick ",   "брандмауэр ", "fox "};
    for (size_t k = 0; s.size() < Bytes; ++k) s += words[(k * 7 + k / 10) % 10];
    s += "</p></body></html>\n";
    return s;
}

// Floats small blocks, left and right in turn, a short line of text after
// every tenth.
inline std::string ManyFloats(int Floats) {
    std::string s = "<html><body>\n";
    for (int f = 0; f < Floats; ++f) {
        s += f % 2 ? "<div style=\"float: right; width: 30px; height: 12px\">п</div>"
                   : "<div style=\"float: left; width: 40px; height: 10px\">f</div>";
        if (f % 10 == 9) s += "Строка " + std::to_string(f) + "\n";
    }
    s += "</body></html>\n";
    return s;
}

// One row of Cells cells, each spanning Span columns (18 KB at 1000 cells
// of 1000 columns): far more grid columns than any page can show.
inline std::string WideSpans(int Cells, int Span) {
    std::string s = "<table><tr>";
    for (int c = 0; c < Cells; ++c) s += "<td colspan=" + std::to_string(Span) + ">x";
    s += "</table>\n";
    return s;
}

// One cell spanning Span columns, then Rows rows of one short cell each
// (27 KB at 3000 rows): with RowSpan the wide cell also spans every row
// below it, so each of them starts past Span covered places; without it
// the short rows are filled out to the wide row's width.
inline std::string SpannedRows(int Rows, int Span, bool RowSpan) {
    std::string s = "<table><tr><td colspan=" + std::to_string(Span);
    if (RowSpan) s += " rowspan=" + std::to_string(Rows + 1);
    s += ">x";
    for (int r = 0; r < Rows; ++r) s += "<tr><td>x";
    s += "</table>\n";
    return s;
}

// Rows rows of Cells cells, each spanning Span rows (244 KB at 4000 rows of
// three cells of 20000): every row's cells start right of the places the
// rows above still cover, as many more each row.
inline std::string StackedRowSpans(int Rows, int Cells, int Span) {
    const std::string cell = "<td rowspan=" + std::to_string(Span) + ">x";
    std::string s = "<table>";
    for (int r = 0; r < Rows; ++r) {
        s += "<tr>";
        for (int c = 0; c < Cells; ++c) s += cell;
    }
    s += "</table>\n";
    return s;
}

// A staircase: Rows rows of one cell spanning the most rows a cell may
// (24 bytes a row), each starting one place right of the one above.
inline std::string RowSpanStaircase(int Rows) { return StackedRowSpans(Rows, 1, 65534); }

// The staircase with as many rows as fit in Bytes bytes.
inline std::string RowSpanStaircaseOfBytes(size_t Bytes) {
    const size_t row = RowSpanStaircase(1).size() - RowSpanStaircase(0).size();
    return RowSpanStaircase(int((Bytes - RowSpanStaircase(0).size()) / row));
}

// Short paragraphs up to about Bytes bytes.
inline std::string ShortParagraphs(size_t Bytes) {
    std::string s = "<html><body>\n";
    for (int p = 0; s.size() < Bytes; ++p) s += "<p>Абзац " + std::to_string(p) + "</p>\n";
    s += "</body></html>\n";
    return s;
}

}  // namespace htmlpages
