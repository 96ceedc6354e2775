// Drawing a laid-out table: rows in order, each cell with its background
// colour, tiled background picture, content (clipped when it hides
// overflow) and borders; the page-break rules of rows and the repetition of
// header and footer rows when printing; and the hit tests, caret queries and
// searches, which the cells answer.
#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <optional>
#include <vector>

#include "html/layout/Borders.h"
#include "html/layout/Document.h"
#include "html/layout/GpImage.h"
#include "html/layout/ImageDrawing.h"
#include "html/layout/Images.h"
#include "html/layout/NearestCursor.h"
#include "html/layout/SizeableObjs.h"
#include "html/layout/TableBlocks.h"
#include "html/layout/TableNesting.h"
#include "html/layout/TableTextRange.h"
#include "html/layout/Tables.h"
#include "html/text/ScreenColors.h"
#include "platform/framework/DeviceContext.h"

namespace {

// Clamps a 64-bit value into the int32 range, so 3,000,000,000 becomes 2147483647 instead of
// wrapping to a negative number.
int32_t sat32(int64_t V) { return int32_t(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX)); }

// Edges are summed in 64 bits by the callers and saturated one by one here, so a cell near the
// coordinate limit stops at the limit instead of wrapping.
TRect box(int64_t L, int64_t T, int64_t R, int64_t B) { return Rect(sat32(L), sat32(T), sat32(R), sat32(B)); }

// Only ever raises the page break (lowers PageBottom): with PageBottom 1000, V 1200 changes
// nothing and V 800 sets 800 and marks the page shortened.
void shortenPage(ThtDocument* Doc, int64_t V) {
    if (V < Doc->PageBottom) {
        Doc->PageBottom = sat32(V);
        Doc->PageShortened = true;
    }
}

// R (logical units) as a clip region in device units: moved by the window
// origin and, when printing, scaled by the extents and rounded one unit
// outwards on every side.
TRegion deviceRegion(TDeviceContext* DC, const TRect& R, bool Printing) {
    // Logical coordinates become device coordinates by subtracting the window origin first; on
    // screen that is the whole mapping.
    const TPoint org = DC->GetWindowOrg();
    double l = double(R.Left) - org.X, t = double(R.Top) - org.Y;
    double r = double(R.Right) - org.X, b = double(R.Bottom) - org.Y;
    if (Printing) {
        const TSize vp = DC->GetViewportExt(), we = DC->GetWindowExt();
        // A zero window extent would divide by zero, so the region is then left unscaled.
        if (we.cx != 0 && we.cy != 0) {
            const double sx = double(vp.cx) / we.cx, sy = double(vp.cy) / we.cy;
            // Truncating and then widening by one unit on each side keeps the clip from cutting
            // off a row or column of pixels: a scaled left edge of 10.6 becomes 9 and a right edge
            // of 40.2 becomes 41.
            l = std::trunc(l * sx) - 1;
            t = std::trunc(t * sy) - 1;
            r = std::trunc(r * sx) + 1;
            b = std::trunc(b * sy) + 1;
        }
    }
    // Values are clamped to about two billion before the integer cast, so an enormous scale cannot
    // make the conversion undefined.
    auto c = [](double v) { return sat32(int64_t(std::clamp(v, -2.0e9, 2.0e9))); };
    return TRegion::Rect(c(l), c(t), c(r), c(b));
}

// Any stored value outside bssNone..bssDouble is drawn as no border.
ThtBorderStyle borderStyle(int32_t V) { return V >= bssNone && V <= bssDouble ? ThtBorderStyle(V) : bssNone; }

// The owner table block's top and bottom border widths (0 without one).
void ownerBorders(const THtmlTable& Table, int32_t& TopB, int32_t& BotB) {
    // The owner may not be a table block, and negative widths count as 0, so both outputs are
    // always zero or more.
    const auto* block = dynamic_cast<const TTableBlock*>(Table.OwnerBlock());
    TopB = block ? std::max(0, block->MargArray[BorderTopWidth]) : 0;
    BotB = block ? std::max(0, block->MargArray[BorderBottomWidth]) : 0;
}

// Visits the real cells, rows top to bottom and slots left to right (or
// both backwards); F answers true to stop. Answers whether it stopped.
template <class F> bool forEachCell(const TRowList& Rows, bool Backward, F f) {
    // Null rows, slots that are not TCellObj and cells without content are all skipped, so F only
    // ever sees cells with an FCell.
    const int n = Rows.Count();
    for (int k = 0; k < n; ++k) {
        const TCellList* row = Rows.Items(Backward ? n - 1 - k : k);
        if (!row) continue;
        const int m = row->Count();
        for (int j = 0; j < m; ++j) {
            // Backward reverses both loops: the last row's last slot is visited first.
            auto* cell = dynamic_cast<TCellObj*>(row->Items(Backward ? m - 1 - j : j));
            if (cell && cell->FCell && f(*cell)) return true;
        }
    }
    return false;
}

}  // namespace

