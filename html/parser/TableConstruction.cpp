// Document construction: tables. A table tag builds the table model (rows of
// cells, column declarations) inside a table block, wrapped with its
// caption when it has one, and hands the content of each cell, of the
// caption and of anything outside the cells to the body loop.
#include <memory>
#include <vector>

#include "html/layout/AttributeList.h"
#include "html/layout/Document.h"
#include "html/layout/Sections.h"
#include "html/layout/TableBlocks.h"
#include "html/layout/Tables.h"
#include "html/parser/CellManager.h"
#include "html/parser/HtmlParser.h"
#include "html/parser/HtmlPropStack.h"
#include "html/text/HtmlStrings.h"
#include "html/text/Properties.h"

namespace {

// The symbols that end a cell's (or the caption's) content.
constexpr TElemSymbSet CellEnds = {TableEndSy, ColGroupSy, ColSy,      CaptionSy,  CaptionEndSy, THeadSy,
                                   TBodySy,    TFootSy,    THeadEndSy, TBodyEndSy, TFootEndSy,   TRSy,
                                   TREndSy,    THSy,       TDSy,       THEndSy,    TDEndSy};

// What a COL or COLGROUP tag says about its columns.
struct ColumnAttributes {
    // Number of columns declared; readColAttrs never lets it drop below 1.
    int32_t Span = 1;
    // A percentage is stored in tenths, so "50%" becomes 500.
    TSpecWidth Width;
    ThtAlignmentStyle VAlign = aNone;
    std::u16string Align;
};

// Walks every attribute in order, so a later attribute of the same kind overwrites an earlier one.
// a->Name carries the attribute's text, which is lowercased for keyword tests, and a->Value its
// number. Attributes of other kinds are ignored.
void readColAttrs(const TAttributeList& Attributes, ColumnAttributes& C) {
    for (int i = 0; i < Attributes.Count(); ++i) {
        const TAttribute* a = Attributes.GetAttribute(i);
        const std::u16string value = LowerCaseString(a->Name);
        switch (a->Which) {
        // "absmiddle" and "center" both count as middle. A keyword the parser rejects, or one that
        // names another alignment, leaves Align empty. An empty Align makes the column leave the
        // cell's text-align alone.
        case AlignSy: {
            ThtAlignmentStyle align = aNone;
            if (value == u"absmiddle" || value == u"center") align = aMiddle;
            else if (!ParseAlignmentKeyword(value, align)) align = aNone;
            C.Align =
                (align == aMiddle || align == aLeft || align == aRight || align == aJustify) ? value : std::u16string();
            break;
        }
        // A span of zero or less becomes 1.
        case SpanAttrSy: C.Span = std::max(a->Value, 1); break;
        // Only vertical keywords are taken. Anything else keeps the earlier value, which for a COL
        // is its group's.
        case VAlignSy: {
            ThtAlignmentStyle align = aNone;
            if (ParseAlignmentKeyword(value, align) &&
                (align == aTop || align == aMiddle || align == aBaseline || align == aBottom))
                C.VAlign = align;
            break;
        }
        // The text decides the kind: a '%' gives a percentage clamped to 0..100 (so "150%" becomes
        // 1000), a '*' gives a relative width, and anything else gives an absolute width.
        case WidthSy:
            if (a->Name.find(u'%') != std::u16string::npos)
                C.Width = TSpecWidth{std::clamp(a->Value, 0, 100) * 10, wtPercent};
            else if (a->Name.find(u'*') != std::u16string::npos) C.Width = TSpecWidth{a->Value, wtRelative};
            else C.Width = TSpecWidth{a->Value, wtAbsolute};
            break;
        default: break;
        }
    }
}

// A border style from a property value (keyword or number).
bool borderStyleOf(const ThtVariant& V, ThtBorderStyle& Style) {
    // Strings go through the keyword parser; numbers are accepted only within bssNone..bssDouble.
    // On false, Style is left untouched, so the caller's default stands.
    if (VarIsStr(V)) return ParseBorderStyleKeyword(VarStr(V), Style);
    if (VarIsOrdinal(V) && VarInt(V) >= bssNone && VarInt(V) <= bssDouble) {
        Style = ThtBorderStyle(VarInt(V));
        return true;
    }
    return false;
}

}  // namespace

