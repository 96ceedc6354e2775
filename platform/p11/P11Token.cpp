// Sessions on tokens, their objects, and the token-wide queries.
#include <cstring>

#include "platform/p11/P11Storage.h"
#include "platform/core/x509/CertsChain.h"
#include "platform/p11/TokenLock.h"
#include "platform/p11/TokenObjects.h"

namespace {

// The PKCS#11 API takes non-const CK_UTF8CHAR pointers even for input such as PINs, so this cast
// lets a C string be passed without copying it.
CK_UTF8CHAR_PTR utf8(const char* text) { return reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(text)); }

// Writes each byte as two upper-case digits, high half first. For example, the bytes 0x0A 0xFF
// give "0AFF", and an empty input gives an empty string.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace

// Ends the session when the token object goes. In the free functions below, the token is declared
// after the lock, so its session closes before the lock is let go.
TCP11Token::~TCP11Token() { closeSession(); }

// Turns a module return code into a KResult. CKR_OK gives 0 without touching the slot. Any other
// code is reported through slot_ with the operation's text, which is why initToken and
// startSession set slot_ before their first call.
KResult TCP11Token::check(CK_RV rv, const char* what) {
    if (rv == CKR_OK) return 0;
    const KResult rc = p11Result(rv);
    if (slot_) slot_->fail(rc, what);
    return rc;
}

KResult TCP11Token::initToken(TCP11Slot* slot, const char* soPin, const char* label) {
    if (!slot || !slot->lib() || !soPin) return P11_E_ARGUMENT;
    // The module is opened before fn() is used. A failure is reported on the slot passed in, since
    // slot_ may still name another one.
    if (KResult rc = slot->lib()->open(); isFailure(rc)) return slot->fail(rc, "Инициализация токена");
    // C_InitToken is refused while sessions are open on the slot, so this token's own session on
    // that slot is closed first.
    if (hasSession() && slot_ == slot) closeSession();
    slot_ = slot;
    // C_InitToken takes a fixed 32-byte label rather than a C string; p11Pad fills padded from
    // label.
    CK_UTF8CHAR padded[32];
    p11Pad(padded, sizeof padded, label);
    const CK_RV rv = fn()->C_InitToken(slot->id(), utf8(soPin), std::strlen(soPin), padded);
    // Label, serial and flags change with the initialisation.
    slot->setInfoCached(false);
    // The cached info is marked stale before the result is checked, so it is read again even after
    // a failed initialisation.
    return check(rv, "Инициализация токена");
}

KResult TCP11Token::startSession(TCP11Slot* slot, bool readWrite) {
    if (!slot || !slot->lib()) return P11_E_ARGUMENT;
    // Closing first keeps one session per token object; otherwise the old handle would be
    // overwritten and never closed.
    closeSession();
    if (KResult rc = slot->lib()->open(); isFailure(rc)) return slot->fail(rc, "Открытие сеанса");
    slot_ = slot;
    // PKCS#11 requires CKF_SERIAL_SESSION on every C_OpenSession; CKF_RW_SESSION is added only for
    // writers.
    CK_FLAGS flags = CKF_SERIAL_SESSION | (readWrite ? CKF_RW_SESSION : 0);
    CK_SESSION_HANDLE h = CK_INVALID_HANDLE;
    // The handle stays in a local until the open succeeds, so session_ is never set to a failed
    // result.
    if (KResult rc = check(fn()->C_OpenSession(slot->id(), flags, nullptr, nullptr, &h), "Открытие сеанса");
        isFailure(rc))
        return rc;
    session_ = h;
    // The module's generation is kept with the handle. closeSession treats a session from an
    // earlier loading of the module as already gone.
    generation_ = slot->lib()->generation();
    return 0;
}

