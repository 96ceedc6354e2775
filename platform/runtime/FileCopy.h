#pragma once
// Copies of files, streamed into the one writer of whole files.
#include <cstdint>

// Copies a file: into a folder keeping its name / to a path. 0 or negative.
// The copy streams (memory stays bounded) and replaces the destination as
// writeWholeFile does: a replaced file keeps its own mode, a new one gets
// newFileMode (negative: the source's mode). A source over maxSize bytes
// (0: no limit) is refused with -EFBIG. With readAsReceiver the source too
// is looked at and read with the rights the walk takes on the destination's
// folder: a copy into another user's folder gives them only what they may
// read themselves.
struct FileCopy {
    int newFileMode = -1;
    uint64_t maxSize = 0;
    bool readAsReceiver = false;
};
int copyFileTo(const char* file, const char* folder, const FileCopy& how = {});
int copyFile(const char* from, const char* to, bool failIfExists = false, const FileCopy& how = {});
// The same from an open regular file (read from its start; the handle's
// position is left as it was): what was checked on the handle is what is
// copied, whatever a name of it leads to meanwhile.
int copyOpenFile(int from, const char* to, const FileCopy& how = {});
