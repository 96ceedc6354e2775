#pragma once
// The program's two configuration objects (the certification authority's
// configuration, built at start once the environment is judged, and the
// program settings), and what the container view reads and writes through
// them: the program settings with the digest mapping they choose, and the
// service files' update address used at start.
#include "platform/runtime/TCString.h"

class TZrxCaConfig;
class TCCtxViewerConfig;

// The program settings object, the current settings from start-up on.
extern TCCtxViewerConfig viewerConfig;

// Builds the certification authority's configuration, which reads its
// folders from the environment: the start calls it once a run as root has
// chosen its environment (RootsFolders.h), never static initialisation.
// Safe to call again.
void initConfigGlobals();

// The program settings' load and save. When they succeed the core library's
// digest mapping follows the settings: 2 with the "ДСТУ 7564:2014" choice
// (flag 0x400000), else 1. False when the file could not be read or written.
bool loadViewerSettings();
bool saveViewerSettings();

// The service files' update address when the settings ask for that update
// at start (flag 0x100000), else an empty text.
TCString getEnabledServiceFilesUrl();