// Reads only the current tag's valign. "baseline" is treated as top, and a missing or unknown
// value yields Default.
ThtAlignmentStyle THtmlParser::GetVAlign(ThtAlignmentStyle Default) {
    TAttribute* a = nullptr;
    if (!Attributes->Find(VAlignSy, a)) return Default;
    const std::u16string v = LowerCaseString(a->Name);
    if (v == u"top" || v == u"baseline") return aTop;
    if (v == u"middle") return aMiddle;
    if (v == u"bottom") return aBottom;
    return Default;
}

// What DoTable keeps while it reads one table.
struct THtmlParser::TTableBuild {
    // The cell that gets the finished table. SectionList is saved here and put back in
    // FinishTable.
    TCellBasic* Outer = nullptr;
    TFontStyles SavedStyle = TFontStyles(0);
    bool SavedNoBreak = false;
    int32_t SavedListLevel = 0;
    // Raw view of the table; from StartTable on, TableBlock's cell owns it.
    THtmlTable* Table = nullptr;
    std::unique_ptr<TTableBlock> TableBlock;
    std::unique_ptr<TTableAndCaptionBlock> Wrapper;
    std::unique_ptr<TBlock> CaptionBlock;
    // False only when the caption tag says align=bottom.
    bool CaptionOnTop = true;
    // Made only once column tags have produced specs. Without it, cells get no column alignment
    // and no column numbers.
    std::unique_ptr<TCellManager> Manager;
    // Cleared at the first cell. COL and COLGROUP tags after that are still read but declare
    // nothing.
    bool ColumnsAllowed = true;
    std::unique_ptr<TCellList> Row;
    std::unique_ptr<TCellObj> Cell;
    TRowType RowType = TRowType::TBody;
    ThtAlignmentStyle RowVAlign = aMiddle;
    // Prop stack depth before the open row's props were pushed. Popping to it removes the row's
    // props and its cells' props.
    int RowMark = 0;
    int GroupMark = -1;  // nothing is popped for a group until one starts
    ThtDisplayStyle RowDisplay = pdUnassigned;
    bool GroupOpened = false;  // a row group began since the last row kept
    // TFOOT rows are held here and appended after every other row in FinishTable.
    std::vector<std::unique_ptr<TCellList>> Footers;

    // The index of the open row among the rows kept so far, in reading
    // order: footer rows count where they stand, before they move last.
    int32_t RowIndex() const { return int32_t(Table->Rows.Count() + Footers.size()); }
};

// Builds the whole table from the token after the table tag up to its end. It restores the outer
// insertion point, style, no-break and list level when done.
void THtmlParser::DoTable() {
    if (TableLevel > MaxTableLevel || !SectionList) {
        // Too deep: the tag is dropped and the contents flow on.
        Next();
        return;
    }
    // The destructor also runs when an exception passes through, so the depth count is right again
    // for tables that follow.
    struct LevelScope {
        int32_t& Level;
        explicit LevelScope(int32_t& L) : Level(L) { ++Level; }
        ~LevelScope() { --Level; }
    } level(TableLevel);

    // Closing the link and flushing first puts pending text into the outer cell, ahead of the
    // table.
    if (InHref) EndHRef();
    Flush();
    TTableBuild t;
    StartTable(t);
    try {
        Next();
        for (bool done = false; !done;) done = !DoTableItem(t);
    } catch (...) {
        // The text ended badly (an open comment) or worse: the table keeps
        // what was read, and the insertion point is back outside it.
        FinishTable(t, false);
        throw;
    }
    // Reading the next token here uses up the table's end tag.
    FinishTable(t, true);
}

