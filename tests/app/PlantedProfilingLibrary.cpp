// A profiling library a hostile user names in ACC_PROFLIB, which the
// OpenMP runtime (loaded with the windowing library's core) loads as it
// starts, before the program's main: loaded, it leaves "loaded" (the ids
// it ran with) beside itself, which the tests look for.
#include "app/PlantedMark.h"

namespace {

__attribute__((constructor)) void markLoaded() { markLoadedBesideItself(); }

}  // namespace

// What the runtime asks a profiling library for once it is loaded.
extern "C" void acc_register_library(void*, void*, void*) {}
