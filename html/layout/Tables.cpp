// The table model: cells and their content, rows, the table's attributes,
// the rectangular grid and the print copies. Widths, layout and drawing are
// in TableWidths.cpp, TableLayout.cpp and TableDraw.cpp.
#include "html/layout/Tables.h"

#include <algorithm>
#include <vector>

#include "html/layout/AttributeList.h"
#include "html/layout/Blocks.h"
#include "html/layout/Document.h"
#include "html/layout/SizeableObjs.h"
#include "html/text/Fonts.h"
#include "html/text/HtmlColors.h"
#include "html/text/HtmlStrings.h"
#include "html/text/Properties.h"

namespace {

// Used as the default border colour of a cell's box values only when quirksOf answers true for the
// cell's properties and document.
constexpr TColor QuirksCellBorderColor = 0xC0C0C0;  // silver

// T is reset first, so a false answer never leaves a pointer from an earlier search; true needs a
// list, a match and a non-null attribute.
bool findAttr(TAttributeList* Attr, TAttrSymb Sy, TAttribute*& T) {
    T = nullptr;
    return Attr && Attr->Find(Sy, T) && T;
}

// Reads the attribute's text (Name), not its number, as a colour.
bool parseColor(const TAttribute* T, TColor& Color) { return TryTextToColor(T->Name, false, Color); }

// A document decides by its own mode; without one the properties decide, and with neither the
// answer is false.
bool quirksOf(const TProperties* Prop, const ThtDocument* Doc) {
    return Doc ? Doc->UseQuirksMode() : Prop && Prop->UseQuirksMode();
}

// The element's own em and ex sizes.
void fontSizes(TProperties* Prop, int32_t& Em, int32_t& Ex) {
    // MakeFontSizes runs first so that EmSize and ExSize answer sizes worked out for this element.
    Prop->MakeFontSizes();
    Em = Prop->EmSize();
    Ex = Prop->ExSize();
}

TTableFrame frameOf(std::u16string_view S, TTableFrame Old) {
    static const char16_t* const names[] = {u"VOID", u"ABOVE",  u"BELOW", u"HSIDES", u"LHS",
                                            u"RHS",  u"VSIDES", u"BOX",   u"BORDER"};
    // The match ignores case, and a name's index is its enum value, so the list must keep
    // TTableFrame's order: "box" gives 7, tfBox. Unknown text keeps Old.
    const std::u16string up = UpperCaseString(S);
    for (int i = 0; i < 9; ++i)
        if (up == names[i]) return TTableFrame(i);
    return Old;
}

TTableRules rulesOf(std::u16string_view S, TTableRules Old) {
    static const char16_t* const names[] = {u"NONE", u"GROUPS", u"ROWS", u"COLS", u"ALL"};
    const std::u16string up = UpperCaseString(S);
    // As in frameOf, the index is the TTableRules value: "cols" gives 3, trCols; unknown text
    // keeps Old.
    for (int i = 0; i < 5; ++i)
        if (up == names[i]) return TTableRules(i);
    return Old;
}

// Where the rows' spans reach while rows are laid into the grid in order:
// per column, the first row no span from above covers. The spans of more
// than one row are kept too, so that they can all be ended before a row.
class TSpanReach {
public:
    // Columns past FreeFrom's end were never taken, so they are free. A cell at row 3 over 2 rows
    // sets 5: rows 3 and 4 are covered, row 5 is not.
    bool Covered(int Col, int Row) const { return Col < int(FreeFrom.size()) && FreeFrom[size_t(Col)] > Row; }
    // Slot, of Span columns, placed at (Row, Col) over Rows rows.
    void Take(TCellObjBase* Slot, int Col, int Span, int Row, int Rows) {
        // New columns are filled with 0, so they count as free from the first row.
        if (int(FreeFrom.size()) < Col + Span) FreeFrom.resize(size_t(Col + Span), 0);
        std::fill(FreeFrom.begin() + Col, FreeFrom.begin() + Col + Span, Row + Rows);
        // Only cells of more than one row are kept, since a one-row cell's reach ends with its own
        // row.
        if (Rows > 1 && Slot) Tall.push_back({Slot, Col, Span, Row});
    }
    // Every span still running in Row ends before it.
    void EndSpansBefore(int Row) {
        // A span already ended by Row is skipped. Any other is cut to end there: a cell at row 2
        // spanning 10, ended before row 5, keeps FRowSpan 3. A zero span counts as one row.
        for (const TTall& t : Tall) {
            if (t.Row + std::max(1, t.Slot->FRowSpan) <= Row) continue;
            t.Slot->FRowSpan = Row - t.Row;
            std::fill(FreeFrom.begin() + t.Col, FreeFrom.begin() + t.Col + t.Span, Row);
        }
        // All the recorded spans now end by Row, so none needs ending again.
        Tall.clear();
    }

private:
    struct TTall {
        TCellObjBase* Slot;
        int Col, Span, Row;
    };
    std::vector<int> FreeFrom;
    std::vector<TTall> Tall;  // since the spans last ended
};

// Where a row's slots go: each at the first place no span from above
// covers, its column span stopping before a covered place. Answers false,
// leaving Places partly filled, when a slot would start more than
// MaxTableColumns places right of one place per slot before it.
struct TPlace {
    // Col is the first grid column of the slot, Span the columns it takes after clipping.
    int Col, Span;
};
// Places gets one entry per slot, null slots included, in the order of Slots.
bool placeRow(const TSpanReach& Reach, const std::vector<TCellObjBase*>& Slots, int Row, std::vector<TPlace>& Places) {
    Places.clear();
    int col = 0;
    for (const TCellObjBase* slot : Slots) {
        // The limit grows by one per slot already placed: slot 0 may start at column 1000 at most,
        // slot 3 at 1003.
        const int limit = MaxTableColumns + int(Places.size());
        for (; Reach.Covered(col, Row); ++col)
            if (col >= limit) return false;
        // Past the widest table spans may make, a cell takes one column.
        const int want = std::min(slot ? std::max(1, slot->FColSpan) : 1, std::max(1, MaxTableColumns - col));
        // A null slot or a span of 0 or 1 wants one column. Near the cap spans shrink: at column
        // 995 a span of 8 wants 5, and past 999 it wants 1. The span then stops before the first
        // covered column.
        int span = 1;
        while (span < want && !Reach.Covered(col + span, Row)) ++span;
        Places.push_back({col, span});
        col += span;
    }
    return true;
}

// Per row, one past the last row of its row group. A group starts at a row
// marked so and where the row kind changes (footer rows come last).
std::vector<int> rowGroupEnds(const TRowList& Rows) {
    // Walks from the bottom: the last row's group ends at n, and a row inherits the next row's end
    // unless that row splits. Kinds head, body, body, foot give [1, 3, 3, 4]. A null row never
    // splits.
    const int n = Rows.Count();
    std::vector<int> ends(size_t(n), n);
    for (int r = n - 2; r >= 0; --r) {
        const TCellList* row = Rows.Items(r);
        const TCellList* next = Rows.Items(r + 1);
        const bool split = row && next && (next->GroupStart || next->RowType != row->RowType);
        ends[size_t(r)] = split ? r + 1 : ends[size_t(r + 1)];
    }
    return ends;
}

}  // namespace

