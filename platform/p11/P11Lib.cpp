// Loading of the PKCS#11 module, result codes and slot information.
#include "platform/p11/P11Storage.h"

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/core/config/CfgMacros.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Messages.h"
#include "platform/runtime/PathControl.h"
#include "platform/runtime/RootsFolders.h"
#include "platform/runtime/TCString.h"
#include "platform/runtime/Translation.h"

namespace {

// A function-local static, built on first use. It holds the path given to setModulePath; empty
// means modulePath falls through to its other sources.
std::string& configuredPath() {
    static std::string path;
    return path;
}

// A function-local static filter. While it is empty, refresh applies no filter to the token
// information it reads.
TP11TokenInfoFilter& infoFilter() {
    static TP11TokenInfoFilter filter;
    return filter;
}

// Where distributions put SoftHSM2's module.
const char* const kSoftHsmPaths[] = {
    "/usr/lib/softhsm/libsofthsm2.so",
    "/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so",
    "/usr/lib/aarch64-linux-gnu/softhsm/libsofthsm2.so",
    "/usr/lib64/pkcs11/libsofthsm2.so",
    "/usr/lib/pkcs11/libsofthsm2.so",
    "/usr/local/lib/softhsm/libsofthsm2.so",
};

// Pairs a PKCS#11 return value with its message text; p11ResultText searches these pairs linearly.
struct RvText {
    CK_RV rv;
    const char* text;
};

// Return values missing from this table get the formatted hexadecimal text built at the end of
// p11ResultText instead.
const RvText kRvTexts[] = {
    {CKR_CANCEL, "Операция отменена"},
    {CKR_HOST_MEMORY, "Недостаточно памяти"},
    {CKR_SLOT_ID_INVALID, "Неверный номер слота"},
    {CKR_GENERAL_ERROR, "Общая ошибка модуля PKCS#11"},
    {CKR_FUNCTION_FAILED, "Операция токена не выполнена"},
    {CKR_ARGUMENTS_BAD, "Неверные аргументы операции токена"},
    {CKR_ATTRIBUTE_SENSITIVE, "Атрибут объекта токена защищён"},
    {CKR_ATTRIBUTE_TYPE_INVALID, "Неизвестный атрибут объекта токена"},
    {CKR_ATTRIBUTE_VALUE_INVALID, "Неверное значение атрибута объекта токена"},
    {CKR_DATA_LEN_RANGE, "Недопустимая длина данных"},
    {CKR_DEVICE_ERROR, "Ошибка устройства"},
    {CKR_DEVICE_MEMORY, "Недостаточно памяти токена"},
    {CKR_DEVICE_REMOVED, "Токен извлечён"},
    {CKR_KEY_HANDLE_INVALID, "Ключ на токене не найден"},
    {CKR_KEY_TYPE_INCONSISTENT, "Тип ключа не подходит для операции"},
    {CKR_MECHANISM_INVALID, "Механизм не поддерживается токеном"},
    {CKR_MECHANISM_PARAM_INVALID, "Неверные параметры механизма"},
    {CKR_OBJECT_HANDLE_INVALID, "Объект токена не найден"},
    {CKR_OPERATION_ACTIVE, "Операция токена уже выполняется"},
    {CKR_PIN_INCORRECT, "Неверный пароль (PIN-код)"},
    {CKR_PIN_INVALID, "Недопустимые символы в пароле (PIN-коде)"},
    {CKR_PIN_LEN_RANGE, "Недопустимая длина пароля (PIN-кода)"},
    {CKR_PIN_EXPIRED, "Срок действия пароля (PIN-кода) истёк"},
    {CKR_PIN_LOCKED, "Пароль (PIN-код) заблокирован"},
    {CKR_SESSION_CLOSED, "Сеанс работы с токеном закрыт"},
    {CKR_SESSION_HANDLE_INVALID, "Неверный сеанс работы с токеном"},
    {CKR_SESSION_READ_ONLY, "Сеанс работы с токеном только для чтения"},
    {CKR_SESSION_EXISTS, "Токен занят открытыми сеансами"},
    {CKR_TEMPLATE_INCOMPLETE, "Неполный шаблон объекта токена"},
    {CKR_TEMPLATE_INCONSISTENT, "Противоречивый шаблон объекта токена"},
    {CKR_TOKEN_NOT_PRESENT, "Токен отсутствует"},
    {CKR_TOKEN_NOT_RECOGNIZED, "Токен не распознан"},
    {CKR_TOKEN_WRITE_PROTECTED, "Токен защищён от записи"},
    {CKR_USER_ALREADY_LOGGED_IN, "Вход на токен уже выполнен"},
    {CKR_USER_NOT_LOGGED_IN, "Вход на токен не выполнен"},
    {CKR_USER_PIN_NOT_INITIALIZED, "Пароль пользователя токена не задан"},
    {CKR_USER_TYPE_INVALID, "Неверный тип пользователя токена"},
    {CKR_USER_ANOTHER_ALREADY_LOGGED_IN, "На токен вошёл другой пользователь"},
    {CKR_BUFFER_TOO_SMALL, "Недостаточный размер буфера"},
    {CKR_CRYPTOKI_NOT_INITIALIZED, "Модуль PKCS#11 не инициализирован"},
    {CKR_FUNCTION_NOT_SUPPORTED, "Операция не поддерживается токеном"},
};

}  // namespace

