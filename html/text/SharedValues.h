#pragma once
// A pool of values shared by everything made with the same values: a value
// is found by its hash and an equality test, and leaves the pool when the
// last holder lets it go. Pools live for the whole run (so that holders
// freed at exit still find theirs) and are safe to use from any thread.
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "html/text/HtmlVariant.h"

template <class T> class TSharedValuePool {
public:
    // The pooled value equal to Value (Same decides), or Make's copy of it, pooled.
    template <class U, class SameFn, class MakeFn>
    std::shared_ptr<T> Share(size_t Hash, const U& Value, SameFn Same, MakeFn Make) {
        std::lock_guard<std::mutex> guard(FLock);
        auto [first, last] = FValues.equal_range(Hash);
        auto freed = FValues.end();
        for (auto it = first; it != last; ++it) {
            if (std::shared_ptr<T> v = it->second.lock(); v && Same(*v, Value)) return v;
            if (freed == FValues.end() && it->second.expired()) freed = it;
        }
        std::shared_ptr<T> made = Make(Value);
        // A value made again after its holders went (the same page loaded
        // again) takes its old entry, so that entries of one hash do not pile up.
        if (freed != FValues.end()) {
            freed->second = made;
            return made;
        }
        if (FValues.size() >= FPurgeAt) {
            // Values nobody holds any more are dropped in one sweep, as the pool doubles.
            for (auto it = FValues.begin(); it != FValues.end();)
                it = it->second.expired() ? FValues.erase(it) : std::next(it);
            FPurgeAt = std::max<size_t>(1024, FValues.size() * 2);
        }
        FValues.emplace(Hash, made);
        return made;
    }

private:
    std::mutex FLock;
    std::unordered_multimap<size_t, std::weak_ptr<T>> FValues;
    size_t FPurgeAt = 1024;
};

// Combines a value's hash into a running hash.
inline size_t MixHash(size_t Seed, size_t V) { return Seed ^ (V + 0x9e3779b97f4a7c15ull + (Seed << 6) + (Seed >> 2)); }

// The hash of a value of any kind.
inline size_t HashOfVariant(const ThtVariant& V) {
    const size_t h = V.index();
    if (const auto* i = std::get_if<int64_t>(&V)) return MixHash(h, std::hash<int64_t>()(*i));
    if (const auto* d = std::get_if<double>(&V)) return MixHash(h, std::hash<double>()(*d));
    if (const auto* s = std::get_if<std::u16string>(&V)) return MixHash(h, std::hash<std::u16string>()(*s));
    return h;
}
