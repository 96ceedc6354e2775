/*
 * Derives a table block's default properties from the table's attributes and resolves the width a
 * table is laid out at. A table block holds one THtmlTable in its cell, reads the table element's
 * attributes, and passes the resolved width to the table through tblWidthAttr before each
 * measurement. The table-and-caption wrapper holds the table block and the caption block, and it
 * owns the horizontal margins and alignment. SetCaptionBlock sets HasCaption, and from then on the
 * table block leaves its horizontal margins at zero and sizes the table through FindWidth1, which
 * the wrapper's FindWidth calls.
 */
#include "html/layout/TableBlocks.h"

#include <algorithm>
#include <cstdlib>

#include "html/layout/AttributeList.h"
#include "html/layout/Document.h"
#include "html/layout/FloatManager.h"
#include "html/layout/SizeableObjs.h"
#include "html/layout/Tables.h"
#include "html/text/HtmlColors.h"
#include "html/text/HtmlStrings.h"
#include "html/text/Properties.h"

namespace {

// The border colour a table with a BORDER attribute gets when BORDERCOLOR gives none that can be
// read.
constexpr TColor TableBorderGrey = 8421504;  // 808080

// True when no style sheet size was given: an empty or null variant, or one of the auto and
// no-value sentinels.
bool sizeUnset(const ThtVariant& V) {
    if (VarIsEmpty(V) || VarIsNull(V)) return true;
    return VarIsOrdinal(V) && (VarInt(V) == AutoSentinel || VarInt(V) == NoValueSentinel);
}

// The block's horizontal extent outside its content and inside its margins. For example, borders
// of 1 and 1 with paddings of 4 and 4 give 10.
int32_t sidesOf(const ThtMarginArray& M) {
    return M[BorderLeftWidth] + M[BorderRightWidth] + M[PaddingLeft] + M[PaddingRight];
}

}  // namespace

std::unique_ptr<TProperties> MakeTableBlockProperties(const TProperties& Prop, const THtmlTable& Table,
                                                      TAttributeList* Attr) {
    // The element's own set is copied and its symbol kept, so the table defaults below stay
    // defaults that the element's own values still override.
    std::unique_ptr<TProperties> p = TProperties::CreateCopy(Prop);
    p->PropSym = Prop.PropSym;
    // The table's own border colour is the one its BORDERCOLOR names: the
    // system colour a table starts with stands for none here.
    TColor color = Table.HasBorderWidthAttr ? TableBorderGrey : clNone;
    TAttribute* T = nullptr;
    TColor given = clNone;
    // A BORDERCOLOR that names no readable colour leaves the grey, or no colour when there is no
    // BORDER attribute.
    if (Attr && Attr->Find(BorderColorSy, T) && T && TryTextToColor(T->Name, false, given)) color = given;
    for (ThtPropertyIndex i : {BorderTopColor, BorderRightColor, BorderBottomColor, BorderLeftColor})
        p->SetPropertyDefault(i, int64_t(color));
    p->SetPropertyDefault(BorderSpacingHorz, int64_t(Table.CellSpacingHorz));
    p->SetPropertyDefault(BorderSpacingVert, int64_t(Table.CellSpacingVert));
    // Without a BORDER attribute, the border widths get no default from the table.
    if (Table.HasBorderWidthAttr)
        for (ThtPropertyIndex i : {BorderTopWidth, BorderRightWidth, BorderBottomWidth, BorderLeftWidth})
            p->SetPropertyDefault(i, int64_t(Table.BorderWidth));
    // The arguments are taken as left, top, right, bottom, which is not the top, right, bottom,
    // left order of the calls above.
    auto styles = [&](ThtBorderStyle L, ThtBorderStyle Tp, ThtBorderStyle R, ThtBorderStyle B) {
        p->SetPropertyDefault(BorderLeftStyle, int64_t(L));
        p->SetPropertyDefault(BorderTopStyle, int64_t(Tp));
        p->SetPropertyDefault(BorderRightStyle, int64_t(R));
        p->SetPropertyDefault(BorderBottomStyle, int64_t(B));
    };
    // FRAME sets which sides are drawn: solid for the single sides and pairs, outset for BOX and
    // BORDER.
    switch (Table.Frame) {
    case tfAbove: styles(bssNone, bssSolid, bssNone, bssNone); break;
    case tfBelow: styles(bssNone, bssNone, bssNone, bssSolid); break;
    case tfLhs: styles(bssSolid, bssNone, bssNone, bssNone); break;
    case tfRhs: styles(bssNone, bssNone, bssSolid, bssNone); break;
    case tfHSides: styles(bssNone, bssSolid, bssNone, bssSolid); break;
    case tfVSides: styles(bssSolid, bssNone, bssSolid, bssNone); break;
    case tfBox:
    case tfBorder: styles(bssOutset, bssOutset, bssOutset, bssOutset); break;
    // VOID with BORDER="0" turns every side off. With a width above 0 it draws the outset box.
    // With no BORDER attribute it gives no style defaults.
    case tfVoid:
        if (Table.HasBorderWidthAttr) {
            const ThtBorderStyle s = Table.BorderWidth > 0 ? bssOutset : bssNone;
            styles(s, s, s, s);
        }
        break;
    }
    return p;
}

