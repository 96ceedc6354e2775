/*
 * Builds the update settings dialog in code: a frame whose controls mirror a TCUpdationConfig,
 * inside a form with save, cancel, cache-clearing and information buttons. execUpdateParsDialog
 * creates the form and loads the settings into the frame. It shows the cache and information
 * buttons only when full is set, syncs the controls with chckbxs1ChekBoxClick, and then shows the
 * form modally. Saving runs btn1Click, then validateAndSave, then save, then config.write. A
 * failure resets the modal result so the dialog stays open, and failureText turns the recorded
 * write failure into the message shown.
 */
#include "update/UpdateParsDlg.h"

#include "dialogs/MessageView.h"
#include "views/KeyViewFrmEx.h"
#include "components/FormsTranslation.h"
#include "platform/core/config/CfgMacros.h"
#include "platform/framework/Dialogs.h"
#include "platform/runtime/Translation.h"
#include "requests/UserParmsRules.h"
#include "update/UpdateCache.h"

namespace {

// The value execUpdateParsDialog returns when the dialog is closed without saving.
constexpr uint32_t kClosed = 1001;

// Owner and parent may differ: the proxy controls are owned by the frame but placed inside grp1.
template <class T>
T* make(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width, int height) {
    auto* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    return c;
}

// The fixed 110×26 size leaves room for the two-line captions split by \r\n.
TLabel* label(TComponent* owner, TWinControl* parent, const char* name, const char* caption, int left, int top) {
    auto* l = make<TLabel>(owner, parent, name, left, top, 110, 26);
    l->SetCaption(caption);
    return l;
}

// Keeps up to 20 entries with 3 rows visible. The history is saved under a current-user registry
// key with the control's own name as the value name, so chedt1 and chedt2 keep separate histories.
TCompoundHistoryEdit* historyEdit(TComponent* owner, TWinControl* parent, const char* name, int left, int top,
                                  int width) {
    auto* e = make<TCompoundHistoryEdit>(owner, parent, name, left, top, width, 21);
    e->SetMaxHistCount(20);
    e->SetRowsVisible(3);
    e->RegInfo()->SetRootKey(hkCURRENT_USER);
    e->RegInfo()->SetKey("Software\\Zoren\\Updates");
    e->RegInfo()->SetValueName(name);
    e->SetSaveHistory(true);
    return e;
}

// Trims by passing the text through TCString.
String trimmed(const String& s) { return TCString(s).trim().str(); }

}  // namespace

IMPLEMENT_CLASS(TEditUpdateParsFrm, TFrame) {}

TEditUpdateParsFrm::TEditUpdateParsFrm(TComponent* AOwner) : TFrame(AOwner) {
    SetName("EditUpdateParsFrm");
    SetBounds(0, 0, 448, 297);
    // The item order matters: chckbxs1ChekBoxClick reaches the second item, "by command", as
    // button index 1.
    chckbxs1 = make<TCheckBoxes>(this, this, "chckbxs1", 10, 6, 415, 55);
    chckbxs1->SetCaption("Проверка обновлений");
    chckbxs1->Items()->Add("При старте программы");
    chckbxs1->Items()->Add("По команде оператора");
    chckbxs1->OnChekBoxClick = [this](TCheckBox* box, unsigned flag) { chckbxs1ChekBoxClick(box, flag); };

    lbl1 = label(this, this, "lbl1", "Адрес сервера\r\nобновлений", 10, 70);
    chedt1 = historyEdit(this, this, "chedt1", 130, 73, 297);
    lbl2 = label(this, this, "lbl2", "Периодичность\r\nпроверки", 10, 109);
    edt1 = make<TEdit>(this, this, "edt1", 130, 112, 121, 21);
    edt1->SetText("0");
    // save reads the period from ud1's position, not from edt1's text. The up-down limits it to
    // 0..3650 days.
    ud1 = make<TUpDown>(this, this, "ud1", 251, 112, 17, 21);
    ud1->SetMax(3650);
    ud1->SetAssociate(edt1);
    lbl3 = label(this, this, "lbl3", "дней", 275, 115);

    grp1 = make<TGroupBox>(this, this, "grp1", 10, 139, 425, 135);
    grp1->SetCaption("Параметры прокси сервера");
    lbl4 = label(this, grp1, "lbl4", "Адрес", 10, 25);
    chedt2 = historyEdit(this, grp1, "chedt2", 120, 22, 121);
    lbl5 = label(this, grp1, "lbl5", "Имя пользователя", 10, 62);
    edt2 = make<TEdit>(this, grp1, "edt2", 120, 59, 121, 21);
    lbl6 = label(this, grp1, "lbl6", "Пароль", 10, 97);
    edt3 = make<TPasswordEdit>(this, grp1, "edt3", 120, 94, 121, 21);
    edt3->SetMaxLength(kProxyPasswordMax);
}