// ---- cells

void TCellObj::DrawCell(TCanvas* Canvas, const TRect& ARect, int32_t X, int32_t Y, int32_t CellSpacingHorz,
                        int32_t CellSpacingVert, bool Border, TColor, TColor) {
    // Without content or a canvas nothing is drawn and MyRect is not updated.
    if (!FCell || !Canvas) return;
    ThtDocument* doc = FCell->Document();
    // Y is a document coordinate; subtracting YOff gives the top in window coordinates.
    const int64_t top = int64_t(Y) - (doc ? doc->YOff : 0);
    // The spacing sits on the left and top of each cell: X 100, spacing 2, FWd 50 gives left 102
    // and right 150.
    const TRect outer = box(int64_t(X) + CellSpacingHorz, top + CellSpacingVert, int64_t(X) + FWd, top + FHt);
    // MyRect is recorded before the visibility test, so it is current even for cells below the
    // clip.
    FCell->MyRect = outer;
    // Returning here also skips the DrawYY update further down, so hit tests keep the value from
    // the last time this cell was drawn.
    if (outer.Top >= ARect.Bottom) return;
    const bool printing = doc && doc->Printing;
    const bool copy = doc && doc->IsCopy;
    // The padding box: the outer box shrunk by the border width on each side.
    const TRect inner = box(int64_t(outer.Left) + FBrd.Left, int64_t(outer.Top) + FBrd.Top,
                            int64_t(outer.Right) - FBrd.Right, int64_t(outer.Bottom) - FBrd.Bottom);

    // The tiled background is made once, when its picture is there.
    if (NeedDoImageStuff) {
        // A pending picture leaves NeedDoImageStuff set so the next draw tries again; a broken one
        // drops the background; a real one is tiled once.
        ThtImage* image = BGImage ? BGImage->Image() : nullptr;
        if (!BGImage) {
            NeedDoImageStuff = false;
        } else if (image && image != &PendingImage()) {
            NeedDoImageStuff = false;
            if (image == &BrokenImage()) {
                BGImage.reset();
            } else {
                try {
                    // The tile covers the cell without its spacing.
                    BuildTiledBackground(Canvas, sat32(int64_t(FWd) - CellSpacingHorz),
                                         sat32(int64_t(FHt) - CellSpacingVert), *image, FPRec, Tiled);
                } catch (const std::exception&) {
                    // On failure both the picture and the tile are cleared, so imageReady stays
                    // false from then on.
                    BGImage.reset();
                    Tiled = ThtTiledBackground{};
                }
            }
        }
    }

    // The band of the padding box that lies in the clip rectangle.
    const int64_t visTop = std::max<int64_t>(inner.Top, int64_t(ARect.Top) - 2);
    // Inner box 50..300, clip 100..250: visTop is 98, visHeight min(202, 152) = 152.
    const int64_t visHeight = std::min<int64_t>(int64_t(inner.Bottom) - visTop, int64_t(ARect.Bottom) - visTop);
    // Rows of the tile to skip so the picture stays anchored at inner.Top: 100 - 50 - 2 = 48,
    // which is visTop - inner.Top in the same example.
    const int64_t imgOffset = std::max<int64_t>(0, int64_t(ARect.Top) - inner.Top - 2);
    // Ready only when a tile was built and the document shows images.
    const bool imageReady =
        BGImage && !NeedDoImageStuff && (Tiled.Bitmap || Tiled.GpBitmap) && (!doc || doc->ShowImages);
    if (visHeight > 0 && inner.Right > inner.Left) {
        try {
            const TRect band = box(inner.Left, visTop, inner.Right, visTop + visHeight);
            const bool hasColor = FCell->BkGnd;
            // Theme colours apply when there is no document or its style elements include the
            // client.
            const bool useTheme = !doc || (doc->StyleElements() & seSet(seClient));
            const TColor color = TColor(uint32_t(ThemedColor(FCell->BkColor, useTheme)) | PalRelative);
            const int w = band.Right - band.Left, h = band.Bottom - band.Top;
            // When copying with a picture ready, the colour is painted later into the composed
            // bitmap instead, so it is not painted twice.
            if (hasColor && !(copy && imageReady)) {
                TRect fill = band;
                // Without a border style the fill reaches one pixel under each side that has a
                // border; with one, it reaches one pixel all round when the table has a border.
                if (!FHasBorderStyle) {
                    if (FBrd.Left > 0) --fill.Left;
                    if (FBrd.Top > 0) --fill.Top;
                    if (FBrd.Right > 0) ++fill.Right;
                    if (FBrd.Bottom > 0) ++fill.Bottom;
                } else if (Border) {
                    InflateRect(fill, 1, 1);
                }
                Canvas->Brush()->SetColor(color);
                Canvas->Brush()->SetStyle(bsSolid);
                Canvas->FillRect(fill);
            }
            if (imageReady) {
                TDeviceContext* dc = Canvas->Handle();
                // Masking applies only to plain bitmaps that have a mask not switched off.
                const bool masked = !Tiled.GpBitmap && Tiled.Mask && !Tiled.NoMask;
                const int tileW = Tiled.Bitmap ? Tiled.Bitmap->Width() : 0;
                const int tileH = Tiled.Bitmap ? Tiled.Bitmap->Height() : 0;
                const int off = sat32(imgOffset);
                TClipGuard clip(dc);
                // The masked path draws the whole tile from inner's corner, so this clip is what
                // limits it to the band.
                dc->IntersectClipRect(band.Left, band.Top, band.Right, band.Bottom);
                if (!copy) {
                    // Unmasked tiles are copied from row off, so the band shows the part of the
                    // tile lying at its height.
                    if (Tiled.GpBitmap) DrawGpImagePart(Canvas, *Tiled.GpBitmap, band.Left, band.Top, 0, off, w, h);
                    else if (!masked) dc->BitBlt(band.Left, band.Top, w, h, Tiled.Bitmap.get(), 0, off, SRCCOPY);
                    else
                        dc->StretchDrawMasked(Rect(inner.Left, inner.Top, inner.Left + tileW, inner.Top + tileH),
                                              Tiled.Bitmap.get(), Tiled.Mask.get());
                } else if (!hasColor && masked) {
                    // The whole width of the tile, cut by the band's clip.
                    PrintMaskedBitmap(Canvas, band.Left, band.Top, tileW, h, Tiled.Bitmap.get(), Tiled.Mask.get(), off,
                                      h);
                } else if (!hasColor && Tiled.GpBitmap) {
                    DrawGpImageScaled(Canvas, *Tiled.GpBitmap, inner.Left, inner.Top, doc->ScaleX, doc->ScaleY);
                } else {
                    // Printing: colour and picture composed off-screen, then printed as one.
                    FullBG = std::make_unique<TBitmap>(w, h);
                    TCanvas* bg = FullBG->Canvas();
                    if (hasColor) {
                        bg->Brush()->SetColor(color);
                        bg->Brush()->SetStyle(bsSolid);
                        bg->FillRect(Rect(0, 0, w, h));
                    }
                    if (Tiled.GpBitmap) DrawGpImagePart(bg, *Tiled.GpBitmap, 0, 0, 0, off, w, h);
                    else if (!masked) bg->Handle()->BitBlt(0, 0, w, h, Tiled.Bitmap.get(), 0, off, SRCCOPY);
                    else
                        bg->Handle()->StretchDrawMasked(Rect(0, -off, tileW, tileH - off), Tiled.Bitmap.get(),
                                                        Tiled.Mask.get());
                    FullBG->ReleaseCanvas();
                    // The composed band is printed at the band's place in one call.
                    PrintBitmapDIB(Canvas, band.Left, band.Top, w, h, FullBG.get());
                }
            }
        } catch (const std::exception&) {
            // A background that cannot be drawn leaves the cell without it.
        }
    }

    // The content, when it lies near the window.
    const bool inRange = int64_t(outer.Top) < int64_t(ARect.Bottom) + 200 && outer.Bottom >= -199;
    if (inRange && FCell->Count() > 0) {
        std::optional<TClipGuard> clip;
        // Overflow is hidden by clipping to the outer box; an existing clip is intersected
        // (RGN_AND), so the cell never draws outside it.
        if (FHideOverflow) {
            TDeviceContext* dc = Canvas->Handle();
            clip.emplace(dc);
            TRegion region = deviceRegion(dc, outer, printing);
            if (clip->HadClip()) region.Combine(region, clip->SavedClip(), RGN_AND);
            dc->SelectClipRgn(&region);
        }
        try {
            // Width leaves out the cell's horizontal space and spacing; x adds spacing, padding
            // and border; y adds padding, border and the vertical-align indent, staying in
            // document coordinates.
            FCell->Draw(Canvas, ARect, sat32(int64_t(FWd) - FHzSpace - CellSpacingHorz),
                        sat32(int64_t(X) + CellSpacingHorz + FPad.Left + FBrd.Left),
                        sat32(int64_t(Y) + FPad.Top + FBrd.Top + FYIndent), ARect.Left, 0);
        } catch (const std::exception&) {
            // Content that fails to draw leaves the rest of the page drawn.
        }
    }
    // DrawYY holds the document Y of the row top; holds() tests points against it.
    FCell->DrawYY = Y;

    // An empty cell gets borders only when empty cells are shown.
    if (inRange && (FCell->Count() > 0 || FShowEmptyCells)) {
        try {
            DrawBorder(Canvas, outer, inner,
                       htColors(BorderLook.Color[0], BorderLook.Color[1], BorderLook.Color[2], BorderLook.Color[3]),
                       htStyles(borderStyle(BorderLook.Style[0]), borderStyle(BorderLook.Style[1]),
                                borderStyle(BorderLook.Style[2]), borderStyle(BorderLook.Style[3])),
                       BorderLook.Background, doc ? doc->StyleElements() : AllStyleElements);
        } catch (const std::exception&) {}
    }
}

