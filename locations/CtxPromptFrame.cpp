/*
 * TCtxPtromptFrame lets the user pick a key-container location with a media-type picker (flbx1)
 * and a path editor. The path editor is either the history edit or the plain edit, and
 * updatePathEditors decides which one for each media type. Choosing a media, leaving the editor or
 * using the "..." button keeps picker and path in step: a media choice puts its prefix into the
 * path, and a typed path sets the picker from its container type. Call init with a state name
 * before use; it binds the registry storage and path history to that name. selectDevice then turns
 * a bare prefix into a concrete device and, when writing, asks CheckOverwrite to confirm a
 * replacement or to record the location to clean at commit.
 */
#include "locations/CtxPromptFrame.h"

#include <unistd.h>

#include <cerrno>
#include <random>

#include "locations/DeviceListUnit.h"
#include "dialogs/DialogLayout.h"
#include "locations/HsmTokensForm.h"
#include "dialogs/MessageView.h"
#include "platform/p11/TokenStorage.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Messages.h"
#include "platform/runtime/TCStringList.h"
#include "platform/runtime/Translation.h"
#include "platform/x509api/ZrX509Api.h"
#include "views/KeyViewFrmEx.h"

namespace {
constexpr uint32_t kDebugMask = 0x20004000;
constexpr uint32_t kHsmMedia = 36;
// View flags: HSM tokens may be written, read, and managed in the token list.
constexpr uint32_t kViewHsmWrite = 16, kViewHsmRead = 8, kViewHsmList = 32;
constexpr const char* kFormNameMark = "%FORMNAME%";

// Looks the format up in the translation table; callers use the result as a format for TCFString
// or as message text.
TCString translated(const char* format) { return zrnTranslateString(format); }

// The media code taken as one character plus a colon; updatePathEditors and flbx1ListHide put this
// prefix into an empty path.
TCString mediaPrefix(uint32_t code) { return TCString::format("%c:", char(code)); }
}  // namespace

IMPLEMENT_CLASS(TCtxPtromptFrame, TFrame) {}

// Both path editors sit in the same place and only one is visible at a time, so getPathText,
// setPathText and pathEditor first ask which one is shown.
TCtxPtromptFrame::TCtxPtromptFrame(TComponent* AOwner) : TFrame(AOwner) {
    SetName("CtxPtromptFrame");
    SetBounds(0, 0, 420, 64);
    lbl2 = placeLabel(this, this, "lbl2", "Тип", 8, 10);
    lbl1 = placeLabel(this, this, "lbl1", "Путь", 8, 38);
    lbl2->SetWidth(48);
    lbl1->SetWidth(48);

    hstEditFN = placeControl<THistoryEdit>(this, this, "hstEditFN", 60, 34, 318, 21);
    hstEditFN->SetMaxHistCount(20);
    hstEditFN->RegInfo()->SetRootKey(hkCURRENT_USER);
    hstEditFN->RegInfo()->SetKey("Software\\Zoren\\OpenNCTX");
    edtFN = placeControl<TEdit>(this, this, "edtFN", 60, 34, 318, 21);
    // The plain edit starts hidden; updatePathEditors shows it only for media listed in
    // FPlainEditMedia.
    edtFN->SetVisible(false);
    for (TControl* c : std::initializer_list<TControl*>{hstEditFN, edtFN})
        c->SetAnchors(akSet(akLeft) | akSet(akTop) | akSet(akRight));
    // Both editors finish through Edit1Exit, so leaving whichever one is visible sets the picker
    // from the typed path.
    hstEditFN->OnExit = [this](TObject* s) { Edit1Exit(s); };
    edtFN->OnExit = [this](TObject* s) { Edit1Exit(s); };

    flbx1 = placeControl<TCFlagsBox>(this, this, "flbx1", 60, 6, 200, 21);
    flbx1->SetReadOnly(true);
    flbx1->SetListType(clsSingleSelection);
    flbx1->SetHideListOnSelect(true);
    flbx1->SetRowsVisible(10);
    flbx1->SetSortType(stData);
    // The list hides on select with single selection, so closing it is how a pick is made; the
    // media change is handled there rather than on each check.
    flbx1->OnListHide = [this](TObject* s) { flbx1ListHide(s); };

    btn1 = placeControl<TButton>(this, this, "btn1", 384, 33, 28, 23);
    btn1->SetCaption("...");
    btn1->SetAnchors(akSet(akTop) | akSet(akRight));
    btn1->OnClick = [this](TObject* s) { Button3Click(s); };

    dlgOpenEx1 = new TOpenDialog(this);
    dlgOpenEx1->SetName("dlgOpenEx1");
    dlgOpenEx1->SetOptions(ofSet(ofReadOnly) | ofSet(ofNoChangeDir) | ofSet(ofExtensionDifferent) |
                           ofSet(ofPathMustExist) | ofSet(ofEnableSizing));

    // Keeps the picker's checked value, and later the path when reading. On a dialog other than
    // the main form, the value name comes from that form, so each dialog keeps its own choice.
    cmpstrg1 = new TCCompStorage(this);
    cmpstrg1->SetName("cmpstrg1");
    cmpstrg1->SetRegKey("Software\\Zoren\\ZI509");
    cmpstrg1->SetStorePosition(true);
    cmpstrg1->GetStoredProps()->Add("flbx1.Checked");
    TCustomForm* active = Screen ? Screen->ActiveForm() : nullptr;
    if (active && active != Application->MainForm()) cmpstrg1->SetValueName(active->Name() + "_prFrm");
    // This first restore uses the base key; init appends the state name to the key and restores
    // again.
    cmpstrg1->restore();
}

