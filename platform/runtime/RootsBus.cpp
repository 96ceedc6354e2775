#include "platform/runtime/RootsBus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/runtime/PathNames.h"
#include "platform/runtime/SocketPeer.h"

namespace {

// A value of a bus address: bytes other than letters, digits and "-_/.*"
// as %XX.
std::string addressValue(const std::string& v) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : v) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x80 && std::isalnum(b)) || std::strchr("-_/.*", c)) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

}  // namespace

std::string rootsBusAddress(const char* socket) {
    const std::string path = socket ? socket : "";
    struct stat folder {
    }, file{};
    // Root's folder no one else may enter holds a socket of root's that a
    // process of root's listens at: no one else can have put it there.
    if (!path.empty() && path[0] == '/' && ::lstat(extractFilePath(path.c_str()).c_str(), &folder) == 0 &&
        S_ISDIR(folder.st_mode) && folder.st_uid == 0 && (folder.st_mode & 077) == 0 &&
        ::lstat(path.c_str(), &file) == 0 && S_ISSOCK(file.st_mode) && file.st_uid == 0 &&
        unixListenerUid({path, false}) == 0)
        return "unix:path=" + addressValue(path);
    return kNoBus;
}

void keepToRootsOwnBus() { ::setenv("DBUS_SESSION_BUS_ADDRESS", rootsBusAddress().c_str(), 1); }