// The text decides the kind, the number the amount: 50 with "50%" gives 500 tenths, negatives
// become 0, and pixels and multipliers stop at MaxSpecExtent.
TSpecWidth MakeSpecFromText(int32_t Value, std::u16string_view Text) {
    TSpecWidth spec;
    if (Text.find(u'%') != std::u16string_view::npos) {
        spec.VType = wtPercent;
        spec.Value = std::clamp(Value, 0, 100) * 10;
    } else if (Text.find(u'*') != std::u16string_view::npos) {
        spec.VType = wtRelative;
        spec.Value = std::clamp(Value, 0, MaxSpecExtent);
    } else {
        spec.VType = wtAbsolute;
        spec.Value = std::clamp(Value, 0, MaxSpecExtent);
    }
    return spec;
}

void SetupCell(TCellObj& Cell, int32_t CellPadding, std::u16string_view BkImage, const PtPositionRec& APRec,
               bool Border) {
    // A side of -1 was not given by the cell, so it takes the table's CELLPADDING.
    TRect& pad = Cell.FPad;
    for (int* side : {&pad.Left, &pad.Top, &pad.Right, &pad.Bottom})
        if (*side < 0) *side = CellPadding;
    TRect& brd = Cell.FBrd;
    // A table border forces at least one pixel per side only on cells without a CSS border style,
    // which keep the widths they declared.
    if (Border && !Cell.FHasBorderStyle)
        for (int* side : {&brd.Left, &brd.Top, &brd.Right, &brd.Bottom}) *side = std::max(*side, 1);
    // With padding 1 and border 1 on each side, FHzSpace and FVrSpace are both 4.
    Cell.FHzSpace = pad.Left + brd.Left + brd.Right + pad.Right;
    Cell.FVrSpace = pad.Top + brd.Top + brd.Bottom + pad.Bottom;
    // The row's image and its position are taken together, and only by a cell that has no image of
    // its own.
    if (!Cell.BGImage && !BkImage.empty()) {
        Cell.BGImage = std::make_unique<TImageObj>(Cell.FCell.get(), BkImage);
        Cell.FPRec = APRec;
    }
}