// ---- rows

int32_t TCellList::Draw(TCanvas* Canvas, ThtDocument* Document, const TRect& ARect, const TIntArray& Widths, int32_t X,
                        int32_t Y, int32_t YOffset, int32_t CellSpacingHorz, int32_t CellSpacingVert, bool Border,
                        TColor Light, TColor Dark, int32_t) {
    // Every path returns the row's bottom, so the next row is placed below it whether or not this
    // one was drawn.
    const int64_t result = int64_t(Y) + RowHeight;
    // Page breaks between rows fall halfway through the vertical spacing.
    const int32_t half = CellSpacingVert / 2;
    const bool printing = Document && Document->Printing;
    if (printing) {
        // Only rows below the page top may move the break, so a row already at the top of a page
        // is never pushed on again.
        const bool belowTop = int64_t(Y) - YOffset > ARect.Top;
        if (BreakBefore && belowTop) {
            shortenPage(Document, int64_t(Y) + half);
            return sat32(result);
        }
        if (KeepIntact && belowTop) {
            // Kept-intact row whose spanned cells cross the break but would fit on one page: the
            // page ends at the row top. PageBottom 900, Y 800 and span height 150 give 950 > 900,
            // so the page ends at 800.
            if (Document->PageBottom < int64_t(Y) + RowSpanHeight && RowSpanHeight < ARect.Height()) {
                shortenPage(Document, Y);
                return sat32(result);
            }
            // The same test for the row's own height; here the break falls halfway through the
            // spacing above the row.
            if (Document->PageBottom < result && RowHeight < ARect.Height()) {
                shortenPage(Document, int64_t(Y) + half);
                return sat32(result);
            }
        } else if (BreakAfter && result > int64_t(ARect.Top) + YOffset && result + half < Document->PageBottom) {
            Document->PageBottom = sat32(result + half);
            Document->PageShortened = true;
        }
        // A row of 100 pixels or less waits for the next page; a taller one
        // is split.
        if (RowSpanHeight <= 100 && Document->PageBottom < int64_t(Y) + RowSpanHeight) {
            shortenPage(Document, Y);
            return sat32(result);
        }
    }
    const int64_t windowY = int64_t(Y) - YOffset;
    // Nothing is drawn for a row wholly above the clip, starting at or below its bottom, or
    // starting at or below the page break when printing.
    if (windowY + RowSpanHeight < ARect.Top || windowY >= ARect.Bottom || (printing && Y >= Document->PageBottom))
        return sat32(result);
    // Each cell at its column's x: the widths of the columns before it added up.
    int64_t x = X;
    size_t col = 0;
    for (int i = 0; i < Count(); ++i) {
        TCellObjBase* slot = Items(i);
        if (!slot) continue;
        // col persists across slots, so each column width is added once: widths 100, 80, 60 put a
        // cell of column 2 at X + 180. Negative columns count as 0, and columns past the widths
        // stop at the table's right.
        for (const size_t to = std::min(size_t(std::max(slot->FColumn, 0)), Widths.size()); col < to; ++col)
            x += Widths[col];
        // Slots whose column or row span is not positive are skipped.
        if (slot->FColSpan > 0 && slot->FRowSpan > 0)
            slot->DrawCell(Canvas, ARect, sat32(x), Y, CellSpacingHorz, CellSpacingVert, Border, Light, Dark);
    }
    return sat32(result);
}

