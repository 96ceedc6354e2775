#include "html/layout/PictureMemory.h"

#include <algorithm>

ThtPictureMemory::ThtPictureMemory(int64_t Limit) : FLimit(std::max<int64_t>(0, Limit)) {}

ThtPictureMemory::~ThtPictureMemory() = default;

void ThtPictureMemory::SetLimit(int64_t Limit) {
    FLimit = std::max<int64_t>(0, Limit);
    Trim(nullptr);
}

void ThtPictureMemory::Add(ThtHeldPixels& Holding) {
    Holding.FPlace = FOrder.insert(FOrder.end(), &Holding);
    Holding.FListed = true;
    FHeld += Holding.FBytes;
    FPeak = std::max(FPeak, FHeld);
}

void ThtPictureMemory::Remove(ThtHeldPixels& Holding) {
    if (!Holding.FListed) return;
    FOrder.erase(Holding.FPlace);
    Holding.FListed = false;
    FHeld -= Holding.FBytes;
}

void ThtPictureMemory::Touch(ThtHeldPixels& Holding) {
    if (Holding.FListed) FOrder.splice(FOrder.end(), FOrder, Holding.FPlace);
}

void ThtPictureMemory::Trim(const ThtHeldPixels* Keep) {
    while (FHeld > FLimit) {
        auto victim = std::find_if(FOrder.begin(), FOrder.end(),
                                   [Keep](const ThtHeldPixels* h) { return h != Keep && h->FInUse == 0 && h->FDrop; });
        if (victim == FOrder.end()) return;
        ThtHeldPixels& h = **victim;
        // Off the books first: letting go may free other holdings, which
        // leave the list themselves.
        Remove(h);
        h.FBytes = 0;
        ++FDrops;
        h.FDrop();
    }
}

ThtHeldPixels::ThtHeldPixels(std::function<void()> Drop) : FDrop(std::move(Drop)) {}

ThtHeldPixels::~ThtHeldPixels() {
    if (FMemory) FMemory->Remove(*this);
}

void ThtHeldPixels::Hold(int64_t Bytes, bool Remade) {
    Bytes = std::max<int64_t>(0, Bytes);
    if (!FMemory) {
        FBytes = Bytes;
        return;
    }
    FMemory->Remove(*this);
    FBytes = Bytes;
    if (Bytes == 0) return;
    if (Remade) ++FMemory->FRemakes;
    FMemory->Add(*this);
    FMemory->Trim(this);
}

void ThtHeldPixels::Touch() {
    if (FMemory) FMemory->Touch(*this);
}

void ThtHeldPixels::Attach(const std::shared_ptr<ThtPictureMemory>& Memory) {
    if (Memory == FMemory) return;
    if (FMemory) FMemory->Remove(*this);
    FMemory = Memory;
    if (FMemory && FBytes > 0) {
        FMemory->Add(*this);
        FMemory->Trim(this);
    }
}
