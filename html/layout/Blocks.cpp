/*
 * Lays out, paints, pages and searches a block box that owns a cell of child sections (MyCell).
 * The constructor reads margins, borders, colours, background image, page breaks and z-index from
 * the properties, then collapses the top margin against the preceding sibling. Layout runs
 * MinMaxWidth, then DrawLogic1. DrawLogic1 converts the margins, settles the width in FindWidth,
 * places floats through an indent manager, lays out MyCell and fixes the bottoms. On the first
 * pass it also builds DrawList in z-order. Drawing needs that layout first: Draw1 may end a
 * printed page in EndsPageHere, then DrawBlock paints the background, the children in DrawList
 * order and the border. Hit tests walk DrawList from last to first and searches go to MyCell; both
 * answer "nothing" for a block whose display is none.
 */
#include "html/layout/Blocks.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "html/layout/Borders.h"
#include "html/layout/Document.h"
#include "html/layout/HtmlScreen.h"
#include "html/layout/ImageDrawing.h"
#include "html/layout/IndentScope.h"
#include "html/layout/Sections.h"
#include "html/layout/SizeableObjs.h"
#include "html/layout/SpecialBlocks.h"
#include "html/layout/TableBlocks.h"
#include "html/layout/Tables.h"
#include "html/text/Fonts.h"
#include "html/text/Properties.h"
#include "platform/framework/DeviceContext.h"

namespace {

constexpr TColor QuirksTableBorderColor = 12632256;  // silver, C0C0C0

// A block without a document is never in quirks mode.
bool quirks(const ThtDocument* Document) { return Document && Document->UseQuirksMode(); }

// Such blocks get their own indent manager and take no height in the surrounding flow.
bool positionedOrFloating(const TBlock& B) {
    return B.Positioning == posAbsolute || B.Positioning == posFixed || B.Floating != aNone;
}

// The value of a size that was given: not unset, not auto.
bool sizeGiven(const ThtVariant& V) {
    if (VarIsEmpty(V) || VarIsNull(V)) return false;
    // A number counts as given unless it is one of the two sentinels used for auto and for no
    // value.
    if (VarIsOrdinal(V)) return VarInt(V) != AutoSentinel && VarInt(V) != NoValueSentinel;
    if (VarIsStr(V)) return !VarStr(V).empty() && VarStr(V) != u"auto";
    return true;
}

}  // namespace

// ---- making and copying

TBlock::TBlock(TCellBasic* Parent, TAttributeList* Attributes, TProperties* Prop)
    : TBlock(Parent, Attributes, Prop, Prop && Prop->PropSym == TableSy ? TBlockRole::Table : TBlockRole::Plain) {}

// The role decides three things. Table roles use the quirks default border colour and skip margin
// collapsing here. The Body and TableAndCaption roles take no background image here.
TBlock::TBlock(TCellBasic* Parent, TAttributeList* Attributes, TProperties* Prop, TBlockRole Role)
    : TBlockBase(Parent, 0, Attributes, Prop), MyCell(FDocument, this) {
    const bool tableRole = Role == TBlockRole::Table || Role == TBlockRole::TableAndCaption;
    if (Prop) {
        ThtVMarginArray values;
        // The quirks test uses the document's mode, or, with no document, the properties' own.
        if (tableRole && (quirks(FDocument) || (!FDocument && Prop->UseQuirksMode())))
            Prop->GetVMarginArrayDefBorder(values, int64_t(QuirksTableBorderColor));
        else Prop->GetVMarginArray(values);
        MargArrayO.Assign(values);
        ThtClearStyle clear = clrNone;
        // ClearAttr keeps its default unless the property is present.
        if (Prop->GetClear(clear)) ClearAttr = clear;
        HasBorderStyle = Prop->HasBorderStyle();
        // With no Color property the foreground is clNone.
        FGColor = TColor(VarToInt(Prop->Props[Color], clNone));
        // Em lengths of the box are the element's own font size.
        Prop->MakeFontSizes();
        EmSize = Prop->EmSize();
        ExSize = Prop->ExSize();
        BlockTitle = Prop->PropTitle;
        std::u16string image;
        if (Role != TBlockRole::Body && Role != TBlockRole::TableAndCaption && Prop->GetBackgroundImage(image) &&
            !image.empty()) {
            PtPositionRec position;
            Prop->GetBackgroundPos(EmSize, ExSize, position);
            SetBackgroundImage(std::make_unique<TImageObj>(&MyCell, image), position);
        }
        Visibility = Prop->GetVisibility();
        Prop->GetPageBreaks(BreakBefore, BreakAfter, KeepIntact);
        // Z-indexes are scaled by ten so that 1 can sit between two given values. An absolute
        // block at 0 gets 1, so it sorts after the flow in DrawSort.
        if (Positioning != posStatic) {
            ZIndex = 10 * Prop->GetZIndex();
            if (Positioning == posAbsolute && ZIndex == 0) ZIndex = 1;
        }
    }
    if (positionedOrFloating(*this)) {
        MyIMgr = std::make_unique<TIndentManager>();
        MyCell.IMgr = MyIMgr.get();
        // A float with no z-index also gets 1, so it is drawn after the flow content at 0.
        if (Floating != aNone && ZIndex == 0) ZIndex = 1;
    }
    // Table roles keep their vertical margins uncollapsed here.
    if (!tableRole) CollapseMargins();
    if (Prop) {
        HideOverflow = Prop->IsOverflowHidden();
        const ThtVariant& align = Prop->Props[TextAlign];
        // Any text-align other than right or center gives Left.
        Justify = VarIsText(align, u"right")    ? ThtJustify::Right
                  : VarIsText(align, u"center") ? ThtJustify::Centered
                                                : ThtJustify::Left;
    }
}

