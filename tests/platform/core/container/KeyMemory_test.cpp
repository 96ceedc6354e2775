// Key generation leaves no copy of the new private key in freed memory: every
// block the process frees while a case watches is recorded (this program
// replaces free), and the private value is searched for in them. OpenSSL
// keeps the private values in its secure heap.
#include <gtest/gtest.h>
#include <malloc.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/container/KeyCrypto.h"
#include "platform/core/crypto/KeyMemory.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZRX_FREE_REPLACED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZRX_FREE_REPLACED 0
#endif
#endif
#ifndef ZRX_FREE_REPLACED
#define ZRX_FREE_REPLACED 1
#endif

namespace {

// Before anything else in the process uses OpenSSL.
const bool g_protected = protectKeyMemory();

// What was freed while watching, copied into memory of its own.
std::atomic<bool> g_recording{false};
char* g_arena = nullptr;
size_t g_arenaSize = 0;
std::atomic<size_t> g_used{0};

[[maybe_unused]] void recordFreed(void* p) {
    if (!p || !g_recording.load(std::memory_order_relaxed)) return;
    const size_t n = malloc_usable_size(p);
    const size_t at = g_used.fetch_add(n);
    if (at + n <= g_arenaSize) std::memcpy(g_arena + at, p, n);
}

class FreedRecord {
public:
    FreedRecord() {
        if (!g_arena) {
            g_arenaSize = size_t(256) << 20;
            void* m = mmap(nullptr, g_arenaSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            g_arena = m == MAP_FAILED ? nullptr : static_cast<char*>(m);
        }
        g_used = 0;
        g_recording = g_arena != nullptr;
    }
    ~FreedRecord() { g_recording = false; }
    void stop() { g_recording = false; }
    bool complete() const { return g_arena && g_used <= g_arenaSize; }
    bool holds(const std::string& bytes) const {
        const size_t used = std::min(g_used.load(), g_arenaSize);
        return !bytes.empty() && memmem(g_arena, used, bytes.data(), bytes.size()) != nullptr;
    }
};

// The private value as its encodings carry it (big-endian, fixed length).
std::string privateValue(EVP_PKEY* key) {
    std::string out(64, '\0');
    size_t len = out.size();
    if (EVP_PKEY_get_raw_private_key(key, reinterpret_cast<unsigned char*>(out.data()), &len) == 1) {
        out.resize(len);
        return out;
    }
    BIGNUM* bn = nullptr;
    const char* name = EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA ? OSSL_PKEY_PARAM_RSA_D : OSSL_PKEY_PARAM_PRIV_KEY;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) return std::string();
    out.assign(size_t(BN_num_bytes(bn)), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
    BN_clear_free(bn);
    return out;
}

}  // namespace

#if ZRX_FREE_REPLACED
extern "C" void __libc_free(void* p);
extern "C" void free(void* p) {
    recordFreed(p);
    __libc_free(p);
}
#endif

TEST(KeyMemory, NoFreedBlockHoldsANewPrivateKey) {
#if !ZRX_FREE_REPLACED
    // The sanitizer owns malloc and free, and OpenSSL's allocator hooks with them.
    GTEST_SKIP() << "the sanitizer owns free";
#endif
    ASSERT_TRUE(g_protected);
    EXPECT_EQ(1, CRYPTO_secure_malloc_initialized());
    for (const char* algorithm : {"EC:P-256", "EC:P-384", "ECDH:P-256", "RSA:2048", "Ed25519", "X25519"}) {
        SCOPED_TRACE(algorithm);
        const size_t secureBefore = CRYPTO_secure_used();
        FreedRecord freed;
        zrx::crypto::PkeyPtr key;
        ASSERT_EQ(0u, zrx::crypto::generateKey(zrx::crypto::KeyAlgorithm::parse(algorithm), key));
        zrx::SecureBytes pkcs8;
        ASSERT_TRUE(zrx::crypto::exportPkcs8(key.get(), pkcs8));
        zrx::crypto::PkeyPtr back = zrx::crypto::importPkcs8(pkcs8);
        ASSERT_TRUE(back);
        freed.stop();
        ASSERT_TRUE(freed.complete());
        const std::string value = privateValue(key.get());
        ASSERT_FALSE(value.empty());
        EXPECT_FALSE(freed.holds(value));
        EXPECT_FALSE(freed.holds(std::string(pkcs8.view())));
        // The private value lives in the secure heap while the key lives.
        EXPECT_GT(CRYPTO_secure_used(), secureBefore);
        pkcs8.wipe();
    }
}