KResult TCP11Token::login(const char* pin, bool admin) {
    if (!hasSession()) return P11_E_NO_SESSION;
    if (!pin) return P11_E_ARGUMENT;
    const CK_RV rv = fn()->C_Login(session_, admin ? CKU_SO : CKU_USER, utf8(pin), std::strlen(pin));
    // A login belongs to the whole application, so a login made through another session already
    // covers this one and counts as success.
    if (rv == CKR_USER_ALREADY_LOGGED_IN) return 0;
    if (KResult rc = check(rv, "Вход на токен"); isFailure(rc)) return rc;
    loggedIn_ = true;
    return 0;
}

KResult TCP11Token::setUserPin(const char* pin) {
    if (!hasSession()) return P11_E_NO_SESSION;
    if (!pin) return P11_E_ARGUMENT;
    const KResult rc = check(fn()->C_InitPIN(session_, utf8(pin), std::strlen(pin)), "Задание пароля пользователя");
    // The cache is made stale whatever the result, because the token's PIN flags may have changed.
    slot_->setInfoCached(false);
    return rc;
}

KResult TCP11Token::changeUserPin(const char* oldPin, const char* newPin) {
    if (!hasSession()) return P11_E_NO_SESSION;
    if (!oldPin || !newPin) return P11_E_ARGUMENT;
    const KResult rc =
        check(fn()->C_SetPIN(session_, utf8(oldPin), std::strlen(oldPin), utf8(newPin), std::strlen(newPin)),
              "Смена пароля пользователя");
    slot_->setInfoCached(false);
    return rc;
}

KResult TCP11Token::closeSession() {
    // Covers both the case of no handle and a handle from an earlier loading: only the fields are
    // reset, and the module is not called.
    if (!hasSession()) {
        // A session of an earlier loading of the module died with it.
        session_ = CK_INVALID_HANDLE;
        loggedIn_ = false;
        return 0;
    }
    // With no function list, only the fields are reset, and the result stays 0.
    CK_FUNCTION_LIST* f = fn();
    KResult rc = 0;
    // No C_Logout: the login belongs to the whole application and would end
    // other sessions' login too; closing the last session logs out.
    if (f) rc = p11Result(f->C_CloseSession(session_));
    // The fields are reset even when C_CloseSession fails, so the token always ends without a
    // session.
    session_ = CK_INVALID_HANDLE;
    loggedIn_ = false;
    return rc;
}

KResult TCP11Token::findObjects(const std::vector<CK_ATTRIBUTE>& tmpl, std::vector<CK_OBJECT_HANDLE>& out) {
    out.clear();
    if (!hasSession()) return P11_E_NO_SESSION;
    // The template is copied because C_FindObjectsInit takes a non-const pointer. An empty
    // template is passed as nullptr, which matches every object the session can see.
    std::vector<CK_ATTRIBUTE> t(tmpl);
    CK_RV begun = fn()->C_FindObjectsInit(session_, t.empty() ? nullptr : t.data(), t.size());
    // A search whose end the token refused may still be open in the
    // session: it is ended, and this one begun again.
    if (begun == CKR_OPERATION_ACTIVE) {
        fn()->C_FindObjectsFinal(session_);
        begun = fn()->C_FindObjectsInit(session_, t.empty() ? nullptr : t.data(), t.size());
    }
    if (KResult rc = check(begun, "Поиск объектов токена"); isFailure(rc)) return rc;
    KResult rc = 0;
    for (;;) {
        // Handles are read 64 at a time until a call returns none. For example, 150 objects take
        // calls that return 64, 64, 22 and then 0.
        CK_OBJECT_HANDLE batch[64];
        CK_ULONG n = 0;
        rc = check(fn()->C_FindObjects(session_, batch, 64, &n), "Поиск объектов токена");
        if (isFailure(rc) || n == 0) break;
        out.insert(out.end(), batch, batch + n);
    }
    // A search the token could not end is a failed one: the list may be
    // short, and the session may refuse the next search.
    const KResult ended = check(fn()->C_FindObjectsFinal(session_), "Поиск объектов токена");
    // An error from the search itself takes priority over one from ending it.
    if (!isFailure(rc)) rc = ended;
    // On any failure the list is emptied, so callers never act on a partial list.
    if (isFailure(rc)) out.clear();
    return rc;
}

