#pragma once
// Looks at every block the program's code frees through `delete` while a
// case watches, for copies of a secret left unwiped. The replaced allocation
// functions are defined here: include this header in one source of a test
// program only.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace zrxtest {

namespace freed_copies {
inline std::atomic<bool> watching{false};
inline std::atomic<int> copies{0};
inline char needle[128];
inline size_t needleLength = 0;

inline void noteFreed(void* p) {
    if (!p || !watching.load(std::memory_order_relaxed)) return;
    const size_t size = malloc_usable_size(p);
    if (size >= needleLength && memmem(p, size, needle, needleLength)) ++copies;
}
}  // namespace freed_copies

// Counts the copies of a secret (in UTF-8) freed unwiped while it lives. The
// secret is longer than any string keeps inside itself.
class CopyWatch {
public:
    explicit CopyWatch(const std::string& secret) {
        namespace fc = freed_copies;
        fc::needleLength = secret.size() < sizeof fc::needle ? secret.size() : sizeof fc::needle;
        std::memcpy(fc::needle, secret.data(), fc::needleLength);
        fc::copies = 0;
        fc::watching = true;
    }
    ~CopyWatch() { freed_copies::watching = false; }
    CopyWatch(const CopyWatch&) = delete;
    CopyWatch& operator=(const CopyWatch&) = delete;
    int copies() const { return freed_copies::copies.load(); }
};

}  // namespace zrxtest

// Plain malloc and free underneath every form, so that the sanitizers pair
// them too.
void* operator new(size_t n) {
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void operator delete(void* p) noexcept {
    zrxtest::freed_copies::noteFreed(p);
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }
