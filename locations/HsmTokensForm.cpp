/*
 * Dialogs and the main form for choosing, adding, initialising, unlocking and removing the HSM
 * tokens kept in the shared TCHSMTokens list. chooseHsmToken builds THSMTokensForm over that list,
 * and each list view item points at a descriptor in it, so add and delete change both together.
 * Adding or initialising runs checkTokenKeys, then THsmTokenPropsDlg for the label and
 * administrator password; it then takes the token's exclusive lock, initialises the token, sets
 * the starting user PIN and saves the list. Unlocking asks THsmTokenUnlockDlg for the
 * administrator and new owner passwords and sets the user PIN under the same lock.
 */
#include "locations/HsmTokensForm.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "dialogs/AppServices.h"
#include "locations/DeviceListUnit.h"
#include "dialogs/DialogLayout.h"
#include "dialogs/MessageView.h"
#include "dialogs/PasswordDialogs.h"
#include "components/FormsTranslation.h"
#include "platform/core/config/CfgMacros.h"
#include "platform/framework/Graphics.h"
#include "platform/core/container/ContainerCodes.h"
#include "platform/p11/P11Storage.h"
#include "platform/p11/TokenLock.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Messages.h"
#include "platform/runtime/Passwords.h"
#include "platform/runtime/TCStringList.h"
#include "platform/runtime/TimeUtils.h"
#include "platform/runtime/Translation.h"
#include "views/ReadableColors.h"

namespace {
// Returned when the user declines or a rule stops the work; callers test for it to skip the
// generic error box, since any reason has already been shown.
constexpr KResult kCancelled = 0xC0800024;
constexpr CK_FLAGS kUserPinLocked = CKF_USER_PIN_LOCKED;
constexpr int kButtonWidth = 132, kButtonHeight = 25, kGap = 8;

// A token's label holds 32 bytes: a name is kept to the characters that fit,
// so the name shown is the one the token shows, and two names differ on it.
constexpr size_t kLabelBytes = 32;
// Keeps whole characters within 32 bytes: e.g. a name of 20 two-byte Cyrillic letters (40 bytes)
// keeps its first 16.
TCString tokenLabelPart(const std::string& name) {
    return TCString(name.substr(0, zrx_utf8::cutBytes(name, kLabelBytes)));
}

void showError(const TCString& text) { messageDlg(text, mtError, mbSet(mbOK)); }

TButton* actionButton(TComponent* owner, TWinControl* parent, const char* name, TAction* action, int top) {
    // The button sits at the panel's left gap with the fixed size; its caption, enabling and click
    // all come from the action.
    auto* b = placeControl<TButton>(owner, parent, name, kGap, top, kButtonWidth, kButtonHeight);
    b->SetAction(action);
    return b;
}

TPasswordEdit* passwordRow(TForm* form, const char* name, TLabel*& label, const char* labelName, const char* caption,
                           int top) {
    // The label sits 3 pixels lower so it lines up with the edit's text, and its accelerator
    // focuses the edit.
    label = placeLabel(form, form, labelName, caption, 52, top + 3);
    label->SetWidth(166);
    auto* e = placeControl<TPasswordEdit>(form, form, name, 220, top, 164, 21);
    label->SetFocusControl(e);
    return e;
}

TPanel* layoutIndicator(TForm* form, int top) {
    // Stands beside the given password row; the dialog's timer refreshes it through
    // showKeyboardLayout.
    auto* p = placeControl<TPanel>(form, form, "pnl3", 390, top, 44, 21);
    p->SetCaption("УКР");
    p->Font()->SetStyle(fsSet(fsBold));
    return p;
}

// The two password dialogs end alike: "Выполнить", enabled once what is typed
// agrees, "Отменить", and the timer that keeps the keyboard layout shown.
void placeRunAndCancel(TForm* form, TButton*& ok, TButton*& cancel, TTimer*& layoutTimer) {
    // mrOk on the run button lets the OK click handlers keep the dialog open by setting
    // ModalResult back to mrNone.
    ok = placeButton(form, form, "OKBtn", "Выполнить", 254, 138, 88, mrOk);
    ok->SetDefault(true);
    // Starts disabled; the password edits' OnChange handler enables it.
    ok->SetEnabled(false);
    cancel = placeButton(form, form, "CancelBtn", "Отменить", 346, 138, 88, mrCancel);
    cancel->SetCancel(true);
    layoutTimer = new TTimer(form);
    layoutTimer->SetName("tmr1");
    layoutTimer->SetInterval(200);
}

// The critical-token mark: a red disc with a white bar.
void drawCriticalMark(TImageList* list) {
    TBitmap mark;
    mark.SetPixelFormat(pf24bit);
    mark.SetSize(16, 16);
    TCanvas* c = mark.Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(TRect{0, 0, 16, 16});
    c->Brush()->SetColor(clRed);
    c->Pen()->SetColor(clMaroon);
    c->Ellipse(1, 1, 15, 15);
    c->Brush()->SetColor(clWhite);
    c->FillRect(TRect{4, 7, 12, 9});
    // White is the mask colour, so the corners outside the disc are transparent; this is image 0
    // of the list, which fillItem uses.
    list->AddMasked(&mark, clWhite);
}
}  // namespace

// ---- THsmTokenPropsDlg

IMPLEMENT_CLASS(THsmTokenPropsDlg, TForm) {}

