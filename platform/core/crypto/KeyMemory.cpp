#include "platform/core/crypto/KeyMemory.h"

#include <malloc.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Room for the private values of some hundred RSA-4096 keys at once; a heap
// that cannot be locked in memory still serves (and is still wiped).
constexpr size_t kSecureHeapSize = size_t(1) << 20;
constexpr size_t kSecureHeapMinBlock = 16;

void wipeBlock(void* p) {
    if (p) OPENSSL_cleanse(p, malloc_usable_size(p));
}

void* wipingMalloc(size_t n, const char*, int) { return std::malloc(n); }

void wipingFree(void* p, const char*, int) {
    wipeBlock(p);
    std::free(p);
}

// A block that moves leaves nothing behind: the old one is wiped.
void* wipingRealloc(void* p, size_t n, const char*, int) {
    if (!p) return std::malloc(n);
    if (n == 0) {
        wipingFree(p, nullptr, 0);
        return nullptr;
    }
    void* q = std::malloc(n);
    if (!q) return nullptr;
    std::memcpy(q, p, std::min(malloc_usable_size(p), n));
    wipingFree(p, nullptr, 0);
    return q;
}

}  // namespace

bool protectKeyMemory() {
    static const bool installed = [] {
        // Refused once OpenSSL has allocated anything: the caller is too late.
        const bool wiping = CRYPTO_set_mem_functions(wipingMalloc, wipingRealloc, wipingFree) == 1;
        const bool secureHeap = CRYPTO_secure_malloc_initialized() == 1 ||
                                CRYPTO_secure_malloc_init(kSecureHeapSize, kSecureHeapMinBlock) != 0;
        return wiping && secureHeap;
    }();
    return installed;
}

namespace {
// Before the static initialisers of the program, any of which may use
// OpenSSL: a program that links this protects its key memory from the start.
__attribute__((constructor(101))) void protectKeyMemoryFirst() { protectKeyMemory(); }
}  // namespace
