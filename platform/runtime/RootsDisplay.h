#pragma once
// The X display a run as root draws on and the key it shows there. A key
// is a secret of whoever serves the display: root's own key goes to no
// display another user serves, and a user's key to no display a third user
// serves. The server is found as the X library reaches it, by asking its
// socket who listens there.
#include <string>

// The display number of a local display (":N" or ":N.S"), or -1 for any
// other value (a host, a TCP port, options).
int localDisplayNumber(const std::string& display);
// Who serves the local display: the user listening on its socket, the
// abstract name first and then the file in /tmp/.X11-unix (the order the X
// library takes), or -1 where no one answers at once. Nothing is sent.
long displayServer(int number);

// Where the display's key for root's run comes from, and whose it is.
struct TDisplayKeySource {
    std::string file;  // empty: root's own default (~/.Xauthority of root's home)
    long owner = -1;   // the key's user (0: root's own); -1: no one's to give
};
// Sets XAUTHORITY for a display served by `server`: root's own key stays
// as it is named, only for a display root serves; a user's key is read as
// its user reads it (a link of theirs to a file of root's reads nothing)
// and given as a copy only this process and the programs it starts reach,
// for a display that user or root serves; otherwise no key at all
// (/dev/null, so that the X library does not fall back on root's own).
// True when a key was given.
bool giveDisplayKey(const TDisplayKeySource& key, long server);
// The handle of the copy given (a memory file, closed on exec), or -1. A
// program the run starts keeps it open so that its XAUTHORITY
// (/proc/self/fd/N) names the same key.
int displayKeyHandle();
