// Damages done to the key file that seals stored passwords, for the tests of
// what loading the settings and saving them again make of it.
#pragma once

#include <filesystem>
#include <string>

namespace zrxtest {

// Puts a folder in the key file's place.
inline void putFolderInPlaceOf(const std::string& key) {
    std::filesystem::remove(key);
    std::filesystem::create_directory(key);
}

// Moves the key file to "<key>.real" and puts a link to it in its place.
inline void putLinkInPlaceOf(const std::string& key) {
    std::filesystem::rename(key, key + ".real");
    std::filesystem::create_symlink(key + ".real", key);
}

// A damage and whether a save with the passwords typed again goes through
// (a damaged file is replaced, a folder moved aside) or is refused (a link
// is left alone).
struct KeyFileDamage {
    const char* name;
    void (*damage)(const std::string& key);
    bool saved;
};

inline constexpr KeyFileDamage kKeyCutShort = {
    "cut to 31 bytes", [](const std::string& key) { std::filesystem::resize_file(key, 31); }, true};
inline constexpr KeyFileDamage kKeyEmptied = {
    "emptied", [](const std::string& key) { std::filesystem::resize_file(key, 0); }, true};
inline constexpr KeyFileDamage kKeyAFolder = {"a folder", putFolderInPlaceOf, true};
inline constexpr KeyFileDamage kKeyALink = {"a link", putLinkInPlaceOf, false};

}  // namespace zrxtest
