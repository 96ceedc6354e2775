// Text sections, measured and broken into lines: the extent primitives, the
// minimum and maximum widths, and the line pass that lays a frozen section
// out beside the floats of its block.
#include <algorithm>
#include <vector>

#include "html/layout/Blocks.h"
#include "html/layout/Document.h"
#include "html/layout/FloatManager.h"
#include "html/layout/Sections.h"
#include "html/text/Fonts.h"

namespace {

// Measures a section's text and breaks it into lines around the block's floats. TextExtent and
// TextExtentFits measure a string through a device context. The TSection methods walk BuffS in
// pieces that stay inside one font run and stop at object characters. MinMaxWidth derives the
// narrowest and widest widths the section can take and caches them per document cycle. DrawLogic1
// resets the layout state and hands off to LayoutLines, which repeats FitLine, ChooseBreak and
// CompleteLine (or adds a spacer) until every character is placed. A shared LinePass carries the y
// position, the line start and the float bookkeeping between these calls.
bool isObjectChar(char16_t C) { return C == ImgPan || C == FmCtl; }

// True only for objects floated left or right; a null object counts as not floating.
bool floats(const TFloatingObj* O) { return O && (O->Floating == aLeft || O->Floating == aRight); }

// The canvas's context with the run's font selected (null without a canvas).
TDeviceContext* fontOn(TCanvas* Canvas, const TFontObj* FO) {
    if (!Canvas) return nullptr;
    // The run's font is selected before the handle is taken, so the returned context measures in
    // that font; with no run font, whatever font was selected last stays in effect.
    if (FO && FO->TheFont) FO->TheFont->AssignToCanvas(Canvas);
    return Canvas->Handle();
}

// Narrows 64-bit intermediate results to the int32 range by saturating instead of wrapping, so
// 3,000,000,000 becomes INT32_MAX.
int32_t clampToInt(int64_t V) { return int32_t(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX)); }

}  // namespace

// ---- extent primitives

void TextExtent(TDeviceContext* DC, std::u16string_view Text, TSize& Size) {
    // Size is zeroed first, so callers get 0 by 0 for a null context or empty text.
    Size = TSize();
    if (!DC || Text.empty()) return;
    DC->GetTextExtentExPoint(Text, 0, nullptr, nullptr, Size);
}

// Returns how many leading characters fit within MaxExtent, with Size.cx the width of that prefix
// and Size.cy the measured height; it returns 0 for a non-positive extent.
int32_t TextExtentFits(TDeviceContext* DC, std::u16string_view Text, TSize& Size, int32_t MaxExtent) {
    Size = TSize();
    if (!DC || MaxExtent <= 0 || Text.empty()) return 0;
    // Advances are per character, so a prefix measures as it does inside the
    // whole text: growing prefixes are measured until one no longer fits
    // whole, and a long paragraph costs what its first line holds.
    std::vector<int> partial;
    // For 1000 characters, 256 are measured first; if all of them fit, take grows to min(1000,
    // 1024) = 1000 and the whole text is measured.
    size_t take = std::min<size_t>(Text.size(), 256);
    for (;;) {
        int fit = 0;
        TSize whole;
        DC->GetTextExtentExPoint(Text.substr(0, take), MaxExtent, &fit, &partial, whole);
        // The clamp keeps the partial index fit - 1 inside the take characters actually measured.
        fit = std::clamp(fit, 0, int(take));
        // The loop stops once some character fails to fit, because the answer lies inside this
        // prefix, or once the whole text has been measured.
        if (size_t(fit) < take || take == Text.size()) {
            // partial[fit - 1] is the extent from the start through the last character that fits.
            Size.cx = fit > 0 ? partial[size_t(fit) - 1] : 0;
            Size.cy = whole.cy;
            return fit;
        }
        take = std::min(Text.size(), take * 4);
    }
}

bool CanBreakAt(char16_t Ch) {
    // These characters are the break opportunities used by MinMaxWidth and ChooseBreak.
    return Ch == FmCtl || Ch == ImgPan || Ch == BrkCh || Ch == u' ' || IsHyphenLike(Ch) || IsWideChar(Ch);
}

bool IsHyphenLike(char16_t Ch) { return Ch == u'-' || Ch == u'/' || Ch == u'?'; }

// Every code unit from 0x3000 up is treated as wide, so each one offers a break of its own.
bool IsWideChar(char16_t Ch) { return Ch >= 0x3000; }

// ---- measuring the section's text

void TSection::FindTextSize(TCanvas* Canvas, int32_t Start, int32_t N, bool RemoveSpaces, TSize& Size) {
    Size = TSize();
    // A negative Start shortens N by the overshoot: Start -2 with N 5 measures characters 0 to 2.
    if (Start < 0) {
        N += Start;
        Start = 0;
    }
    N = std::min(N, Len - Start);
    // Trailing spaces and forced breaks are dropped, so they add no width.
    if (RemoveSpaces)
        while (N > 0 && (BuffS[size_t(Start + N - 1)] == u' ' || BuffS[size_t(Start + N - 1)] == BrkCh)) --N;
    const int32_t end = Start + N;
    // Object pieces add their total width and may raise the height. Floats come back from
    // RunPieceAt with a null Object and add nothing.
    for (int32_t i = Start; i < end;) {
        const RunPiece piece = RunPieceAt(i, end);
        if (piece.IsObject) {
            if (TFloatingObj* o = piece.Object) {
                Size.cx += o->TotalWidth();
                Size.cy = std::max(Size.cy, o->TotalHeight());
            }
        } else {
            TSize ext;
            TextExtent(fontOn(Canvas, piece.Font), piece.Text(BuffS), ext);
            // The font's overhang is added to each text piece here; FindTextWidthA subtracts it
            // instead.
            Size.cx += (piece.Font ? piece.Font->Overhang : 0) + ext.cx;
            Size.cy = std::max(Size.cy, ext.cy);
        }
        i = piece.End;
    }
}

