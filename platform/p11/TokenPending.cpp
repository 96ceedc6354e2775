// Records of key pairs that no content names yet or names no more
// (TokenObjects.h), and finishing what a program killed half way left.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/p11/TokenObjects.h"
#include "platform/runtime/Log.h"

namespace zrx::tokenstorage {

using container::kErrContentDamaged;
using container::kErrNotKept;

namespace {

constexpr char kPendingMagic[] = "ZRXR";
// Version 2 names the machine too; version 1 records are still read.
constexpr unsigned char kPendingVersion = 2;
constexpr unsigned char kPendingVersionNoMachine = 1;

// A process, told apart from a later one of the same pid by its boot and
// start time (clock ticks after boot), and from a process of another
// machine sharing the token by that machine's identifier (empty in a
// record of the first form, or where the machine has none).
struct Owner {
    std::string boot;
    uint32_t pid = 0;
    uint64_t start = 0;
    std::string machine;
};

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

struct Pending {
    PendingKind kind = PendingKind::save;
    Owner owner;
    std::vector<std::string> ids;
};

// magic, version, kind, boot identifier (length and text), machine
// identifier (length and text; not in version 1), pid, start time,
// identifiers (count; length and bytes each), SHA-256 of all before.
std::string encode(const Pending& p) {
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

// Reads a record; false for one of an unknown form or damaged, also one
// naming an empty identifier (such a record is left as it is: nothing it
// names is touched).
bool decode(const std::string& v, Pending& p) {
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

// Whether either half of our key pair of that identifier is on the token;
// true when that cannot be read (then nothing is concluded from it).
bool keyPairPresent(TCP11Token& token, const std::string& id) {
    if (id.empty()) return true;
    for (CK_OBJECT_CLASS cls : {CKO_PRIVATE_KEY, CKO_PUBLIC_KEY}) {
        std::vector<CK_OBJECT_HANDLE> objs;
        if (isFailure(findOurObjects(token, cls, id, objs)) || !objs.empty()) return true;
    }
    return false;
}

// Objects of that identifier whose label a program killed while the module
// wrote them never got (none or empty): only for an identifier nothing but
// our generation ever carries (its random first one).
std::vector<CK_OBJECT_HANDLE> unlabelledOf(TCP11Token& token, const std::string& id) {
    std::vector<CK_OBJECT_HANDLE> objs, out;
    if (id.empty() || isFailure(token.findObjects({attr(CKA_ID, id.data(), id.size())}, objs))) return out;
    for (CK_OBJECT_HANDLE h : objs) {
        std::string label;
        if (isFailure(token.getAttribute(h, CKA_LABEL, label)) || label.empty()) out.push_back(h);
    }
    return out;
}

// Removes our key objects that a kill left with our label and no
// identifier: a key pair of ours always has one, and under the token's
// lock no generation is half way.
void removeUnidentifiedKeys(TCP11Token& token) {
    for (CK_OBJECT_CLASS cls : {CKO_PRIVATE_KEY, CKO_PUBLIC_KEY}) {
        std::vector<CK_OBJECT_HANDLE> objs;
        if (isFailure(token.findObjects({attr(CKA_CLASS, &cls, sizeof cls), attrText(CKA_LABEL, kOurLabel)}, objs)))
            continue;
        for (CK_OBJECT_HANDLE h : objs) {
            std::string id;
            if (isFailure(token.getAttribute(h, CKA_ID, id)) || id.empty()) token.destroyObject(h);
        }
    }
}

// The key identifiers named by the token's readable records that `wanted`
// takes; a damaged record names none.
template <class Wanted> std::vector<std::string> idsOfRecords(TCP11Token& token, Wanted wanted) {
    std::vector<std::string> out;
    std::vector<CK_OBJECT_HANDLE> records;
    if (isFailure(findOurData(token, kPendingLabel, records))) return out;
    for (CK_OBJECT_HANDLE h : records) {
        std::string v;
        Pending p;
        if (!isFailure(token.getAttribute(h, CKA_VALUE, v)) && decode(v, p) && wanted(p))
            out.insert(out.end(), p.ids.begin(), p.ids.end());
    }
    return out;
}

}  // namespace

KResult writePending(TCP11Token& token, PendingKind kind, const std::vector<std::string>& ids, CK_OBJECT_HANDLE& h,
                     std::string* value) {
    const std::string v = encode({kind, thisProcess(), ids});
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

void settlePending(TCP11Token& token, const std::vector<std::string>* named, std::vector<std::string>& stayed,
                   KResult& stayedCode) {
    if (named) removeUnidentifiedKeys(token);
    std::vector<CK_OBJECT_HANDLE> records;
    if (isFailure(findOurData(token, kPendingLabel, records))) return;
    for (CK_OBJECT_HANDLE h : records) {
        std::string v;
        Pending p;
        if (isFailure(token.getAttribute(h, CKA_VALUE, v))) continue;
        if (!decode(v, p)) {
            KV_HLogFmtText(kErrContentDamaged, "Запись о ключах на носителе повреждена и оставлена как есть");
            continue;
        }
        // Asked once per record, and only where it decides something.
        int running = -1;
        bool done = true;
        // A generation's first identifier is its own random one: objects
        // of it left without a label are that generation's remnants.
        if (named && p.kind == PendingKind::generation && !p.ids.empty()) {
            std::vector<CK_OBJECT_HANDLE> left = unlabelledOf(token, p.ids.front());
            if (!left.empty()) {
                if (running < 0) running = stillRunning(p.owner) ? 1 : 0;
                if (running) done = false;
                else
                    for (CK_OBJECT_HANDLE o : left)
                        if (isFailure(token.destroyObject(o))) done = false;
            }
        }
        for (const std::string& id : p.ids) {
            if (named && std::find(named->begin(), named->end(), id) != named->end()) continue;  // the container's
            if (!keyPairPresent(token, id)) continue;
            if (!named) {
                done = false;
                continue;
            }
            if (p.kind == PendingKind::generation) {
                if (running < 0) running = stillRunning(p.owner) ? 1 : 0;
                if (running) {
                    // Another machine's program may still save them: named, left.
                    if (ofAnotherMachine(p.owner))
                        KV_HLogFmtText(0, "Ключ %s создан программой на другом компьютере и оставлен на носителе",
                                       crypto::hexOf(id).c_str());
                    done = false;
                    continue;
                }
            }
            KResult rc = removeKeyPair(token, id);
            if (!isFailure(rc) && keyPairPresent(token, id)) rc = kErrNotKept;
            if (isFailure(rc)) {
                stayed.push_back(id);
                stayedCode = rc;
                done = false;
            }
        }
        if (done) token.destroyObject(h);
    }
}

std::vector<std::string> recordedKeyIds(TCP11Token& token) {
    return idsOfRecords(token, [](const Pending&) { return true; });
}

std::vector<std::string> unsavedKeysOfRunningPrograms(TCP11Token& token) {
    return idsOfRecords(token,
                        [](const Pending& p) { return p.kind == PendingKind::generation && stillRunning(p.owner); });
}

}  // namespace zrx::tokenstorage
