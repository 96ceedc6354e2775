/*
 * Defines the fresh-set values and how the sparse value store grows, copies, moves and compares.
 * Values are appended in order of first write into blocks that double in size, and FSlot maps each
 * index to its position plus one. A copy rebuilds the blocks at the same positions so the slots
 * carry over unchanged. Moving and TakeRoom hand the blocks over and reset the source.
 */
#include "html/text/PropertyArray.h"

#include <bit>
#include <utility>

// Constant-initialised, so that they are there before any other static object asks.
constinit const ThtVariant ThtPropertyArray::InitialAuto = int64_t(AutoSentinel);
constinit const ThtVariant ThtPropertyArray::InitialZero = int64_t(0);
constinit const ThtVariant ThtPropertyArray::InitialUnassigned;

void ThtPropertyArray::SetAuto(size_t I) {
    // An unwritten box value already reads as AutoSentinel, so no room is taken.
    if (!FSlot[I] && I >= size_t(MarginTop) && I <= size_t(BorderSpacingVert)) return;
    (*this)[I] = int64_t(AutoSentinel);
}

ThtVariant& ThtPropertyArray::Add(size_t I, const ThtVariant& V) {
    const unsigned pos = FCount;
    const unsigned b = BlockOf(pos);
    // Position 0 lands in block 0, which holds 2 values; position 2 lands in block 1, which holds
    // 4. A block kept by TakeRoom is reused as it is.
    if (!FBlocks[b]) FBlocks[b] = std::make_unique<ThtVariant[]>(2u << b);
    ThtVariant& v = FBlocks[b][pos - BlockStart(b)];
    v = V;
    FSlot[I] = uint8_t(pos + 1);
    ++FCount;
    return v;
}

ThtPropertyArray::ThtPropertyArray(const ThtPropertyArray& Other) { *this = Other; }

ThtPropertyArray& ThtPropertyArray::operator=(const ThtPropertyArray& Other) {
    if (this == &Other) return *this;
    // Same positions, so the slots copy as they are.
    std::array<std::unique_ptr<ThtVariant[]>, BlockCount> blocks;
    for (unsigned pos = 0; pos < Other.FCount; ++pos) {
        const unsigned b = BlockOf(pos);
        if (!blocks[b]) blocks[b] = std::make_unique<ThtVariant[]>(2u << b);
        blocks[b][pos - BlockStart(b)] = Other.Value(pos);
    }
    FBlocks = std::move(blocks);
    FSlot = Other.FSlot;
    FCount = Other.FCount;
    return *this;
}

ThtPropertyArray& ThtPropertyArray::operator=(ThtPropertyArray&& Other) noexcept {
    if (this == &Other) return *this;
    FBlocks = std::move(Other.FBlocks);
    FSlot = Other.FSlot;
    FCount = Other.FCount;
    Other.Reset();
    return *this;
}

void ThtPropertyArray::TakeRoom(ThtPropertyArray&& Old) {
    if (this == &Old) return;
    FBlocks = std::move(Old.FBlocks);
    Old.Reset();
}

void ThtPropertyArray::Reset() {
    FSlot.fill(0);
    FCount = 0;
    for (auto& b : FBlocks) b.reset();
}

bool operator==(const ThtPropertyArray& A, const ThtPropertyArray& B) {
    for (size_t i = 0; i < ThtPropertyArray::size(); ++i) {
        // Neither written: both read the fresh value.
        if (!A.FSlot[i] && !B.FSlot[i]) continue;
        // If only one side wrote the index, the other side reads its fresh value, so a written
        // value equal to the fresh one counts as equal.
        if (!(A[i] == B[i])) return false;
    }
    return true;
}