// ---- tables

int32_t THtmlTable::DrawRows(TCanvas* Canvas, const TRect& ARect, int First, int Last, int32_t X, int32_t Y) {
    ThtDocument* doc = Document();
    const int32_t yOff = doc ? doc->YOff : 0;
    int32_t y = Y;
    // First below 0 counts as 0 and Last past the rows is capped; each row's return value is the
    // next row's Y.
    for (int r = std::max(First, 0); r <= Last && r < Rows.Count(); ++r)
        if (TCellList* row = Rows.Items(r))
            y = row->Draw(Canvas, doc, ARect, Widths, X, y, yOff, CellSpacingHorz, CellSpacingVert, BorderWidth > 0,
                          BorderColorLight, BorderColorDark, r);
    return y;
}

// Header, footer, their borders and margins and the tallest body row (capped at 101) must fit on
// one page: header 41, footer 35, spacing 2, bottom border 1 and a row of 101 need 41 + 35 + 4 + 2
// + 5 + 101 = 188 units.
bool THtmlTable::PartsFitPage(const TRect& ARect) const {
    int32_t topB = 0, botB = 0;
    ownerBorders(*this, topB, botB);
    const int64_t spacing = std::max(CellSpacingVert, 1);
    const int64_t head = int64_t(HeaderHeight) + topB;
    const int64_t foot = int64_t(FootHeight) + std::max(2 * CellSpacingVert, CellSpacingVert + 1) + botB;
    // A body row of 100 pixels or less must fit whole between them.
    int64_t tallest = 0;
    // Body rows run from after the header rows to the first footer row, or to the end without a
    // footer.
    const int end = FootStartRow >= 0 ? FootStartRow : Rows.Count();
    for (int r = HeaderRowCount; r < end; ++r)
        if (const TCellList* row = Rows.GetItem(r))
            tallest = std::max<int64_t>(tallest, std::min(row->RowSpanHeight, 101));
    return head + foot + 2 * spacing + 2 * int64_t(botB) + 5 + tallest < ARect.Height();
}