// Uses the same clipping and piece walk as FindTextSize, but returns only the summed width and
// never trims trailing spaces.
int32_t TSection::FindTextWidthA(TCanvas* Canvas, int32_t Start, int32_t N) {
    if (Start < 0) {
        N += Start;
        Start = 0;
    }
    N = std::min(N, Len - Start);
    const int32_t end = Start + N;
    int32_t width = 0;
    for (int32_t i = Start; i < end;) {
        const RunPiece piece = RunPieceAt(i, end);
        if (piece.IsObject) {
            if (piece.Object) width += piece.Object->TotalWidth();
        } else {
            TSize ext;
            TextExtent(fontOn(Canvas, piece.Font), piece.Text(BuffS), ext);
            width += ext.cx - (piece.Font ? piece.Font->Overhang : 0);
        }
        i = piece.End;
    }
    return width;
}

TSection::RunPiece TSection::RunPieceAt(int32_t I, int32_t End) const {
    // A piece is either one object character or a text stretch that ends at End, at the end of its
    // font run, or at the next object character. Object stays null for floats and for object
    // characters without an object.
    RunPiece piece;
    piece.Start = I;
    if (isObjectChar(BuffS[size_t(I)])) {
        piece.IsObject = true;
        piece.End = I + 1;
        if (TFloatingObj* o = ObjectAt(I); o && !floats(o)) piece.Object = o;
        return piece;
    }
    const int32_t inRun = Fonts.GetFontObjAt(I, Len, piece.Font);
    // std::max(inRun, 1) makes sure a piece covers at least one character, even when the font
    // lookup reports no characters left in the run.
    const int32_t stop = std::min(End, I + std::max(inRun, 1));
    int32_t j = I + 1;
    while (j < stop && !isObjectChar(BuffS[size_t(j)])) ++j;
    piece.End = j;
    return piece;
}

int32_t TSection::FindCountThatFits(TCanvas* Canvas, int32_t Width, int32_t Start, int32_t Max) {
    // The cache answers only the very question it holds, and never more than asked for.
    if (FFitCache.Valid && FFitCache.Start == Start && FFitCache.Width == Width && FFitCache.Max == Max)
        return FFitCache.Result;
    // Counts characters from Start that fit in Width, at most Max. Each object character counts as
    // one, and a float costs no width. A negative Start begins at 0.
    int32_t count = 0, used = 0, i = std::max(Start, 0);
    while (i < Len && count < Max) {
        if (isObjectChar(BuffS[size_t(i)])) {
            if (TFloatingObj* o = ObjectAt(i); o && !floats(o)) {
                used += o->TotalWidth();
                if (used > Width) break;
            }
            ++count;
            ++i;
            continue;
        }
        TFontObj* fo = nullptr;
        const int32_t inRun = Fonts.GetFontObjAt(i, Len, fo);
        // The stretch is also capped at Max - count, so nothing past the quota is measured.
        const int32_t stop = std::min({Len, i + std::max(inRun, 1), i + (Max - count)});
        int32_t j = i + 1;
        while (j < stop && !isObjectChar(BuffS[size_t(j)])) ++j;
        TSize ext;
        const int32_t n = j - i;
        const std::u16string_view text = std::u16string_view(BuffS).substr(size_t(i), size_t(n));
        const int32_t fit = TextExtentFits(fontOn(Canvas, fo), text, ext, Width - used);
        // Reaching Max ends the count at exactly Max, even if more would fit.
        if (count + fit >= Max) {
            count = Max;
            break;
        }
        count += fit;
        // A stretch that did not fit completely ends the count; fit == 0 also stops a loop that
        // would make no progress.
        if (fit < n || fit == 0) break;
        used += ext.cx;
        i = j;
    }
    // The result stays within 0 to Max, and a negative Max yields 0. DrawLogic1 invalidates the
    // cache before each layout.
    const int32_t result = std::clamp(count, 0, std::max(Max, 0));
    FFitCache = {true, Start, Width, Max, result};
    return result;
}

int32_t TSection::DashWidth(TCanvas* Canvas, int32_t Pos) {
    // Width of a "-" in the font at Pos, added where a line ends at a soft break; it is 0 without
    // a canvas.
    TDeviceContext* dc = fontOn(Canvas, Fonts.GetFontObjAt(Pos));
    return dc ? dc->GetTextExtentPoint(u"-").cx : 0;
}

int32_t TSection::SkipSpaces(int32_t Pos) const {
    while (Pos < Len && BuffS[size_t(Pos)] == u' ') ++Pos;
    return Pos;
}

// ---- minimum and maximum width

