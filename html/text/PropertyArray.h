#pragma once
// The stored values of one property set, by property index. Only the values
// written take room, so a style rule that sets two properties holds two, not
// all 67. A value never written reads as a fresh set's: AutoSentinel for the
// box values (margins to border spacing), 0 for the z-index, unassigned for
// the rest. A reference to a value stays valid while others are written:
// values live in blocks that never move.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "html/text/HtmlVariant.h"
#include "html/text/PropertyIndex.h"

class ThtPropertyArray {
public:
    ThtPropertyArray() = default;
    ThtPropertyArray(const ThtPropertyArray& Other);
    ThtPropertyArray& operator=(const ThtPropertyArray& Other);
    // The source is left a fresh set.
    ThtPropertyArray(ThtPropertyArray&& Other) noexcept { *this = std::move(Other); }
    ThtPropertyArray& operator=(ThtPropertyArray&& Other) noexcept;

    const ThtVariant& operator[](size_t I) const {
        const uint8_t s = FSlot[I];
        return s ? Value(s - 1u) : InitialValue(I);
    }
    // Makes room for the value the first time it is asked for.
    ThtVariant& operator[](size_t I) {
        const uint8_t s = FSlot[I];
        return s ? Value(s - 1u) : Add(I);
    }
    // Other's value of index I; no room is taken when neither set wrote it.
    void CopyValue(const ThtPropertyArray& Other, size_t I) {
        if (FSlot[I]) Value(FSlot[I] - 1u) = Other[I];
        else if (Other.FSlot[I]) Add(I, Other[I]);
    }
    // AutoSentinel at index I; no room is taken for a box value not written,
    // which reads as AutoSentinel already.
    void SetAuto(size_t I);
    static constexpr size_t size() { return StoredPropCount; }
    // The values that take room.
    int StoredCount() const { return FCount; }
    // Whether the value of index I takes room (a value never written does not).
    bool Stored(size_t I) const { return FSlot[I] != 0; }
    // Back to a fresh set's values; the room is given back.
    void Reset();
    // Takes the room Old's values took (Old's values are dropped), for the
    // values to come; this array must be a fresh one.
    void TakeRoom(ThtPropertyArray&& Old);
    // A fresh set's value of an index.
    static const ThtVariant& InitialValue(size_t I) {
        if (I >= size_t(MarginTop) && I <= size_t(BorderSpacingVert)) return InitialAuto;
        if (I == size_t(ZIndex)) return InitialZero;
        return InitialUnassigned;
    }

    friend bool operator==(const ThtPropertyArray& A, const ThtPropertyArray& B);

private:
    static const ThtVariant InitialAuto, InitialZero, InitialUnassigned;
    // Block k holds 2 << k values, from position (2 << k) - 2 on: six blocks
    // hold the 67 values with at most one more allocation than needed.
    static constexpr int BlockCount = 6;
    // The block of a position and the position's place in it.
    static unsigned BlockOf(unsigned Pos) { return unsigned(std::bit_width(Pos + 2u)) - 2u; }
    static unsigned BlockStart(unsigned Block) { return (2u << Block) - 2u; }
    ThtVariant& Value(unsigned Pos) const {
        const unsigned b = BlockOf(Pos);
        return FBlocks[b][Pos - BlockStart(b)];
    }
    // Makes room for index I, holding V (room left by values dropped is
    // used again, with the storage of their text where it suffices).
    ThtVariant& Add(size_t I, const ThtVariant& V);
    ThtVariant& Add(size_t I) { return Add(I, InitialValue(I)); }

    std::array<uint8_t, StoredPropCount> FSlot{};  // position + 1 of each written value, 0 for none
    uint8_t FCount = 0;
    std::array<std::unique_ptr<ThtVariant[]>, BlockCount> FBlocks;
};
