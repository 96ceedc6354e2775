// Records of key pairs that no content names yet or names no more
// (TokenObjects.h), and finishing what a program killed half way left.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/p11/TokenObjects.h"

namespace zrx::tokenstorage {

using container::kErrNotKept;

namespace {

constexpr char kPendingMagic[] = "ZRXR";
constexpr unsigned char kPendingVersion = 1;

// A process of this machine, told apart from a later one of the same pid
// by its start time (clock ticks after boot).
struct Owner {
    std::string boot;
    uint32_t pid = 0;
    uint64_t start = 0;
};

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
    char state = 0;
    if (!processEntry(static_cast<pid_t>(o.pid), state, o.start)) o.start = 0;
    return o;
}

// Whether the process that wrote a record may still save what it made.
// In doubt it counts as running: its keys then wait for a later look.
bool stillRunning(const Owner& o) {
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

// magic, version, kind, boot identifier (length and text), pid, start
// time, identifiers (count; length and bytes each), SHA-256 of all before.
std::string encode(const Pending& p) {
    std::string out(kPendingMagic, 4);
    out.push_back(static_cast<char>(kPendingVersion));
    out.push_back(static_cast<char>(p.kind));
    const std::string boot = p.owner.boot.substr(0, 255);
    out.push_back(static_cast<char>(boot.size()));
    out += boot;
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

// Reads a record; false for one of an unknown form or damaged (such a
// record is left as it is: nothing it names is touched).
bool decode(const std::string& v, Pending& p) {
    if (v.size() < 6 + kValueCheckSize || v.compare(0, 4, kPendingMagic) != 0 ||
        static_cast<unsigned char>(v[4]) != kPendingVersion || !endsInItsCheck(v.data(), v.size()))
        return false;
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
    if (!take(4, pid) || !take(8, p.owner.start) || !take(2, count)) return false;
    p.owner.pid = static_cast<uint32_t>(pid);
    p.ids.clear();
    for (uint64_t i = 0; i < count; ++i) {
        if (!take(1, len) || at + len > body) return false;
        p.ids.push_back(v.substr(at, len));
        at += len;
    }
    return at == body;
}

// Whether either half of our key pair of that identifier is on the token;
// true when that cannot be read (then nothing is concluded from it).
bool keyPairPresent(TCP11Token& token, const std::string& id) {
    for (CK_OBJECT_CLASS cls : {CKO_PRIVATE_KEY, CKO_PUBLIC_KEY}) {
        std::vector<CK_OBJECT_HANDLE> objs;
        if (isFailure(findOurObjects(token, cls, id, objs)) || !objs.empty()) return true;
    }
    return false;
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
    std::vector<CK_OBJECT_HANDLE> records;
    if (isFailure(findOurData(token, kPendingLabel, records))) return;
    for (CK_OBJECT_HANDLE h : records) {
        std::string v;
        Pending p;
        if (isFailure(token.getAttribute(h, CKA_VALUE, v)) || !decode(v, p)) continue;
        // Asked once per record, and only where it decides something.
        int running = -1;
        bool done = true;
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

}  // namespace zrx::tokenstorage