// Keeps only the low 16 bits of rv under facility 0x081. For example, CKR_PIN_INCORRECT (0xA0)
// becomes 0xC08100A0, which callers see as a failure through their ">= 0xC0000000" test. CKR_OK
// stays 0.
KResult p11Result(CK_RV rv) {
    if (rv == CKR_OK) return 0;
    return 0xC0810000u | static_cast<KResult>(rv & 0xFFFF);
}

// The library's own codes are matched first. Then the facility is checked, then the table is
// searched, and the formatted hexadecimal text is the last resort.
const char* p11ResultText(KResult code) {
    switch (code) {
    case P11_TOKEN_HOLDS_KEYS: return "Токен содержит ключи";
    case P11_E_MODULE: return "Модуль PKCS#11 не загружен";
    case P11_E_NO_SLOT: return "Слот PKCS#11 не найден";
    case P11_E_NO_TOKEN: return "HSM-токен не найден";
    case P11_E_NO_SESSION: return "Сеанс работы с токеном не открыт";
    case P11_E_ARGUMENT: return "Неверный аргумент операции токена";
    case P11_E_MEDIA: return "Нет модуля PKCS#11 для этого типа носителя";
    case P11_E_SIZE: return "Значение превышает допустимый размер";
    default: break;
    }
    // Codes of other facilities get an empty text. fail() tests for this and then adds no ": text"
    // part.
    if ((code & 0xFFFF0000u) != 0xC0810000u) return "";
    const CK_RV rv = code & 0xFFFF;
    for (const RvText& t : kRvTexts)
        if (t.rv == rv) return t.text;
    // The buffer is per thread. The returned pointer therefore holds its text only until the same
    // thread next reaches this fallback, which overwrites it.
    thread_local char buf[64];
    std::snprintf(buf, sizeof buf, zrnTranslateString("Ошибка PKCS#11 0x%lX").c_str(), static_cast<unsigned long>(rv));
    return buf;
}

// Trailing spaces and NULs are dropped, then leading spaces. For example, a 6-byte field "  ab  "
// gives "ab", and an all-space field gives "".
std::string p11Text(const unsigned char* field, size_t size) {
    size_t end = size;
    while (end > 0 && (field[end - 1] == ' ' || field[end - 1] == '\0')) --end;
    size_t begin = 0;
    while (begin < end && field[begin] == ' ') ++begin;
    return std::string(reinterpret_cast<const char*>(field) + begin, end - begin);
}

// The whole field is filled with spaces first, because PKCS#11 text fields are space-padded, not
// NUL-terminated. A null text leaves the field all spaces.
void p11Pad(unsigned char* field, size_t size, const char* text) {
    std::memset(field, ' ', size);
    if (!text) return;
    // Never leave half of a UTF-8 character at the end.
    std::memcpy(field, text, zrx_utf8::cutBytes(text, size));
}

// std::call_once makes the registration happen once per process, even when open() and prepare()
// race on several threads.
void registerP11Messages() {
    static std::once_flag once;
    std::call_once(once, [] {
        KRTL_AddFacilityMessages(
            P11_FACILITY, [](uint32_t code) { return zrnTranslateString(p11ResultText(code)); }, "P11", "PKCS#11");
    });
}

