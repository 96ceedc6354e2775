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
    auto shared = [](const ThtHeldPixels* h) { return h->FShared && h->FShared(); };
    // Drawn by the paint now: kept up to twice the limit.
    auto drawnNow = [&](const ThtHeldPixels* h) { return FPaint != 0 && h->FPaint == FPaint && FHeld <= 2 * FLimit; };
    auto free = [&](const ThtHeldPixels* h) {
        return h != Keep && h->FInUse == 0 && h->FDrop && !shared(h) && !drawnNow(h);
    };
    // Within the limit all told: nothing to look at.
    while (FHeld > FLimit) {
        // What others share (the pages of a print) stays wherever it is let
        // go of: only the rest counts against the limit.
        int64_t own = 0;
        for (const ThtHeldPixels* h : FOrder)
            if (!shared(h)) own += h->FBytes;
        if (own <= FLimit) return;
        // Pictures loaded and not drawn yet go first, the last loaded first
        // (a page is painted from its top); then those drawn least recently.
        auto loaded =
            std::find_if(FOrder.rbegin(), FOrder.rend(), [&](const ThtHeldPixels* h) { return !h->FUsed && free(h); });
        auto victim =
            loaded != FOrder.rend() ? std::prev(loaded.base()) : std::find_if(FOrder.begin(), FOrder.end(), free);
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

ThtHeldPixels::ThtHeldPixels(std::function<void()> Drop, std::function<bool()> Shared)
    : FDrop(std::move(Drop)), FShared(std::move(Shared)) {}

ThtHeldPixels::~ThtHeldPixels() {
    if (FMemory) FMemory->Remove(*this);
}

void ThtHeldPixels::Hold(int64_t Bytes, How Made) {
    Bytes = std::max<int64_t>(0, Bytes);
    FUsed = Made != Loaded;
    if (!FMemory) {
        FBytes = Bytes;
        return;
    }
    FMemory->Remove(*this);
    FBytes = Bytes;
    if (Bytes == 0) return;
    if (Made == Remade) ++FMemory->FRemakes;
    if (Made != Loaded) FPaint = FMemory->FPaint;
    FMemory->Add(*this);
    FMemory->Trim(this);
}

void ThtHeldPixels::Touch() {
    FUsed = true;
    if (!FMemory) return;
    FPaint = FMemory->FPaint;
    FMemory->Touch(*this);
}

void ThtHeldPixels::Attach(const std::shared_ptr<ThtPictureMemory>& Memory) {
    if (Memory == FMemory) return;
    if (FMemory) FMemory->Remove(*this);
    FMemory = Memory;
    if (FMemory && FBytes > 0) {
        FMemory->Add(*this);
        // Come in with its picture: when there is no room, it lets go itself.
        FMemory->Trim(nullptr);
    }
}
