/*
 * Lays out, paints, hit-tests and searches an ordered list of sections, handing each operation to
 * the sections in list order (reverse order for the backward search) and mostly stopping at the
 * first one that answers. DoLogic records the cursor range the cell covers (StartCurs and Len).
 * FindSourcePos and GetChAtPos use that range to skip a cell that cannot hold a position, so they
 * depend on a layout having run first. TBlockCell's DoLogicX also gathers its children's drawing
 * and content extents. TCell owns an indent manager that it initializes before layout and resets
 * before painting, so all of its sections share one float state. TCellObjCell adds its own title
 * and link to hit-testing inside the rectangle it last drew.
 */
#include "html/layout/Cells.h"

#include <algorithm>

#include "html/layout/Blocks.h"
#include "html/layout/Document.h"
#include "html/layout/FloatManager.h"
#include "html/layout/IndentScope.h"
#include "html/layout/Sections.h"
#include "html/layout/SpecialBlocks.h"
#include "html/layout/TableTextRange.h"

// ---- the basic cell

TCellBasic::TCellBasic(TBlock* Parent) : TCellBasic(Parent ? Parent->Document() : nullptr, Parent) {}

// IMgr keeps its null default here; TCell's constructors point it at a manager they own.
TCellBasic::TCellBasic(ThtDocument* ADocument, TBlock* Parent) : FDocument(ADocument), FOwnerBlock(Parent) {}

// The qualified call is needed because the bool parameter CopySections hides the member function
// of the same name. Both base pointers are set before the copying starts, since each copy is made
// with this cell as its parent.
TCellBasic::TCellBasic(ThtDocument* ADocument, TBlock* Parent, const TCellBasic& T, bool CopySections)
    : FDocument(ADocument), FOwnerBlock(Parent) {
    if (CopySections) TCellBasic::CopySections(T);
}

// A section whose CreateCopy answers null is left out, so the copy can hold fewer sections than T.
void TCellBasic::CopySections(const TCellBasic& T) {
    for (int i = 0; i < T.Count(); ++i)
        if (std::unique_ptr<TSectionBase> copy = T.GetItem(i)->CreateCopy(this)) TFreeList::Add(std::move(copy));
}

TCellBasic::~TCellBasic() = default;

// Each section is placed at Y plus the heights of the sections before it, and Curs runs on from
// section to section. X, XRef and YRef are passed as 0, so layout is measured from the cell's left
// edge. For example, with heights 10, a failing section and 20, the answer is 30 and the failing
// section is gone from the list. Len is the number of positions all the kept sections consumed.
int32_t TCellBasic::DoLogic(TCanvas* Canvas, int32_t Y, int32_t Width, int32_t AHeight, int32_t BlHt,
                            int32_t& ScrollWidth, int32_t& Curs) {
    StartCurs = Curs;
    ScrollWidth = 0;
    int32_t height = 0;
    for (int i = 0; i < Count();) {
        TSectionBase* section = GetItem(i);
        const int32_t cursBefore = Curs;
        int32_t maxWidth = 0;
        try {
            height += section->DrawLogic1(Canvas, 0, Y + height, 0, 0, Width, AHeight, BlHt, IMgr, maxWidth, Curs);
        } catch (const EProcessError&) {
            // The section goes; the next one takes its place in the flow.
            Curs = cursBefore;
            // The section is taken out of the owner block's draw list before it is deleted from
            // this list. The index is not advanced, because the next section has moved into slot
            // i.
            if (FOwnerBlock) FOwnerBlock->DrawList.Remove(section);
            Delete(i);
            continue;
        }
        ScrollWidth = std::max(ScrollWidth, maxWidth);
        ++i;
    }
    Len = Curs - StartCurs;
    return height;
}

// ClipWidth is not used here; TCell's override uses it.
int32_t TCellBasic::Draw(TCanvas* Canvas, const TRect& ARect, int32_t, int32_t X, int32_t Y, int32_t XRef,
                         int32_t YRef) {
    int32_t result = Y;
    for (int i = 0; i < Count(); ++i) result = GetItem(i)->Draw1(Canvas, ARect, IMgr, X, XRef, YRef);
    return result;
}