// A state machine across pages: each call draws the part that rec.TablePart names and sets the
// part, start and height for the next page's call.
void THtmlTable::DrawPrintedParts(TCanvas* Canvas, const TRect& ARect, int32_t X, int32_t Y) {
    ThtDocument* doc = Document();
    // BeforeTableParts is called only when set.
    if (doc->BeforeTableParts) doc->BeforeTableParts(*this);
    TTablePartRec& rec = *TablePartRec;
    const int last = Rows.Count() - 1;
    int32_t topB = 0, botB = 0;
    ownerBorders(*this, topB, botB);
    const int32_t spacing = std::max(CellSpacingVert, 1);
    // The next page shows the footer rows at their offset in the table, with room for spacing and
    // the bottom border.
    auto footPart = [&] {
        rec.TablePart = TTablePart::DoFoot;
        rec.PartStart = sat32(int64_t(Y) + FootOffset);
        rec.PartHeight = sat32(int64_t(FootHeight) + std::max(2 * CellSpacingVert, CellSpacingVert + 1) + botB);
    };
    // The next page shows the header rows, starting above Y by the top border.
    auto headPart = [&] {
        rec.TablePart = TTablePart::DoHead;
        rec.PartStart = sat32(int64_t(Y) - topB);
        rec.PartHeight = sat32(int64_t(HeaderHeight) + topB);
    };
    // Footer first when there are footer rows, else straight to the header.
    auto nextPart = [&] {
        if (FootStartRow >= 0) footPart();
        else headPart();
    };
    // The rest of the table fits above the break, bottom border included.
    const bool restFits = int64_t(Y) + SectionHeight + botB < doc->PageBottom;

    switch (rec.TablePart) {
    case TTablePart::Normal:
        // A table that fits whole is drawn as is and releases the printing claim.
        if (int64_t(doc->PageBottom) - Y >= int64_t(SectionHeight) + botB) {
            DrawRows(Canvas, ARect, 0, last, X, Y);
            doc->PrintingTable = nullptr;
            break;
        }
        if (!PartsFitPage(ARect)) {
            // Header and footer leave no room for the body on a page: they
            // are printed once, where they stand, and the body between them
            // breaks over the pages like any rows.
            DrawRows(Canvas, ARect, 0, last, X, Y);
            doc->PrintingTable = nullptr;
            break;
        }
        // Claiming the document: Draw1 sends no other table here while this one is set.
        doc->PrintingTable = this;
        {
            const TCellList* firstBody = Rows.GetItem(HeaderRowCount);
            const int64_t rh = int64_t(firstBody ? firstBody->RowHeight : 0) + HeaderHeight + FootHeight;
            // When the first body row with header and footer cannot fit below but would fit on a
            // page, the page ends just above the table and nothing is drawn; the state stays
            // Normal.
            if (int64_t(Y) - doc->YOff > ARect.Top && int64_t(Y) + rh > doc->PageBottom && rh < ARect.Height()) {
                // The table starts on the next page.
                shortenPage(doc, int64_t(Y) + CellSpacingVert / 2);
                break;
            }
        }
        // Room for the footer is kept under the body: PageBottom 1000, footer 30, spacing 2,
        // border 1 gives 1000 - 30 - 2 - 1 - 5 = 962.
        doc->PageBottom = sat32(int64_t(doc->PageBottom) - FootHeight - CellSpacingVert - botB - 5);
        DrawRows(Canvas, ARect, 0, last, X, Y);
        // The break the rows left after drawing, which may lie above the one set before.
        BodyBreak = doc->PageBottom;
        nextPart();
        break;
    case TTablePart::DoHead:
        // The header alone, then the body continues from just above where it broke.
        DrawRows(Canvas, ARect, 0, HeaderRowCount - 1, X, Y);
        rec.TablePart = TTablePart::DoBody1;
        rec.PartStart = BodyBreak - 1;
        rec.FootHeight = sat32(int64_t(spacing) + FootHeight + botB);
        break;
    case TTablePart::DoBody1:
        if (restFits) {
            DrawRows(Canvas, ARect, 0, last, X, Y);
            rec.TablePart = TTablePart::Normal;
            break;
        }
        // The body again, with the footer's reserved height taken off the break.
        doc->PageBottom = sat32(int64_t(doc->PageBottom) + spacing - rec.FootHeight - botB);
        DrawRows(Canvas, ARect, 0, last, X, Y);
        BodyBreak = doc->PageBottom;
        nextPart();
        break;
    case TTablePart::DoBody2: {
        if (restFits) {
            DrawRows(Canvas, ARect, 0, last, X, Y);
            rec.TablePart = TTablePart::Normal;
            doc->PrintingTable = nullptr;
            break;
        }
        const int32_t pageBottom = doc->PageBottom;
        DrawRows(Canvas, ARect, 0, last, X, Y);
        BodyBreak = doc->PageBottom;
        if (FootStartRow >= 0) {
            footPart();
        } else {
            headPart();
            // The page break as it was before the rows drew, restored when the header comes next.
            doc->PageBottom = pageBottom;
        }
        break;
    }
    case TTablePart::DoFoot:
        // Footer rows are drawn at the start recorded by footPart, not at Y.
        DrawRows(Canvas, ARect, FootStartRow, last, X, rec.PartStart);
        // Without header rows the body continues from the footer state directly.
        if (HeaderRowCount == 0) {
            rec.TablePart = TTablePart::DoBody3;
            rec.PartStart = BodyBreak - 1;
            rec.FootHeight = sat32(int64_t(spacing) + FootHeight);
        } else {
            headPart();
        }
        break;
    // DoBody3 draws nothing here.
    case TTablePart::DoBody3: break;
    }
    // The owner gets the current record after every call.
    if (doc->TheOwner) doc->TheOwner->TablePartRec = TablePartRec.get();
}