// ---- table blocks

TTableBlock::TTableBlock(TCellBasic* Parent, TAttributeList* Attr, TProperties* Prop, THtmlTable* ATable, int32_t)
    : TBlock(Parent, Attr, Prop && ATable ? MakeTableBlockProperties(*Prop, *ATable, Attr).get() : Prop,
             TBlockRole::Table),
      Table(ATable) {
    // The derived set is read only while the base constructor runs. After that, the block keeps a
    // shared copy of the element's own set.
    if (Prop) FProperties = TProperties::SharedNodeCopy(*Prop);
    if (Table) Table->SetOwnerBlock(this);
    // ALIGN=CENTER centres the block. LEFT and RIGHT make it float only when no float is set yet,
    // so a style sheet float wins.
    Justify = ThtJustify::NoJustify;
    for (int i = 0; Attr && i < Attr->Count(); ++i) {
        const TAttribute* T = Attr->GetAttribute(i);
        switch (T->Which) {
        case AlignSy: {
            const std::u16string a = UpperCaseString(T->Name);
            if (a == u"CENTER") Justify = ThtJustify::Centered;
            else if (a == u"LEFT" && Floating == aNone) Floating = aLeft;
            else if (a == u"RIGHT" && Floating == aNone) Floating = aRight;
            break;
        }
        case BackgroundSy:
            // The BACKGROUND attribute is used only when the style sheet gave no background image.
            if (!BGImage() && !T->Name.empty()) {
                // Tiled from the top left corner both ways.
                PtPositionRec position;
                position.X = PositionRec{bpDim, 0, true, false};
                position.Y = PositionRec{bpDim, 0, true, false};
                SetBackgroundImage(std::make_unique<TImageObj>(&MyCell, T->Name), position);
            }
            break;
        case BGColorSy: BkGnd = TryTextToColor(T->Name, false, BkColor); break;
        case HeightSy:
            // HEIGHT fills the height only when the style sheet left it unset.
            if (sizeUnset(MargArrayO[piHeight])) MargArrayO.Set(piHeight, T->Name);
            break;
        // The absolute value is taken, then capped: at 40 for HSPACE and at 200 for VSPACE.
        case HSpaceSy: HSpace = std::min(std::abs(T->Value), 40); break;
        case VSpaceSy: VSpace = std::min(std::abs(T->Value), 200); break;
        case WidthSy:
            // A percent is stored in tenths, so 50% becomes 500. A percent outside 1 to 100 still
            // sets AsPercent but leaves WidthAttr as it was.
            if (T->Name.find(u'%') != std::u16string::npos) {
                AsPercent = true;
                if (T->Value >= 1 && T->Value <= 100) WidthAttr = T->Value * 10;
            } else {
                WidthAttr = std::min(T->Value, MaxSpecExtent);
            }
            break;
        default: break;
        }
    }
    // This runs after the attributes, so a style sheet width replaces WIDTH. Margins collapse only
    // once the array is converted.
    ApplyStyleWidth();
    CollapseMargins();
    if (Table) {
        Table->HSpace = HSpace;
        Table->VSpace = VSpace;
    }
    // A floating table is stacked above the flow: a ZIndex of 0 becomes 1.
    if (Floating != aNone) {
        if (Table) Table->Float = true;
        if (ZIndex == 0) ZIndex = 1;
    }
}

