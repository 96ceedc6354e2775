/*
 * Turns CSS length text and length values into whole pixels. SplitNumberAndUnit separates the
 * number from its unit, and LengthToPixels scales it by the unit, using the screen's pixels per
 * inch for the absolute units. The result is then truncated and saturated. IsValidSizeValue runs
 * the same split to decide whether a declaration is stored at all. ClampLength keeps integer
 * lengths in range but lets the sentinels through. The screen resolution can be fixed by a
 * process-wide setting that overrides the service's answer.
 */
#include "html/text/Lengths.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "html/text/HtmlServices.h"
#include "html/text/HtmlText.h"
#include "html/text/PropertyIndex.h"

using namespace htmltext;

namespace {
// Zero (or any value that is not positive) means no fixed resolution, so ScreenPixelsPerInch asks
// HtmlServices on every call.
int gPixelsPerInch = 0;
}

int ScreenPixelsPerInch() {
    if (gPixelsPerInch > 0) return gPixelsPerInch;
    return HtmlServices().ScreenPixelsPerInch();
}

int SetScreenPixelsPerInch(int Value) {
    const int old = gPixelsPerInch;
    gPixelsPerInch = Value;
    return old;
}

// scanFloat reports in used how many characters the number took, but may read an exponent. Cutting
// at an earlier "e" keeps that for the unit. With "12.5pt", used is 4, head is "12.5" and the unit
// is "pt".
bool SplitNumberAndUnit(std::u16string_view Str, double& Number, std::u16string& UnitText) {
    size_t used = 0;
    const auto whole = scanFloat(Str, used);
    if (!whole) return false;
    size_t pos = used;
    const size_t e = Str.find(u'e');
    if (e != std::u16string_view::npos && e < pos) pos = e;
    // The whole text is a number with no "e" inside it, so the value scanFloat read stands and the
    // unit is empty.
    if (pos >= Str.size()) {
        Number = *whole;
        UnitText.clear();
        return true;
    }
    // The prefix is parsed again on its own, since the scanned value may include an exponent that
    // now belongs to the unit.
    const auto head = toFloat(Str.substr(0, pos));
    if (!head) return false;
    Number = *head;
    UnitText = trim(Str.substr(pos));
    return true;
}

// With ppi 96, "10pt" gives 10*96/72 = 13.33, which becomes 13. "50%" with Base 400 gives 200. A
// bare "3" gives 3, or 3*Base when Relative.
int32_t LengthToPixels(std::u16string_view Str, bool Relative, int32_t Base, int32_t EmSize, int32_t ExSize,
                       int32_t Default) {
    double n;
    std::u16string unit;
    if (!SplitNumberAndUnit(Str, n, unit)) return Default;
    const long double v = n;
    const long double ppi = ScreenPixelsPerInch();
    long double px;
    if (unit.empty()) px = Relative ? v * Base : v;
    else if (unit == u"%") px = v * Base * 0.01L;
    else if (unit == u"in") px = v * ppi;
    else if (unit == u"cm") px = v * ppi * 0.3937007874015748L;
    else if (unit == u"mm") px = v * ppi * 0.03937007874015748L;
    else if (unit == u"pt") px = v * ppi / 72;
    else if (unit == u"px") px = v;
    else if (unit == u"pc") px = v * ppi / 6;
    else if (unit == u"em") px = v * EmSize;
    else if (unit == u"ex") px = v * ExSize;
    else return Default;
    // Truncation toward zero, saturated.
    const long double t = truncl(px);
    // A NaN result compares unequal to itself and gives Default. Infinities fall into the
    // saturation below.
    if (t != t) return Default;
    if (t >= MaxLengthPixels) return MaxLengthPixels;
    if (t <= -MaxLengthPixels) return -MaxLengthPixels;
    return int32_t(t);
}

namespace {
// The words a length property takes besides a length: the CSS-wide ones for
// all, then those of the property.
bool isKeywordOf(ThtPropertyIndex Index, std::u16string_view Word) {
    auto among = [&](std::initializer_list<std::u16string_view> Words) {
        return std::find(Words.begin(), Words.end(), Word) != Words.end();
    };
    // The CSS-wide keywords pass for every property index, including those without a case below.
    if (among({u"inherit", u"initial", u"unset", u"revert"})) return true;
    switch (Index) {
    case piWidth:
    case piHeight:
    case piMinWidth:
    case piMinHeight: return among({u"auto", u"min-content", u"max-content", u"fit-content"});
    case piMaxWidth:
    case piMaxHeight: return among({u"none", u"min-content", u"max-content", u"fit-content"});
    case BorderTopWidth:
    case BorderRightWidth:
    case BorderBottomWidth:
    case BorderLeftWidth: return among({u"thin", u"medium", u"thick"});
    case FontSize:
        return among({u"xx-small", u"x-small", u"small", u"medium", u"large", u"x-large", u"xx-large", u"xxx-large",
                      u"smaller", u"larger"});
    case LineHeight: return Word == u"normal";
    case MarginTop:
    case MarginRight:
    case MarginBottom:
    case MarginLeft: return Word == u"auto";
    default: return false;
    }
}
}  // namespace

// The text is trimmed and lower-cased first, so "AUTO" and " 10PX " are judged like "auto" and
// "10px". Empty text passes.
bool IsValidSizeValue(std::u16string_view Str, ThtPropertyIndex Index) {
    const std::u16string text = lower(trim(Str));
    if (text.empty()) return true;
    // No conversion reads a function (calc(), min(), max()): it would give
    // the property's default, so an earlier value stays instead.
    if (text.find(u'(') != std::u16string::npos) return false;
    // Text that cannot start a number is judged only as a keyword of the property.
    const char16_t first = text[0];
    if (first != u'+' && first != u'-' && first != u'.' && (first < u'0' || first > u'9'))
        return isKeywordOf(Index, text);
    double n;
    std::u16string unit;
    const bool margin = Index >= MarginTop && Index <= MarginLeft;
    // A negative number fails except on a margin. "-0" reads as minus zero, which is not less than
    // zero, so it passes.
    if (!SplitNumberAndUnit(text, n, unit) || (n < 0 && !margin)) return false;
    // This unit list is the one LengthToPixels converts, so any value accepted here converts to a
    // real length rather than the Default.
    for (const char16_t* known : {u"", u"%", u"in", u"cm", u"mm", u"pt", u"px", u"pc", u"em", u"ex"})
        if (unit == known) return true;
    return false;
}

int32_t ClampLength(int64_t Value) {
    if (Value == AutoSentinel || Value == NoValueSentinel || Value == DefaultParagraphSpace) return int32_t(Value);
    // 20'000'000 becomes 10'000'000, and -20'000'000 becomes -10'000'000.
    return int32_t(std::clamp<int64_t>(Value, -MaxLengthPixels, MaxLengthPixels));
}

int32_t LengthFromVariant(const ThtVariant& Value, bool Relative, int32_t Base, int32_t EmSize, int32_t ExSize,
                          int32_t Default) {
    if (VarIsStr(Value)) return LengthToPixels(VarStr(Value), Relative, Base, EmSize, ExSize, Default);
    // AutoSentinel falls through to Default, since ClampLength would pass it unchanged.
    if (VarIsOrdinal(Value) && VarInt(Value) != AutoSentinel) return ClampLength(VarInt(Value));
    return Default;
}

bool VarIsAuto(const ThtVariant& Value) { return VarIsOrdinal(Value) && VarInt(Value) == AutoSentinel; }
bool VarIsIntNull(const ThtVariant& Value) { return VarIsOrdinal(Value) && VarInt(Value) == NoValueSentinel; }
