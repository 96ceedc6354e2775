// The record of the token PIN's changes, readable without a login
// (TokenObjects.h), and what this program's module knows of it.
#include <map>
#include <mutex>

#include "platform/p11/TokenRecords.h"
#include "platform/runtime/Log.h"

namespace zrx::tokenstorage {

namespace {

constexpr char kPinStateMagic[] = "ZRXP";
constexpr unsigned char kPinStateVersion = 1;
constexpr unsigned char kChanging = 0x01;
// The change set the token's starting PIN back (its container was cleaned
// away): the token is fresh again.
constexpr unsigned char kToStartingPin = 0x02;

void putNumber(std::string& out, uint64_t v) {
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
}
uint64_t numberAt(const std::string& in, size_t at) {
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i) v = (v << 8) | static_cast<unsigned char>(in[at + i]);
    return v;
}

KResult findStates(TCP11Token& token, std::vector<CK_OBJECT_HANDLE>& out) {
    return findOurData(token, kPinStateLabel, out);
}

// The module's knowledge per token: which record its PIN agrees with, for
// which start of the module.
struct ModuleView {
    uint64_t generation = 0;
    uint64_t changes = 0;
    bool changing = false;
};
std::mutex g_viewsLock;
std::map<std::string, ModuleView> g_views;

}  // namespace

std::string encodePinState(const PinState& s) {
    std::string out(kPinStateMagic, 4);
    out.push_back(static_cast<char>(kPinStateVersion));
    putNumber(out, s.changes);
    out.push_back(static_cast<char>((s.changing ? kChanging : 0) | (s.startingPin ? kToStartingPin : 0)));
    putNumber(out, s.done.sinceBoot);
    out += s.done.boot.substr(0, 64);
    return out;
}

bool decodePinState(const std::string& v, PinState& s) {
    if (v.size() < 22 || v.compare(0, 4, kPinStateMagic) != 0 || static_cast<unsigned char>(v[4]) != kPinStateVersion)
        return false;
    s.present = true;
    s.changes = numberAt(v, 5);
    s.changing = (static_cast<unsigned char>(v[13]) & kChanging) != 0;
    s.startingPin = (static_cast<unsigned char>(v[13]) & kToStartingPin) != 0;
    s.done.sinceBoot = numberAt(v, 14);
    s.done.boot = v.substr(22);
    return true;
}

KResult readPinState(TCP11Token& token, PinState& out) {
    out = PinState{};
    std::vector<CK_OBJECT_HANDLE> objs;
    if (KResult rc = findStates(token, objs); isFailure(rc)) return rc;
    for (CK_OBJECT_HANDLE h : objs) {
        std::string v;
        PinState s;
        // A record that cannot be read may be the newest: what the PIN is
        // is then not known.
        if (KResult rc = token.readAttribute(h, CKA_VALUE, v); isFailure(rc)) return rc;
        if (!decodePinState(v, s)) continue;
        // A change stopped before its old record went: the newest counts,
        // and of one change the record of its end.
        if (!out.present || s.changes > out.changes || (s.changes == out.changes && out.changing && !s.changing))
            out = s;
    }
    return 0;
}

KResult writePinState(TCP11Token& token, const PinState& state, bool older) {
    std::vector<CK_OBJECT_HANDLE> old;
    if (KResult rc = findStates(token, old); isFailure(rc)) return rc;
    if (state.present) {
        CK_OBJECT_HANDLE h = CK_INVALID_HANDLE;
        if (KResult rc = createPublicData(token, kPinStateLabel, encodePinState(state), h); isFailure(rc)) return rc;
    }
    // A newer record counts over the old ones left; an older one (or none)
    // only once they are gone.
    KResult left = 0;
    for (CK_OBJECT_HANDLE h : old)
        if (KResult rc = token.destroyObject(h); isFailure(rc) && !left) left = rc;
    return older || !state.present ? left : 0;
}

KResult addPinChangeUnderWay(TCP11Token& token, const PinState& underWay) {
    const std::string value = encodePinState(underWay);
    CK_OBJECT_HANDLE h = CK_INVALID_HANDLE;
    const KResult rc = createPublicData(token, kPinStateLabel, value, h);
    if (!isFailure(rc)) return 0;
    // A module may fail a write that stands: left under way with the PIN
    // unchanged, the record would cost the next opening a login refused.
    std::vector<CK_OBJECT_HANDLE> records;
    if (!isFailure(findStates(token, records)))
        for (CK_OBJECT_HANDLE r : records) {
            std::string v;
            if (!isFailure(token.readAttribute(r, CKA_VALUE, v)) && v == value) token.destroyObject(r);
        }
    return rc;
}