// ---- slots

void TCellObjBase::AssignTo(TCellObjBase& Destin) const {
    Destin.FColSpan = FColSpan;
    Destin.FRowSpan = FRowSpan;
    Destin.FColumn = FColumn;
    Destin.FHzSpace = FHzSpace;
    Destin.FVrSpace = FVrSpace;
    Destin.FSpecWd = FSpecWd;
    Destin.FSpecHt = FSpecHt;
}

TCellObj::TCellObj(TBlock* Parent, ThtAlignmentStyle AVAlign, TAttributeList* Attr, TProperties* Prop)
    : FVAlign(AVAlign), FCell(std::make_unique<TCellObjCell>(Parent)) {
    FPad = Rect(-1, -1, -1, -1);  // not given: the table's cell padding
    if (Prop) FCell->Title = Prop->PropTitle;

    std::u16string image;
    for (int i = 0; Attr && i < Attr->Count(); ++i) {
        const TAttribute* T = Attr->GetAttribute(i);
        switch (T->Which) {
        case BackgroundSy: image = T->Name; break;
        case BGColorSy: {
            TColor c = clNone;
            // An unreadable colour leaves the cell without a background from this attribute.
            if (parseColor(T, c)) {
                FCell->BkColor = c;
                FCell->BkGnd = true;
            }
            break;
        }
        case ColSpanSy:
            // Spans of 1 or less keep the default 1; larger ones stop at MaxColSpan, and row spans
            // at MaxRowSpan.
            if (T->Value > 1) FColSpan = std::min(T->Value, MaxColSpan);
            break;
        case RowSpanSy:
            if (T->Value > 1) FRowSpan = std::min(T->Value, MaxRowSpan);
            break;
        case HeightSy:
            // Negative heights and widths are ignored, leaving the declared size unset.
            if (T->Value >= 0) FSpecHt = MakeSpecFromText(T->Value, T->Name);
            break;
        case WidthSy:
            if (T->Value >= 0) FSpecWd = MakeSpecFromText(T->Value, T->Name);
            break;
        case HrefSy: FCell->Url = T->Name; break;
        case TargetSy: FCell->Target = T->Name; break;
        default: break;
        }
    }
    // Without properties the attributes alone set the cell; the style steps below all override
    // them.
    if (!Prop) return;

    ThtAlignmentStyle va = aNone;
    // Only top, middle and bottom replace the default passed in; other alignments leave it.
    if (Prop->GetVertAlign(va) && (va == aTop || va == aMiddle || va == aBottom)) FVAlign = va;
    ThtVMarginArray values;
    // In quirks mode the box values are built with the default border colour above.
    if (quirksOf(Prop, FCell->Document())) Prop->GetVMarginArrayDefBorder(values, int64_t(QuirksCellBorderColor));
    else Prop->GetVMarginArray(values);
    MargArrayO.Assign(values);
    fontSizes(Prop, FEmSize, FExSize);
    ThtMarginArray margins{};
    ConvertMargins(MargArrayO, 100, 0, FEmSize, FExSize, 3, margins);

    // A CSS size is used only when given as text (its "%" or "*" picks the kind) and it converted
    // to a non-negative number; it replaces the attribute's.
    if (VarIsStr(MargArrayO[piWidth]) && margins[piWidth] >= 0)
        FSpecWd = MakeSpecFromText(margins[piWidth], VarStr(MargArrayO[piWidth]));
    if (VarIsStr(MargArrayO[piHeight]) && margins[piHeight] >= 0)
        FSpecHt = MakeSpecFromText(margins[piHeight], VarStr(MargArrayO[piHeight]));

    if (const TColor bg = Prop->GetBackgroundColor(); bg != clNone) {
        FCell->BkColor = bg;
        FCell->BkGnd = true;
    }
    std::u16string cssImage;
    // A CSS image replaces an attribute BACKGROUND; its position is read only when some image is
    // used.
    if (Prop->GetBackgroundImage(cssImage) && !cssImage.empty()) image = cssImage;
    if (!image.empty()) {
        BGImage = std::make_unique<TImageObj>(FCell.get(), image);
        Prop->GetBackgroundPos(FEmSize, FExSize, FPRec);
    }

    ThtMarginArray pads = margins;
    // Paddings start from the converted margins and are refined from the box values, replacing the
    // -1 set above.
    ConvertCellPaddings(MargArrayO, FEmSize, FExSize, pads);
    FPad = Rect(pads[PaddingLeft], pads[PaddingTop], pads[PaddingRight], pads[PaddingBottom]);

    const std::pair<ThtPropertyIndex, int*> sides[] = {{BorderLeftStyle, &FBrd.Left},
                                                       {BorderTopStyle, &FBrd.Top},
                                                       {BorderRightStyle, &FBrd.Right},
                                                       {BorderBottomStyle, &FBrd.Bottom}};
    for (const auto& [style, width] : sides)
        if (margins[style] != bssNone) {
            // Any side with a style marks the cell, which later keeps SetupCell from forcing its
            // border widths; negative widths become 0.
            FHasBorderStyle = true;
            // The width index lies 8 below its style's.
            *width = std::max(0, margins[style - 8]);
        }
    // Colours and styles are stored left, top, right, bottom, the order TBorderLook names.
    BorderLook.Color[0] = margins[BorderLeftColor];
    BorderLook.Color[1] = margins[BorderTopColor];
    BorderLook.Color[2] = margins[BorderRightColor];
    BorderLook.Color[3] = margins[BorderBottomColor];
    BorderLook.Style[0] = margins[BorderLeftStyle];
    BorderLook.Style[1] = margins[BorderTopStyle];
    BorderLook.Style[2] = margins[BorderRightStyle];
    BorderLook.Style[3] = margins[BorderBottomStyle];
    BorderLook.Background = margins[BackgroundColor];
    Prop->GetPageBreaks(BreakBefore, BreakAfter, KeepIntact);
    FShowEmptyCells = Prop->ShowEmptyCells();
    FHideOverflow = Prop->IsOverflowHidden();
}