// Asks for the length with a null buffer, then reads the value into a buffer of that size.
KResult TCP11Token::getAttribute(CK_OBJECT_HANDLE obj, CK_ATTRIBUTE_TYPE type, std::string& value) {
    value.clear();
    if (!hasSession()) return P11_E_NO_SESSION;
    CK_ATTRIBUTE a{type, nullptr, 0};
    if (KResult rc = check(fn()->C_GetAttributeValue(session_, obj, &a, 1), "Чтение атрибута"); isFailure(rc))
        return rc;
    // An unreadable value reported with CKR_OK is turned into CKR_ATTRIBUTE_SENSITIVE, so callers
    // get one error for it.
    if (a.ulValueLen == CK_UNAVAILABLE_INFORMATION) return p11Result(CKR_ATTRIBUTE_SENSITIVE);
    value.resize(a.ulValueLen);
    a.pValue = value.data();
    if (KResult rc = check(fn()->C_GetAttributeValue(session_, obj, &a, 1), "Чтение атрибута"); isFailure(rc)) {
        value.clear();
        return rc;
    }
    // The second call may report fewer bytes than the first, so the value is trimmed to that
    // length.
    value.resize(a.ulValueLen);
    return 0;
}

// Unlike getAttribute, an absent, sensitive or invalid attribute is an answer rather than an
// error: the call returns 0 with an empty value, and *present stays false.
KResult TCP11Token::readAttribute(CK_OBJECT_HANDLE obj, CK_ATTRIBUTE_TYPE type, std::string& value, bool* present) {
    value.clear();
    if (present) *present = false;
    if (!hasSession()) return P11_E_NO_SESSION;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // On the first pass the value is empty, so a null buffer asks only for the length. On the
        // second pass the buffer has that length.
        CK_ATTRIBUTE a{type, value.empty() ? nullptr : value.data(), value.size()};
        const CK_RV rv = fn()->C_GetAttributeValue(session_, obj, &a, 1);
        // Answers about the object, not failures of the token.
        if (rv == CKR_ATTRIBUTE_TYPE_INVALID || rv == CKR_ATTRIBUTE_SENSITIVE || rv == CKR_ATTRIBUTE_VALUE_INVALID ||
            (rv == CKR_OK && a.ulValueLen == CK_UNAVAILABLE_INFORMATION)) {
            value.clear();
            return 0;
        }
        if (KResult rc = check(rv, "Чтение атрибута"); isFailure(rc)) {
            value.clear();
            return rc;
        }
        if (attempt == 0) {
            // An attribute that exists but is empty, such as a zero-length CKA_ID, ends the loop
            // at once with present set to true.
            if (a.ulValueLen == 0) break;
            value.resize(a.ulValueLen);
        } else {
            value.resize(a.ulValueLen);
        }
    }
    if (present) *present = true;
    return 0;
}

KResult TCP11Token::getBool(CK_OBJECT_HANDLE obj, CK_ATTRIBUTE_TYPE type, bool& value) {
    std::string v;
    if (KResult rc = getAttribute(obj, type, v); isFailure(rc)) return rc;
    // CK_BBOOL is one byte, and a value of any other length is refused as invalid.
    if (v.size() != sizeof(CK_BBOOL)) return p11Result(CKR_ATTRIBUTE_VALUE_INVALID);
    // Any non-zero byte counts as true.
    value = v[0] != 0;
    return 0;
}

KResult TCP11Token::createObject(std::vector<CK_ATTRIBUTE>& tmpl, CK_OBJECT_HANDLE& out) {
    // Failure leaves CK_INVALID_HANDLE in out rather than a stale handle.
    out = CK_INVALID_HANDLE;
    if (!hasSession()) return P11_E_NO_SESSION;
    return check(fn()->C_CreateObject(session_, tmpl.data(), tmpl.size(), &out), "Запись объекта на токен");
}

