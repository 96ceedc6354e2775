/*
 * Names the running program from the link /proc/self/exe, with its folder and file name each
 * replaceable by test setters, finds the effective user's home from its account, and derives the
 * platform folders from environment variables with home-based defaults. The three override strings
 * share one mutex, and an empty override means the real value is used.
 */
#include "platform/runtime/ProgramFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime/PathNames.h"
#include "platform/runtime/ThreadRights.h"

namespace {

std::mutex g_lock;
std::string g_moduleName, g_modulePath, g_ownHome;  // test overrides

std::string envOr(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// $HOME, else the home of the account (never a folder others may make
// names in).
std::string homeDir() {
    std::string h = envOr("HOME");
    return h.empty() ? ownHomeDir().str() : h;
}

std::string realExe() {
    char buf[4096];
    // readlink adds no terminating zero, so the returned length bounds the string; on failure exe
    // is empty and getModuleFullName gives "." (folder "." joined with an empty name).
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

TCString getModuleFullName() {
    std::lock_guard<std::mutex> g(g_lock);
    const std::string exe = realExe();
    const size_t s = exe.rfind('/');
    const std::string dir =
        !g_modulePath.empty() ? g_modulePath : (s == std::string::npos ? std::string(".") : exe.substr(0, s));
    const std::string name = !g_moduleName.empty() ? g_moduleName : (s == std::string::npos ? exe : exe.substr(s + 1));
    return makePathName(dir.c_str(), name.c_str());
}

TCString getModulePath() { return extractFilePath(getModuleFullName().c_str()); }
TCString getMainPathName() { return getModulePath(); }
TCString getModuleFileName() { return extractFileName(getModuleFullName().c_str()); }

TCString ownHomeDir() {
    {
        std::lock_guard<std::mutex> g(g_lock);
        // The lock is dropped before the account lookup, and a set override wins over the account.
        if (!g_ownHome.empty()) return TCString(g_ownHome);
    }
    std::vector<char> buf;
    struct passwd pw {};
    if (zrx::files::accountOf(::geteuid(), pw, buf) && pw.pw_dir && *pw.pw_dir) return TCString(pw.pw_dir);
    // No account for the effective user, or an empty home in it, gives "/".
    return TCString("/");
}

void setOwnHomeDir(const char* folder) {
    std::lock_guard<std::mutex> g(g_lock);
    g_ownHome = folder ? folder : "";
}

TCString getApplName() {
    const TCString n = getModuleFileName();
    const int d = n.lastPos('.');
    // "app.bin" gives "app"; ".x", whose only dot is its first character, stays ".x".
    return d <= 0 ? n : n.sub(0, static_cast<size_t>(d));
}

void setModuleFileName(const char* name) {
    std::lock_guard<std::mutex> g(g_lock);
    g_moduleName = name ? name : "";
}

void setModulePath(const char* folder) {
    std::lock_guard<std::mutex> g(g_lock);
    g_modulePath = folder ? folder : "";
}

TCString getCommonDataDir() {
    std::string d = envOr("ALLUSERSPROFILE");
    if (d.empty()) d = envOr("XDG_DATA_HOME");
    // An empty variable counts as unset; with home "/root" the default is "/root/.local/share".
    if (d.empty()) d = homeDir() + "/.local/share";
    return TCString(d);
}

TCString getPublicDir() {
    std::string d = envOr("PUBLIC");
    if (d.empty()) d = envOr("XDG_DATA_HOME");
    if (d.empty()) d = homeDir() + "/.local/share";
    return TCString(d);
}

TCString getUserProfileDir() {
    std::string d = envOr("USERPROFILE");
    if (d.empty()) d = homeDir();
    return TCString(d);
}

TCString getConfigDir() {
    std::string d = envOr("XDG_CONFIG_HOME");
    if (d.empty()) d = homeDir() + "/.config";
    return TCString(d);
}
