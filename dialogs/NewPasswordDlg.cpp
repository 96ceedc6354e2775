/*
 * Asks for a new password twice and enforces the password policy. The constructor reads the
 * policy's minimum and maximum length. PasswordChange enables the save button only when the length
 * rule holds and both fields match, and FormCloseQuery runs the quality test when the dialog
 * closes with OK. FormKeyDown lets a configured tester shortcut fill both fields. execNewPassword
 * copies the password out in the OnClose handler, before the form is freed.
 */
#include "dialogs/NewPasswordDlg.h"

#include <algorithm>
#include <string_view>

#include "dialogs/DialogLayout.h"
#include "dialogs/MessageView.h"
#include "dialogs/PasswordDialogs.h"
#include "platform/runtime/Passwords.h"
#include "platform/runtime/TCString.h"
#include "platform/runtime/Translation.h"

namespace {
constexpr int kDefaultMaxLength = 31;
constexpr int kQualityLevel = 6;
}  // namespace

IMPLEMENT_CLASS(TMakePasswordForm, TForm) {}

TMakePasswordForm::TMakePasswordForm(TComponent* AOwner, const char* caption) : TForm(AOwner) {
    SetName("MakePasswordForm");
    SetCaption(caption && *caption ? caption : "Создание пароля");
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    SetKeyPreview(true);
    SetClientWidth(332);
    SetClientHeight(126);

    imgQuestion = placeControl<TIconImage>(this, this, "imgQuestion", 10, 12, 32, 32);
    imgQuestion->SetKind(ikQuestion);
    lblPassword = placeLabel(this, this, "lblPassword", "&Пароль ", 54, 15);
    lblConfirm = placeLabel(this, this, "lblConfirm", "По&дтверждение", 54, 47);
    PasswordEdit = placeControl<TPasswordEdit>(this, this, "PasswordEdit", 160, 12, 160, 21);
    PasswordConfirm = placeControl<TPasswordEdit>(this, this, "PasswordConfirm", 160, 44, 160, 21);
    lblPassword->SetFocusControl(PasswordEdit);
    lblConfirm->SetFocusControl(PasswordConfirm);
    for (TPasswordEdit* e : {PasswordEdit, PasswordConfirm}) {
        e->SetMaxLength(kDefaultMaxLength);
        e->OnChange = [this](TObject* s) { PasswordChange(s); };
    }
    lblLayout = placeLabel(this, this, "lblLayout", "Раскладка", 10, 80);
    lblKeyboard = placeLabel(this, this, "lblKeyboard", "клавиатуры", 10, 96);
    StaticText1 = placeControl<TStaticText>(this, this, "StaticText1", 90, 88, 40, 17);
    Button1 = placeButton(this, this, "Button1", "&Сохранить", 150, 88, 82, mrOk);
    Button1->SetDefault(true);
    Button2 = placeButton(this, this, "Button2", "&Отменить", 240, 88, 82, mrCancel);
    Button2->SetCancel(true);

    Timer1 = new TTimer(this);
    Timer1->SetName("Timer1");
    Timer1->SetInterval(200);
    Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
    OnCloseQuery = [this](TObject* s, bool& can) { FormCloseQuery(s, can); };
    OnKeyDown = [this](TObject* s, uint16_t& key, TShiftState shift) { FormKeyDown(s, key, shift); };

    showKeyboardLayout(StaticText1);
    int maxLength = 0;
    getPassMinMax(&FMinLength, &maxLength);
    // A policy maximum of 0 keeps the default limit of 31 characters.
    if (maxLength != 0)
        for (TPasswordEdit* e : {PasswordEdit, PasswordConfirm}) e->SetMaxLength(maxLength);
    // With no minimum, the two empty fields already match, so saving is allowed from the start.
    Button1->SetEnabled(FMinLength == 0);
}

void TMakePasswordForm::PasswordChange(TObject* Sender) {
    auto* edited = dynamic_cast<TPasswordEdit*>(Sender);
    if (!edited) edited = PasswordEdit;
    // The field that fired the change is measured, with the first field as fallback when the
    // sender is not a password edit. The button also needs both fields to match, so when it is
    // enabled either field has the measured length.
    const TCSecretString measured = edited->Secret();
    const TCSecretString password = PasswordEdit->Secret();
    const TCSecretString confirm = PasswordConfirm->Secret();
    // Length is counted in UTF-8 characters, not bytes, and a negative minimum counts as 0; e.g. a
    // minimum of 6 accepts a six-letter Cyrillic password of 12 bytes.
    const bool longEnough =
        zrx_utf8::charCount({measured.c_str(), measured.length()}) >= static_cast<size_t>(std::max(FMinLength, 0));
    const bool same =
        std::string_view(password.c_str(), password.length()) == std::string_view(confirm.c_str(), confirm.length());
    Button1->SetEnabled(longEnough && same);
}

void TMakePasswordForm::FormCloseQuery(TObject*, bool& CanClose) {
    // Every password goes through the quality test, the policy's test
    // password too: a weak password is weak whatever it is called.
    if (ModalResult() != mrOk || testPassword(PasswordEdit->Secret().c_str(), kQualityLevel)) return;
    messageBox(nullptr, "Пароль имеет плохое качество!", "Ошибка", 0x2010);
    SetActiveControl(PasswordEdit);
    // While the dialog stays open, focus goes back to the first field so the user can retype.
    CanClose = false;
}

void TMakePasswordForm::FormKeyDown(TObject*, uint16_t& Key, TShiftState Shift) {
    // This is null unless a tester source is set and Ctrl+Alt is held, so normal typing passes
    // through.
    const char* password = testerPasswordFor(Key, Shift);
    if (!password) return;
    PasswordEdit->SetText(password);
    PasswordConfirm->SetText(password);
    // After the fields are filled from code, PasswordChange updates the save button. Setting Key
    // to 0 keeps the keystroke from reaching the focused edit.
    PasswordChange(PasswordEdit);
    Key = 0;
}

// Refreshes the layout indicator, so it follows layout switches made while the dialog is open.
void TMakePasswordForm::Timer1Timer(TObject*) { showKeyboardLayout(StaticText1); }

int execNewPassword(TCSecretString& password, const char* caption, TComponent* owner) {
    auto* form = new TMakePasswordForm(owner ? owner : dialogOwner(), caption);
    TCSecretString accepted;
    // The dialog is freed before showProgramDialog returns: take the password
    // as it closes.
    form->OnClose = [form, &accepted](TObject*, TCloseAction&) {
        if (form->ModalResult() == mrOk) accepted = form->PasswordEdit->Secret();
    };
    // A dialog closed without OK answers 1 and leaves the caller's password untouched.
    if (showProgramDialog(form, [] {}) != mrOk) return 1;
    password = accepted;
    return 0;
}
