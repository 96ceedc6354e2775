#pragma once
// Getting one file into a folder: a link that begins with "http" (exactly)
// is downloaded, anything else is a file name and is copied.
#include <cstdint>

#include "platform/runtime/ResultCodes.h"
#include "platform/runtime/TCString.h"

class TCUpdationConfig;
class TDownloadObserver;

// What one fetch may take: a fetch stops as soon as it passes maxSize (0:
// the cap for files whose list states no size, update/DownloadClient.h), and
// what it received is deleted. The observer sees a download's bytes as they
// arrive (a copied file is not shown to it).
struct TFetchLimits {
    uint64_t maxSize = 0;
    TDownloadObserver* observer = nullptr;
};

// 0 or a failure code (every failure is logged).
KResult fetchFile(const char* link, const char* folder, const TCUpdationConfig* settings,
                  const TFetchLimits* limits = nullptr);
// Downloads with the program's HTTP_TIMEOUT and the settings' proxy account.
KResult httpDownload(const char* link, const char* folder, const TCUpdationConfig* settings,
                     const TFetchLimits* limits = nullptr);
// Copies a local file into the folder under its own name, in a stream; a
// file over maxSize bytes (when not 0) is refused. A file it replaces keeps
// its mode; a new one gets newFileMode (negative: the source's mode). Into
// another user's folder only what that user may read is copied: the file is
// opened with their rights.
KResult copyUpdateFile(const char* link, const char* folder, uint64_t maxSize = 0, int newFileMode = -1);
// Logs a copy of source into folder that failed with the error number, and
// answers its code.
KResult copyFailure(int error, const char* source, const char* folder);
