/*
 * Runs the file dialogs for certificates and certificate requests. Each save or load asks for a
 * name; on a failed write or read it shows the reason and asks again, until it succeeds or the
 * dialog is cancelled. Loading can first show the certificate for confirmation through
 * viewObjectWithOwner, which captions the view with the object and its owner's name.
 */
#include "views/ObjectFiles.h"

#include "dialogs/FileDialogs.h"
#include "platform/core/x509/ZrX509.h"
#include "platform/core/x509/ZrX509Req.h"
#include "platform/framework/Dialogs.h"
#include "platform/runtime/Messages.h"
#include "platform/runtime/FileFailure.h"
#include "platform/runtime/Translation.h"
#include "platform/x509api/ZrX509Api.h"
#include "views/VZrX509BaseForm.h"

bool saveCertificateFile(const TZrX509& cert) {
    TCString name = proposedCertificateFileName(cert);
    while (askCertFileToSave(name)) {
        // Whether the file is written as PEM is decided by the file name the user chose.
        if (cert.saveToFile(name.c_str(), isPemFileName(name.c_str()))) return true;
        // The box's own words, then the reason the file services gave.
        const TCString text =
            TCFString(zrnTranslateString("Ошибка записи сертификата в файл \"%s\"!").c_str(), name.c_str()) +
            lastFileFailureLine();
        kvdShowErrorMessage(nullptr, KR_E_WRITE, 1, "%s", text.c_str());
    }
    return false;
}

bool saveRequestFile(const TZrX509Req& req) {
    TCString name = proposedRequestFileName(req);
    while (askRequestFileToSave(name, false, nullptr)) {
        if (req.saveToFile(name.c_str(), isPemFileName(name.c_str()))) return true;
        const TCString text =
            TCFString(zrnTranslateString("Сохранение запроса на сертификат в файл \"%s\".\n %s!").c_str(), name.c_str(),
                      KRTL_GetTextMessage(KR_E_WRITE).c_str()) +
            lastFileFailureLine();
        kvdShowErrorMessage(nullptr, KR_E_WRITE, 1, "%s", text.c_str());
    }
    return false;
}

bool loadCertificateFile(const char* title, TZrX509& cert, bool confirm) {
    TCString name;
    while (askCertFileToLoad(name, title)) {
        // A fresh local object, so cert changes only after a successful read and, when asked for,
        // a confirmed view.
        TZrX509 loaded;
        if (!loaded.loadFromFile(name.c_str())) {
            const TCString text =
                TCFString(zrnTranslateString("%s. Ошибка чтения сертификата!").c_str(), title ? title : "") +
                lastFileFailureLine();
            kvdShowErrorMessage(nullptr, KR_E_READ, 1, "%s", text.c_str());
            continue;
        }
        // Any answer but OK offers the file dialog again instead of ending the load.
        if (confirm && viewObjectWithOwner(&loaded, true, zrnTranslateString("Загрузка").c_str()) != mrOk) continue;
        cert = loaded;
        return true;
    }
    return false;
}

int viewObjectWithOwner(TZrX509Base* object, bool confirm, const char* title) {
    TCString caption = object->gi_caption();
    // The whole name, as the view beside it shows it.
    const TCString owner = zrxVisibleText(object->ownerName().view());
    // Only a non-empty owner name is added to the caption.
    if (!owner.isEmpty()) caption += TCFString(zrnTranslateString(", владелец - \"%s\"").c_str(), owner.c_str());
    return viewX509Object(object, confirm ? 0 : 3, caption.c_str(), title);
}