void TTableBlock::ApplyStyleWidth() {
    // This is the border width passed to the margin conversion. It is 3 when there is no table, or
    // when the table's border width is not above 0.
    const int32_t borderWidth = Table && Table->BorderWidth > 0 ? Table->BorderWidth : 3;
    {
        ThtMarginEdit edit(MargArray);
        // Percentages are converted against a base of 100, so a percent width comes out as its own
        // number.
        ConvertMargins(MargArrayO, 100, 0, EmSize, ExSize, borderWidth, edit.Values());
    }
    const int32_t cssWidth = MargArray[piWidth];
    if (cssWidth <= 0) return;
    // A width of 50% gives 50 here and 500 in WidthAttr, capped at 1000.
    if (VarStr(MargArrayO[piWidth]).find(u'%') != std::u16string::npos) {
        AsPercent = true;
        WidthAttr = int32_t(std::min<int64_t>(1000, int64_t(cssWidth) * 10));
    } else {
        // A pixel width counts as the outer width. For width 300 with sides of 10, the content
        // width becomes 290, and it is stored as a plain number so later conversions do not read a
        // percent again.
        WidthAttr = std::min(cssWidth, MaxSpecExtent);
        MargArray.Set(piWidth, WidthAttr - sidesOf(MargArray));
        MargArrayO.Set(piWidth, int64_t(MargArray[piWidth]));
        AsPercent = false;
    }
}

TTableBlock::TTableBlock(TCellBasic* Parent, const TTableBlock& Source)
    : TBlock(Parent, Source), WidthAttr(Source.WidthAttr), AsPercent(Source.AsPercent), BkColor(Source.BkColor),
      BkGnd(Source.BkGnd), HSpace(Source.HSpace), VSpace(Source.VSpace), HasCaption(Source.HasCaption),
      TableIndent(Source.TableIndent) {
    // The copied cell holds a copy of the table. Table is null if the first section is not a
    // table.
    Table = MyCell.Count() > 0 ? dynamic_cast<THtmlTable*>(MyCell.GetItem(0)) : nullptr;
}

std::unique_ptr<TSectionBase> TTableBlock::CreateCopy(TCellBasic* Parent) const {
    return std::unique_ptr<TSectionBase>(new TTableBlock(Parent, *this));
}

// It is 3 only when there is no table or its border width is exactly 0.
int32_t TTableBlock::GetBorderWidth() { return Table && Table->BorderWidth != 0 ? Table->BorderWidth : 3; }

void TTableBlock::MinMaxWidth(TCanvas* Canvas, int32_t& Min, int32_t& Max) {
    // Only a pixel width fixes the table. The content width is handed to the table before the base
    // class measures it.
    const int32_t tw = AsPercent ? 0 : std::max(0, WidthAttr - sidesOf(MargArray));
    if (Table) Table->tblWidthAttr = tw;
    TBlock::MinMaxWidth(Canvas, Min, Max);
    // A fixed width pins min and max together but never below the content minimum. With a content
    // width of 390, a Min of 250 gives 390 for both, and a Min of 420 gives 420.
    if (tw > 0) Min = Max = std::max(Min, tw);
}

