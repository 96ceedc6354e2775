/*
 * Turns an element's box properties into pixel arrays for layout, and shares equal arrays among
 * boxes. GetVMarginArrayDefBorder copies the properties over the margin indices, resolving border
 * colours and styles first. ConvertMargins, and later ConvertVerticalMargins, then run
 * ConvertMarginProperty on each index. A LengthConversionRec supplies the percentage bases and
 * font sizes, and collects the count of auto values and the margins set from the default paragraph
 * space. The min/max and box-sizing routines then adjust the converted widths and heights. Value
 * arrays and pixel arrays go through process-wide pools keyed by a hash, and a small per-thread
 * cache lets repeated pixel arrays skip the pool. ThtSharedMarginArray copies a pooled array
 * before it is written.
 */
#include "html/text/Margins.h"

#include <algorithm>
#include <functional>

#include "html/text/HtmlColors.h"
#include "html/text/Lengths.h"
#include "html/text/Properties.h"
#include "html/text/SharedValues.h"
#include "html/text/StyleTypes.h"

namespace {

// An integer value of a length index, within the length range.
int32_t asLength(const ThtVariant& v) { return ClampLength(VarInt(v)); }

// A size less its paddings and borders, summed wide and kept within the
// length range whatever the array held.
int32_t sizeLess(int32_t size, int32_t a, int32_t b, int32_t c, int32_t d) {
    // The sum is taken in 64 bits so extreme entries cannot overflow. A size of 100 less paddings
    // 10 and 10 and borders 2 and 2 gives 76.
    const int64_t v = int64_t(size) - a - b - c - d;
    return int32_t(std::clamp<int64_t>(v, -MaxLengthPixels, MaxLengthPixels));
}

// "thin", "medium", "thick"; 0 for other words.
int32_t borderKeywordWidth(const std::u16string& s) {
    // Zero marks a word that is not a keyword, and callers then parse the text as a length.
    if (s == u"thin") return 2;
    if (s == u"medium") return 4;
    if (s == u"thick") return 6;
    return 0;
}

// An integer that holds a colour (not a sentinel): RGB, clNone or a system colour.
bool isColorValue(const ThtVariant& v) {
    if (!VarIsOrdinal(v)) return false;
    const uint32_t c = uint32_t(VarInt(v));
    // A negative integer counts only when its top byte is 0xFF and the next two bytes are zero;
    // the low byte is free. Every other negative value fails.
    return VarInt(v) >= 0 || (c & 0xFFFFFF00u) == 0xFF000000u;
}

bool styleIsNone(const ThtVMarginArray& VM, int widthIndex) {
    // This assumes each border style index lies eight after its width index in the property
    // enumeration.
    const ThtVariant& s = VM[widthIndex + 8];
    return VarIsOrdinal(s) && VarInt(s) == bssNone;
}

}  // namespace

// The indices are walked in ascending order over the whole margin range, and every entry of MArray
// is written.
void TProperties::GetVMarginArrayDefBorder(ThtVMarginArray& MArray, const ThtVariant& ADefColor) const {
    for (int i = LowMarginIndex; i <= HighMarginIndex; ++i) {
        const ThtVariant& v = Props[size_t(i)];
        if (i >= BorderTopColor && i <= BorderLeftColor) {
            TColor c;
            // A border colour that is neither a colour integer, nor colour text, nor currentColor
            // takes ADefColor.
            if (isColorValue(v)) MArray[i] = v;
            else if (VarIsStr(v) && TryTextToColor(VarStr(v), false, c)) MArray[i] = int64_t(c);
            else if (VarIsText(v, u"currentColor")) MArray[i] = Props[Color];
            else MArray[i] = ADefColor;
        } else if (i >= BorderTopStyle && i <= BorderLeftStyle) {
            // The style starts from what MArray already holds at this index, or bssNone when that
            // entry is not an integer. A style keyword the property parses replaces it.
            ThtBorderStyle s = ThtBorderStyle(VarInt(MArray[i], bssNone));
            ThtBorderStyle named;
            if (GetBorderStyle(ThtPropertyIndex(i), named)) s = named;
            MArray[i] = int64_t(s);
        } else {
            // Widths, sizes, margins and paddings are copied as stored, text or integer, for
            // ConvertMarginProperty to read.
            MArray[i] = v;
        }
    }
}