TCellObj::TCellObj(TBlock* Parent, const TCellObj& T) : FCell(std::make_unique<TCellObjCell>(Parent, *T.FCell)) {
    // Inside this constructor the TCellObj override of AssignTo runs, copying spans, sizes,
    // paddings and borders.
    T.AssignTo(*this);
}

TCellObj::~TCellObj() {
    // The background image lives in the content cell's document: it goes first.
    BGImage.reset();
    FCell.reset();
}

std::unique_ptr<TCellObjBase> TCellObj::Clone(TBlock* Parent) const {
    // Plain new is used because the copying constructor is protected, out of make_unique's reach.
    return std::unique_ptr<TCellObjBase>(new TCellObj(Parent, *this));
}

void TCellObj::AssignTo(TCellObjBase& Destin) const {
    TCellObjBase::AssignTo(Destin);
    auto* d = dynamic_cast<TCellObj*>(&Destin);
    // A destination that is not a TCellObj gets only the base fields; copying onto itself stops
    // here.
    if (!d || d == this) return;
    d->FWd = FWd;
    d->FHt = FHt;
    d->FVSize = FVSize;
    d->FYIndent = FYIndent;
    d->FVAlign = FVAlign;
    d->FEmSize = FEmSize;
    d->FExSize = FExSize;
    d->FPRec = FPRec;
    d->FPad = FPad;
    d->FBrd = FBrd;
    d->FHideOverflow = FHideOverflow;
    d->FHasBorderStyle = FHasBorderStyle;
    d->FShowEmptyCells = FShowEmptyCells;
    d->BreakBefore = BreakBefore;
    d->BreakAfter = BreakAfter;
    d->KeepIntact = KeepIntact;
    const ThtDocument* doc = d->FCell ? d->FCell->Document() : nullptr;
    // The copy keeps backgrounds only when its document prints table backgrounds; otherwise its
    // flag is cleared and its image dropped, so it draws none.
    if (d->FCell && doc && doc->PrintTableBackground) {
        d->FCell->BkGnd = FCell && FCell->BkGnd;
        d->FCell->BkColor = FCell ? FCell->BkColor : clNone;
        d->BGImage.reset();
        if (BGImage) {
            // An image copy is kept only if it is a TImageObj: release hands ownership to BGImage;
            // any other copy is freed when copy leaves scope.
            std::unique_ptr<TSectionBase> copy = BGImage->CreateCopy(d->FCell.get());
            if (auto* image = dynamic_cast<TImageObj*>(copy.get())) {
                copy.release();
                d->BGImage.reset(image);
            }
        }
    } else {
        if (d->FCell) d->FCell->BkGnd = false;
        d->BGImage.reset();
    }
    d->MargArrayO = MargArrayO;
    d->BorderLook = BorderLook;
}