// SectionList is set to null so that no cell counts as open; EndTableCell returns early until a
// cell or caption sets it.
void THtmlParser::StartTable(TTableBuild& T) {
    T.Outer = SectionList;
    T.SavedStyle = FDocument ? FDocument->FCurrentStyle : TFontStyles(0);
    T.SavedNoBreak = FDocument ? FDocument->FNoBreak : false;
    T.SavedListLevel = ListLevel;
    SectionList = nullptr;

    // The enclosing text-align becomes the table's justification. It is applied only if the table
    // block is not itself centered and does not float.
    ThtJustify justify = ThtJustify::NoJustify;
    const std::u16string& textAlign = VarStr(TopProp()->Props[TextAlign]);
    if (textAlign == u"center") justify = ThtJustify::Centered;
    else if (textAlign == u"right") justify = ThtJustify::Right;
    PushElement(TableSy);

    // Created after the table element is pushed, so TopProp() is the table's own props. Ownership
    // moves into the table block at the MyCell.Add call below.
    auto madeTable = std::make_unique<THtmlTable>(T.Outer, Attributes.get(), TopProp());
    T.Table = madeTable.get();
    T.TableBlock = std::make_unique<TTableBlock>(T.Outer, Attributes.get(), TopProp(), T.Table, TableLevel);
    if (T.TableBlock->Justify != ThtJustify::Centered && T.TableBlock->Floating != aLeft &&
        T.TableBlock->Floating != aRight)
        T.TableBlock->Justify = justify;
    T.TableBlock->MyCell.Add(std::move(madeTable), TagIndex);
    // The wrapper is always built; FinishTable throws it away when no caption appeared.
    T.Wrapper = std::make_unique<TTableAndCaptionBlock>(T.Outer, Attributes.get(), TopProp(), T.TableBlock.get());
    // Taken with the table element pushed, so a row ended before any TR pops back only as far as
    // the table's props.
    T.RowMark = FPropStack->Count();
}

// One item of the table's contents; false at the table's end.
bool THtmlParser::DoTableItem(TTableBuild& T) {
    switch (Sy) {
    case EofSy:
    case TableEndSy:
    case CaptionEndSy:  // one that no caption took
        return false;
    case ColGroupSy:
    case ColSy:
        DoTableColumns(T);
        // The manager starts as soon as the first column specs exist; later column tags reuse it.
        if (!T.Manager && T.Table->ColSpecs() && T.Table->ColSpecs()->Count() > 0)
            T.Manager = std::make_unique<TCellManager>(T.Table);
        break;
    case CaptionSy: DoTableCaption(T); break;
    case THeadSy:
    case TBodySy:
    case TFootSy:
    case THeadEndSy:
    case TBodyEndSy:
    case TFootEndSy: DoTableRowGroup(T); break;
    case TRSy: DoTableRow(T); break;
    case TREndSy:
        EndTableRow(T);
        Next();
        break;
    case THSy:
    case TDSy: DoTableCell(T); break;
    case THEndSy:
    case TDEndSy:
        EndTableCell(T);
        Next();
        break;
    case CommandSy: Next(); break;
    default:
        // A lone space between table tags is dropped instead of becoming content before the table.
        if (Sy == StringSy && LCToken->S() == u" ") {
            Next();
            break;
        }
        // Content outside any cell is placed before the table.
        {
            // SectionList is pointed at the outer cell for the content and then put back, so a
            // cell that is open stays open. The flush writes the text into the outer cell before
            // the switch back.
            TCellBasic* const inside = SectionList;
            SectionList = T.Outer;
            DoBody(CellEnds);
            Flush();
            SectionList = inside;
        }
        break;
    }
    return true;
}

// Never pops below one entry: a Mark of 0 or -1 still leaves the bottom props.
void THtmlParser::PopTablePropsTo(int Mark) {
    while (FPropStack->Count() > std::max(Mark, 1)) PopProp();
}

void THtmlParser::RestoreTableStyle(const TTableBuild& T) {
    if (FDocument) FDocument->FCurrentStyle = T.SavedStyle;
}