int32_t TTableBlock::FindWidth(TCanvas* Canvas, int32_t AWidth, int32_t, int32_t) {
    ThtMarginEdit edit(MargArray);
    ThtMarginArray& M = edit.Values();
    // With a caption, the wrapper places the table, so the table block has no horizontal margins.
    if (HasCaption) {
        M[MarginLeft] = M[MarginRight] = 0;
    } else {
        for (int i : {MarginLeft, MarginRight})
            if (M[i] == NoValueSentinel || M[i] == AutoSentinel) M[i] = 0;
        // A floating table uses HSPACE and VSPACE as its margins where the style sheet leaves them
        // at zero.
        if (Floating != aNone) {
            for (int i : {MarginLeft, MarginRight})
                if (M[i] == 0) M[i] = HSpace;
            for (int i : {MarginTop, MarginBottom})
                if (M[i] == 0) M[i] = VSpace;
        }
    }
    // BGCOLOR fills the background only when the style sheet gave none. The table paints it itself
    // only when there is no background image.
    if (BkGnd && M[BackgroundColor] == clNone) M[BackgroundColor] = BkColor;
    if (Table) {
        Table->BkGnd = M[BackgroundColor] != clNone && !BGImage();
        Table->BkColor = M[BackgroundColor];
    }
    const int64_t ls = int64_t(M[MarginLeft]) + M[PaddingLeft] + M[BorderLeftWidth];
    const int64_t rs = int64_t(M[MarginRight]) + M[PaddingRight] + M[BorderRightWidth];
    if (!Table) return M[piWidth] = 0;
    // With a caption, the wrapper's FindWidth1 has already set the table width, and that value
    // must stay.
    if (!HasCaption) Table->tblWidthAttr = 0;

    int64_t width = 0;
    // For an automatic width, the table's width percents are summed in tenths, capped at 1000.
    // Take AWidth 800 and sides of 20: avail is 780. Percents summing to 500 raise both min and
    // max to at least 390. A max of 300 then gives 390, which fits.
    if (WidthAttr <= 0) {
        int32_t tMin = 0, tMax = 0;
        Table->MinMaxWidth(Canvas, tMin, tMax);
        int64_t mn = tMin, mx = tMax;
        int64_t p = 0;
        for (int32_t v : Table->Percents) p += v;
        p = std::min<int64_t>(1000, p);
        const int64_t avail = AWidth - ls - rs;
        if (p > 0) {
            mn = std::max(mn, avail * p / 1000);
            mx = std::max(mx, avail * p / 1000);
        }
        // The widest form fits when it can. Otherwise the table takes the room, but never less
        // than its minimum.
        width = mx < avail ? mx : std::max(mn, avail);
    } else {
        if (!HasCaption) {
            // For a fixed width, 50% of 1000 with 20 of margins, paddings and borders gives 480. A
            // pixel WIDTH takes off only paddings and borders.
            const int64_t w0 =
                AsPercent ? int64_t(AWidth) * WidthAttr / 1000 - ls - rs : int64_t(WidthAttr) - sidesOf(M);
            Table->tblWidthAttr = int32_t(std::clamp<int64_t>(w0, INT32_MIN, FarBeyond));
            int32_t tMin = 0, tMax = 0;
            Table->MinMaxWidth(Canvas, tMin, tMax);
            // The table is measured at that width and then widened to its minimum if its content
            // needs more.
            Table->tblWidthAttr = int32_t(std::clamp<int64_t>(std::max<int64_t>(tMin, w0), 0, FarBeyond));
        }
        width = Table->tblWidthAttr;
    }
    M[piWidth] = int32_t(std::clamp<int64_t>(width, 0, FarBeyond));
    // The leftover room goes into the margins only when neither margin is set. For example, 7
    // pixels centred gives 3 on the left and 4 on the right.
    if (M[MarginLeft] == 0 && M[MarginRight] == 0 && ls + M[piWidth] + rs < AWidth) {
        const int32_t d = int32_t(AWidth - ls - M[piWidth] - rs);
        switch (Justify) {
        case ThtJustify::Left: M[MarginRight] = d; break;
        case ThtJustify::Centered:
            M[MarginLeft] = d / 2;
            M[MarginRight] = d - d / 2;
            break;
        case ThtJustify::Right: M[MarginLeft] = d; break;
        default: break;
        }
    }
    return M[piWidth];
}

int32_t TTableBlock::FindWidth1(TCanvas* Canvas, int32_t AWidth, int32_t ExtMarg) {
    ThtMarginEdit edit(MargArray);
    ThtMarginArray& M = edit.Values();
    // Margins belong to the wrapper. The result counts paddings and borders, so the wrapper
    // compares the table's outer width with the caption's width.
    M[MarginLeft] = M[MarginRight] = M[MarginTop] = M[MarginBottom] = 0;
    const int32_t bp = sidesOf(M);
    if (!Table) return bp;
    Table->tblWidthAttr = 0;
    int32_t tMin = 0, tMax = 0;
    int64_t width = 0;
    if (WidthAttr <= 0) {
        Table->MinMaxWidth(Canvas, tMin, tMax);
        // The table takes its maximum if that fits in the room inside paddings and borders.
        // Otherwise it takes the room, but not less than its minimum.
        width = int64_t(tMax) <= int64_t(AWidth) - bp ? tMax : std::max<int64_t>(tMin, int64_t(AWidth) - bp);
    } else {
        int64_t n = WidthAttr;
        // The percent form is capped by the wrapper's margins. For AWidth 600 at 50% with sides of
        // 10, n is 300, the table gets 290 (or its minimum if larger), and 300 is returned.
        if (AsPercent) n = std::min(int64_t(AWidth) * WidthAttr / 1000, int64_t(AWidth) - ExtMarg);
        Table->tblWidthAttr = int32_t(std::clamp<int64_t>(n - bp, INT32_MIN, FarBeyond));
        Table->MinMaxWidth(Canvas, tMin, tMax);
        width = std::max<int64_t>(tMin, n - bp);
        Table->tblWidthAttr = int32_t(std::clamp<int64_t>(width, 0, FarBeyond));
    }
    return int32_t(std::clamp<int64_t>(width + bp, 0, FarBeyond));
}

