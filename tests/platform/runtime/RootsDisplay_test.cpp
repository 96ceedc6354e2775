// Root's run judges its display's server once, at the start, and gives the
// X library only the connection it judged: a unix socket's abstract name it
// holds itself where the server does not, a socket file no one else may
// swap, a TCP display on the loopback judged by who listens at its port and
// reached at that address only. The judgement waits on no listener. Each
// display refused, or taken without its key, is named with the reason.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/runtime/RootsDisplay.h"
#include "platform/runtime/RootsFolders.h"
#include "support/OtherUsers.h"
#include "support/RefusedPort.h"
#include "support/SavedEnvironment.h"
#include "support/UsersSocket.h"
#include "support/X11Display.h"

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "(unset)";
}

// Connects as the X library connects for the display name, and ends the
// connection: the server is none, only who takes the connection matters.
void connectAsTheXLibrary(const std::string& display) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    xcb_disconnect(c);
}

// Runs fn in a child process and answers what it answered, or INT_MIN where
// it did not end within a generous bound (a guard against a hang, which is
// then ended; no time is judged).
int answerOfChild(const std::function<int()>& fn) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return INT_MIN;
    const pid_t child = ::fork();
    if (child == 0) {
        const int answer = fn();
        ::_exit(::write(out[1], &answer, sizeof answer) == sizeof answer ? 0 : 1);
    }
    ::close(out[1]);
    int answer = INT_MIN;
    pollfd p{out[0], POLLIN, 0};
    if (child > 0 && ::poll(&p, 1, 120 * 1000) == 1 && ::read(out[0], &answer, sizeof answer) != sizeof answer)
        answer = INT_MIN;
    ::close(out[0]);
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return answer;
}

// A listener of root's whose queue is full: a connection there would wait
// until it is taken.
struct FullListener {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::vector<int> waiting;
    FullListener(const std::string& name, bool abstract) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const size_t lead = abstract ? 1 : 0;
        std::memcpy(a.sun_path + lead, name.data(), name.size());
        const auto len =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + lead + name.size() + (abstract ? 0 : 1));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd, 0) != 0) return;
        for (;;) {
            const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (::connect(c, reinterpret_cast<sockaddr*>(&a), len) != 0) {
                full = errno == EAGAIN;
                ::close(c);
                return;
            }
            waiting.push_back(c);
        }
    }
    ~FullListener() {
        for (const int c : waiting) ::close(c);
        ::close(fd);
    }
    bool full = false;
};

}  // namespace

