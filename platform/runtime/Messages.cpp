/*
 * Turns result codes into texts. The order is a facility's registered provider, then the runtime's
 * own table, then the system's error words for system-facility errors, then a generic text with
 * the code in hex. The facility map and the last message share one mutex; the message box function
 * is an atomic swapped without it. Error boxes translate their format, format it, may append the
 * code's text, record the result as the last message and show it through the registered function,
 * or on stderr without one.
 */
#include "platform/runtime/Messages.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Translation.h"

namespace {

// A facility may be registered with a null provider; its codes then go straight to the runtime's
// table.
struct Facility {
    KRTL_FacilityTextFunc provider = nullptr;
    TCString shortName, caption;
};

std::mutex g_lock;
// Made on first call, so a facility registered by another file's static initialiser finds the map
// built.
std::map<uint32_t, Facility>& facilities() {
    static std::map<uint32_t, Facility> f;
    return f;
}
TCString& lastMessage() {
    static TCString m;
    return m;
}

std::atomic<KVD_ShowMessageFunc> g_show{nullptr};

// Values above 0xFFF are taken in code position: 0x900000 shifts to 0x90 and is masked to 0x090,
// the same key as 0x090 given directly.
uint32_t facilityNumber(uint32_t f) { return f > 0xFFF ? (f >> 16) & 0xFFF : f; }

// The runtime's own texts.
const char* runtimeText(uint32_t code) {
    // The texts are untranslated; textOf translates them.
    switch (code) {
    case 0: return "Операция выполнена успешно";
    case KR_E_FAIL: return "Ошибка выполнения операции";
    case KR_E_READ: return "Ошибка чтения файла";
    case KR_E_WRITE: return "Ошибка записи файла";
    case KR_E_DELETE: return "Ошибка удаления файлов";
    case KR_E_INVALIDARG: return "Неверный или отсутствующий параметр";
    case KR_E_NOTFOUND: return "Требуемый объект не найден";
    case KR_E_ENCODE: return "Ошибка DER-кодирования объекта";
    case KR_E_DECODE: return "Ошибка DER-декодирования объекта: данные повреждены или имеют другой формат";
    case KR_E_DIGEST: return "Значение хеш-функции не совпадает";
    case KR_E_NOMEMORY: return "Недостаточно памяти";
    case KR_E_NOKEYS: return "Ключи или сертификат не найдены";
    case KR_E_CANCELLED: return "Операция отменена пользователем";
    case KR_E_IO: return "Ошибка ввода-вывода";
    case KR_E_EMPTY: return "Полученный объект пуст или не содержит требуемого сертификата";
    case KR_E_CHAIN: return "Цепочка сертификатов разорвана: отсутствует сертификат издателя";
    case KR_E_BADPARAM: return "Ошибка загрузки параметра";
    case KR_E_NOPROFILE: return "Не задан профиль ключей";
    case KR_E_FORMAT: return "Неверный формат данных";
    case 0xC08000B0u: return "Недопустимая форма подписанного документа XML";
    case 0xC08000B1u: return "Подпись документа XML не верна";
    case 0xC08000B2u: return "Ошибка библиотеки проверки подписи XML";
    case KR_W_STARTKEYS: return "Стартовые ключи";
    case KR_W_CERTEXPIRES: return "Срок действия сертификата истекает или истек";
    case KR_W_NOTDONE: return "Действие отклонено или пропущено";
    case KR_W_REPLACED: return "Поврежденный файл заменен";
    case KR_W_NOTSHOWN: return "Часть страницы не показана";
    case KR_W_NOSIGNEDREQ: return "Подписанный запрос не сформирован";
    case KR_I_NEWKEYS: return "Очередные ключи введены в действие";
    case KR_I_REVOCATION: return "Запрос на отмену сертификата удостоверен";
    case KR_I_FILECOPIED: return "Обновленный файл записан";
    case KR_I_DOWNLOADED: return "Обновленный файл загружен";
    case KR_I_UPDATE: return "Доступно обновление";
    case KR_I_NOCHECKDUE: return "Проверка обновлений не требуется";
    default: return nullptr;
    }
}

TCString textOf(uint32_t code) {
    KRTL_FacilityTextFunc provider = nullptr;
    {
        std::lock_guard<std::mutex> g(g_lock);
        // The provider is copied out and called after the lock is released. Calling it under
        // g_lock would deadlock a provider that sets the last message, because std::mutex is not
        // recursive.
        auto it = facilities().find(facilityOf(code));
        if (it != facilities().end()) provider = it->second.provider;
    }
    // A facility's provider answers for the codes it knows; the runtime's
    // own codes of the facility keep their texts whoever else provides.
    if (provider) {
        TCString t = provider(code);
        // An empty answer from the provider falls through to the runtime table.
        if (!t.isEmpty()) return t;
    }
    if (const char* t = runtimeText(code)) return zrnTranslateString(t);
    // A system-facility code with both top bits set carries an errno in its low 20 bits, so low
    // bits 2 become -2 and the text for ENOENT.
    if (facilityOf(code) == KFAC_SYSTEM && (code & 0xC0000000u) == 0xC0000000u) {
        return rtlTextError(-static_cast<int>(code & 0xFFFFFu));
    }
    return TCString::format(zrnTranslateString("Код ошибки 0x%08X").c_str(), code);
}

// What failed, then why: the code's text, unless no code is given (0 or -1).
TCString withReason(TCString text, uint32_t code) {
    // Example: text "A" with a reason "B" becomes "A. B!", and an empty text gives "B!".
    if (code == 0 || code == 0xFFFFFFFFu) return text;
    const TCString reason = textOf(code);
    if (!reason.isEmpty()) text.appendf(text.isEmpty() ? "%s!" : ". %s!", reason.c_str());
    return text;
}

int show(bool isError, const TCString& text) {
    // The text becomes the last message before the function runs, whether or not a box appears.
    KRTL_SetLastMessage(text.c_str());
    if (const KVD_ShowMessageFunc fn = g_show.load()) return fn(text.c_str(), isError ? 1 : 0);
    std::fprintf(stderr, "%s\n", text.c_str());
    return 0;
}

}  // namespace