// Copies the settings and children but not the layout results. The background image is copied only
// when the document prints table backgrounds, and a positioned or floating copy gets a fresh
// manager of its own.
TBlock::TBlock(TCellBasic* Parent, const TBlock& Source)
    : TBlockBase(Parent, Source), MyCell(FDocument, this), MargArrayO(Source.MargArrayO), BlockTitle(Source.BlockTitle),
      MargArray(Source.MargArray), EmSize(Source.EmSize), ExSize(Source.ExSize), FGColor(Source.FGColor),
      HasBorderStyle(Source.HasBorderStyle), ClearAttr(Source.ClearAttr), Visibility(Source.Visibility),
      BottomAuto(Source.BottomAuto), BreakBefore(Source.BreakBefore), BreakAfter(Source.BreakAfter),
      KeepIntact(Source.KeepIntact), HideOverflow(Source.HideOverflow), Justify(Source.Justify) {
    MyCell.CopySections(Source.MyCell);
    if (Source.Background) {
        Background = std::make_unique<TBlockBackground>();
        Background->PRec = Source.Background->PRec;
        if (Source.BGImage() && FDocument && FDocument->PrintTableBackground) {
            std::unique_ptr<TSectionBase> copy = Source.BGImage()->CreateCopy(&MyCell);
            // The copy is adopted as the background image owned by this block.
            Background->BGImage.reset(static_cast<TImageObj*>(copy.release()));
        }
    }
    if (positionedOrFloating(*this)) {
        MyIMgr = std::make_unique<TIndentManager>();
        MyCell.IMgr = MyIMgr.get();
    }
}

TBlock::~TBlock() {
    // The children go before the block's own float manager and images.
    MyCell.Clear();
    // MyCell holds only a raw pointer to the manager that MyIMgr owns, so the pointer is dropped
    // before the members are destroyed.
    MyCell.IMgr = nullptr;
    DrawList.Clear();
}

// The background holder is created on first use; a later call replaces both the image and its
// position.
void TBlock::SetBackgroundImage(std::unique_ptr<TImageObj> Image, const PtPositionRec& PRec) {
    if (!Background) Background = std::make_unique<TBlockBackground>();
    Background->BGImage = std::move(Image);
    Background->PRec = PRec;
}

std::unique_ptr<TSectionBase> TBlock::CreateCopy(TCellBasic* Parent) const {
    return std::unique_ptr<TSectionBase>(new TBlock(Parent, *this));
}

// ---- margins

int32_t CombineMargins(int32_t A, int32_t B) {
    // Both negative: the more negative wins. Both non-negative: the larger wins. Mixed signs: they
    // add. For example, 10 and 20 give 20, −3 and −8 give −8, and 10 and −4 give 6.
    if (A < 0 && B < 0) return std::min(A, B);
    if (A >= 0 && B >= 0) return std::max(A, B);
    return A + B;
}

// Converts the margins with base width 0 and base height 400, then collapses only the top margin.
// The predecessor's bottom margin is zeroed, so the shared gap is counted once.
void TBlock::CollapseMargins() {
    ThtMarginEdit edit(MargArray);
    ThtMarginArray& M = edit.Values();
    LengthConversionRec rec;
    InitLengthConversion(0, 400, EmSize, ExSize, GetBorderWidth(), rec);
    ConvertVerticalMargins(MargArrayO, rec, M);
    const bool topAuto = rec.DefaultSpaceIndexes.Contains(MarginTop);
    BottomAuto = rec.DefaultSpaceIndexes.Contains(MarginBottom);
    // An absolute block has an auto top of 0 and never collapses.
    if (Positioning == posAbsolute) {
        if (topAuto) M[MarginTop] = 0;
        return;
    }
    if (Floating != aNone || FDisplay == pdNone) return;

    // This runs while the block is being built. The last visible, non-absolute item already in the
    // owner cell, other than this block, is therefore taken as the preceding sibling.
    TSectionBase* predecessor = nullptr;
    if (FOwnerCell)
        for (int i = FOwnerCell->Count() - 1; i >= 0 && !predecessor; --i) {
            TSectionBase* s = FOwnerCell->GetItem(i);
            if (s == this || s->Display() == pdNone) continue;
            if (auto* b = dynamic_cast<TBlock*>(s); b && b->Positioning == posAbsolute) continue;
            predecessor = s;
        }

    // As a first child of the body, the body's own top margin is subtracted, floored at 0. For
    // example, 16 inside a body with 8 becomes 8. Elsewhere only an auto top is zeroed.
    if (!predecessor) {
        if (auto* body = dynamic_cast<TBodyBlock*>(FOwnerBlock))
            M[MarginTop] = std::max(0, M[MarginTop] - body->MargArray[MarginTop]);
        else if (topAuto) M[MarginTop] = 0;
        return;
    }
    auto* block = dynamic_cast<TBlock*>(predecessor);
    const bool floatingTable = block && block->Floating != aNone &&
                               (dynamic_cast<TTableBlock*>(block) || dynamic_cast<TTableAndCaptionBlock*>(block));
    if (floatingTable && topAuto) {
        M[MarginTop] = 0;
    } else if (block) {
        // For example, a previous bottom of 20 and an own top of 10 give a top of 20, and the
        // previous bottom becomes 0.
        M[MarginTop] = CombineMargins(block->MargArray[MarginBottom], M[MarginTop]);
        block->MargArray.Set(MarginBottom, 0);
    } else if (topAuto && dynamic_cast<TBlockLI*>(FOwnerBlock) && (FSymbol == OLSy || FSymbol == ULSy)) {
        M[MarginTop] = 0;
    }
}

// Collapses the last in-flow child's bottom margin into this block's bottom margin. This is
// skipped for blocks directly in the document and for blocks with a given height or a non-zero
// min-height.
void TBlock::CollapseBottomMargins() {
    if (FDocument && FOwnerCell == static_cast<TCellBasic*>(FDocument)) return;
    if (sizeGiven(MargArrayO[piHeight]) || MargArray[piMinHeight] != 0) return;

    TSectionBase* last = nullptr;
    for (int i = MyCell.Count() - 1; i >= 0 && !last; --i) {
        TSectionBase* s = MyCell.GetItem(i);
        if (s->Display() == pdNone) continue;
        if (auto* b = dynamic_cast<TBlock*>(s); b && (b->Positioning == posAbsolute || b->Floating != aNone)) continue;
        last = s;
    }
    auto* child = dynamic_cast<TBlock*>(last);
    // Only a static block child can share its bottom margin.
    if (!child || child->Positioning != posStatic) return;

    LengthConversionRec rec;
    InitLengthConversion(100, 100, child->EmSize, child->ExSize, child->GetBorderWidth(), rec);
    {
        ThtMarginEdit edit(child->MargArray);
        for (ThtPropertyIndex i : {PaddingBottom, BorderBottomStyle, BorderBottomWidth})
            ConvertMarginProperty(i, child->MargArrayO, rec, edit.Values());
    }
    // Padding or a border below the child keeps the two margins apart.
    if (child->MargArray[PaddingBottom] != 0 || child->MargArray[BorderBottomWidth] != 0) return;

    MargArray.Set(MarginBottom, CombineMargins(MargArray[MarginBottom], child->MargArray[MarginBottom]));
    child->MargArray.Set(MarginBottom, 0);
}