void TSection::MinMaxWidth(TCanvas* Canvas, int32_t& Min, int32_t& Max) {
    Min = 0;
    Max = 0;
    if (Len == 0) return;
    // Widths measured in an earlier layout cycle may belong to other fonts
    // or another scale (a print copy): they are measured again.
    const int32_t cycle = FDocument ? FDocument->CycleNumber : 0;
    // Without a document the cycle is 0, so the cache is reset only when a document's cycle number
    // changes.
    if (FStoredCycle != cycle) {
        StoredMin = TSize();
        StoredMax = TSize();
        FStoredCycle = cycle;
    }
    // With no wrapping possible, the minimum equals the maximum, except that it never exceeds
    // 100000.
    if (!BreakWord && (WhiteSpaceStyle == wsNoWrap || WhiteSpaceStyle == wsPre)) {
        // A stored maximum of 0 means "not yet measured", so text that measures to zero is
        // measured again on each call.
        if (StoredMax.cx == 0) {
            TSize size;
            FindTextSize(Canvas, 0, Len - 1, false, size);
            StoredMax.cx = size.cx;
        }
        Max = StoredMax.cx;
        Min = std::min(100000, Max);
        return;
    }
    // The cached pair is reused only when the minimum is positive and there are no images.
    // Otherwise the objects are sized and the text is measured again.
    if (StoredMin.cx > 0 && Images.Empty()) {
        Min = StoredMin.cx;
        Max = StoredMax.cx;
        return;
    }
    // Widens the first line by its indent. With a percentage, W is treated as what remains after
    // the indent: W 300 with FLPercent 25 gives 300 * 100 / 75 = 400.
    auto withIndent = [this](int32_t W) {
        if (FLPercent != 0) return clampToInt(int64_t(W) * 100 / (100 - FLPercent));
        return clampToInt(int64_t(W) + FirstLineIndent);
    };

    int32_t objectMin = 0, floatWidths = 0;
    // Lays out each object inline; percent-width objects are skipped for the minimum. A float adds
    // its total width to the maximum and sets a twYes break at its position, and its candidate for
    // the minimum is its total width.
    auto sizeObject = [&](TFloatingObj* O) {
        O->DrawLogicInline(Canvas, Fonts.GetFontObjAt(O->StartCurs), 0, 0);
        if (O->PercentWidth) return;
        int32_t candidate = O->ClientWidth();
        if (floats(O)) {
            floatWidths += O->TotalWidth();
            if (O->StartCurs >= 0 && O->StartCurs < Len) Brk.Set(size_t(O->StartCurs), twYes);
            candidate = O->TotalWidth();
        }
        objectMin = std::max(objectMin, candidate);
    };
    for (int i = 0; i < Images.Count(); ++i) sizeObject(Images.Items(i));
    for (int i = 0; i < FormControls.Count(); ++i) sizeObject(FormControls.GetItem(i));

    // The widest piece between forced breaks.
    int32_t widest = 0, pieceStart = 0;
    // k == Len closes the last piece, which alone has its trailing spaces trimmed. For "ab" then a
    // forced break then "cd", the pieces are "ab" (with the indent) and "cd".
    for (int32_t k = 0; k <= Len; ++k) {
        if (k < Len && BuffS[size_t(k)] != BrkCh) continue;
        TSize size;
        FindTextSize(Canvas, pieceStart, k - pieceStart, k == Len, size);
        const int32_t w = pieceStart == 0 ? withIndent(size.cx) : size.cx;
        widest = std::max(widest, w);
        pieceStart = k + 1;
    }
    // Float widths are added because floats can stand beside the widest line.
    Max = clampToInt(int64_t(widest) + floatWidths);

    // The widest piece that cannot be broken.
    int32_t narrowest = 0;
    // With BreakWord any character may end a line, so the minimum is the widest single character,
    // the first one including the indent.
    if (BreakWord) {
        for (int32_t k = 0; k < Len; ++k) {
            TSize size;
            FindTextSize(Canvas, k, 1, false, size);
            narrowest = std::max(narrowest, k == 0 ? withIndent(size.cx) : size.cx);
        }
    } else {
        int32_t k = SkipSpaces(0);
        while (k < Len) {
            const int32_t s = k;
            int32_t e;
            // A break character with a twYes break forms a piece of its own.
            if (CanBreakAt(BuffS[size_t(k)]) && BrkAt(k) == twYes) {
                e = k + 1;
            } else {
                // The word grows until a soft or optional break after j, the end of the text, or a
                // following break character with a twYes break.
                int32_t j = k;
                for (;;) {
                    const ThtTextWrap b = BrkAt(j);
                    if (b == twSoft || b == twOptional || j + 1 >= Len ||
                        (CanBreakAt(BuffS[size_t(j + 1)]) && BrkAt(j + 1) == twYes)) {
                        e = j + 1;
                        break;
                    }
                    ++j;
                }
            }
            // A word ending at a soft break also needs room for the dash drawn there.
            const bool soft = BrkAt(e - 1) == twSoft;
            if (e < Len && IsHyphenLike(BuffS[size_t(e)])) ++e;  // "-", "/" and "?" glue to the word before
            TSize size;
            FindTextSize(Canvas, s, e - s, false, size);
            int32_t w = size.cx;
            if (soft) w += DashWidth(Canvas, e - 1);
            narrowest = std::max(narrowest, w);
            k = e;
            // Object characters, forced breaks and spaces between words are skipped, so the next
            // word starts at a real character.
            while (k < Len && (isObjectChar(BuffS[size_t(k)]) || BuffS[size_t(k)] == BrkCh || BuffS[size_t(k)] == u' '))
                ++k;
        }
    }
    // The minimum is never narrower than the widest non-percent object.
    Min = std::max(narrowest, objectMin);
    // Whatever the text, the maximum never falls below the minimum.
    Max = std::max(Max, Min);
    StoredMin = TSize{Min, 0};
    StoredMax = TSize{Max, 0};
}

// ---- layout

