// The certification authority's configuration from any file (CaConfigFuzz.h):
// loading never crashes, and what it loads a save either refuses, naming
// the value it cannot store, or writes so that a fresh load gives every
// value again: the texts, numbers and flags, the time-server record, and the
// secrets, sealed anew under the installation secret.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "CaConfigFuzz.h"
#include "app/config/ConfigBase.h"

namespace {

std::string_view secret(const TCSecretString& s) { return {s.c_str(), s.length()}; }

bool same(const TSNTPParams& a, const TSNTPParams& b) {
    return std::strcmp(a.serverName, b.serverName) == 0 && a.port == b.port && a.allowedDiff == b.allowedDiff &&
           a.disabled == b.disabled;
}

bool same(const TZrxCaConfig& a, const TZrxCaConfig& b) {
    const TCString TZrxCaConfig::*texts[] = {
        &TZrxCaConfig::ldapAddress,    &TZrxCaConfig::ldapLogin,        &TZrxCaConfig::ldapKeyFile,
        &TZrxCaConfig::ldapServerFile, &TZrxCaConfig::ldapBaseDN,       &TZrxCaConfig::localData,
        &TZrxCaConfig::inputDir,       &TZrxCaConfig::outputDir,        &TZrxCaConfig::userEmail,
        &TZrxCaConfig::userID,         &TZrxCaConfig::smtpHost,         &TZrxCaConfig::pop3Host,
        &TZrxCaConfig::mailSubjPrefix, &TZrxCaConfig::dbServerAddress,  &TZrxCaConfig::dbFolder,
        &TZrxCaConfig::dbUser,         &TZrxCaConfig::extCrlRepository, &TZrxCaConfig::hsmAddress,
        &TZrxCaConfig::jcmpAddress,    &TZrxCaConfig::rbMQAddress,      &TZrxCaConfig::rbMQInQueue,
        &TZrxCaConfig::rbMQOutQueue,   &TZrxCaConfig::programFolder};
    for (const auto text : texts)
        if (a.*text != b.*text) return false;
    const TCSecretString TZrxCaConfig::*secrets[] = {&TZrxCaConfig::ldapPassword, &TZrxCaConfig::ldapSecret2,
                                                     &TZrxCaConfig::mailPassword, &TZrxCaConfig::dbPassword};
    for (const auto s : secrets)
        if (secret(a.*s) != secret(b.*s)) return false;
    return a.flags.value() == b.flags.value() && a.ldapPort == b.ldapPort && a.smtpPort == b.smtpPort &&
           a.pop3Port == b.pop3Port && a.mailTimeout == b.mailTimeout && a.serverPort == b.serverPort &&
           a.clientCheckTimeout == b.clientCheckTimeout && a.msgPerseance == b.msgPerseance &&
           a.crlPreupdateTime == b.crlPreupdateTime && a.jcmpTimeout == b.jcmpTimeout &&
           a.autolockTime == b.autolockTime && a.scanPeriod == b.scanPeriod;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeCaConfigInput(data, size);
    TZrxCaConfig first;
    first.load();
    const TSNTPParams firstTime = getSNTPParams();
    const bool storable = first.invalidValue().isEmpty();
    if (first.save() != storable) std::abort();
    if (!storable) return 0;
    TZrxCaConfig second;
    second.load();
    if (!same(first, second) || !same(firstTime, getSNTPParams())) std::abort();
    return 0;
}
