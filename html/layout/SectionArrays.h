#pragma once
// The per-character arrays of a text section, kept small: a page may hold
// hundreds of thousands of sections of a few words each.
//  - TBreakClasses: the break class of every character, two bits each, the
//    first 32 in place (a short section allocates nothing for them);
//  - TIndexRuns: the source-index runs, the first in place (the text of a
//    paragraph is mostly one run);
//  - TBuildingIndices: the source index of every character while the section
//    is being built, allocated only then.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "html/layout/ModelTypes.h"

class TBreakClasses {
public:
    TBreakClasses() = default;
    TBreakClasses(const TBreakClasses& Other) { *this = Other; }
    TBreakClasses& operator=(const TBreakClasses& Other) {
        if (this == &Other) return *this;
        Free();
        FSize = Other.FSize;
        const size_t words = WordsFor(FSize);
        if (words <= 1) {
            // What fits in place goes there, also from a list that shrank.
            FInline = words ? Other.Words()[0] : 0;
        } else {
            FWords = new uint64_t[words];
            FWordCapacity = uint32_t(words);
            std::memcpy(FWords, Other.Words(), words * sizeof(uint64_t));
        }
        return *this;
    }
    ~TBreakClasses() { Free(); }

    size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    size_t capacity() const { return Inline() ? 32 : size_t(FWordCapacity) * 32; }
    ThtTextWrap operator[](size_t I) const { return ThtTextWrap((Words()[I / 32] >> Shift(I)) & 3u); }
    void Set(size_t I, ThtTextWrap V) {
        uint64_t& w = Words()[I / 32];
        w = (w & ~(uint64_t(3) << Shift(I))) | (uint64_t(V & 3u) << Shift(I));
    }
    ThtTextWrap back() const { return (*this)[FSize - 1]; }
    void push_back(ThtTextWrap V) { Append(1, V); }
    // Adds N entries of V at the end.
    void Append(size_t N, ThtTextWrap V) {
        if (N == 0) return;
        size_t i = FSize;
        Reserve(FSize + N);
        FSize = uint32_t(FSize + N);
        // A word at a time where a whole word is covered.
        for (; i < FSize && i % 32 != 0; ++i) Set(i, V);
        const uint64_t pattern = uint64_t(V & 3u) * 0x5555555555555555ull;
        uint64_t* words = Words();
        for (; i + 32 <= FSize; i += 32) words[i / 32] = pattern;
        for (; i < FSize; ++i) Set(i, V);
    }
    // New entries read twNo.
    void resize(size_t N) {
        if (N > FSize) Append(N - FSize, twNo);
        else FSize = uint32_t(N);
    }
    void clear() { FSize = 0; }
    // Gives back the room beyond what the entries need.
    void shrink_to_fit() {
        if (Inline() || WordsFor(FSize) == FWordCapacity) return;
        // The copy holds just what the entries need (in place when they fit).
        TBreakClasses tight(*this);
        std::swap(FSize, tight.FSize);
        std::swap(FWordCapacity, tight.FWordCapacity);
        std::swap(FWords, tight.FWords);
    }

    class const_iterator {
    public:
        const_iterator(const TBreakClasses* A, size_t I) : FA(A), FI(I) {}
        ThtTextWrap operator*() const { return (*FA)[FI]; }
        const_iterator& operator++() {
            ++FI;
            return *this;
        }
        bool operator!=(const const_iterator& O) const { return FI != O.FI; }

    private:
        const TBreakClasses* FA;
        size_t FI;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, FSize); }