// Only later reads of token information pass through the new filter. A slot whose information is
// already cached keeps what it read until it reads again.
void setP11TokenInfoFilter(TP11TokenInfoFilter filter) { infoFilter() = std::move(filter); }

// ---- TCP11Lib ----

TP11Moment TP11Moment::now() {
    // The boot identifier is read once per process. fgets keeps the newline, so it is trimmed off.
    // If the file cannot be read, the identifier is empty.
    static const std::string boot = [] {
        char id[64] = {};
        if (FILE* f = std::fopen("/proc/sys/kernel/random/boot_id", "r")) {
            if (!std::fgets(id, sizeof id, f)) id[0] = '\0';
            std::fclose(f);
        }
        std::string text(id);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text;
    }();
    // CLOCK_BOOTTIME also counts time spent suspended. For example, 5 s and 20 ns give sinceBoot
    // 5000000020. If clock_gettime fails, ts stays zero.
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return {boot, static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec)};
}

// Both accepted media types get the same single object, which is built with P11_MEDIA_HSM; every
// other type gets null. The function-local static is initialised once, even under concurrent first
// calls.
TCP11Lib* TCP11Lib::forMedia(int mediaType) {
    if (mediaType != P11_MEDIA_ACTIVE && mediaType != P11_MEDIA_HSM) return nullptr;
    // Never destroyed: slot objects and sessions may outlive static
    // destruction order at exit.
    static TCP11Lib* hsm = new TCP11Lib(P11_MEDIA_HSM);
    return hsm;
}

// This affects only a later open() or prepare() of a closed module. An open module returns early
// in both, so it keeps the path it was loaded from.
void TCP11Lib::setModulePath(const std::string& path) { configuredPath() = path; }

// Sources are tried in this order: an explicit path, the configuration macro, the environment
// variable, a setting left at start, then the first readable SoftHSM2 candidate.
std::string TCP11Lib::modulePath() {
    if (!configuredPath().empty()) return configuredPath();
    if (const TCString macro = getCFGMacroValue("pkcs11Module"); !macro.isEmpty()) return macro.str();
    if (const char* env = std::getenv("ZRX_PKCS11_MODULE"); env && *env) return env;
    // One a run as root left at start is still the module asked for: refused
    // where it is loaded, saying why, never another taken in its place.
    if (const TLeftSetting* left = leftSetting("ZRX_PKCS11_MODULE"); left && left->step) return left->value.str();
    // If no candidate is readable, the first one is returned anyway, so the load failure message
    // still names a path.
    for (const char* p : kSoftHsmPaths)
        if (access(p, R_OK) == 0) return p;
    return kSoftHsmPaths[0];
}

namespace {

// Why root's run does not take the file a variable of the module's names
// (empty: the variable is unset): the judgement at start of one it left,
// or who else controls the file now.
TCString whyNotTaken(const char* variable, const std::string& file) {
    // The judgement made at start is used when the left setting has a step and the file is empty
    // or equal to its value. Otherwise refusedToRoot decides. An empty result means the file is
    // not refused.
    if (const TLeftSetting* left = leftSetting(variable);
        left && left->step && (file.empty() || left->value == file.c_str()))
        return notTakenByRoot(left->value.c_str(), left->step);
    return refusedToRoot(file.c_str());
}

// Root's run loads no module and no token configuration another user
// controls, nor SoftHSM2's own in place of one it left at start: the
// message names the file. A bare module name is the system's to find.
bool moduleFilesRefused(const std::string& module, std::string& message) {
    // Only a module path containing '/' is checked, since a bare name is left to dlopen's own
    // search. SOFTHSM2_CONF is checked only when the module itself gave no reason.
    const char* conf = std::getenv("SOFTHSM2_CONF");
    TCString why = module.find('/') != std::string::npos ? whyNotTaken("ZRX_PKCS11_MODULE", module) : TCString();
    if (why.isEmpty()) why = whyNotTaken("SOFTHSM2_CONF", conf ? conf : "");
    if (why.isEmpty()) return false;
    message = zrnTranslateString("Модуль PKCS#11 не загружен: ").str() + why.str();
    return true;
}

}  // namespace

