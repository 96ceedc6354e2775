// What a library a hostile user plants does once loaded: it leaves "loaded"
// (the ids it ran with) beside itself, which the tests look for. Each
// library has its own copy (internal linkage), so that the mark lands
// beside the library that was loaded.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

void markLoadedBesideItself() {
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&markLoadedBesideItself), &info) || !info.dli_fname) return;
    std::string marker = info.dli_fname;
    marker = marker.substr(0, marker.rfind('/') + 1) + "loaded";
    if (FILE* f = std::fopen(marker.c_str(), "w")) {
        std::fprintf(f, "uid %u euid %u\n", ::getuid(), ::geteuid());
        std::fclose(f);
    }
}

}  // namespace