// The unix sockets of a local display: where the server holds the abstract
// name it is judged there; where it serves the socket file only (an X
// server started with "-nolisten local") root's run holds the abstract name
// itself, so that a user who tries to take it after the judgement cannot,
// and a connection made as the X library makes it reaches the judged server
// only. Where a process of root's already holds the name without listening
// (an earlier run of root's, or a program it started), root's run shares
// that hold, which then outlives the holder. A socket file is judged only
// where no one but its listener (and root) may swap it; a name a user holds
// without listening, a user's server at the name while root's listens at
// the file, a link, a folder of the user's, and no server at all are
// refused and named. Root's own key goes only to root's server: a display
// the user serves, given it, is kept without a key, and the X library
// sends that server nothing of root's.
TEST(RootsDisplay, TheXLibraryReachesTheJudgedUnixSocketOnly) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "another user's listener needs root";
    ZRX_SKIP_WITHOUT_PRIVATE_DISPLAYS();
    const zrxtest::SavedEnvironment saved;
    zrxtest::PrivateDisplays displays;
    ASSERT_TRUE(displays.made()) << displays.failure();
    const zrxtest::HomesOfRootAndUser homes;
    const zrxtest::OtherUser& user = homes.user;
    const zrxtest::OtherUser root{0, 0};
    const std::string usersKey = homes.home + "/.Xauthority";
    zrxtest::writeFile(usersKey, "the user's key");
    ASSERT_EQ(::chown(usersKey.c_str(), user.uid, user.gid), 0);
    // Root's own key, where the X library looks without XAUTHORITY.
    ::setenv("HOME", homes.own.c_str(), 1);
    ::unsetenv("XAUTHORITY");
    enum Layout { Plain, UsersLinkToRoots, InUsersFolder };
    const struct Case {
        const char* what;
        const zrxtest::OtherUser* file;    // listens at the socket file
        const zrxtest::OtherUser* name;    // listens at the abstract name
        const zrxtest::OtherUser* holder;  // binds the abstract name without listening
        Layout layout;
        bool usersKey;  // the key of the user's home, else root's own
        long judged;    // -1: refused
        bool keyGiven;
        const char* reason;
    } cases[] = {
        {"root's server on its socket file only", &root, nullptr, nullptr, Plain, false, 0, true, nullptr},
        {"the user's server on its socket file only", &user, nullptr, nullptr, Plain, true, user.uid, true, nullptr},
        {"root's server at the abstract name", nullptr, &root, nullptr, Plain, false, 0, true, nullptr},
        {"the user's server at the abstract name", nullptr, &user, nullptr, Plain, true, user.uid, true, nullptr},
        {"root's server on its file, the name held by root's", &root, nullptr, &root, Plain, false, 0, true, nullptr},
        {"the user's server on its file, root's key", &user, nullptr, nullptr, Plain, false, user.uid, false, nullptr},
        {"the user's server at the name, root's key", nullptr, &user, nullptr, Plain, false, user.uid, false, nullptr},
        {"the name held by the user", &root, nullptr, &user, Plain, false, -1, false, "занял процесс"},
        {"the user's server at the name, root's at the file", &root, &user, nullptr, Plain, true, -1, false,
         "слушают разные пользователи"},
        {"the user's link to root's socket", &root, nullptr, nullptr, UsersLinkToRoots, false, -1, false,
         "может подменить"},
        {"root's socket in a folder of the user's", &root, nullptr, nullptr, InUsersFolder, false, -1, false,
         "может подменить"},
        {"no server", nullptr, nullptr, nullptr, Plain, false, -1, false, "никто не обслуживает"},
    };
    for (const Case& c : cases) {
        for (const char* form : {":", "unix:"}) {
            SCOPED_TRACE(std::string(c.what) + ", DISPLAY=" + form + "N");
            ASSERT_EQ(::chown("/tmp/.X11-unix", 0, 0), 0);
            const int n = displays.newNumber();
            const std::string file = zrxtest::kX11Sockets + std::to_string(n), other = file + "-real";
            zrxtest::writeFile(homes.own + "/.Xauthority",
                               zrxtest::displayKeyFile(std::to_string(n), "ROOTS-OWN-COOKIE"));
            std::optional<zrxtest::UsersSocket> atFile, atName;
            if (c.file) {
                atFile.emplace(c.file->uid, c.file->gid, c.layout == UsersLinkToRoots ? other : file, false);
                ASSERT_TRUE(atFile->listening());
            }
            if (c.name) {
                atName.emplace(c.name->uid, c.name->gid, file, true);
                ASSERT_TRUE(atName->listening());
            }
            int holder = -1;
            if (c.holder) {
                holder = c.holder == &root ? zrxtest::bindAbstractName(file)
                                           : zrxtest::UsersSocket::boundOnly(user.uid, user.gid, file);
                ASSERT_GE(holder, 0);
            }
            if (c.layout == UsersLinkToRoots) {
                ASSERT_EQ(::symlink(other.c_str(), file.c_str()), 0);
                ASSERT_EQ(::lchown(file.c_str(), user.uid, user.gid), 0);
            }
            if (c.layout == InUsersFolder) {
                ASSERT_EQ(::chown("/tmp/.X11-unix", user.uid, user.gid), 0);
            }

            const std::string display = form + std::to_string(n);
            const TDisplayKeySource key =
                c.usersKey ? TDisplayKeySource{usersKey, static_cast<long>(user.uid)} : TDisplayKeySource{"", 0};
            const TRootsDisplay kept = keepRootsDisplay(display, key);
            EXPECT_EQ(kept.kept ? kept.server : -1, c.judged);
            EXPECT_EQ(env("DISPLAY"), c.judged < 0 ? "(unset)" : "unix:" + std::to_string(n));
            EXPECT_EQ(kept.keyGiven, c.keyGiven);
            const std::string text = displayRefusalText().str();
            if (c.reason) {
                EXPECT_NE(text.find(c.reason), std::string::npos) << text;
                EXPECT_NE(text.find("'" + display + "'"), std::string::npos) << text;
            } else {
                EXPECT_EQ(text, "");
            }
            // Held where the server does not hold the name and the display
            // is taken; no name is kept for a display refused.
            const bool fileOnly = c.file && !c.name && c.judged >= 0;
            EXPECT_EQ(displayNameHandle() >= 0, fileOnly);
            // The holder lets go of the name (its program ends).
            if (holder >= 0) ::close(holder);
            if (fileOnly) {
                // A user tries to take the name after the judgement, and the
                // X library connects.
                std::optional<zrxtest::UsersSocket> late;
                late.emplace(user.uid, user.gid, file, true);
                EXPECT_FALSE(late->listening()) << "the user took the name after the judgement";
                connectAsTheXLibrary(env("DISPLAY"));
                late->stop();
                atFile->stop();
                EXPECT_EQ(late->connections(), 0);
                // The judgement's look, then the X library's connection.
                EXPECT_EQ(atFile->connections(), 2);
            } else if (c.judged >= 0) {
                connectAsTheXLibrary(env("DISPLAY"));
                atName->stop();
            }
            // Root's own key reaches root's server only.
            std::optional<zrxtest::UsersSocket>& judged = fileOnly ? atFile : atName;
            if (c.judged >= 0) {
                EXPECT_EQ(judged->received().find("ROOTS-OWN-COOKIE") != std::string::npos, c.judged == 0);
            }
            forgetRootsDisplay();
            ::unlink(file.c_str());
            ::unlink(other.c_str());
        }
    }
}

