// Clients of a user's on an X display, doing what any client of a display
// may do (the test program links the X library, libxcb).
#pragma once

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace zrxtest {

namespace xclient {

inline xcb_atom_t atom(xcb_connection_t* c, const std::string& name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(r);
    return a;
}

// Runs fn as the user in a child process connected to the display with
// the key file given; answers the child's pid once fn has written to its
// pipe (ready), else -1.
template <class Fn> pid_t startAs(uid_t uid, gid_t gid, const std::string& display, const std::string& keyFile, Fn fn) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(1);
        ::setenv("XAUTHORITY", keyFile.c_str(), 1);
        xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(c)) ::_exit(1);
        fn(c, ready[1]);
        ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    const bool ok = pid > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    if (pid > 0 && !ok) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return ok ? pid : -1;
}

}  // namespace xclient

// A client of the user's on the display that writes properties, on a
// window of its own or on the root window, and may own a selection with its
// window, as a session bus's launcher does (the bus's address and its
// daemon's pid on the window) or a settings manager (its settings on the
// window): what any client of a display may do. Stays connected (which
// keeps the selection) until the object ends.
class UsersXClient {
public:
    struct Property {
        std::string name, value;
        bool onRoot = false;
        std::string type = "STRING";  // the property's type, by its atom's name
    };
    // The settings a settings manager of the display gives (owning the
    // selection "_XSETTINGS_S0"), strings only: the property on its window.
    static Property xsettings(const std::vector<std::pair<std::string, std::string>>& strings) {
        std::string data;
        auto card32 = [&data](uint32_t v) { data.append(reinterpret_cast<const char*>(&v), 4); };
        auto padded = [&data](const std::string& s) { data += s + std::string((4 - s.size() % 4) % 4, '\0'); };
        data += std::string("\0\0\0\0", 4);  // this machine's byte order (little-endian), padding
        card32(1);                           // the settings' serial
        card32(static_cast<uint32_t>(strings.size()));
        for (const auto& [name, value] : strings) {
            data += '\1';  // a string
            data += '\0';
            const uint16_t length = static_cast<uint16_t>(name.size());
            data.append(reinterpret_cast<const char*>(&length), 2);
            padded(name);
            card32(0);  // the serial it last changed at
            card32(static_cast<uint32_t>(value.size()));
            padded(value);
        }
        return {"_XSETTINGS_SETTINGS", data, false, "_XSETTINGS_SETTINGS"};
    }
    // keyFile: the display's key the client reads (XAUTHORITY).
    UsersXClient(uid_t uid, gid_t gid, const std::string& display, const std::string& keyFile,
                 const std::vector<Property>& properties, const std::string& selection = std::string()) {
        using xclient::atom;
        pid_ = xclient::startAs(uid, gid, display, keyFile, [&](xcb_connection_t* c, int ready) {
            xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
            const xcb_window_t own = xcb_generate_id(c);
            xcb_create_window(c, 0, own, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual,
                              0, nullptr);
            for (const Property& p : properties)
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, p.onRoot ? screen->root : own, atom(c, p.name),
                                    p.type == "STRING" ? static_cast<xcb_atom_t>(XCB_ATOM_STRING) : atom(c, p.type), 8,
                                    static_cast<uint32_t>(p.value.size()), p.value.data());
            if (!selection.empty()) {
                const uint32_t pid = static_cast<uint32_t>(::getpid());
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, own, atom(c, "_DBUS_SESSION_BUS_PID"), XCB_ATOM_CARDINAL,
                                    32, 1, &pid);
                xcb_set_selection_owner(c, own, atom(c, selection), XCB_CURRENT_TIME);
            }
            // A round trip: everything above is done once it answers.
            free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            if (::write(ready, "1", 1) != 1) return;
            for (;;) ::pause();
        });
        ready_ = pid_ > 0;
    }
    ~UsersXClient() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    UsersXClient(const UsersXClient&) = delete;
    UsersXClient& operator=(const UsersXClient&) = delete;
    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

// What `xhost +si:localuser:root` does: the user's client adds root to
// the display's access list by the server's own rule for local clients, so
// that root's connections open there without a key. True once done.
inline bool letRootIn(uid_t uid, gid_t gid, const std::string& display, const std::string& keyFile) {
    const pid_t pid = xclient::startAs(uid, gid, display, keyFile, [](xcb_connection_t* c, int ready) {
        static const char kRoot[] = "localuser\0root";
        xcb_generic_error_t* e =
            xcb_request_check(c, xcb_change_hosts_checked(c, XCB_HOST_MODE_INSERT, XCB_FAMILY_SERVER_INTERPRETED,
                                                          sizeof kRoot - 1, reinterpret_cast<const uint8_t*>(kRoot)));
        const bool done = !e;
        free(e);
        if (done && ::write(ready, "1", 1) != 1) return;
    });
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return pid > 0;
}

// A client of the user's that counts the windows other clients make on the
// display's screen (its root window's new children): whether a client of
// someone else's drew there.
class UsersWindowCount {
public:
    UsersWindowCount(uid_t uid, gid_t gid, const std::string& display, const std::string& keyFile) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel_) != 0) return;
        pid_ = xclient::startAs(uid, gid, display, keyFile, [this](xcb_connection_t* c, int ready) {
            ::close(channel_[0]);
            xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
            const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
            xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
            free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            if (::write(ready, "1", 1) != 1) return;
            uint32_t made = 0, least = 0;
            auto count = [&made](xcb_generic_event_t* e) {
                if ((e->response_type & 0x7f) == XCB_CREATE_NOTIFY) ++made;
                free(e);
            };
            while (::read(channel_[1], &least, sizeof least) == sizeof least) {
                // A round trip: every window made before the question has
                // its event queued once it answers.
                free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
                while (xcb_generic_event_t* e = xcb_poll_for_event(c)) count(e);
                while (made < least) {
                    xcb_generic_event_t* e = xcb_wait_for_event(c);
                    if (!e) break;
                    count(e);
                }
                if (::write(channel_[1], &made, sizeof made) != sizeof made) return;
            }
        });
        ::close(channel_[1]);
    }
    ~UsersWindowCount() {
        ::close(channel_[0]);
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    UsersWindowCount(const UsersWindowCount&) = delete;
    UsersWindowCount& operator=(const UsersWindowCount&) = delete;
    bool ready() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The windows others made so far, once there are at least `least` (a
    // generous bound only keeps a window that never comes from holding the
    // test); -1 where the client did not answer.
    long made(uint32_t least = 0) const {
        uint32_t n = 0;
        pollfd p{channel_[0], POLLIN, 0};
        if (pid_ <= 0 || ::send(channel_[0], &least, sizeof least, MSG_NOSIGNAL) != sizeof least ||
            ::poll(&p, 1, 120 * 1000) != 1 || ::recv(channel_[0], &n, sizeof n, MSG_WAITALL) != sizeof n)
            return -1;
        return n;
    }

private:
    int channel_[2] = {-1, -1};
    pid_t pid_ = -1;
};

}  // namespace zrxtest
