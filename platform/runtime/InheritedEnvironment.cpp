#include "platform/runtime/InheritedEnvironment.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// Filled before any static object of the program is built: constant
// initialisation only. The list holds the entries' addresses (their text
// stays where the system put it at the start); room for it is mapped, not
// allocated, as no allocator of the libraries may have started.
constinit bool g_setAside = false;
constinit char** g_entries = nullptr;
constinit size_t g_room = 0;

}  // namespace

// Runs before the sanitizers' own start may have: left uninstrumented.
__attribute__((no_sanitize("address", "undefined"))) void setInheritedEnvironmentAside(int, char**, char** envp) {
    if (::geteuid() != 0 || !envp) return;
    size_t n = 0;
    while (envp[n]) ++n;
    const size_t room = (n + 1) * sizeof(char*);
    void* list = ::mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Without room for the list the run keeps nothing of it: nothing it
    // has not judged acts.
    if (list != MAP_FAILED) {
        g_entries = static_cast<char**>(list);
        g_room = room;
        for (size_t i = 0; i <= n; ++i) g_entries[i] = envp[i];
    }
    g_setAside = true;
    for (size_t i = 0; i < n; ++i) envp[i] = nullptr;
}

std::map<std::string, std::string> takeInheritedEnvironment() {
    std::map<std::string, std::string> inherited;
    char** const entries = g_setAside ? g_entries : environ;
    for (char** e = entries; e && *e; ++e)
        if (const char* eq = std::strchr(*e, '='))
            inherited.emplace(std::string(*e, static_cast<size_t>(eq - *e)), std::string(eq + 1));
    if (g_setAside) {
        if (g_entries) ::munmap(g_entries, g_room);
        g_entries = nullptr;
        g_setAside = false;
    } else {
        ::clearenv();
    }
    return inherited;
}