THsmTokenPropsDlg::THsmTokenPropsDlg(TComponent* AOwner) : TForm(AOwner) {
    SetName("HsmTokenPropsDlg");
    SetCaption("Инициализация HSM-токена");
    SetBorderStyle(bsDialog);
    SetPosition(poMainFormCenter);
    SetKeyPreview(true);
    SetClientWidth(442);
    SetClientHeight(176);
    img1 = placeControl<TIconImage>(this, this, "img1", 10, 12, 32, 32);
    img1->SetKind(ikQuestion);
    lblName = placeLabel(this, this, "lblName", "Название слота", 52, 15);
    lblName->SetWidth(166);
    chedt1 = placeControl<TCompoundHistoryEdit>(this, this, "chedt1", 220, 12, 214, 21);
    chedt1->RegInfo()->SetRootKey(hkCURRENT_USER);
    chedt1->RegInfo()->SetKey("Software\\Zoren\\HsmTokenPropsDlg");
    chedt1->RegInfo()->SetValueName("chedt1");
    // The slot-name field remembers up to 20 earlier entries in the current user's registry.
    chedt1->SetMaxHistCount(20);
    chedt1->SetRowsVisible(3);
    chedt1->SetSaveHistory(true);
    lblToken = placeLabel(this, this, "lblToken", "Имя носителя", 52, 43);
    lblToken->SetWidth(166);
    edt3 = placeControl<TEdit>(this, this, "edt3", 220, 40, 214, 21);
    // The token name is shown for reference only and cannot be edited.
    edt3->SetReadOnly(true);
    edt3->SetColor(clBtnFace);
    edt1 = passwordRow(this, "edt1", lblPassword, "lblPassword", "Пароль администратора", 68);
    edt2 = passwordRow(this, "edt2", lblConfirm, "lblConfirm", "Подтверждение", 96);
    pnl3 = layoutIndicator(this, 68);
    placeRunAndCancel(this, OKBtn, CancelBtn, tmr1);

    OKBtn->OnClick = [this](TObject* s) { OKBtnClick(s); };
    // Cut as it is typed (or put there): never more than the label holds.
    chedt1->OnChange = [this](TObject*) {
        const String typed = chedt1->GetText();
        const TCString kept = tokenLabelPart(typed);
        // The text is reset only when cutting shortened it, so ordinary typing is left alone.
        if (kept.length() < typed.size()) chedt1->SetText(kept.str());
    };
    edt1->OnChange = [this](TObject* s) { edt1Change(s); };
    // Both password edits share one handler, so the OK button follows whichever of them changes.
    edt2->OnChange = [this](TObject* s) { edt1Change(s); };
    tmr1->OnTimer = [this](TObject* s) { tmr1Timer(s); };
    OnKeyDown = [this](TObject* s, uint16_t& k, TShiftState sh) { FormKeyDown(s, k, sh); };
    // Called once so the layout shows before the first tick.
    tmr1Timer(tmr1);
}

void THsmTokenPropsDlg::OKBtnClick(TObject*) {
    // Runs before the dialog closes; clicks that did not set mrOk are ignored, and every rejection
    // below sets mrNone to keep the dialog open for correction.
    if (ModalResult() != mrOk) return;
    const TCString name = TCString(chedt1->GetText()).trim();
    if (name.isEmpty()) {
        showError(tr("Заполните поле 'Название слота'"));
        SetModalResult(mrNone);
        return;
    }
    // Nothing reaches the token without an administrator password.
    if (edt1->Secret().empty() || !(edt1->Secret() == edt2->Secret().c_str())) {
        showError(tr("Введите и подтвердите пароль администратора HSM-токена!"));
        SetModalResult(mrNone);
        return;
    }
    // descriptor is the copy tokenPropsDialog passes, whose ownerList assignAll carried over; a
    // name taken by another slot is refused, while the descriptor's own slot may keep its name
    // when it is initialised again.
    if (descriptor && descriptor->ownerList) {
        const TCHSMTokenDescriptor* other = descriptor->ownerList->findByNick(name.c_str());
        if (other && other->slot != descriptor->slot) {
            showError(TCFString(tr("Слот с названием '%s' уже присутствует в списке!").c_str(), name.c_str()));
            SetModalResult(mrNone);
        }
    }
}

void THsmTokenPropsDlg::edt1Change(TObject*) {
    const TCSecretString a = edt1->Secret(), b = edt2->Secret();
    // OK is enabled only when a non-empty password equals its confirmation.
    OKBtn->SetEnabled(!a.empty() && a == b.c_str());
}

void THsmTokenPropsDlg::FormKeyDown(TObject*, uint16_t& Key, TShiftState Shift) {
    if (Key != '1') return;
    // When testerPasswordFor maps the '1' key and shift state to a password for this dialog kind,
    // both fields are filled; Key is cleared so the digit is not typed.
    if (const char* password = testerPasswordFor(tdTokenDialog, Key, Shift)) {
        edt1->SetText(password);
        edt2->SetText(password);
        Key = 0;
    }
}

void THsmTokenPropsDlg::tmr1Timer(TObject*) { showKeyboardLayout(pnl3); }

// ---- THsmTokenUnlockDlg

IMPLEMENT_CLASS(THsmTokenUnlockDlg, TForm) {}