int32_t THtmlTable::Draw1(TCanvas* Canvas, const TRect& ARect, TIndentManager*, int32_t X, int32_t, int32_t) {
    ThtDocument* doc = Document();
    // The scope counts this table's nesting depth for the checks below.
    TTableNestScope nest(doc);
    // The returned bottom is the same on every path, whatever is drawn.
    const int32_t result = sat32(int64_t(YDraw) + SectionHeight);
    const int64_t yOff = doc ? doc->YOff : 0;
    // A floating table starts its rows below its vertical space.
    const int32_t y = sat32(int64_t(YDraw) + (Float ? VSpace : 0));
    DrawX = X;
    // DrawX and DrawRect are set before any early return, so hit tests use the latest position.
    DrawRect = box(X, int64_t(y) - yOff, int64_t(X) + TableWidth, int64_t(y) - yOff + DrawHeight);
    if (nest.Level() > MaxTableNestLevel || !Canvas) return result;
    const bool printing = doc && doc->Printing;
    const bool visible = int64_t(y) + DrawHeight - yOff >= ARect.Top && int64_t(y) - yOff < ARect.Bottom;
    // Printing goes on even out of view, because the rows move the page break.
    if (!visible && !printing) return result;
    // Parts repeat only for the outermost table with header or footer rows and a body, starting
    // above the break, and only when no other table holds the claim.
    if (printing && nest.Level() == 1 && HeadOrFoot && y < doc->PageBottom &&
        (!doc->PrintingTable || doc->PrintingTable == this))
        DrawPrintedParts(Canvas, ARect, X, y);
    else DrawRows(Canvas, ARect, 0, Rows.Count() - 1, X, y);
    return result;
}

