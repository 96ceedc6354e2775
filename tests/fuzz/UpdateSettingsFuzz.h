// Where the update settings target reads its input, shared with the test
// that checks its seeds: a scratch folder stands for the shared data folder
// (ALLUSERSPROFILE) and holds the application "FuzzApp"'s settings file, its
// versions file and the fixed installation secret, under which the proxy
// passwords of the seeds are sealed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzInstallSecret.h"
#include "FuzzScratch.h"
#include "platform/core/config/CfgMacros.h"
#include "update/UpdationConfig.h"

// Points the settings at the scratch folder and writes the secret; once per
// process.
inline void prepareUpdateSettingsFuzz() {
    static const bool prepared = [] {
        const std::string& dir = fuzzScratchFolder();
        setenv("ALLUSERSPROFILE", dir.c_str(), 1);
        registerCFGMacro("APPL", "FuzzApp");
        registerCFGMacro("APPLDATA", (dir + "/appdata").c_str());
        std::filesystem::create_directories(dir + "/appdata");
        std::filesystem::create_directories(std::filesystem::path(updatesIniFileName().str()).parent_path());
        writeFuzzInstallSecret(updatesSecretFileName().str());
        return true;
    }();
    (void)prepared;
}

// The input as both the settings file and the versions file: with a section
// "FuzzApp" it is read as the settings, else its keys before any section are
// read as the versions file's fallback.
inline void writeUpdateSettingsInput(const uint8_t* data, size_t size) {
    prepareUpdateSettingsFuzz();
    fuzzWriteFile(updatesIniFileName().str(), data, size);
    fuzzWriteFile(versionsFileName().str(), data, size);
}