THsmTokenUnlockDlg::THsmTokenUnlockDlg(TComponent* AOwner) : TForm(AOwner) {
    SetName("HsmTokenUnlockDlg");
    SetCaption("Разблокирование HSM-токена");
    SetBorderStyle(bsDialog);
    SetPosition(poMainFormCenter);
    SetKeyPreview(true);
    SetClientWidth(442);
    SetClientHeight(176);
    img1 = placeControl<TIconImage>(this, this, "img1", 10, 12, 32, 32);
    img1->SetKind(ikQuestion);
    txt1 = placeControl<TStaticText>(this, this, "txt1", 52, 10, 382, 21);
    txt1->SetAlignment(taCenter);
    edt3 = passwordRow(this, "edt3", lblAdmin, "lblAdmin", "Пароль администратора", 40);
    edt1 = passwordRow(this, "edt1", lblNew, "lblNew", "Новый пароль владельца", 68);
    edt2 = passwordRow(this, "edt2", lblConfirm, "lblConfirm", "Подтверждение", 96);
    // This indicator sits beside the administrator row, the first password field here.
    pnl3 = layoutIndicator(this, 40);
    placeRunAndCancel(this, OKBtn, CancelBtn, tmr1);

    OKBtn->OnClick = [this](TObject* s) { OKBtnClick(s); };
    // All three edits feed one check, since OK also needs the administrator password.
    for (TPasswordEdit* e : {edt1, edt2, edt3}) e->OnChange = [this](TObject* s) { edt1Change(s); };
    tmr1->OnTimer = [this](TObject* s) { tmr1Timer(s); };
    OnKeyDown = [this](TObject* s, uint16_t& k, TShiftState sh) { FormKeyDown(s, k, sh); };
    // A maximum of 0 or less means no cap; only the two new-password fields are capped, not the
    // administrator's.
    getPassMinMax(&FMinLength, &FMaxLength);
    if (FMaxLength > 0)
        for (TPasswordEdit* e : {edt1, edt2}) e->SetMaxLength(FMaxLength);
    tmr1Timer(tmr1);
}

// Widens the dialog when the title is wider than the space right of its left edge, and moves the
// buttons by the same amount. Example: client 442, left 52, width 400 gives area 382 and growth
// 18, so the client becomes 460 with no centring shift; a width of 300 gives no growth and a shift
// of (442-52-8-300)/2 = 41.
void THsmTokenUnlockDlg::fitTitle() {
    constexpr int kRightMargin = 8;
    const int area = ClientWidth() - txt1->Left() - kRightMargin;
    if (txt1->Width() > area) {
        const int grow = txt1->Width() - area;
        SetClientWidth(ClientWidth() + grow);
        for (TButton* b : {OKBtn, CancelBtn}) b->SetLeft(b->Left() + grow);
    }
    // Centred over the fields, as the title stands.
    txt1->SetLeft(txt1->Left() + std::max(0, ClientWidth() - txt1->Left() - kRightMargin - txt1->Width()) / 2);
}

void THsmTokenUnlockDlg::OKBtnClick(TObject*) {
    // Empty fields or differing new passwords keep the dialog open without a message, since OK is
    // normally disabled then; a length outside the policy is reported.
    if (ModalResult() != mrOk) return;
    const TCSecretString admin = edt3->Secret(), fresh = edt1->Secret(), confirm = edt2->Secret();
    // Length is counted in characters: e.g. with limits 6..16, 'пароль' counts 6 although it takes
    // 12 bytes.
    const int length = int(TCString(fresh.c_str()).charCount());
    if (admin.empty() || fresh.empty() || !(fresh == confirm.c_str())) {
        SetModalResult(mrNone);
        return;
    }
    // The new user PIN keeps the password policy.
    if (length < FMinLength || (FMaxLength > 0 && length > FMaxLength)) {
        showError(TCFString(tr("Длина нового пароля владельца должна быть от %d до %d символов!").c_str(), FMinLength,
                            FMaxLength));
        SetModalResult(mrNone);
    }
}

void THsmTokenUnlockDlg::edt1Change(TObject*) {
    const TCSecretString a = edt1->Secret(), b = edt2->Secret();
    // Also requires a non-empty administrator password.
    OKBtn->SetEnabled(!a.empty() && a == b.c_str() && !edt3->Secret().empty());
}

void THsmTokenUnlockDlg::FormKeyDown(TObject*, uint16_t& Key, TShiftState Shift) {
    const char* password = testerPasswordFor(tdTokenDialog, Key, Shift);
    if (!password) return;
    // The '1' key fills the new password pair; any other key that testerPasswordFor maps fills the
    // administrator field.
    if (Key == '1') {
        edt1->SetText(password);
        edt2->SetText(password);
    } else {
        edt3->SetText(password);
    }
    Key = 0;
}

void THsmTokenUnlockDlg::tmr1Timer(TObject*) { showKeyboardLayout(pnl3); }

bool askUnlock(TCHSMTokenDescriptor* d, TCSecretString& adminPassword, TCSecretString& newPassword) {
    // Returns true with both secrets only on mrOk; the result callback copies them out before
    // ShowModalAndFree frees the dialog.
    auto* dlg = CreateComponent<THsmTokenUnlockDlg>(activeOrMainForm());
    dlg->descriptor = d;
    dlg->txt1->SetCaption(
        TCFString(tr("Разблокирование пароля HSM-токена '%s',id:%X").c_str(), d->nick, unsigned(d->slot)).str());
    translateComponentProperties(dlg);
    // Runs after translation, so it measures the translated caption.
    dlg->fitTitle();
    bool ok = false;
    ShowModalAndFree(
        dlg, [dlg] { placeDialogOnScreen(dlg); },
        [&](int result) {
            if (result != mrOk) return;
            ok = true;
            adminPassword = dlg->edt3->Secret();
            newPassword = dlg->edt1->Secret();
        });
    return ok;
}

// ---- checkTokenKeys

