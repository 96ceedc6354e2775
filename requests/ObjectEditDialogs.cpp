/*
 * Builds the two dialogs of the user object list in code and runs them modally. The object dialog
 * shows a node through setObject, checks the typed values against the node's list when OK is
 * pressed, and only then writes them into the node; editObject wraps creation, set-up and the
 * modal run. The base-identifier dialog only checks that its field holds a valid identifier, and
 * editBaseOID hands the trimmed text back to the caller. The identifier field's history is shared
 * by both dialogs and kept under one registry key of the current user, with the name fields'
 * histories beside it.
 */
#include "requests/ObjectEditDialogs.h"

#include "components/FormsTranslation.h"
#include "platform/core/config/XmlNode.h"
#include "platform/framework/Dialogs.h"
#include "platform/framework/Placement.h"
#include "platform/runtime/Translation.h"
#include "requests/ObjectIdList.h"

namespace {
const char* const kHistoryKey = "Software\\Zoren\\EditObjectForm";
// Each history field keeps at most this many earlier entries.
constexpr int kHistoryCount = 20;

// The identifier field of both dialogs; it is named oidedt1 in each, so both read and write the
// same history value under the shared key.
TCOIDEdit* makeOidEdit(TForm* form, int left, int top, int width) {
    auto* e = placeControl<TCOIDEdit>(form, form, "oidedt1", left, top, width, 21);
    e->SetMaxHistCount(kHistoryCount);
    e->setRegParams(kHistoryKey, "oidedt1", true);
    return e;
}

// A text field with its own history, stored under the shared key with the field's name as the
// value name and loaded at once, so earlier entries are offered as soon as the dialog opens.
THistoryEdit* makeHistoryEdit(TForm* form, const char* name, int left, int top, int width) {
    auto* e = placeControl<THistoryEdit>(form, form, name, left, top, width, 21);
    e->RegInfo()->SetRootKey(hkCURRENT_USER);
    e->RegInfo()->SetKey(kHistoryKey);
    e->RegInfo()->SetValueName(name);
    e->SetMaxHistCount(kHistoryCount);
    e->SetSaveHistory(true);
    e->Load();
    return e;
}

// Puts OK and Cancel right-aligned at `right`: with right 412, OK spans 244 to 324 and Cancel 332
// to 412, leaving an 8-pixel gap. OK is the default button and Cancel the cancel button, and each
// closes the modal run with its result unless a click handler resets it.
void placeAnswerButtons(TForm* form, TButton*& ok, TButton*& cancel, int right, int top) {
    ok = placeControl<TButton>(form, form, "Button1", right - 168, top, 80, 25);
    ok->SetCaption("OK");
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    cancel = placeControl<TButton>(form, form, "Button2", right - 80, top, 80, 25);
    cancel->SetCaption("Отменить");
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
}

// A field that cannot take focus yet, such as one on a form not yet shown, is made the form's
// active control instead, so it gets focus once the form can give it.
void focusField(TForm* form, TWinControl* field) {
    if (field->CanFocus()) field->SetFocus();
    else form->SetActiveControl(field);
}

// Owns a dialog by the form in front; with no active form the application owns it.
TComponent* dialogOwner() {
    if (Screen && Screen->ActiveForm()) return Screen->ActiveForm();
    return Application;
}

// The names a short name may start with: the letters and the signs from
// "A" to "z" of the code table.
bool startsWithLetter(const TCString& name) {
    // Only the first byte is tested, read as unsigned so bytes above 127 compare as large and fall
    // outside the range.
    const unsigned char c = static_cast<unsigned char>(name.c_str()[0]);
    return c >= 'A' && c <= 'z';
}
}  // namespace

// ---- the object dialog

IMPLEMENT_CLASS(TEditObjectForm, TForm) {}