// Returns when nothing is open. An empty section is thrown away instead of being flushed. Spans
// are clamped again once the content is known. The manager learns where the cell sits so that the
// column numbers of later cells in the row come out right.
void THtmlParser::EndTableCell(TTableBuild& T) {
    if (!SectionList) return;
    if (Section) {
        if (IsEmptySection(*Section)) Section.reset();
        else Flush();
    }
    if (T.Cell) {
        T.Cell->FCell->CheckLastBottomMargin();
        ClampCellSpans(*T.Cell);
        // The pointer is taken before release, because the row takes ownership.
        TCellObj* added = T.Cell.get();
        T.Row->Add(T.Cell.release());
        if (T.Manager) T.Manager->AddCell(T.RowIndex(), *added);
    }
    SectionList = nullptr;
}

// The open cell is closed first so that it joins its row. A row with display none is dropped
// together with its cells. A kept row records whether a group began before it, and the flag is
// cleared so that only that first row carries it.
void THtmlParser::EndTableRow(TTableBuild& T) {
    if (InHref) EndHRef();
    if (!T.Row) return;
    EndTableCell(T);
    if (T.RowDisplay == pdNone) {
        T.Row.reset();  // a hidden row goes with its cells
    } else {
        T.Row->RowType = T.RowType;
        T.Row->GroupStart = T.GroupOpened;
        T.GroupOpened = false;
        if (T.RowType == TRowType::TFoot) T.Footers.push_back(std::move(T.Row));
        else T.Table->Rows.Add(T.Row.release());
    }
    T.Row.reset();
    PopTablePropsTo(T.RowMark);
}

// Closing the cell before the row makes the row's own EndTableCell a no-op. Held footers go last.
// With a caption, the caption and table go into the wrapper in caption order, and both blocks are
// re-pointed from the outer cell to the wrapper. Without a caption, the table block goes straight
// into the outer cell.
void THtmlParser::FinishTable(TTableBuild& T, bool ReadNext) {
    if (InHref) EndHRef();
    // Whatever is open is kept: a section where it was being written,
    // the open cell in its row, the open row in the table.
    if (Section) {
        // Text that was written where no cell or caption is open is discarded.
        if (SectionList) Flush();
        else Section.reset();
    }
    EndTableCell(T);
    EndTableRow(T);
    // A group opened by a row-group tag still has its props on the stack here.
    if (T.GroupMark >= 0) PopTablePropsTo(T.GroupMark);
    for (auto& footer : T.Footers) T.Table->Rows.Add(footer.release());
    T.Footers.clear();
    SectionList = T.Outer;
    if (T.CaptionBlock) {
        TBlock* caption = T.CaptionBlock.get();
        TTableBlock* block = T.TableBlock.get();
        T.Wrapper->TopCaption = T.CaptionOnTop;
        T.Wrapper->SetCaptionBlock(caption);
        TBlockCell* inside = &T.Wrapper->MyCell;
        if (T.CaptionOnTop) {
            inside->Add(std::move(T.CaptionBlock), TagIndex);
            inside->Add(std::move(T.TableBlock), TagIndex);
        } else {
            inside->Add(std::move(T.TableBlock), TagIndex);
            inside->Add(std::move(T.CaptionBlock), TagIndex);
        }
        for (TBlock* b : {caption, static_cast<TBlock*>(block)}) {
            b->SetOwnerCell(inside);
            b->SetOwnerBlock(T.Wrapper.get());
        }
        T.Outer->Add(std::move(T.Wrapper), TagIndex);
    } else {
        T.Wrapper->CancelUsage();
        T.Wrapper.reset();
        T.Outer->Add(std::move(T.TableBlock), TagIndex);
    }
    PopElement(TableSy);
    RestoreTableStyle(T);
    SetNoBreak(T.SavedNoBreak);
    ListLevel = T.SavedListLevel;
    T.Manager.reset();
    if (ReadNext) Next();
}