KResult checkTokenKeys(TCHSMTokenDescriptor* d) {
    // A token not initialised yet holds nothing to lose.
    TCP11Slot slot;
    // A failed open or missing token info falls through to the key check instead of passing.
    if (!isFailure(slot.initSlot(d->mediaType, d->slot)) && slot.getTokenInfo() && !slot.tokenInitialized()) return 0;
    TCString keyText;
    // P11_TOKEN_HOLDS_KEYS means keys are present, with keyText filled to identify them; any other
    // success means the token is empty.
    const KResult rc = isTokenEmpty(d->tokenName, &keyText);
    if (!isFailure(rc) && rc != P11_TOKEN_HOLDS_KEYS) return 0;
    if (isFailure(rc)) {
        showError(TCFString(tr("Контроль наличия ключей  на HSM-токене '%s': %s!").c_str(), d->tokenName,
                            KRTL_GetTextMessage(rc).c_str()));
        return rc;
    }
    // With the onlyEmptyTokens setting 'yes' (in any case), a token that holds keys is refused
    // outright.
    if (getCFGMacroValue("onlyEmptyTokens").toLower() == "yes") {
        showError(TCFString(
            tr("Выбранный HSM-токен %s уже содержит ключи, сгенерированые другой программой/системой! ").c_str(),
            d->tokenName));
        return kCancelled;
    }
    TCString kind, profile;
    // 0 means a current certificate matches the keys and the user is asked; 1 means current keys
    // that block initialising; other values fall through to the critical check and the final
    // question.
    int found = findTokenCertificate(keyText.c_str(), kind, profile);
    // Without a certificate database nothing is known of the keys.
    if (found == 0 && kind.isEmpty() && profile.isEmpty()) found = -1;
    if (found == 0) {
        const TCString q =
            TCFString(tr("Программа обнаружила действующий сертификат  %s '%s', который соответсвует найденным ключам "
                         "HSM-токена '%s'. Инициализация данного носителя приведет к потере соответствующих личных "
                         "ключей. Выполнить инициализацию все равно?")
                          .c_str(),
                      profile.c_str(), kind.c_str(), d->tokenName);
        // Only an explicit Yes returns 0; anything else cancels.
        return messageDlg(q, mtWarning, mbSet(mbYes, mbNo)) == mrYes ? 0 : kCancelled;
    }
    if (found == 1) {
        showError(TCFString(tr("HSM-токен '%s' содержит действующие ключи %s '%s', и на данном этапе не может быть "
                               "инициализирован!")
                                .c_str(),
                            d->tokenName, profile.c_str(), kind.c_str()));
        return kCancelled;
    }
    // Entries marked critical, shown with the red disc, are never initialised here.
    if (d->isCritical()) {
        showError(TCFString((tr("HSM-токен '%s' содержит действующие ключи, утеря которых критична для "
                                "функционрования системы") +
                             tr(", и на данном этапе не может быть инициализирован!"))
                                .c_str(),
                            d->tokenName));
        return kCancelled;
    }
    const TCString q = TCFString(tr("HSM-токен '%s' содержит ключи, которые были сгенерированы ранее, возможно в "
                                    "другой системе.\nВыполнить инициализацию токена(обнаруженные ключи будут "
                                    "утеряны)?")
                                     .c_str(),
                                 d->tokenName);
    return messageDlg(q, mtWarning, mbSet(mbYes, mbNo)) == mrYes ? 0 : kCancelled;
}

// ---- THSMTokensForm

namespace {
// The width the form is built at; fitColumnCaptions grows the form from this value.
constexpr int kDesignClientWidth = 760;
}  // namespace

IMPLEMENT_CLASS(THSMTokensForm, TForm) {}

