// Opening a session logged in on a token: which PIN is tried, a token
// taken by another container, and settling a PIN change a stopped program
// left under way.
#include <cstring>

#include "platform/p11/TokenObjects.h"
#include "platform/p11/TokenStorage.h"

namespace zrx {

using namespace container;
using namespace tokenstorage;

KResult TCTokenKeyStorage::open(TCP11Token& token, const char* pin, bool readWrite, FreshToken fresh,
                                bool* onStartingPin) {
    if (onStartingPin) *onStartingPin = false;
    if (!pin) return kErrPassword;
    if (KResult rc = openSession(token, readWrite); isFailure(rc)) return rc;
    // Before any login: a PIN changed since this object's password last
    // logged in is not tried with that password. (A token that no longer
    // holds the record was set up anew or emptied: the fresh-token rule
    // below decides.)
    PinState pinState;
    if (KResult rc = readPinState(token, pinState); isFailure(rc)) {
        message_ = token.slot()->message();
        token.closeSession();
        return rc;
    }
    // (A change back to the starting PIN, a container cleaned away, is no
    // such change: the starting PIN is then the PIN, the record says so. A
    // new container's token that took a PIN meanwhile is told below.)
    if (pinKnown_ && fresh != FreshToken::required && pinState.present && !pinState.samePinAs(pinSeen_) &&
        !pinState.startingPin) {
        token.closeSession();
        message_ = containerCodeText(kErrChangedNotReread);
        return kErrChangedNotReread;
    }
    if (TCP11Lib* lib = token.slot()->lib(); moduleMayHoldOldPin(tokenName_, pinState, *lib)) {
        // Changed by another program since this program's module started:
        // the module started anew reads the PIN the token holds now.
        token.closeSession();
        lib->close();
        if (KResult rc = openSession(token, readWrite); isFailure(rc)) return rc;
        moduleHoldsPin(tokenName_, pinState, *lib);
    }
    TCP11Slot* slot = token.slot();
    const char* startingPin = getCTXDef_p();
    // The marker is public: a token showing it holds a saved container, and
    // its PIN is that container's password, never the starting PIN; so is
    // the PIN of a token whose record shows a change made and not set back
    // (a first save stopped before its marker). A lookup that fails tells
    // nothing: no PIN is guessed from it.
    bool saved = false;
    if (KResult rc = hasMarker(token, saved); isFailure(rc)) {
        message_ = slot->message();
        token.closeSession();
        return rc;
    }
    // A new container goes only onto a token that holds none: one that
    // another program gave a container meanwhile is told so before any
    // login (its PIN is that container's password), and nothing of it is
    // replaced.
    auto taken = [&] {
        token.closeSession();
        message_ = containerCodeText(kErrTokenTaken);
        return kErrTokenTaken;
    };
    // So is a first container whose PIN change a stopped program left under
    // way: its PIN is that container's password, or the starting PIN where
    // the change never reached the token; neither is this one's to try.
    const bool firstUnderWay = pinState.changing && !pinState.startingPin;
    if (fresh == FreshToken::required && (saved || pinState.changedFromStart() || firstUnderWay)) return taken();
    KResult rc = 0;
    // Whether the starting PIN logged in where the password given was not
    // tried first.
    bool atStart = false;
    if (!saved && pinState.present && pinState.changing && std::strcmp(pin, startingPin) != 0) {
        // A PIN change recorded as under way and never as ended: a program
        // stopped between its PIN change and the record of its end.
        rc = loginAcrossChange(token, pin, readWrite, pinState, atStart);
    } else if (saved || pinState.changedFromStart() || std::strcmp(pin, startingPin) == 0) {
        rc = token.login(pin, false);
        // A change a stopped program left under way behind the marker (the
        // user's PIN change) is settled by the PIN that logged in: later
        // openings start no module anew for it.
        if (!isFailure(rc) && pinState.changing) settleChangeBehindMarker(token, pin, pinState);
    } else {
        // No container saved yet: most likely the starting PIN. Once it logs
        // in, the PIN given is known not to be the token's and is not tried.
        rc = token.login(startingPin, false);
        atStart = !isFailure(rc);
        if (rc == p11Result(CKR_PIN_INCORRECT)) {
            // A token set up elsewhere with a PIN of its own.
            rc = token.login(pin, false);
        }
    }
    // A change under way that went to this password: a first save's, whose
    // container stands.
    if (!isFailure(rc) && fresh == FreshToken::required && pinState.changedFromStart()) return taken();
    if (!isFailure(rc) && atStart) {
        // The reason is what the token holds, never a PIN refusal that
        // no token made: no saved container (a load finds none), or
        // another program's objects.
        std::vector<std::string> recorded;
        bool ours = false;
        rc = recordedKeyIds(token, recorded);
        if (!isFailure(rc)) rc = onlyOurUnsavedObjects(token, &recorded, ours);
        if (isFailure(rc)) {
            message_ = slot->message();
            token.closeSession();
            return rc;
        }
        if (!ours) {
            token.closeSession();
            message_ = containerCodeText(kErrForeignObjects);
            return kErrForeignObjects;
        }
        if (fresh != FreshToken::refuse) {
            if (onStartingPin) *onStartingPin = true;
            if (fresh == FreshToken::required) tookFresh_ = true;
        } else {
            token.closeSession();
            message_ = containerCodeText(kErrNoFile);
            return kErrNoFile;
        }
    }
    if (isFailure(rc)) {
        message_ = slot->message();
        token.closeSession();
        return rc;
    }
    pinSeen_ = pinState;
    pinKnown_ = true;
    return 0;
}

void TCTokenKeyStorage::settleChangeBehindMarker(TCP11Token& token, const char* pin, PinState& pinState) {
    // Whichever PIN the stopped change left, the one given logged in: the
    // change counts as done (a window whose password logged in before it is
    // asked to open the container again, without a login). Written in a
    // read-write session beside this one, which shares its login; a record
    // that cannot be written stays under way for the next opening.
    TCP11Token rw;
    if (isFailure(rw.startSession(token.slot(), true))) return;
    PinState settled = pinState;
    settled.changing = false;
    settled.startingPin = std::strcmp(pin, getCTXDef_p()) == 0;
    settled.done = TP11Moment::now();
    if (isFailure(writePinState(rw, settled))) return;
    pinState = settled;
    moduleHoldsPin(tokenName_, pinState, *token.slot()->lib());
}

void TCTokenKeyStorage::recordPinAwayFromStart(TCP11Token& token, PinState& pinState) {
    // A first save's change was made; a clean's change back was not. The
    // record is public: a read-write session beside this one writes it
    // without a login, so that later openings try the password alone and
    // a wrong one costs one refusal, as on any token. (Not written, the
    // next opening tries both again.)
    TCP11Token rw;
    if (isFailure(rw.startSession(token.slot(), true))) return;
    PinState settled = pinState;
    settled.changing = false;
    settled.startingPin = false;
    settled.done = TP11Moment::now();
    if (isFailure(writePinState(rw, settled))) return;
    pinState = settled;
    // (The module started anew for the record under way: it holds the
    // PIN the store holds.)
    moduleHoldsPin(tokenName_, pinState, *token.slot()->lib());
}

KResult TCTokenKeyStorage::loginAcrossChange(TCP11Token& token, const char* pin, bool readWrite, PinState& pinState,
                                             bool& atStart) {
    atStart = false;
    const char* startingPin = getCTXDef_p();
    // The PIN the change went to is tried first: a stop leaves it there
    // from the PIN change on, and a failed change sets its record back.
    // Only a stop at the PIN change itself leaves the old one, refused once:
    // the record written then tells every later opening which PIN stands.
    const bool toStart = pinState.startingPin;
    const char* to = toStart ? startingPin : pin;
    const char* from = toStart ? pin : startingPin;
    bool changed = true;
    KResult rc = token.login(to, false);
    if (rc == p11Result(CKR_PIN_INCORRECT)) {
        changed = false;
        rc = token.login(from, false);
        // Both refused (a password typed wrong): the starting PIN, one of
        // them, is not the PIN, which tells how the change ended.
        if (rc == p11Result(CKR_PIN_INCORRECT)) recordPinAwayFromStart(token, pinState);
    }
    if (isFailure(rc)) return rc;
    // The record is written in a read-write session beside this one, which
    // shares its login. A record that cannot be written stays under way:
    // the next opening settles it the same way.
    TCP11Token rw;
    if (isFailure(rw.startSession(token.slot(), true))) {
        atStart = changed == toStart;
        return 0;
    }
    PinState settled = pinState;
    settled.changing = false;
    settled.done = TP11Moment::now();
    if (changed) {
        // The change stands: finished.
        atStart = toStart;
    } else if (toStart) {
        // A clean stopped before it set the starting PIN back: the container
        // is gone (its content and marker went before the PIN change), so
        // the clean is finished; a token that still holds content keeps the
        // password, and the record says so.
        std::vector<CK_OBJECT_HANDLE> copies, markers;
        const bool held = isFailure(findOurData(rw, kContentLabel, copies)) ||
                          isFailure(findOurData(rw, kMarkerLabel, markers)) || !copies.empty() || !markers.empty();
        if (!held) {
            PinState state = settled;
            // The record of the stopped change counts as the one before.
            state.startingPin = false;
            const KResult back = changePinRecorded(rw, pin, startingPin, state, {.toStartingPin = true});
            // (A change settled by a login of its own ended the module this
            // session belonged to: it opens again, sharing that login.)
            if (!token.hasSession())
                if (KResult rc = token.startSession(rw.slot(), readWrite); isFailure(rc)) return rc;
            if (!isFailure(back)) {
                // (A record of its end that could not be written leaves
                // this change under way, for the next opening to settle.)
                pinState = state;
                atStart = true;
                moduleHoldsPin(tokenName_, pinState, *token.slot()->lib());
                return 0;
            }
            // The PIN the change came from may be gone with it.
            if (back == kErrPinChangeOutcomeUnknown) return back;
        }
        settled.startingPin = false;
    } else {
        // A first save stopped before its PIN change: the token is at its
        // starting PIN, as the record now says.
        settled.startingPin = true;
        atStart = true;
    }
    if (!isFailure(writePinState(rw, settled))) {
        pinState = settled;
        moduleHoldsPin(tokenName_, pinState, *token.slot()->lib());
    }
    return 0;
}

}  // namespace zrx
