/*
 * Turns result codes into texts and object class numbers into captions. layerCodeText searches
 * this layer's own table; zrxCodeText tries that table, then the container codes, then the XML
 * texts. The public functions translate any text found; ZrXGetErrorText otherwise asks the
 * runtime, and facilityText, the callback registerZrXMessages hands to the runtime, gives empty
 * instead. The two caption functions pick a fixed word for each object class and fall back to a
 * generic one.
 */
#include "platform/core/x509/ZrXErrors.h"

#include "platform/core/config/XmlNode.h"
#include "platform/core/x509/Asn1Base.h"
#include "platform/core/container/ContainerCodes.h"
#include "platform/runtime/Messages.h"
#include "platform/runtime/Translation.h"

using namespace zrx::x509;

namespace {

// This layer's own codes.
const char* layerCodeText(KResult code) {
    struct Text {
        KResult code;
        const char* text;
    };
    static const Text texts[] = {
        {kErrBufferTooSmall, "Объект не помещается в отведённый буфер"},
        {kErrEmptyObject, "Объект не содержит данных"},
        {kErrBadSignature, "Подпись объекта не прошла проверку"},
        {kErrExpired, "Срок действия сертификата истёк"},
        {kErrNotYetValid, "Срок действия сертификата ещё не наступил"},
        {kErrIssuerNotFound, "Сертификат издателя не найден"},
        {kErrUntrustedRoot, "Цепочка не заканчивается корневым сертификатом"},
        {kErrNotCA, "Издатель не является центром сертификации"},
        {kErrChainVerify, "Ошибка проверки цепочки сертификатов"},
        {kErrChainCycle, "Сертификаты цепочки ссылаются друг на друга по кругу"},
        {kErrNoKey, "Ключ отсутствует или не соответствует объекту"},
        {kErrSign, "Ошибка формирования подписи"},
        {kErrInvalidArg, "Неверный параметр"},
        {kErrNotSigned, "Объект не подписан"},
        {kErrBadValue, "Значение задано некорректно"},
        {kErrUnknownObject, "Неизвестный идентификатор объекта"},
        {kErrNameMismatch, "Имя издателя не совпадает с владельцем сертификата издателя"},
        {kErrCrypto, "Ошибка криптографической операции"},
    };
    // Linear search over the 18 entries; the first entry with an equal code wins.
    for (const Text& t : texts)
        if (t.code == code) return t.text;
    // Null for any code outside the table, including the shared-block codes such as kErrFileRead,
    // so callers fall through to the next source.
    return nullptr;
}

// The untranslated text of a code of the libraries' own blocks, or null.
const char* zrxCodeText(KResult code) {
    // The order is this layer, then key containers, then XML; the first non-null text is used.
    if (const char* text = layerCodeText(code)) return text;
    // Key containers and the XML layer share the facility and keep their
    // texts beside their codes.
    if (const char* text = zrx::container::containerCodeText(code)) return text;
    // Last fallback: whatever xmlErrorText gives is returned unchanged.
    return xmlErrorText(code);
}

// Empty for the codes of the shared block: the runtime answers for those.
TCString facilityText(uint32_t code) {
    // An empty string leaves the code to the runtime's own text, which the shared block relies on.
    if (const char* text = zrxCodeText(code)) return zrnTranslateString(text);
    return TCString();
}

}  // namespace

// Unlike facilityText, this never returns empty by its own choice: unknown codes get the runtime's
// message text.
TCString ZrXGetErrorText(KResult code) {
    if (const char* text = zrxCodeText(code)) return zrnTranslateString(text);
    return KRTL_GetTextMessage(code);
}

// Untranslated, unlike ZrXGetErrorText, and limited to the layer table: container and XML codes
// give null here.
const char* ZrXLayerCodeText(KResult code) { return layerCodeText(code); }

// Passes facilityText as the lookup for facility 0x080, under the two given names.
void registerZrXMessages() { KRTL_AddFacilityMessages(0x080u, facilityText, "ZrX", "ZrX509"); }

// Any class number without a case, including unknown ones, gets the generic word; lowerCase only
// picks the spelling.
TCString getZrXCaption(int objClass, bool lowerCase) {
    const char* text;
    switch (objClass) {
    case zcCertificate: text = lowerCase ? "сертификат" : "Сертификат"; break;
    case zcRequest: text = lowerCase ? "запрос на сертификат" : "Запрос на сертификат"; break;
    case zcSignedRequest:
        text = lowerCase ? "удостоверенный запрос на сертификат" : "Удостоверенный запрос на сертификат";
        break;
    case zcRevRequest: text = lowerCase ? "запрос на отмену сертификата" : "Запрос на отмену сертификата"; break;
    case zcCrl: text = lowerCase ? "список отозванных сертификатов" : "Список отозванных сертификатов"; break;
    case zcPkcs7: text = lowerCase ? "набор сертификатов" : "Набор сертификатов"; break;
    default: text = lowerCase ? "объект" : "Объект"; break;
    }
    return zrnTranslateString(text);
}

// The genitive counterpart of getZrXCaption, with the same fallback but no upper-case choice.
TCString getZrXGI_caption(int objClass) {
    const char* text;
    switch (objClass) {
    case zcCertificate: text = "сертификата"; break;
    case zcRequest: text = "запроса на сертификат"; break;
    case zcSignedRequest: text = "удостоверенного запроса на сертификат"; break;
    case zcRevRequest: text = "запроса на отмену сертификата"; break;
    case zcCrl: text = "списка отозванных сертификатов"; break;
    case zcPkcs7: text = "набора сертификатов"; break;
    default: text = "объекта"; break;
    }
    return zrnTranslateString(text);
}
