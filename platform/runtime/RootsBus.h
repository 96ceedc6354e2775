#pragma once
// The message bus a run as root may use: root's own session bus where one
// listens, else none. The bus library, given no address, would start a bus
// of its own (its autolaunch): a launcher and a daemon of root's left
// running after the run, or, on a display a user serves, the address a
// client of that user names there, connected to as root. An address is
// always given, so that nothing is started and nothing else looked up.
#include <string>

// Root's own session bus: its socket in root's runtime folder, a folder of
// root's no one else may enter, where a process of root's listens.
constexpr char kRootsBusSocket[] = "/run/user/0/bus";
// An address that connects nowhere (no socket is there) and starts nothing.
constexpr char kNoBus[] = "unix:path=/dev/null";

// The address root's run gives its libraries: root's own session bus where
// one listens at `socket`, else kNoBus.
std::string rootsBusAddress(const char* socket = kRootsBusSocket);

// Sets DBUS_SESSION_BUS_ADDRESS to rootsBusAddress().
void keepToRootsOwnBus();