private:
    static constexpr uint32_t MaxEntries = 0x7fffffff;
    static size_t WordsFor(size_t N) { return (N + 31) / 32; }
    static unsigned Shift(size_t I) { return unsigned(I % 32) * 2; }
    bool Inline() const { return FWordCapacity == 0; }
    uint64_t* Words() { return Inline() ? &FInline : FWords; }
    const uint64_t* Words() const { return Inline() ? &FInline : FWords; }
    void Reserve(size_t N) {
        if (N > MaxEntries) throw std::length_error("TBreakClasses too long");
        const size_t have = Inline() ? 1 : FWordCapacity;
        if (WordsFor(N) <= have) return;
        const size_t words = std::max(WordsFor(N), have * 2);
        auto* grown = new uint64_t[words]();
        std::memcpy(grown, Words(), have * sizeof(uint64_t));
        Free();
        FWords = grown;
        FWordCapacity = uint32_t(words);
    }
    void Free() {
        if (!Inline()) delete[] FWords;
        FWordCapacity = 0;
        FInline = 0;
    }

    union {
        uint64_t FInline = 0;
        uint64_t* FWords;
    };
    uint32_t FSize = 0;
    uint32_t FWordCapacity = 0;  // 0: the entries are in FInline
};

// A list of trivially copyable values whose first value lives in place.
template <class T> class TOneInPlace {
public:
    TOneInPlace() = default;
    TOneInPlace(const TOneInPlace& Other) { *this = Other; }
    TOneInPlace& operator=(const TOneInPlace& Other) {
        if (this == &Other) return *this;
        clear();
        for (size_t i = 0; i < Other.size(); ++i) push_back(Other[i]);
        return *this;
    }
    ~TOneInPlace() { clear(); }

    size_t size() const { return FCount; }
    bool empty() const { return FCount == 0; }
    size_t capacity() const { return FCount <= 1 ? 1 : FCapacity; }
    const T& operator[](size_t I) const { return Data()[I]; }
    T& operator[](size_t I) { return Data()[I]; }
    const T& front() const { return Data()[0]; }
    const T& back() const { return Data()[FCount - 1]; }
    T& back() { return Data()[FCount - 1]; }
    void push_back(const T& V) {
        if (FCount == 0) {
            FOne = V;
        } else {
            if (FCount == 1 || FCount == FCapacity) {
                const uint32_t capacity = FCount == 1 ? 4 : FCapacity * 2;
                T* grown = new T[capacity];
                std::copy(Data(), Data() + FCount, grown);
                if (FCount > 1) delete[] FMany;
                FMany = grown;
                FCapacity = capacity;
            }
            FMany[FCount] = V;
        }
        ++FCount;
    }
    void clear() {
        if (FCount > 1) delete[] FMany;
        FCount = 0;
        FCapacity = 0;
    }
    // Gives back the room beyond the values.
    void shrink_to_fit() {
        if (FCount <= 1 || FCount == FCapacity) return;
        T* tight = new T[FCount];
        std::copy(FMany, FMany + FCount, tight);
        delete[] FMany;
        FMany = tight;
        FCapacity = FCount;
    }

private:
    T* Data() { return FCount <= 1 ? &FOne : FMany; }
    const T* Data() const { return FCount <= 1 ? &FOne : FMany; }

    union {
        T FOne{};
        T* FMany;
    };
    uint32_t FCount = 0;
    uint32_t FCapacity = 0;
};

// The source index of every character while a section is built: no room
// at all once it is frozen.
class TBuildingIndices {
public:
    size_t size() const { return FValues ? FValues->size() : 0; }
    bool empty() const { return size() == 0; }
    size_t capacity() const { return FValues ? FValues->capacity() : 0; }
    int32_t operator[](size_t I) const { return (*FValues)[I]; }
    int32_t& operator[](size_t I) { return (*FValues)[I]; }
    void push_back(int32_t V) { Values().push_back(V); }
    void resize(size_t N) {
        if (N == 0 && !FValues) return;
        Values().resize(N);
    }
    void reserve(size_t N) { Values().reserve(N); }
    // Empties the list and frees its room (the section is frozen).
    void clear() { FValues.reset(); }

private:
    std::vector<int32_t>& Values() {
        if (!FValues) FValues = std::make_unique<std::vector<int32_t>>();
        return *FValues;
    }
    std::unique_ptr<std::vector<int32_t>> FValues;
};