THSMTokensForm::THSMTokensForm(TComponent* AOwner) : TForm(AOwner) {
    SetName("HSMTokensForm");
    SetCaption("Работа с HSM-токенами");
    SetPosition(poMainFormCenter);
    SetClientWidth(kDesignClientWidth);
    SetClientHeight(360);

    actlst1 = new TActionList(this);
    actlst1->SetName("actlst1");
    actOk = makeAction(actlst1, "actOk", "Выбрать", nullptr, [this](TObject* s) { actOkExecute(s); });
    actCancel = makeAction(actlst1, "actCancel", "Отменить", nullptr, [this](TObject* s) { actCancelExecute(s); });
    actAdd = makeAction(actlst1, "actAdd", "Добавить", nullptr, [this](TObject* s) { actAddExecute(s); });
    actDelete = makeAction(actlst1, "actDelete", "Удалить", nullptr, [this](TObject* s) { actDeleteExecute(s); });
    actList = makeAction(actlst1, "actList", "Список", nullptr, nullptr);
    actList->SetVisible(false);
    actInitialize = makeAction(actlst1, "actInitialize", "Инициализировать", nullptr,
                               [this](TObject* s) { actInitializeExecute(s); });
    actNew = makeAction(actlst1, "actNew", "Создать", nullptr, nullptr);
    actNew->SetVisible(false);
    actView = makeAction(actlst1, "actView", "Просмотреть", nullptr, [this](TObject* s) { actViewExecute(s); });
    actResetPin =
        makeAction(actlst1, "actResetPin", "Разблокировать", nullptr, [this](TObject* s) { actResetPinExecute(s); });
    actExport =
        makeAction(actlst1, "actExport", "Сформировать реестр", nullptr, [this](TObject* s) { actExportExecute(s); });
    actDelete->OnUpdate = [this](TObject* s) { actDeleteUpdate(s); };

    pm1 = new TPopupMenu(this);
    pm1->SetName("pm1");
    addActionItems(this, pm1->Items(), {actOk, nullptr, actAdd, actView, actInitialize, actDelete, nullptr, actExport});

    pnl1 = makeDialogPanel(this, "pnl1", alRight, kButtonWidth + 2 * kGap);
    spl1 = new TSplitter(this);
    spl1->SetName("spl1");
    spl1->SetParent(this);
    spl1->SetAlign(alRight);
    // The bottom panel fits two buttons and three gaps: 2*25+3*8 = 74.
    pnl2 = makeDialogPanel(this, "pnl2", alBottom, 2 * kButtonHeight + 3 * kGap);
    pnl2->SetParent(pnl1);
    btnOk = actionButton(this, pnl2, "btnOk", actOk, kGap);
    btnOk->SetDefault(true);
    btnCancel = actionButton(this, pnl2, "btnCancel", actCancel, 2 * kGap + kButtonHeight);
    btnCancel->SetCancel(true);
    pnl3 = makeDialogPanel(this, "pnl3", alClient, 0);
    pnl3->SetParent(pnl1);
    int top = kGap;
    // next returns the current top and advances it by one button and gap, giving 8, 41, 74, 107
    // and then 140.
    auto next = [&top] { return std::exchange(top, top + kButtonHeight + kGap); };
    btnAdd = actionButton(this, pnl3, "btnAdd", actAdd, next());
    // The button names do not follow their actions: btnChange runs actView, btnView runs
    // actInitialize and btnClear runs actDelete.
    btnChange = actionButton(this, pnl3, "btnChange", actView, next());
    btnView = actionButton(this, pnl3, "btnView", actInitialize, next());
    btnClear = actionButton(this, pnl3, "btnClear", actDelete, next());
    // Takes top without advancing it, so btnResetPin gets the same position, 140.
    btnClear1 = actionButton(this, pnl3, "btnClear1", actList, top);
    btnResetPin = actionButton(this, pnl3, "btnResetPin", actResetPin, next());

    il1 = new TImageList(this);
    il1->SetName("il1");
    drawCriticalMark(il1);

    alv1 = new TCAdvancedListView(this);
    alv1->SetName("alv1");
    alv1->SetParent(this);
    alv1->SetAlign(alClient);
    alv1->SetViewStyle(vsReport);
    alv1->SetGridLines(true);
    alv1->SetReadOnly(true);
    alv1->SetRowSelect(true);
    alv1->SetHideSelection(false);
    alv1->SetSmallImages(il1);
    alv1->SetPopupMenu(pm1);
    const std::pair<const char*, int> columns[] = {
        {"Имя носителя", 120}, {"Название", 250}, {"Серийный №", 120}, {"Дата модификации", 100}};
    for (const auto& [caption, width] : columns) {
        TListColumn* c = alv1->Columns()->Add();
        c->SetCaption(caption);
        c->SetWidth(width);
    }
    alv1->SetSortColumn(2);
    alv1->SetSortGrown(false);
    alv1->SetSearchInColumn(-1);
    alv1->OnDblClick = [this](TObject* s) { actOkExecute(s); };
    alv1->OnAdvancedCustomDrawItem = [this](TObject* s, TListItem* i, TCustomDrawState st, TCustomDrawStage sg,
                                            bool& dd) { alv1AdvancedCustomDrawItem(s, i, st, sg, dd); };
    // Every selection change re-runs the enabling rule.
    alv1->OnSelectItem = [this](TObject* s, TListItem*, bool) { actDeleteUpdate(s); };

    cmpstrg1 = new TCCompStorage(this);
    cmpstrg1->SetName("cmpstrg1");
    cmpstrg1->SetRegKey("Software\\Zoren\\ZrX509");
    // The form's position is stored through cmpstrg1.
    cmpstrg1->SetStorePosition(true);

    dlgSave1 = new TSaveDialog(this);
    dlgSave1->SetName("dlgSave1");
    dlgSave1->SetDefaultExt("txt");
    dlgSave1->SetFilter("Текстовые файлы|*.txt|Все файлы|*.*");
    dlgSave1->SetOptions(ofSet(ofHideReadOnly) | ofSet(ofNoChangeDir) | ofSet(ofEnableSizing));
    // Nothing is selected yet, so the single-row actions start disabled.
    actDeleteUpdate(this);
}

void THSMTokensForm::setList(TCHSMTokens* list) {
    // Each item's Data points at a descriptor in list, so the view and the list must change
    // together; BeginUpdate holds off repainting while all rows are rebuilt.
    tokens = list;
    alv1->Items()->BeginUpdate();
    alv1->Items()->Clear();
    for (int i = 0; list && i < list->count(); ++i) fillItem(alv1->Items()->Add(), list->at(i));
    alv1->Items()->EndUpdate();
    actDeleteUpdate(this);
}

void THSMTokensForm::fitColumnCaptions() {
    // Widens a column to fit its caption plus 16 pixels and never narrows one. Example: a
    // 130-pixel caption in a 120 column becomes 146, adding 26 to grown.
    constexpr int kHeaderPadding = 16;
    TCanvas canvas;
    // The measuring canvas uses the list view's font, so widths match what is drawn.
    canvas.Font()->Assign(alv1->Font());
    int grown = 0;
    for (int i = 0; i < alv1->Columns()->Count(); ++i) {
        TListColumn* c = alv1->Columns()->Items(i);
        const int width = std::max(c->Width(), canvas.TextWidth(c->Caption()) + kHeaderPadding);
        grown += width - c->Width();
        c->SetWidth(width);
    }
    // The window grows with its columns, from the width it was made with: a
    // width kept from the last time (which had grown already) is not grown
    // again, so the window keeps its size however often it opens.
    SetClientWidth(std::max(ClientWidth(), kDesignClientWidth + grown));
}

void THSMTokensForm::setManagementVisible(bool visible) {
    // Without management the form only picks a token; actOkExecute also asks about initialising
    // only when managementVisible() holds.
    pnl3->SetVisible(visible);
    for (TAction* a : {actAdd, actDelete, actInitialize}) a->SetVisible(visible);
}

void THSMTokensForm::fillItem(TListItem* item, TCHSMTokenDescriptor* d) {
    // Data keeps d so a selected row maps back to its descriptor; image 0 is the critical mark and
    // -1 shows none.
    item->SetCaption(d->tokenName);
    item->SubItems()->Clear();
    item->SubItems()->Add(d->nick);
    item->SubItems()->Add(d->serial);
    item->SubItems()->Add(dateTimeStr(d->modifyDate, false).str());
    item->SetImageIndex(d->isCritical() ? 0 : -1);
    item->SetData(d);
}