// ---- rows

TCellList::TCellList(TAttributeList* Attr, TProperties* Prop) : TFreeList<TCellObjBase>(true) {
    for (int i = 0; Attr && i < Attr->Count(); ++i) {
        const TAttribute* T = Attr->GetAttribute(i);
        switch (T->Which) {
        case BackgroundSy: BkImage = T->Name; break;
        // BkGnd is set only when the colour text was read.
        case BGColorSy: BkGnd = parseColor(T, BkColor); break;
        case HeightSy: SpecRowHeight = MakeSpecFromText(std::clamp(T->Value, 0, 100), T->Name); break;
        default: break;
        }
    }
    if (!Prop) return;
    // A CSS colour or image replaces the attributes'; the image's position needs the row's em and
    // ex sizes.
    if (const TColor bg = Prop->GetBackgroundColor(); bg != clNone) {
        BkColor = bg;
        BkGnd = true;
    }
    std::u16string image;
    if (Prop->GetBackgroundImage(image) && !image.empty()) {
        BkImage = image;
        int32_t em = 0, ex = 0;
        fontSizes(Prop, em, ex);
        Prop->GetBackgroundPos(em, ex, APRec);
    }
    Prop->GetPageBreaks(BreakBefore, BreakAfter, KeepIntact);
}

