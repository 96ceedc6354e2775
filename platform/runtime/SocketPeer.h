#pragma once
// Who listens at a local socket address, asked without sending anything
// and without waiting, and a unix name held so that no one else can listen
// there.
#include <string>
#include <vector>

// Where a unix socket lies: a file, or a name in the abstract space.
struct TUnixName {
    std::string name;
    bool abstract = false;
};

// The uid of the process listening at the unix socket, or -1 where no one
// answers at once (nothing there, a name bound by a process that does not
// listen, a listener whose queue is full: errno EAGAIN). The connection is
// made without waiting and closed unused.
long unixListenerUid(const TUnixName& at);

// Binds the name without listening, so that a connection there is refused
// and no other process may bind it while the handle stays open: the handle
// (closed on exec), or -1 with errno (EADDRINUSE: someone holds it).
int holdUnixName(const TUnixName& at);

// A share of a hold of root's on the abstract name: where a socket root
// made is bound there without listening (held by an earlier run of root's,
// or by a program such a run started), a handle of that very socket taken
// from a process holding it (closed on exec), so that the name stays held
// for as long as this handle lives too. -1 where the name is free, listened
// at, held by another user's socket, or no holder's handle can be taken.
int shareRootsHold(const TUnixName& at);

// A connection to the unix socket or to the TCP address (4 or 16 bytes, in
// network order) and port, made without waiting: the handle (closed on
// exec, not blocking), or -1 with errno.
int connectUnix(const TUnixName& at);
int connectTcp(const std::string& address, int port);

// The owners' uids of the TCP sockets listening on this machine (in this
// process's network namespace) that a connection to the address (4 bytes
// of IPv4 or 16 of IPv6, in network order) at the port could reach: those
// bound to it (an IPv4 address also as IPv6's mapped form) and the
// wildcards of its family. An IPv6 wildcard that also takes IPv4 is
// counted for IPv6 only: whether it does cannot be read here, and while a
// socket of IPv4 listens at the port no such wildcard can be bound there.
std::vector<long> tcpListenerUids(const std::string& address, int port);