// The element's own colour is the default for borders without a colour.
void TProperties::GetVMarginArray(ThtVMarginArray& MArray) const { GetVMarginArrayDefBorder(MArray, Props[Color]); }

void InitLengthConversion(int32_t BaseWidth, int32_t BaseHeight, int32_t EmSize, int32_t ExSize, int32_t BorderWidth,
                          LengthConversionRec& Rec) {
    // Resetting the whole record also zeroes AutoCount and empties DefaultSpaceIndexes, so counts
    // never carry over from another box.
    Rec = LengthConversionRec{};
    Rec.BaseWidth = BaseWidth;
    Rec.BaseHeight = BaseHeight;
    Rec.EmSize = EmSize;
    Rec.ExSize = ExSize;
    Rec.BorderWidth = BorderWidth;
}

int32_t PercentBase(ThtPropertyIndex Index, const LengthConversionRec& Rec) {
    switch (Index) {
    case piMinHeight:
    case piMaxHeight:
    case MarginTop:
    case MarginBottom:
    case PaddingTop:
    case PaddingBottom:
    case BorderTopWidth:
    case BorderBottomWidth:
    case piHeight:
    case piTop:
    case piBottom:
    // Vertical quantities take percentages of the base height; every other index, including the
    // left and right ones, takes the base width.
    case LineHeight: return Rec.BaseHeight;
    default: return Rec.BaseWidth;
    }
}