TCHSMTokenDescriptor* THSMTokensForm::selectedDescriptor() const {
    TListItem* item = alv1->Selected();
    return item ? static_cast<TCHSMTokenDescriptor*>(item->Data()) : nullptr;
}

TListItem* THSMTokensForm::itemOf(const TCHSMTokenDescriptor* d) const {
    for (int i = 0; i < alv1->Items()->Count(); ++i)
        if (alv1->Items()->Item(i)->Data() == d) return alv1->Items()->Item(i);
    return nullptr;
}

void THSMTokensForm::actDeleteUpdate(TObject*) {
    // These actions need exactly one selected row; add, cancel and export stay enabled.
    const bool one = alv1->SelCount() == 1;
    for (TAction* a : {actDelete, actInitialize, actView, actOk, actResetPin}) a->SetEnabled(one);
}

void THSMTokensForm::actCancelExecute(TObject*) { SetModalResult(mrCancel); }

void THSMTokensForm::actOkExecute(TObject*) {
    TCHSMTokenDescriptor* d = selectedDescriptor();
    if (!d) return;
    // A token not initialised in this form (lastInitialisedName differs) is offered initialisation
    // first. A Yes whose initialisation fails keeps the form open, while a No closes it with the
    // token as it is.
    if (managementVisible() && lastInitialisedName != d->tokenName) {
        const TCString q =
            TCFString(tr("Выполнить инициализацию носителя '%s' перед генерацией новых ключей?").c_str(), d->nick);
        if (messageDlg(q, mtConfirmation, mbSet(mbYes, mbNo)) == mrYes && !initialiseEntry(d)) return;
    }
    SetModalResult(mrOk);
}

void THSMTokensForm::actAddExecute(TObject*) {
    TCP11ActiveToken storage(P11_MEDIA_ACTIVE);
    const int all = 1;
    // P11_OPT_ALL_SLOTS set to 1 makes the directory list every slot.
    storage.option(P11_OPT_ALL_SLOTS, &all);
    TCP11Slots* slots = storage.directory();
    if (!slots) {
        showError(TCFString(tr("Ошибка чтения списка слотов HSM: %s!").c_str(), storage.message().c_str()));
        return;
    }
    // Slots no entry uses, with a serial number.
    TCStringList free;
    for (int i = 0; i < slots->count(); ++i) {
        TCP11Slot* s = slots->item(i);
        bool used = false;
        // A slot counts as used when any entry has its number, whatever that entry's media.
        for (int k = 0; tokens && k < tokens->count(); ++k) used = used || tokens->at(k)->slot == s->number();
        if (used || TCString(s->getSerial()).trim().isEmpty()) continue;
        // The slot pointer rides with its name, for chooseSlot to return.
        free.add(s->name(), s);
    }
    // Null means nothing was chosen.
    TCP11Slot* slot = chooseSlot(&free, false);
    if (!slot) return;
    TCHSMTokenDescriptor fresh;
    if (isFailure(fresh.fillFromSlot(slot))) {
        showError(TCFString(tr("Данные слота '%s' не могут быть внесены в список HSM-токенов!").c_str(), slot->name()));
        return;
    }
    fresh.ownerList = tokens;
    const size_t labelChars = defaultLabel.charCount();
    // A default label of 1..62 characters becomes the nick, cut to the label's 32 bytes; otherwise
    // the slot's own label stays.
    if (labelChars >= 1 && labelChars <= 62) fresh.setNick(tokenLabelPart(defaultLabel.str()).c_str());
    // Any refusal, cancel or failure in the key check or the initialisation leaves the list
    // unchanged.
    if (checkTokenKeys(&fresh) != 0 || !initialise(&fresh, slot)) return;
    // Recorded so actOkExecute does not offer to initialise this token again.
    lastInitialisedName = fresh.tokenName;
    defaultLabel.clear();
    TCHSMTokenDescriptor* entry = tokens->addNew();
    // assign copies only the token's data into the entry the list created.
    entry->assign(fresh);
    // Saved at once; a failed save is logged and the entry stays in memory and in the view.
    tokens->save(true);
    TListItem* item = alv1->Items()->Add();
    fillItem(item, entry);
    alv1->SetSelected(item);
    actDeleteUpdate(this);
}

void THSMTokensForm::actInitializeExecute(TObject*) {
    if (TCHSMTokenDescriptor* d = selectedDescriptor()) initialiseEntry(d);
}

bool THSMTokensForm::initialiseEntry(TCHSMTokenDescriptor* d) {
    if (checkTokenKeys(d) != 0) return false;
    // The old nick is kept so a failed or cancelled initialisation puts it back; a default label
    // replaces it for the attempt.
    const TCString savedNick = d->nick;
    if (!defaultLabel.isEmpty()) d->setNick(tokenLabelPart(defaultLabel.str()).c_str());
    TCP11Slot slot;
    const KResult opened = slot.initSlot(d->mediaType, d->slot);
    if (isFailure(opened) || !initialise(d, &slot)) {
        // Only an open failure is reported here; initialise reports its own failures.
        if (isFailure(opened))
            showError(
                TCFString(tr("%s: '%s!'").c_str(), tr("Ошибка открытия слота HSM-токена").c_str(), slot.message()));
        d->setNick(savedNick.c_str());
        return false;
    }
    lastInitialisedName = d->tokenName;
    // The row and the file both follow the descriptor's new label, serial and date.
    if (TListItem* item = itemOf(d)) fillItem(item, d);
    tokens->save(true);
    return true;
}

