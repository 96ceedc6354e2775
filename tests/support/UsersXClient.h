// A client of a user's on an X display, doing what any client of a
// display may do (the test program links the X library, libxcb).
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace zrxtest {

// A client of the user's on the display that writes text properties, on a
// window of its own or on the root window, and may own a selection with its
// window, as a session bus's launcher does (the bus's address and its
// daemon's pid on the window): what any client of a display may do. Stays
// connected (which keeps the selection) until the object ends.
class UsersXClient {
public:
    struct Property {
        std::string name, value;
        bool onRoot = false;
    };
    // keyFile: the display's key the client reads (XAUTHORITY).
    UsersXClient(uid_t uid, gid_t gid, const std::string& display, const std::string& keyFile,
                 const std::vector<Property>& properties, const std::string& selection = std::string()) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(1);
            ::setenv("XAUTHORITY", keyFile.c_str(), 1);
            xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
            if (xcb_connection_has_error(c)) ::_exit(1);
            xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
            const xcb_window_t own = xcb_generate_id(c);
            xcb_create_window(c, 0, own, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual,
                              0, nullptr);
            for (const Property& p : properties)
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, p.onRoot ? screen->root : own, atom(c, p.name),
                                    XCB_ATOM_STRING, 8, static_cast<uint32_t>(p.value.size()), p.value.data());
            if (!selection.empty()) {
                const uint32_t pid = static_cast<uint32_t>(::getpid());
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, own, atom(c, "_DBUS_SESSION_BUS_PID"), XCB_ATOM_CARDINAL,
                                    32, 1, &pid);
                xcb_set_selection_owner(c, own, atom(c, selection), XCB_CURRENT_TIME);
            }
            // A round trip: everything above is done once it answers.
            free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            if (::write(ready[1], "1", 1) != 1) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char c = 0;
        ready_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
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
    static xcb_atom_t atom(xcb_connection_t* c, const std::string& name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
        const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        free(r);
        return a;
    }
    pid_t pid_ = -1;
    bool ready_ = false;
};

}  // namespace zrxtest