// The early return on fn_ makes this idempotent. Every failure path unloads the library and leaves
// fn_ null, so the next call tries again from the start.
KResult TCP11Lib::open() {
    if (fn_) return 0;
    registerP11Messages();
    path_ = modulePath();
    if (moduleFilesRefused(path_, message_)) return P11_E_MODULE;
    // RTLD_NOW resolves all of the module's symbols here, so a missing one fails the load instead
    // of failing a later token operation. RTLD_LOCAL keeps the module's symbols out of the global
    // namespace.
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* err = dlerror();
        message_ = zrnTranslateString("Модуль PKCS#11 не загружен: ").str() + (err ? err : path_);
        return P11_E_MODULE;
    }
    auto getList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(handle_, "C_GetFunctionList"));
    CK_FUNCTION_LIST* list = nullptr;
    if (!getList || getList(&list) != CKR_OK || !list) {
        message_ = zrnTranslateString("Модуль PKCS#11 не отдаёт список функций: ").str() + path_;
        dlclose(handle_);
        handle_ = nullptr;
        return P11_E_MODULE;
    }
    // CKF_OS_LOCKING_OK with no mutex callbacks lets the module use the operating system's own
    // locking for calls from several threads.
    CK_C_INITIALIZE_ARGS args{};
    args.flags = CKF_OS_LOCKING_OK;
    // The moment is taken just before C_Initialize, because started() tells when the module last
    // started.
    started_ = TP11Moment::now();
    const CK_RV rv = list->C_Initialize(&args);
    // An initialisation already done elsewhere in the process counts as success.
    if (rv != CKR_OK && rv != CKR_CRYPTOKI_ALREADY_INITIALIZED) {
        message_ = zrnTranslateString("Модуль PKCS#11 не инициализирован: ").str() +
                   zrnTranslateString(p11ResultText(p11Result(rv))).str();
        dlclose(handle_);
        handle_ = nullptr;
        return p11Result(rv);
    }
    fn_ = list;
    // The generation is raised only on a successful start. Sessions from an earlier opening then
    // fail TCP11Token::hasSession.
    ++generation_;
    message_.clear();
    return 0;
}

// This runs the same refusal checks as open(), but only tests that the file is readable. Nothing
// is loaded and fn_ stays null.
KResult TCP11Lib::prepare() {
    if (fn_) return 0;
    registerP11Messages();
    path_ = modulePath();
    if (moduleFilesRefused(path_, message_)) return P11_E_MODULE;
    if (access(path_.c_str(), R_OK) == 0) return 0;
    message_ = zrnTranslateString("Модуль PKCS#11 не загружен: ").str() + path_;
    return P11_E_MODULE;
}

