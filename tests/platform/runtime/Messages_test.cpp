#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/runtime/Messages.h"
#include "platform/runtime/ResultCodes.h"
#include "support/ProgramLanguage.h"

namespace {
TCString caText(uint32_t code) {
    if (code == 0xC0900002u) return TCString("Сервер недоступен");
    return TCString("Неизвестный код");
}
std::string g_shown;
int g_isError = -1;
int showHook(const char* text, int isError) {
    g_shown = text;
    g_isError = isError;
    return 1;
}
}  // namespace

TEST(Messages, TextsByFacility) {
    KRTL_AddFacilityMessages(0x900000, &caText, "CA", "Сервер");
    EXPECT_EQ(KRTL_GetTextMessage(0xC0900002u), "Сервер недоступен");
    EXPECT_EQ(kvdMessageByCode(0xC0900077u), "Неизвестный код");
    EXPECT_EQ(KRTL_lastMesage(), "Неизвестный код");
    EXPECT_EQ(KRTL_FacilityName(0x090), "CA");
    EXPECT_EQ(KRTL_FacilityCaption(0xC0900000u & 0x0FFF0000u), "Сервер");

    // Codes of the runtime's own facility and unknown facilities.
    EXPECT_EQ(KRTL_GetTextMessage(0xC0800024u), "Операция отменена пользователем");
    EXPECT_EQ(KRTL_GetTextMessage(0xC0A00001u), "Код ошибки 0xC0A00001");
    EXPECT_FALSE(KRTL_GetTextMessage(0xC0400002u).isEmpty());  // system error text

    KRTL_RemoveFacilityMessages(0x090);
    EXPECT_EQ(KRTL_GetTextMessage(0xC0900002u), "Код ошибки 0xC0900002");
    KRTL_SetLastMessageFmt("Файл '%s' не найден", "a.txt");
    EXPECT_EQ(KRTL_lastMesage(), "Файл 'a.txt' не найден");
}

// A provider of the shared facility answers for its own codes only: the
// runtime's codes keep their texts, and unknown ones the generic text, once
// a library has registered it.
namespace {
TCString ownBlockText(uint32_t code) { return code == 0xC0800080u ? TCString("Текст библиотеки") : TCString(); }
}  // namespace

TEST(Messages, RuntimeCodesKeepTheirTextsBesideAProvider) {
    KRTL_AddFacilityMessages(KFAC_RUNTIME, &ownBlockText, "ZrX");
    const struct {
        uint32_t code;
        const char* text;
    } cases[] = {
        {0xC0800080u, "Текст библиотеки"},      {KR_E_NOPROFILE, "Не задан профиль ключей"},
        {KR_E_READ, "Ошибка чтения файла"},     {KR_E_WRITE, "Ошибка записи файла"},
        {0xC0801234u, "Код ошибки 0xC0801234"},
    };
    for (const auto& c : cases) EXPECT_EQ(KRTL_GetTextMessage(c.code), c.text) << std::hex << c.code;
    KRTL_RemoveFacilityMessages(KFAC_RUNTIME);
}

TEST(Messages, ErrorBoxesGoThroughTheRegisteredFunction) {
    EXPECT_EQ(kvdSetShowMessageFunc(&showHook, 0), nullptr);
    EXPECT_EQ(kvdShowErrorMessage(nullptr, 0xC0800002u, 1, "Ошибка записи сертификата в файл \"%s\"!", "c.pem"), 1);
    EXPECT_EQ(g_shown, "Ошибка записи сертификата в файл \"c.pem\"!");
    EXPECT_EQ(g_isError, 1);
    EXPECT_EQ(KRTL_lastMesage(), g_shown);

    kvdShowErrorLibMessage(nullptr, 0xC0800024u, 0, "Поиск ключей на носителе '%s'", "A:");
    EXPECT_EQ(g_shown, "Поиск ключей на носителе 'A:'. Операция отменена пользователем!");
    kvdShowErrorLibMessage(nullptr, 0xFFFFFFFFu, 0, "без кода");
    EXPECT_EQ(g_shown, "без кода");

    // Both library boxes say why as well as what failed, where a code is given.
    using ShowFn = int (*)(void*, uint32_t, int, const char*, ...);
    for (ShowFn showError : {ShowFn(&KRTL_ShowErrorMessage), ShowFn(&kvdShowErrorLibMessage)}) {
        showError(nullptr, 0, 0, "%s", "x");
        EXPECT_EQ(g_shown, "x");
        showError(nullptr, 0xFFFFFFFFu, 0, "%s", "x");
        EXPECT_EQ(g_shown, "x");
        showError(nullptr, 0xC0800024u, 0, "Добавление ключей связи в %s", "контейнер");
        EXPECT_EQ(g_shown, "Добавление ключей связи в контейнер. Операция отменена пользователем!");
        showError(nullptr, systemResult(-13), 0, "%s", "Сохранение");
        EXPECT_EQ(g_shown, std::string("Сохранение. ") + rtlTextError(-13).c_str() + "!");
    }
    kvdShowMessage("Внимание %d", 1);
    EXPECT_EQ(g_isError, 0);
    EXPECT_EQ(kvdSetShowMessageFunc(nullptr), &showHook);
}

// The system's reasons a user meets with files come in the interface
// language, as the system's own texts do; the rest as the C library words
// them. The number stays beside the words.
TEST(Messages, FileReasonsAreInTheInterfaceLanguage) {
    const struct {
        int language;
        const char* noSpace;
        const char* folder;
    } cases[] = {
        {ZRN_LANG_RUSSIAN, "На устройстве не осталось места (-28)", "Это папка, а не файл (-21)"},
        {ZRN_LANG_ENGLISH, "No space left on the device (-28)", "It is a folder, not a file (-21)"},
        {ZRN_LANG_UKRAINIAN, "На пристрої не залишилося місця (-28)", "Це тека, а не файл (-21)"},
    };
    for (const auto& c : cases) {
        zrxtest::ProgramLanguage language(c.language);
        SCOPED_TRACE(c.language);
        EXPECT_EQ(rtlTextError(-ENOSPC).str(), c.noSpace);
        EXPECT_EQ(KRTL_GetTextMessage(systemResult(-EISDIR)).str(), c.folder);
        EXPECT_EQ(rtlTextError(-ECONNREFUSED).str(), "Connection refused (-111)");
    }
}