// ---- widths

int32_t TBlock::GetBorderWidth() { return 3; }

void TBlock::ContentMinMaxWidth(TCanvas* Canvas, int32_t& Min, int32_t& Max) { MyCell.MinMaxWidth(Canvas, Min, Max); }

// The count of auto values it returns picks the case in FindWidth.
void TBlock::ConvMargArray(int32_t BaseWidth, int32_t BaseHeight, int32_t& AutoCount) {
    ThtMarginEdit edit(MargArray);
    AutoCount = ConvertMargins(MargArrayO, BaseWidth, BaseHeight, EmSize, ExSize, GetBorderWidth(), edit.Values());
}

// Display-none and absolute blocks add no width. Margins are converted against width 0 and height
// 400, and auto margins and width count as 0. For example, margins 10+10, paddings 5+5, borders
// 1+1 and width 200 give 232 for both Min and Max.
void TBlock::MinMaxWidth(TCanvas* Canvas, int32_t& Min, int32_t& Max) {
    Min = Max = 0;
    if (FDisplay == pdNone || Positioning == posAbsolute) return;
    ThtMarginEdit edit(MargArray);
    int32_t autoCount = 0;
    ConvMargArray(0, 400, autoCount);
    int32_t cmin = 0, cmax = 0;
    // A clipped block with a given width over 20 uses that width instead of measuring its
    // children.
    if (HideOverflow && !IsAutoPixels(MargArray[piWidth]) && MargArray[piWidth] > 20) cmin = cmax = MargArray[piWidth];
    else ContentMinMaxWidth(Canvas, cmin, cmax);
    for (int i : {MarginLeft, MarginRight, piWidth})
        if (IsAutoPixels(MargArray[i])) edit.Values()[i] = 0;
    const int32_t leftSide = MargArray[MarginLeft] + MargArray[PaddingLeft] + MargArray[BorderLeftWidth];
    const int32_t rightSide = MargArray[MarginRight] + MargArray[PaddingRight] + MargArray[BorderRightWidth];
    const int32_t width = MargArray[piWidth];
    // With no width set, the content's own minimum and maximum fill the middle.
    if (width < 1) {
        Min = leftSide + std::max(cmin, width) + rightSide;
        Max = leftSide + std::max(cmax, width) + rightSide;
    } else {
        Min = Max = leftSide + width + rightSide;
    }
}

// Fills in whichever of the width and the left and right margins are auto, then returns the
// content width. AutoCount says how many of them are auto.
int32_t TBlock::FindWidth(TCanvas* Canvas, int32_t AWidth, int32_t, int32_t AutoCount) {
    ThtMarginEdit edit(MargArray);
    ThtMarginArray& M = edit.Values();
    int32_t cmin = 0, cmax = 0;
    ContentMinMaxWidth(Canvas, cmin, cmax);
    const bool skipClamp = quirks(FDocument);
    const int32_t bordPad = M[BorderLeftWidth] + M[BorderRightWidth] + M[PaddingLeft] + M[PaddingRight];
    auto clamp = [&] { ClampWidthToMinMax(M, cmin, cmax, skipClamp); };
    auto calcWidth = [&]() -> int32_t {
        // The room is AWidth less paddings, borders and margins. For example, AWidth 600, bordPad
        // 20 and margins 10/10 leave 560. A static block then takes max(cmin, 560), so wider
        // content overflows rather than shrinking.
        const int32_t room = AWidth - bordPad - M[MarginLeft] - M[MarginRight];
        if (Positioning == posAbsolute) {
            if (IsAutoPixels(M[piLeft]) && !IsAutoPixels(M[piRight])) return cmax;  // shrinks to fit
            // The offset layout will take: the given left, or 0.
            const int32_t left = IsAutoPixels(M[piLeft]) ? 0 : M[piLeft];
            // Otherwise the room is reduced by the left offset, but never below the content
            // minimum.
            return std::max(cmin, room - left);
        }
        // A float too narrow for its own margins, borders and paddings gets
        // no content width, never a negative one.
        if (Floating != aNone) return std::max(0, std::min(cmax, room));
        return std::max(cmin, room);
    };
    // The horizontal room left after the width, borders and paddings, floored at 0.
    auto spare = [&] { return std::max(0, AWidth - M[piWidth] - bordPad); };

    switch (AutoCount) {
    // Nothing is auto. A centred or right-aligned static block with zero margins gives the spare
    // room to its margins. For example, AWidth 500, width 300 and bordPad 20 leave 180: 90 each
    // side when centred, 180 on the left when right-aligned.
    case 0:
        if ((Justify == ThtJustify::Centered || Justify == ThtJustify::Right) && Positioning == posStatic &&
            Floating == aNone && M[MarginLeft] == 0 && M[MarginRight] == 0) {
            clamp();
            const int32_t d = spare();
            if (Justify == ThtJustify::Centered) M[MarginLeft] = M[MarginRight] = d / 2;
            else M[MarginLeft] = d;
        }
        break;
    case 1:
        if (IsAutoPixels(M[piWidth])) {
            clamp();
            M[piWidth] = calcWidth();
        } else if (IsAutoPixels(M[MarginRight])) {
            // A float's auto right margin is 0; any other block takes the remaining room.
            M[MarginRight] = Floating != aNone ? 0 : std::max(0, AWidth - bordPad - M[MarginLeft] - M[piWidth]);
        } else if (IsAutoPixels(M[MarginLeft])) {
            M[MarginLeft] = std::max(0, AWidth - bordPad - M[MarginRight] - M[piWidth]);
        }
        break;
    case 2:
        // Width and one margin are auto: that margin becomes 0 and the width fills the room. Both
        // margins auto with a given width centre the block.
        if (IsAutoPixels(M[piWidth])) {
            if (IsAutoPixels(M[MarginLeft])) M[MarginLeft] = 0;
            else M[MarginRight] = 0;
            clamp();
            M[piWidth] = calcWidth();
        } else {
            M[MarginLeft] = M[MarginRight] = spare() / 2;
        }
        break;
    case 3:
        M[MarginLeft] = M[MarginRight] = 0;
        clamp();
        M[piWidth] = calcWidth();
        break;
    default: break;
    }
    return M[piWidth];
}

// ---- displays

