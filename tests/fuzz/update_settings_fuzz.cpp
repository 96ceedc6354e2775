// The update settings from any file (UpdateSettingsFuzz.h): the reader never
// fails, takes a proxy account only with a proxy, and reads again exactly
// what it read. A proxy password in the older scrambled form is sealed into
// the file by the first reading, so the second one opens the sealed block
// and must find the same password; a sealed block that does not open reads
// as a lost password both times.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "UpdateSettingsFuzz.h"

namespace {

std::string_view secret(const TCSecretString& s) { return {s.c_str(), s.length()}; }

bool same(const TCUpdationConfig& a, const TCUpdationConfig& b) {
    return a.fileName == b.fileName && a.checkPeriod == b.checkPeriod && a.lastCheck == b.lastCheck &&
           a.href == b.href && a.proxy == b.proxy && a.proxyUser == b.proxyUser &&
           secret(a.proxyPassword) == secret(b.proxyPassword) && a.updationMode == b.updationMode &&
           a.extCert == b.extCert && a.proxyPasswordLost == b.proxyPasswordLost;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeUpdateSettingsInput(data, size);
    TCUpdationConfig first;
    if (!first.read()) std::abort();
    if (first.proxy.isEmpty() &&
        (!first.proxyUser.isEmpty() || !first.proxyPassword.empty() || first.proxyPasswordLost))
        std::abort();
    if (first.proxyPasswordLost && !first.proxyPassword.empty()) std::abort();
    TCUpdationConfig second;
    if (!second.read() || !same(first, second)) std::abort();
    return 0;
}
