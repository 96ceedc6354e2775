// The value of a content copy on a token (TokenObjects.h), and the check
// our data objects' values end in: a changed byte never loads as a
// different content.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>

#include "platform/p11/TokenObjects.h"

namespace zrx::tokenstorage {

using namespace container;

namespace {

constexpr size_t kHeadSize = 4 + 1 + 8;  // magic, version, generation

}  // namespace

bool valueCheck(const void* data, size_t size, unsigned char out[kValueCheckSize]) {
    unsigned int n = 0;
    return EVP_Digest(data, size, out, &n, EVP_sha256(), nullptr) == 1 && n == kValueCheckSize;
}

bool endsInItsCheck(const void* data, size_t size) {
    if (size < kValueCheckSize) return false;
    const size_t checked = size - kValueCheckSize;
    unsigned char check[kValueCheckSize];
    return valueCheck(data, checked, check) &&
           CRYPTO_memcmp(check, static_cast<const unsigned char*>(data) + checked, kValueCheckSize) == 0;
}

void encodeContentValue(uint64_t generation, const SecureBytes& body, SecureBytes& value) {
    value.wipe();
    value.reserve(kHeadSize + body.size() + kValueCheckSize);
    value.assignBytes(kContentMagic, 4);
    value.push_back(kContentVersion);
    for (int i = 7; i >= 0; --i) value.push_back(static_cast<uint8_t>(generation >> (8 * i)));
    value.insert(value.end(), body.begin(), body.end());
    unsigned char check[kValueCheckSize];
    valueCheck(value.data(), value.size(), check);
    value.insert(value.end(), check, check + kValueCheckSize);
}

uint64_t generationOf(const std::string& value) {
    if (value.size() < kHeadSize || value.compare(0, 4, kContentMagic) != 0) return 0;
    const auto version = static_cast<unsigned char>(value[4]);
    if (version < kContentVersionUnchecked || version > kContentVersion) return 0;
    uint64_t gen = 0;
    for (size_t i = 0; i < 8; ++i) gen = (gen << 8) | static_cast<unsigned char>(value[5 + i]);
    return gen;
}

KResult decodeContentValue(const SecureBytes& value, ContainerImage& out) {
    if (value.size() < kHeadSize || std::memcmp(value.data(), kContentMagic, 4) != 0) return kErrContentDamaged;
    const unsigned char version = value[4];
    if (version > kContentVersion) return kErrVersion;
    if (version == kContentVersionUnchecked) {
        // Written before the check was added: only what every writer of this
        // form wrote is read, so a damaged tag is refused, not skipped.
        KResult rc = parseContent(value.data() + kHeadSize, value.size() - kHeadSize, out, UnknownRecords::refuse);
        return rc == kErrFormat ? kErrContentDamaged : rc;
    }
    if (version != kContentVersion || value.size() < kHeadSize + kValueCheckSize ||
        !endsInItsCheck(value.data(), value.size()))
        return kErrContentDamaged;
    KResult rc = parseContent(value.data() + kHeadSize, value.size() - kHeadSize - kValueCheckSize, out);
    return rc == kErrFormat ? kErrContentDamaged : rc;
}

}  // namespace zrx::tokenstorage