ThtDisplayStyle TBlock::GetOuterDisplay() const {
    const ThtDisplayStyle d = TBlockBase::GetOuterDisplay();
    return d == pdInline ? MyCell.GetContentDisplay() : d;
}

ThtDisplayStyle TBlock::GetInnerDisplay() const {
    const ThtDisplayStyle d = TBlockBase::GetInnerDisplay();
    return d == pdNone ? pdNone : MyCell.GetContentDisplay();
}

// ---- layout

int32_t TBlock::DrawLogic1(TCanvas* Canvas, int32_t X, int32_t Y, int32_t XRef, int32_t YRef, int32_t AWidth,
                           int32_t AHeight, int32_t BlHt, TIndentManager* IMgr, int32_t& MaxWidth, int32_t& Curs) {
    // A block that displays nothing takes no height and gets an empty rectangle at its top.
    if (GetInnerDisplay() == pdNone) {
        SectionHeight = DrawHeight = ContentBot = DrawBot = 0;
        MaxWidth = 0;
        DrawRect = Rect(X, DrawTop, X + ContentWidth, DrawTop);
        return 0;
    }
    ThtMarginEdit edit(MargArray);
    ThtMarginArray& M = edit.Values();
    YDraw = Y;
    const int32_t X0 = X;

    ClearAddon = 0;
    // GetClearY gives the bottoms of the left and right floats. For example, left floats ending at
    // 150 with Y at 100 give a ClearAddon of 49, moving the block below them.
    if (ClearAttr != clrNone && IMgr) {
        int32_t cl = 0, cr = 0;
        IMgr->GetClearY(cl, cr);
        switch (ClearAttr) {
        case clLeft: ClearAddon = std::max(0, cl - Y - 1); break;
        case clRight: ClearAddon = std::max(0, cr - Y - 1); break;
        case clAll: ClearAddon = std::max(cl - Y - 1, std::max(0, cr - Y - 1)); break;
        default: break;
        }
    }
    StartCurs = Curs;
    MaxWidth = AWidth;

    int32_t autoCount = 0;
    ConvMargArray(AWidth, AHeight, autoCount);
    // The border flag is recomputed from the four converted side styles, which are taken as
    // consecutive indexes.
    HasBorderStyle = false;
    for (int i = BorderTopStyle; i <= BorderLeftStyle; ++i)
        if (M[i] != bssNone) HasBorderStyle = true;
    ApplyMinMaxAndBoxSizing(M, quirks(FDocument));

    ContentWidth = FindWidth(Canvas, AWidth, AHeight, autoCount);
    const int32_t leftSide = M[MarginLeft] + M[PaddingLeft] + M[BorderLeftWidth];
    const int32_t rightSide = M[MarginRight] + M[PaddingRight] + M[BorderRightWidth];
    const int32_t miscWidths = leftSide + rightSide;
    const int32_t totalWidth = miscWidths + ContentWidth;
    // Indent is the content's offset from X; for floats it is replaced by the place the manager
    // finds.
    Indent = leftSide;

    TopP = M[piTop];
    LeftP = M[piLeft];
    if (Positioning == posRelative) {
        if (IsAutoPixels(TopP)) TopP = 0;
        if (IsAutoPixels(LeftP)) LeftP = 0;
    } else if (Positioning == posAbsolute) {
        if (IsAutoPixels(TopP)) TopP = 0;
        // An auto left on an absolute block is worked back from a given right and width. For
        // example, AWidth 800, right 20, width 300 and sides totalling 40 give a LeftP of 440.
        if (IsAutoPixels(LeftP))
            LeftP = !IsAutoPixels(M[piRight]) && !IsAutoPixels(M[piWidth])
                        ? AWidth - M[piRight] - M[piWidth] - leftSide - rightSide
                        : 0;
        // An absolute block is placed from its offsets, relative to YRef, rather than from the
        // flow position.
        X = LeftP;
        Y = TopP + YRef;
    }

    int32_t yClear = Y + ClearAddon;
    if (Positioning != posAbsolute && Positioning != posFixed && IMgr) {
        // Clearance does not apply to floats.
        if (Floating == aLeft) {
            yClear = Y;
            // Indent is measured from X, so adding it below puts X on the float's content edge.
            Indent = IMgr->AlignLeft(yClear, totalWidth) + leftSide - X;
        } else if (Floating == aRight) {
            yClear = Y;
            Indent = IMgr->AlignRight(yClear, totalWidth) + leftSide - X;
        }
    }
    X += Indent;
    // A negative top margin never lifts the block.
    DrawTop = std::max(0, M[MarginTop]) + yClear;
    ContentTop = DrawTop + M[PaddingTop] + M[BorderTopWidth];

    const bool ownManager = positionedOrFloating(*this);
    TIndentManager* manager = IMgr;
    // RefIMgr keeps the outer manager so the float can be registered in it once its height is
    // known. The block's own manager spans 0 to ContentWidth.
    if (ownManager) {
        RefIMgr = IMgr;
        if (!MyIMgr) MyIMgr = std::make_unique<TIndentManager>();
        manager = MyIMgr.get();
        manager->Init(0, ContentWidth);
    }
    MyCell.IMgr = manager;

    TIndentScope scope(manager, this, X, X + ContentWidth, yClear);
    // The height handed to the children is the explicit height, else a positive AHeight, else
    // BlHt.
    const int32_t blockHeight = M[piHeight] > 0 ? M[piHeight] : AHeight > 0 ? AHeight : BlHt;
    int32_t scrollWidth = 0;
    if (Positioning == posRelative) {
        MyCell.DoLogicX(Canvas, X, ContentTop + TopP, XRef, ContentTop + TopP, ContentWidth, M[piHeight], blockHeight,
                        scrollWidth, Curs);
        MaxWidth = scrollWidth + miscWidths - M[MarginRight] + LeftP - X0;
    } else if (Positioning == posAbsolute) {
        // Children of an absolute block measure their offsets from this block's padding corner.
        MyCell.DoLogicX(Canvas, X, ContentTop, XRef + LeftP + M[MarginLeft] + M[BorderLeftWidth],
                        YRef + TopP + M[MarginTop] + M[BorderTopWidth], ContentWidth, M[piHeight], blockHeight,
                        scrollWidth, Curs);
        MaxWidth = scrollWidth + miscWidths - M[MarginRight] + LeftP - X0;
        // Floats inside an absolute block extend its content bottom.
        MyCell.tcContentBot = std::max(MyCell.tcContentBot, manager->ImageBottom());
    } else {
        MyCell.DoLogicX(Canvas, X, ContentTop, XRef, YRef, ContentWidth, M[piHeight], blockHeight, scrollWidth, Curs);
        MaxWidth = Indent + scrollWidth + rightSide;
    }
    const int32_t contentBottom = MyCell.tcContentBot - (Positioning == posRelative ? TopP : 0);
    // A clipped block with a height over 3 ends exactly at that height; otherwise the content or
    // the height, whichever is lower on the page, sets the end.
    if (HideOverflow && M[piHeight] > 3) ClientContentBot = ContentTop + M[piHeight];
    else ClientContentBot = std::max({ContentTop, contentBottom, ContentTop + M[piHeight]});

    Len = Curs - StartCurs;
    // ContentBot includes the bottom margin and is what the flow advances by. DrawBot leaves the
    // margin out but reaches down to overflowing content.
    ContentBot = ClientContentBot + M[PaddingBottom] + M[BorderBottomWidth] + M[MarginBottom];
    DrawBot = std::max(ClientContentBot, MyCell.tcDrawBot) + M[PaddingBottom] + M[BorderBottomWidth];
    int32_t result = ContentBot - Y;

    if (TImageObj* image = BGImage(); image && FDocument && FDocument->ShowImages) {
        image->DrawLogicInline(Canvas, nullptr, 100, 0);
        // A broken picture drops the background image; otherwise DrawBackground is told to build
        // the tiles on its next pass.
        if (image->Image() == &BrokenImage()) {
            Background.reset();
        } else {
            image->ClientSizeKnown = true;
            Background->NeedDoImageStuff = true;
        }
    }

    SectionHeight = result;
    scope.RemoveRecords();
    if (ownManager) {
        // Positioned blocks and floats take no room in the flow.
        DrawHeight = 0;
        // The float's outer box is reserved in the surrounding manager from yClear down to
        // ContentBot.
        if (RefIMgr) {
            if (Floating == aLeft) RefIMgr->AddLeft(yClear, ContentBot, totalWidth);
            else if (Floating == aRight) RefIMgr->AddRight(yClear, ContentBot, totalWidth);
        }
        SectionHeight = 0;
        result = 0;
    } else {
        // An in-flow block's drawn height also covers floats that hang below its end.
        DrawHeight = std::max(SectionHeight, (manager ? manager->ImageBottom() : 0) - Y);
    }
    scope.RestoreID();
    // DrawList is built once; later layouts keep its order.
    if (DrawList.Empty()) DrawSort();

    // The rectangle starts at the border edge: X has moved past margin, border and padding, and
    // only the margin is added back.
    const int32_t left = X - leftSide + M[MarginLeft];
    DrawRect = Rect(left, DrawTop, left + ContentWidth, DrawTop + SectionHeight);
    return result;
}

