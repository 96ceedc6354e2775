#include "platform/runtime/RootsFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/runtime/ControlEscape.h"
#include "platform/runtime/InheritedEnvironment.h"
#include "platform/runtime/RootsBus.h"
#include "platform/runtime/RootsDisplay.h"
#include "platform/runtime/RootsEnvironment.h"
#include "platform/runtime/Translation.h"

namespace {

std::vector<TLeftSetting> g_left;

// The system's secure path, as sudo sets it.
constexpr char kSecurePath[] = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
// Root's runtime folder where the system makes one, and the one root's run
// makes for itself in its home where the system made none.
constexpr char kSystemsRootRuntime[] = "/run/user/0";
constexpr char kOwnRuntime[] = ".cache/zoren/runtime";
// Where the C library reads a relative TZ from.
constexpr char kZoneFolder[] = "/usr/share/zoneinfo/";

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

void leave(const char* variable, const std::string& value, const TOthersStep& step) {
    g_left.push_back({TCString(variable), TCString(value), step, step.text()});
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

// Whether a value that names no folder passes its row's rule.
bool valuePasses(const TRootsVariable& v, const std::string& value) {
    switch (v.rule) {
    case TRootsRule::Name: return true;
    case TRootsRule::Locale: return localeValue(v.name, value);
    case TRootsRule::Terminal: return value.empty() || plainName(value, "._+-");
    case TRootsRule::Zone: return zoneName(value);
    case TRootsRule::Platform: return value == "xcb" || value == "offscreen";
    default: return false;
    }
}

// What the judgement carries from row to row: the HOME given where it was
// left, in which the display's key may lie, and whose it is.
struct TLeftHome {
    std::string folder;
    long user = -1;
};

// A folder or file (Home, Folder, File, Module): kept as the path its walk
// reached, else left.
void keepPath(const TRootsVariable& v, const std::string& value, TLeftHome& leftHome) {
    // A bare module name is the system's to find, in its own folders.
    if (value.empty() || (v.rule == TRootsRule::Module && value.find('/') == std::string::npos)) {
        ::setenv(v.name, value.c_str(), 1);
        return;
    }
    const TKeptPath kept = keptPathOf(value.c_str());
    if (!kept.step) {
        ::setenv(v.name, kept.path.c_str(), 1);
        return;
    }
    leave(v.name, value, kept.step);
    // A home the walk could not reach, or reached only through a process,
    // holds no key anyone gave: the display then takes root's own.
    const bool reached = kept.step.kind != TOthersStep::Unwalked && kept.step.kind != TOthersStep::Process &&
                         kept.step.kind != TOthersStep::SystemLink;
    if (v.rule == TRootsRule::Home && reached) {
        leftHome.folder = value;
        if (kept.step.kind == TOthersStep::User) leftHome.user = static_cast<long>(kept.step.uid);
    }
}

// The runtime folder, always root's own: a value given that is another is
// named (another user's runtime folder, made or not, is theirs to have).
void keepRuntimeFolder(const std::string* given) {
    const std::string own = rootsRuntimeFolder(env("HOME"));
    if (given && !given->empty() && *given != own)
        g_left.push_back(
            {TCString("XDG_RUNTIME_DIR"), TCString(*given), TOthersStep(),
             TCString::format(tr("у запущенной от имени root программы своя папка времени выполнения '%s'").c_str(),
                              own.c_str())});
    ::setenv("XDG_RUNTIME_DIR", own.c_str(), 1);
}

// The display root's windows go to and its key (RootsDisplay.h): a display
// of this machine whose server is judged; the key (XAUTHORITY, or
// ".Xauthority" of the home left) given only where its owner or root
// serves the display.
void keepLocalDisplay(const std::string* display, const std::string* authority, const TLeftHome& leftHome) {
    const std::string named = authority ? *authority : std::string();
    TDisplayKeySource key;
    TOthersStep step;
    if (!named.empty()) {
        // Root's own key as the path reached; a user's is read as its user
        // reads it.
        const TKeptPath kept = keptPathOf(named.c_str());
        step = kept.step;
        key.file = step ? named : kept.path.str();
        key.owner = !step ? 0 : step.kind == TOthersStep::User ? static_cast<long>(step.uid) : -1;
    } else if (!leftHome.folder.empty()) {
        key.file = leftHome.folder + "/.Xauthority";
        key.owner = leftHome.user;
    } else {
        key.owner = 0;
    }
    // The display's judgement works on the run's environment, given the
    // display and key inherited.
    if (display) ::setenv("DISPLAY", display->c_str(), 1);
    if (authority) ::setenv("XAUTHORITY", authority->c_str(), 1);
    const TRootsDisplay kept = keepRootsDisplay(display ? *display : std::string(), key);
    if (!kept.kept && display && !display->empty()) leave("DISPLAY", *display, TOthersStep());
    // A key given (XAUTHORITY, or the home left's) that the display did not
    // get is not taken; one read as its owner reads it and given is named
    // as such (displayKeyText). Root's own default was given by no one.
    if (!named.empty() && !kept.keyGiven) leave("XAUTHORITY", named, step);
    else if (kept.kept && !kept.keyGiven && !key.file.empty()) leave("XAUTHORITY", std::string(), TOthersStep());
}

}  // namespace

void keepToRootsOwnFolders() {
    g_left.clear();
    if (::geteuid() != 0) return;
    // The run starts from an empty environment and sets in it only what the
    // table lets through, judged from the inherited one, row by row: code
    // the judgement runs (the account database's modules) sees nothing it
    // leaves.
    const std::map<std::string, std::string> inherited = takeInheritedEnvironment();
    const auto given = [&inherited](const char* name) -> const std::string* {
        const auto it = inherited.find(name);
        return it == inherited.end() ? nullptr : &it->second;
    };
    TLeftHome leftHome;
    for (const TRootsVariable& v : kRootsEnvironment) {
        const std::string* value = given(v.name);
        switch (v.rule) {
        case TRootsRule::Home:
            if (value) keepPath(v, *value, leftHome);
            // Without a home the libraries fall back on folders others may
            // make names in: root's own it is.
            if (env("HOME").empty()) ::setenv("HOME", ownHomeDir().c_str(), 1);
            break;
        case TRootsRule::Folder:
        case TRootsRule::File:
        case TRootsRule::Module:
            if (value) keepPath(v, *value, leftHome);
            break;
        case TRootsRule::RuntimeFolder: keepRuntimeFolder(value); break;
        case TRootsRule::Name:
        case TRootsRule::Locale:
        case TRootsRule::Terminal:
        case TRootsRule::Zone:
        case TRootsRule::Platform:
            if (value && valuePasses(v, *value)) ::setenv(v.name, value->c_str(), 1);
            else if (value) leave(v.name, *value, TOthersStep());
            break;
        case TRootsRule::Display: keepLocalDisplay(value, given("XAUTHORITY"), leftHome); break;
        case TRootsRule::DisplayKey: break;  // with the display
        case TRootsRule::CursorThemes:
            if (value) leave(v.name, *value, TOthersStep());
            break;
        case TRootsRule::SecurePath:
            if (value && !value->empty() && *value != kSecurePath) leave(v.name, *value, TOthersStep());
            ::setenv(v.name, kSecurePath, 1);
            break;
        case TRootsRule::Bus:
            keepToRootsOwnBus();
            if (value && *value != env(v.name)) leave(v.name, *value, TOthersStep());
            break;
        }
    }
    for (const auto& [name, value] : inherited)
        if (!rootsVariable(name)) leave(name.c_str(), value, TOthersStep());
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