// ---- hit tests and queries

namespace {

// The left edges of the columns, from the table's left (one past the last: its width).
class TColumnEdges {
public:
    // Prefix sums of the widths: 100, 80 give edges 0, 100, 180.
    explicit TColumnEdges(const TIntArray& Widths) : FLeft(Widths.size() + 1, 0) {
        for (size_t c = 0; c < Widths.size(); ++c) FLeft[c + 1] = FLeft[c] + Widths[c];
    }
    // Columns below 0 give 0, and columns past the last give the table's width.
    int64_t Left(int32_t Column) const { return FLeft[std::min(size_t(std::max(Column, 0)), FLeft.size() - 1)]; }

private:
    std::vector<int64_t> FLeft;
};

// The cell's box (from its column's x, as last drawn) holds the point (document Y).
bool holds(const TCellObj* Cell, int64_t X0, int32_t X, int32_t Y) {
    // Half-open box: X from X0 up to X0 + FWd, Y from DrawYY up to DrawYY + FHt; cells with no
    // column span never hold a point.
    return Cell && Cell->FCell && Cell->FColSpan > 0 && X >= X0 && X < X0 + Cell->FWd && Y >= Cell->FCell->DrawYY &&
           int64_t(Y) < int64_t(Cell->FCell->DrawYY) + Cell->FHt;
}

}  // namespace

// The first cell in row order holding the point wins.
TCellObj* THtmlTable::CellAt(int32_t X, int32_t Y) const {
    const TColumnEdges edges(Widths);
    for (int r = 0; r < Rows.Count(); ++r) {
        const TCellList* row = Rows.Items(r);
        for (int i = 0; row && i < row->Count(); ++i) {
            auto* cell = dynamic_cast<TCellObj*>(row->Items(i));
            if (cell && holds(cell, DrawX + edges.Left(cell->FColumn), X, Y)) return cell;
        }
    }
    return nullptr;
}

namespace {

bool inTable(const THtmlTable& T, int32_t X, int32_t Y) {
    // The right edge of the table counts as inside; the bottom does not.
    return Y >= T.ContentTop && Y < T.ContentBot && X >= T.DrawX && int64_t(X) <= int64_t(T.DrawX) + T.TableWidth;
}

}  // namespace

ThtguResultType THtmlTable::GetURL(TCanvas* Canvas, int32_t X, int32_t Y, std::unique_ptr<TUrlTarget>& UrlTarg,
                                   TFormControlObjBase*& FormControl, std::u16string* ATitle) {
    // Outputs are cleared first, so a miss leaves them empty and returns 0.
    UrlTarg.reset();
    FormControl = nullptr;
    if (ATitle) ATitle->clear();
    if (!inTable(*this, X, Y)) return 0;
    TCellObj* cell = CellAt(X, Y);
    return cell ? cell->FCell->GetURL(Canvas, X, Y, UrlTarg, FormControl, ATitle) : 0;
}

bool THtmlTable::PtInObject(int32_t X, int32_t Y, TSectionBase*& Obj, int32_t& IX, int32_t& IY) {
    if (inTable(*this, X, Y))
        if (TCellObj* cell = CellAt(X, Y); cell && cell->FCell->PtInObject(X, Y, Obj, IX, IY)) return true;
    return TSectionBase::PtInObject(X, Y, Obj, IX, IY);
}

int32_t THtmlTable::FindCursor(TCanvas* Canvas, int32_t X, int32_t Y, int32_t& XR, int32_t& YR, int32_t& CaretHt,
                               bool& Intext) {
    Intext = false;
    // -1 for a point outside the table.
    if (!inTable(*this, X, Y)) return -1;
    // The first cell holding the point that finds a position.
    const TColumnEdges edges(Widths);
    for (int r = 0; r < Rows.Count(); ++r) {
        const TCellList* row = Rows.Items(r);
        for (int i = 0; row && i < row->Count(); ++i) {
            auto* cell = dynamic_cast<TCellObj*>(row->Items(i));
            // A cell that holds the point but finds no position lets later cells try.
            if (cell && holds(cell, DrawX + edges.Left(cell->FColumn), X, Y))
                if (const int32_t p = cell->FCell->FindCursor(Canvas, X, Y, XR, YR, CaretHt, Intext); p >= 0) return p;
        }
    }
    return -1;
}

