#pragma once
// The program's own name and folder, and the folders of the platform.
#include "platform/runtime/TCString.h"

// The home folder of the program's user's account (not $HOME, which root
// may have kept from another user); tests set another (null: the account's).
TCString ownHomeDir();
void setOwnHomeDir(const char* folder);

// The program: folder of the executable, its file name (with extension, if
// any), APPL (the name before its last '.'), and the full path.
TCString getModulePath();
TCString getMainPathName();
TCString getModuleFileName();
TCString getModuleFullName();
TCString getApplName();
// Tests set the program's name and folder (null: the real ones).
void setModuleFileName(const char* name);
void setModulePath(const char* folder);

// Folders of the platform: ALLUSERSPROFILE / PUBLIC when set, else
// $XDG_DATA_HOME (default ~/.local/share); USERPROFILE, else ~. Here "~"
// is $HOME, else the home of the user's account (ownHomeDir), never a
// folder where others may make names.
TCString getCommonDataDir();
TCString getPublicDir();
TCString getUserProfileDir();
TCString getConfigDir();  // $XDG_CONFIG_HOME, default ~/.config
