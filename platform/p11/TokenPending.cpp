// Records of key pairs that no content names yet or names no more
// (TokenObjects.h), and finishing what a program killed half way left.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/p11/TokenRecords.h"
#include "platform/runtime/Log.h"

namespace zrx::tokenstorage {

using container::kErrContentDamaged;
using container::kErrNotKept;

namespace {

constexpr char kPendingMagic[] = "ZRXR";
// Version 2 names the machine too; version 1 records are still read.
constexpr unsigned char kPendingVersion = 2;
constexpr unsigned char kPendingVersionNoMachine = 1;

using Owner = RecordOwner;
using Pending = PendingRecord;

// The identifier of this machine (read each time: a process may see
// another one than its parent did).
std::string thisMachine() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        FILE* f = std::fopen(path, "r");
        if (!f) continue;
        char id[128] = {};
        const bool read = std::fgets(id, sizeof id, f) != nullptr;
        std::fclose(f);
        std::string text = read ? id : "";
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        if (!text.empty()) return text;
    }
    return {};
}

// Reads the state and start time of a process; false when its entry
// cannot be read.
bool processEntry(pid_t pid, char& state, uint64_t& start) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // The command name may hold blanks and parentheses: fields count from
    // the last ')'. The state is field 3, the start time field 22.
    const char* p = std::strrchr(buf, ')');
    if (!p) return false;
    unsigned long long value = 0;
    if (std::sscanf(p + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu", &state,
                    &value) != 2)
        return false;
    start = value;
    return true;
}

Owner thisProcess() {
    Owner o;
    o.boot = TP11Moment::now().boot;
    o.pid = static_cast<uint32_t>(::getpid());
    o.machine = thisMachine();
    char state = 0;
    if (!processEntry(static_cast<pid_t>(o.pid), state, o.start)) o.start = 0;
    return o;
}

// Whether the record was written on another machine sharing the token:
// whether its process still runs cannot be seen from here.
bool ofAnotherMachine(const Owner& o) { return !o.machine.empty() && o.machine != thisMachine(); }

// Whether the process that wrote a record may still save what it made.
// In doubt it counts as running: its keys then wait for a later look.
bool stillRunning(const Owner& o) {
    if (ofAnotherMachine(o)) return true;
    if (o.boot != TP11Moment::now().boot) return false;  // a process of an earlier boot
    const auto pid = static_cast<pid_t>(o.pid);
    if (pid <= 0) return false;
    char state = 0;
    uint64_t start = 0;
    if (!processEntry(pid, state, start)) return ::kill(pid, 0) == 0 || errno == EPERM;
    if (state == 'Z' || state == 'X') return false;  // ended, not yet reaped
    return o.start == 0 || start == o.start;         // another start time: the pid was given anew
}

