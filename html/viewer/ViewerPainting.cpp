// The viewer's painting and every way of scrolling but keys and drags: the
// background (colour, or a picture fixed to the window or scrolling with
// the page) under the document, the scroll bars' notifications, the
// position accessors, the wheel and pan gestures, and the border on focus.
#include <algorithm>

#include "html/layout/Backgrounds.h"
#include "html/layout/Images.h"
#include "html/viewer/HtmlViewer.h"
#include "html/viewer/PaintPanel.h"
#include "html/viewer/ViewerScrollSteps.h"

// Paints the viewer's document and handles every scroll that does not come from keys or drags.
// PaintDocument paints the background and then draws the section list shifted left by the
// horizontal scroll position. PaintBackgroundImage records in FViewerState whether the picture is
// fixed to the window. OnVScroll reads that flag: with a fixed picture it repaints the whole
// panel, otherwise it moves the pixels already drawn. ScrollXY, SetVScrollBarPosition and
// WheelScroll clamp positions before going through OnVScroll, OnHScroll or ScrollTo.
void THtmlViewer::PaintDocument(TCanvas* Canvas, const TRect& ARect) {
    if (FSectionList->Printing) return;
    if (FSectionList->ImageCache) FSectionList->ImageCache->Memory()->BeginPaint();
    ThtImage* image = FSectionList->ShowImages ? FSectionList->BackgroundImage.get() : nullptr;
    if (image && image->Width() > 0 && image->Height() > 0) {
        PaintBackgroundImage(Canvas, ARect, *image);
    } else {
        // Clearing the flag lets OnVScroll move pixels again once no picture is shown.
        FViewerState &= ~vsSet(vsBGFixed);
        PaintBackground(Canvas, ARect, Canvas->Brush()->Color(), nullptr, 0, 0, 0, 0, 0, 0);
    }
    // The X origin is the negated bar position: at position 40 the document is drawn 40 pixels
    // further left.
    FSectionList->Draw(Canvas, ARect, 100000, -FHScrollBar->Position(), 0, 0, 0);
}

void THtmlViewer::PaintBackgroundImage(TCanvas* Canvas, const TRect& ARect, ThtImage& Image) {
    const PtPositionRec& prec = FSectionList->BackgroundPRec;
    // Fixed on either axis counts for the whole picture, so every vertical scroll then repaints
    // everything.
    const bool fixed = prec.X.Fixed || prec.Y.Fixed;
    if (fixed) FViewerState |= vsSet(vsBGFixed);
    else FViewerState &= ~vsSet(vsBGFixed);
    const ThvBackgroundArea area =
        BackgroundArea(fixed, FPaintPanel->ClientWidth(), FPaintPanel->ClientHeight(), FHScrollBar->Position(),
                       FSectionList->YOff, FHScrollBar->Max(), FMaxVertical);
    int iw = Image.Width(), ih = Image.Height();
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    PlaceBackgroundImage(prec, ARect, area.X, area.Y, area.Width, area.Height, iw, ih, x0, y0, x1, y1);
    ThtImage* tiles = &Image;
    // A one-pixel line would be drawn a pixel at a time: tile a widened copy.
    std::unique_ptr<ThtBitmapImage> widened;
    // A picture one pixel wide or tall is widened to span x1 - x0 or y1 - y0. If no bitmap comes
    // back, the original picture and its sizes are used.
    if (iw == 1 || ih == 1) {
        std::unique_ptr<TBitmap> bitmap = WidenThinImage(Image, x1 - x0, y1 - y0);
        // The mask is widened the same way so transparency still lines up with the pixels.
        std::unique_ptr<TBitmap> mask = Image.Mask() ? WidenThinImage(*Image.Mask(), x1 - x0, y1 - y0) : nullptr;
        if (bitmap) {
            // The new image takes both bitmaps. The widened holder keeps it alive until
            // PaintBackground returns.
            widened = std::make_unique<ThtBitmapImage>(bitmap.release(), mask.release(), Image.Transp);
            tiles = widened.get();
            iw = tiles->Width();
            ih = tiles->Height();
        }
    }
    PaintBackground(Canvas, ARect, Canvas->Brush()->Color(), tiles, x0, y0, x1, y1, iw, ih);
}

// ---- scroll bars