void TBlock::DrawSort() {
    DrawList.Clear();
    std::vector<TSectionBase*> order;
    order.reserve(size_t(MyCell.Count()));
    for (int i = 0; i < MyCell.Count(); ++i) {
        TSectionBase* s = MyCell.GetItem(i);
        // Each child is told this block owns it, as drawing and hit tests go through DrawList.
        s->SetOwnerBlock(this);
        order.push_back(s);
    }
    // Negative z-indexes first, then the flow, then positive ones; equal
    // values keep document order.
    std::stable_sort(order.begin(), order.end(),
                     [](const TSectionBase* a, const TSectionBase* b) { return a->ZIndex < b->ZIndex; });
    for (TSectionBase* s : order) DrawList.Add(s);
}

// ---- drawing

bool TBlock::EndsPageHere(const TRect& ARect) {
    // Decides whether the printed page must end before this block. When it must, it lowers
    // doc->PageBottom and returns true, so Draw1 draws nothing for now.
    ThtDocument* doc = FDocument;
    const int32_t y = YDraw - doc->YOff;  // canvas Y of the block
    const int32_t pageTop = ARect.Top + doc->YOff;
    const int32_t pageHeight = ARect.Bottom - ARect.Top;
    const int32_t marginTop = MargArray[MarginTop];
    // A forced break ends the page just above the block's top margin unless the block is already
    // first on the page. SkipDraw makes the next Draw1 call return without drawing and clears the
    // flag.
    if (BreakBefore && !doc->FirstPageItem) {
        if (YDraw + marginTop > pageTop) {
            doc->PageBottom = std::min(doc->PageBottom, YDraw + marginTop);
            doc->SkipDraw = true;
            return true;
        }
        return false;  // already at the top of the page
    }
    if (KeepIntact) {
        // A keep-intact block that starts below the page top, crosses the page bottom and fits on
        // one page is moved whole to the next page.
        if (y > ARect.Top && YDraw + DrawHeight > doc->PageBottom && DrawHeight - marginTop < pageHeight) {
            doc->PageBottom = std::min(doc->PageBottom, YDraw + marginTop);
            return true;
        }
        return false;
    }
    // A break after the block only pulls the page end up to the block's end; drawing goes on.
    if (BreakAfter) {
        const int32_t bottom = YDraw + SectionHeight;
        if (bottom > pageTop && bottom < doc->PageBottom) doc->PageBottom = bottom;
        return false;
    }
    auto* tableBlock = dynamic_cast<TTableBlock*>(this);
    THtmlTable* table = tableBlock ? tableBlock->Table : nullptr;
    if (!table) return false;
    if (!table->HeadOrFoot) {
        // A table without a head or foot moves to the next page only when it starts in the lower
        // third. For example, with page top 0 and height 900 that means y above 600, and it must
        // also cross the page bottom and fit on one page.
        if (y > ARect.Top + pageHeight * 2 / 3 && YDraw + DrawHeight > doc->PageBottom && DrawHeight < pageHeight) {
            doc->PageBottom = std::min(doc->PageBottom, YDraw + marginTop);
            return true;
        }
        return false;
    }
    // Only the outermost table, and only the one being printed, keeps its head, first body row and
    // foot together.
    if (doc->TableNestLevel != 0 || (doc->PrintingTable && doc->PrintingTable != table)) return false;
    int32_t firstBody = 0;
    if (table->HeaderRowCount >= 0 && table->HeaderRowCount < table->Rows.Count())
        firstBody = table->Rows.GetItem(table->HeaderRowCount)->RowHeight;
    const int32_t h = firstBody + table->HeaderHeight + table->FootHeight;
    if (y > ARect.Top && YDraw + h > doc->PageBottom && h < pageHeight) {
        // The page is cut half a cell spacing below the table's top, and PageShortened records
        // that the page ends early.
        const int32_t bottom = YDraw + table->CellSpacingVert / 2;
        if (bottom < doc->PageBottom) {
            doc->PageBottom = bottom;
            doc->PageShortened = true;
        }
        return true;
    }
    return false;
}