void KRTL_AddFacilityMessages(uint32_t facility, KRTL_FacilityTextFunc provider, const char* shortName,
                              const char* caption) {
    std::lock_guard<std::mutex> g(g_lock);
    // operator[] creates the entry or overwrites all three fields of an existing one.
    Facility& f = facilities()[facilityNumber(facility)];
    f.provider = provider;
    f.shortName = shortName;
    f.caption = caption;
}

void KRTL_RemoveFacilityMessages(uint32_t facility) {
    std::lock_guard<std::mutex> g(g_lock);
    facilities().erase(facilityNumber(facility));
}

TCString KRTL_FacilityName(uint32_t facility) {
    std::lock_guard<std::mutex> g(g_lock);
    auto it = facilities().find(facilityNumber(facility));
    return it == facilities().end() ? TCString() : it->second.shortName;
}

TCString KRTL_FacilityCaption(uint32_t facility) {
    std::lock_guard<std::mutex> g(g_lock);
    auto it = facilities().find(facilityNumber(facility));
    return it == facilities().end() ? TCString() : it->second.caption;
}

const char* KRTL_RuntimeCodeText(uint32_t code) { return runtimeText(code); }

TCString KRTL_GetTextMessage(uint32_t code) {
    // Every lookup through here replaces the last message, including the ones KV_HLogLibFmtText
    // makes.
    TCString t = textOf(code);
    KRTL_SetLastMessage(t.c_str());
    return t;
}

TCString kvdMessageByCode(uint32_t code) { return KRTL_GetTextMessage(code); }

TCString KRTL_lastMesage() {
    std::lock_guard<std::mutex> g(g_lock);
    return lastMessage();
}

void KRTL_SetLastMessage(const char* text) {
    std::lock_guard<std::mutex> g(g_lock);
    lastMessage() = text;
}

void KRTL_SetLastMessageFmt(const char* fmt, ...) {
    va_list a;
    va_start(a, fmt);
    const TCString t = TCString::vformat(zrnTranslateString(fmt).c_str(), a);
    va_end(a);
    KRTL_SetLastMessage(t.c_str());
}

