// A campaign's job of long inputs (scripts/fuzz.sh, for a target with
// LONG_INPUTS in its .cmake) names the shortest input it tries in the
// environment's ZRX_FUZZ_MIN_LEN. The target skips a shorter one at once:
// reaching no code, it brings no coverage, so libFuzzer keeps none and the
// job's corpus stays long (libFuzzer 14 ignores what the target returns).
// Unset (seed runs, inputs run by hand, the other jobs), nothing is skipped.
#pragma once

#include <cstddef>
#include <cstdlib>

inline bool fuzzSkipShort(size_t Size) {
    static const size_t minimum = [] {
        const char* v = std::getenv("ZRX_FUZZ_MIN_LEN");
        return v ? size_t(std::strtoull(v, nullptr, 10)) : size_t(0);
    }();
    return Size < minimum;
}
