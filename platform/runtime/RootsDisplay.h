#pragma once
// The X display a run as root draws on and the key it shows there. The
// display's key is a secret of whoever serves it: root's own key goes to
// no display another user serves, and a user's key to no display a third
// user serves; a display whose key may not go is kept without a key (a
// connection without one sends nothing of root's), and opens where its
// server lets root in by its own rule. The server is judged once, at the
// start, by who listens where the X library connects; the run then gives
// the X library that connection only (see judgeDisplayServer), so that
// what it judged is what the key reaches, for the run and for the programs
// it starts. A display another user serves is that user's: what its
// resources and settings name (cursor themes, resource files) leads root's
// run to no file (see keepRootsDisplay).
#include <string>

#include "platform/runtime/TCString.h"

// A display of this machine root's run can judge: one reached by a unix
// socket (":N", ":N.S", "unix:N", "unix:N.S") or by TCP on the loopback
// ("localhost:N[.S]", "127.0.0.1:N[.S]", "::1:N[.S]", "[::1]:N[.S]", as
// `ssh -X` gives). Any other value (another host, a protocol, options,
// blanks) is none.
struct TDisplayName {
    bool tcp = false;
    std::string host;    // "localhost", "127.0.0.1" or "::1" where tcp
    int number = -1;     // the display's number
    std::string screen;  // ".S", or empty
};
bool parseDisplayName(const std::string& display, TDisplayName& out);

// Why root's run took a display without its key, or not at all.
enum class TDisplayRefusal {
    None,
    NotLocal,          // not a display of this machine
    NoServer,          // no one listens where the X library connects
    Unanswered,        // the listener did not take the connection at once
    NameHeld,          // the socket's abstract name is bound, not listened at, by a socket not of root's
    SocketFile,        // the socket file may be changed by another than its listener
    SeveralListeners,  // listeners of more than one user at the TCP port
    TwoServers,        // a user listens at the socket's abstract name, another at its socket file
    NotAdmitted,       // kept without a key, and its server does not let root in without one
    // Kept without the key given:
    KeyElsewhere,  // the key's owner is neither root nor who serves the display
    KeyOfNoOne,    // the key file has no single owner to give it to
    KeyUnread,     // the key could not be read as its owner reads it
};

// Who serves a display, and the name the X library is given for the
// connection judged: "unix:N[.S]" (the unix sockets only: ":N" would go on
// to TCP where they fail) or the TCP address judged ("127.0.0.1:N[.S]",
// "[::1]:N[.S]"). A unix socket is judged at its abstract name where its
// server holds that name (and is refused where a user's server holds it
// while another listens at the socket file: the name may have been taken
// from the display's own server); else the run holds that name itself,
// bound without listening, or shares root's own hold of it (an earlier
// run of root's, or a program such a run started, holds it), so that the
// X library's first try is refused and it goes on to the socket file,
// which is judged only where no one but its listener and root may change
// it (a socket of the listener's in a folder of root's where no one may
// rename another's entries).
struct TDisplayServer {
    long uid = -1;  // who serves it; -1: no one judged, see why
    TDisplayRefusal why = TDisplayRefusal::None;
    std::string display;  // what DISPLAY becomes
    std::string where;    // the socket or port judged, for texts
};
TDisplayServer judgeDisplayServer(const TDisplayName& name);

// Where the display's key for root's run comes from, and whose it is.
struct TDisplayKeySource {
    std::string file;  // empty: root's own default (~/.Xauthority of root's home)
    long owner = -1;   // the key's user (0: root's own); -1: no one's to give
};

// Root's run's display: where DISPLAY names one of this machine whose
// server is judged, it is kept (in the form judgeDisplayServer gives) with
// the key giveDisplayKey gives, or without a key where that key may not go
// there or could not be read; else DISPLAY and XAUTHORITY go. A refusal,
// of the display or of a key given (XAUTHORITY, or the key in the home
// left: root's own default key is given by no one and simply not sent), is
// kept for displayRefusalText. On a display another user serves, XCURSOR_PATH
// becomes a search path no cursor theme's name leads anywhere through
// (/dev/null: every theme's folder lies under a file), so that a theme
// that user names in the display's resources or settings opens no file of
// theirs, and the windows take the server's own cursors; on root's own
// display the system's themes stay.
struct TRootsDisplay {
    bool kept = false;      // DISPLAY kept
    bool keyGiven = false;  // and its key given
    long server = -1;       // who serves it
};
TRootsDisplay keepRootsDisplay(const std::string& display, const TDisplayKeySource& key);

// Sets XAUTHORITY for a display served by `server`: root's own key stays
// as it is named, only for a display root serves; a user's key is read as
// its user reads it (a link of theirs to a file of root's reads nothing)
// and given as a copy only this process and the programs it starts reach,
// for a display that user or root serves; otherwise no key at all
// (/dev/null, so that the X library does not fall back on root's own).
// True when a key was given.
bool giveDisplayKey(const TDisplayKeySource& key, long server);

// The handles root's run keeps for its display, -1 where none: the copy of
// the key given (a memory file, which XAUTHORITY names as /proc/self/fd/N)
// and the display's abstract name held. Both are closed on exec; a program
// the run starts keeps them open, so that its XAUTHORITY names the same key
// and its connection goes where the run's went.
int displayKeyHandle();
int displayNameHandle();

// Whether the display root's run kept is served by another user: the
// display's resources and settings are then that user's to write, and the
// windowing library takes no file they name (the X library's resource
// database is given none of them: it would read the files a resource's
// "#include" names).
bool rootsDisplayIsAnotherUsers();

// Where root's run kept its display without a key, whether its server lets
// root in without one (by its own rule: "xhost +si:localuser:root", or a
// server open to all): asked at the connection judged as the X library
// opens one, with no key, so that nothing of root's is sent, and waiting
// a few seconds at most. Where it does not, the display is refused as not
// letting root in (DISPLAY and XAUTHORITY go, displayRefusalText names the
// remedy). Called only where windows are to be shown there. True where a
// display stays.
bool keepRootsDisplayWhereRootIsLetIn();

// Whether root's run was given a display and did not keep it: its windows
// have nowhere to go.
bool rootsDisplayRefused();

// The display root's run refused or took without the key it was given,
// and why, in the interface language; empty where none was.
TCString displayRefusalText();
// Where root's run gave its display a user's key, read as that user reads
// it: which file, and whose (for the daily log); else empty.
TCString displayKeyText();
// Closes the handles and forgets the refusal (each judgement starts so).
void forgetRootsDisplay();