struct TSection::LinePass {
    TCanvas* Canvas = nullptr;
    TIndentManager* IMgr = nullptr;
    // Left edge of the section; each line's LineIndent is stored relative to it.
    int32_t X = 0;
    int32_t Y = 0;          // top of the next line
    int32_t LineStart = 0;  // first character of the next line
    // Starts at the line width and grows for wider inline objects and for words that cannot be
    // broken.
    int32_t MaxWidth = 0;
    int32_t Lowest = 0;   // the lowest y anything of the section is drawn at
    int32_t Marker = -1;  // the last float placed (its character)
    // Together with LastFloatY, this keeps a later float of this pass from being placed above an
    // earlier one.
    bool FloatPlaced = false;
    int32_t LastFloatY = 0;
    int32_t NextBreak = -1;                // the first #8 at or after LineStart, Len when none
    int RunCursor = 0;                     // the first run that can reach the next line
    int32_t ObjHeight = 0;                 // inline objects met while fitting the line
    std::vector<TFloatingObj*> NewFloats;  // floats placed while fitting the line
    // The first object character at or after ObjectFrom (Len when none):
    // kept so that fitting each line looks only at the line, not at the
    // rest of the paragraph.
    int32_t ObjectFrom = -1;
    int32_t NextObject = -1;
};

int32_t TSection::DrawLogic1(TCanvas* Canvas, int32_t X, int32_t Y, int32_t, int32_t, int32_t AWidth, int32_t AHeight,
                             int32_t BlHt, TIndentManager* IMgr, int32_t& MaxWidth, int32_t& Curs) {
    // Resets the per-layout state and lays out the lines. For nowrap or pre text without
    // BreakWord, the manager width is raised to 32000 for the pass, and MaxWidth is then taken
    // from MinMaxWidth.
    YDraw = DrawTop = ContentTop = Y;
    StartCurs = Curs;
    Lines.Clear();
    TextWidth = 0;
    FFitCache.Valid = false;
    if (Canvas)
        if (TDeviceContext* dc = Canvas->Handle()) dc->SetTextJustification(0, 0);
    // Without an indent manager, a local one spanning X and AWidth is used for this call only.
    TIndentManager own;
    if (!IMgr) {
        own.Init(X, AWidth);
        IMgr = &own;
    }
    if (WhiteSpaceStyle == wsNoWrap || WhiteSpaceStyle == wsPre) {
        // An empty preformatted section is one line high, in the first font's height.
        if (Len == 0) {
            const int32_t height = Fonts.Empty() ? 0 : Fonts.GetFont(0)->FontHeight;
            SectionHeight = DrawHeight = height;
            ContentBot = DrawBot = Y + height;
            MaxWidth = 0;
            DrawRect = TRect{X, Y, X, Y + height};
            return SectionHeight;
        }
        if (!BreakWord) {
            {
                // The lines run as wide as they are; the manager's width
                // comes back on every way out.
                struct WidthBack {
                    TIndentManager* M;
                    int32_t W;
                    ~WidthBack() { M->Width = W; }
                } back{IMgr, IMgr->Width};
                IMgr->Width = 32000;
                LayoutLines(Canvas, X, Y, AWidth, AHeight, BlHt, IMgr, MaxWidth, Curs);
            }
            int32_t min = 0;
            // LayoutLines' MaxWidth is replaced by the measured maximum; the minimum is thrown
            // away.
            MinMaxWidth(Canvas, min, MaxWidth);
            DrawRect.Right = DrawRect.Left + MaxWidth;
            return SectionHeight;
        }
    }
    return LayoutLines(Canvas, X, Y, AWidth, AHeight, BlHt, IMgr, MaxWidth, Curs);
}