TCtxPtromptFrame::~TCtxPtromptFrame() {
    // History and stored properties are written back only here.
    hstEditFN->Save();
    cmpstrg1->store();
}

void TCtxPtromptFrame::FormAssigned(TCustomForm* form) {
    // A placeholder value name is replaced by the form's name once the form is known; any other
    // value name stays.
    if (cmpstrg1 && cmpstrg1->ValueName() == kFormNameMark) cmpstrg1->SetValueName(form->Name());
}

void TCtxPtromptFrame::fillMediaTypes() {
    // HSM tokens are offered only when the view flags allow them for the current direction: the
    // write flag when writing, the read flag otherwise.
    const bool hsmAllowed = testViewFlags(writing() ? kViewHsmWrite : kViewHsmRead);
    TCStringList media;
    ZrX_GetSupportedDevices(media, true);
    for (int i = 0; i < media.count(); ++i) {
        // Each entry carries its media code in its attached object; the item keeps that code as
        // its value, and mediaType reads it back.
        const uint32_t code = uint32_t(media.at(i)->object());
        if (code == kHsmMedia && !hsmAllowed) continue;
        flbx1->AddItem(zrnTranslateString(media.at(i)->c_str()).c_str(), code, true);
    }
    // Nothing chosen yet means files: show it.
    TListItem* current = flbx1->List()->ItemByValue(mediaType());
    if (current && !current->Checked()) flbx1->SetChecked(mediaType());
}

void TCtxPtromptFrame::init(const char* stateName) {
    // The module path without extension, plus the state name, plus a write suffix: reading and
    // writing prompts of each state keep separate registry keys and path histories. For example,
    // state "Sign" when writing appends "Sign_Sv".
    TCString base = changeFileExt(getModuleFileName().c_str(), "");
    base += stateName ? stateName : "";
    if (writing()) base += "_Sv";
    cmpstrg1->SetRegKey(cmpstrg1->RegKey() + "\\" + base.str());
    hstEditFN->RegInfo()->SetValueName(base.str() + "_CtxPathHistory");
    hstEditFN->SetSaveHistory(true);
    hstEditFN->Load();
    // The last path typed for opening comes back; a path to write to does not.
    if (!writing()) cmpstrg1->GetStoredProps()->Add("hstEditFN.Text");
    // Restores the picker, and the path when reading, under the new key. flbx1ListHide then aligns
    // the path with the restored media and notifies OnMediaChange.
    cmpstrg1->restore();
    flbx1ListHide(flbx1);
    updatePathEditors(kCurrentMedia);
}

void TCtxPtromptFrame::setPlainEditMedia(const char* mediaChars) {
    // Null clears the list. Each character is a media code whose path is edited in the plain edit
    // instead of the history edit.
    FPlainEditMedia = mediaChars ? mediaChars : "";
    updatePathEditors(kCurrentMedia);
}

void TCtxPtromptFrame::setDefaultFileName(const char* name) {
    defaultFileName = name ? name : "";
    // The default file name without extension and with blanks for underscores, e.g. "my_key.pfx"
    // gives "my key"; Button3Click passes it to chooseHsmToken.
    tokenLabel = changeFileExt(defaultFileName.c_str(), "");
    tokenLabel.substChar('_', ' ');
}

void TCtxPtromptFrame::setLocation(const char* location) {
    setPathText(location);
    // Path first, then media: setMediaType may switch editors, and updatePathEditors carries the
    // text already set into the one it shows.
    setMediaType(ZrX_GetContainerType(location));
}