// The text lambda converts with Relative false, so a bare number is pixels, never a multiple of
// the base.
void ConvertMarginProperty(ThtPropertyIndex I, const ThtVMarginArray& VM, LengthConversionRec& Rec, ThtMarginArray& M) {
    const ThtVariant& V = VM[I];
    auto text = [&](int32_t base, int32_t def) {
        return LengthToPixels(VarStr(V), false, base, Rec.EmSize, Rec.ExSize, def);
    };
    // The integer rule shared by most indices: AutoSentinel gives autoValue.
    auto integer = [&](int32_t autoValue) { return VarIsAuto(V) ? autoValue : asLength(V); };
    switch (I) {
    case BackgroundColor:
    case BorderTopColor:
    case BorderRightColor:
    case BorderBottomColor:
    // An empty or null colour gives clNone; any other value is read as an integer, with clNone
    // when it is none.
    case BorderLeftColor: M[I] = (VarIsEmpty(V) || VarIsNull(V)) ? clNone : TColor(VarToInt(V, clNone)); break;
    case BorderTopWidth:
    case BorderRightWidth:
    case BorderBottomWidth:
    case BorderLeftWidth:
        // A side whose style is none has no border, whatever width was set.
        if (styleIsNone(VM, I)) {
            M[I] = 0;
        } else if (VarIsStr(V)) {
            const int32_t k = borderKeywordWidth(VarStr(V));
            // An unparsable width takes Rec.BorderWidth, the default width of a visible border.
            M[I] = k ? k : text(PercentBase(I, Rec), Rec.BorderWidth);
        } else if (VarIsOrdinal(V)) {
            // A value that is neither text nor integer leaves M[I] as it was.
            M[I] = integer(Rec.BorderWidth);
        }
        break;
    case piMaxWidth:
    case piMaxHeight:
        // A limit of zero holds; none, auto, an unset value and a percentage
        // of an unknown base are no limit.
        M[I] = VarIsStr(V)                        ? text(PercentBase(I, Rec), NoValueSentinel)
               : VarIsOrdinal(V) && !VarIsAuto(V) ? asLength(V)
                                                  : NoValueSentinel;
        // Here "50%" with a base height of 0 converts to 0; that means no limit rather than a
        // limit of zero.
        if (M[I] == 0 && VarIsStr(V) && VarStr(V).find(u'%') != std::u16string::npos && PercentBase(I, Rec) <= 0)
            M[I] = NoValueSentinel;
        else if (I == piMaxHeight && M[I] > 0 && VarIsStr(V) && VarStr(V).find(u'%') != std::u16string::npos)
            M[I] = sizeLess(M[I], M[PaddingTop], M[PaddingBottom], M[BorderTopWidth], M[BorderBottomWidth]);
        break;
    case piMinHeight:
    case piHeight:
        if (VarIsStr(V)) {
            M[I] = text(PercentBase(I, Rec), 0);
            // Height "50%" with base 400, paddings 10 and 10 and borders 2 and 2 gives 200 - 24 =
            // 176.
            if (VarStr(V).find(u'%') != std::u16string::npos)
                M[I] = sizeLess(M[I], M[PaddingTop], M[PaddingBottom], M[BorderTopWidth], M[BorderBottomWidth]);
        } else {
            M[I] = VarIsOrdinal(V) ? integer(0) : 0;
        }
        break;
    case piMinWidth:
        M[I] = VarIsStr(V) ? text(Rec.BaseWidth, NoValueSentinel) : VarIsOrdinal(V) ? integer(0) : 0;
        break;
    case BoxSizing: {
        ThtBoxSizing b = ContentBox;
        // Text that is not a box-sizing keyword stores 0.
        M[I] = ParseBoxSizingKeyword(VarToText(V), b) ? b : 0;
        break;
    }
    case MarginTop:
    case MarginBottom:
        if (VarIsStr(V)) {
            M[I] = text(Rec.BaseHeight, 0);
        } else if (VarIsOrdinal(V)) {
            // DefaultParagraphSpace becomes 14 pixels, and the index is recorded so later code can
            // tell this margin from one set explicitly.
            if (VarInt(V) == DefaultParagraphSpace) {
                M[I] = 14;
                Rec.DefaultSpaceIndexes.Include(I);
            } else {
                M[I] = integer(0);
            }
        } else {
            M[I] = 0;
        }
        break;
    case MarginRight:
    case MarginLeft:
        // Only the text "auto" counts here. An integer AutoSentinel becomes 0 through integer(0)
        // and is not counted.
        if (VarIsText(V, u"auto")) {
            M[I] = NoValueSentinel;
            ++Rec.AutoCount;
        } else {
            M[I] = VarIsStr(V) ? text(Rec.BaseWidth, 0) : VarIsOrdinal(V) ? integer(0) : 0;
        }
        break;
    case PaddingTop:
    case PaddingRight:
    case PaddingBottom:
    case PaddingLeft:
    case BorderSpacingHorz:
    case BorderSpacingVert: M[I] = VarIsStr(V) ? text(PercentBase(I, Rec), 0) : VarIsOrdinal(V) ? integer(0) : 0; break;
    case piWidth:
        M[I] = VarIsStr(V)       ? text(Rec.BaseWidth, NoValueSentinel)
               : VarIsOrdinal(V) ? integer(NoValueSentinel)
                                 : NoValueSentinel;
        // An auto width, unparsable text and an unset width all end as NoValueSentinel, and each
        // is counted once.
        if (M[I] == NoValueSentinel) ++Rec.AutoCount;
        break;
    case piTop:
    case piRight:
    case piBottom:
    case piLeft:
        M[I] = VarIsStr(V)       ? text(PercentBase(I, Rec), NoValueSentinel)
               : VarIsOrdinal(V) ? integer(NoValueSentinel)
                                 : NoValueSentinel;
        break;
    default:  // background words and border styles
        M[I] = VarIsStr(V) ? text(PercentBase(I, Rec), 0) : VarIsOrdinal(V) ? integer(0) : 0;
        break;
    }
}