// Copies the stored settings into the controls. It always returns true, so the 0 result of
// execUpdateParsDialog is never reached from here.
bool TEditUpdateParsFrm::load() {
    config.read();
    chckbxs1->SetChecked(config.updationMode);
    ud1->SetPosition(config.checkPeriod);
    chedt1->setTextValue(config.href.str());
    chedt2->setTextValue(config.proxy.str());
    edt2->SetText(config.proxyUser.str());
    edt3->SetSecret(config.proxyPassword);
    // A stored password that no longer opens is asked for again, not
    // silently saved over as empty.
    if (config.proxyPasswordLost)
        messageDlg(TCFString(zrnTranslateString("Сохранённый пароль прокси-сервера не удалось прочитать: файл ключа "
                                                "\"%s\" отсутствует, повреждён или заменён. Введите пароль заново.")
                                 .c_str(),
                             updatesSecretFileName().c_str())
                       .str(),
                   mtWarning, mbSet(mbOK));
    return true;
}

// The parameters are unused, so execUpdateParsDialog calls this with nullptr and 0. Example: if
// only the "at start" bit is set, the "by command" box gets checked. The local bits keep the old
// value, but it is already non-zero, so "on" is unaffected. The grey colour is applied to chedt2,
// edt2 and edt3 separately, although disabling grp1 covers them.
void TEditUpdateParsFrm::chckbxs1ChekBoxClick(TCheckBox*, unsigned) {
    const uint32_t bits = chckbxs1->GetChecked();
    if ((bits & UPD_CHECK_AT_START) && !(bits & UPD_CHECK_BY_COMMAND)) {
        if (TCheckBox* byCommand = chckbxs1->GetButtons(1)) byCommand->SetChecked(true);
    }
    const bool on = bits != 0;
    for (TControl* c : std::initializer_list<TControl*>{lbl1, lbl2, chedt1, edt1, ud1, lbl3, grp1}) c->SetEnabled(on);
    const TColor color = on ? clWindow : clBtnFace;
    chedt1->setColor(color);
    chedt2->setColor(color);
    for (TEdit* e : std::initializer_list<TEdit*>{edt1, edt2, edt3}) e->SetColor(color);
}

// Control text is trimmed before storing. The password is trimmed by userparms::trimmedPassword
// and copied without going through a plain String. If config.write fails, the cause stays in
// failure_ for failureText.
bool TEditUpdateParsFrm::save() {
    config.updationMode = chckbxs1->GetChecked();
    config.checkPeriod = ud1->Position();
    config.href = trimmed(chedt1->GetText());
    config.proxy = trimmed(chedt2->GetText());
    config.proxyUser = trimmed(edt2->GetText());
    const TCSecretString typed = edt3->Secret();
    const std::string_view password = userparms::trimmedPassword({typed.c_str(), typed.length()});
    config.proxyPassword.assign(password.data(), password.size());
    return config.write(&failure_);
}

// The address is required only while chedt1 is enabled, that is while some check box is set. If
// the frame sits on a tab sheet, that page is brought forward first so the focused field is
// visible.
bool TEditUpdateParsFrm::validateAndSave() {
    if (chedt1->Enabled() && trimmed(chedt1->GetText()).empty()) {
        if (auto* sheet = dynamic_cast<TTabSheet*>(Parent()))
            if (sheet->PageControl()) sheet->PageControl()->SetActivePage(sheet);
        if (TCustomForm* f = ParentForm()) f->SetActiveControl(chedt1);
        messageDlg(zrnTranslateString("Данное поле необходимо заполнить!"), mtError, mbSet(mbOK));
        return false;
    }
    if (!save()) {
        messageDlg(failureText(failure_).str(), mtError, mbSet(mbOK));
        return false;
    }
    return true;
}