// A listener whose queue is full, at the abstract name or at the socket
// file, holds no start: the judgement returns (in a child, which a guard
// ends should it hang) and refuses the display as not answering.
TEST(RootsDisplay, AListenerWhoseQueueIsFullHoldsNoJudgement) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "the X library's socket folder of the case's own needs root";
    ZRX_SKIP_WITHOUT_PRIVATE_DISPLAYS();
    const zrxtest::SavedEnvironment saved;
    zrxtest::PrivateDisplays displays;
    ASSERT_TRUE(displays.made()) << displays.failure();
    for (const bool abstract : {true, false}) {
        SCOPED_TRACE(abstract ? "at the abstract name" : "at the socket file");
        const int n = displays.newNumber();
        const std::string file = zrxtest::kX11Sockets + std::to_string(n);
        const FullListener listener(file, abstract);
        ASSERT_TRUE(listener.full);
        const int answer = answerOfChild([&] {
            TDisplayName name;
            if (!parseDisplayName(":" + std::to_string(n), name)) return 1;
            const TDisplayServer server = judgeDisplayServer(name);
            return server.uid == -1 && server.why == TDisplayRefusal::Unanswered ? 0 : 2;
        });
        EXPECT_NE(answer, INT_MIN) << "the judgement waited on the listener";
        EXPECT_EQ(answer, 0);
        ::unlink(file.c_str());
    }
}