TCString TCtxPtromptFrame::getPathText() const {
    const String text = edtFN->Visible() ? edtFN->GetText() : hstEditFN->GetText();
    return TCString(text).trim();
}

void TCtxPtromptFrame::setPathText(const char* text) {
    const String t = text ? text : "";
    if (hstEditFN->Visible()) hstEditFN->SetHText(t);
    else edtFN->SetText(t);
}

TWinControl* TCtxPtromptFrame::pathEditor() const {
    return edtFN->Visible() ? static_cast<TWinControl*>(edtFN) : hstEditFN;
}

// The picker's checked value is the media code; Button3Click treats 0 as files and opens the file
// dialog for it.
uint32_t TCtxPtromptFrame::mediaType() const { return uint32_t(flbx1->GetChecked()); }

void TCtxPtromptFrame::setMediaType(uint32_t code) {
    // Returning early for an unchanged code keeps OnMediaChange from firing again.
    if (code == mediaType()) return;
    // A media type the picker does not offer (not supported, or HSM tokens
    // where they may not be used) leaves the picker as it is.
    if (!flbx1->List()->ItemByValue(code)) return;
    // Listeners are called before the picker changes, so mediaType still returns the old code
    // during the call.
    if (OnMediaChange) OnMediaChange(this, code);
    flbx1->SetChecked(code);
    updatePathEditors(code);
}

uint32_t TCtxPtromptFrame::containerTypeOfPath() const {
    const TCString path = getPathText();
    // An empty path gives 0 without asking the library.
    return path.isEmpty() ? 0 : ZrX_GetContainerType(path.c_str());
}

void TCtxPtromptFrame::updatePathEditors(uint32_t code) {
    if (code == kCurrentMedia) code = mediaType();
    // Plain only for a nonzero code found in FPlainEditMedia: with "AB", code 'B' gives the plain
    // edit, while 0 or 'C' give the history edit.
    const bool plain = code != 0 && !FPlainEditMedia.isEmpty() && FPlainEditMedia.pos(char(code)) >= 0;
    // The text is read before switching, because pathEditor follows the visibility.
    const String text = pathEditor()->GetText();
    edtFN->SetVisible(plain);
    hstEditFN->SetVisible(!plain);
    // The path goes along to the editor now shown.
    if (pathEditor()->GetText() != text) {
        if (plain) edtFN->SetText(text);
        else hstEditFN->SetText(text);
    }
    // An empty path gets the media prefix, e.g. "X:" for code 'X'.
    if (code != 0 && getPathText().isEmpty()) setPathText(mediaPrefix(code).c_str());
}

TCString TCtxPtromptFrame::containerPath() {
    TCString path = getPathText();
    // New containers are ".pfx" files; a container being opened keeps its name.
    if (writing() && ZrX_IsFileContainer(path.c_str()) && getExt(path.c_str()).toLower() != ".pfx") {
        // E.g. "keys.p12" becomes "keys.pfx" when writing, and the editor shows the name that will
        // be used.
        path = changeFileExt(path.c_str(), ".pfx");
        setPathText(path.c_str());
    }
    return path;
}

TCString TCtxPtromptFrame::joinDeviceLocation(const char* prefix, const char* device) {
    const TCString p(prefix ? prefix : "");
    const TCString d(device ? device : "");
    // The device lists of these media give bare device names; the others give
    // whole locations.
    if (p.isEmpty() || (p.at(0) != '#' && p.at(0) != '$' && p.at(0) != '@')) return d;
    TCString r = p;
    // A prefix that already has its colon is kept; "#" with device "dev1" gives "#:dev1".
    if (p.at(1) != ':') r += ":";
    return r + d;
}

bool TCtxPtromptFrame::listDevices(const char* prefix, TCStringList& devices, const char* caller) {
    csOutDbgText(kDebugMask, "**%s, Call ZrX_GetDevicesList", caller);
    const int n = ZrX_GetDevicesList(prefix, devices, 0);
    csOutDbgText(kDebugMask, "**ZrX_GetDevicesList result: %d", n);
    // Any count from zero up is success; callers report an empty list themselves.
    if (n >= 0) return true;
    // A failure is no device count: say what went wrong.
    kvdShowErrorLibMessage(nullptr, KResult(n), 0, translated("Поиск подключенных носителей '%s'").c_str(), prefix);
    return false;
}

