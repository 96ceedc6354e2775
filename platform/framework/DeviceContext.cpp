/*
 * Keeps a drawing state S (pen, brush, font, colours, text alignment, justification, clip region
 * and coordinate mapping) and turns each drawing call into a call on the Draw*, CharAdvances,
 * FontMetrics and ReadPixel hooks, after normalizing rectangles, dropping empty ones and
 * saturating coordinates to int. SaveDC pushes copies of S onto a stack that RestoreDC unwinds,
 * and the restore, clip and mapping setters call StateChanged. Between BeginPath and EndPath,
 * lines and polygons collect figures in FPath instead of drawing, and one StrokePath, FillPath or
 * StrokeAndFillPath then consumes them. ExtTextOut spreads the justification extra over break
 * characters across consecutive chunks of one line, and measuring sees the same spread without
 * using it up. TClipGuard captures the clip region on construction and puts it back in its
 * destructor.
 */
#include "platform/framework/DeviceContext.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "platform/runtime/TCString.h"

namespace {

// Break characters are the plain space and the no-break space; only these receive justification
// extra.
bool isBreakChar(char16_t c) { return c == u' ' || c == 0x00A0; }

// Saturates a 64-bit value into int, e.g. INT_MAX + 5 gives INT_MAX, so sums of clamped
// coordinates never wrap.
int clampInt(long long v) { return int(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// v × num / den rounded to the nearest integer (ties away from zero), in 64
// bits: coordinates and extents are ints, so nothing here overflows.
long long mulDivRound(long long v, long long num, long long den) {
    // A zero denominator leaves v unscaled; the extent setters refuse zero, so mapping never
    // reaches this.
    if (den == 0) return v;
    const long long p = v * num;
    long long q = p / den;
    const long long r = p % den;
    // Rounds half away from zero. Example: 5 × 3 / 2: p = 15, q = 7, r = 1, and 2 ≥ 2 gives 8;
    // with v = −5, q = −7, r = −1 and the signs differ, so −8.
    if (2 * std::llabs(r) >= std::llabs(den)) q += ((p < 0) != (den < 0)) ? -1 : 1;
    return q;
}

// Limits that keep every sum of widths inside an int.
constexpr int kMaxCharExtra = 32767;
// Both the justification extra and the break count are capped at 1 << 24, which is 16777216.
constexpr int kMaxJustification = 1 << 24;

// Orders the corners so Left ≤ Right and Top ≤ Bottom, whichever way the caller passed them.
TRect normalized(int l, int t, int r, int b) {
    return TRect{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

}  // namespace

// Copies face, height, style, charset and pitch from the font object into a plain description that
// SelectFont can take.
TLogFont LogFontOf(const TFont& f) {
    TLogFont lf;
    lf.Face = f.Name();
    lf.Height = f.Height();
    lf.Style = f.Style();
    lf.Charset = f.Charset();
    lf.Pitch = f.Pitch();
    return lf;
}

// Example: 0x020000FF comes back as 0x0000FF, with the top byte dropped.
int32_t DeviceRGB(TColor c) {
    // Palette-relative colours carry 0x02 in the top byte; system colours keep theirs.
    if ((uint32_t(c) >> 24) == 0x02) return c & 0xFFFFFF;
    return ColorToRGB(c);
}

TDeviceContext::TDeviceContext() = default;
TDeviceContext::~TDeviceContext() = default;

// Builds the line only when FTrace is set: the op name, each argument after a space, then the text
// converted from UTF-16 and put in quotes.
void TDeviceContext::trace(const char* op, std::initializer_list<long long> args, const std::u16string_view* text) {
    if (!FTrace) return;
    std::string line = op;
    for (long long a : args) line += " " + std::to_string(a);
    if (text) line += " \"" + TCString::fromUtf16(*text).str() + "\"";
    Trace(line);
}

// ---- state

int TDeviceContext::SaveDC() {
    // Only S is copied. The path (FPath and its flags) lies outside S and is not saved. The
    // returned depth is the level to pass to RestoreDC.
    FSaved.push_back(S);
    trace("SaveDC", {});
    return int(FSaved.size());
}

bool TDeviceContext::RestoreDC(int level) {
    trace("RestoreDC", {level});
    const int n = int(FSaved.size());
    // A negative level counts back from the top. With three saves, −1 gives 3 and −3 gives 1.
    // Level k brings back the state of the k-th SaveDC and drops that save and every later one,
    // leaving k − 1 on the stack. Zero and any level out of range fail and change nothing.
    const int target = level < 0 ? n + level + 1 : level;
    if (level == 0 || target < 1 || target > n) return false;
    S = FSaved[size_t(target - 1)];
    FSaved.resize(size_t(target - 1));
    ++FGeneration;
    StateChanged();
    return true;
}

TLogPen TDeviceContext::SelectPen(const TLogPen& p) {
    trace("SelectPen", {p.Style, p.Width, p.Color});
    TLogPen old = S.Pen;
    S.Pen = p;
    // A negative pen width is stored as 0; the returned old pen is the one stored before, already
    // floored.
    if (S.Pen.Width < 0) S.Pen.Width = 0;
    return old;
}

TLogBrush TDeviceContext::SelectBrush(const TLogBrush& b) {
    trace("SelectBrush", {b.Style, b.Color});
    TLogBrush old = S.Brush;
    S.Brush = b;
    return old;
}

TLogFont TDeviceContext::SelectFont(const TLogFont& f) {
    if (FTrace)
        Trace("SelectFont \"" + f.Face + "\" " + std::to_string(f.Height) + " " + std::to_string(f.Style) + " " +
              std::to_string(f.Charset));
    ++FFontSelections;
    // The old font is moved out before the new one is copied in, so it can be handed back without
    // a second copy.
    TLogFont old = std::move(S.Font);
    S.Font = f;
    return old;
}

TColor TDeviceContext::SetTextColor(TColor c) {
    trace("SetTextColor", {c});
    return std::exchange(S.TextColor, c);
}
TColor TDeviceContext::SetBkColor(TColor c) {
    trace("SetBkColor", {c});
    return std::exchange(S.BkColor, c);
}
int TDeviceContext::SetBkMode(int mode) {
    trace("SetBkMode", {mode});
    // An unknown mode returns 0 and leaves the state alone; SetPolyFillMode and SetStretchBltMode
    // follow the same rule.
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    return std::exchange(S.BkMode, mode);
}
uint32_t TDeviceContext::SetTextAlign(uint32_t align) {
    trace("SetTextAlign", {align});
    return std::exchange(S.TextAlign, align);
}
int TDeviceContext::SetTextCharacterExtra(int extra) {
    trace("SetTextCharacterExtra", {extra});
    // The stored value is clamped to ±32767, and the previous, already clamped value is returned.
    return std::exchange(S.CharExtra, std::clamp(extra, -kMaxCharExtra, kMaxCharExtra));
}
int TDeviceContext::SetPolyFillMode(int mode) {
    trace("SetPolyFillMode", {mode});
    if (mode != ALTERNATE && mode != WINDING) return 0;
    return std::exchange(S.PolyFillMode, mode);
}

int TDeviceContext::SetStretchBltMode(int mode) {
    trace("SetStretchBltMode", {mode});
    if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
    return std::exchange(S.StretchMode, mode);
}

void TDeviceContext::SetTextJustification(int extra, int breakCount) {
    trace("SetTextJustification", {extra, breakCount});
    extra = std::clamp(extra, -kMaxJustification, kMaxJustification);
    // Only the upper bound is applied here; zero and negative counts are caught by the next test.
    breakCount = std::min(breakCount, kMaxJustification);
    // A zero extra or a count of zero or less switches justification off entirely, including any
    // spread left over from a line in progress.
    if (breakCount <= 0 || extra == 0) {
        S.JustExtra = S.JustBreaks = S.JustLeftExtra = S.JustLeftBreaks = 0;
        S.JustStarted = false;
        return;
    }
    // The same line drawn in further chunks keeps what is left of its spread;
    // whether the next output is that line, only its position tells.
    if (extra == S.JustExtra && breakCount == S.JustBreaks && S.JustLeftBreaks > 0) return;
    // A new spread starts whole. JustStarted stays false until the first justified output records
    // where the line ends.
    S.JustExtra = S.JustLeftExtra = extra;
    S.JustBreaks = S.JustLeftBreaks = breakCount;
    S.JustStarted = false;
}

// Turns the y of a text call into a baseline by the vertical alignment: baseline is taken as is,
// bottom subtracts the descent, and anything else (top) adds the ascent. Example: top alignment, y
// = 100, ascent 12 gives 112.
int TDeviceContext::baselineAt(int y, const TTextMetric& tm) const {
    switch (S.TextAlign & TA_VMASK) {
    case TA_BASELINE: return y;
    case TA_BOTTOM: return clampInt((long long)y - tm.Descent);
    default: return clampInt((long long)y + tm.Ascent);
    }
}

// Output continues the justified line when it starts at or right of where the last chunk ended and
// its baseline falls within that chunk's top-to-bottom span.
bool TDeviceContext::continuesLine(int x, int baseline) const {
    return x >= S.JustEndX && baseline >= S.JustTop && baseline <= S.JustBottom;
}

// Adds only the character extra, never justification; DrawText uses it. The check against
// text.size() keeps the pair lookup inside the text when adv holds more entries than there are
// units.
void TDeviceContext::ApplyCharExtra(std::u16string_view text, std::vector<int>& adv) const {
    for (size_t i = 0; i < adv.size(); ++i) {
        // The second unit of a pair is part of the character before it.
        const bool second = i > 0 && i <= text.size() && IsSurrogatePairAt(text, i - 1);
        adv[i] = std::max(adv[i] + (second ? 0 : S.CharExtra), 0);
    }
}

void TDeviceContext::ApplySpacing(std::u16string_view text, std::vector<int>& adv, int& leftExtra,
                                  int& leftBreaks) const {
    // leftExtra and leftBreaks are used up in place. ExtTextOut passes S's own fields so that
    // later chunks carry on with the rest, while measuring passes copies.
    if (S.CharExtra == 0 && leftBreaks <= 0) {
        // Nothing to add: only the widths' floor applies.
        for (size_t i = 0; i < adv.size() && i < text.size(); ++i) adv[i] = std::max(adv[i], 0);
        return;
    }
    for (size_t i = 0; i < adv.size() && i < text.size(); ++i) {
        const bool second = i > 0 && IsSurrogatePairAt(text, i - 1);
        int a = adv[i] + (second ? 0 : S.CharExtra);
        if (leftBreaks > 0 && isBreakChar(text[i])) {
            // The share of this space, rounded away from zero, so the last
            // space of the line takes what remains.
            const int share = leftExtra >= 0 ? (leftExtra + leftBreaks - 1) / leftBreaks
                                             : -((-leftExtra + leftBreaks - 1) / leftBreaks);
            a += share;
            leftExtra -= share;
            --leftBreaks;
        }
        adv[i] = std::max(a, 0);  // widths never shrink along the text
    }
}

// ---- shapes

TPoint TDeviceContext::MoveTo(int x, int y) {
    trace("MoveTo", {x, y});
    TPoint old = S.Pos;
    S.Pos = Point(x, y);
    // Inside a path, MoveTo starts a new open figure that holds only the new position.
    if (FPathOpen) FPath.push_back(Figure{{S.Pos}, false});
    return old;
}

void TDeviceContext::LineTo(int x, int y) {
    trace("LineTo", {x, y});
    if (FPathOpen) {
        // Starts a figure at the current position if there is none or the last one is closed.
        // Outside a path, the segment is drawn as a two-point polyline.
        if (FPath.empty() || FPath.back().Closed) FPath.push_back(Figure{{S.Pos}, false});
        FPath.back().Points.push_back(Point(x, y));
    } else {
        DrawPolyline({S.Pos, Point(x, y)});
    }
    // The current position moves to the end point whether the segment was drawn or recorded.
    S.Pos = Point(x, y);
}

void TDeviceContext::Polyline(const std::vector<TPoint>& pts) {
    trace("Polyline", {(long long)pts.size()});
    // Fewer than two points does nothing. A polyline in a path is a figure of its own and does not
    // move the current position; Polygon adds a closed one in the same way.
    if (pts.size() < 2) return;
    if (FPathOpen) {
        FPath.push_back(Figure{pts, false});
        return;
    }
    DrawPolyline(pts);
}

void TDeviceContext::Rectangle(int l, int t, int r, int b) {
    trace("Rectangle", {l, t, r, b});
    const TRect rc = normalized(l, t, r, b);
    // After normalization, a rectangle with zero width or height draws nothing.
    if (rc.Width() <= 0 || rc.Height() <= 0) return;
    DrawRectangle(rc);
}

void TDeviceContext::Ellipse(int l, int t, int r, int b) {
    trace("Ellipse", {l, t, r, b});
    const TRect rc = normalized(l, t, r, b);
    if (rc.Width() <= 0 || rc.Height() <= 0) return;
    DrawEllipse(rc);
}

void TDeviceContext::Polygon(const std::vector<TPoint>& pts) {
    trace("Polygon", {(long long)pts.size()});
    if (pts.size() < 2) return;
    if (FPathOpen) {
        FPath.push_back(Figure{pts, true});
        return;
    }
    DrawPolygon(pts);
}

void TDeviceContext::FillRect(const TRect& r, TColor c) {
    trace("FillRect", {r.Left, r.Top, r.Right, r.Bottom, c});
    // The rectangle is not normalized, so a reversed one counts as empty and nothing is filled.
    if (r.Width() <= 0 || r.Height() <= 0) return;
    DrawFill(r, DeviceRGB(c));
}

void TDeviceContext::FillRgn(const TRegion& rgn, TColor c) {
    const TRect b = rgn.Box();
    // The call is traced before the emptiness test, so empty fills still show in the trace.
    trace("FillRgn", {b.Left, b.Top, b.Right, b.Bottom, c});
    if (rgn.IsEmpty()) return;
    DrawRegion(rgn, DeviceRGB(c));
}

void TDeviceContext::DrawFocusRect(const TRect& r) {
    trace("DrawFocusRect", {r.Left, r.Top, r.Right, r.Bottom});
    if (r.Width() <= 0 || r.Height() <= 0) return;
    DrawFocus(r);
}

void TDeviceContext::SetPixel(int x, int y, TColor c) {
    trace("SetPixel", {x, y, c});
    DrawPixel(x, y, DeviceRGB(c));
}

// Reads straight through the hook, with no trace.
TColor TDeviceContext::GetPixel(int x, int y) { return ReadPixel(x, y); }

// ---- paths

void TDeviceContext::BeginPath() {
    trace("BeginPath", {});
    // Throws away any earlier figures, including a finished path that was never stroked or filled.
    FPath.clear();
    FPathOpen = true;
    FPathDone = false;
}
void TDeviceContext::CloseFigure() {
    trace("CloseFigure", {});
    if (FPathOpen && !FPath.empty()) FPath.back().Closed = true;
}
void TDeviceContext::EndPath() {
    trace("EndPath", {});
    // Only an open path can end; ending makes it available to exactly one stroke or fill call.
    if (!FPathOpen) return;
    FPathOpen = false;
    FPathDone = true;
}
void TDeviceContext::AbortPath() {
    trace("AbortPath", {});
    FPath.clear();
    FPathOpen = FPathDone = false;
}
bool TDeviceContext::StrokePath() {
    trace("StrokePath", {});
    // Fails unless EndPath has finished a path. The figures are consumed, so a second call returns
    // false.
    if (!FPathDone) return false;
    DrawPath(FPath, true, false);
    FPath.clear();
    FPathDone = false;
    return true;
}
bool TDeviceContext::FillPath() {
    trace("FillPath", {});
    if (!FPathDone) return false;
    DrawPath(FPath, false, true);
    FPath.clear();
    FPathDone = false;
    return true;
}
bool TDeviceContext::StrokeAndFillPath() {
    trace("StrokeAndFillPath", {});
    if (!FPathDone) return false;
    DrawPath(FPath, true, true);
    FPath.clear();
    FPathDone = false;
    return true;
}

// ---- text

bool TDeviceContext::ExtTextOut(int x, int y, uint32_t options, const TRect* rect, std::u16string_view text,
                                const int* dx) {
    if (FTrace) {
        const TRect r = rect ? *rect : TRect{};
        trace("ExtTextOut", {x, y, options, r.Left, r.Top, r.Right, r.Bottom}, &text);
    }
    const TTextMetric tm = FontMetrics();
    // With TA_UPDATECP the current position replaces x and y, and only X is advanced afterwards.
    if (S.TextAlign & TA_UPDATECP) {
        x = S.Pos.X;
        y = S.Pos.Y;
    }
    const int baseline = baselineAt(y, tm);
    std::vector<int> adv;
    // A caller's dx array wins: its widths are used as given, with no character extra and no
    // justification, and it must hold text.size() entries.
    const bool justified = !dx && S.JustBreaks > 0;
    if (dx) {
        adv.assign(dx, dx + text.size());
    } else {
        CharAdvances(text, adv);
        // Output that does not continue the spread's last one is a new line.
        if (S.JustStarted && !continuesLine(x, baseline)) {
            S.JustLeftExtra = S.JustExtra;
            S.JustLeftBreaks = S.JustBreaks;
        }
        // Passing S's fields lets this chunk use up part of the spread and leave the rest to the
        // next chunk of the same line.
        ApplySpacing(text, adv, S.JustLeftExtra, S.JustLeftBreaks);
    }
    long long total = 0;
    for (int a : adv) total += a;
    int x0 = x;
    // Example: x = 100 and a total width of 41. Right alignment starts at 59, and centre starts at
    // 100 − 20 = 80.
    switch (S.TextAlign & TA_HMASK) {
    case TA_RIGHT: x0 = clampInt(x - total); break;
    case TA_CENTER: x0 = clampInt(x - total / 2); break;
    default: break;
    }
    // Records this chunk's right edge and vertical span so that continuesLine can recognize the
    // next chunk of the line.
    if (justified) {
        S.JustStarted = true;
        S.JustEndX = clampInt(x0 + total);
        S.JustTop = clampInt((long long)baseline - tm.Ascent);
        S.JustBottom = clampInt((long long)baseline + tm.Descent);
    }
    // Each glyph's x is the running sum of the advances before it, saturated on its own.
    std::vector<int> xs(adv.size());
    long long pos = x0;
    for (size_t i = 0; i < adv.size(); ++i) {
        xs[i] = clampInt(pos);
        pos += adv[i];
    }
    const bool hasRect = rect && rect->Width() > 0 && rect->Height() > 0;
    TRect cell{x0, clampInt((long long)baseline - tm.Ascent), clampInt(x0 + total),
               clampInt((long long)baseline + tm.Descent)};
    const TRect* opaque = nullptr;
    // ETO_OPAQUE with a rectangle fills that rectangle, or nothing if it is empty, and does not
    // fall back to the background mode. Otherwise the OPAQUE background mode fills the text cell
    // when it has width.
    if ((options & ETO_OPAQUE) && rect) opaque = hasRect ? rect : nullptr;
    else if (S.BkMode == OPAQUE && total > 0) opaque = &cell;
    const TRect* clip = (options & ETO_CLIPPED) && rect ? rect : nullptr;
    // Text clipped to an empty rectangle draws nothing, yet the current position still advances
    // and the call returns true.
    if (clip && !hasRect) {
        // Clipped to nothing: nothing shows.
    } else if (!text.empty() || opaque) {
        DrawGlyphs(text, xs, baseline, clip, opaque);
    }
    if (S.TextAlign & TA_UPDATECP) S.Pos.X = clampInt(x0 + total);
    return true;
}

TSize TDeviceContext::GetTextExtentPoint(std::u16string_view text) {
    TSize size;
    // Passing 0 as the limit leaves the fit count unused.
    GetTextExtentExPoint(text, 0, nullptr, nullptr, size);
    return size;
}

bool TDeviceContext::GetTextExtentExPoint(std::u16string_view text, int maxExtent, int* fit, std::vector<int>* partial,
                                          TSize& size) {
    // Layout measures text by the thousand: the advances' room is reused,
    // unless a context measuring through another one is using it already.
    thread_local std::vector<int> spare;
    // Each thread has one spare buffer. A nested measurement, for example through another
    // context's hooks, finds it taken and uses a local vector instead.
    thread_local bool spareInUse = false;
    std::vector<int> own;
    const bool useSpare = !spareInUse;
    std::vector<int>& adv = useSpare ? spare : own;
    struct Release {
        bool active;
        ~Release() {
            // Frees the spare only when this call took it, on every exit from the function.
            if (active) spareInUse = false;
        }
    } release{useSpare};
    spareInUse = true;
    CharAdvances(text, adv);
    // Measuring uses nothing up: it sees the line's spread as the next output
    // from the current position would.
    int leftExtra = S.JustLeftExtra, leftBreaks = S.JustLeftBreaks;
    // Like ExtTextOut, this decides from the current position and font whether output there would
    // continue the justified line or start it afresh.
    if (S.JustStarted && !continuesLine(S.Pos.X, baselineAt(S.Pos.Y, FontMetrics()))) {
        leftExtra = S.JustExtra;
        leftBreaks = S.JustBreaks;
    }
    ApplySpacing(text, adv, leftExtra, leftBreaks);
    if (partial) partial->resize(adv.size());
    long long sum = 0;
    int n = 0;
    for (size_t i = 0; i < adv.size(); ++i) {
        // The running width saturates at INT_MAX, so partial widths and size.cx stay valid ints.
        sum = std::min<long long>(sum + adv[i], INT_MAX);
        if (partial) (*partial)[i] = int(sum);
        // Counts leading characters only and stops at the first that overflows. Example: advances
        // 5, 5, 5 with limit 12 give partials 5, 10, 15 and fit 2. A limit of zero or less gives
        // fit 0.
        if (maxExtent > 0 && sum <= maxExtent && n == int(i)) n = int(i) + 1;
    }
    if (fit) *fit = n;
    size.cx = int(sum);
    // The height is the font's height, whatever the text holds.
    size.cy = FontMetrics().Height;
    return true;
}

TTextMetric TDeviceContext::GetTextMetrics() { return FontMetrics(); }

int TDeviceContext::DrawText(std::u16string_view text, TRect& r, uint32_t format) {
    trace("DrawText", {r.Left, r.Top, r.Right, r.Bottom, format}, &text);
    const TTextMetric tm = FontMetrics();
    // A line height of at least 1 keeps the line stacking and centring meaningful for a
    // zero-height font.
    const int lineHeight = std::max(tm.Height, 1);
    // Widths here include character extra but never justification, matching what DrawGlyphs is
    // later given.
    auto widthOf = [&](std::u16string_view t) {
        std::vector<int> adv;
        CharAdvances(t, adv);
        ApplyCharExtra(t, adv);
        long long w = 0;
        for (int a : adv) w += a;
        return int(std::min<long long>(w, INT_MAX));
    };
    // Lines: hard breaks, then (with DT_WORDBREAK) words that fit the width.
    std::vector<std::u16string> lines;
    const int room = std::max(r.Width(), 0);
    auto addParagraph = [&](std::u16string_view para) {
        if (!(format & DT_WORDBREAK)) {
            lines.emplace_back(para);
            return;
        }
        std::u16string cur;
        size_t i = 0;
        bool any = false;
        // Splits only at U+0020. Each run of spaces becomes one space, trailing spaces are
        // dropped, and leading spaces become a single space. A word moves to a new line only when
        // the line already holds a word, so a word wider than the room stays whole and overflows.
        while (i < para.size()) {
            size_t j = i;
            while (j < para.size() && para[j] != u' ') ++j;
            std::u16string_view word = para.substr(i, j - i);
            std::u16string trial = cur;
            if (any) trial += u' ';
            trial += word;
            if (any && widthOf(trial) > room) {
                lines.push_back(cur);
                cur.assign(word);
            } else {
                cur = trial;
            }
            any = true;
            i = j;
            while (i < para.size() && para[i] == u' ') ++i;
        }
        lines.push_back(cur);
    };
    // Single-line mode removes CR and LF and never wraps, even with DT_WORDBREAK.
    if (format & DT_SINGLELINE) {
        std::u16string one;
        for (char16_t c : text)
            if (c != u'\r' && c != u'\n') one += c;
        lines.push_back(one);
    } else {
        size_t start = 0;
        for (size_t i = 0; i <= text.size(); ++i) {
            // CR, LF and CRLF each end a paragraph. A final paragraph is added only if text
            // follows the last break, so "a\n" gives one line while "a\n\n" gives two.
            if (i == text.size() || text[i] == u'\n' || text[i] == u'\r') {
                if (i < text.size() || start < text.size()) addParagraph(text.substr(start, i - start));
                if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n') ++i;
                start = i + 1;
            }
        }
        // Empty text still counts as one empty line, so the measured height is one line.
        if (lines.empty()) lines.emplace_back();
    }
    int widest = 0;
    for (const auto& l : lines) widest = std::max(widest, widthOf(l));
    const int height = clampInt((long long)lines.size() * lineHeight);
    // DT_CALCRECT only grows or shrinks Right and Bottom to fit the text, then returns the height
    // without drawing.
    if (format & DT_CALCRECT) {
        r.Right = clampInt((long long)r.Left + widest);
        r.Bottom = clampInt((long long)r.Top + height);
        return height;
    }
    long long y = r.Top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) y = r.Top + ((long long)r.Height() - lineHeight) / 2;
        else if (format & DT_BOTTOM) y = (long long)r.Bottom - lineHeight;
    }
    const TRect* clip = (format & DT_NOCLIP) ? nullptr : &r;
    // With clipping on, an empty box draws nothing yet still reports the height.
    if (clip && (r.Width() <= 0 || r.Height() <= 0)) return height;
    for (const auto& l : lines) {
        std::vector<int> adv;
        CharAdvances(l, adv);
        ApplyCharExtra(l, adv);
        long long w = 0;
        for (int a : adv) w += a;
        long long x = r.Left;
        // Centring uses the box width, so a line wider than the box starts left of r.Left.
        if (format & DT_CENTER) x = r.Left + (room - w) / 2;
        else if (format & DT_RIGHT) x = r.Right - w;
        std::vector<int> xs(adv.size());
        long long pos = x;
        for (size_t i = 0; i < adv.size(); ++i) {
            xs[i] = clampInt(pos);
            pos += adv[i];
        }
        TRect cell{clampInt(x), clampInt(y), clampInt(x + w), clampInt(y + lineHeight)};
        // The baseline sits one ascent below the line's top. Empty lines draw nothing, not even
        // the opaque cell.
        if (!l.empty()) DrawGlyphs(l, xs, clampInt(y + tm.Ascent), clip, S.BkMode == OPAQUE ? &cell : nullptr);
        y += lineHeight;
    }
    return height;
}

// ---- clipping

int TDeviceContext::GetClipRgn(TRegion& out) const {
    // Returns 0 when there is no clip region, and 1 after copying it into out. The region is in
    // device coordinates.
    if (!S.HasClip) return 0;
    out = S.Clip;
    return 1;
}

int TDeviceContext::SelectClipRgn(const TRegion* rgn) {
    if (FTrace) {
        const TRect b = rgn ? rgn->Box() : TRect{};
        trace("SelectClipRgn", {rgn ? 1 : 0, b.Left, b.Top, b.Right, b.Bottom});
    }
    // A null region removes clipping and reports SIMPLEREGION.
    if (!rgn) {
        S.HasClip = false;
        S.Clip = TRegion();
        StateChanged();
        return SIMPLEREGION;
    }
    S.HasClip = true;
    S.Clip = *rgn;
    StateChanged();
    return S.Clip.Kind();
}

TRegion TDeviceContext::SurfaceRegion() const {
    const TSize sz = SurfaceSize();
    return TRegion::Rect(0, 0, sz.cx, sz.cy);
}

int TDeviceContext::ExtSelectClipRgn(const TRegion* rgn, int mode) {
    trace("ExtSelectClipRgn", {rgn ? 1 : 0, mode});
    // RGN_COPY selects the region given, or clears clipping when it is null. Any other mode with a
    // null region also clears clipping.
    if (mode == RGN_COPY || !rgn) return SelectClipRgn(mode == RGN_COPY ? rgn : nullptr);
    // With no clip region, the combination starts from the whole surface, so RGN_DIFF cuts a hole
    // in the full surface.
    const TRegion current = S.HasClip ? S.Clip : SurfaceRegion();
    TRegion result;
    // When the combination fails, the current clip region stays as it was.
    if (result.Combine(current, *rgn, mode) == RGN_ERROR) return RGN_ERROR;
    S.HasClip = true;
    S.Clip = result;
    StateChanged();
    return S.Clip.Kind();
}

int TDeviceContext::ExcludeClipRect(int l, int t, int r, int b) {
    trace("ExcludeClipRect", {l, t, r, b});
    // The rectangle is mapped to device units because the clip region is kept in device
    // coordinates.
    const TRegion rect = TRegion::Rect(LPtoDP(normalized(l, t, r, b)));
    return ExtSelectClipRgn(&rect, RGN_DIFF);
}

int TDeviceContext::IntersectClipRect(int l, int t, int r, int b) {
    trace("IntersectClipRect", {l, t, r, b});
    const TRegion rect = TRegion::Rect(LPtoDP(normalized(l, t, r, b)));
    return ExtSelectClipRgn(&rect, RGN_AND);
}

TRect TDeviceContext::GetClipBox() const {
    TRegion area = SurfaceRegion();
    // The box of the surface, intersected with any clip region, is converted back to logical
    // units.
    if (S.HasClip) area.Combine(area, S.Clip, RGN_AND);
    return DPtoLP(area.Box());
}

bool TDeviceContext::RectVisible(const TRect& r) const {
    const TRect d = LPtoDP(normalized(r.Left, r.Top, r.Right, r.Bottom));
    TRegion area = SurfaceRegion();
    if (S.HasClip) area.Combine(area, S.Clip, RGN_AND);
    return area.RectIn(d);
}

// ---- mapping

int TDeviceContext::SetMapMode(int mode) {
    trace("SetMapMode", {mode});
    // Only these two modes are accepted; others return 0. MM_TEXT resets both extents to 1:1 but
    // keeps both origins.
    if (mode != MM_TEXT && mode != MM_ANISOTROPIC) return 0;
    const int old = S.MapMode;
    S.MapMode = mode;
    if (mode == MM_TEXT) S.WindowExt = S.ViewportExt = TSize{1, 1};
    StateChanged();
    return old;
}
TSize TDeviceContext::SetWindowExt(int cx, int cy) {
    trace("SetWindowExt", {cx, cy});
    const TSize old = S.WindowExt;
    // Zero extents would divide by zero; the classic interface refuses them too.
    if (S.MapMode != MM_ANISOTROPIC || cx == 0 || cy == 0) return old;
    S.WindowExt = TSize{cx, cy};
    StateChanged();
    return old;
}
TSize TDeviceContext::SetViewportExt(int cx, int cy) {
    trace("SetViewportExt", {cx, cy});
    const TSize old = S.ViewportExt;
    if (S.MapMode != MM_ANISOTROPIC || cx == 0 || cy == 0) return old;
    S.ViewportExt = TSize{cx, cy};
    StateChanged();
    return old;
}
TPoint TDeviceContext::SetWindowOrg(int x, int y) {
    trace("SetWindowOrg", {x, y});
    const TPoint old = S.WindowOrg;
    S.WindowOrg = Point(x, y);
    StateChanged();
    return old;
}
TPoint TDeviceContext::SetViewportOrg(int x, int y) {
    trace("SetViewportOrg", {x, y});
    const TPoint old = S.ViewportOrg;
    S.ViewportOrg = Point(x, y);
    StateChanged();
    return old;
}
// device = (logical − window origin) × viewport extent ÷ window extent + viewport origin, rounded.
// Example: extents 50 over 100 with zero origins map 7 to 3.5, which rounds to 4.
TPoint TDeviceContext::LPtoDP(TPoint p) const {
    return Point(
        clampInt(mulDivRound((long long)p.X - S.WindowOrg.X, S.ViewportExt.cx, S.WindowExt.cx) + S.ViewportOrg.X),
        clampInt(mulDivRound((long long)p.Y - S.WindowOrg.Y, S.ViewportExt.cy, S.WindowExt.cy) + S.ViewportOrg.Y));
}
TPoint TDeviceContext::DPtoLP(TPoint p) const {
    return Point(
        clampInt(mulDivRound((long long)p.X - S.ViewportOrg.X, S.WindowExt.cx, S.ViewportExt.cx) + S.WindowOrg.X),
        clampInt(mulDivRound((long long)p.Y - S.ViewportOrg.Y, S.WindowExt.cy, S.ViewportExt.cy) + S.WindowOrg.Y));
}
TRect TDeviceContext::LPtoDP(const TRect& r) const {
    const TPoint a = LPtoDP(Point(r.Left, r.Top)), b = LPtoDP(Point(r.Right, r.Bottom));
    // A negative extent flips an axis, so the mapped corners are reordered.
    return normalized(a.X, a.Y, b.X, b.Y);
}
TRect TDeviceContext::DPtoLP(const TRect& r) const {
    const TPoint a = DPtoLP(Point(r.Left, r.Top)), b = DPtoLP(Point(r.Right, r.Bottom));
    return normalized(a.X, a.Y, b.X, b.Y);
}

// ---- bit transfers

bool TDeviceContext::BitBlt(int x, int y, int w, int h, const TBitmap* src, int sx, int sy, uint32_t rop) {
    trace("BitBlt", {x, y, w, h, sx, sy, rop});
    // The source is taken at the same size as the destination. Negative sizes fail instead of
    // flipping, unlike PatBlt.
    if (!src || src->Empty() || w <= 0 || h <= 0) return false;
    return DrawBits(TRect{x, y, clampInt((long long)x + w), clampInt((long long)y + h)}, src,
                    TRect{sx, sy, clampInt((long long)sx + w), clampInt((long long)sy + h)}, rop);
}

bool TDeviceContext::StretchBlt(int x, int y, int w, int h, const TBitmap* src, int sx, int sy, int sw, int sh,
                                uint32_t rop) {
    trace("StretchBlt", {x, y, w, h, sx, sy, sw, sh, rop});
    if (!src || src->Empty() || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return false;
    return DrawBits(TRect{x, y, clampInt((long long)x + w), clampInt((long long)y + h)}, src,
                    TRect{sx, sy, clampInt((long long)sx + sw), clampInt((long long)sy + sh)}, rop);
}

bool TDeviceContext::PatBlt(int x, int y, int w, int h, uint32_t rop) {
    trace("PatBlt", {x, y, w, h, rop});
    // PatBlt normalizes its rectangle, so a negative size paints left or up. Example: x = 10, w =
    // −4 covers 6 to 10.
    const TRect r = normalized(x, y, clampInt((long long)x + w), clampInt((long long)y + h));
    if (r.Width() <= 0 || r.Height() <= 0) return false;
    return DrawPattern(r, rop);
}

void TDeviceContext::StretchDrawMasked(const TRect& dest, const TBitmap* bmp, const TBitmap* mask) {
    trace("StretchDrawMasked", {dest.Left, dest.Top, dest.Right, dest.Bottom});
    if (!bmp || bmp->Empty() || dest.Width() <= 0 || dest.Height() <= 0) return;
    // Monochrome targets skip masked drawing silently.
    if (IsMonochrome()) return;
    DrawMasked(dest, bmp, mask);
}

int TDeviceContext::GetDeviceCaps(int index) const {
    switch (index) {
    case HORZRES: return FCaps.HorzRes;
    case VERTRES: return FCaps.VertRes;
    case BITSPIXEL: return FCaps.BitsPixel;
    case PLANES: return FCaps.Planes;
    case NUMCOLORS: return FCaps.NumColors;
    case LOGPIXELSX: return FCaps.LogPixelsX;
    case LOGPIXELSY: return FCaps.LogPixelsY;
    case PHYSICALWIDTH: return FCaps.PhysicalWidth;
    case PHYSICALHEIGHT: return FCaps.PhysicalHeight;
    case PHYSICALOFFSETX: return FCaps.PhysicalOffsetX;
    case PHYSICALOFFSETY: return FCaps.PhysicalOffsetY;
    // Any index not listed returns 0.
    default: return 0;
    }
}

// ---- guards

TClipGuard::TClipGuard(TDeviceContext* dc) : FDc(dc) {
    // Records whether a clip region existed and copies it. The destructor then selects that copy
    // again, or clears clipping when there was none.
    if (FDc) FHad = FDc->GetClipRgn(FSaved) == 1;
}
TClipGuard::~TClipGuard() {
    if (FDc) FDc->SelectClipRgn(FHad ? &FSaved : nullptr);
}