// A TCP display on the loopback (as `ssh -X` gives: localhost:10.0) is
// judged by the owner of the socket listening at its port where the
// display's address reaches it (IPv4 also where IPv6's socket takes it in
// the mapped form), and given to the X library as that one address; the
// key rules are those of a unix socket. A key goes only where root or its
// owner serves the display: given root's key, a third user's key or a key
// of no single owner (in a folder more than one user may change), a
// display another user serves is kept without a key, as is root's display
// with such a key, and the key's owner's display whose key could not be
// read; each key given and not sent is named with why. On a display
// another user serves, no cursor theme leads anywhere; on root's the
// system's stay. No listener and any other host refuse the display, named
// with the reason.
TEST(RootsDisplay, ALoopbackTcpDisplayIsJudgedByItsListener) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "another user's listener needs root";
    const zrxtest::SavedEnvironment saved;
    const zrxtest::HomesOfRootAndUser homes;
    const zrxtest::OtherUser& user = homes.user;
    const zrxtest::OtherUser third{zrxtest::unusedId(user.gid + 1), zrxtest::unusedId(user.gid + 2)};
    const std::string usersKey = homes.home + "/.Xauthority";
    zrxtest::writeFile(usersKey, "the user's key");
    ASSERT_EQ(::chown(usersKey.c_str(), user.uid, user.gid), 0);
    enum Key { Roots, Users, UsersUnread, NoOnes };
    const std::map<Key, TDisplayKeySource> keys = {
        {Roots, {"", 0}},
        {Users, {usersKey, static_cast<long>(user.uid)}},
        {UsersUnread, {homes.home + "/no key", static_cast<long>(user.uid)}},
        {NoOnes, {homes.dir.file("shared") + "/.Xauthority", -1}},
    };
    const struct Listener {
        const zrxtest::OtherUser* who;  // null: root
        const char* address;
    } none{nullptr, nullptr};
    const struct Case {
        const char* what;
        const char* host;
        Listener first, second;
        Key key;
        const char* display;  // what DISPLAY becomes ("N" the number); null: refused
        long server;
        bool keyGiven;
        const char* reason;
    } cases[] = {
        {"root's port on IPv4, root's key",
         "localhost",
         {nullptr, "127.0.0.1"},
         none,
         Roots,
         "127.0.0.1:N.0",
         0,
         true,
         nullptr},
        {"root's port on any address",
         "127.0.0.1",
         {nullptr, "0.0.0.0"},
         none,
         Roots,
         "127.0.0.1:N.0",
         0,
         true,
         nullptr},
        {"the user's port, the user's key",
         "localhost",
         {&user, "127.0.0.1"},
         {&user, "::1"},
         Users,
         "127.0.0.1:N.0",
         user.uid,
         true,
         nullptr},
        {"the user's port on IPv6 only",
         "localhost",
         {&user, "::1"},
         none,
         Users,
         "[::1]:N.0",
         user.uid,
         true,
         nullptr},
        {"the user's port written as IPv6", "[::1]", {&user, "::"}, none, Users, "[::1]:N.0", user.uid, true, nullptr},
        {"root's port, the user's key",
         "localhost",
         {nullptr, "127.0.0.1"},
         none,
         Users,
         "127.0.0.1:N.0",
         0,
         true,
         nullptr},
        {"the user's port, the user's key unread",
         "localhost",
         {&user, "127.0.0.1"},
         none,
         UsersUnread,
         "127.0.0.1:N.0",
         user.uid,
         false,
         "не прочитан от имени его владельца"},
        {"root's port, a key of no single owner",
         "localhost",
         {nullptr, "127.0.0.1"},
         none,
         NoOnes,
         "127.0.0.1:N.0",
         0,
         false,
         "нет одного владельца"},
        {"the user's port as IPv4 mapped in IPv6",
         "localhost",
         {&user, "::ffff:127.0.0.1"},
         none,
         Users,
         "127.0.0.1:N.0",
         user.uid,
         true,
         nullptr},
        {"the user's port, root's key",
         "localhost",
         {&user, "127.0.0.1"},
         none,
         Roots,
         "127.0.0.1:N.0",
         user.uid,
         false,
         nullptr},
        {"a third user's port, the user's key",
         "localhost",
         {&third, "127.0.0.1"},
         none,
         Users,
         "127.0.0.1:N.0",
         third.uid,
         false,
         "а дисплей обслуживает"},
        {"the user's port, a key of no single owner",
         "localhost",
         {&user, "127.0.0.1"},
         none,
         NoOnes,
         "127.0.0.1:N.0",
         user.uid,
         false,
         "нет одного владельца"},
        {"root's IPv4 port, the user's IPv6 one named",
         "::1",
         {nullptr, "127.0.0.1"},
         {&user, "::1"},
         Roots,
         "[::1]:N.0",
         user.uid,
         false,
         nullptr},
        {"no listener", "localhost", none, none, Roots, nullptr, -1, false, "никто не обслуживает"},
        {"another host",
         "example.org",
         {nullptr, "127.0.0.1"},
         none,
         Roots,
         nullptr,
         -1,
         false,
         "не дисплей этого компьютера"},
    };
    const zrxtest::OtherUser roots{0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's display is the port its first listener is given (one
        // of a display's, 6000 and up); the second listener binds that port
        // after it, both bound anew where another program holds the port at
        // the second's address. With no listener, a port held that no one
        // listens at.
        std::optional<zrxtest::UsersSocket> first, second;
        std::optional<zrxtest::RefusedPort> none;
        int port = -1;
        if (!c.first.address) port = none.emplace().port();
        for (int attempt = 0; attempt < 100 && port < 0; ++attempt) {
            second.reset();
            first.reset();
            const zrxtest::OtherUser& who = c.first.who ? *c.first.who : roots;
            first.emplace(who.uid, who.gid, zrxtest::UsersSocket::Tcp{c.first.address, 0});
            ASSERT_TRUE(first->listening()) << c.first.address;
            if (first->port() < 6000) continue;
            if (c.second.address) {
                const zrxtest::OtherUser& next = c.second.who ? *c.second.who : roots;
                second.emplace(next.uid, next.gid, zrxtest::UsersSocket::Tcp{c.second.address, first->port()});
                if (!second->listening()) continue;
            }
            port = first->port();
        }
        ASSERT_GE(port, 6000) << "no display's port could be bound";
        const int n = port - 6000;
        auto numbered = [&](std::string s) { return s.replace(s.find('N'), 1, std::to_string(n)); };
        const std::string display = std::string(c.host) + ":" + std::to_string(n) + ".0";
        const TRootsDisplay kept = keepRootsDisplay(display, keys.at(c.key));
        EXPECT_EQ(kept.kept, c.display != nullptr);
        EXPECT_EQ(env("DISPLAY"), c.display ? numbered(c.display) : "(unset)");
        EXPECT_EQ(kept.server, c.server);
        EXPECT_EQ(kept.keyGiven, c.keyGiven);
        const std::string text = displayRefusalText().str();
        if (c.reason) {
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        } else {
            EXPECT_EQ(text, "");
        }
        if (c.keyGiven && c.key == Users) {
            EXPECT_EQ(zrxtest::readFile(env("XAUTHORITY")), "the user's key");
        }
        if (!c.keyGiven) {
            EXPECT_EQ(env("XAUTHORITY"), c.display ? "/dev/null" : "(unset)");
        }
        const bool anotherUsers = c.display && c.server != 0;
        EXPECT_EQ(rootsDisplayIsAnotherUsers(), anotherUsers);
        EXPECT_EQ(env("XCURSOR_PATH"), anotherUsers ? "/dev/null" : "(unset)");
        forgetRootsDisplay();
    }
}