bool THSMTokensForm::initialise(TCHSMTokenDescriptor* d, TCP11Slot* slot) {
    TCString failure;
    const KResult rc = initialiseToken(d, slot, failure);
    // kCancelled passes silently; other failures show the failure text with the slot's message.
    if (rc == 0) return true;
    if (rc != kCancelled) showError(TCFString(tr("%s: '%s!'").c_str(), failure.c_str(), slot->message()));
    return false;
}

// The token's lock for a change made here (TokenLock.h): the other
// programs on the token stay out while it is set up. A slot whose token is
// not initialised yet is no one's.
KResult THSMTokensForm::holdTokenOf(TCP11Slot* slot, zrx::TCTokenLock& lock, TCString& failure) {
    if (!slot->tokenInitialized()) return 0;
    const KResult rc = lock.lock(slot->getTokenName(), zrx::TCTokenLock::Mode::exclusive);
    if (isFailure(rc)) {
        failure = tr("Ошибка подключения к HSM-токену");
        // The lock code's text, translated, becomes the slot's message, which callers show after
        // failure; a code without text leaves the message empty.
        const char* text = zrx::container::containerCodeText(rc);
        slot->setMessage(text ? tr(text).str() : std::string());
    }
    return rc;
}

KResult THSMTokensForm::initialiseToken(TCHSMTokenDescriptor* d, TCP11Slot* slot, TCString& failure) {
    TCSecretString admin;
    // The dialog runs before the lock is taken, so the token is not held while the user types.
    if (!tokenPropsDialog(this, d, admin)) return kCancelled;
    const char* startPin = getCTXDef_p();
    zrx::TCTokenLock lock;
    if (KResult rc = holdTokenOf(slot, lock, failure); isFailure(rc)) return rc;
    TCP11Token token;
    // Initialising with the administrator password sets the label to d's nick.
    if (KResult rc = token.initToken(slot, admin.c_str(), d->nick); isFailure(rc)) {
        failure = tr("Ошибка инициализации HSM-токена");
        return rc;
    }
    // Cached token info predates the initialisation and is dropped.
    slot->setInfoCached(false);
    KV_HLogFmtText(0, tr("Выполнена инициализация HSM-токена '%s', '%s'").c_str(), slot->getLabel(),
                   slot->getTokenName());
    // An administrator session then sets the starting user PIN from getCTXDef_p.
    KResult rc = token.startSession(slot, true);
    if (!isFailure(rc)) rc = token.login(admin.c_str(), true);
    if (isFailure(rc)) {
        failure = tr("Ошибка подключения к HSM-токену");
        return rc;
    }
    if (rc = token.setUserPin(startPin); isFailure(rc)) {
        failure = tr("Ошибка задания стартового пользовательского пароля к HSM-токену");
        return rc;
    }
    token.closeSession();
    slot->setInfoCached(false);
    // Token info is read again so fillFromSlot sees the new label.
    slot->getTokenInfo();
    d->fillFromSlot(slot);
    d->modifyDate = u_time();
    return 0;
}

bool THSMTokensForm::tokenPropsDialog(TComponent* owner, TCHSMTokenDescriptor* d, TCSecretString& adminPassword) {
    // Edits a copy so d changes only on success; the loop repeats until the name is free and valid
    // or the user cancels.
    TCHSMTokenDescriptor copy;
    copy.assignAll(*d);
    for (;;) {
        auto* dlg = CreateComponent<THsmTokenPropsDlg>(owner);
        dlg->descriptor = &copy;
        dlg->chedt1->SetText(copy.nick);
        dlg->edt3->SetText(copy.tokenName);
        translateComponentProperties(dlg);
        TCString name;
        const int result = ShowModalAndFree(
            dlg, [dlg] { placeDialogOnScreen(dlg); },
            [&](int r) {
                if (r != mrOk) return;
                // The name is cut to the label bytes and trimmed again, since the cut can leave
                // trailing spaces.
                name = tokenLabelPart(TCString(dlg->chedt1->GetText()).trim().str()).trim();
                // edt2 holds the confirmation, which OKBtnClick made equal to edt1.
                adminPassword = dlg->edt2->Secret();
            });
        if (result != mrOk) return false;
        bool taken = false;
        for (int i = 0; i < alv1->Items()->Count() && !taken; ++i) {
            const auto* other = static_cast<const TCHSMTokenDescriptor*>(alv1->Items()->Item(i)->Data());
            // Checks every row except d itself, case-insensitively.
            taken = other != d && TCString(other->nick).equalsIC(name.c_str());
        }
        if (taken) {
            showError(TCFString(tr("HSM-токен с именем '%s'  уже присутсвует в списке!").c_str(), name.c_str()));
            // The password is wiped before the dialog is shown again.
            adminPassword.wipe();
            continue;
        }
        if (isFailure(copy.setNick(name.c_str()))) {
            showError(TCFString(tr("Название '%s' не может быть внесено в список HSM-токенов!").c_str(), name.c_str()));
            adminPassword.wipe();
            continue;
        }
        d->assignAll(copy);
        return true;
    }
}

void THSMTokensForm::actResetPinExecute(TObject*) {
    if (TCHSMTokenDescriptor* d = selectedDescriptor()) unlockEntry(d);
}

