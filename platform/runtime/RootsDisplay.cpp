#include "platform/runtime/RootsDisplay.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/runtime/ControlEscape.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/SocketPeer.h"
#include "platform/runtime/Translation.h"

namespace {

int g_key = -1;   // the copy of a user's key given
int g_name = -1;  // the display's abstract name, held
// The display kept is served by another user than root.
bool g_anotherUsers = false;

// Where the X library's connection to the display kept goes: a unix
// socket (its abstract name or its file), or a TCP address and port.
struct TReach {
    bool tcp = false;
    TUnixName socket;
    std::string address;  // 4 or 16 bytes, in network order
    int port = 0;
} g_reach;

// The display root's run was given, what it made of it, and why.
struct TRefused {
    std::string display;
    TDisplayRefusal why = TDisplayRefusal::None;
    std::string where, keyFile;
    long server = -1, keyOwner = -1;
    bool kept = false, keyGiven = false;
} g_refused;

// The display's key is small; a bigger file is not one.
constexpr size_t kMaxAuthority = 1u << 20;
// Where the X library finds a local display's socket (with its number
// appended), as a file and as the same name in the abstract space.
constexpr char kX11Sockets[] = "/tmp/.X11-unix/X";
// A display's TCP port is this plus its number.
constexpr int kX11Port = 6000;
// The cursor library's search path on a display another user serves: a
// file, under which every theme's folder ("/dev/null/<theme>", a ".." or
// '/' in the name included) fails to open, so that the themes the
// display's resources and settings name open nothing and the windows take
// the server's own cursors.
constexpr char kNoCursorThemes[] = "/dev/null";
// How long a display's server may take to answer whether it lets root in:
// a real one answers at once; a listener that never answers holds the
// start no longer.
constexpr int kAnswerMs = 5000;

void replaceHandle(int& held, int fd) {
    if (held >= 0 && held != fd) ::close(held);
    held = fd;
}

bool digitsOnly(const std::string& s, size_t from, size_t to) {
    if (from >= to || to - from > 5) return false;
    for (size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// The unix sockets of display N, the abstract name first as the X library
// tries it. Where the server holds that name it is judged there. Else the
// run binds it without listening and keeps it for as long as it lives (or
// shares root's own hold of it: an earlier run of root's, or a program one
// started, holds it so): no one may bind it after the judgement, and the X
// library's try there is refused and goes on to the socket file. That file
// is judged only where whoever may change it is who listens at it
// (othersStepOf: root for a socket of root's in root's sticky
// /tmp/.X11-unix, the user for theirs), so that no one else can put
// another socket at its name meanwhile.
TDisplayServer judgeUnixSockets(const TDisplayName& name) {
    TDisplayServer s;
    const std::string file = kX11Sockets + std::to_string(name.number);
    s.where = file;
    s.display = "unix:" + std::to_string(name.number) + name.screen;
    replaceHandle(g_name, holdUnixName({file, true}));
    if (g_name < 0) {
        s.uid = unixListenerUid({file, true});
        if (s.uid >= 0) {
            // A user's server at the name while another listens at the
            // file: the name may have been taken before the display's own
            // server could hold it (one that serves its file only), and the
            // X library would take the user's.
            const long atFile = s.uid > 0 ? unixListenerUid({file, false}) : -1;
            if (atFile >= 0 && atFile != s.uid) {
                s.uid = -1;
                s.why = TDisplayRefusal::TwoServers;
                return s;
            }
            g_reach = {false, {file, true}, {}, 0};
            return s;
        }
        // Not taken at once: a full queue; or a socket bound there without
        // listening, which may begin to listen at any moment unless it is
        // root's own hold, which the run then shares.
        if (errno == EAGAIN) {
            s.why = TDisplayRefusal::Unanswered;
            return s;
        }
        replaceHandle(g_name, shareRootsHold({file, true}));
        if (g_name < 0) {
            s.why = TDisplayRefusal::NameHeld;
            return s;
        }
    }
    s.uid = unixListenerUid({file, false});
    if (s.uid < 0) {
        s.why = errno == EAGAIN ? TDisplayRefusal::Unanswered : TDisplayRefusal::NoServer;
    } else {
        struct stat st {};
        const TOthersStep step = othersStepOf(file.c_str());
        const long controls = !step ? 0 : step.kind == TOthersStep::User ? static_cast<long>(step.uid) : -1;
        if (::lstat(file.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || controls != s.uid) {
            s.uid = -1;
            s.why = TDisplayRefusal::SocketFile;
        }
    }
    if (s.uid < 0) replaceHandle(g_name, -1);
    else g_reach = {false, {file, false}, {}, 0};
    return s;
}

// The loopback addresses a TCP display may name, as the X library is
// given them.
struct TLoopback {
    const char* host;  // as parseDisplayName gives it, the address's text
    const char* written;
    int family;
};
const TLoopback kLoopbacks[] = {{"127.0.0.1", "127.0.0.1", AF_INET}, {"::1", "[::1]", AF_INET6}};

// A TCP display on the loopback: judged by the uid of the sockets
// listening where a connection to the address would go ("localhost": IPv4
// first, else IPv6). The X library would try every address a name
// resolves to, in the resolver's order; the run gives it the one address
// judged instead. No other user can bind a socket there while the judged
// one listens (the kernel refuses a bind over another user's listening
// socket, the wildcards included); listeners of two users are refused all
// the same.
TDisplayServer judgeTcpPort(const TDisplayName& name) {
    TDisplayServer s;
    const int port = kX11Port + name.number;
    s.where = name.host + ":" + std::to_string(port);
    s.why = TDisplayRefusal::NoServer;
    if (port > 65535) return s;
    for (const TLoopback& l : kLoopbacks) {
        unsigned char bytes[16];
        if ((name.host != "localhost" && name.host != l.host) || ::inet_pton(l.family, l.host, bytes) != 1) continue;
        const std::vector<long> uids =
            tcpListenerUids(std::string(reinterpret_cast<char*>(bytes), l.family == AF_INET6 ? 16 : 4), port);
        if (uids.empty()) continue;
        s.where = std::string(l.written) + ":" + std::to_string(port);
        for (const long uid : uids)
            if (uid != uids.front()) {
                s.why = TDisplayRefusal::SeveralListeners;
                return s;
            }
        s.uid = uids.front();
        s.why = TDisplayRefusal::None;
        s.display = std::string(l.written) + ":" + std::to_string(name.number) + name.screen;
        g_reach = {true, {}, std::string(reinterpret_cast<char*>(bytes), l.family == AF_INET6 ? 16 : 4), port};
        return s;
    }
    return s;
}

// Whether the key may go to the display's server: root's own only to
// root's, a user's to theirs or root's, one of no single owner nowhere.
bool keyMayGo(const TDisplayKeySource& key, long server) {
    if (server < 0 || key.owner < 0) return false;
    return key.owner == 0 ? server == 0 : server == key.owner || server == 0;
}

// A copy of the key file read as its user reads it, in a memory file.
bool copyKey(const std::string& from) {
    std::string key;
    if (readBuff(from.c_str(), key, kMaxAuthority) != 0) return false;
    const int fd = ::memfd_create("Xauthority", MFD_CLOEXEC);
    if (fd < 0) return false;
    if (::write(fd, key.data(), key.size()) != static_cast<ssize_t>(key.size())) {
        ::close(fd);
        return false;
    }
    replaceHandle(g_key, fd);
    ::setenv("XAUTHORITY", ("/proc/self/fd/" + std::to_string(fd)).c_str(), 1);
    return true;
}

// Waits until the handle is ready for the events, or the bound has passed.
bool readyWithin(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    int n;
    while ((n = ::poll(&p, 1, ms)) < 0 && errno == EINTR) {}
    return n == 1 && (p.revents & events);
}

// Whether the X server at the connection judged opens a connection that
// carries no key: the connection's opening (this machine's byte order,
// protocol 11.0, a key of no name and no data) is sent, and the first byte
// of the answer read (0 refused, 1 opened, 2 a key asked for).
bool serverOpensWithoutKey(const TReach& at) {
    const int fd = at.tcp ? connectTcp(at.address, at.port) : connectUnix(at.socket);
    if (fd < 0) return false;
    unsigned char opening[12] = {};
    opening[0] = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 'l' : 'B';
    const uint16_t major = 11;
    std::memcpy(opening + 2, &major, sizeof major);
    int error = 0;
    socklen_t n = sizeof error;
    unsigned char answer = 0;
    const bool opened = readyWithin(fd, POLLOUT, kAnswerMs) &&
                        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &n) == 0 && error == 0 &&
                        ::send(fd, opening, sizeof opening, MSG_NOSIGNAL) == sizeof opening &&
                        readyWithin(fd, POLLIN, kAnswerMs) && ::recv(fd, &answer, 1, 0) == 1 && answer == 1;
    ::close(fd);
    return opened;
}

}  // namespace

bool parseDisplayName(const std::string& display, TDisplayName& out) {
    out = TDisplayName();
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos) return false;
    const size_t dot = display.find('.', colon);
    const size_t end = dot == std::string::npos ? display.size() : dot;
    if (!digitsOnly(display, colon + 1, end) ||
        (dot != std::string::npos && !digitsOnly(display, dot + 1, display.size())))
        return false;
    std::string host = display.substr(0, colon);
    if (host == "[::1]") host = "::1";
    if (!host.empty() && host != "unix" && host != "localhost" && host != "127.0.0.1" && host != "::1") return false;
    out.tcp = !host.empty() && host != "unix";
    out.host = out.tcp ? host : std::string();
    out.number = std::atoi(display.c_str() + colon + 1);
    out.screen = display.substr(end);
    return true;
}

TDisplayServer judgeDisplayServer(const TDisplayName& name) {
    replaceHandle(g_name, -1);
    g_reach = TReach();
    if (name.number < 0) {
        TDisplayServer s;
        s.why = TDisplayRefusal::NotLocal;
        return s;
    }
    return name.tcp ? judgeTcpPort(name) : judgeUnixSockets(name);
}

TRootsDisplay keepRootsDisplay(const std::string& display, const TDisplayKeySource& key) {
    forgetRootsDisplay();
    TDisplayName name;
    TDisplayServer server;
    if (parseDisplayName(display, name)) server = judgeDisplayServer(name);
    else server.why = TDisplayRefusal::NotLocal;
    TRefused& r = g_refused;
    r.display = display;
    r.where = server.where;
    r.keyFile = key.file;
    r.server = server.uid;
    r.keyOwner = key.owner;
    TRootsDisplay kept;
    ::unsetenv("XCURSOR_PATH");
    if (server.uid < 0) {
        r.why = display.empty() ? TDisplayRefusal::None : server.why;
        ::unsetenv("DISPLAY");
        ::unsetenv("XAUTHORITY");
        replaceHandle(g_name, -1);
        return kept;
    }
    ::setenv("DISPLAY", server.display.c_str(), 1);
    kept.kept = r.kept = true;
    kept.server = server.uid;
    kept.keyGiven = r.keyGiven = giveDisplayKey(key, server.uid);
    // A key that was given and did not go is named with why. Root's own
    // default (no XAUTHORITY, no home left) was given by no one: on a
    // display another user serves it is simply not sent.
    const bool givenByNoOne = key.owner == 0 && key.file.empty();
    if (!kept.keyGiven && !givenByNoOne)
        r.why = key.owner < 0               ? TDisplayRefusal::KeyOfNoOne
                : keyMayGo(key, server.uid) ? TDisplayRefusal::KeyUnread
                                            : TDisplayRefusal::KeyElsewhere;
    g_anotherUsers = server.uid != 0;
    if (g_anotherUsers) ::setenv("XCURSOR_PATH", kNoCursorThemes, 1);
    return kept;
}

bool giveDisplayKey(const TDisplayKeySource& key, long server) {
    replaceHandle(g_key, -1);
    if (keyMayGo(key, server)) {
        // Root's own key for root's own display: as it is named.
        if (key.owner == 0) {
            if (key.file.empty()) ::unsetenv("XAUTHORITY");
            else ::setenv("XAUTHORITY", key.file.c_str(), 1);
            return true;
        }
        if (!key.file.empty() && copyKey(key.file)) return true;
    }
    ::setenv("XAUTHORITY", "/dev/null", 1);
    return false;
}

bool keepRootsDisplayWhereRootIsLetIn() {
    TRefused& r = g_refused;
    if (!r.kept || r.keyGiven || serverOpensWithoutKey(g_reach)) return r.kept;
    r.why = TDisplayRefusal::NotAdmitted;
    r.kept = false;
    ::unsetenv("DISPLAY");
    ::unsetenv("XAUTHORITY");
    ::unsetenv("XCURSOR_PATH");
    replaceHandle(g_name, -1);
    g_anotherUsers = false;
    return false;
}

bool rootsDisplayRefused() { return !g_refused.display.empty() && !g_refused.kept; }

int displayKeyHandle() { return g_key; }
int displayNameHandle() { return g_name; }
bool rootsDisplayIsAnotherUsers() { return g_anotherUsers; }

TCString displayRefusalText() {
    const TRefused& r = g_refused;
    // The display and key named as the environment gave them.
    const std::string display = escapeControls(r.display), keyFile = escapeControls(r.keyFile);
    const char* d = display.c_str();
    const char* where = r.where.c_str();
    auto text = [](const char* source) { return zrnTranslateString(source); };
    switch (r.why) {
    case TDisplayRefusal::None: return TCString();
    case TDisplayRefusal::NotLocal:
        return TCString::format(text("Дисплей '%s' не взят: это не дисплей этого компьютера").c_str(), d);
    case TDisplayRefusal::NoServer:
        return TCString::format(text("Дисплей '%s' не взят: его никто не обслуживает (%s)").c_str(), d, where);
    case TDisplayRefusal::Unanswered:
        return TCString::format(text("Дисплей '%s' не взят: его сервер не ответил сразу (%s)").c_str(), d, where);
    case TDisplayRefusal::NameHeld:
        return TCString::format(
            text("Дисплей '%s' не взят: имя его сокета '%s' занял процесс, который его не слушает").c_str(), d, where);
    case TDisplayRefusal::SocketFile:
        return TCString::format(
            text("Дисплей '%s' не взят: его сокет '%s' может подменить не только тот, кто его слушает").c_str(), d,
            where);
    case TDisplayRefusal::SeveralListeners:
        return TCString::format(text("Дисплей '%s' не взят: его порт %s слушают несколько пользователей").c_str(), d,
                                where);
    case TDisplayRefusal::TwoServers:
        return TCString::format(
            text("Дисплей '%s' не взят: имя его сокета '%s' и файл сокета слушают разные пользователи").c_str(), d,
            where);
    case TDisplayRefusal::NotAdmitted:
        return TCString::format(text("Дисплей '%s' не открыт: его сервер не пускает root без ключа. Пустите root на "
                                     "дисплей (xhost +si:localuser:root от имени %s) или передайте в XAUTHORITY "
                                     "ключ этого дисплея")
                                    .c_str(),
                                d, accountName(static_cast<unsigned>(r.server)).c_str());
    case TDisplayRefusal::KeyElsewhere:
        return TCString::format(
            text("Ключ дисплея '%s' не передан: ключ принадлежит %s, а дисплей обслуживает %s").c_str(), d,
            accountName(static_cast<unsigned>(r.keyOwner)).c_str(),
            accountName(static_cast<unsigned>(r.server)).c_str());
    case TDisplayRefusal::KeyOfNoOne:
        return TCString::format(text("Ключ дисплея '%s' не передан: у файла ключа '%s' нет одного владельца").c_str(),
                                d, keyFile.c_str());
    case TDisplayRefusal::KeyUnread:
        return TCString::format(
            text("Ключ дисплея '%s' не передан: файл ключа '%s' не прочитан от имени его владельца").c_str(), d,
            keyFile.c_str());
    }
    return TCString();
}

TCString displayKeyText() {
    const TRefused& r = g_refused;
    if (!r.keyGiven || r.keyOwner <= 0) return TCString();
    return TCString::format(
        zrnTranslateString("Ключ дисплея '%s' взят из файла '%s', прочитанного от имени %s").c_str(),
        escapeControls(r.display).c_str(), escapeControls(r.keyFile).c_str(),
        accountName(static_cast<unsigned>(r.keyOwner)).c_str());
}

void forgetRootsDisplay() {
    replaceHandle(g_key, -1);
    replaceHandle(g_name, -1);
    g_anotherUsers = false;
    g_refused = TRefused();
    g_reach = TReach();
}
