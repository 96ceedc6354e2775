// The longest input a target takes (its INPUT_LIMIT in
// tests/fuzz/<name>.cmake). A campaign tries none longer (scripts/fuzz.sh
// keeps --max-len within it), so a longer input is a seed that would
// otherwise pass untested: it ends the run at once with a failure that says
// so (an exit, not a crash: a finding of the target's own code it is not).
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>

inline void fuzzInputLimit(size_t Size) {
    if (Size <= size_t(ZRX_FUZZ_INPUT_LIMIT)) return;
    std::fprintf(stderr, "input of %zu bytes is over this target's limit of %zu (INPUT_LIMIT of its .cmake)\n", Size,
                 size_t(ZRX_FUZZ_INPUT_LIMIT));
    std::_Exit(1);
}