void putNumber(std::string& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// Our key objects on the token (both halves: our label, a key class), read
// once for a settling: one search per class, however many identifiers the
// records name (the module scans every object on each search).
struct KeyObject {
    CK_OBJECT_HANDLE handle;
    CK_OBJECT_CLASS cls;
    std::string id;
};
struct OurKeys {
    std::vector<KeyObject> objects;  // those whose identifier was read
    KResult unread = 0;              // the first failure to find or read one (0: every one read)

    // Whether either half of that key pair was read; one not read is seen
    // gone only where every object was read (unread 0).
    bool shows(const std::string& id) const {
        return std::any_of(objects.begin(), objects.end(), [&](const KeyObject& o) { return o.id == id; });
    }
};
OurKeys readOurKeys(TCP11Token& token) {
    OurKeys keys;
    for (CK_OBJECT_CLASS cls : {CKO_PRIVATE_KEY, CKO_PUBLIC_KEY}) {
        std::vector<CK_OBJECT_HANDLE> objs;
        if (KResult rc = findOurObjects(token, cls, {}, objs); isFailure(rc)) {
            if (!keys.unread) keys.unread = rc;
            continue;
        }
        for (CK_OBJECT_HANDLE h : objs) {
            std::string id;
            if (KResult rc = token.readAttribute(h, CKA_ID, id); isFailure(rc)) {
                if (!keys.unread) keys.unread = rc;
                continue;
            }
            keys.objects.push_back({h, cls, std::move(id)});
        }
    }
    return keys;
}

// Objects carrying one of those identifiers whose label a program killed
// while the module wrote them never got (none or empty), by identifier:
// only for identifiers nothing but our generations ever carry (their
// random first ones). One look at every object, however many identifiers.
// An object whose label cannot be read is not among them: unread is not
// unlabelled.
KResult unlabelledOf(TCP11Token& token, const std::vector<std::string>& ids,
                     std::map<std::string, std::vector<CK_OBJECT_HANDLE>>& out) {
    out.clear();
    if (ids.empty()) return 0;
    std::vector<CK_OBJECT_HANDLE> objs;
    if (KResult rc = token.findObjects({}, objs); isFailure(rc)) return rc;
    for (CK_OBJECT_HANDLE h : objs) {
        std::string id, label;
        if (KResult rc = token.readAttribute(h, CKA_ID, id); isFailure(rc)) return rc;
        if (id.empty() || std::find(ids.begin(), ids.end(), id) == ids.end()) continue;
        if (KResult rc = token.readAttribute(h, CKA_LABEL, label); isFailure(rc)) return rc;
        if (label.empty()) out[id].push_back(h);
    }
    return 0;
}

// Removes our key objects that a kill left with our label and no
// identifier: a key pair of ours always has one, and under the token's
// lock no generation is half way (the module writes a key's label and
// identifier before its value: a public key with a value and none is not
// ours). Only a key read and seen so goes: one whose identifier cannot be
// read stays (it may be a key a container names).
KResult removeUnidentifiedKeys(TCP11Token& token, const OurKeys& keys) {
    KResult first = keys.unread;
    for (const KeyObject& o : keys.objects) {
        if (!o.id.empty()) continue;
        bool valued = false;
        if (o.cls == CKO_PUBLIC_KEY)
            if (KResult rc = hasKeyValue(token, o.handle, valued); isFailure(rc)) {
                if (!first) first = rc;
                continue;
            }
        if (!valued) token.destroyObject(o.handle);
    }
    return first;
}

// The records on the token, read; a damaged record reads as none (its
// value stays as it is).
struct ReadRecord {
    CK_OBJECT_HANDLE handle;
    bool readable;  // decoded
    Pending pending;
};
KResult readRecords(TCP11Token& token, std::vector<ReadRecord>& out) {
    out.clear();
    std::vector<CK_OBJECT_HANDLE> records;
    if (KResult rc = findOurData(token, kPendingLabel, records); isFailure(rc)) return rc;
    for (CK_OBJECT_HANDLE h : records) {
        std::string v;
        if (KResult rc = token.readAttribute(h, CKA_VALUE, v); isFailure(rc)) return rc;
        ReadRecord r{h, false, {}};
        r.readable = decodePendingRecord(v, r.pending);
        out.push_back(std::move(r));
    }
    return 0;
}

// The key identifiers named by the token's records that `wanted` takes; a
// damaged record names none.
template <class Wanted> KResult idsOfRecords(TCP11Token& token, Wanted wanted, std::vector<std::string>& out) {
    out.clear();
    std::vector<ReadRecord> records;
    if (KResult rc = readRecords(token, records); isFailure(rc)) return rc;
    for (const ReadRecord& r : records)
        if (r.readable && wanted(r.pending)) out.insert(out.end(), r.pending.ids.begin(), r.pending.ids.end());
    return 0;
}

}  // namespace

std::string encodePendingRecord(const PendingRecord& p) {
    std::string out(kPendingMagic, 4);
    out.push_back(static_cast<char>(kPendingVersion));
    out.push_back(static_cast<char>(p.kind));
    for (const std::string* text : {&p.owner.boot, &p.owner.machine}) {
        const std::string cut = text->substr(0, 255);
        out.push_back(static_cast<char>(cut.size()));
        out += cut;
    }
    putNumber(out, p.owner.pid, 4);
    putNumber(out, p.owner.start, 8);
    putNumber(out, p.ids.size(), 2);
    for (const std::string& id : p.ids) {
        out.push_back(static_cast<char>(std::min<size_t>(id.size(), 255)));
        out += id.substr(0, 255);
    }
    unsigned char check[kValueCheckSize];
    valueCheck(out.data(), out.size(), check);
    out.append(reinterpret_cast<const char*>(check), kValueCheckSize);
    return out;
}

