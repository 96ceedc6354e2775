#pragma once
// SoftHSM2 tokens made for one test in a temporary folder. The module reads
// SOFTHSM2_CONF when it is first initialised, so a test process uses one
// folder for its whole life (each test case runs as its own process).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/p11/P11Storage.h"
#include "support/TempDir.h"

namespace zrxtest {

class SoftHsm {
public:
    SoftHsm() {
        std::filesystem::create_directories(dir_.path() / "tokens");
        writeFile(dir_.file("softhsm2.conf"), "directories.tokendir = " + dir_.file("tokens") +
                                                  "\nobjectstore.backend = file\nlog.level = ERROR\n"
                                                  "slots.removable = false\n");
        setenv("SOFTHSM2_CONF", dir_.file("softhsm2.conf").c_str(), 1);
    }

    // Initialises the free slot's token; answers false when softhsm2-util fails.
    bool initToken(const std::string& label, const std::string& soPin, const std::string& userPin) {
        return run("softhsm2-util --init-token --free --label " + quote(label) + " --so-pin " + quote(soPin) +
                   " --pin " + quote(userPin));
    }

    // The name by which containers address the token of that label (model
    // and serial number), read as another program would read it; empty when
    // there is no such token.
    std::string tokenNameOf(const std::string& label) const {
        FILE* out = ::popen("softhsm2-util --show-slots 2>/dev/null", "r");
        if (!out) return {};
        std::string model, serial, name;
        auto value = [](const std::string& line) {
            std::string v = line.substr(line.find(':') + 1);
            v.erase(0, v.find_first_not_of(' '));
            v.erase(v.find_last_not_of(' ') + 1);
            return v;
        };
        char buf[512];
        while (std::fgets(buf, sizeof buf, out)) {
            std::string line(buf);
            if (!line.empty() && line.back() == '\n') line.pop_back();
            if (line.find("Model:") != std::string::npos) model = value(line);
            if (line.find("Serial number:") != std::string::npos) serial = value(line);
            if (line.find("Label:") != std::string::npos && value(line) == label && name.empty()) {
                for (char& c : model)
                    if (c == ' ' || c == ':') c = '_';
                name = model + "#" + serial;
            }
        }
        ::pclose(out);
        return name;
    }

    static bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

    static std::string quote(const std::string& s) {
        std::string out = "'";
        for (char c : s) {
            if (c == '\'') out += "'\\''";
            else out += c;
        }
        return out + "'";
    }

    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
};

// SoftHSM2 reads its configuration when it first starts: one token folder
// for the whole process, made before any case runs (a program registers it
// with ::testing::AddGlobalTestEnvironment); the module is closed before the
// folder goes.
class SoftHsmFolder : public ::testing::Environment {
public:
    void SetUp() override { hsm = std::make_unique<SoftHsm>(); }
    void TearDown() override {
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        hsm.reset();
    }
    static inline std::unique_ptr<SoftHsm> hsm;
};

}  // namespace zrxtest
