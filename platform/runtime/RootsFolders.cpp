#include "platform/runtime/RootsFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "platform/runtime/ControlEscape.h"
#include "platform/runtime/InheritedEnvironment.h"
#include "platform/runtime/RootsBus.h"
#include "platform/runtime/RootsDisplay.h"
#include "platform/runtime/Translation.h"

namespace {

std::vector<TLeftSetting> g_left;

// The folders the program's files and the libraries' follow; root's run
// takes its own where these lie in another user's.
const char* const kFolders[] = {"HOME",           "USERPROFILE",    "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "ALLUSERSPROFILE",
                                "PUBLIC",         "TMPDIR"};
// The program's own variables naming its files and folders (relative ones
// read from the working folder): kept where they name root's own. The
// tests' switches that write files or choose folders (ZRX_TEST_SNAPSHOTS,
// ZRX_OWN_HOME) are none of these: root's run drops them whatever they name.
const char* const kOwnFiles[] = {"ZRX_REGISTRY", "ZRX_FONT_DIR", "ZRX_LANG_DIR"};
// A PKCS#11 module and its token configuration: kept where they name
// root's own (a bare module name is the system's to find); the module's
// loader says why one left was not taken (leftSetting).
const char* const kModuleFiles[] = {"ZRX_PKCS11_MODULE", "SOFTHSM2_CONF"};
// The program's own values that name nothing: a language, a keyboard
// layout, a font face.
const char* const kOwnValues[] = {"ZRX_LANGUAGE", "ZRX_KB_LAYOUT", "ZRX_DEFAULT_FONT"};
const char* const kLocale[] = {"LANG",    "LANGUAGE",   "LC_ALL",       "LC_CTYPE",       "LC_NUMERIC",
                               "LC_TIME", "LC_COLLATE", "LC_MONETARY",  "LC_MESSAGES",    "LC_PAPER",
                               "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"};
// The platforms of the windowing library that draw on the local display
// only (and nowhere: the tests').
const char* const kPlatforms[] = {"xcb", "offscreen"};
// The system's secure path, as sudo sets it.
constexpr char kSecurePath[] = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
// Root's runtime folder where the system makes one, and the one root's run
// makes for itself in root's home where the system made none.
constexpr char kSystemsRootRuntime[] = "/run/user/0";
constexpr char kOwnRuntime[] = ".cache/zoren/runtime";
// Where the C library reads a relative TZ from.
constexpr char kZoneFolder[] = "/usr/share/zoneinfo/";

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
    g_left.push_back({TCString(variable), TCString(value), step, step.text()});
}

// A runtime folder given that is not root's own.
void leaveForOwnRuntime(const std::string& given, const std::string& own) {
    g_left.push_back(
        {TCString("XDG_RUNTIME_DIR"), TCString(given), TOthersStep(),
         TCString::format(tr("у запущенной от имени root программы своя папка времени выполнения '%s'").c_str(),
                          own.c_str())});
}

// A folder of root's no one else may enter, reached whole at its path.
bool rootsPrivateFolder(const char* path) {
    struct stat st {};
    return keptPathOf(path).path == path && ::lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 &&
           (st.st_mode & 077) == 0;
}

// Root's own runtime folder: the system's where it made one, else one the
// run makes for itself in root's home, the HOME it kept or took (never the
// libraries' fallback in /tmp, a name anyone may make first), kept root's
// and 0700.
std::string rootsRuntimeFolder(const std::string& home) {
    if (rootsPrivateFolder(kSystemsRootRuntime)) return kSystemsRootRuntime;
    const std::string own = makePathName(home.c_str(), kOwnRuntime).str();
    if (makeDirectory(own.c_str(), 0700) == 0) {
        const int fd = ::open(own.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == 0 && (st.st_mode & 07777) != 0700) ::fchmod(fd, 0700);
        if (fd >= 0) ::close(fd);
    }
    return own;
}

// A name of letters, digits and the characters given, no "..": no path.
bool plainName(const std::string& v, const char* others) {
    if (v.empty() || v.find("..") != std::string::npos) return false;
    for (const char c : v)
        if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr(others, c)) return false;
    return true;
}