TCellList::TCellList(TBlock* Parent, const TCellList& T)
    : TFreeList<TCellObjBase>(true), BreakBefore(T.BreakBefore), BreakAfter(T.BreakAfter), KeepIntact(T.KeepIntact),
      RowType(T.RowType), GroupStart(T.GroupStart) {
    for (int i = 0; i < T.Count(); ++i) {
        const TCellObjBase* slot = T.Items(i);
        // A null slot stays null, so the copy keeps every place; ownership of each clone passes to
        // the list.
        TFreeList::Add(slot ? slot->Clone(Parent).release() : nullptr);
    }
}

void TCellList::Add(TCellObjBase* CellObj) {
    // Before the grid is made, FColumn is the slot's place in the row.
    if (CellObj) CellObj->FColumn = Count();
    // Page breaks are merged with OR, so one cell's break marks the whole row.
    if (auto* cell = dynamic_cast<TCellObj*>(CellObj)) {
        BreakBefore = BreakBefore || cell->BreakBefore;
        BreakAfter = BreakAfter || cell->BreakAfter;
        KeepIntact = KeepIntact || cell->KeepIntact;
        // The row's declared height merged into the cell's, by the two kinds.
        const TSpecWidth& R = SpecRowHeight;
        TSpecWidth& C = cell->FSpecHt;
        // Pixels win: a row of 40 px sets a 20% cell to 40 px and raises a 30 px cell to 40. A
        // percentage only replaces none or a multiplier and raises a smaller percentage; a
        // multiplier only fills none or raises a multiplier.
        switch (R.VType) {
        case wtAbsolute:
            if (C.VType == wtAbsolute) C.Value = std::max(C.Value, R.Value);
            else C = R;
            break;
        case wtPercent:
            if (C.VType == wtNone || C.VType == wtRelative) C = R;
            else if (C.VType == wtPercent) C.Value = std::max(C.Value, R.Value);
            break;
        case wtRelative:
            if (C.VType == wtNone) C = R;
            else if (C.VType == wtRelative) C.Value = std::max(C.Value, R.Value);
            break;
        case wtNone: break;
        }
    }
    TFreeList::Add(CellObj);
}

void TCellList::Initialize() {
    if (!BkGnd) return;
    // Only cells whose content has no background take the row's colour; a cell's own colour wins.
    for (int i = 0; i < Count(); ++i)
        if (auto* cell = dynamic_cast<TCellObj*>(Items(i)); cell && cell->FCell && !cell->FCell->BkGnd) {
            cell->FCell->BkGnd = true;
            cell->FCell->BkColor = BkColor;
        }
}

// ---- tables

THtmlTable::THtmlTable(TCellBasic* Parent, TAttributeList* Attr, TProperties* Prop) : TSectionBase(Parent, Attr, Prop) {
    // Only an unassigned display becomes table display.
    if (FDisplay == pdUnassigned) FDisplay = pdTable;
    TAttribute* T = nullptr;
    // A bare BORDER (empty text) means 1, else 0–100. It sets Frame and Rules first, so FRAME and
    // RULES in the loop below can override them.
    if (findAttr(Attr, BorderSy, T)) {
        HasBorderWidthAttr = true;
        BorderWidth = T->Name.empty() ? 1 : std::clamp(T->Value, 0, 100);
        brdWidthAttr = BorderWidth;
        Frame = BorderWidth != 0 ? tfBorder : tfVoid;
        Rules = BorderWidth != 0 ? trAll : trNone;
    }
    for (int i = 0; Attr && i < Attr->Count(); ++i) {
        T = Attr->GetAttribute(i);
        TColor c = clNone;
        switch (T->Which) {
        case BorderColorSy:
            if (parseColor(T, c)) BorderColor = c;
            break;
        case BorderColorDarkSy:
            if (parseColor(T, c)) BorderColorDark = c;
            break;
        case BorderColorLightSy:
            if (parseColor(T, c)) BorderColorLight = c;
            break;
        // CELLSPACING may be -1, the value a collapsed table uses.
        case CellPaddingSy: CellPadding = std::clamp(T->Value, 0, 50); break;
        case CellSpacingSy: CellSpacingHorz = CellSpacingVert = std::clamp(T->Value, -1, 40); break;
        case FrameAttrSy: Frame = frameOf(T->Name, Frame); break;
        case RulesSy: Rules = rulesOf(T->Name, Rules); break;
        default: break;
        }
    }
    if (!Prop) return;
    // CSS border-spacing beats the attribute; collapsing sets -1 only when no spacing is given.
    if (Prop->HasBorderSpacing()) {
        // A style sheet's spacing is not limited by the attribute's range,
        // but kept to what a page can show. Its em is the table's own.
        Prop->MakeFontSizes();
        CellSpacingHorz = std::clamp(Prop->GetBorderSpacingHorz(), -1, MaxSpecExtent);
        CellSpacingVert = std::clamp(Prop->GetBorderSpacingVert(), -1, MaxSpecExtent);
    } else if (Prop->Collapse()) {
        // -1 spacing in both directions marks a collapsed table.
        CellSpacingHorz = CellSpacingVert = -1;
    }
}

