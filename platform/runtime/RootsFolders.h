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
    TCString why;      // in words; empty for one named alone (a value may be a secret)
};

// Called by the program before anything else. Where the effective user is
// root (else nothing changes), the environment the run inherited (set
// aside before the libraries started, InheritedEnvironment.h; else the
// live one) is judged by the table of RootsEnvironment.h, row by row, and
// the run's environment holds only what it lets through: folders and files
// as the paths their walks reached where root's alone (HOME else root's own
// home, ownHomeDir), root's own runtime folder, the program's values that
// name nothing, plain locale, terminal, zone and platform names, a display
// whose server is judged, with its key where it may go (RootsDisplay.h),
// the system's secure PATH and root's own bus or none (RootsBus.h). Every
// other variable goes.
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