TEditObjectForm::TEditObjectForm(TComponent* AOwner) : TForm(AOwner) {
    SetName("EditObjectForm");
    SetCaption("Параметры объекта");
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(420);
    SetClientHeight(262);

    constexpr int kEditLeft = 112, kEditWidth = 300;
    lbl1 = placeLabelAt(this, this, "lbl1", "Объектный\nидентификатор", 8, 8);
    oidedt1 = makeOidEdit(this, kEditLeft, 10, kEditWidth);
    lbl1->SetFocusControl(oidedt1);
    lbl2 = placeLabelAt(this, this, "lbl2", "Короткое имя", 8, 44);
    hedt2 = makeHistoryEdit(this, "hedt2", kEditLeft, 41, kEditWidth);
    lbl2->SetFocusControl(hedt2);
    // Filters keystrokes of the short name as they are typed; Button1Click still checks the whole
    // text.
    hedt2->OnKeyPress = [this](TObject* s, char32_t& k) { hedt2KeyPress(s, k); };
    lbl3 = placeLabelAt(this, this, "lbl3", "Длинное имя", 8, 72);
    hedt3 = makeHistoryEdit(this, "hedt3", kEditLeft, 69, kEditWidth);
    lbl3->SetFocusControl(hedt3);
    chk1 = placeControl<TCheckBox>(this, this, "chk1", kEditLeft, 98, kEditWidth, 17);
    chk1->SetCaption("Критичное расширение");

    rgp1 = placeControl<TRadioGroup>(this, this, "rgp1", 8, 122, 404, 96);
    rgp1->SetCaption("Тип значения");
    rgp1->SetColumns(2);
    for (const char* item : {"Отсутствует", "Строка", "Логическое", "Целое", "Дата", "Дата и время", "Бинарные данные"})
        rgp1->Items()->Add(item);
    // Starts on the first choice so a new object always has a type selected.
    rgp1->SetItemIndex(0);

    placeAnswerButtons(this, Button1, Button2, 412, 228);
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
}

// The list and node are kept for Button1Click; a null node leaves the fields empty and makes OK do
// nothing.
void TEditObjectForm::setObject(TZrXOIDsList* list, TZrXOIDNode* node) {
    list_ = list;
    node_ = node;
    if (!node) return;
    oidedt1->setTextValue(node->oid().c_str());
    hedt2->SetText(node->shortName().c_str());
    hedt3->SetText(node->longName().c_str());
    chk1->SetChecked(node->critical());
    // Types beyond the dialog's choice show as none.
    const int type = static_cast<int>(node->valueType());
    // The radio index is the value type itself; a node whose type is 9, with seven items, shows
    // index 0.
    rgp1->SetItemIndex(type >= 0 && type < rgp1->Items()->Count() ? type : 0);
}

// Disabled identity fields also take the button-face colour so they read as fixed; the long name,
// criticality and type stay editable.
void TEditObjectForm::setIdentityEditable(bool editable) {
    const TColor color = editable ? clWindow : clBtnFace;
    for (TControl* c : std::initializer_list<TControl*>{oidedt1, lbl1, hedt2, lbl2}) c->SetEnabled(editable);
    oidedt1->SetColor(color);
    hedt2->SetColor(color);
}

void TEditObjectForm::refuse(TWinControl* field, const String& message) {
    MessageDlg(message, mtError, mbSet(mbOK));
    focusField(this, field);
}

void TEditObjectForm::Button1Click(TObject*) {
    // Reset first so that OK, whose button would close with mrOk, keeps the dialog open on every
    // refusal; only the last step sets mrOk again.
    SetModalResult(mrNone);
    if (!node_) return;
    // Checks run in field order and stop at the first refusal, which shows its message and focuses
    // that field.
    if (!oidedt1->validate()) return refuse(oidedt1, tr("Поле заполнено некорректно!").str());
    const TCString oid = TCString(oidedt1->getTextValue()).trim();
    const TCString shortName = TCString(hedt2->GetText()).trim();
    if (shortName.isEmpty()) return refuse(hedt2, tr("Поле необходимо заполнить!").str());
    if (!startsWithLetter(shortName)) return refuse(hedt2, tr("Значение поля должно начинаться с буквы!").str());
    // The short name is the element's name in the list file: a name XML
    // cannot hold would leave the object unsaved.
    if (!isValidXMLName(shortName.c_str())) return refuse(hedt2, tr("Поле заполнено некорректно!").str());
    const TCString longName = TCString(hedt3->GetText()).trim();
    if (longName.isEmpty()) return refuse(hedt3, tr("Поле необходимо заполнить!").str());
    // Without a list no uniqueness check runs. A clash on identifier or short name with another
    // node is refused outright; a clash on the long name only asks, and No keeps the dialog open.
    if (list_) {
        const TZrXOIDNode* other = list_->findByOID(oid.c_str());
        if (other && other != node_)
            return refuse(oidedt1, TCFString(tr("OID \"%s\" уже принадлежит объекту \"%s\"!").c_str(), oid.c_str(),
                                             other->shortName().c_str())
                                       .str());
        other = list_->findByShortName(shortName.c_str());
        if (other && other != node_)
            return refuse(hedt2, TCFString(tr("Короткое имя \"%s\" уже принадлежит объекту с OID \"%s\"!").c_str(),
                                           shortName.c_str(), other->oid().c_str())
                                     .str());
        other = list_->findByLongName(longName.c_str());
        if (other && other != node_) {
            const TCFString question(
                tr("Длинное имя \"%s\" уже принадлежит объекту \"%s\"!\nПродолжить все равно?").c_str(),
                longName.c_str(), other->shortName().c_str());
            if (MessageDlg(question.str(), mtError, mbSet(mbYes, mbNo)) != mrYes) {
                focusField(this, hedt2);
                return;
            }
        }
    }
    // The node is written only after every check has passed, so a refused OK leaves it untouched.
    node_->setOID(oid.c_str());
    node_->setShortName(shortName.c_str());
    node_->setLongName(longName.c_str());
    node_->setCritical(chk1->Checked());
    // An unselected radio group (-1) stores type 0.
    node_->setValueType(static_cast<TCEditsEntryType>(rgp1->ItemIndex() < 0 ? 0 : rgp1->ItemIndex()));
    // Histories grow only with accepted values.
    for (THistoryEdit* e : {hedt2, hedt3}) e->AddHistory();
    oidedt1->AddHistory();
    SetModalResult(mrOk);
}

