// The viewer's layout for its window: the layout driver's run, the scroll
// bars it calls for, the border, resizing, and the place shown.
#include <algorithm>
#include <exception>

#include "html/viewer/HtmlViewer.h"
#include "html/viewer/PaintPanel.h"
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/Forms.h"

namespace {
// A wider document scrolls only this far.
constexpr int32_t MaxScrollWidth = 100000;

// Page and maximum in the order that never leaves the page above the maximum.
void SetPageAndMax(TScrollBar* Bar, int32_t Page, int32_t Max) {
    Page = std::max(Page, 0);
    Max = std::max(Max, 0);
    // The order depends on the bar's current maximum. If the new page is below it, the page goes
    // first and then the maximum. Otherwise the maximum grows first. For example, with a current
    // maximum of 100, page 500 and maximum 800, the maximum is set to 800 before the page becomes
    // 500.
    if (Page < Bar->Max()) {
        Bar->SetPageSize(Page);
        Bar->SetMax(Max);
    } else {
        Bar->SetMax(Max);
        Bar->SetPageSize(Page);
    }
}
}  // namespace

// Collects everything ViewerGeometry needs that does not depend on the content: the window size,
// the room for the border, the scroll style and option, and the scroll bar width.
ThvGeometryInput THtmlViewer::GeometryInput() const {
    ThvGeometryInput in;
    in.ViewerWidth = Width();
    in.ViewerHeight = Height();
    // The room of the border is kept whether it shows or not: a focus border
    // that comes and goes neither hides under the page nor moves its lines.
    in.BorderWidth = FBorderStyle == htNone && !IsDesigning() ? 0 : 2 * TPanel::BorderEdge;
    in.ScrollBars = FScrollBars;
    in.ShowVScroll = htoHas(FOptions, htShowVScroll);
    in.ScrollBarWidth = sbWidth;
    return in;
}

// Combines the content size with the window's current inputs, so the result follows the window as
// it is at the moment of the call.
ThvGeometry THtmlViewer::Geometry(int32_t ContentWidth, int32_t ContentHeight) const {
    return ViewerGeometry(GeometryInput(), ContentWidth, ContentHeight);
}

void THtmlViewer::DoLayout() {
    // Nothing is painted while the document changes; a load keeps it so after.
    const bool wasDontDraw = FViewerState & vsSet(vsDontDraw);
    FViewerState |= vsSet(vsDontDraw);
    try {
        // LayOutForWindow yields the content height and width, and SetupScrollBars reads both
        // fields afterwards, so the two assignments must come first.
        const ThvLayoutResult r = LayOutForWindow(*FSectionList, FPaintPanel->Canvas(), GeometryInput());
        FMaxVertical = r.MaxVertical;
        FScrollWidth = r.ScrollWidth;
        SetupScrollBars();
    } catch (...) {
        if (!wasDontDraw) FViewerState &= ~vsSet(vsDontDraw);
        throw;
    }
    if (!wasDontDraw) FViewerState &= ~vsSet(vsDontDraw);
}

void THtmlViewer::SetupScrollBars() {
    FBorderPanel->SetVisible(true);
    // A wider layout is clamped here, so 250000 becomes 100000, and both the geometry and the
    // horizontal bar use the clamped width.
    FScrollWidth = std::min(FScrollWidth, MaxScrollWidth);
    const ThvGeometry g = Geometry(FScrollWidth, FMaxVertical);
    // The border panel stays hidden only when the geometry leaves it no offset.
    if (g.Offset <= 0) FBorderPanel->SetVisible(false);
    // A window smaller than its border and bars can give a negative paint size; it is raised to
    // zero before sizing the panel and the bars.
    const int32_t pw = std::max(g.PaintWidth, 0), ph = std::max(g.PaintHeight, 0);
    FPaintPanel->SetBounds(g.Offset, g.Offset, pw, ph);

    FHScrollBar->SetVisible(g.HBar);
    // In design mode the bar is placed and sized even while it is hidden.
    if (g.HBar || IsDesigning()) {
        FHScrollBar->SetBounds(FPaintPanel->Left(), FPaintPanel->Top() + FPaintPanel->Height(), FPaintPanel->Width(),
                               sbWidth);
        // A large step scrolls one page less one small step, and never less than 16: with a width
        // of 400 and a small step of 16 it is 384.
        FHScrollBar->SetLargeChange(std::max(16, pw - FHScrollBar->SmallChange()));
        FHScrollBar->SetEnabled(pw < FScrollWidth);
    }
    // The page is capped at the content width, and it is set even when the bar is hidden, so its
    // range always matches the layout.
    SetPageAndMax(FHScrollBar, std::min(pw, FScrollWidth), FScrollWidth);

    FVScrollBar->SetVisible(g.VBar);
    // The vertical bar follows the same rules as the horizontal one, placed to the right of the
    // paint panel and sized to its height.
    if (g.VBar || IsDesigning()) {
        FVScrollBar->SetBounds(FPaintPanel->Left() + FPaintPanel->Width(), FPaintPanel->Top(), sbWidth,
                               FPaintPanel->Height());
        FVScrollBar->SetLargeChange(std::max(16, ph - FVScrollBar->SmallChange()));
        FVScrollBar->SetEnabled(ph < FMaxVertical);
    }
    SetPageAndMax(FVScrollBar, std::min(ph, FMaxVertical), FMaxVertical);
}