// Rows stand in the order of their tops: the search begins at the row of
// the point and goes down while a row may still be nearer, then up while a
// row's cells may reach down near enough.
void THtmlTable::FindNearestCursor(TNearestCursor& Near) {
    const int n = Rows.Count();
    // No rows, or a table whose content cannot be nearer than what was found, ends the search.
    if (n == 0 || !Near.MayHold(ContentTop, ContentBot)) return;
    auto visit = [&](const TCellList& Row) {
        // The taller of the row and its spanning cells is what a row's cells can cover.
        if (!Near.MayHold(Row.RowTop, int64_t(Row.RowTop) + std::max(Row.RowHeight, Row.RowSpanHeight))) return;
        for (int i = 0; i < Row.Count(); ++i)
            if (auto* cell = dynamic_cast<TCellObj*>(Row.Items(i)); cell && cell->FCell && cell->FColSpan > 0)
                cell->FCell->FindNearestCursor(Near);
    };
    // Binary search for the first row whose top lies below the point; null rows count as above.
    // Tops 0, 50, 100 and Y 70 give low 2, so the search starts at row 1.
    int low = 0, high = n;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const TCellList* row = Rows.Items(middle);
        if (!row || row->RowTop <= Near.Y()) low = middle + 1;
        else high = middle;
    }
    const int first = std::max(low - 1, 0);
    for (int r = first; r < n; ++r)
        if (const TCellList* row = Rows.Items(r)) {
            // Going down, once a row top is too far below, every later row is too.
            if (Near.PastBelow(row->RowTop)) break;
            visit(*row);
        }
    for (int r = first - 1; r >= 0; --r)
        if (const TCellList* row = Rows.Items(r)) {
            // RowReach is the tallest row or span, so a row whose top plus RowReach is too far
            // above cannot reach the point, and nor can any above it.
            if (Near.PastAbove(int64_t(row->RowTop) + RowReach)) break;
            visit(*row);
        }
}

bool THtmlTable::CursorToXY(TCanvas* Canvas, int32_t Cursor, int32_t& X, int32_t& Y) {
    // A cursor outside StartCurs up to StartCurs + Len cannot lie in any cell.
    if (Rows.Count() == 0 || Cursor < StartCurs || int64_t(Cursor) >= int64_t(StartCurs) + Len) return false;
    return forEachCell(Rows, false, [&](TCellObj& c) { return c.FCell->CursorToXY(Canvas, Cursor, X, Y); });
}

bool THtmlTable::GetChAtPos(int32_t Pos, char16_t& Ch, TSectionBase*& Obj) {
    Ch = 0;
    Obj = nullptr;
    // Ch and Obj are cleared first, so a miss leaves them empty.
    if (Rows.Count() == 0 || Pos < StartCurs || int64_t(Pos) >= int64_t(StartCurs) + Len) return false;
    return forEachCell(Rows, false, [&](TCellObj& c) { return c.FCell->GetChAtPos(Pos, Ch, Obj); });
}

int32_t THtmlTable::FindString(int32_t From, std::u16string_view ToFind, bool MatchCase) {
    int32_t found = -1;
    // found is overwritten by each cell tried, so it holds the first non-negative result in
    // forward order, or -1.
    forEachCell(Rows, false, [&](TCellObj& c) { return (found = c.FCell->FindString(From, ToFind, MatchCase)) >= 0; });
    return found;
}

int32_t THtmlTable::FindStringR(int32_t From, std::u16string_view ToFind, bool MatchCase) {
    int32_t found = -1;
    // The same, from the last cell backwards.
    forEachCell(Rows, true, [&](TCellObj& c) { return (found = c.FCell->FindStringR(From, ToFind, MatchCase)) >= 0; });
    return found;
}

int32_t THtmlTable::FindSourcePos(int32_t DocPos) {
    int32_t found = -1;
    forEachCell(Rows, false, [&](TCellObj& c) { return (found = c.FCell->FindSourcePos(DocPos)) >= 0; });
    return found;
}

int32_t THtmlTable::FindDocPos(int32_t SourcePos, bool Prev) {
    int32_t found = -1;
    // Prev searches backwards, from the last cell.
    forEachCell(Rows, Prev, [&](TCellObj& c) { return (found = c.FCell->FindDocPos(SourcePos, Prev)) >= 0; });
    return found;
}

void THtmlTable::CopyToClipboard() {
    const ThtDocument* doc = Document();
    // Nothing is copied without a document or with an empty or reversed selection.
    if (!doc || doc->SelB >= doc->SelE) return;
    // Each cell that the selection reaches copies its own part; answering false goes on to the
    // next.
    tabletext::ForCellsReaching(*this, doc->SelB, doc->SelE, [](TCellBasic& Cell) {
        Cell.CopyToClipboard();
        return false;
    });
}
