#pragma once
// Files of the program's own that go when their work ends.
#include <string>

// A new file for writing, made as createNewFile makes one (FileAccess.h),
// removed when closeFile closes the handle: the handle or a negative error.
int createTemporaryFile(const char* path);

namespace zrx::files {

// The temporary file the handle was made for, forgotten (closeFile removes
// it); empty for other handles.
std::string takeTemporaryName(int handle);
// A new temporary file of the whole-file writer beside the name in the
// folder (".<name>.zrxtmp-XXXXXX"), made exclusively: a planted file or link
// at its name fails the attempt. A read-write handle or a negative error.
int makeTemporary(int dir, const std::string& name, std::string& tmpName);
// Temporaries of the whole-file writer that a killed writer left in the
// folder (a handle on it, read-only), older than a few minutes, removed.
void removeStaleTemporaries(int folder);

}  // namespace zrx::files