int32_t TSection::LayoutLines(TCanvas* Canvas, int32_t X, int32_t Y, int32_t AWidth, int32_t AHeight, int32_t BlHt,
                              TIndentManager* IMgr, int32_t& MaxWidth, int32_t& Curs) {
    // Lays out the section's lines and returns SectionHeight, while setting the draw extents and
    // the widest width needed.
    const int32_t y0 = Y;
    SectionHeight = 0;
    // Distance to drop below the floats on the cleared side or sides; 0 when nothing is cleared or
    // AtY is already below them. For both sides, cl 120, cr 80 and AtY 50 give 120 - 50 - 1 = 69.
    auto clearance = [&](int32_t AtY) {
        if (ClearAttr == clrNone) return 0;
        int32_t cl = 0, cr = 0;
        IMgr->GetClearY(cl, cr);
        const int32_t clearY = ClearAttr == clLeft ? cl : ClearAttr == clRight ? cr : std::max(cl, cr);
        return std::max(0, clearY - AtY - 1);
    };
    if (Len == 0) {
        SectionHeight = DrawHeight = clearance(Y);
        ContentBot = DrawBot = Y + SectionHeight;
        MaxWidth = 0;
        DrawWidth = 0;
        DrawRect = TRect{X, DrawTop, X, DrawBot};
        return SectionHeight;
    }
    // A percentage first-line indent is resolved against the available width: 10 percent of 600
    // gives 60.
    if (FLPercent != 0) FirstLineIndent = clampToInt(int64_t(FLPercent) * AWidth / 100);
    DrawWidth = IMgr->RightSide(Y) - X;
    // The line width is the room between the indents at Y, capped at AWidth.
    const int32_t lineWidth = std::min(IMgr->RightSide(Y) - IMgr->LeftIndent(Y), AWidth);

    LinePass P;
    P.Canvas = Canvas;
    P.IMgr = IMgr;
    P.X = X;
    P.Y = Y;
    P.Lowest = Y;
    P.MaxWidth = lineWidth;
    // When the owner block hides overflow, objects wider than the line are narrowed to it;
    // otherwise they widen MaxWidth.
    const bool hide = FOwnerBlock && FOwnerBlock->HideOverflow;
    auto sizeObject = [&](TFloatingObj* O) {
        // Objects get AHeight as their available height, or the block height BlHt when AHeight is
        // 0.
        O->DrawLogicInline(Canvas, Fonts.GetFontObjAt(O->StartCurs), lineWidth, AHeight != 0 ? AHeight : BlHt);
        if (hide) {
            if (O->ClientWidth() > lineWidth) O->SetClientWidth(lineWidth);
        } else {
            P.MaxWidth = std::max(P.MaxWidth, O->ClientWidth());
        }
    };
    for (int i = 0; i < Images.Count(); ++i) sizeObject(Images.Items(i));
    for (int i = 0; i < FormControls.Count(); ++i) sizeObject(FormControls.GetItem(i));

    // Without fitting, n stays 0 and nn covers all remaining text, so the whole remainder becomes
    // one line.
    const bool fitting = WhiteSpaceStyle == wsNormal || WhiteSpaceStyle == wsPreWrap || BreakWord;
    if (const int32_t clear = clearance(P.Y); clear > 0) AddSpacer(P, clear);
    // Each pass either completes a line, which advances LineStart, or adds a spacer, which moves Y
    // down and tries the same text again lower.
    while (P.LineStart < Len) {
        const int32_t remaining = Len - P.LineStart;
        int32_t n = 0, nn = remaining;
        P.ObjHeight = 0;
        if (fitting) {
            n = FitLine(P, remaining);
            // nn is at least 1, so the completed line always makes progress.
            nn = std::max(n, 1);
        }
        P.Lowest = std::max(P.Lowest, P.Y + P.ObjHeight);
        const int32_t wider = IMgr->GetNextWiderY(P.Y);
        if (n == 0 && wider > P.Y) {
            // Nothing fits here: the line goes down past the floats, unless
            // its character may stand alone.
            const int32_t k = P.LineStart + nn - 1;
            const char16_t c = BuffS[size_t(k)];
            // A space, an image or a wide character with a permitted break, or a forced break, may
            // form the line alone, together with any spaces after it.
            if (((c == u' ' || c == ImgPan || IsWideChar(c)) && BrkAt(k) != twNo) || c == BrkCh) {
                nn = SkipSpaces(k + 1) - P.LineStart;
            } else {
                AddSpacer(P, wider - P.Y);
                continue;
            }
        } else if (nn < remaining) {
            nn = ChooseBreak(P, nn);
            // ChooseBreak returns 0 after it has added a spacer; the line is then fitted again
            // lower down.
            if (nn == 0) continue;
        }
        CompleteLine(P, nn);
    }
    Curs = StartCurs + Len;

    // The first line's baseline, YDraw + SpaceBefore + LineHt - Descent, is recorded only while
    // the document's slot still holds 0.
    if (FDocument && FDocument->FirstLineHtPtr && !Lines.Empty() && *FDocument->FirstLineHtPtr == 0) {
        const ThtLineRec* first = Lines.First();
        *FDocument->FirstLineHtPtr = YDraw + first->SpaceBefore + first->LineHt - first->Descent;
    }
    // DrawHeight also covers objects and floats that reach below the text.
    DrawHeight = std::max(P.Lowest - y0, SectionHeight);
    ContentBot = y0 + SectionHeight;
    DrawBot = y0 + DrawHeight;
    if (FDocument) {
        // Progress is reported at every 50th section, once per cycle, and never for a copy. With
        // ProgressStart 20 and section 50 of 200, it reports 20 + 50 * 80 / 200 = 40.
        if (!FDocument->IsCopy && SectionNumber > 0 && SectionNumber % 50 == 0 && ThisCycle != FDocument->CycleNumber &&
            FDocument->SectionCount > 0 && FDocument->TheOwner)
            FDocument->TheOwner->htProgress(
                FDocument->ProgressStart +
                clampToInt(int64_t(SectionNumber) * (100 - FDocument->ProgressStart) / FDocument->SectionCount));
        ThisCycle = FDocument->CycleNumber;
    }
    MaxWidth = hide ? std::min(P.MaxWidth, lineWidth) : P.MaxWidth;
    DrawRect = TRect{X, DrawTop, X + MaxWidth, DrawBot};
    return SectionHeight;
}

void TSection::AddSpacer(LinePass& P, int32_t Height) {
    // An empty line of Height that moves the next line down, used for clearance and to pass
    // floats.
    auto line = std::make_unique<ThtLineRec>(this);
    line->Start = P.LineStart;
    line->LineHt = Height;
    Lines.Add(std::move(line));
    SectionHeight += Height;
    P.Y += Height;
}

void TSection::PlaceFloat(LinePass& P, TFloatingObj* Obj, int32_t Pos, int32_t Used) {
    // The float goes at the line's top, but never above the previous float placed in this pass.
    // Its Indent is derived from the X of the indent record the manager returns.
    int32_t y = P.FloatPlaced ? std::max(P.Y, P.LastFloatY) : P.Y;
    const int32_t w = Obj->TotalWidth(), h = Obj->TotalHeight();
    if (Obj->Floating == aLeft) {
        P.IMgr->AlignLeft(y, w, Used);
        const TIndentRec* rec = P.IMgr->AddLeft(y, y + h, w);
        Obj->Indent = rec->X + Obj->HSpaceL - w;
    } else {
        P.IMgr->AlignRight(y, w, Used);
        const TIndentRec* rec = P.IMgr->AddRight(y, y + h, w);
        Obj->Indent = rec->X + Obj->HSpaceL;
    }
    Obj->FloatYY = Obj->DrawYY = y + Obj->VSpaceT;
    P.FloatPlaced = true;
    P.LastFloatY = y;
    // Marker keeps the float from being placed a second time when FitLine measures the line again.
    P.Marker = Pos;
    P.NewFloats.push_back(Obj);
}

