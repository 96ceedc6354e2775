#pragma once
// The box properties of an element carried to layout: the value array
// (indices BackgroundColor..BorderSpacingVert) and its conversions to pixels
// for blocks, table cells and replaced objects.
#include <array>
#include <cstdint>
#include <memory>

#include "html/text/HtmlVariant.h"
#include "html/text/PropertyIndex.h"

// An array over the margin indices, addressed by property index.
template <class T> struct ThtMarginArrayOf {
    std::array<T, HighMarginIndex - LowMarginIndex + 1> a{};
    T& operator[](int i) { return a.at(size_t(i - LowMarginIndex)); }
    const T& operator[](int i) const { return a.at(size_t(i - LowMarginIndex)); }
};
using ThtVMarginArray = ThtMarginArrayOf<ThtVariant>;
using ThtMarginArray = ThtMarginArrayOf<int32_t>;

// The box values of a laid-out box. Most boxes of a page hold the same
// values as many others (every paragraph, every cell of a column), so boxes
// with the same values share one array; Set gives a box its own copy first.
class ThtSharedVMarginArray {
public:
    ThtSharedVMarginArray();
    const ThtVariant& operator[](int i) const { return (*FArray)[i]; }
    operator const ThtVMarginArray&() const { return *FArray; }
    // Shares the array of boxes with these values.
    void Assign(const ThtVMarginArray& Values);
    void Set(int i, ThtVariant Value);

private:
    std::shared_ptr<ThtVMarginArray> FArray;
};

// The pixel values of a laid-out block, shared in the same way. Layout
// changes a block's values in steps: Edit hands out the block's own array to
// change in place until Share gives it to the pool again. Set changes one
// value and shares the result at once (margins collapsing while the document
// is read touch one value of blocks already shared).
class ThtSharedMarginArray {
public:
    ThtSharedMarginArray();
    // A copy shares the values as they stand, never the block's own array.
    ThtSharedMarginArray(const ThtSharedMarginArray& Source);
    ThtSharedMarginArray& operator=(const ThtSharedMarginArray& Source);
    int32_t operator[](int i) const { return (*FArray)[i]; }
    operator const ThtMarginArray&() const { return *FArray; }
    const ThtMarginArray& Values() const { return *FArray; }
    // The block's own array; references stay valid until Share.
    ThtMarginArray& Edit();
    // Nothing while a ThtMarginEdit of the array is open.
    void Share();
    void Set(int i, int32_t Value);

private:
    friend class ThtMarginEdit;
    std::shared_ptr<ThtMarginArray> FArray;
    bool FOwn = false;   // FArray is the block's own, not the pool's
    uint8_t FEdits = 0;  // open ThtMarginEdit scopes
};

// A routine's changes to a block's values: the block's own array while the
// outermost such scope lasts, shared again when it ends (a routine may call
// another that changes the same block's values).
class ThtMarginEdit {
public:
    explicit ThtMarginEdit(ThtSharedMarginArray& A) : FArray(A) { ++A.FEdits; }
    ~ThtMarginEdit() {
        if (--FArray.FEdits == 0) FArray.Share();
    }
    ThtMarginEdit(const ThtMarginEdit&) = delete;
    ThtMarginEdit& operator=(const ThtMarginEdit&) = delete;
    ThtMarginArray& Values() { return FArray.Edit(); }

private:
    ThtSharedMarginArray& FArray;
};

struct LengthConversionRec {
    int32_t BaseWidth = 0, BaseHeight = 0, EmSize = 0, ExSize = 0;
    int32_t BorderWidth = 0;              // default width of a visible border
    int32_t AutoCount = 0;                // auto widths and side margins met
    ThtPropIndexSet DefaultSpaceIndexes;  // vertical margins from DefaultParagraphSpace
};

void InitLengthConversion(int32_t BaseWidth, int32_t BaseHeight, int32_t EmSize, int32_t ExSize, int32_t BorderWidth,
                          LengthConversionRec& Rec);
// The percentage base of an index: the base height for vertical sizes, else the width.
int32_t PercentBase(ThtPropertyIndex Index, const LengthConversionRec& Rec);
void ConvertMarginProperty(ThtPropertyIndex Index, const ThtVMarginArray& VM, LengthConversionRec& Rec,
                           ThtMarginArray& M);
// Every index but the top and bottom margins, in ascending order; answers AutoCount.
int32_t ConvertMargins(const ThtVMarginArray& VM, int32_t BaseWidth, int32_t BaseHeight, int32_t EmSize, int32_t ExSize,
                       int32_t BorderWidth, ThtMarginArray& M);
// The top and bottom margins, then min-height again (now less the converted
// paddings and borders).
void ConvertVerticalMargins(const ThtVMarginArray& VM, LengthConversionRec& Rec, ThtMarginArray& M);
// A cell's paddings: a percentage p comes out as -p, an unset padding as -1.
void ConvertCellPaddings(const ThtVMarginArray& VM, int32_t EmSize, int32_t ExSize, ThtMarginArray& M);
// Sizes, margins and border widths of an image or form control; "auto"
// stays AutoSentinel for the object's own code.
void ConvertObjectMargins(const ThtVMarginArray& VM, int32_t Base, int32_t EmSize, int32_t ExSize, ThtMarginArray& M);
void SubtractPaddingAndBorder(ThtMarginArray& M);
void ApplyMinMaxAndBoxSizing(ThtMarginArray& M, bool AlwaysSubtract);
void ClampWidthToMinMax(ThtMarginArray& M, int32_t& MinWidth, int32_t& MaxWidth, bool Skip);