THtmlTable::THtmlTable(TCellBasic* Parent, const THtmlTable& Source)
    : TSectionBase(Parent, Source), Initialized(Source.Initialized), BorderWidth(Source.BorderWidth),
      brdWidthAttr(Source.brdWidthAttr), HasBorderWidthAttr(Source.HasBorderWidthAttr), Frame(Source.Frame),
      Rules(Source.Rules), Float(Source.Float), NumCols(Source.NumCols), TableWidth(Source.TableWidth),
      tblWidthAttr(Source.tblWidthAttr), CellPadding(Source.CellPadding), CellSpacingHorz(Source.CellSpacingHorz),
      CellSpacingVert(Source.CellSpacingVert), HSpace(Source.HSpace), VSpace(Source.VSpace),
      BorderColor(Source.BorderColor), BorderColorLight(Source.BorderColorLight),
      BorderColorDark(Source.BorderColorDark) {
    // Rows are cloned for the copy's owner block; a null row is not copied, so the copy's rows
    // close up.
    TBlock* block = OwnerBlock();
    for (int i = 0; i < Source.Rows.Count(); ++i)
        if (const TCellList* row = Source.Rows.Items(i)) Rows.Add(new TCellList(block, *row));
    if (Source.FColSpecs) {
        FColSpecs = std::make_unique<TColSpecList>();
        for (int i = 0; i < Source.FColSpecs->Count(); ++i) FColSpecs->Add(new TColSpec(*Source.FColSpecs->GetItem(i)));
    }
    // The per-column arrays get NumCols zeros; only column counts carry over from the source, not
    // its widths.
    const size_t n = size_t(std::max(0, NumCols));
    for (TIntArray* a : {&Percents, &Multis, &MaxWidths, &MinWidths, &Widths}) a->assign(n, 0);
    ColumnSpecs.assign(n, wtNone);
    // The table colour is copied only for documents that print table backgrounds.
    if (FDocument && FDocument->PrintTableBackground) {
        BkGnd = Source.BkGnd;
        BkColor = Source.BkColor;
    }
}

THtmlTable::~THtmlTable() {
    // The cells refer to the document through their content; they go while it is whole.
    Rows.Clear();
}

std::unique_ptr<TSectionBase> THtmlTable::CreateCopy(TCellBasic* Parent) const {
    return std::unique_ptr<TSectionBase>(new THtmlTable(Parent, *this));
}

void THtmlTable::DoColumns(int32_t Count, const TSpecWidth& SpecWidth, ThtAlignmentStyle VAlign,
                           std::u16string_view Align) {
    if (!FColSpecs) FColSpecs = std::make_unique<TColSpecList>();
    constexpr int32_t MaxDeclarations = 10000;
    // Once 10000 are held, or for a count of zero or less, added is not positive and nothing is
    // appended.
    const int32_t added = std::min(Count, MaxDeclarations - FColSpecs->Count());
    for (int32_t i = 0; i < added; ++i) FColSpecs->Add(new TColSpec(SpecWidth, Align, VAlign));
}

