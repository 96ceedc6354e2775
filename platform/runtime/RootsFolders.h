#pragma once
// A run as root is root's: it takes its folders, settings, logs and the
// configuration of the libraries it starts from no folder another user
// controls. Run with another user's HOME or XDG folders (`su -m`, `sudo -E`,
// a sudo that keeps HOME), it uses root's own home from the account database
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
    TOthersStep step;  // why: who else controls it
};

// Called by the program before anything else. Where the effective user is
// root (else nothing changes):
// - HOME, USERPROFILE, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME,
//   XDG_STATE_HOME, XDG_RUNTIME_DIR, ALLUSERSPROFILE, PUBLIC and TMPDIR
//   that lie where another user controls them (othersStepOf) are left:
//   HOME becomes root's own home, the others their defaults under it; an
//   unset or empty HOME becomes root's own home too;
// - every other variable drops each entry of its value (one, or a list
//   "a:b") that names a file or folder another user controls, whatever its
//   first character: plugins, fonts and configuration that libraries
//   would load. An entry names one when it holds a '/', when something in
//   the working folder has that name, or when the variable is named for
//   files (...PATH, ...DIR(S), ...FILE, ...CONF, ...HOME, ZRX_REGISTRY):
//   then any of its names does, and an empty entry of its list is the
//   working folder. A relative entry is judged from the working folder,
//   where it is read. A value that is not a list of names alone (an
//   address) goes whole. The variables naming a PKCS#11 module or its
//   configuration stay, to be refused where they are loaded, by name;
// - the X display's key (XAUTHORITY, or the left home's ".Xauthority") is
//   read as its user reads it and given to the libraries as a copy only
//   this process reaches;
// - ZRX_OWN_HOME (tests) stands for root's home, where only root controls it.
// Explicit variables root's own folders are named by stay: the
// administrator gave them.
void keepToRootsOwnFolders();
const std::vector<TLeftSetting>& leftSettings();
// One line for the daily log saying which were left and why (empty when
// none), in the interface language.
TCString leftSettingsText();
// Tests: forget what was left.
void resetLeftSettings();