namespace {

// The reasons a user meets with files and folders, in the interface
// language; the rest come as the C library words them.
const char* fileSystemReason(int e) {
    // These texts are untranslated as well; rtlTextError passes them through tr.
    switch (e) {
    case EPERM: return "Операция не разрешена";
    case ENOENT: return "Нет такого файла или папки";
    case EIO: return "Ошибка ввода-вывода";
    case ENOMEM: return "Недостаточно памяти";
    case EACCES: return "Отказано в доступе";
    case EBUSY: return "Устройство или файл заняты";
    case EEXIST: return "Файл уже существует";
    case EXDEV: return "Ссылка между разными файловыми системами";
    case ENOTDIR: return "Часть пути не является папкой";
    case EISDIR: return "Это папка, а не файл";
    case EINVAL: return "Недопустимый аргумент";
    case EMFILE:
    case ENFILE: return "Открыто слишком много файлов";
    case ETXTBSY: return "Файл занят выполняемой программой";
    case EFBIG: return "Файл слишком велик";
    case ENOSPC: return "На устройстве не осталось места";
    case EROFS: return "Файловая система доступна только для чтения";
    case ENAMETOOLONG: return "Слишком длинное имя файла";
    case ELOOP: return "Слишком много уровней символических ссылок";
    case EDQUOT: return "Превышена дисковая квота";
    default: return nullptr;
    }
}

}  // namespace

TCString rtlTextError(int negErr) {
    // The file services' own refusals, beyond the system's numbers.
    if (negErr == kErrSharedFolder)
        return TCString::format(tr("папку '%s' могут изменять несколько пользователей").c_str(),
                                refusedFolder().c_str());
    if (negErr == kErrNotAFile) return tr("Это не обычный файл: канал, сокет или устройство");
    // Either sign finds the same reason; the number shown is the one passed, sign included.
    const int e = negErr < 0 ? -negErr : negErr;
    if (const char* reason = fileSystemReason(e)) return TCString::format("%s (%d)", tr(reason).c_str(), negErr);
    char buf[256];
    // The GNU form may return a pointer to a static string instead of buf, so only the returned
    // pointer is used.
    const char* s = strerror_r(e, buf, sizeof buf);  // GNU form
    return TCString::format("%s (%d)", s ? s : "", negErr);
}

// The context word is dropped; the previous function is returned.
KVD_ShowMessageFunc kvdSetShowMessageFunc(KVD_ShowMessageFunc fn, uintptr_t) { return g_show.exchange(fn); }

KVD_ShowMessageFunc kvdGetShowMessageFunc() { return g_show.load(); }

// The code is not read here, so no reason is appended.
int kvdShowErrorMessage(void*, uint32_t, int, const char* fmt, ...) {
    va_list a;
    va_start(a, fmt);
    const TCString t = TCString::vformat(zrnTranslateString(fmt).c_str(), a);
    va_end(a);
    return show(true, t);
}

int KRTL_ShowErrorMessage(void*, uint32_t code, int, const char* fmt, ...) {
    va_list a;
    va_start(a, fmt);
    const TCString t = TCString::vformat(zrnTranslateString(fmt).c_str(), a);
    va_end(a);
    return show(true, withReason(t, code));
}

int kvdShowErrorLibMessage(void*, uint32_t code, int, const char* fmt, ...) {
    va_list a;
    va_start(a, fmt);
    const TCString t = TCString::vformat(zrnTranslateString(fmt).c_str(), a);
    va_end(a);
    return show(true, withReason(t, code));
}

int kvdShowAndLogErrorLibMessage(uint32_t code, const char* fmt, ...) {
    va_list a;
    va_start(a, fmt);
    const TCString t = withReason(TCString::vformat(zrnTranslateString(fmt).c_str(), a), code);
    va_end(a);
    // Passing the built text as an argument to "%s" keeps any '%' in it from being read as a
    // format. The record is logged before the box is shown.
    KV_HLogFmtText(code, "%s", t.c_str());
    return show(true, t);
}

int kvdShowMessage(const char* fmt, ...) {
    va_list a;
    va_start(a, fmt);
    const TCString t = TCString::vformat(zrnTranslateString(fmt).c_str(), a);
    va_end(a);
    return show(false, t);
}
