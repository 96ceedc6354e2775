// Where the certification authority's configuration target reads its
// input, shared with the test that checks its seeds: a scratch folder is the
// data folder (PUBLIC) of the configuration file "ZrXCA.ini" and of the fixed
// installation secret beside it ("ZrXCA.key"), under which the secrets of
// the seeds are sealed; the program folder is a folder there that holds no
// copy of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzInstallSecret.h"
#include "FuzzScratch.h"
#include "app/config/CaConfig.h"
#include "platform/runtime/FileUtils.h"

// The configuration file's path; the folders and the secret are made once
// per process.
inline const std::string& caConfigFuzzFile() {
    static const std::string path = [] {
        const std::string& dir = fuzzScratchFolder();
        setenv("PUBLIC", dir.c_str(), 1);
        setenv("ALLUSERSPROFILE", (dir + "/all").c_str(), 1);
        unsetenv("PKCS11_PROXY_SOCKET");
        setModuleFileName("ZrX509_fuzz");
        setModulePath((dir + "/bin").c_str());
        TZrxCaConfig config;
        writeFuzzInstallSecret(config.secretFile().str());
        return config.filePath().str();
    }();
    return path;
}

inline void writeCaConfigInput(const uint8_t* data, size_t size) { fuzzWriteFile(caConfigFuzzFile(), data, size); }
