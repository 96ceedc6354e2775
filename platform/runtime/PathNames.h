#pragma once
// Paths as text ('/' separators): joined, split and renamed, nothing looked at.
#include "platform/runtime/TCString.h"

TCString makePathName(const char* folder, const char* name);
// The path a walk stands at after stepping from the folder into the name:
// "." stays there, ".." goes to the folder above (as text: the walk, which
// stepped by handle, knows the folder it reached).
TCString stepPathName(const char* folder, const char* name);
TCString extractFileName(const char* path);
TCString extractFilePath(const char* path);  // folder without the final '/'
TCString getExt(const char* path);           // ".ext" or ""
// ext with or without its dot; empty removes the extension.
TCString changeFileExt(const char* path, const char* ext);
TCString changeFileName(const char* path, const char* newName);
