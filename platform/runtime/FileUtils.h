#pragma once
// The file services together: each of these headers holds one concern.
#include "platform/runtime/FileAccess.h"      // opening, looking at, removing by path
#include "platform/runtime/FileCopy.h"        // copies of files
#include "platform/runtime/FileRights.h"      // whose rights root's file work has
#include "platform/runtime/Folders.h"         // making folders
#include "platform/runtime/PathControl.h"     // who besides root controls a path
#include "platform/runtime/PathNames.h"       // paths as text
#include "platform/runtime/ProgramFolders.h"  // the program's and the platform's folders
#include "platform/runtime/TemporaryFiles.h"  // files that go when their work ends
#include "platform/runtime/WholeFiles.h"      // whole files read and written at once