KResult TCP11Token::destroyObject(CK_OBJECT_HANDLE obj) {
    if (!hasSession()) return P11_E_NO_SESSION;
    return check(fn()->C_DestroyObject(session_, obj), "Удаление объекта токена");
}

KResult TCP11Token::setAttribute(CK_OBJECT_HANDLE obj, CK_ATTRIBUTE_TYPE type, const std::string& value) {
    if (!hasSession()) return P11_E_NO_SESSION;
    CK_ATTRIBUTE a{type, const_cast<char*>(value.data()), value.size()};
    return check(fn()->C_SetAttributeValue(session_, obj, &a, 1), "Запись атрибута");
}

KResult TCP11Token::generateKeyPair(CK_MECHANISM& mech, std::vector<CK_ATTRIBUTE>& pubTmpl,
                                    std::vector<CK_ATTRIBUTE>& privTmpl, CK_OBJECT_HANDLE& pub,
                                    CK_OBJECT_HANDLE& priv) {
    // Both handles are reset first, so a failed generation never leaves an old handle in pub or
    // priv.
    pub = priv = CK_INVALID_HANDLE;
    if (!hasSession()) return P11_E_NO_SESSION;
    return check(fn()->C_GenerateKeyPair(session_, &mech, pubTmpl.data(), pubTmpl.size(), privTmpl.data(),
                                         privTmpl.size(), &pub, &priv),
                 "Генерация ключей на токене");
}

KResult TCP11Token::sign(CK_OBJECT_HANDLE key, CK_MECHANISM& mech, const std::string& data, std::string& signature) {
    signature.clear();
    if (!hasSession()) return P11_E_NO_SESSION;
    if (KResult rc = check(fn()->C_SignInit(session_, &mech, key), "Подпись на токене"); isFailure(rc)) return rc;
    auto in = reinterpret_cast<CK_BYTE_PTR>(const_cast<char*>(data.data()));
    CK_ULONG len = 0;
    // A failed C_Sign ends the operation, so a size query that fails needs
    // no cleanup.
    if (KResult rc = check(fn()->C_Sign(session_, in, data.size(), nullptr, &len), "Подпись на токене"); isFailure(rc))
        return rc;
    // The buffer gets the size from the length query, and is then trimmed to the length the
    // signing call reports.
    signature.resize(len);
    if (KResult rc =
            check(fn()->C_Sign(session_, in, data.size(), reinterpret_cast<CK_BYTE_PTR>(signature.data()), &len),
                  "Подпись на токене");
        isFailure(rc)) {
        signature.clear();
        return rc;
    }
    signature.resize(len);
    return 0;
}

// ---- token-wide queries ----