KResult changePinSettled(TCP11Token& token, const char* oldPin, const char* newPin, PinChange& outcome) {
    const KResult rc = token.changeUserPin(oldPin, newPin);
    outcome = isFailure(rc) ? PinChange::notMade : PinChange::made;
    // An answer that refuses the change is the token's word; any other
    // failure (the token failing, its answer lost) may stand for a change
    // made, which only a login tells.
    if (!isFailure(rc) || !token.hasSession()) return rc;
    for (CK_RV refused : {CKR_PIN_INCORRECT, CKR_PIN_INVALID, CKR_PIN_LEN_RANGE, CKR_PIN_LOCKED, CKR_USER_NOT_LOGGED_IN,
                          CKR_SESSION_READ_ONLY, CKR_TOKEN_WRITE_PROTECTED, CKR_FUNCTION_NOT_SUPPORTED})
        if (rc == p11Result(refused)) return rc;
    // A login of its own, through the module started anew, which reads the
    // PIN the store holds. The PIN it came from first: a change the token
    // never carried out costs no login refused; one whose answer was lost
    // costs that one.
    outcome = PinChange::unknown;
    TCP11Slot* slot = token.slot();
    const std::string name = slot->getTokenName();
    token.closeSession();
    slot->lib()->close();
    KResult in = findTokenSlot(name.c_str(), &slot);
    if (!isFailure(in)) in = token.startSession(slot, true);
    if (!isFailure(in)) in = token.login(oldPin, false);
    bool changed = false;
    if (in == p11Result(CKR_PIN_INCORRECT)) {
        in = token.login(newPin, false);
        changed = true;
    }
    if (isFailure(in)) {
        token.closeSession();
        KV_HLogFmtText(in, "Не удалось узнать, сменён ли пароль токена");
        return rc;
    }
    KV_HLogFmtText(rc, changed ? "Пароль токена сменён, хотя токен ответил ошибкой"
                               : "Пароль токена не сменён: токен ответил ошибкой");
    outcome = changed ? PinChange::made : PinChange::notMade;
    return changed ? 0 : rc;
}

KResult changePinRecorded(TCP11Token& token, const char* oldPin, const char* newPin, PinState& state,
                          const PinChangeWay& way) {
    PinState next = state;
    next.present = true;
    next.changes = state.changes + 1;
    next.changing = true;
    next.startingPin = way.toStartingPin;
    // The record of the change under way is added beside the old ones, which
    // go only with the record of its end: a program stopped anywhere before
    // the PIN changes leaves no removal half done in front of the change,
    // and the next opening settles the record by the PIN that logs in.
    const KResult marked = addPinChangeUnderWay(token, next);
    if (isFailure(marked) && way.recordRequired) return marked;
    PinChange outcome = PinChange::unknown;
    const KResult rc = changePinSettled(token, oldPin, newPin, outcome);
    auto leftUnderWay = [&] {
        KV_HLogFmtText(rc, "Запись о смене пароля токена осталась незавершённой");
        return container::kErrPinChangeOutcomeUnknown;
    };
    if (outcome == PinChange::unknown) return leftUnderWay();
    if (outcome == PinChange::notMade) {
        // Not made: the record goes back to what it told. A record the
        // token does not take back stays under way: the next opening
        // settles it by the PIN that logs in.
        if (!isFailure(marked) && isFailure(writePinState(token, state, true))) return leftUnderWay();
        return rc;
    }
    // Made without a record (a token that took none): the records tell
    // what they told.
    if (isFailure(marked)) return 0;
    next.changing = false;
    next.done = TP11Moment::now();
    // Left as under way, the record still keeps every other window from
    // trying the old password.
    if (KResult written = writePinState(token, next); isFailure(written)) {
        KV_HLogFmtText(written, "Запись о смене пароля токена осталась незавершённой");
        next.changing = true;
    }
    state = next;
    return 0;
}

bool moduleMayHoldOldPin(const std::string& tokenName, const PinState& state, const TCP11Lib& lib) {
    if (!state.present || (state.changes == 0 && !state.changing)) return false;
    {
        std::lock_guard<std::mutex> g(g_viewsLock);
        auto it = g_views.find(tokenName);
        if (it != g_views.end() && it->second.generation == lib.generation() && it->second.changes == state.changes &&
            it->second.changing == state.changing)
            return false;
    }
    if (state.changing) return true;
    // A change done in an earlier boot was done before the module started.
    return state.done.boot == lib.started().boot && state.done.sinceBoot >= lib.started().sinceBoot;
}

void moduleHoldsPin(const std::string& tokenName, const PinState& state, const TCP11Lib& lib) {
    std::lock_guard<std::mutex> g(g_viewsLock);
    g_views[tokenName] = {lib.generation(), state.changes, state.changing};
}

}  // namespace zrx::tokenstorage