// The top and bottom margins are skipped; ConvertVerticalMargins handles them with the caller's
// own record. For a width and both side margins all auto, the answer is 3.
int32_t ConvertMargins(const ThtVMarginArray& VM, int32_t BaseWidth, int32_t BaseHeight, int32_t EmSize, int32_t ExSize,
                       int32_t BorderWidth, ThtMarginArray& M) {
    LengthConversionRec rec;
    InitLengthConversion(BaseWidth, BaseHeight, EmSize, ExSize, BorderWidth, rec);
    for (int i = LowMarginIndex; i <= HighMarginIndex; ++i)
        if (i != MarginTop && i != MarginBottom) ConvertMarginProperty(ThtPropertyIndex(i), VM, rec, M);
    return rec.AutoCount;
}

void ConvertVerticalMargins(const ThtVMarginArray& VM, LengthConversionRec& Rec, ThtMarginArray& M) {
    ConvertMarginProperty(MarginTop, VM, Rec, M);
    ConvertMarginProperty(MarginBottom, VM, Rec, M);
    // Min-height is converted a second time after the first pass has filled in the paddings and
    // borders it subtracts.
    ConvertMarginProperty(piMinHeight, VM, Rec, M);
}

void ConvertCellPaddings(const ThtVMarginArray& VM, int32_t EmSize, int32_t ExSize, ThtMarginArray& M) {
    for (int i = PaddingTop; i <= PaddingLeft; ++i) {
        const ThtVariant& V = VM[i];
        // A base of -100 makes a percentage come out negated: "10%" gives -10, which the cell code
        // can tell from pixels.
        if (VarIsStr(V)) M[i] = LengthToPixels(VarStr(V), false, -100, EmSize, ExSize, 0);
        else if (VarIsOrdinal(V) && !VarIsAuto(V)) M[i] = asLength(V);
        else M[i] = -1;
    }
}

// Indices outside the sizes, margins and border widths are left as they were in M.
void ConvertObjectMargins(const ThtVMarginArray& VM, int32_t Base, int32_t EmSize, int32_t ExSize, ThtMarginArray& M) {
    auto length = [&](const ThtVariant& V, int32_t def) {
        return LengthToPixels(VarStr(V), false, Base, EmSize, ExSize, def);
    };
    for (int i = LowMarginIndex; i <= HighMarginIndex; ++i) {
        const ThtVariant& V = VM[i];
        // The first range relies on the enumeration placing the min and max sizes contiguously
        // between piMinHeight and piMaxWidth.
        if ((i >= piMinHeight && i <= piMaxWidth) || (i >= MarginTop && i <= MarginLeft)) {
            M[i] = VarIsStr(V) ? length(V, 0) : (VarIsOrdinal(V) && !VarIsAuto(V)) ? asLength(V) : AutoSentinel;
        } else if (i >= BorderTopWidth && i <= BorderLeftWidth) {
            if (styleIsNone(VM, i)) {
                M[i] = 0;
            } else if (VarIsStr(V)) {
                const int32_t k = borderKeywordWidth(VarStr(V));
                // An unparsable border width, or an auto one below, defaults to 4, the same as
                // "medium".
                M[i] = k ? k : length(V, 4);
            } else if (VarIsOrdinal(V)) {
                M[i] = VarIsAuto(V) ? 4 : asLength(V);
            }
        } else if (i == piWidth || i == piHeight) {
            // Width or height text that cannot be read gives NoValueSentinel, unlike auto, which
            // gives AutoSentinel.
            M[i] = VarIsStr(V)                          ? length(V, NoValueSentinel)
                   : (VarIsOrdinal(V) && !VarIsAuto(V)) ? asLength(V)
                                                        : AutoSentinel;
        }
    }
}