bool decodePendingRecord(const std::string& v, PendingRecord& p) {
    if (v.size() < 6 + kValueCheckSize || v.compare(0, 4, kPendingMagic) != 0 || !endsInItsCheck(v.data(), v.size()))
        return false;
    const unsigned char version = static_cast<unsigned char>(v[4]);
    if (version != kPendingVersion && version != kPendingVersionNoMachine) return false;
    const size_t body = v.size() - kValueCheckSize;
    size_t at = 5;
    auto take = [&](size_t k, uint64_t& out) {
        if (at + k > body) return false;
        out = 0;
        for (size_t i = 0; i < k; ++i) out = (out << 8) | static_cast<unsigned char>(v[at + i]);
        at += k;
        return true;
    };
    uint64_t kind = 0, len = 0, pid = 0, count = 0;
    if (!take(1, kind) || (kind != 1 && kind != 2) || !take(1, len) || at + len > body) return false;
    p.kind = static_cast<PendingKind>(kind);
    p.owner.boot = v.substr(at, len);
    at += len;
    p.owner.machine.clear();
    if (version == kPendingVersion) {
        if (!take(1, len) || at + len > body) return false;
        p.owner.machine = v.substr(at, len);
        at += len;
    }
    if (!take(4, pid) || !take(8, p.owner.start) || !take(2, count)) return false;
    p.owner.pid = static_cast<uint32_t>(pid);
    p.ids.clear();
    for (uint64_t i = 0; i < count; ++i) {
        if (!take(1, len) || len == 0 || at + len > body) return false;
        p.ids.push_back(v.substr(at, len));
        at += len;
    }
    return at == body;
}

KResult writePending(TCP11Token& token, PendingKind kind, const std::vector<std::string>& ids, CK_OBJECT_HANDLE& h,
                     std::string* value) {
    const std::string v = encodePendingRecord({kind, thisProcess(), ids});
    CK_OBJECT_CLASS dataClass = CKO_DATA;
    std::vector<CK_ATTRIBUTE> t = {attr(CKA_CLASS, &dataClass, sizeof dataClass),
                                   attrBool(CKA_TOKEN, true),
                                   attrBool(CKA_PRIVATE, true),
                                   attrBool(CKA_MODIFIABLE, true),
                                   attrText(CKA_APPLICATION, kOurApp),
                                   attrText(CKA_LABEL, kPendingLabel),
                                   attr(CKA_VALUE, v.data(), v.size())};
    if (KResult rc = token.createObject(t, h); isFailure(rc)) return rc;
    if (value) *value = v;
    return 0;
}

KResult keyPairPresent(TCP11Token& token, const std::string& id, bool& present) {
    present = false;
    if (id.empty()) return container::kErrInvalidArg;
    for (CK_OBJECT_CLASS cls : {CKO_PRIVATE_KEY, CKO_PUBLIC_KEY}) {
        std::vector<CK_OBJECT_HANDLE> objs;
        if (KResult rc = findOurObjects(token, cls, id, objs); isFailure(rc)) return rc;
        if (!objs.empty()) present = true;
    }
    return 0;
}

bool seenGone(TCP11Token& token, const std::string& id, KResult& unread) {
    bool present = true;
    const KResult rc = keyPairPresent(token, id, present);
    unread = isFailure(rc) ? rc : 0;
    return !unread && !present;
}