// A locale's name ("uk_UA.UTF-8", "C", "en_US@euro"), or LANGUAGE's list
// of them: a name with a '/' is a folder of locale files to the C library.
bool localeValue(const std::string& name, const std::string& value) {
    if (value.empty()) return true;
    if (name != "LANGUAGE") return plainName(value, "_.-@");
    size_t b = 0;
    while (b <= value.size()) {
        const size_t e = std::min(value.find(':', b), value.size());
        const std::string part = value.substr(b, e - b);
        if (!part.empty() && !plainName(part, "_.-@")) return false;
        b = e + 1;
    }
    return true;
}

// A zone's name ("Europe/Kyiv") that is a regular file of root's in the
// system's zone folder, where the C library reads it: no absolute path, no
// ':' form, no "." or ".." step.
bool zoneName(const std::string& value) {
    if (value.empty() || value[0] == '/' || value[0] == ':') return false;
    size_t b = 0;
    while (b <= value.size()) {
        const size_t e = std::min(value.find('/', b), value.size());
        if (!plainName(value.substr(b, e - b), "_-+")) return false;
        b = e + 1;
    }
    const std::string file = kZoneFolder + value;
    struct stat st {};
    return !othersStepOf(file.c_str()) && ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0;
}

// Whether a variable of no folder is one root's run takes, judged by its
// value.
bool knownValue(const std::string& name, const std::string& value) {
    if (among(name, kOwnValues)) return true;
    if (among(name, kLocale)) return localeValue(name, value);
    if (name == "TERM") return value.empty() || plainName(value, "._+-");
    if (name == "TZ") return zoneName(value);
    if (name == "QT_QPA_PLATFORM") return among(value, kPlatforms);
    return false;
}

// The display root's windows go to and its key (RootsDisplay.h): a display
// of this machine whose server is judged; the key (XAUTHORITY, or
// ".Xauthority" of the home left) given only where its owner or root
// serves the display.
void keepLocalDisplay(const std::string& leftHome, long leftHomeUser) {
    const std::string display = env("DISPLAY"), authority = env("XAUTHORITY");
    TDisplayKeySource key;
    TOthersStep step;
    if (!authority.empty()) {
        key.file = authority;
        step = othersStepOf(authority.c_str());
        key.owner = !step ? 0 : step.kind == TOthersStep::User ? static_cast<long>(step.uid) : -1;
    } else if (!leftHome.empty()) {
        key.file = leftHome + "/.Xauthority";
        key.owner = leftHomeUser;
    } else {
        key.owner = 0;
    }
    const TRootsDisplay kept = keepRootsDisplay(display, key);
    if (!kept.kept && !display.empty()) leave("DISPLAY", display, TOthersStep());
    if (!authority.empty() && (!kept.keyGiven || step)) leave("XAUTHORITY", authority, step);
    else if (kept.kept && !kept.keyGiven) leave("XAUTHORITY", std::string(), TOthersStep());
}

}  // namespace