int TCtxPtromptFrame::selectDevice(int result, const char* password) {
    // The pending clean is dropped first, so a cancelled or refused selection never leaves a
    // location from an earlier try.
    FCleanOnCommit.clear();
    resolvedLocation = containerPath();
    // A non-file path of at most two characters is taken as a bare media prefix such as "X:".
    if (!ZrX_IsFileContainer(resolvedLocation.c_str()) && resolvedLocation.length() <= 2) {
        // A bare media prefix: the attached device, or the user's choice.
        TCStringList devices;
        if (!listDevices(resolvedLocation.c_str(), devices, "Button1Click")) return 0;
        if (devices.count() == 0) {
            messageDlg(translated("Нет ни одного подключенного носителя выбранного типа!"), mtError, mbSet(mbOK));
            return 0;
        }
        // With exactly one device, it is used without asking.
        TCString device = *devices.at(0);
        if (devices.count() > 1) {
            device.clear();
            if (!selectFromDeviceList(&devices, device)) return 0;
        }
        resolvedLocation = joinDeviceLocation(resolvedLocation.c_str(), device.c_str());
    }
    // Returns the caller's result on success and 0 on any refusal, so a modal result can be passed
    // through.
    return CheckOverwrite(resolvedLocation.c_str(), password) ? result : 0;
}

bool TCtxPtromptFrame::CheckOverwrite(const char* location, const char* password) {
    // Reading never overwrites, so nothing is checked.
    if (!writing()) return true;
    const bool file = ZrX_IsFileContainer(location) != 0;
    bool exists = false;
    if (file) {
        exists = fileExists(location);
    } else {
        csOutDbgText(kDebugMask, "**CheckOverwrite, Call ZrX_FileExistsEx");
        const KResult rc = ZrX_FileExistsEx(location, password, fileExistsContext);
        csOutDbgText(kDebugMask, "**ZrX_FileExistsEx result: %d ", int(rc));
        // "Not found" counts as absent and 0 as present; any other result is shown to the user and
        // refuses the location.
        if (rc == zrx::container::kErrNotFound) {
            exists = false;
        } else if (rc == 0) {
            exists = true;
        } else {
            kvdShowErrorLibMessage(nullptr, rc, 0, translated("Поиск аналогичных ключей на носителе '%s'").c_str(),
                                   location);
            return false;
        }
    }
    // Nothing there: only the folder of a file container needs testing, and other locations pass
    // at once.
    if (!exists) return testWritableFolder(location);
    if (file) {
        const TCString q =
            TCFString(translated("Заменить обнаруженный файл контейнера личных ключей '%s'?").c_str(), location);
        // The file is replaced by a write into its folder: that must work too.
        return messageDlg(q, mtConfirmation, mbSet(mbYes, mbNo)) == mrYes && testWritableFolder(location);
    }
    // An HSM token with keys is never overwritten here: the user is sent to the token list to
    // initialise it, and the selection is refused.
    if (isHsmLocation(location)) {
        TCString text =
            TCFString(translated("На HSM-токене '%s' обнаружены сгенерированные ранее ключи.\nДля повторного "
                                 "использования токена необходимо произвести инициализацию носителя в окне "
                                 "работы со списком HSM-токенов.")
                          .c_str(),
                      location);
        // Initialising takes everything on the token, other programs' keys
        // too: the user learns of them, or that they could not be looked for.
        switch (zrx::tokenForeignObjects(TCString(location).afterFirst(':').str())) {
        case zrx::ForeignObjects::present:
            text += translated("\nНа токене есть также объекты других программ: инициализация удалит и их.");
            break;
        case zrx::ForeignObjects::unknown:
            text += translated(
                "\nНе удалось проверить, есть ли на токене объекты других программ: если они есть, "
                "инициализация удалит и их.");
            break;
        case zrx::ForeignObjects::none: break;
        }
        messageDlg(text, mtConfirmation, mbSet(mbOK));
        return false;
    }
    const TCString q = TCFString(translated("На носителе '%s' обнаружены ключи аналогичного назначения.\nПеред "
                                            "записью ключей носитель будет очищен от аналогичных данных.")
                                     .c_str(),
                                 location);
    // Only OK accepts; cancel or closing the box refuses the location.
    if (messageDlg(q, mtConfirmation, mbSet(mbOK, mbCancel)) != mrOk) return false;
    // Nothing is removed while the user may still cancel or the generation
    // roll back: the clean waits for the commit.
    FCleanOnCommit = location;
    return true;
}