KResult settlePending(TCP11Token& token, SettleKeys how, const std::vector<std::string>& named,
                      std::vector<KeyLeft>& stayed) {
    KResult first = 0;
    auto failedRead = [&first](KResult rc) {
        if (!first) first = rc;
        return rc;
    };
    // Only a settling that knows the content removes keys; the other ways
    // (content unknown, or no key to go now) only drop settled records.
    const bool removing = how == SettleKeys::removeUnnamed;
    auto isNamed = [&](const std::string& id) {
        return removing && std::find(named.begin(), named.end(), id) != named.end();
    };
    std::vector<ReadRecord> records;
    if (KResult rc = readRecords(token, records); isFailure(rc)) return failedRead(rc);
    if (records.empty() && !removing) return 0;
    // What the token holds is read once for all records: our key objects
    // by identifier, and (where a generation's remnants may go) the
    // unlabelled objects of the generations' first identifiers.
    OurKeys keys = readOurKeys(token);
    if (removing)
        if (KResult rc = removeUnidentifiedKeys(token, keys); isFailure(rc)) failedRead(rc);
    std::vector<std::string> firstIds;
    for (const ReadRecord& r : records)
        if (removing && r.readable && r.pending.kind == PendingKind::generation && !r.pending.ids.empty())
            firstIds.push_back(r.pending.ids.front());
    std::map<std::string, std::vector<CK_OBJECT_HANDLE>> unlabelled;
    const KResult unlabelledUnread = unlabelledOf(token, firstIds, unlabelled);
    // Each record in turn; a record is done once every key it names is
    // seen gone or named by the content.
    std::vector<bool> done(records.size(), true);
    // Pairs removed, each with the records waiting on it: gone only once
    // the token, read again, shows neither half.
    std::vector<std::pair<std::string, size_t>> removed;
    for (size_t i = 0; i < records.size(); ++i) {
        const ReadRecord& r = records[i];
        if (!r.readable) {
            KV_HLogFmtText(kErrContentDamaged, "Запись о ключах на носителе повреждена и оставлена как есть");
            done[i] = false;
            continue;
        }
        const Pending& p = r.pending;
        // Asked once per record, and only where it decides something.
        int running = -1;
        // A generation's first identifier is its own random one: objects
        // of it left without a label are that generation's remnants.
        if (removing && p.kind == PendingKind::generation && !p.ids.empty()) {
            const auto left = unlabelled.find(p.ids.front());
            if (isFailure(unlabelledUnread)) {
                failedRead(unlabelledUnread);
                done[i] = false;
            } else if (left != unlabelled.end()) {
                if (running < 0) running = stillRunning(p.owner) ? 1 : 0;
                if (running) done[i] = false;
                else
                    for (CK_OBJECT_HANDLE o : left->second)
                        if (isFailure(token.destroyObject(o))) done[i] = false;
            }
        }
        for (const std::string& id : p.ids) {
            if (isNamed(id)) continue;  // the container's
            if (keys.unread) {
                // Which halves are on the token is not known: nothing is
                // removed on it. It stays recorded, and a save that dropped
                // it names it as left.
                failedRead(keys.unread);
                if (removing && p.kind == PendingKind::save) stayed.push_back({id, keys.unread});
                done[i] = false;
                continue;
            }
            if (!keys.shows(id)) continue;  // gone
            if (!removing) {
                done[i] = false;
                continue;
            }
            if (p.kind == PendingKind::generation) {
                if (running < 0) running = stillRunning(p.owner) ? 1 : 0;
                if (running) {
                    // Another machine's program may still save them: named, left.
                    if (ofAnotherMachine(p.owner))
                        KV_HLogFmtText(0, "Ключ %s создан программой на другом компьютере и оставлен на носителе",
                                       crypto::hexOf(id).c_str());
                    done[i] = false;
                    continue;
                }
            }
            KResult rc = 0;
            std::erase_if(keys.objects, [&](const KeyObject& o) {
                if (o.id != id) return false;
                const KResult gone = token.destroyObject(o.handle);
                if (isFailure(gone) && !rc) rc = gone;
                return !isFailure(gone);
            });
            if (isFailure(rc)) {
                stayed.push_back({id, rc});
                done[i] = false;
            } else {
                removed.push_back({id, i});
            }
        }
    }
    if (!removed.empty()) {
        const OurKeys now = readOurKeys(token);
        for (const auto& [id, record] : removed) {
            if (!now.shows(id) && !now.unread) continue;
            stayed.push_back({id, now.shows(id) ? kErrNotKept : now.unread});
            done[record] = false;
        }
    }
    for (size_t i = 0; i < records.size(); ++i)
        if (done[i]) token.destroyObject(records[i].handle);
    return first;
}

void dropSettledRecords(TCP11Token& token) {
    std::vector<KeyLeft> stayed;
    settlePending(token, SettleKeys::removeNone, {}, stayed);
}

KResult recordedKeyIds(TCP11Token& token, std::vector<std::string>& out) {
    return idsOfRecords(
        token, [](const Pending&) { return true; }, out);
}

KResult unsavedKeysOfRunningPrograms(TCP11Token& token, std::vector<std::string>& out) {
    return idsOfRecords(
        token, [](const Pending& p) { return p.kind == PendingKind::generation && stillRunning(p.owner); }, out);
}

}  // namespace zrx::tokenstorage