int32_t TSection::NextObjectChar(LinePass& P, int32_t From) const {
    // The cached answer stays valid for any From between ObjectFrom and NextObject, since no
    // object character lies in between. With 0 and 40 cached, From 10 returns 40 without a search,
    // while From 41 searches again.
    if (From < P.ObjectFrom || From > P.NextObject) {
        const size_t at = BuffS.find_first_of(std::u16string_view(u"\x02\x04", 2), size_t(std::max(From, 0)));
        P.ObjectFrom = From;
        P.NextObject = at == std::u16string::npos || at >= size_t(Len) ? Len : int32_t(at);
    }
    return P.NextObject;
}

int32_t TSection::FitLine(LinePass& P, int32_t Remaining) {
    TIndentManager* im = P.IMgr;
    // These counts are taken before floats are added, so AdjustY is given the list sizes that held
    // before this line.
    const int leftBefore = im->L.Count(), rightBefore = im->R.Count();
    P.NewFloats.clear();
    // A forced break ends the line (one at its start is a line of its own).
    if (P.NextBreak < P.LineStart) {
        // The search runs only once the cached forced break lies behind LineStart.
        const size_t at = BuffS.find(BrkCh, size_t(P.LineStart));
        P.NextBreak = at == std::u16string::npos ? Len : int32_t(at);
    }
    int32_t rest = Remaining;
    bool cut = false;
    // When a forced break cuts the line, the result includes it once all the text before it fits:
    // LineStart 0, a break at 5 and 5 fitting characters return 6.
    if (P.NextBreak < P.LineStart + Remaining) {
        rest = P.NextBreak - P.LineStart;
        cut = true;
    }
    const bool firstLine = P.LineStart == 0;
    auto leftAt = [&] { return im->LeftIndent(P.Y) + (firstLine ? FirstLineIndent : 0); };
    int32_t width = im->RightSide(P.Y) - leftAt();

    if (firstLine && Images.Empty() && FormControls.Empty() && Fonts.Count() == 1) {
        // A single-font first line whose worst case already fits needs no measuring.
        const TFontObj* f = Fonts.GetFont(0);
        const int64_t widest = f->tmMaxCharWidth + std::max(0, f->TheFont->CharExtra);
        // With tmMaxCharWidth 10 and CharExtra 2, 40 characters need at most 480, so a width of
        // 500 returns 40 (or 41 with a forced break).
        if (f->tmMaxCharWidth > 0 && int64_t(width) >= int64_t(rest) * widest) return rest + (cut ? 1 : 0);
    }

    int32_t count = 0, used = 0, textHeight = 0;
    // counter starts at -1, so the first float always restarts the line; a later float restarts it
    // only once count has reached counter.
    int counter = -1;
    int32_t i = P.LineStart;
    const int32_t end = P.LineStart + rest;
    while (i < end) {
        if (isObjectChar(BuffS[size_t(i)])) {
            TFloatingObj* o = ObjectAt(i);
            if (floats(o)) {
                // Floats at or before Marker were already placed and count as one character only.
                if (i > P.Marker) {
                    PlaceFloat(P, o, i, used);
                    width = im->RightSide(P.Y) - leftAt();
                    ++counter;
                    if (count >= counter) {
                        // The line is measured again in the width the float left.
                        i = P.LineStart;
                        count = used = textHeight = 0;
                        P.ObjHeight = 0;
                        continue;
                    }
                }
                ++count;
                ++i;
                continue;
            }
            if (o) {
                used += o->TotalWidth();
                P.ObjHeight = std::max(P.ObjHeight, o->TotalHeight());
                // An inline object that overflows the width ends the line before it.
                if (used > width) break;
            }
            ++count;
            ++i;
            continue;
        }
        TFontObj* fo = nullptr;
        const int32_t inRun = Fonts.GetFontObjAt(i, Len, fo);
        const int32_t stop = std::min(end, i + std::max(inRun, 1));
        // A text stretch stays inside its font run and the line, and stops before the next object
        // character.
        const int32_t j = std::max(i + 1, std::min(stop, NextObjectChar(P, i + 1)));
        const int32_t n = j - i;
        TSize ext;
        int32_t fit = TextExtentFits(fontOn(P.Canvas, fo), std::u16string_view(BuffS).substr(size_t(i), size_t(n)), ext,
                                     width - used);
        textHeight = std::max(textHeight, ext.cy);
        if (fit > 0 && BrkAt(i + fit - 1) == twSoft && used + ext.cx + DashWidth(P.Canvas, i + fit - 1) > width)
            --fit;  // the hyphen drawn at a soft break must fit too
        count += fit;
        if (fit < n || fit == 0) break;
        used += ext.cx;
        i = j;
    }
    // Here the forced break is counted only if every character before it fitted.
    const int32_t result = count + (cut && count == rest ? 1 : 0);

    // Floats placed in the middle of the line go below it.
    const int32_t height = std::max(textHeight, P.ObjHeight);
    im->AdjustY(leftBefore, rightBefore, P.Y, height);
    // Floats placed for this line whose tops lie below the line's top are pushed down past the
    // line. With line Y 100, height 20 and a top at 110, the shift is 10. Lowest then includes
    // each new float's bottom.
    auto shiftFloats = [&](auto&& List, int Count) {
        int32_t shift = 0;
        for (int k = 0; k < Count; ++k) {
            TFloatingObj* o = List(k);
            if (std::find(P.NewFloats.begin(), P.NewFloats.end(), o) == P.NewFloats.end()) continue;
            const int32_t top = o->FloatYY - o->VSpaceT;
            if (top > P.Y) {
                if (top < P.Y + height) shift = P.Y + height - top;
                o->FloatYY += shift;
                o->DrawYY = o->FloatYY;
            }
            P.Lowest = std::max(P.Lowest, o->FloatYY - o->VSpaceT + o->TotalHeight());
        }
    };
    if (!P.NewFloats.empty()) {
        shiftFloats([this](int k) { return Images.Items(k); }, Images.Count());
        shiftFloats([this](int k) -> TFloatingObj* { return FormControls.GetItem(k); }, FormControls.Count());
    }
    return result;
}