void THtmlTable::InitializeGrid() {
    // The grid is made once; Initialized is set only at the end.
    if (Initialized) return;
    const int rowCount = Rows.Count();
    // Group ends are found before the rows' slots are taken out, since they read only the rows'
    // kinds and group marks.
    const std::vector<int> groupEnds = rowGroupEnds(Rows);

    // Row by row, each slot takes the first place no row span from above
    // covers. A row keeps only its cells, each with its column: the places
    // a span covers and those no cell takes hold nothing, so that neither
    // long spans nor cells pushed far right cost more than the cells.
    NumCols = 0;
    // reach carries the spans of earlier rows down to the row being placed.
    TSpanReach reach;
    std::vector<TPlace> places;
    for (int r = 0; r < rowCount; ++r) {
        TCellList* row = Rows.Items(r);
        if (!row) continue;
        // The row colour reaches cells first, so the table colour below only fills cells neither
        // gave one.
        row->Initialize();
        for (int i = row->Count() - 1; i >= 0; --i) {
            TCellObjBase* slot = row->Items(i);
            if (!slot) continue;
            if (auto* cell = dynamic_cast<TCellObj*>(slot)) {
                SetupCell(*cell, CellPadding, row->BkImage, row->APRec, BorderWidth > 0);
                if (BkGnd && cell->FCell && !cell->FCell->BkGnd) {
                    cell->FCell->BkGnd = true;
                    cell->FCell->BkColor = BkColor;
                }
            }
            // A zero column span stays zero here and after placing; a row span stops at its
            // group's end: row 1 with group end 3 keeps at most 2.
            slot->FColSpan = std::clamp(slot->FColSpan, 0, MaxColSpan);
            slot->FRowSpan = std::clamp(slot->FRowSpan, 0, std::min(MaxRowSpan, groupEnds[size_t(r)] - r));
        }
        // The slots leave the row; only the non-null ones come back, at their grid columns.
        const std::vector<TCellObjBase*> slots = row->TakeAll();
        // The retry follows the ending of every running span, so no span from above covers the
        // row.
        if (!placeRow(reach, slots, r, places)) {
            // Row spans from above would push the row's cells past the
            // widest grid: they end here, as at a row group's start.
            reach.EndSpansBefore(r);
            placeRow(reach, slots, r, places);
        }
        for (size_t i = 0; i < slots.size(); ++i) {
            TCellObjBase* slot = slots[i];
            // Null slots still count toward NumCols, since their places widen the grid.
            const auto [col, span] = places[i];
            NumCols = std::max(NumCols, col + span);
            if (!slot) continue;  // an empty slot takes its place and no more
            // Only a positive span takes the clipped width.
            if (slot->FColSpan > 0) slot->FColSpan = span;
            slot->FColumn = col;
            // TFreeList::Add skips TCellList::Add, so FColumn stays the grid column and the row
            // height is not merged in again.
            row->TFreeList::Add(slot);
            // A zero row span still covers its own row.
            reach.Take(slot, col, span, r, std::max(1, slot->FRowSpan));
        }
    }

    // No span reaches past the grid.
    for (int r = 0; r < rowCount; ++r) {
        // NumCols is known only once all rows are placed, so spans are clipped to the grid's width
        // and the table's last row in a second pass.
        TCellList* row = Rows.Items(r);
        for (int i = 0; row && i < row->Count(); ++i) {
            TCellObjBase* slot = row->Items(i);
            slot->FColSpan = std::min(slot->FColSpan, NumCols - slot->FColumn);
            slot->FRowSpan = std::min(slot->FRowSpan, rowCount - r);
        }
    }

    // The width arrays are sized to the final grid and zeroed; layout fills them.
    const size_t n = size_t(NumCols);
    for (TIntArray* a : {&Widths, &MaxWidths, &MinWidths, &Percents, &Multis}) a->assign(n, 0);
    ColumnSpecs.assign(n, wtNone);
    Initialized = true;
}