// The checks go in order. A refused key file with no owner means a link. A refused key file with
// an owner means another user's key. A reason means a write this user may not do. An owner alone
// comes from config.write's ERROR_INVALID_OWNER branch. Anything else gets the generic message.
TCString TEditUpdateParsFrm::failureText(const TCUpdationWriteFailure& failure) {
    const char* file = failure.file.c_str();
    const char* owner = failure.owner.c_str();
    // No advice here may lose a stored secret: another user's file is never
    // to be removed, only saved as that user; a link was never a key.
    if (failure.keyFileRefused && failure.owner.isEmpty())
        return TCFString(zrnTranslateString("Не удалось сохранить настройки: на месте файла ключа \"%s\" находится "
                                            "ссылка. Удалите ссылку \"%s\" и сохраните настройки ещё раз.")
                             .c_str(),
                         file, file);
    if (failure.keyFileRefused)
        return TCFString(zrnTranslateString("Не удалось сохранить настройки: файл ключа \"%s\" принадлежит "
                                            "пользователю %s. Сохраните настройки от имени этого пользователя.")
                             .c_str(),
                         file, owner);
    if (!failure.reason.isEmpty())
        return TCFString(
            zrnTranslateString("Не удалось сохранить настройки в файле \"%s\" (владелец — %s): %s!").c_str(), file,
            owner, failure.reason.c_str());
    if (!failure.owner.isEmpty())
        return TCFString(zrnTranslateString("Не удалось сохранить настройки: файл \"%s\" хранит учётную запись "
                                            "прокси-сервера и принадлежит пользователю %s, а оставить его доступным "
                                            "только владельцу при записи может лишь сам владелец или root. "
                                            "Сохраните настройки от имени пользователя %s.")
                             .c_str(),
                         file, owner, owner);
    return TCFString(zrnTranslateString("Не удалось сохранить настройки в файле \"%s\"!").c_str(), file);
}

IMPLEMENT_CLASS(TCUpdateParsDlg, TForm) {}

// The buttons are anchored to the top right at x=455. The frame is created after them, and
// translateComponentProperties then translates the captions of the whole form.
TCUpdateParsDlg::TCUpdateParsDlg(TComponent* AOwner) : TForm(AOwner) {
    SetName("CUpdateParsDlg");
    SetCaption("Параметры обновления программы");
    SetBorderStyle(bsDialog);
    SetPosition(poMainFormCenter);
    SetClientWidth(554);
    SetClientHeight(260);
    Font()->SetName("Tahoma");
    Font()->SetSize(8);
    auto button = [this](const char* name, const char* caption, int top) {
        auto* b = make<TButton>(this, this, name, 455, top, 84, 25);
        b->SetCaption(caption);
        b->SetAnchors(akSet(akTop) | akSet(akRight));
        return b;
    };
    btn1 = button("btn1", "Сохранить", 17);
    btn1->SetDefault(true);
    btn1->SetModalResult(mrOk);
    btn1->OnClick = [this](TObject* s) { btn1Click(s); };
    btn2 = button("btn2", "Отменить", 54);
    btn2->SetCancel(true);
    btn2->SetModalResult(mrCancel);
    btn3 = button("btn3", "Очистить кеш", 104);
    btn3->OnClick = [this](TObject* s) { btn3Click(s); };
    btn4 = button("btn4", "Информация", 141);
    btn4->OnClick = [this](TObject* s) { btn4Click(s); };
    frame = new TEditUpdateParsFrm(this);
    frame->SetParent(this);
    translateComponentProperties(this);
}

void TCUpdateParsDlg::btn1Click(TObject*) {
    // Resetting to mrNone cancels the close that btn1's mrOk would otherwise cause, so the
    // operator can correct the input.
    if (!frame->validateAndSave()) SetModalResult(mrNone);
}

void TCUpdateParsDlg::btn3Click(TObject*) {
    // A clean-up that went through says nothing; one that left files says so.
    int remaining = 0;
    // Nothing is shown when cleaning succeeded or left no files behind.
    if (cleanUpdateCache(&remaining) || remaining == 0) return;
    messageDlg(TCFString(zrnTranslateString("Папка обновлений \"%s\" очищена не полностью: не удалено файлов: %d. "
                                            "Подробности в протоколе.")
                             .c_str(),
                         getCFGMacroValue("$UPDATES$").c_str(), remaining)
                   .str(),
               mtError, mbSet(mbOK));
}

void TCUpdateParsDlg::btn4Click(TObject*) {
    TCString page;
    // The page is filled by updateInfoHtml before it is viewed.
    updateInfoHtml(page);
    viewHtmlText(page.c_str(), false, zrnTranslateString("Информация об обновлении программы").c_str(), "");
}

uint32_t execUpdateParsDialog(bool full) {
    auto* dlg = CreateComponent<TCUpdateParsDlg>(Application->MainForm());
    uint32_t result = kClosed;
    if (!dlg->load()) {
        // The dialog is freed on every path, including this early return.
        dlg->Free();
        return 0;
    }
    // Some controls are for the full dialog only.
    dlg->btn3->SetVisible(full);
    dlg->btn4->SetVisible(full);
    // Brings the enabled state and colours in line with the loaded check bits before the dialog is
    // shown.
    dlg->frame->chckbxs1ChekBoxClick(nullptr, 0);
    // On save the result is the check bits. For example, both boxes checked gives
    // UPD_CHECK_AT_START | UPD_CHECK_BY_COMMAND, and no boxes checked gives 0.
    if (dlg->ShowModal() == mrOk) result = dlg->frame->chckbxs1->GetChecked();
    dlg->Free();
    return result;
}
