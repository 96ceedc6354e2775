#pragma once
// A list of object references that frees the items leaving it when it owns them.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

// The items are kept in a compact array: a list of one item holds it in
// place (most lists of a page hold one run, one line or one section), a
// longer one in an array of its own; an empty list allocates nothing. The
// list has no virtual functions (a section holds several lists, a page
// hundreds of thousands of sections): a list that needs them declares its
// own, and lists are never freed through this base.
template <class T> class TFreeList {
public:
    explicit TFreeList(bool OwnsObjects = true) : FCapacity(0), FOwnsObjects(OwnsObjects) {}
    TFreeList(const TFreeList&) = delete;
    TFreeList& operator=(const TFreeList&) = delete;
    ~TFreeList() { TFreeList::Clear(); }

    int Count() const { return int(FCount); }
    bool Empty() const { return FCount == 0; }
    T* Items(int Index) const {
        if (Index < 0 || uint32_t(Index) >= FCount) throw std::out_of_range("TFreeList index");
        return Data()[Index];
    }
    T* First() const { return FCount ? Data()[0] : nullptr; }
    T* Last() const { return FCount ? Data()[FCount - 1] : nullptr; }
    bool OwnsObjects() const { return FOwnsObjects; }
    int Add(T* Item) {
        InsertAt(FCount, Item);
        return Count() - 1;
    }
    // Takes the item over (an owning list frees it in time).
    T* Add(std::unique_ptr<T> Item) {
        T* p = Item.release();
        InsertAt(FCount, p);
        return p;
    }
    // Index may be Count (appends); outside that range nothing is inserted.
    void Insert(int Index, T* Item) {
        if (Index < 0 || Index > Count()) return;
        FMoved += Count() - Index;
        InsertAt(uint32_t(Index), Item);
    }
    int IndexOf(const T* Item) const {
        T* const* data = Data();
        for (uint32_t i = 0; i < FCount; ++i)
            if (data[i] == Item) return int(i);
        return -1;
    }
    void Delete(int Index) {
        if (Index < 0 || Index >= Count()) return;
        T* item = Data()[Index];
        FMoved += Count() - Index - 1;
        EraseAt(uint32_t(Index));
        if (FOwnsObjects) delete item;
    }
    // Takes the item out without freeing it; null outside the list.
    T* Extract(int Index) {
        if (Index < 0 || Index >= Count()) return nullptr;
        T* item = Data()[Index];
        FMoved += Count() - Index - 1;
        EraseAt(uint32_t(Index));
        return item;
    }
    // Takes the first entry of the item out without freeing it; its index or -1.
    int Remove(const T* Item) {
        const int i = IndexOf(Item);
        if (i >= 0) {
            FMoved += Count() - i - 1;
            EraseAt(uint32_t(i));
        }
        return i;
    }
    // Takes every item out without freeing any, in order.
    std::vector<T*> TakeAll() {
        std::vector<T*> items(Data(), Data() + FCount);
        Release();
        return items;
    }
    // The list is empty before the first item is freed (an item's destructor
    // may look at the list).
    void Clear() {
        if (FCount == 0) return;
        const uint32_t count = FCount;
        T* const one = FCount == 1 ? FOne : nullptr;
        T** const many = FCount > 1 ? FMany : nullptr;
        FOne = nullptr;
        FCount = 0;
        FCapacity = 0;
        if (FOwnsObjects) {
            if (one) delete one;
            for (uint32_t i = 0; many && i < count; ++i) delete many[i];
        }
        delete[] many;
    }

    // Items moved aside by inserting or taking out before the end, in every
    // list of this item type: a list built by such steps can grow
    // quadratic, and tests count them to show it does not.
    static int64_t ItemsMoved() { return FMoved; }

private:
    // Up to one item lives in FOne; more live in FMany (FCapacity slots).
    T* const* Data() const { return FCount <= 1 ? &FOne : FMany; }
    T** Data() { return FCount <= 1 ? &FOne : FMany; }
    void InsertAt(uint32_t Index, T* Item) {
        if (FCount == 0) {
            FOne = Item;
        } else {
            if (FCount == 1) {
                T* one = FOne;
                FMany = new T*[2];
                FCapacity = 2;
                FMany[0] = one;
            } else if (FCount == FCapacity) {
                if (FCapacity >= MaxCount / 2) throw std::length_error("TFreeList too long");
                T** grown = new T*[size_t(FCapacity) * 2];
                std::copy(FMany, FMany + FCount, grown);
                delete[] FMany;
                FMany = grown;
                FCapacity *= 2;
            }
            std::copy_backward(FMany + Index, FMany + FCount, FMany + FCount + 1);
            FMany[Index] = Item;
        }
        ++FCount;
    }
    void EraseAt(uint32_t Index) {
        if (FCount == 1) {
            FOne = nullptr;
        } else {
            std::copy(FMany + Index + 1, FMany + FCount, FMany + Index);
            if (FCount == 2) {
                T* one = FMany[0];
                delete[] FMany;
                FCapacity = 0;
                FOne = one;
            }
        }
        --FCount;
    }
    // Empties the list without freeing the items.
    void Release() {
        if (FCount > 1) delete[] FMany;
        FOne = nullptr;
        FCount = 0;
        FCapacity = 0;
    }

    static constexpr uint32_t MaxCount = 0x7fffffff;
    union {
        T* FOne = nullptr;
        T** FMany;
    };
    uint32_t FCount = 0;
    uint32_t FCapacity : 31;
    bool FOwnsObjects : 1;
    static inline int64_t FMoved = 0;
};
