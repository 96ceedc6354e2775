#pragma once
// A run as root is root's: it starts from an environment it chose, as sudo
// gives by default, and takes its folders, settings, logs and the
// configuration of the libraries it starts from no folder another user
// controls. Run with another user's environment (`su -m`, `sudo -E`, a
// sudo that keeps HOME), it uses root's own home from the account database
// and the folders under it instead, set in its own environment before any
// library starts, so that everything follows (Qt's records of its dialogs,
// the font configuration's cache, the program's registry, settings, logs
// and updates). The user's own files are left as they are.
#include <vector>

#include "platform/runtime/FileUtils.h"
#include "platform/runtime/TCString.h"

// A variable of the environment the run did not take.
struct TLeftSetting {
    TCString variable;
    TCString value;    // what it was
    TOthersStep step;  // who else controls it, or why the walk could not judge it
    TCString why;      // in words; empty for one the run does not know (named alone)
};

// Called by the program before anything else. Where the effective user is
// root (else nothing changes), the environment the run inherited (set
// aside before the libraries started, InheritedEnvironment.h; else the
// live one) is judged, and the run's environment holds only:
// - HOME, USERPROFILE, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME,
//   XDG_STATE_HOME, XDG_RUNTIME_DIR, ALLUSERSPROFILE, PUBLIC and TMPDIR
//   where only root controls them (othersStepOf: no folder or link of
//   another user's, no folder more than one user may change, no folder
//   anyone may make names in such as /tmp, nor a name still missing in
//   one); the others are left: HOME becomes root's own home, the others
//   their defaults under it (XDG_RUNTIME_DIR root's own /run/user/0 where
//   that is root's 0700 folder, else none); an unset or empty HOME becomes
//   root's own home too, and an unset or empty XDG_RUNTIME_DIR root's own
//   runtime folder where there is one;
// - the program's own ZRX_REGISTRY, ZRX_FONT_DIR and ZRX_LANG_DIR where
//   they name root's own; ZRX_LANGUAGE, ZRX_KB_LAYOUT, ZRX_DEFAULT_FONT and
//   ZRX_TEST_AUTOCLOSE, which name nothing;
// - a PKCS#11 module and its token configuration, ZRX_PKCS11_MODULE and
//   SOFTHSM2_CONF, where they name root's own (a bare module name is the
//   system's to find); the module's loader names one left (leftSetting);
// - a display of this machine whose server is judged to be root or the
//   key's owner, given as the connection judged, and its key
//   (RootsDisplay.h): root's own only for a display root serves, a user's
//   (XAUTHORITY, or ".Xauthority" of the home left) read as its user reads
//   it, for a display that user or root serves; on a display another user
//   serves, XCURSOR_PATH set to lead no cursor theme anywhere;
// - LANG, LANGUAGE and LC_* of plain locale names, TERM of a plain name,
//   TZ of a zone's name that is a file of root's in the zone folder,
//   QT_QPA_PLATFORM "xcb" or "offscreen";
// - PATH, set to the system's secure path;
// - DBUS_SESSION_BUS_ADDRESS, set to root's own session bus or to none
//   (RootsBus.h), never taken.
// Every other variable goes (plugins, fonts, configuration, input methods,
// themes, buses, accessibility, proxies, and the tests' switches that write
// files or choose folders, ZRX_TEST_SNAPSHOTS among them, whatever they
// name). Root's home is always its account's (ownHomeDir).
void keepToRootsOwnFolders();
const std::vector<TLeftSetting>& leftSettings();
// The variable's entry among those left, or null where it was kept (or the
// run is not root's).
const TLeftSetting* leftSetting(const char* variable);
// One line for the daily log saying which were left and why (empty when
// none), in the interface language: the folders with their values, the
// others by name only (a value may be a secret).
TCString leftSettingsText();
// Tests: forget what was left.
void resetLeftSettings();