// A COLGROUP's attributes act as defaults for each COL inside it, with span reset to 1 so that the
// group's span does not repeat on each COL. A COLGROUP with no COL declares the group's columns
// itself: <colgroup span=3> declares 3 columns. A COL outside any group starts from the plain
// defaults.
void THtmlParser::DoTableColumns(TTableBuild& T) {
    ColumnAttributes group;
    if (Sy == ColGroupSy) {
        if (T.ColumnsAllowed) readColAttrs(*Attributes, group);
        SkipWhiteSpace();
        Next();
    }
    bool hadCol = false;
    while (Sy == ColSy) {
        hadCol = true;
        if (T.ColumnsAllowed) {
            ColumnAttributes column = group;
            column.Span = 1;
            readColAttrs(*Attributes, column);
            T.Table->DoColumns(column.Span, column.Width, column.VAlign, column.Align);
        }
        SkipWhiteSpace();
        Next();
    }
    if (!hadCol && T.ColumnsAllowed) T.Table->DoColumns(group.Span, group.Width, group.VAlign, group.Align);
    if (Sy == ColGroupEndSy) Next();
}

// Closes an open cell and resets style and no-break for the caption's text. A later CAPTION reuses
// the same block, so its content is added to the first one and its align decides the placement.
// The caption's body runs until a table symbol; afterwards SectionList is null again.
void THtmlParser::DoTableCaption(TTableBuild& T) {
    if (InHref) EndHRef();
    RestoreTableStyle(T);
    SetNoBreak(false);
    EndTableCell(T);
    TAttribute* align = nullptr;
    T.CaptionOnTop = !(Attributes->Find(AlignSy, align) && LowerCaseString(align->Name) == u"bottom");
    PushElement(CaptionSy);
    if (!T.CaptionBlock) T.CaptionBlock = std::make_unique<TBlock>(T.Outer, Attributes.get(), TopProp());
    SectionList = &T.CaptionBlock->MyCell;
    Next();
    DoBody(CellEnds);
    Flush();
    PopElement(CaptionSy);
    SectionList = nullptr;
    if (Sy == CaptionEndSy) Next();
}

// Closes the open row and pops the previous group's props before marking the depth for this group.
// A THEAD counts as a head only when no row has been kept yet; otherwise it is read as a body and
// pushes no element. Row-group end tags land in the last branch and start a plain body group.
void THtmlParser::DoTableRowGroup(TTableBuild& T) {
    EndTableRow(T);
    if (T.GroupMark >= 0) PopTablePropsTo(T.GroupMark);
    T.GroupMark = FPropStack->Count();
    // Row spans end with their group, in the manager's places as in the grid.
    T.GroupOpened = true;
    if (T.Manager) T.Manager->StartGroup(T.RowIndex());
    if (Sy == THeadSy) {
        T.RowType = T.Table->Rows.Count() == 0 ? TRowType::THead : TRowType::TBody;
        if (T.RowType == TRowType::THead) PushElement(THeadSy);
    } else if (Sy == TBodySy) {
        T.RowType = TRowType::TBody;
        PushElement(TBodySy);
    } else if (Sy == TFootSy) {
        T.RowType = TRowType::TFoot;
        PushElement(TFootSy);
    } else {
        T.RowType = TRowType::TBody;
    }
    Next();
}

// RowMark is taken before TR is pushed so that EndTableRow removes the row's props. Display is
// read after the push, so the row's own display:none is what hides it.
void THtmlParser::DoTableRow(TTableBuild& T) {
    EndTableRow(T);
    T.RowMark = FPropStack->Count();
    PushElement(TRSy);
    T.RowDisplay = TopProp()->GetDisplay();
    ApplyAlign();
    T.Row = std::make_unique<TCellList>(Attributes.get(), TopProp());
    T.RowVAlign = GetVAlign(aMiddle);
    Next();
}