void keepToRootsOwnFolders() {
    g_left.clear();
    if (::geteuid() != 0) return;
    // The run starts from an empty environment and sets in it only what it
    // keeps, judged from the inherited one: code the judgement runs (the
    // account database's modules) sees nothing it leaves, but the display
    // and its key, which the display's judgement works on in place.
    const std::map<std::string, std::string> inherited = takeInheritedEnvironment();
    const auto keep = [&inherited](const char* name) {
        if (const auto it = inherited.find(name); it != inherited.end()) ::setenv(name, it->second.c_str(), 1);
    };
    const std::string home = ownHomeDir().str();
    std::string leftHome;
    long leftHomeUser = -1;
    for (const char* name : kFolders) {
        const auto it = inherited.find(name);
        if (it == inherited.end() || !std::strcmp(name, "XDG_RUNTIME_DIR")) continue;
        const std::string& value = it->second;
        const TKeptPath kept = value.empty() ? TKeptPath() : keptPathOf(value.c_str());
        if (!kept.step) {
            ::setenv(name, kept.path.c_str(), 1);
            continue;
        }
        const TOthersStep& step = kept.step;
        leave(name, value, step);
        if (!std::strcmp(name, "HOME")) {
            leftHome = value;
            if (step.kind == TOthersStep::User) leftHomeUser = static_cast<long>(step.uid);
            ::setenv("HOME", home.c_str(), 1);
        }
    }
    // Without a home (none given, or the one given left) the libraries fall
    // back on folders others may make names in: root's own it is.
    if (env("HOME").empty()) ::setenv("HOME", home.c_str(), 1);
    // The runtime folder is always root's own: another user's, made or not,
    // is theirs to have.
    const std::string runtime = rootsRuntimeFolder(env("HOME"));
    if (const auto given = inherited.find("XDG_RUNTIME_DIR");
        given != inherited.end() && !given->second.empty() && given->second != runtime)
        leaveForOwnRuntime(given->second, runtime);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    for (const auto& [name, value] : inherited) {
        if (!among(name, kOwnFiles) && !among(name, kModuleFiles)) continue;
        // A bare module name is the system's to find, in its own folders.
        const bool namesAFile = name != "ZRX_PKCS11_MODULE" || value.find('/') != std::string::npos;
        const TKeptPath kept = namesAFile && !value.empty() ? keptPathOf(value.c_str()) : TKeptPath();
        if (kept.step) leave(name.c_str(), value, kept.step);
        else ::setenv(name.c_str(), namesAFile && !value.empty() ? kept.path.c_str() : value.c_str(), 1);
    }
    // The display's judgement works on the run's environment, given the
    // display and key inherited.
    keep("DISPLAY");
    keep("XAUTHORITY");
    keepLocalDisplay(leftHome, leftHomeUser);
    // Every other variable goes: plugins, fonts, configuration, input
    // methods, themes, buses, accessibility, proxies, the libraries' own
    // switches. What is kept is what the program knows, judged by value.
    for (const auto& [name, value] : inherited) {
        if (among(name, kFolders) || among(name, kOwnFiles) || among(name, kModuleFiles) || name == "DISPLAY" ||
            name == "XAUTHORITY" || name == "PATH")
            continue;
        if (knownValue(name, value)) ::setenv(name.c_str(), value.c_str(), 1);
        else leave(name.c_str(), value, TOthersStep());
    }
    if (const auto path = inherited.find("PATH");
        path != inherited.end() && !path->second.empty() && path->second != kSecurePath)
        leave("PATH", path->second, TOthersStep());
    ::setenv("PATH", kSecurePath, 1);
    // Set after the others went: no bus is started or looked up.
    keepToRootsOwnBus();
}

const std::vector<TLeftSetting>& leftSettings() { return g_left; }

const TLeftSetting* leftSetting(const char* variable) {
    for (const TLeftSetting& l : g_left)
        if (l.variable == variable) return &l;
    return nullptr;
}

TCString leftSettingsText() {
    TCString folders, others;
    for (const TLeftSetting& l : g_left) {
        if (!l.why.isEmpty()) {
            if (!folders.isEmpty()) folders += "; ";
            folders.appendf("%s='%s': %s", l.variable.c_str(), l.value.c_str(), l.why.c_str());
        } else {
            // Names only: values of variables the program does not know may
            // be secrets.
            if (!others.isEmpty()) others += ", ";
            others += l.variable;
        }
    }
    // Values and names as the environment gave them: their control
    // characters would act on root's terminal.
    folders = TCString(escapeControls(folders.str()));
    others = TCString(escapeControls(others.str()));
    TCString text;
    if (!folders.isEmpty())
        text = TCString::format(tr("Программа запущена от имени root: папки и файлы, которые она не признала папками "
                                   "и файлами только root, не взяты, взяты папки root в '%s'. Не взяты: %s.")
                                    .c_str(),
                                ownHomeDir().c_str(), folders.c_str());
    if (!others.isEmpty()) {
        if (!text.isEmpty()) text += " ";
        text += TCString::format(tr("Программа запущена от имени root: из окружения взяты только известные ей "
                                    "переменные, остальные не взяты: %s.")
                                     .c_str(),
                                 others.c_str());
    }
    return text;
}

void resetLeftSettings() { g_left.clear(); }