void TEditObjectForm::hedt2KeyPress(TObject*, char32_t& Key) {
    constexpr char32_t kBackspace = 8;
    // Backspace always passes so text can be erased.
    if (Key == kBackspace) return;
    // Anything outside '0' to 'z' is dropped by setting the key to 0; that range also lets through
    // the signs lying between digits and letters.
    if (Key < U'0' || Key > U'z') {
        Key = 0;
        return;
    }
    // A digit is dropped only while the field is empty; the test looks at the whole text, not at
    // the caret position.
    if (Key <= U'9' && hedt2->GetText().empty()) Key = 0;
}

// ---- the base-identifier dialog

IMPLEMENT_CLASS(TEditBaseOIDForm, TForm) {}

TEditBaseOIDForm::TEditBaseOIDForm(TComponent* AOwner) : TForm(AOwner) {
    SetName("EditBaseOIDForm");
    SetCaption("Базовый идентификатор");
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(420);
    SetClientHeight(82);
    lblOid = placeLabelAt(this, this, "lblOid", "Объектный\nидентификатор", 8, 8);
    oidedt1 = makeOidEdit(this, 112, 10, 300);
    lblOid->SetFocusControl(oidedt1);
    placeAnswerButtons(this, Button1, Button2, 412, 48);
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
}

// A valid identifier is added to history and the button's mrOk is left to close the dialog;
// otherwise the result is reset so the dialog stays open after the error.
void TEditBaseOIDForm::Button1Click(TObject*) {
    if (oidedt1->validate()) {
        oidedt1->AddHistory();
        return;
    }
    SetModalResult(mrNone);
    MessageDlg(tr("Поле заполнено некорректно!").str(), mtError, mbSet(mbOK));
    focusField(this, oidedt1);
}

// ---- entries

bool editObject(TZrXOIDsList* list, TZrXOIDNode* node, bool isNew) {
    // A null node opens no dialog.
    if (!node) return false;
    auto* form = CreateComponent<TEditObjectForm>(dialogOwner());
    translateComponentProperties(form);
    // True only when the run ends with OK, which means Button1Click has already written the node.
    return ShowModalAndFree(form, [&] {
               form->setObject(list, node);
               form->setIdentityEditable(isNew);
           }) == mrOk;
}

// `oid` is shown in the field first and is changed only on OK.
bool editBaseOID(TCString& oid) {
    auto* form = CreateComponent<TEditBaseOIDForm>(dialogOwner());
    translateComponentProperties(form);
    TCString typed;
    const int result = ShowModalAndFree(
        form, [&] { form->oidedt1->setTextValue(oid.c_str()); },
        [&](int r) {
            // The value is taken in the result step, before the form is freed, and validated again
            // so only an accepted identifier comes back.
            if (r == mrOk && form->oidedt1->validate()) typed = TCString(form->oidedt1->getTextValue()).trim();
        });
    // Only a dotted-decimal identifier is ever taken.
    if (result != mrOk || typed.isEmpty()) return false;
    oid = typed;
    return true;
}
