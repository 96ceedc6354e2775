#pragma once
// What a run as root keeps of the environment it inherited, in one table:
// each variable it may hold, the rule its value is judged by, and where.
// The inherited environment may be another user's (`su -m`, `sudo -E`, a
// sudo that keeps HOME): the run sets it aside before any library starts
// (InheritedEnvironment.h) and keepToRootsOwnFolders (RootsFolders.h) sets
// in the run's environment only what this table lets through, in the
// table's order. Every variable not in the table is dropped whatever its
// value, root's own values too (plugin paths, fonts, configuration, input
// methods, themes, buses, accessibility, proxies, the libraries' and the
// loader's switches, the tests' switches), and is named in the daily log by
// name only: a value may be a secret.
#include <string_view>

enum class TRootsRule {
    // A folder or file is kept as the path its walk reached (keptPathOf,
    // PathControl.h): no "..", no link, no name of a process left in it,
    // every step root's alone; never as the text given. One whose walk did
    // not reach its end, that names a process (/proc/<pid>, /proc/self,
    // /dev/fd) or that passes a step of anyone but root is left, and named
    // with its value and why.
    // Home: left for the home of root's account (as sudo -H gives); none,
    // or an empty one, is root's account home too.
    Home,
    // Folder: left unset; the libraries then take their default under HOME.
    Folder,
    // File: one of the program's own files or folders (a relative name read
    // from the working folder), left unset.
    File,
    // Module: a PKCS#11 module, as File; a bare name is the system's to find
    // in its own folders, kept as it came. Its loader names one left.
    Module,
    // RuntimeFolder: never taken; always root's own: /run/user/0 where that
    // is root's folder no one else may enter, else one the run makes for
    // itself in HOME, root's and 0700 (never the libraries' fallback in
    // /tmp, a name anyone may make first). Another value given is named.
    RuntimeFolder,
    // Name: one of the program's own values that names nothing (a language,
    // a keyboard layout, a font face), kept as it came.
    Name,
    // Locale: a locale's plain name (letters, digits, "_.-@"; LANGUAGE a
    // list of them): no '/', which the C library takes for a folder of
    // locale files, and no "..".
    Locale,
    // Terminal: a plain name (letters, digits, "._+-"), no "..".
    Terminal,
    // Zone: a zone's name ("Europe/Kyiv") that is a regular file of root's
    // in the system's zone folder, where the C library reads it: no leading
    // '/' or ':', no "." or ".." step.
    Zone,
    // Platform: "xcb" or "offscreen", which draw on the local display or
    // nowhere (never "vnc", nor one with options).
    Platform,
    // Display: a display of this machine whose server is judged, given as
    // the connection judged; left, with its key, otherwise
    // (keepRootsDisplay, RootsDisplay.h).
    Display,
    // DisplayKey: judged with the display: root's own only for a display
    // root serves (kept as the path reached), a user's (this one, or
    // ".Xauthority" in the home left) read as that user reads it and given
    // as a private copy, for a display that user or root serves; else no
    // key at all ("/dev/null", so that the X library does not take root's).
    DisplayKey,
    // CursorThemes: never taken; set by the display's judgement where
    // another user serves the display, so that no cursor theme they name
    // opens a file (RootsDisplay.h).
    CursorThemes,
    // SecurePath: never taken; the system's secure path, as sudo sets it.
    SecurePath,
    // Bus: never taken; root's own session bus where one listens, else an
    // address that reaches no bus and starts none (RootsBus.h).
    Bus,
};

struct TRootsVariable {
    const char* name;
    TRootsRule rule;
};

inline constexpr TRootsVariable kRootsEnvironment[] = {
    // Folders the program's files and the libraries' follow: HOME first,
    // as the folders after it and the display's key may follow it.
    {"HOME", TRootsRule::Home},
    {"USERPROFILE", TRootsRule::Folder},
    {"XDG_CONFIG_HOME", TRootsRule::Folder},
    {"XDG_DATA_HOME", TRootsRule::Folder},
    {"XDG_CACHE_HOME", TRootsRule::Folder},
    {"XDG_STATE_HOME", TRootsRule::Folder},
    {"ALLUSERSPROFILE", TRootsRule::Folder},
    {"PUBLIC", TRootsRule::Folder},
    {"TMPDIR", TRootsRule::Folder},
    {"XDG_RUNTIME_DIR", TRootsRule::RuntimeFolder},
    // The program's own files and values.
    {"ZRX_REGISTRY", TRootsRule::File},
    {"ZRX_FONT_DIR", TRootsRule::File},
    {"ZRX_LANG_DIR", TRootsRule::File},
    {"ZRX_PKCS11_MODULE", TRootsRule::Module},
    {"SOFTHSM2_CONF", TRootsRule::File},
    {"ZRX_LANGUAGE", TRootsRule::Name},
    {"ZRX_KB_LAYOUT", TRootsRule::Name},
    {"ZRX_DEFAULT_FONT", TRootsRule::Name},
    // The locale, the terminal, the zone, the drawing platform.
    {"LANG", TRootsRule::Locale},
    {"LANGUAGE", TRootsRule::Locale},
    {"LC_ALL", TRootsRule::Locale},
    {"LC_CTYPE", TRootsRule::Locale},
    {"LC_NUMERIC", TRootsRule::Locale},
    {"LC_TIME", TRootsRule::Locale},
    {"LC_COLLATE", TRootsRule::Locale},
    {"LC_MONETARY", TRootsRule::Locale},
    {"LC_MESSAGES", TRootsRule::Locale},
    {"LC_PAPER", TRootsRule::Locale},
    {"LC_NAME", TRootsRule::Locale},
    {"LC_ADDRESS", TRootsRule::Locale},
    {"LC_TELEPHONE", TRootsRule::Locale},
    {"LC_MEASUREMENT", TRootsRule::Locale},
    {"LC_IDENTIFICATION", TRootsRule::Locale},
    {"TERM", TRootsRule::Terminal},
    {"TZ", TRootsRule::Zone},
    {"QT_QPA_PLATFORM", TRootsRule::Platform},
    // The display, after the home whose key it may take.
    {"DISPLAY", TRootsRule::Display},
    {"XAUTHORITY", TRootsRule::DisplayKey},
    {"XCURSOR_PATH", TRootsRule::CursorThemes},
    // Set by the run, after every other: no bus is started or looked up.
    {"PATH", TRootsRule::SecurePath},
    {"DBUS_SESSION_BUS_ADDRESS", TRootsRule::Bus},
};

// The variable's row, or null for one the run drops.
inline const TRootsVariable* rootsVariable(std::string_view name) {
    for (const TRootsVariable& v : kRootsEnvironment)
        if (name == v.name) return &v;
    return nullptr;
}