int32_t TTableBlock::DrawLogic1(TCanvas* Canvas, int32_t X, int32_t Y, int32_t XRef, int32_t YRef, int32_t AWidth,
                                int32_t AHeight, int32_t BlHt, TIndentManager* IMgr, int32_t& MaxWidth, int32_t& Curs) {
    TableIndent = 0;
    if (Floating != aNone || !IMgr)
        return TBlock::DrawLogic1(Canvas, X, Y, XRef, YRef, AWidth, AHeight, BlHt, IMgr, MaxWidth, Curs);
    // Placed in the room between the floats at Y.
    const int32_t left = std::max(X, IMgr->LeftIndent(Y));
    TableIndent = left - X;
    // The table is laid out in the room between the floats at Y. TableIndent keeps the shift so
    // Draw1 paints where the layout placed it.
    const int64_t width = std::min<int64_t>(int64_t(X) + AWidth, IMgr->RightSide(Y)) - left;
    return TBlock::DrawLogic1(Canvas, left, Y, XRef, YRef, int32_t(std::clamp<int64_t>(width, INT32_MIN, FarBeyond)),
                              AHeight, BlHt, IMgr, MaxWidth, Curs);
}

int32_t TTableBlock::Draw1(TCanvas* Canvas, const TRect& ARect, TIndentManager* IMgr, int32_t X, int32_t XRef,
                           int32_t YRef) {
    // This adds the shift that DrawLogic1 found. It is 0 for a floating table or one laid out
    // without an indent manager.
    return TBlock::Draw1(Canvas, ARect, IMgr, X + TableIndent, XRef, YRef);
}

void TTableBlock::AddSectionsToList() {
    // The table lists its own sections, so the block's cell is not walked.
    if (Table) Table->AddSectionsToList();
}

// ---- table and caption

std::u16string TTableAndCaptionBlock::TagClass() const { return u"TableAndCaption."; }

TTableAndCaptionBlock::TTableAndCaptionBlock(TCellBasic* Parent, TAttributeList* Attributes, TProperties* Prop,
                                             TTableBlock* ATableBlock)
    : TBlock(Parent, Attributes, Prop, TBlockRole::TableAndCaption), TableBlock(ATableBlock) {
    // The wrapper starts from the table's alignment, and its own ALIGN can override it or make it
    // float.
    if (TableBlock) Justify = TableBlock->Justify;
    TAttribute* T = nullptr;
    if (Attributes && Attributes->Find(AlignSy, T) && T) {
        const std::u16string a = UpperCaseString(T->Name);
        if (a == u"CENTER") Justify = ThtJustify::Centered;
        else if (a == u"LEFT" && Floating == aNone) Floating = aLeft;
        else if (a == u"RIGHT" && Floating == aNone) Floating = aRight;
    }
    T = nullptr;
    // The id is kept here so that CancelUsage can hand it to the table block.
    if (Attributes && Attributes->Find(IDSy, T) && T) TableID = T->Name;
    if (TableBlock) {
        // The wrapper takes the table block's vertical margins.
        MargArray.Set(MarginTop, TableBlock->MargArray[MarginTop]);
        MargArray.Set(MarginBottom, TableBlock->MargArray[MarginBottom]);
    }
}

TTableAndCaptionBlock::TTableAndCaptionBlock(TCellBasic* Parent, const TTableAndCaptionBlock& Source)
    : TBlock(Parent, Source), TopCaption(Source.TopCaption) {
    // The copied cell holds both blocks, ordered by TopCaption: the caption comes first when it is
    // on top.
    if (MyCell.Count() >= 2) {
        FCaptionBlock = dynamic_cast<TBlock*>(MyCell.GetItem(TopCaption ? 0 : 1));
        TableBlock = dynamic_cast<TTableBlock*>(MyCell.GetItem(TopCaption ? 1 : 0));
    }
}

