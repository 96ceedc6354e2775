#include "platform/runtime/RootsFolders.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "platform/runtime/Translation.h"

extern char** environ;

namespace {

std::vector<TLeftSetting> g_left;

// The folders the program's files and the libraries' follow; root's run
// takes its own where these lie in another user's.
const char* const kFolders[] = {"HOME",           "USERPROFILE",    "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "ALLUSERSPROFILE",
                                "PUBLIC",         "TMPDIR",         "XAUTHORITY",      "ZRX_OWN_HOME"};
// Loaded where they are used, and refused there by name.
const char* const kRefusedWhereUsed[] = {"ZRX_PKCS11_MODULE", "SOFTHSM2_CONF"};
// The shell's record of where it stands: nothing is read from it.
const char* const kIgnored[] = {"PWD", "OLDPWD", "_"};
// The display's key is small; a bigger file is not one.
constexpr size_t kMaxAuthority = 1u << 20;

template <size_t N> bool among(const std::string& name, const char* const (&list)[N]) {
    for (const char* n : list)
        if (name == n) return true;
    return false;
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

void leave(const char* variable, const std::string& value, const TOthersStep& step) {
    g_left.push_back({TCString(variable), TCString(value), step});
}

// Root's own runtime folder where the system made one; else none, and the
// libraries take their own default.
void setRootsRuntimeFolder() {
    struct stat st {};
    if (::lstat("/run/user/0", &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & 077) == 0)
        ::setenv("XDG_RUNTIME_DIR", "/run/user/0", 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
}

// The display's key, read as its user reads it (a link of theirs to a file
// of root's reads nothing), in a copy only this process reaches.
void copyDisplayKey(const std::string& from) {
    std::string key;
    int fd = -1;
    if (readBuff(from.c_str(), key, kMaxAuthority) == 0) fd = ::memfd_create("Xauthority", MFD_CLOEXEC);
    if (fd >= 0 && ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size())) {
        ::setenv("XAUTHORITY", ("/proc/self/fd/" + std::to_string(fd)).c_str(), 1);
        return;
    }
    if (fd >= 0) ::close(fd);
    ::unsetenv("XAUTHORITY");
}

// Variables that name files or folders by their name (a search path, a
// folder, a file, a configuration, a home) and the program's own that do:
// each entry of theirs is a name, a plain one too, and an empty entry of
// a list is the working folder (as PATH reads it).
bool namesFiles(const std::string& name) {
    static const char* const kEndings[] = {"PATH", "DIR", "DIRS", "FILE", "CONF", "HOME"};
    for (const char* ending : kEndings) {
        const size_t n = std::strlen(ending);
        if (name.size() >= n && name.compare(name.size() - n, n, ending) == 0) return true;
    }
    return name == "ZRX_REGISTRY" || name == "ZRX_TEST_SNAPSHOTS";
}

// Whether an entry of a variable's value names a file or folder: one with
// a '/' (absolute, or relative to the working folder), any entry of a
// variable that names files, or a name something in the working folder
// has. Others (":0", "C.UTF-8", "xterm") are no names.
bool namesAFile(const std::string& entry, bool filesVariable) {
    struct stat st {};
    return entry.find('/') != std::string::npos || filesVariable ||
           (!entry.empty() && ::lstat(entry.c_str(), &st) == 0);
}

// A variable naming files or folders, one or a list ("a:b"), without those
// another user controls; a relative name is judged where it is read, from
// the working folder. A value that is not a list of names alone (a
// display, an address) goes whole when a name in it lies there.
void dropOthersPaths(const std::string& name, const std::string& value) {
    const bool filesVariable = namesFiles(name);
    std::vector<std::string> kept;
    TOthersStep first;
    bool allNames = true;
    size_t b = 0;
    while (b <= value.size()) {
        const size_t e = std::min(value.find(':', b), value.size());
        std::string part = value.substr(b, e - b);
        b = e + 1;
        TOthersStep step;
        if (!namesAFile(part, filesVariable)) allNames = false;
        else step = othersStepOf(part.empty() ? "." : part.c_str());
        if (!step) kept.push_back(std::move(part));
        else if (!first) first = step;
    }
    if (!first) return;
    leave(name.c_str(), value, first);
    std::string joined;
    for (size_t i = 0; i < kept.size(); ++i) joined += (i ? ":" : "") + kept[i];
    if (kept.empty() || !allNames) ::unsetenv(name.c_str());
    else ::setenv(name.c_str(), joined.c_str(), 1);
}

}  // namespace

void keepToRootsOwnFolders() {
    g_left.clear();
    if (::geteuid() != 0) return;
    if (const std::string own = env("ZRX_OWN_HOME"); !own.empty()) {
        if (const TOthersStep step = othersStepOf(own.c_str())) leave("ZRX_OWN_HOME", own, step);
        else setOwnHomeDir(own.c_str());
    }
    const std::string home = ownHomeDir().str();
    // Without a home the libraries fall back on folders others may make
    // names in: root's own it is.
    if (env("HOME").empty()) ::setenv("HOME", home.c_str(), 1);
    std::string leftHome;
    for (const char* name : kFolders) {
        const std::string value = env(name);
        if (value.empty() || !std::strcmp(name, "XAUTHORITY") || !std::strcmp(name, "ZRX_OWN_HOME")) continue;
        const TOthersStep step = othersStepOf(value.c_str());
        if (!step) continue;
        leave(name, value, step);
        if (!std::strcmp(name, "HOME")) {
            leftHome = value;
            ::setenv("HOME", home.c_str(), 1);
        } else if (!std::strcmp(name, "XDG_RUNTIME_DIR")) {
            setRootsRuntimeFolder();
        } else {
            ::unsetenv(name);
        }
    }
    // The key of the display root's windows go to: the user's to give.
    const std::string authority = env("XAUTHORITY");
    if (!authority.empty()) {
        if (const TOthersStep step = othersStepOf(authority.c_str())) {
            leave("XAUTHORITY", authority, step);
            copyDisplayKey(authority);
        }
    } else if (!leftHome.empty()) {
        const std::string key = leftHome + "/.Xauthority";
        struct stat st {};
        if (::lstat(key.c_str(), &st) == 0) copyDisplayKey(key);
    }
    // Every other variable naming files or folders: what libraries would
    // load from there (plugins, fonts, configuration) is not taken.
    std::vector<std::pair<std::string, std::string>> all;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq) all.emplace_back(std::string(*e, static_cast<size_t>(eq - *e)), std::string(eq + 1));
    }
    for (const auto& [name, value] : all) {
        if ((value.empty() && !namesFiles(name)) || among(name, kFolders) || among(name, kRefusedWhereUsed) ||
            among(name, kIgnored))
            continue;
        dropOthersPaths(name, value);
    }
}

const std::vector<TLeftSetting>& leftSettings() { return g_left; }

TCString leftSettingsText() {
    if (g_left.empty()) return TCString();
    TCString details;
    for (const TLeftSetting& l : g_left) {
        if (!details.isEmpty()) details += "; ";
        details.appendf("%s='%s': %s", l.variable.c_str(), l.value.c_str(), l.step.text().c_str());
    }
    return TCString::format(tr("Программа запущена от имени root: папки и файлы, которыми распоряжается не только "
                               "root, не взяты, взяты папки root в '%s'. Не взяты: %s")
                                .c_str(),
                            ownHomeDir().c_str(), details.c_str());
}

void resetLeftSettings() { g_left.clear(); }