// The symbol is saved because reading tokens changes Sy. With a row open, the previous cell is
// closed and the props are popped to just above the row's, so each cell starts from the row.
// Without a row, an implied row with empty props is opened. The body loop then runs until a table
// symbol.
void THtmlParser::DoTableCell(TTableBuild& T) {
    const TElemSymb sym = Sy;
    T.ColumnsAllowed = false;
    if (InHref) EndHRef();
    RestoreTableStyle(T);
    // Lists inside the cell start again from level 0.
    ListLevel = 0;
    if (T.Row) {
        EndTableCell(T);
        PopTablePropsTo(T.RowMark + 1);
    } else {
        // A cell without a row tag opens a row with no attributes.
        T.RowVAlign = aMiddle;
        T.RowDisplay = pdUnassigned;
        T.RowMark = FPropStack->Count();
        PushNewProp(TRSy, u"", u"", u"", u"", nullptr);
        T.Row = std::make_unique<TCellList>(nullptr, TopProp());
    }
    PushElement(sym);
    TProperties* top = TopProp();
    // The cell's own valign comes first, then the row's. A column valign other than aNone replaces
    // either.
    ThtAlignmentStyle vAlign = GetVAlign(T.RowVAlign);
    if (T.Manager) {
        const int column = T.Manager->FindColNum(T.RowIndex());
        TColSpecList* specs = T.Table->ColSpecs();
        if (column >= 0 && specs && column < specs->Count()) {
            const TColSpec* spec = specs->GetItem(column);
            if (!spec->ColAlign().empty()) top->Props[TextAlign] = spec->ColAlign();
            if (spec->ColVAlign() != aNone) vAlign = spec->ColVAlign();
        }
    }
    ApplyAlign();
    // An unset alignment becomes center for TH and left for TD.
    if (VarIsText(top->Props[TextAlign], u"none"))
        top->Props[TextAlign] = std::u16string(sym == THSy ? u"center" : u"left");
    ApplyTableRulesToCell(T, *top);

    T.Cell = std::make_unique<TCellObj>(T.TableBlock.get(), vAlign, Attributes.get(), top);
    ClampCellSpans(*T.Cell);
    SectionList = T.Cell->FCell.get();
    TAttribute* noWrap = nullptr;
    // A cell with an absolute width never takes no-break. Otherwise nowrap, either as an attribute
    // or as white-space, turns it on.
    if (T.Cell->FSpecWd.VType == wtAbsolute) SetNoBreak(false);
    else SetNoBreak(Attributes->Find(NoWrapSy, noWrap) || VarIsText(top->Props[piWhiteSpace], u"nowrap"));
    NewSection(Attributes.get());
    SkipWhiteSpace();
    Next();
    DoBody(CellEnds);
}

// The table's rules become the cell's border defaults.
void THtmlParser::ApplyTableRulesToCell(const TTableBuild& T, TProperties& Top) {
    static const ThtPropertyIndex styles[] = {BorderTopStyle, BorderRightStyle, BorderBottomStyle, BorderLeftStyle};
    switch (T.Table->Rules) {
    case trRows:
        Top.SetPropertyDefaults({BorderTopStyle, BorderBottomStyle}, int64_t(bssSolid));
        Top.SetPropertyDefaults({BorderLeftStyle, BorderRightStyle}, int64_t(bssNone));
        break;
    case trCols:
        Top.SetPropertyDefaults({BorderTopStyle, BorderBottomStyle}, int64_t(bssNone));
        Top.SetPropertyDefaults({BorderLeftStyle, BorderRightStyle}, int64_t(bssSolid));
        break;
    case trAll:
        for (ThtPropertyIndex side : styles) {
            ThtBorderStyle style = bssNone;
            if (!borderStyleOf(T.TableBlock->MargArrayO[side], style) && T.TableBlock->Properties())
                borderStyleOf(T.TableBlock->Properties()->Props[side], style);
            if (style == bssNone || style == bssOutset) style = bssInset;
            else if (style == bssInset) style = bssOutset;
            Top.SetPropertyDefault(side, int64_t(style));
        }
        break;
    default: break;
    }
    Top.SetPropertyDefaults(ThtPropIndexSet::Range(BorderTopWidth, BorderLeftWidth),
                            int64_t(T.Table->BorderWidth > 0 ? 1 : 3));
    Top.SetPropertyDefaults(ThtPropIndexSet::Range(BorderTopColor, BorderLeftColor), int64_t(T.Table->BorderColor));
}