int32_t TBlock::Draw1(TCanvas* Canvas, const TRect& ARect, TIndentManager* IMgr, int32_t X, int32_t XRef,
                      int32_t YRef) {
    // The result is always the block's flow end, whether or not anything is drawn.
    const int32_t result = YDraw + SectionHeight;
    if (GetInnerDisplay() == pdNone || Visibility == viHidden || !FDocument || !Canvas) return result;
    if (FDocument->SkipDraw) {
        FDocument->SkipDraw = false;
        return result;
    }
    // Absolute blocks never end a printed page.
    if (FDocument->Printing && Positioning != posAbsolute && EndsPageHere(ARect)) return result;
    if (Positioning == posRelative) DrawBlock(Canvas, ARect, IMgr, X + LeftP, YDraw + TopP, XRef, YRef);
    else if (Positioning == posAbsolute) DrawBlock(Canvas, ARect, IMgr, XRef + LeftP, YRef + TopP, XRef, YRef);
    else DrawBlock(Canvas, ARect, IMgr, X, YDraw, XRef, YRef);
    return result;
}

void TBlock::DrawBlock(TCanvas* Canvas, const TRect& ARect, TIndentManager* IMgr, int32_t X, int32_t Y, int32_t XRef,
                       int32_t YRef) {
    ThtDocument* doc = FDocument;
    const ThtMarginArray& M = MargArray;
    // Printing without backgrounds stops the tiles from being built on this pass.
    if (Background && doc->Printing && !doc->PrintBackground) Background->NeedDoImageStuff = false;

    int32_t left = 0, top = 0;
    // A float's X already includes its margin through Indent, so its left edge is found back from
    // the content edge. An in-flow block adds its margin and clearance instead.
    if (Floating != aNone) {
        X += Indent;
        left = X - M[PaddingLeft] - M[BorderLeftWidth];
        top = DrawTop;
    } else {
        left = X + M[MarginLeft];
        X += Indent;
        top = Y + ClearAddon + M[MarginTop];
    }
    const int32_t right = X + ContentWidth + M[PaddingRight] + M[BorderRightWidth];
    const int32_t bottom = ContentBot - M[MarginBottom] + (Positioning == posRelative ? TopP : 0);
    // MyRect is the border box in canvas coordinates, so the document's scroll offset YOff is
    // subtracted.
    MyRect = Rect(left, top - doc->YOff, right, bottom - doc->YOff);
    DrawRect = MyRect;

    const TRect pBox = Rect(MyRect.Left + M[BorderLeftWidth], MyRect.Top + M[BorderTopWidth],
                            MyRect.Right - M[BorderRightWidth], MyRect.Bottom - M[BorderBottomWidth]);
    const TRect cBox = Rect(pBox.Left + M[PaddingLeft], pBox.Top + M[PaddingTop], pBox.Right - M[PaddingRight],
                            pBox.Bottom - M[PaddingBottom]);
    // Only the visible band of the padding box is painted, with 2 pixels of slack above. imgOffset
    // says how many rows of the tile bitmap lie above that band. For example, pBox.Top 100 and
    // ARect.Top 500 give visTop 498 and imgOffset 398.
    const int32_t visTop = std::max(pBox.Top, ARect.Top - 2);
    const int32_t visHeight = std::min(pBox.Bottom, ARect.Bottom) - visTop;
    const int32_t imgOffset = std::max(0, ARect.Top - 2 - pBox.Top);

    TDeviceContext* dc = Canvas->Handle();
    // Positioned content and negative margins inside a table paint outside the cell's clip.
    std::optional<TClipGuard> unclipped;
    const bool negativeMargin = M[MarginLeft] < 0 || M[MarginTop] < 0 || M[MarginRight] < 0 || M[MarginBottom] < 0;
    // The guard is held until DrawBlock returns, so the clip region is restored only after the
    // children and border are drawn.
    if (dc && doc->TableNestLevel > 0 && (Positioning != posStatic || negativeMargin)) {
        unclipped.emplace(dc);
        dc->SelectClipRgn(nullptr);
    }

    // The background is painted only when the block overlaps the area being drawn.
    if (MyRect.Top <= ARect.Bottom && MyRect.Bottom >= ARect.Top) {
        try {
            DrawBackground(Canvas, pBox, visTop, visHeight, imgOffset);
        } catch (...) {
            // A background that cannot be painted leaves the block without it.
        }
    }
    // Counting pages (no output) still goes through the content: where its
    // lines and rows fall decides where each page ends, as when printed.
    {
        std::optional<TClipGuard> overflowClip;
        if (HideOverflow && dc) {
            overflowClip.emplace(dc);
            TRegion oldRgn, newRgn;
            bool hadOld = false;
            // Floats clip to their padding box, other blocks to their content box.
            MakeClipRegion(Canvas, Floating == aNone ? cBox : pBox, doc->Printing, oldRgn, hadOld, newRgn);
            dc->SelectClipRgn(&newRgn);
        }
        // While the children draw, the manager's current owner is this block. The guard puts the
        // previous owner back when the scope ends, even on an exception.
        const TIndentOwner savedID = IMgr ? IMgr->CurrentID : nullptr;
        if (IMgr) IMgr->CurrentID = this;
        struct RestoreID {
            TIndentManager* m;
            TIndentOwner id;
            ~RestoreID() {
                if (m) m->CurrentID = id;
            }
        } restoreID{IMgr, savedID};
        // Children of positioned blocks take this block's padding corner as their reference;
        // static blocks pass the outer reference through.
        if (Positioning == posRelative)
            DrawTheList(Canvas, ARect, ContentWidth, X, left + M[BorderLeftWidth] + M[PaddingLeft],
                        Y + M[MarginTop] + M[BorderTopWidth] + M[PaddingTop]);
        else if (Positioning == posAbsolute)
            DrawTheList(Canvas, ARect, ContentWidth, X, left + M[BorderLeftWidth],
                        Y + M[MarginTop] + M[BorderTopWidth]);
        else DrawTheList(Canvas, ARect, ContentWidth, X, XRef, YRef);
    }
    if (!doc->NoOutput) DrawBlockBorder(Canvas, MyRect, pBox);
}