void SubtractPaddingAndBorder(ThtMarginArray& M) {
    // Negative values, the sentinels among them, mean no definite size and are left alone.
    if (M[piWidth] >= 0)
        M[piWidth] = sizeLess(M[piWidth], M[BorderLeftWidth], M[PaddingLeft], M[PaddingRight], M[BorderRightWidth]);
    if (M[piHeight] >= 0)
        M[piHeight] = sizeLess(M[piHeight], M[BorderTopWidth], M[PaddingTop], M[PaddingBottom], M[BorderBottomWidth]);
}

// A max limit applies when it is zero or more, and a min limit only when it is positive. The min
// is applied last, so it wins: width 500 with max 300 and min 400 ends at 400.
void ApplyMinMaxAndBoxSizing(ThtMarginArray& M, bool AlwaysSubtract) {
    // With AlwaysSubtract, the min and max limits are skipped entirely and only the paddings and
    // borders are subtracted.
    if (AlwaysSubtract) {
        SubtractPaddingAndBorder(M);
        return;
    }
    if (M[piWidth] >= 0) {
        if (M[piMaxWidth] >= 0 && M[piWidth] > M[piMaxWidth]) M[piWidth] = M[piMaxWidth];
        if (M[piMinWidth] > 0 && M[piWidth] < M[piMinWidth]) M[piWidth] = M[piMinWidth];
    }
    if (M[piHeight] >= 0) {
        if (M[piMaxHeight] >= 0 && M[piHeight] > M[piMaxHeight]) M[piHeight] = M[piMaxHeight];
        if (M[piMinHeight] > 0 && M[piHeight] < M[piMinHeight]) M[piHeight] = M[piMinHeight];
    }
    if (M[BoxSizing] == BorderBox) SubtractPaddingAndBorder(M);
}

// The limits also narrow the caller's MaxWidth and raise its MinWidth, so the measured range
// agrees with the clamped width.
void ClampWidthToMinMax(ThtMarginArray& M, int32_t& MinWidth, int32_t& MaxWidth, bool Skip) {
    if (Skip) return;
    if (M[piMaxWidth] >= 0) {
        if (M[piWidth] > M[piMaxWidth]) M[piWidth] = M[piMaxWidth];
        if (MaxWidth > M[piMaxWidth]) MaxWidth = M[piMaxWidth];
    }
    if (M[piMinWidth] > 0) {
        if (M[piWidth] < M[piMinWidth]) M[piWidth] = M[piMinWidth];
        if (MinWidth < M[piMinWidth]) MinWidth = M[piMinWidth];
    }
}

// ---- shared box values

namespace {

size_t hashOfValues(const ThtVMarginArray& A) {
    size_t h = 0;
    // Every slot takes part in the hash, so arrays that differ in any value rarely share a bucket.
    for (const ThtVariant& v : A.a) h = MixHash(h, HashOfVariant(v));
    return h;
}

TSharedValuePool<ThtVMarginArray>& sharedArrays() {
    // The pool is created once and never freed.
    static auto* arrays = new TSharedValuePool<ThtVMarginArray>;  // outlives every box, whatever the order of exit
    return *arrays;
}

std::shared_ptr<ThtVMarginArray> sharedArrayOf(const ThtVMarginArray& Values) {
    // The pool gets the hash, an equality test over every slot and a maker for a new copy, and
    // answers an array equal to Values.
    return sharedArrays().Share(
        hashOfValues(Values), Values, [](const ThtVMarginArray& A, const ThtVMarginArray& B) { return A.a == B.a; },
        [](const ThtVMarginArray& V) { return std::make_shared<ThtVMarginArray>(V); });
}

size_t hashOfValues(const ThtMarginArray& A) {
    size_t h = 0;
    // The values are hashed as unsigned 32-bit patterns, so a negative length does not sign-extend
    // into the hash.
    for (int32_t v : A.a) h = MixHash(h, size_t(uint32_t(v)));
    return h;
}

TSharedValuePool<ThtMarginArray>& sharedPixelArrays() {
    static auto* arrays = new TSharedValuePool<ThtMarginArray>;  // outlives every box, whatever the order of exit
    return *arrays;
}

// Blocks next to each other mostly have the same values: the arrays shared
// last are tried before the pool (no hashing, no lock).
constexpr size_t RecentPixelArrays = 4;
// Each thread has its own cache, so reading and replacing it needs no lock.
thread_local std::shared_ptr<ThtMarginArray> recentPixelArrays[RecentPixelArrays];
thread_local size_t nextRecentPixelArray = 0;

std::shared_ptr<ThtMarginArray> sharedPixelArrayOf(const ThtMarginArray& Values) {
    // A hit answers the cached array itself, the same object the pool handed out before.
    for (const std::shared_ptr<ThtMarginArray>& r : recentPixelArrays)
        if (r && r->a == Values.a) return r;
    std::shared_ptr<ThtMarginArray> shared = sharedPixelArrays().Share(
        hashOfValues(Values), Values, [](const ThtMarginArray& A, const ThtMarginArray& B) { return A.a == B.a; },
        [](const ThtMarginArray& V) { return std::make_shared<ThtMarginArray>(V); });
    // The slots are replaced in turn (0, 1, 2, 3, 0, ...), so the oldest entry leaves first.
    recentPixelArrays[nextRecentPixelArray++ % RecentPixelArrays] = shared;
    return shared;
}

}  // namespace