// The title is cleared again before each section, so a section that writes a title but answers 0
// leaves no trace for the next one.
ThtguResultType TCellBasic::GetURL(TCanvas* Canvas, int32_t X, int32_t Y, std::unique_ptr<TUrlTarget>& UrlTarg,
                                   TFormControlObjBase*& FormControl, std::u16string* ATitle) {
    UrlTarg.reset();
    FormControl = nullptr;
    if (ATitle) ATitle->clear();
    for (int i = 0; i < Count(); ++i) {
        if (ATitle) ATitle->clear();
        if (const ThtguResultType r = GetItem(i)->GetURL(Canvas, X, Y, UrlTarg, FormControl, ATitle)) return r;
    }
    return 0;
}

// Sections stack vertically, so the largest values count, not the sums: sections giving (50, 200)
// and (80, 120) yield Min 80 and Max 200.
void TCellBasic::MinMaxWidth(TCanvas* Canvas, int32_t& Min, int32_t& Max) {
    Min = 0;
    Max = 0;
    for (int i = 0; i < Count(); ++i) {
        int32_t mn = 0, mx = 0;
        GetItem(i)->MinMaxWidth(Canvas, mn, mx);
        Min = std::max(Min, mn);
        Max = std::max(Max, mx);
    }
}

// Ownership of any TSection, or of a class derived from it, is handed to AddSection as a
// unique_ptr<TSection>, so AddSection can still drop it.
void TCellBasic::Add(std::unique_ptr<TSectionBase> Item, int32_t TagIndex) {
    if (!Item) return;
    if (dynamic_cast<TSection*>(Item.get())) {
        std::unique_ptr<TSection> section(static_cast<TSection*>(Item.release()));
        AddSection(section, TagIndex);
        return;
    }
    TFreeList::Add(std::move(Item));
}

void TCellBasic::AddSection(std::unique_ptr<TSection>& Section, int32_t TagIndex) {
    if (!Section) return;
    // Characters still waiting for their white space to be settled.
    if (!Section->XP.empty()) Section->ProcessText(TagIndex);
    const ThtWhiteSpaceStyle ws = Section->WhiteSpaceStyle;
    const bool keepsSpace = ws == wsPre || ws == wsPreWrap || ws == wsPreLine;
    // A section is kept when it holds characters, an anchor or a clear, or keeps white space. For
    // example, an empty section with white-space pre stays in the list.
    if (Section->Len == 0 && !Section->AnchorName && Section->ClearAttr == clrNone && !keepsSpace) {
        Section.reset();
        return;
    }
    TFreeList::Add(std::unique_ptr<TSectionBase>(Section.release()));
}

ThtDisplayStyle TCellBasic::GetContentDisplay() const {
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->GetOuterDisplay() != pdInline) return pdBlock;
    return pdInline;
}

// The search runs from the last section. Sections that are not blocks, and absolutely positioned
// blocks, are passed over, so trailing text does not stop it. The first in-flow block decides the
// answer, and a list item hands the question to its own cell.
bool TCellBasic::CheckLastBottomMargin() {
    for (int i = Count() - 1; i >= 0; --i) {
        auto* block = dynamic_cast<TBlock*>(GetItem(i));
        if (!block || block->Positioning == posAbsolute) continue;
        if (auto* item = dynamic_cast<TBlockLI*>(block)) return item->MyCell.CheckLastBottomMargin();
        if (!block->BottomAuto) return false;
        block->MargArray.Set(MarginBottom, 0);
        return true;
    }
    return false;
}

// Intext is reset first. XR, YR and CaretHt carry meaning only when a position of 0 or more is
// answered.
int32_t TCellBasic::FindCursor(TCanvas* Canvas, int32_t X, int32_t Y, int32_t& XR, int32_t& YR, int32_t& CaretHt,
                               bool& Intext) {
    Intext = false;
    for (int i = 0; i < Count(); ++i)
        if (const int32_t p = GetItem(i)->FindCursor(Canvas, X, Y, XR, YR, CaretHt, Intext); p >= 0) return p;
    return -1;
}

// Every section gets to update Near; nothing stops early.
void TCellBasic::FindNearestCursor(TNearestCursor& Near) {
    for (int i = 0; i < Count(); ++i) GetItem(i)->FindNearestCursor(Near);
}

