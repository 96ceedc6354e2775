// What the pictures of one image cache hold decoded. A picture never is
// refused for what it costs: it keeps its file and holds its pixels at the
// size it is drawn (a picture drawn small holds no more than it shows), and
// what it holds it can make again. Together the pictures stay within a
// limit: a picture that takes more makes those used least recently let go
// of what they hold, to be decoded again when they are drawn again.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>

class ThtHeldPixels;

class ThtPictureMemory {
public:
    // 128 MB: a few pictures of a page held at full size, far above what a
    // page of this program shows.
    static constexpr int64_t DefaultLimit = int64_t(128) << 20;

    explicit ThtPictureMemory(int64_t Limit = DefaultLimit);
    ~ThtPictureMemory();
    ThtPictureMemory(const ThtPictureMemory&) = delete;
    ThtPictureMemory& operator=(const ThtPictureMemory&) = delete;

    int64_t Limit() const { return FLimit; }
    void SetLimit(int64_t Limit);
    // The bytes held now, and the most held at once since made or since ResetPeak.
    int64_t Held() const { return FHeld; }
    int64_t Peak() const { return FPeak; }
    void ResetPeak() { FPeak = FHeld; }
    // How often a picture let go of what it held to stay within the limit,
    // and how often a picture made again what it had let go of.
    int64_t Drops() const { return FDrops; }
    int64_t Remakes() const { return FRemakes; }
    // A paint of a page begins. What one paint draws stays held while all
    // that is held is within twice the limit: pictures a window cuts are
    // drawn from their own pixels, and several of them, more than the limit
    // together, would otherwise let go of each other's pixels and be
    // decoded again at every paint (every scroll step).
    void BeginPaint() { ++FPaint; }

private:
    friend class ThtHeldPixels;
    void Add(ThtHeldPixels& Holding);
    void Remove(ThtHeldPixels& Holding);
    void Touch(ThtHeldPixels& Holding);
    // Those used least recently let go until the limit holds; Keep and
    // holdings in use stay.
    void Trim(const ThtHeldPixels* Keep);

    int64_t FLimit;
    int64_t FHeld = 0, FPeak = 0, FDrops = 0, FRemakes = 0;
    uint64_t FPaint = 0;               // the paint now, 0: none begun
    std::list<ThtHeldPixels*> FOrder;  // least recently used first
};

// One thing a picture holds decoded (a bitmap at its own size, one at the
// size it is drawn, a composed frame) and can make again. Drop lets it go:
// the owner frees the pixels (and calls nothing back). Shared, when given,
// tells whether others (the pages of a print) share the pixels: letting
// them go would free nothing, and making them again would hold them twice,
// so they are kept while shared. A holding without Drop is counted and
// never let go; one not attached to a memory is not counted at all.
class ThtHeldPixels {
public:
    explicit ThtHeldPixels(std::function<void()> Drop, std::function<bool()> Shared = nullptr);
    ~ThtHeldPixels();
    ThtHeldPixels(const ThtHeldPixels&) = delete;
    ThtHeldPixels& operator=(const ThtHeldPixels&) = delete;

    // How what is held came: decoded with the picture's file (not drawn
    // yet), made for a drawing, or made again after it had been let go.
    enum How { Loaded, Made, Remade };
    // Counts Bytes held (0: nothing held) against Memory, most recently
    // used; others may let go to make room.
    void Hold(int64_t Bytes, How Made = ThtHeldPixels::Made);
    void Release() { Hold(0); }
    // Used now: the last to let go.
    void Touch();
    int64_t Bytes() const { return FBytes; }
    bool Held() const { return FBytes > 0; }
    // Counted against Memory from now on (none: not counted).
    void Attach(const std::shared_ptr<ThtPictureMemory>& Memory);
    const std::shared_ptr<ThtPictureMemory>& Memory() const { return FMemory; }

    // While one lives, the holding is in use and never let go.
    class InUse {
    public:
        explicit InUse(ThtHeldPixels& H) : FH(H) { ++FH.FInUse; }
        ~InUse() { --FH.FInUse; }
        InUse(const InUse&) = delete;
        InUse& operator=(const InUse&) = delete;

    private:
        ThtHeldPixels& FH;
    };

private:
    friend class ThtPictureMemory;
    std::function<void()> FDrop;
    std::function<bool()> FShared;
    std::shared_ptr<ThtPictureMemory> FMemory;
    int64_t FBytes = 0;
    uint64_t FPaint = 0;  // the paint that last used it
    int FInUse = 0;
    bool FListed = false, FUsed = false;
    std::list<ThtHeldPixels*>::iterator FPlace;
};