void TBlock::DrawTheList(TCanvas* Canvas, const TRect& ARect, int32_t ClipWidth, int32_t X, int32_t XRef,
                         int32_t YRef) {
    // The block's own manager is reset to the new X on every draw, keeping its current owner.
    if (positionedOrFloating(*this) && MyIMgr) {
        const TIndentOwner id = MyIMgr->CurrentID;
        MyIMgr->Reset(X);
        MyIMgr->CurrentID = id;
    }
    if (MyCell.IMgr) MyCell.IMgr->ClipWidth = ClipWidth;
    // Drawing in DrawList order paints negative z-indexes first and positive ones last.
    for (int i = 0; i < DrawList.Count(); ++i) DrawList.Items(i)->Draw1(Canvas, ARect, MyCell.IMgr, X, XRef, YRef);
}

void TBlock::DrawBlockBorder(TCanvas* Canvas, const TRect& ORect, const TRect& IRect) {
    const bool same = ORect.Left == IRect.Left && ORect.Top == IRect.Top && ORect.Right == IRect.Right &&
                      ORect.Bottom == IRect.Bottom;
    // Nothing is drawn when no side has a style or when the borders have no width.
    if (!HasBorderStyle || same) return;
    const ThtMarginArray& M = MargArray;
    DrawBorder(Canvas, ORect, IRect,
               htColors(M[BorderLeftColor], M[BorderTopColor], M[BorderRightColor], M[BorderBottomColor]),
               htStyles(ThtBorderStyle(M[BorderLeftStyle]), ThtBorderStyle(M[BorderTopStyle]),
                        ThtBorderStyle(M[BorderRightStyle]), ThtBorderStyle(M[BorderBottomStyle])),
               M[BackgroundColor], FDocument ? FDocument->StyleElements() : AllStyleElements);
}

namespace {

// Rows From..From+Height-1 of a bitmap, as a bitmap of their own.
std::unique_ptr<TBitmap> bandOf(const TBitmap& Source, int32_t From, int32_t Height) {
    // The band is at least 1 by 1 even when the source or the height is empty.
    auto band = std::make_unique<TBitmap>(std::max(1, Source.Width()), std::max(1, Height));
    band->Canvas()->Handle()->BitBlt(0, 0, Source.Width(), Height, &Source, 0, From, SRCCOPY);
    band->ReleaseCanvas();
    return band;
}

}  // namespace

void TBlock::DrawBackground(TCanvas* Canvas, const TRect& PBox, int32_t VisTop, int32_t VisHeight, int32_t ImgOffset) {
    ThtDocument* doc = FDocument;
    const ThtMarginArray& M = MargArray;
    const bool hasBG = M[BackgroundColor] != clNone;
    const int32_t pWidth = PBox.Right - PBox.Left;
    ThtImage* image = BGImage() ? BGImage()->Image() : nullptr;

    // The tiles are built once, when layout has asked for them and the picture is no longer
    // pending. A broken picture, or any exception while building, drops the whole background
    // holder.
    if (Background && Background->NeedDoImageStuff && BGImage() && image != &PendingImage()) {
        ThtTiledBackground& Tiled = Background->Tiled;
        if (image == &BrokenImage()) {
            Background.reset();
            image = nullptr;
        } else if (image) {
            try {
                const int32_t bottom = Floating == aNone ? ClientContentBot : DrawBot;
                // The tiles cover the padding box. For example, paddings 5+5 and ContentWidth 300
                // give 310 wide. The height runs to ClientContentBot, or to DrawBot for a float.
                const int32_t iw = M[PaddingLeft] + ContentWidth + M[PaddingRight];
                const int32_t ih = bottom - ContentTop + M[PaddingTop] + M[PaddingBottom];
                Tiled = ThtTiledBackground{};
                BuildTiledBackground(Canvas, iw, ih, *image, Background->PRec, Tiled);
                if (doc->IsCopy && Tiled.Bitmap) Tiled.Bitmap->SetPixelFormat(pf24bit);
            } catch (...) {
                Background.reset();
                image = nullptr;
            }
        }
        if (Background) Background->NeedDoImageStuff = false;
    }
    const bool imgOK = Background && !Background->NeedDoImageStuff && BGImage() && image && image != &PendingImage() &&
                       doc->ShowImages;
    const TColor colour = ThemedColor(M[BackgroundColor], doc->StyleElements() & seSet(seClient)) | TColor(PalRelative);

    // When a copy document also has a picture, the colour goes into FullBG so that colour and
    // picture are printed together in one bitmap.
    if (hasBG && (!doc->Printing || doc->PrintTableBackground)) {
        Canvas->Brush()->SetColor(colour);
        Canvas->Brush()->SetStyle(bsSolid);
        if (doc->IsCopy && imgOK) {
            std::unique_ptr<TBitmap>& FullBG = Background->FullBG;
            TBitmap* full = FullBG.release();
            PrepareBitmap(full, pWidth, VisHeight, false);
            FullBG.reset(full);
            FullBG->Canvas()->Brush()->SetColor(colour);
            FullBG->Canvas()->Brush()->SetStyle(bsSolid);
            FullBG->Canvas()->FillRect(Rect(0, 0, pWidth, VisHeight));
        } else if (!doc->Printing || doc->PrintBackground) {
            Canvas->FillRect(Rect(PBox.Left, VisTop, PBox.Right, VisTop + VisHeight));
        }
    }
    // With no ready picture or no visible area, the colour is all that is painted.
    if (!imgOK || VisHeight <= 0 || pWidth <= 0) return;
    const ThtTiledBackground& Tiled = Background->Tiled;
    std::unique_ptr<TBitmap>& FullBG = Background->FullBG;

    if (Tiled.GpBitmap) {
        // Copy documents print through FullBG when there is a colour. Without one the whole tile
        // image is drawn scaled at the padding box's top. The screen gets only the visible band,
        // starting imgOffset rows down.
        if (doc->IsCopy) {
            if (hasBG && FullBG) {
                DrawGpImagePart(FullBG->Canvas(), *Tiled.GpBitmap, 0, 0, 0, ImgOffset, pWidth, VisHeight);
                FullBG->ReleaseCanvas();
                PrintBitmapDIB(Canvas, PBox.Left, VisTop, pWidth, VisHeight, FullBG.get());
            } else {
                DrawGpImageScaled(Canvas, *Tiled.GpBitmap, PBox.Left, PBox.Top, doc->ScaleX, doc->ScaleY);
            }
        } else {
            DrawGpImagePart(Canvas, *Tiled.GpBitmap, PBox.Left, VisTop, 0, ImgOffset, pWidth, VisHeight);
        }
        return;
    }
    if (!Tiled.Bitmap) return;
    const TBitmap* mask = Tiled.NoMask ? nullptr : Tiled.Mask.get();
    // Copy documents without a mask print a band cut from the tiles, and with a mask print through
    // it, onto FullBG when there is a colour. The screen uses a plain copy when there is no mask.
    if (doc->IsCopy) {
        if (!mask) {
            PrintBitmapDIB(Canvas, PBox.Left, VisTop, pWidth, VisHeight,
                           bandOf(*Tiled.Bitmap, ImgOffset, VisHeight).get());
        } else if (hasBG && FullBG) {
            PrintMaskedBitmap(FullBG->Canvas(), 0, 0, pWidth, VisHeight, Tiled.Bitmap.get(), mask, ImgOffset,
                              VisHeight);
            FullBG->ReleaseCanvas();
            PrintBitmapDIB(Canvas, PBox.Left, VisTop, pWidth, VisHeight, FullBG.get());
        } else {
            PrintMaskedBitmap(Canvas, PBox.Left, VisTop, pWidth, VisHeight, Tiled.Bitmap.get(), mask, ImgOffset,
                              VisHeight);
        }
    } else if (!mask) {
        if (TDeviceContext* dc = Canvas->Handle())
            dc->BitBlt(PBox.Left, VisTop, pWidth, VisHeight, Tiled.Bitmap.get(), 0, ImgOffset, SRCCOPY);
    } else {
        // The band through its mask, on whatever the canvas draws to.
        PrintMaskedBitmap(Canvas, PBox.Left, VisTop, pWidth, VisHeight, Tiled.Bitmap.get(), mask, ImgOffset, VisHeight);
    }
}