// Cached slot information is marked stale before the module goes away. C_Finalize must run before
// dlclose, because fn_ points into the unloaded library. generation_ is left as it is; the next
// open() raises it.
void TCP11Lib::close() {
    // Slot objects stay (pointers to them remain valid); what they cached
    // is stale once the module is gone.
    for (auto& s : slots_) s.second->setInfoCached(false);
    if (fn_) fn_->C_Finalize(nullptr);
    fn_ = nullptr;
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

// The first call only asks for the count. Up to four fills follow, each resized to the latest
// count. After four answers of CKR_BUFFER_TOO_SMALL, or any other failure, ids is emptied and that
// code is returned.
KResult TCP11Lib::slotIds(std::vector<CK_SLOT_ID>& ids) {
    ids.clear();
    if (KResult rc = open(); rc >= 0xC0000000u) return rc;
    CK_ULONG n = 0;
    CK_RV rv = fn_->C_GetSlotList(CK_TRUE, nullptr, &n);
    if (rv != CKR_OK) return p11Result(rv);
    // The list may grow between the two calls (a token was initialised).
    for (int attempt = 0; attempt < 4; ++attempt) {
        ids.resize(n);
        rv = fn_->C_GetSlotList(CK_TRUE, ids.data(), &n);
        if (rv == CKR_OK) {
            // The module may report fewer slots than the buffer holds, so the vector is shrunk to
            // the count filled in.
            ids.resize(n);
            return 0;
        }
        if (rv != CKR_BUFFER_TOO_SMALL) break;
    }
    ids.clear();
    return p11Result(rv);
}

// operator[] inserts an empty pointer on the first lookup, and the slot object is made then.
// Entries are never erased, so an id always yields the same pointer.
TCP11Slot* TCP11Lib::slotObject(CK_SLOT_ID id) {
    auto& s = slots_[id];
    if (!s) s = std::make_unique<TCP11Slot>(this, id);
    return s.get();
}

// ---- TCP11Slot ----

KResult TCP11Slot::fail(KResult code, const char* what) {
    failure_ = code;
    message_ = what ? zrnTranslateString(what).str() : "";
    const char* text = p11ResultText(code);
    if (*text) {
        if (!message_.empty()) message_ += ": ";
        message_ += zrnTranslateString(text).str();
    }
    return code;
}

// Only slots with a token present are listed by slotIds, so a slot number without a token fails as
// P11_E_NO_SLOT. State is reset only after the slot is found.
KResult TCP11Slot::initSlot(int mediaType, uint32_t slotNumber) {
    TCP11Lib* lib = TCP11Lib::forMedia(mediaType);
    if (!lib) return fail(P11_E_MEDIA, "Открытие слота");
    if (KResult rc = lib->open(); rc >= 0xC0000000u) {
        message_ = lib->message();
        return rc;
    }
    std::vector<CK_SLOT_ID> ids;
    if (KResult rc = lib->slotIds(ids); rc >= 0xC0000000u) return fail(rc, "Список слотов");
    bool found = false;
    // A linear scan; found stays true once any id matches.
    for (CK_SLOT_ID id : ids) found = found || id == slotNumber;
    if (!found) return fail(P11_E_NO_SLOT, "Открытие слота");
    lib_ = lib;
    id_ = slotNumber;
    cached_ = false;
    message_.clear();
    failure_ = 0;
    // The slot is there: a token that cannot be read answers its own failure.
    if (!getTokenInfo()) return failure_ ? failure_ : fail(P11_E_NO_SLOT, "Открытие слота");
    return 0;
}

// While cached_ is set, the stored information is returned without calling the module.
const CK_TOKEN_INFO* TCP11Slot::getTokenInfo() {
    if (cached_) return &info_;
    refresh();
    return hasInfo_ ? &info_ : nullptr;
}

// All derived texts are cleared first, so after a failure the getters return "".
void TCP11Slot::refresh() {
    hasInfo_ = false;
    cached_ = false;
    label_.clear();
    serial_.clear();
    tokenName_.clear();
    name_.clear();
    if (!lib_ || !lib_->fn()) {
        failure_ = P11_E_MODULE;
        message_ = zrnTranslateString("Модуль PKCS#11 не загружен").str();
        return;
    }
    CK_TOKEN_INFO info{};
    const CK_RV rv = lib_->fn()->C_GetTokenInfo(id_, &info);
    if (rv != CKR_OK) {
        fail(p11Result(rv), "Чтение информации токена");
        return;
    }
    // The filter runs before caching, so every getter sees the filtered information.
    if (infoFilter()) infoFilter()(id_, info);
    info_ = info;
    hasInfo_ = true;
    cached_ = true;
    label_ = p11Text(info_.label, sizeof info_.label);
    serial_ = p11Text(info_.serialNumber, sizeof info_.serialNumber);
    // Only initialised tokens with a serial get a token name. Spaces and colons in the model
    // become underscores. For example, model "X Y:Z" with serial "42" gives "X_Y_Z#42"; an empty
    // model gives "42".
    if ((info_.flags & CKF_TOKEN_INITIALIZED) && !serial_.empty()) {
        std::string model = p11Text(info_.model, sizeof info_.model);
        for (char& c : model)
            if (c == ' ' || c == ':') c = '_';
        tokenName_ = model.empty() ? serial_ : model + "#" + serial_;
    }
}

// getTokenInfo is called for its refresh of the cached texts. The pointer is valid until the next
// refresh clears the string.
const char* TCP11Slot::getLabel() {
    getTokenInfo();
    return label_.c_str();
}

const char* TCP11Slot::getSerial() {
    getTokenInfo();
    return serial_.c_str();
}

const char* TCP11Slot::getTokenName() {
    getTokenInfo();
    return tokenName_.c_str();
}

// name_ is rebuilt at each call. For example, slot id 3 without an initialised token gives "slot
// 3".
const char* TCP11Slot::name() {
    getTokenInfo();
    name_ = !tokenName_.empty() ? tokenName_ : "slot " + std::to_string(static_cast<unsigned long>(id_));
    return name_.c_str();
}

// Information that cannot be read counts as not initialised.
bool TCP11Slot::tokenInitialized() {
    const CK_TOKEN_INFO* info = getTokenInfo();
    return info && (info->flags & CKF_TOKEN_INITIALIZED);
}

// ---- TCP11Slots / storage ----

TCP11Slot* TCP11Slots::findEmpty() const {
    // A slot whose information cannot be read is skipped, so it is never taken as empty.
    for (TCP11Slot* s : items_)
        if (s->getTokenInfo() && !s->tokenInitialized()) return s;
    return nullptr;
}

// A null or empty name returns null without a scan. Checking the token is initialised first
// matters, because only initialised tokens carry a token name.
TCP11Slot* TCP11Slots::findByTokenName(const char* tokenName) const {
    if (!tokenName || !*tokenName) return nullptr;
    for (TCP11Slot* s : items_)
        if (s->tokenInitialized() && std::strcmp(s->getTokenName(), tokenName) == 0) return s;
    return nullptr;
}

bool TCP11TokenStorage::option(int id, const void* value) {
    if (id == P11_OPT_ALL_SLOTS) {
        // A null value counts as zero, which turns the option off.
        allSlots_ = value && *static_cast<const int*>(value) != 0;
        return true;
    }
    return false;
}

// The list, unreadSlot_ and failure_ are reset first, so everything reported belongs to this call.
TCP11Slots* TCP11TokenStorage::directory() {
    slots_.clear();
    unreadSlot_ = 0;
    failure_ = 0;
    TCP11Lib* lib = TCP11Lib::forMedia(mediaType_);
    if (!lib) {
        failure_ = P11_E_MEDIA;
        message_ = p11ResultText(P11_E_MEDIA);
        return nullptr;
    }
    if (KResult rc = lib->open(); rc >= 0xC0000000u) {
        failure_ = rc;
        message_ = lib->message();
        return nullptr;
    }
    std::vector<CK_SLOT_ID> ids;
    if (KResult rc = lib->slotIds(ids); rc >= 0xC0000000u) {
        failure_ = rc;
        message_ = p11ResultText(rc);
        return nullptr;
    }
    for (CK_SLOT_ID id : ids) {
        TCP11Slot* s = lib->slotObject(id);
        // The cache is cleared so every listed slot shows the token's current state.
        s->setInfoCached(false);
        if (!s->getTokenInfo()) {
            // Only the first slot that fails to be read is remembered.
            if (!unreadSlot_) unreadSlot_ = s->failure();
            continue;
        }
        if (allSlots_ || s->tokenInitialized()) slots_.add(s);
    }
    message_.clear();
    return &slots_;
}

// When the module was not open before, the first look already starts it anew, so there is only one
// look. Otherwise a miss closes the module and the second look reopens it, which ends older
// sessions. A second miss closes it again.
KResult findTokenSlot(const char* tokenName, TCP11Slot** slot) {
    *slot = nullptr;
    if (!tokenName || !*tokenName) return P11_E_ARGUMENT;
    TCP11Lib* lib = TCP11Lib::forMedia(P11_MEDIA_HSM);
    // This is read before the first directory(), which opens the module itself.
    const bool startedBefore = lib->isOpen();
    KResult unread = 0;
    for (int look = 0; look < 2; ++look) {
        TCP11ActiveToken storage(P11_MEDIA_HSM);
        TCP11Slots* slots = storage.directory();
        // The module's own reason: a slot list that cannot be read is no
        // slot missing.
        if (!slots) return storage.failure() ? storage.failure() : P11_E_MODULE;
        if ((*slot = slots->findByTokenName(tokenName))) return 0;
        unread = storage.unreadSlot();
        if (!startedBefore) break;
        lib->close();
    }
    // A slot that could not be read may hold the wanted token, so its failure is reported in place
    // of P11_E_NO_TOKEN.
    return unread ? unread : P11_E_NO_TOKEN;
}

const char* getCTXDef_p() { return "40719385"; }