int32_t TSection::ChooseBreak(LinePass& P, int32_t NN) {
    // Given NN fitting characters, returns the line length ending at a break opportunity, or 0
    // after adding a spacer.
    const int32_t p = P.LineStart + NN - 1, p1 = p + 1;
    const char16_t c = BuffS[size_t(p)], c1 = BuffS[size_t(p1)];
    // If the last fitting character allows a break, the line ends there, together with the spaces
    // that follow.
    if (((c == u' ' || isObjectChar(c) || IsWideChar(c)) && BrkAt(p) != twNo) || c == BrkCh)
        return SkipSpaces(p1) - P.LineStart;
    // If the next character is a breakable space, the line takes it and the following spaces.
    if (c1 == u' ' && BrkAt(p1) != twNo) return SkipSpaces(p1) - P.LineStart;
    // An object next, with a break allowed at p, leaves the line as it was fitted.
    if (isObjectChar(c1) && BrkAt(p) != twNo) return NN;
    // Back towards the line start for a place to break.
    for (int32_t k = p; k >= P.LineStart; --k) {
        const ThtTextWrap b = BrkAt(k);
        if (b == twNo) continue;
        const bool here = b == twSoft || b == twOptional || CanBreakAt(BuffS[size_t(k)]) ||
                          (k + 1 < Len && IsWideChar(BuffS[size_t(k + 1)]));
        if (!here) continue;
        // A break at the line start counts only on an object character, so a line is never left
        // empty; otherwise the backward search gives up.
        if (k > P.LineStart || isObjectChar(BuffS[size_t(k)])) return SkipSpaces(k + 1) - P.LineStart;
        break;
    }
    if (BreakWord) return NN;  // the word is cut where it stops fitting
    // A word longer than the line: lower down past the floats, or whole.
    int32_t e = p1;
    while (e < Len) {
        const char16_t ch = BuffS[size_t(e)];
        const ThtTextWrap b = BrkAt(e);
        if (IsHyphenLike(ch) || b == twSoft || b == twOptional) {
            ++e;
            break;
        }
        if ((isObjectChar(ch) || ch == BrkCh || ch == u' ' || IsWideChar(ch)) && b != twNo) break;
        ++e;
    }
    e = SkipSpaces(e);
    // A forced break right after the word joins this line.
    if (e < Len && BuffS[size_t(e)] == BrkCh) ++e;
    // While floats narrow this line and a wider place exists below, a spacer moves down and 0 asks
    // for a retry.
    if (const int32_t wider = P.IMgr->GetNextWiderY(P.Y); wider > P.Y) {
        AddSpacer(P, wider - P.Y);
        return 0;
    }
    TSize size;
    // Otherwise the whole word forms the line, and MaxWidth grows to hold it.
    FindTextSize(P.Canvas, P.LineStart, e - P.LineStart, true, size);
    P.MaxWidth = std::max(P.MaxWidth, size.cx);
    return e - P.LineStart;
}

