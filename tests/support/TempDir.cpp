/*
 * Gives tests a throwaway folder, whole-file reads and writes, a fixture's path and scoped
 * environment changes. TempDir's constructor claims a free random name and its destructor deletes
 * the tree; EnvSetting records a variable's old value so its destructor restores or unsets it.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace zrxtest {

TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    // Up to 100 random names are tried; create_directory returns false when the name already
    // exists, so a clash moves on to the next one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("zrx-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string fixturePath(const std::string& name) {
    const char* dir = std::getenv("ZRX_FIXTURES");
    // ZRX_FIXTURES, when set, wins over the compiled-in folder.
    std::string base = dir ? dir : ZRX_FIXTURES_DIR;
    return base + "/" + name;
}

void usePrivateFolders(const std::string& h) {
    std::filesystem::create_directories(h + "/config");
    std::filesystem::create_directories(h + "/data");
    setenv("HOME", h.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (h + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (h + "/data").c_str(), 1);
    setenv("USERPROFILE", h.c_str(), 1);
    setenv("ALLUSERSPROFILE", (h + "/data").c_str(), 1);
    setenv("PUBLIC", (h + "/data").c_str(), 1);
    setenv("ZRX_REGISTRY", (h + "/config/registry.sqlite").c_str(), 1);
}

EnvSetting::EnvSetting(const char* name, const char* value) : name_(name) {
    // A variable absent before leaves old_ empty, so the destructor unsets it rather than setting
    // it to an empty string.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
}

EnvSetting::~EnvSetting() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
}

}  // namespace zrxtest
