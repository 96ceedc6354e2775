#pragma once
// The values of the records a token carries for this program, written and
// read byte for byte (TokenObjects.h tells what each record is for): the
// records of keys still to remove (TokenPending.cpp) and of the PIN's
// changes (TokenPinState.cpp). Tokens move between machines and programs,
// and the PIN record is readable without a login: every value read is
// outside input.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/p11/TokenObjects.h"

namespace zrx::tokenstorage {

// The process that wrote a record of keys: told apart from a later one of
// the same pid by its boot and start time (clock ticks after boot), and
// from a process of another machine sharing the token by that machine's
// identifier (empty in a record of the first form, or where the machine
// has none).
struct RecordOwner {
    std::string boot;
    uint32_t pid = 0;
    uint64_t start = 0;
    std::string machine;
};

struct PendingRecord {
    PendingKind kind = PendingKind::save;
    RecordOwner owner;
    std::vector<std::string> ids;
};

// magic "ZRXR", version 2, kind, boot identifier (length and text), machine
// identifier (length and text; not in version 1), pid, start time,
// identifiers (count; length and bytes each), SHA-256 of all before. Texts
// and identifiers are cut to 255 bytes.
std::string encodePendingRecord(const PendingRecord& p);
// False for a value of an unknown form or damaged, also one naming an empty
// identifier (such a record is left as it is: nothing it names is touched).
bool decodePendingRecord(const std::string& value, PendingRecord& p);

// magic "ZRXP", version 1, changes (8 bytes), flags (under way, back to the
// starting PIN), time since boot (8 bytes), boot identifier (the rest, cut
// to 64 bytes when written).
std::string encodePinState(const PinState& s);
// False for a value of another form; s is then left as it was.
bool decodePinState(const std::string& value, PinState& s);

}  // namespace zrx::tokenstorage