bool TCtxPtromptFrame::testWritableFolder(const char* location) {
    // Non-file locations have no folder to test.
    if (!ZrX_IsFileContainer(location)) return true;
    TCString folder = extractFilePath(location);
    // When no folder part is found, a path starting with "/" is tested at the root, and any other
    // in the current folder.
    if (folder.isEmpty()) folder = TCString(location).startsWith("/") ? "/" : ".";
    // A name of our own, created exclusively: no user's file is ever touched.
    static std::random_device seed;
    int handle = -EEXIST;
    // Up to eight random names are tried while the create reports that the name exists; any other
    // error ends the loop at once.
    for (int attempt = 0; attempt < 8 && handle == -EEXIST; ++attempt) {
        const TCString probe = makePathName(
            folder.c_str(), TCString::format(".zrx-write-test-%d-%08x.tmp", int(getpid()), seed()).c_str());
        handle = createTemporaryFile(probe.c_str());
    }
    if (handle < 0) {
        // What the file services refused, said under the box's own words.
        messageDlg(TCFString(translated("Программе не удалось создать тестовый файл в указанной в пути к контейнеру: "
                                        "'%s' папке. Проверьте доступность данной папки для записи или введите "
                                        "другой путь.")
                                 .c_str(),
                             location) +
                       "\n" + rtlTextError(handle),
                   mtError, mbSet(mbOK));
        return false;
    }
    closeFile(handle);  // a temporary file: closing removes it
    return true;
}

// Listeners hear the code even when it did not change. A path already of that media type is left
// alone; otherwise the editor is switched and the path reset to the prefix, or emptied for 0.
void TCtxPtromptFrame::flbx1ListHide(TObject*) {
    const uint32_t code = mediaType();
    if (OnMediaChange) OnMediaChange(this, code);
    if (code == containerTypeOfPath()) return;
    updatePathEditors(code);
    setPathText(code != 0 ? mediaPrefix(code).c_str() : "");
}

void TCtxPtromptFrame::Edit1Exit(TObject*) {
    uint32_t code = 0;
    TCString path = getPathText();
    if (!path.isEmpty()) {
        // A new container file without extension becomes a ".pfx" file.
        if (writing() && ZrX_IsFileContainer(path.c_str()) && getExt(path.c_str()).isEmpty()) {
            // E.g. "keys" becomes "keys.pfx"; a different extension such as "keys.p12" is left for
            // containerPath.
            path += ".pfx";
            setPathText(path.c_str());
        }
        code = containerTypeOfPath();
    }
    // An empty path gives 0, the file media; setMediaType ignores codes the picker does not offer.
    setMediaType(code);
}

void TCtxPtromptFrame::Button3Click(TObject*) {
    const uint32_t code = mediaType();
    if (code == 0) {
        TCustomForm* form = ParentForm();
        dlgOpenEx1->SetTitle(form ? form->GetText() : String());
        dlgOpenEx1->SetDefaultExt("pfx");
        dlgOpenEx1->SetFilter(translated("Файловые контейнеры(*.pfx)|*.pfx|Все файлы|*.*").str());
        dlgOpenEx1->SetFileName(defaultFileName.str());
        if (!dlgOpenEx1->Execute()) return;
        setPathText(dlgOpenEx1->FileName().c_str());
        // Edit1Exit then adds the extension if needed and sets the picker from the chosen file.
        Edit1Exit(this);
        return;
    }
    const TCString path = getPathText();
    TCString chosen;
    // An HSM path or media goes to the HSM token list when the view allows managing it; everything
    // else goes to the device list.
    if ((path.at(0) == '$' || code == kHsmMedia) && testViewFlags(kViewHsmList)) {
        if (!chooseHsmToken(chosen, writing(), tokenLabel.c_str())) return;
    } else {
        // The devices of the media chosen in the picker.
        const TCString prefix = containerTypeOfPath() == code ? path : mediaPrefix(code);
        TCStringList devices;
        if (!listDevices(prefix.c_str(), devices, "Button3Click")) return;
        chosen = prefix;
        if (!selectFromDeviceList(&devices, chosen)) return;
    }
    // A name that already starts with the media code is used as it is; any other gets the code and
    // a colon in front, e.g. "dev1" becomes "X:dev1".
    if (chosen.at(0) == char(code)) setPathText(chosen.c_str());
    else setPathText(TCString::format("%c:%s", char(code), chosen.c_str()).c_str());
}

KResult cleanStorageAtCommit(const char* location, const char* password) {
    // A null or empty location means nothing was recorded, and the call returns 0 without
    // cleaning.
    if (!location || !*location) return 0;
    return ZrX_CleanStorage(location, password);
}