// The processing flag guards against re-entry. finish ends the progress and clears the flag even
// if ending the progress throws, then rethrows the first error it met.
void THtmlViewer::Relayout() {
    if (IsProcessing()) return;
    SetProcessing(true);
    auto finish = [&] {
        std::exception_ptr error;
        try {
            htProgressEnd();
        } catch (...) {
            error = std::current_exception();
        }
        try {
            SetProcessing(false);
        } catch (...) {
            if (!error) error = std::current_exception();
        }
        if (error) std::rethrow_exception(error);
    };
    try {
        // The place is kept as a section and an offset, so after the layout the same content comes
        // back to the top even if sections moved.
        const ThvPosition pos = Position();
        FSectionList->ProgressStart = 0;
        htProgressInit();
        DoLayout();
        SetPosition(pos);
    } catch (...) {
        try {
            finish();
        } catch (...) {}
        throw;
    }
    finish();
}

void THtmlViewer::Reformat() {
    Relayout();
    Update();
    // The page moved under a pointer that stood still.
    RecheckHoverAtPointer();
}

void THtmlViewer::SetScrollBars(TScrollStyle Value) {
    if (Value == FScrollBars) return;
    FScrollBars = Value;
    // While loading, or before the window exists, only the style is stored and the layout waits
    // until later.
    if (IsLoading() || !HandleAllocated()) return;
    SetProcessing(true);
    try {
        DoLayout();
    } catch (...) {
        SetProcessing(false);
        throw;
    }
    SetProcessing(false);
    Invalidate();
    FPaintPanel->Invalidate();
}

void THtmlViewer::Resize() {
    THtmlViewerBase::Resize();
    // Resizes during creation are ignored. During a layout already running only the bars are
    // placed again; otherwise a full relayout runs.
    if (FViewerState & vsSet(vsCreating)) return;
    if (IsProcessing()) SetupScrollBars();
    else Relayout();
    ScrollTo(FVScrollBar->Position());
    // The horizontal position is clamped to the range 0 to Max minus the panel width: with Max
    // 1000, width 400 and position 700, it becomes 600.
    FHScrollBar->SetPosition(std::max(0, std::min(FHScrollBar->Position(), FHScrollBar->Max() - FPaintPanel->Width())));
}

void THtmlViewer::UpdateBorder() {
    // The border is single when the focused style has focus, when the style is single, or in
    // design mode.
    const bool single = (FBorderStyle == htFocused && Focused()) || FBorderStyle == htSingle || IsDesigning();
    FBorderPanel->SetBorderStyle(single ? bsSingle : bsNone);
}

void THtmlViewer::ScrollTo(int32_t Y) {
    // The upper limit is applied first and zero last, so content shorter than the panel scrolls to
    // 0. For example, with content 300 and panel 500, Y = 50 becomes -200 and then 0.
    Y = std::min(Y, FMaxVertical - FPaintPanel->Height());
    Y = std::max(Y, 0);
    FVScrollBar->SetPosition(Y);
    FSectionList->SetYOffset(Y);
    FPaintPanel->Invalidate();
}

// Both ranges can be negative when the content fits inside the panel.
int32_t THtmlViewer::VScrollBarRange() const { return FMaxVertical - FPaintPanel->Height(); }

int32_t THtmlViewer::HScrollBarRange() const { return FHScrollBar->Max() - FPaintPanel->Width(); }

ThvPosition THtmlViewer::Position() const {
    const int32_t pos = FVScrollBar->Position();
    int32_t top = 0, index = -1;
    // Returns a 1-based section and the offset inside it: position 1250 in section index 3, whose
    // top is 1200, gives {4, 50}. Section 0 means a plain offset from the top.
    if (FSectionList->FindSectionAtPosition(pos, top, index) && index >= 0) return {index + 1, pos - top};
    return {0, pos};
}

void THtmlViewer::SetPosition(const ThvPosition& Value) {
    if (Value.Section == 0) {
        ScrollTo(Value.Offset);
        return;
    }
    TSectionBaseList* list = FSectionList->PositionList.get();
    // A negative or out-of-range section, or a missing list, leaves the view unchanged.
    if (Value.Section < 0 || !list || Value.Section - 1 >= list->Count()) return;
    ScrollTo(Value.Offset + list->GetItem(Value.Section - 1)->YPosition());
}

bool THtmlViewer::PositionTo(std::u16string Dest) {
    // An empty name, or one not in the name list, returns false without scrolling. A leading '#'
    // is dropped before the lookup and added back for the visited link.
    if (Dest.empty()) return false;
    if (Dest[0] == u'#') Dest.erase(0, 1);
    TIDObjectList* names = NameList();
    const int i = names ? names->IndexOf(Dest) : -1;
    if (i < 0) return false;
    if (TIDObject* obj = names->GetObject(i)) ScrollTo(obj->YPosition());
    FHScrollBar->SetPosition(0);
    AddVisitedLink(FCurrentFile + u"#" + Dest);
    return true;
}