// ---- hit tests and searches

bool TBlock::CursorToXY(TCanvas* Canvas, int32_t Cursor, int32_t& X, int32_t& Y) {
    return FDisplay != pdNone && MyCell.CursorToXY(Canvas, Cursor, X, Y);
}

int32_t TBlock::FindCursor(TCanvas* Canvas, int32_t X, int32_t Y, int32_t& XR, int32_t& YR, int32_t& CaretHt,
                           bool& Intext) {
    Intext = false;
    // Children are tried from the top of the z-order down; the first one that finds a position
    // answers.
    if (FDisplay == pdNone) return -1;
    for (int i = DrawList.Count() - 1; i >= 0; --i)
        if (const int32_t p = DrawList.Items(i)->FindCursor(Canvas, X, Y, XR, YR, CaretHt, Intext); p >= 0) return p;
    return -1;
}

void TBlock::FindNearestCursor(TNearestCursor& Near) {
    if (FDisplay == pdNone) return;
    // Every child is visited, topmost first, so Near ends with the closest match over all of them.
    for (int i = DrawList.Count() - 1; i >= 0; --i) DrawList.Items(i)->FindNearestCursor(Near);
}

int32_t TBlock::FindDocPos(int32_t SourcePos, bool Prev) {
    return FDisplay == pdNone ? -1 : MyCell.FindDocPos(SourcePos, Prev);
}

int32_t TBlock::FindSourcePos(int32_t DocPos) { return FDisplay == pdNone ? -1 : MyCell.FindSourcePos(DocPos); }

int32_t TBlock::FindString(int32_t From, std::u16string_view ToFind, bool MatchCase) {
    return FDisplay == pdNone ? -1 : MyCell.FindString(From, ToFind, MatchCase);
}

int32_t TBlock::FindStringR(int32_t From, std::u16string_view ToFind, bool MatchCase) {
    return FDisplay == pdNone ? -1 : MyCell.FindStringR(From, ToFind, MatchCase);
}

bool TBlock::GetChAtPos(int32_t Pos, char16_t& Ch, TSectionBase*& Obj) {
    // The outputs are reset first, so a block that displays nothing returns with Ch 0 and Obj
    // null.
    Ch = 0;
    Obj = nullptr;
    return FDisplay != pdNone && MyCell.GetChAtPos(Pos, Ch, Obj);
}

ThtguResultType TBlock::GetURL(TCanvas* Canvas, int32_t X, int32_t Y, std::unique_ptr<TUrlTarget>& UrlTarg,
                               TFormControlObjBase*& FormControl, std::u16string* ATitle) {
    // A block that displays nothing answers as its base class does.
    if (FDisplay == pdNone) return TBlockBase::GetURL(Canvas, X, Y, UrlTarg, FormControl, ATitle);
    ThtguResultType result = MyCell.GetURL(Canvas, X, Y, UrlTarg, FormControl, ATitle);
    // The block's own title applies only when no child gave a title and the point lies in the
    // border box. The point is moved into canvas coordinates first, in 64-bit so subtracting YOff
    // cannot overflow.
    if (!(result & guTitle) && !BlockTitle.empty()) {
        const int64_t y = int64_t(Y) - (FDocument ? FDocument->YOff : 0);
        if (X >= MyRect.Left && X < MyRect.Right && y >= MyRect.Top && y < MyRect.Bottom) {
            if (ATitle) *ATitle = BlockTitle;
            result |= guTitle;
        }
    }
    return result;
}

bool TBlock::PtInObject(int32_t X, int32_t Y, TSectionBase*& Obj, int32_t& IX, int32_t& IY) {
    if (FDisplay == pdNone) return false;
    for (int i = DrawList.Count() - 1; i >= 0; --i)
        if (DrawList.Items(i)->PtInObject(X, Y, Obj, IX, IY)) return true;
    // Children are tried topmost first; the block itself is tried only when none of them holds the
    // point.
    return TBlockBase::PtInObject(X, Y, Obj, IX, IY);
}

void TBlock::AddSectionsToList() {
    if (FDisplay != pdNone) MyCell.AddSectionsToList();
}

void TBlock::CopyToClipboard() {
    if (FDisplay == pdNone) return;
    MyCell.CopyToClipboard();
    // A paragraph that ends inside the selection ends its line in the text.
    if (FSymbol == PSy && FDocument && FDocument->CB && StartCurs + Len < FDocument->SelE)
        FDocument->CB->AddTextCR(u"");
}