int32_t TCellBasic::FindSourcePos(int32_t DocPos) {
    // Only a section whose characters hold the place can answer, and the
    // sections laid out in a cell take their places inside the cell's: a
    // table or block elsewhere on the page is passed over unopened.
    if (DocPos < StartCurs || int64_t(DocPos) >= int64_t(StartCurs) + Len) return -1;
    for (int i = 0; i < Count(); ++i) {
        TSectionBase* section = GetItem(i);
        if (DocPos < section->StartCurs || int64_t(DocPos) >= int64_t(section->StartCurs) + section->Len) continue;
        // In a table only the cells of the rows around the place are asked.
        int32_t p = -1;
        // The callback answers true to stop the walk as soon as a cell finds the place; p keeps
        // that cell's answer.
        if (const auto* table = dynamic_cast<const THtmlTable*>(section))
            tabletext::ForCellsReaching(*table, DocPos, DocPos + 1,
                                        [&](TCellBasic& Cell) { return (p = Cell.FindSourcePos(DocPos)) >= 0; });
        else p = section->FindSourcePos(DocPos);
        if (p >= 0) return p;
    }
    return -1;
}

int32_t TCellBasic::FindString(int32_t From, std::u16string_view ToFind, bool MatchCase) {
    for (int i = 0; i < Count(); ++i)
        if (const int32_t p = GetItem(i)->FindString(From, ToFind, MatchCase); p >= 0) return p;
    return -1;
}

// The backward search asks the last section first, so a match nearer the end wins.
int32_t TCellBasic::FindStringR(int32_t From, std::u16string_view ToFind, bool MatchCase) {
    for (int i = Count() - 1; i >= 0; --i)
        if (const int32_t p = GetItem(i)->FindStringR(From, ToFind, MatchCase); p >= 0) return p;
    return -1;
}

bool TCellBasic::GetChAtPos(int32_t Pos, char16_t& Ch, TSectionBase*& Obj) {
    Ch = 0;
    Obj = nullptr;
    // Unlike FindSourcePos, the end is included: with StartCurs 10 and Len 5, positions 10 to 15
    // are looked at.
    if (Pos < StartCurs || Pos > StartCurs + Len) return false;
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->GetChAtPos(Pos, Ch, Obj)) return true;
    return false;
}

// Sections are taken as ordered by position. Those ending at or before SelB are skipped, and the
// loop stops at the first one starting at or after SelE. For example, with SelB 5 and SelE 12, a
// section at 0..5 is skipped, one at 10..20 is copied, and one starting at 20 ends the loop.
void TCellBasic::CopyToClipboard() {
    if (!FDocument || FDocument->SelB >= FDocument->SelE) return;
    for (int i = 0; i < Count(); ++i) {
        TSectionBase* section = GetItem(i);
        if (section->StartCurs >= FDocument->SelE) break;
        if (section->StartCurs + section->Len > FDocument->SelB) section->CopyToClipboard();
    }
}

void TCellBasic::AddSectionsToList() {
    for (int i = 0; i < Count(); ++i) GetItem(i)->AddSectionsToList();
}

// A cell without a document counts as not a copy.
bool TCellBasic::IsCopy() const { return FDocument && FDocument->IsCopy; }

// ---- block cells

int32_t TBlockCell::DoLogicX(TCanvas* Canvas, int32_t X, int32_t Y, int32_t XRef, int32_t YRef, int32_t Width,
                             int32_t AHeight, int32_t BlHt, int32_t& ScrollWidth, int32_t& Curs) {
    // tcDrawTop starts at NotPlaced and only takes the minimum of the children's tops, so it stays
    // NotPlaced when the cell has no children. No section is dropped here on an error, unlike
    // DoLogic.
    StartCurs = Curs;
    ScrollWidth = 0;
    TextWidth = 0;
    tcContentBot = 0;
    tcDrawTop = NotPlaced;
    tcDrawBot = 0;
    const bool hides = FOwnerBlock && FOwnerBlock->HideOverflow;
    int32_t height = 0;
    for (int i = 0; i < Count(); ++i) {
        TSectionBase* child = GetItem(i);
        int32_t childWidth = 0;
        height += child->DrawLogic1(Canvas, X, Y + height, XRef, YRef, Width, AHeight, BlHt, IMgr, childWidth, Curs);
        // With HideOverflow on the owner block, the scroll width is the given Width, whatever the
        // children report.
        ScrollWidth = hides ? Width : std::max(ScrollWidth, childWidth);
        if (auto* text = dynamic_cast<TSection*>(child)) TextWidth = std::max(TextWidth, text->TextWidth);
        auto* block = dynamic_cast<TBlock*>(child);
        // An absolutely positioned child stands apart from the flow's content.
        if (!block || block->Positioning != posAbsolute) tcContentBot = std::max(tcContentBot, child->ContentBot);
        tcDrawTop = std::min(tcDrawTop, child->DrawTop);
        tcDrawBot = std::max(tcDrawBot, child->DrawBot);
    }
    CellHeight = height;
    Len = Curs - StartCurs;
    return height;
}