std::unique_ptr<TSectionBase> TTableAndCaptionBlock::CreateCopy(TCellBasic* Parent) const {
    return std::unique_ptr<TSectionBase>(new TTableAndCaptionBlock(Parent, *this));
}

void TTableAndCaptionBlock::CancelUsage() {
    // This does nothing without an id or a table block.
    if (!TableID.empty() && TableBlock) TableBlock->TakeID(TableID);
}

int32_t TTableAndCaptionBlock::FindWidth(TCanvas* Canvas, int32_t AWidth, int32_t, int32_t) {
    ThtMarginEdit edit(MargArray);
    ThtMarginArray& M = edit.Values();
    // The wrapper draws no borders, paddings or background of its own; those belong to the table
    // block inside it.
    for (int i : {BorderTopWidth, BorderRightWidth, BorderBottomWidth, BorderLeftWidth, PaddingTop, PaddingRight,
                  PaddingBottom, PaddingLeft})
        M[i] = 0;
    M[BackgroundColor] = clNone;
    HasBorderStyle = false;
    for (int i : {MarginLeft, MarginRight})
        if (M[i] == NoValueSentinel || M[i] == AutoSentinel) M[i] = 0;
    int32_t cMin = 0, cMax = 0;
    if (FCaptionBlock) FCaptionBlock->MinMaxWidth(Canvas, cMin, cMax);
    int32_t w = cMin;
    if (TableBlock) {
        // The float is cleared on the table block and the table, so only the wrapper floats.
        TableBlock->Floating = aNone;
        if (TableBlock->Table) TableBlock->Table->Float = false;
        w = std::max(TableBlock->FindWidth1(Canvas, AWidth, M[MarginLeft] + M[MarginRight]), cMin);
    }
    // The wrapper is as wide as the wider of the table's outer width and the caption's minimum.
    // For AWidth 800, a width of 300 centred gets a left margin of 250, and a right alignment gets
    // 500.
    if (w < AWidth && M[MarginLeft] == 0 && M[MarginRight] == 0) {
        const int32_t d = AWidth - w;
        if (Justify == ThtJustify::Centered) M[MarginLeft] = d / 2;
        else if (Justify == ThtJustify::Right) M[MarginLeft] = d;
    }
    // Inside the wrapper, the table block is centred, so a caption wider than the table has the
    // table centred below or above it.
    if (TableBlock) TableBlock->Justify = ThtJustify::Centered;
    M[piWidth] = w;
    return w;
}

void TTableAndCaptionBlock::MinMaxWidth(TCanvas* Canvas, int32_t& Min, int32_t& Max) {
    int32_t tMin = 0, tMax = 0, cMin = 0, cMax = 0;
    if (TableBlock) TableBlock->MinMaxWidth(Canvas, tMin, tMax);
    if (FCaptionBlock) FCaptionBlock->MinMaxWidth(Canvas, cMin, cMax);
    Min = std::max(tMin, cMin);
    // The caption's maximum is not used: Max is the table's maximum, raised only to the caption's
    // minimum.
    Max = std::max(tMax, cMin);
}

int32_t TTableAndCaptionBlock::FindDocPos(int32_t SourcePos, bool Prev) {
    // With Prev, the table block is searched first, otherwise the caption block. The first
    // position of 0 or more is returned, and -1 when neither block finds one.
    TSectionBase* first = Prev ? static_cast<TSectionBase*>(TableBlock) : FCaptionBlock;
    TSectionBase* second = Prev ? static_cast<TSectionBase*>(FCaptionBlock) : TableBlock;
    for (TSectionBase* s : {first, second})
        if (s)
            if (const int32_t p = s->FindDocPos(SourcePos, Prev); p >= 0) return p;
    return -1;
}

void TTableAndCaptionBlock::SetCaptionBlock(TBlock* Value) {
    FCaptionBlock = Value;
    // The table block needs HasCaption before its FindWidth runs, so that it keeps its margins at
    // zero and keeps the width FindWidth1 set.
    if (TableBlock) TableBlock->HasCaption = true;
}