bool THSMTokensForm::unlockEntry(TCHSMTokenDescriptor* d) {
    TCP11Slot slot;
    if (isFailure(slot.initSlot(d->mediaType, d->slot))) {
        showError(TCFString(tr("%s: '%s!'").c_str(), tr("Ошибка открытия слота HSM-токена").c_str(), slot.message()));
        return false;
    }
    const CK_TOKEN_INFO* info = slot.getTokenInfo();
    // Only a token whose user PIN is locked is handled; missing token info counts as not locked.
    if (!info || !(info->flags & kUserPinLocked)) {
        showError(TCFString(tr("HSM-токен '%s',id:%X, не был блокирован и не нуждается в сбросе пользовательского "
                               "пароля!")
                                .c_str(),
                            d->nick, unsigned(d->slot)));
        return false;
    }
    TCString failure;
    const KResult rc = resetUserPin(d, &slot, failure);
    if (rc == 0) {
        KV_HLogFmtText(0, tr("Выполнено успешно разблокирование HSM-токена '%s', id:%X").c_str(), d->nick,
                       unsigned(d->slot));
        return true;
    }
    if (rc != kCancelled) showError(TCFString(tr("%s: '%s!'").c_str(), failure.c_str(), slot.message()));
    return false;
}

KResult THSMTokensForm::resetUserPin(TCHSMTokenDescriptor* d, TCP11Slot* slot, TCString& failure) {
    TCSecretString admin, fresh;
    // Same lock and administrator session as initialiseToken, but the token is not reinitialised:
    // only the user PIN changes.
    if (!askUnlock(d, admin, fresh)) return kCancelled;
    zrx::TCTokenLock lock;
    if (KResult rc = holdTokenOf(slot, lock, failure); isFailure(rc)) return rc;
    TCP11Token token;
    KResult rc = token.startSession(slot, true);
    if (!isFailure(rc)) rc = token.login(admin.c_str(), true);
    if (isFailure(rc)) {
        failure = tr("Ошибка подключения к HSM-токену");
        return rc;
    }
    if (rc = token.setUserPin(fresh.c_str()); isFailure(rc)) {
        failure = tr("Ошибка задания пользовательского пароля к HSM-токену");
        return rc;
    }
    // modifyDate is set on d only.
    d->modifyDate = u_time();
    return 0;
}

void THSMTokensForm::actDeleteExecute(TObject*) {
    TCHSMTokenDescriptor* d = selectedDescriptor();
    if (!d) return;
    // The nick is copied because d is freed before the log line.
    const TCString nick = d->nick;
    const TCString q = TCFString(tr("Удалить HSM-токен '%s' из спика используемых ЦСК?").c_str(), nick.c_str());
    if (messageDlg(q, mtConfirmation, mbSet(mbYes, mbNo)) != mrYes) return;
    // The row goes first, so no row points at the freed descriptor.
    if (TListItem* item = itemOf(d)) alv1->Items()->Delete(item->Index());
    tokens->free(d);  // closes its session
    // The removal is logged only when the list file was saved.
    if (tokens->save(true))
        KV_HLogFmtText(0, tr("HSM-токен '%s' исключен из списка используемых ЦСК").c_str(), nick.c_str());
    actDeleteUpdate(this);
}

void THSMTokensForm::actViewExecute(TObject*) {
    if (TCHSMTokenDescriptor* d = selectedDescriptor()) showTokenCertificates(d->tokenName);
}

void THSMTokensForm::actExportExecute(TObject*) {
    // The filter is translated each time the export runs.
    dlgSave1->SetFilter(tr("Текстовые файлы|*.txt|Все файлы|*.*").str());
    if (!dlgSave1->Execute()) return;
    TCStringList lines;
    for (int i = 0; tokens && i < tokens->count(); ++i) {
        const TCHSMTokenDescriptor* d = tokens->at(i);
        // Slot is printed as int, so e.g. 4294967294 appears as -2.
        lines.add(TCString::format("name=%s; caption=%s; serial=%s; slot=%d", d->tokenName, d->nick, d->serial,
                                   int(d->slot)));
    }
    const TCString path = dlgSave1->FileName();
    // A nonzero writeToFile result is shown through rtlTextError.
    if (const int rc = lines.writeToFile(path.c_str()); rc != 0)
        showError(TCFString(tr("Ошибка записи реестра HSM-токенов в файл '%s': %s!").c_str(), path.c_str(),
                            rtlTextError(rc).c_str()));
}

void THSMTokensForm::alv1AdvancedCustomDrawItem(TObject*, TListItem*, TCustomDrawState State, TCustomDrawStage Stage,
                                                bool&) {
    // Only the pre-paint stage of selected items is recoloured; other items keep the default
    // colours.
    if (Stage != cdPrePaint || !(State & cdsSelected)) return;
    // The selection's fixed light colour takes dark text in every style.
    alv1->Canvas()->Brush()->SetColor(kFixedSelectionBackground);
    alv1->Canvas()->Font()->SetColor(kTextOnFixedBackground);
}

bool chooseHsmToken(TCString& location, bool writingKeys, const char* defaultLabel) {
    TCHSMTokens* list = getHSMTokens();
    // An empty list triggers reload, which fails only when no path is set; the form is then not
    // shown.
    if (list->count() == 0 && !list->reload(true)) return false;
    auto* form = CreateComponent<THSMTokensForm>(Application);
    form->setList(list);
    // writingKeys shows the management controls and enables the initialise question in
    // actOkExecute.
    form->setManagementVisible(writingKeys);
    form->defaultLabel = defaultLabel ? defaultLabel : "";
    translateComponentProperties(form);
    TCString chosen;
    ShowModalAndFree(
        form,
        [form] {
            // Columns are fitted to their translated captions before the form is placed on screen.
            form->fitColumnCaptions();
            placeDialogOnScreen(form);
        },
        [&](int result) {
            if (result != mrOk) return;
            // The location is '$:' followed by the token name, set only when a row is selected on
            // mrOk.
            if (TCHSMTokenDescriptor* d = form->selectedDescriptor()) chosen = TCString::format("$:%s", d->tokenName);
        });
    if (chosen.isEmpty()) return false;
    location = chosen;
    return true;
}