// ---- cells with a float manager

TCell::TCell(TBlock* Parent) : TCellBasic(Parent), FOwnIMgr(std::make_unique<TIndentManager>()) {
    // The manager lives exactly as long as the cell; IMgr only points at it.
    IMgr = FOwnIMgr.get();
}

TCell::TCell(ThtDocument* ADocument, TBlock* Parent)
    : TCellBasic(ADocument, Parent), FOwnIMgr(std::make_unique<TIndentManager>()) {
    IMgr = FOwnIMgr.get();
}

TCell::TCell(ThtDocument* ADocument, TBlock* Parent, const TCell& T, bool CopySections)
    : TCellBasic(ADocument, Parent, T, CopySections), FOwnIMgr(std::make_unique<TIndentManager>()) {
    IMgr = FOwnIMgr.get();
}

// Members are destroyed after the destructor body, so FOwnIMgr still exists while the sections are
// cleared.
TCell::~TCell() {
    // The sections go before the manager they may point at.
    TFreeList::Clear();
}

// The manager is initialized to the full cell width before layout, and the scope spans exactly the
// base layout. Floats can reach below the text: with text height 100, Y 20 and a float bottom of
// 150, the answer is 130.
int32_t TCell::DoLogic(TCanvas* Canvas, int32_t Y, int32_t Width, int32_t AHeight, int32_t BlHt, int32_t& ScrollWidth,
                       int32_t& Curs) {
    IMgr->Init(0, Width);
    int32_t height = 0;
    {
        TIndentScope scope(IMgr, this, 0, Width, Y);
        height = TCellBasic::DoLogic(Canvas, Y, Width, AHeight, BlHt, ScrollWidth, Curs);
    }
    // Floats that hang below the last line extend the cell.
    const int32_t result = std::max(height, IMgr->ImageBottom() - Y);
    IMgr->ReleaseIndexWhenEmpty();
    return result;
}

// The manager is reset to the drawing X, so indents found during layout apply at the place the
// cell is painted now. DrawYY records the Y of this drawing.
int32_t TCell::Draw(TCanvas* Canvas, const TRect& ARect, int32_t ClipWidth, int32_t X, int32_t Y, int32_t XRef,
                    int32_t YRef) {
    IMgr->Reset(X);
    IMgr->ClipWidth = ClipWidth;
    DrawYY = Y;
    return TCellBasic::Draw(Canvas, ARect, ClipWidth, X, Y, XRef, YRef);
}

// ---- table cell content

TCellObjCell::TCellObjCell(TBlock* Parent) : TCell(Parent) {}

TCellObjCell::TCellObjCell(TBlock* Parent, const TCellObjCell& T)
    : TCell(Parent ? Parent->Document() : nullptr, Parent, T), MyRect(T.MyRect) {}

ThtguResultType TCellObjCell::GetURL(TCanvas* Canvas, int32_t X, int32_t Y, std::unique_ptr<TUrlTarget>& UrlTarg,
                                     TFormControlObjBase*& FormControl, std::u16string* ATitle) {
    ThtguResultType result = TCell::GetURL(Canvas, X, Y, UrlTarg, FormControl, ATitle);
    // MyRect is compared in window terms, so the document's scroll offset is taken off Y, in 64
    // bits to avoid wrapping. The right and bottom edges are outside the rectangle: with Top 100,
    // Bottom 200, YOff 300 and Y 350, y is 50 and lies outside.
    const int64_t y = int64_t(Y) - (FDocument ? FDocument->YOff : 0);
    if (X < MyRect.Left || X >= MyRect.Right || y < MyRect.Top || y >= MyRect.Bottom) return result;
    // The cell's own title and link stand only where its content gave none.
    if (!(result & guTitle) && !Title.empty()) {
        if (ATitle) *ATitle = Title;
        result |= guTitle;
    }
    if (!(result & guUrl) && !Url.empty()) {
        UrlTarg = std::make_unique<TUrlTarget>();
        UrlTarg->Assign(Url, Target, nullptr, -1);
        result |= guUrl;
    }
    return result;
}