KResult isTokenEmpty(const char* tokenName, TCString* info) {
    // Returns 0 for an empty token or one holding only our own unsaved objects. Otherwise it
    // returns P11_TOKEN_HOLDS_KEYS, and info lists the distinct CKA_ID values in hex.
    if (info) info->clear();
    if (!tokenName || !*tokenName) return P11_E_ARGUMENT;
    // A shared lock is enough: this only reads the token, in a read-only session without a login.
    zrx::TCTokenLock lock;
    if (KResult rc = lock.lock(tokenName, zrx::TCTokenLock::Mode::shared); isFailure(rc)) return rc;
    TCP11Slot* slot = nullptr;
    if (KResult rc = findTokenSlot(tokenName, &slot); isFailure(rc)) return rc;
    TCP11Token token;
    if (KResult rc = token.startSession(slot, false); isFailure(rc)) return rc;
    // Private keys hide before login; their public keys, certificates and
    // our data objects do not, so any visible object means the token is used
    // (save what a generation of ours left unsaved, below).
    std::vector<CK_OBJECT_HANDLE> objects;
    // The empty template matches every object visible without a login.
    if (KResult rc = token.findObjects({}, objects); isFailure(rc)) return rc;
    if (objects.empty()) return 0;
    // A PIN change recorded under way and never ended (a first save or a
    // clean stopped around it) may have made the password the PIN of a
    // container: the token counts as used until an opening settles it.
    zrx::tokenstorage::PinState pin;
    if (KResult rc = zrx::tokenstorage::readPinState(token, pin); isFailure(rc)) return rc;
    // Without a login the records of keys still to remove cannot be seen.
    bool ours = false;
    // While a PIN change is recorded, ours stays false, so the token is reported as holding keys.
    if (!pin.changing)
        if (KResult rc = zrx::tokenstorage::onlyOurUnsavedObjects(token, nullptr, ours); isFailure(rc)) return rc;
    if (ours) return 0;
    if (info) {
        std::vector<std::string> ids;
        for (CK_OBJECT_HANDLE h : objects) {
            std::string id;
            // Objects without a CKA_ID come back empty and are skipped.
            if (KResult rc = token.readAttribute(h, CKA_ID, id); isFailure(rc)) return rc;
            if (id.empty()) continue;
            std::string text = hex(id);
            bool seen = false;
            // Duplicates are dropped, so a key pair and a certificate with the same ID give one
            // entry.
            for (const std::string& s : ids) seen = seen || s == text;
            if (!seen) ids.push_back(text);
        }
        for (const std::string& s : ids) {
            // Entries are joined with commas, for example "0A1B,FF".
            if (!info->isEmpty()) *info += ",";
            *info += s;
        }
    }
    return P11_TOKEN_HOLDS_KEYS;
}

// Reads the DER value of every X.509 certificate object visible without a login. Empty values are
// skipped, and any failed read empties the whole list.
KResult loadTokenCerts(const char* tokenName, std::vector<std::string>& certs) {
    certs.clear();
    if (!tokenName || !*tokenName) return P11_E_ARGUMENT;
    zrx::TCTokenLock lock;
    if (KResult rc = lock.lock(tokenName, zrx::TCTokenLock::Mode::shared); isFailure(rc)) return rc;
    TCP11Slot* slot = nullptr;
    if (KResult rc = findTokenSlot(tokenName, &slot); isFailure(rc)) return rc;
    TCP11Token token;
    if (KResult rc = token.startSession(slot, false); isFailure(rc)) return rc;
    CK_OBJECT_CLASS cls = CKO_CERTIFICATE;
    CK_CERTIFICATE_TYPE type = CKC_X_509;
    // The template points at cls and type, which must stay alive until findObjects returns.
    std::vector<CK_ATTRIBUTE> tmpl = {{CKA_CLASS, &cls, sizeof cls}, {CKA_CERTIFICATE_TYPE, &type, sizeof type}};
    std::vector<CK_OBJECT_HANDLE> objects;
    if (KResult rc = token.findObjects(tmpl, objects); isFailure(rc)) return rc;
    for (CK_OBJECT_HANDLE h : objects) {
        std::string der;
        if (KResult rc = token.readAttribute(h, CKA_VALUE, der); isFailure(rc)) {
            certs.clear();
            return rc;
        }
        if (!der.empty()) certs.push_back(std::move(der));
    }
    return 0;
}

// The chain is not cleared first: decoded certificates are added to what it already holds, and any
// that fail to decode are skipped.
KResult loadTokenCerts(const char* tokenName, TCXCertsChain& chain) {
    std::vector<std::string> certs;
    if (KResult rc = loadTokenCerts(tokenName, certs); isFailure(rc)) return rc;
    for (const std::string& der : certs) {
        TZrX509 cert;
        if (!isFailure(cert.decode(der.data(), der.size()))) chain.add(cert);
    }
    return 0;
}