void THtmlViewer::OnVScroll(int32_t& ScrollPos) {
    // The limit is the bar's Max less the panel height; Max 1000 with a 300-pixel panel gives 700.
    const int32_t p = ClampScrollPosition(ScrollPos, FVScrollBar->Max() - FPaintPanel->Height());
    // This is read before the bar takes p, so old - p is the distance moved: going from 200 to 260
    // shifts the pixels up 60.
    const int32_t old = FVScrollBar->Position();
    ScrollPos = p;
    FSectionList->SetYOffset(p);
    if (FViewerState & vsSet(vsBGFixed)) {
        FPaintPanel->Invalidate();
        return;
    }
    // The pixels still in view move; only the uncovered strip is painted now.
    FPaintPanel->ScrollWindow(0, old - p);
    FPaintPanel->Update();
    FPaintPanel->Invalidate();
}

void THtmlViewer::OnHScroll(int32_t& ScrollPos) {
    ScrollPos = ClampScrollPosition(ScrollPos, FHScrollBar->Max() - FPaintPanel->Width());
    // No pixels are moved sideways. The flag and a full repaint make PaintDocument draw at the
    // bar's new position.
    FSectionList->XOffChange = true;
    FPaintPanel->Invalidate();
}

void THtmlViewer::ScrollXY(TSize Delta) {
    if (Delta.cy != 0) {
        int32_t p = FVScrollBar->Position() + Delta.cy;
        // OnVScroll clamps p before the bar is set, so the bar never holds a position out of
        // range.
        OnVScroll(p);
        FVScrollBar->SetPosition(p);
    }
    if (Delta.cx != 0) {
        int32_t p = FHScrollBar->Position() + Delta.cx;
        OnHScroll(p);
        FHScrollBar->SetPosition(p);
    }
}

void THtmlViewer::SetVScrollBarPosition(int32_t Y) {
    // The limit comes from FMaxVertical, not the bar's Max. ScrollTo runs only when the clamped
    // value differs, so a wheel step at the end does nothing.
    Y = ClampScrollPosition(Y, FMaxVertical - FPaintPanel->Height());
    if (Y != FVScrollBar->Position()) ScrollTo(Y);
}

void THtmlViewer::SetHScrollBarPosition(int32_t X) {
    X = ClampScrollPosition(X, FHScrollBar->Max() - FPaintPanel->Width());
    FHScrollBar->SetPosition(X);
    Invalidate();
    FPaintPanel->Invalidate();
}

// ---- wheel and gestures

bool THtmlViewer::WheelScroll(int WheelDelta) {
    // Returns false when the document fits in the panel, leaving the event unhandled.
    if (FMaxVertical <= FPaintPanel->Height()) return false;
    const int32_t pixels = WheelScrollPixels(WheelDelta, WheelScrollLines(), FWheelRemainder);
    if (pixels != 0) SetVScrollBarPosition(FVScrollBar->Position() + pixels);
    return true;
}

bool THtmlViewer::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
    if (THtmlViewerBase::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
    // With htNoWheelMouse the event is reported as unhandled.
    if (htoHas(FOptions, htNoWheelMouse)) return false;
    return WheelScroll(WheelDelta);
}

void THtmlViewer::PanGesture(const TGestureEventInfo& Info, bool& Handled) {
    if (Info.GestureID != igiPan) return;
    // The begin event only records the start point. Each later event scrolls by the distance from
    // the previous point, so a finger moving from y 300 to 280 scrolls down 20.
    if (!(Info.Flags & gfBegin)) {
        // The page follows the finger: a move up shows what lies below.
        ScrollXY(TSize{FLastPan.X - Info.Location.X, FLastPan.Y - Info.Location.Y});
        Handled = true;
    }
    FLastPan = Info.Location;
}

// ---- repainting and focus

void THtmlViewer::Repaint() {
    if (TFormControlObjList* controls = FormControlList())
        for (int i = 0; i < controls->Count(); ++i) controls->Items(i)->Hide();
    FBorderPanel->SetBorderStyle(bsNone);
    THtmlViewerBase::Repaint();
}

void THtmlViewer::DoEnter() {
    THtmlViewerBase::DoEnter();
    // The border is updated after the base handler so it reflects the new focus.
    UpdateBorder();
}

void THtmlViewer::DoExit() {
    THtmlViewerBase::DoExit();
    UpdateBorder();
}