ThtSharedMarginArray::ThtSharedMarginArray() {
    // Every default-built array starts on one shared all-zero array. FOwn is false, so the first
    // Edit copies it.
    static const std::shared_ptr<ThtMarginArray> zeros = std::make_shared<ThtMarginArray>();
    FArray = zeros;
}

ThtSharedMarginArray::ThtSharedMarginArray(const ThtSharedMarginArray& Source)
    : FArray(Source.FOwn ? sharedPixelArrayOf(*Source.FArray) : Source.FArray) {}

ThtSharedMarginArray& ThtSharedMarginArray::operator=(const ThtSharedMarginArray& Source) {
    if (this != &Source) {
        // The assigned object ends up holding a pooled or shared array, never its own one. Its
        // FEdits count is kept.
        FArray = Source.FOwn ? sharedPixelArrayOf(*Source.FArray) : Source.FArray;
        FOwn = false;
    }
    return *this;
}

ThtMarginArray& ThtSharedMarginArray::Edit() {
    if (!FOwn) {
        // Copy-on-write: the first Edit copies the current values, and later calls until Share
        // answer that same array.
        FArray = std::make_shared<ThtMarginArray>(*FArray);
        FOwn = true;
    }
    return *FArray;
}

void ThtSharedMarginArray::Share() {
    // Sharing waits for the outermost ThtMarginEdit to close, so references from Edit stay valid
    // throughout a scope.
    if (!FOwn || FEdits > 0) return;
    FArray = sharedPixelArrayOf(*FArray);
    FOwn = false;
}

void ThtSharedMarginArray::Set(int i, int32_t Value) {
    // Writing an equal value changes nothing, and does not copy or hash.
    if ((*FArray)[i] == Value) return;
    if (FOwn) {
        (*FArray)[i] = Value;
        return;
    }
    // A pooled array may be held by other blocks, so the change goes into a copy that is then
    // shared.
    ThtMarginArray changed = *FArray;
    changed[i] = Value;
    FArray = sharedPixelArrayOf(changed);
}

ThtSharedVMarginArray::ThtSharedVMarginArray() {
    // Every default-built value array starts on one common fresh array.
    static const std::shared_ptr<ThtVMarginArray> fresh = std::make_shared<ThtVMarginArray>();
    FArray = fresh;
}

void ThtSharedVMarginArray::Assign(const ThtVMarginArray& Values) { FArray = sharedArrayOf(Values); }

void ThtSharedVMarginArray::Set(int i, ThtVariant Value) {
    // A box's own changes never reach the boxes it shared its values with.
    auto own = std::make_shared<ThtVMarginArray>(*FArray);
    (*own)[i] = std::move(Value);
    FArray = std::move(own);
}