void TSection::CompleteLine(LinePass& P, int32_t NN) {
    const int32_t s = P.LineStart, e = s + NN;
    const bool firstLine = s == 0;
    // A line of only object characters, forced breaks and the section's final space takes no font
    // height. A line holding just one forced break keeps the font height, so an empty line still
    // has height.
    bool objectsOnly = !(NN == 1 && BuffS[size_t(s)] == BrkCh);
    for (int32_t k = s; k < e && objectsOnly; ++k) {
        const char16_t c = BuffS[size_t(k)];
        objectsOnly = isObjectChar(c) || c == BrkCh || (k == Len - 1 && c == u' ');
    }
    int32_t lineHt = 0, descent = 0, before = 0, after = 0;
    if (!objectsOnly) {
        while (P.RunCursor + 1 < Fonts.Count() && Fonts.GetFont(P.RunCursor + 1)->Pos <= s) ++P.RunCursor;
        for (int r = P.RunCursor; r < Fonts.Count(); ++r) {
            const TFontObj* run = Fonts.GetFont(r);
            if (run->Pos >= e) break;
            const int32_t next = r + 1 < Fonts.Count() ? Fonts.GetFont(r + 1)->Pos : Len;
            // Runs that are empty, or that end at or before s, add no height.
            if (next <= run->Pos || next <= s) continue;  // no character of the line
            int32_t d = 0;
            lineHt = std::max(lineHt, run->GetHeight(d));
            descent = std::max(descent, d);
        }
        if (lineHt < LineHeight) {
            // LineHeight 24 over a font height of 18 puts 6 above the text.
            before = LineHeight - lineHt;  // the extra space goes above the text
        } else if (LineHeight >= 0) {
            // A line-height below the font's: half of the difference above, the rest below.
            before = (LineHeight - lineHt) / 2;
            // LineHeight 15 over 20 gives before -2 (division truncates toward zero) and after -3.
            // A negative LineHeight leaves both at 0.
            after = (LineHeight - lineHt) - before;
        }
    }
    // Inline objects of the line and their vertical alignment: the objects
    // from the line's start on, up to its end.
    for (int i = TObjectPositions::FirstFrom(Images, s); i < Images.Count(); ++i) {
        TFloatingObj* o = Images.Items(i);
        // The break treats the list as ordered by StartCurs, and stops at the first object at or
        // past the line end.
        if (o->StartCurs >= e) break;
        if (floats(o)) continue;
        o->DrawYY = P.Y;
        if (auto* image = dynamic_cast<TImageObj*>(o); image && image->MyFormControl)
            image->MyFormControl->DrawYY = P.Y;
        const int32_t h = o->TotalHeight();
        switch (o->VertAlign) {
        // A top-aligned object hangs down from the line top, so its excess height goes below.
        case aTop: after = std::max(after, h - lineHt); break;
        case aMiddle: {
            // With no text height, the height comes from the object's font.
            if (lineHt == 0) {
                if (const TFontObj* fo = Fonts.GetFontObjAt(o->StartCurs)) lineHt = fo->GetHeight(descent);
            }
            // Height 30 on a line of 20 gives 5 below and 5 above.
            const int32_t b = (h - lineHt) / 2;
            after = std::max(after, b);
            before = std::max(before, h - lineHt - b);
            break;
        }
        case aBaseline:
        // The object's bottom sits on the baseline: h 30, descent 4 and lineHt 20 give 14 above.
        case aBottom: before = std::max(before, h + descent - lineHt); break;
        default: break;
        }
    }
    for (int i = TObjectPositions::FirstFrom(FormControls, s); i < FormControls.Count(); ++i) {
        TFormControlObjBase* o = FormControls.GetItem(i);
        if (o->StartCurs >= e) break;
        if (floats(o)) continue;
        const int32_t h = o->TotalHeight();
        switch (o->VertAlign) {
        case aTop: after = std::max(after, h - lineHt); break;
        case aMiddle: {
            // Form controls centre their client height and add their vertical spacing separately.
            const int32_t b = (o->ClientHeight() - lineHt) / 2;
            after = std::max(after, b + o->VSpaceB);
            before = std::max(before, o->ClientHeight() + o->VSpaceT - lineHt - b);
            break;
        }
        case aBaseline: before = std::max(before, h + descent - lineHt); break;
        // Unlike images, a bottom-aligned form control adds no descent.
        case aBottom: before = std::max(before, h - lineHt); break;
        default: break;
        }
        // Copies leave the controls' DrawYY unchanged.
        if (!IsCopy()) o->DrawYY = P.Y;
    }

    auto line = std::make_unique<ThtLineRec>(this);
    line->Start = s;
    line->LineHt = lineHt;
    line->Ln = NN;
    line->Descent = descent;
    // A line ending at a soft break is marked, and the dash width is added to its width.
    line->Shy = BrkAt(e - 1) == twSoft;
    const int32_t left = P.IMgr->LeftIndent(P.Y) + (firstLine ? FirstLineIndent : 0);
    const int32_t right = P.IMgr->RightSide(P.Y);
    TSize size;
    FindTextSize(P.Canvas, s, NN, true, size);
    int32_t w = size.cx;
    if (line->Shy) w += DashWidth(P.Canvas, e - 1);
    TextWidth = std::max(TextWidth, w);
    // A line longer than its room starts at the left, whatever the
    // alignment, so that its start stays in view.
    const bool overflows = w > right - left;
    switch (Justify) {
    // Centred with left 10, right 210 and w 100, the text starts at (220 - 100) / 2 = 60, minus X.
    case ThtJustify::Centered: line->LineIndent = overflows ? left - P.X : (left + right - w) / 2 - P.X; break;
    case ThtJustify::Right: line->LineIndent = overflows ? left - P.X : right - P.X - w; break;
    case ThtJustify::FullJustify:
        line->LineIndent = left - P.X;
        // Neither the section's last line nor an overflowing line is stretched. Extra is spread
        // over the spaces and no-break spaces, leaving out the last character.
        if (e < Len && !overflows) {
            line->Extra = right - left - w;
            for (int32_t k = s; k < e - 1; ++k)
                if (BuffS[size_t(k)] == u' ' || BuffS[size_t(k)] == 0x00A0) ++line->Spaces;
        }
        break;
    default: line->LineIndent = left - P.X; break;
    }
    line->DrawWidth = right - left;
    // before is added to whatever SpaceBefore the new record already holds.
    line->SpaceBefore += before;
    line->SpaceAfter = after;
    // LineImgHt is never lower than the tallest inline object met while fitting.
    line->LineImgHt = std::max(lineHt + after + before, P.ObjHeight);
    // SectionHeight counts the record's full SpaceBefore, while Y advances by before only.
    SectionHeight += lineHt + after + line->SpaceBefore;
    P.Y += lineHt + after + before;
    Lines.Add(std::move(line));
    P.LineStart = e;
}
