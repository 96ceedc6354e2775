/*
 * Checks form translation against a small English table written to a temporary language folder. It
 * covers forms translated as they are created (captions, hints, combo items, actions, menus),
 * single strings, forms without a translator translated through the screen's active-form hook, and
 * a language menu. EnglishTable points the translation dir at its folder and resets it on
 * destruction. Each test sets the current language before creating forms, since the tests expect
 * translation to have happened by the time CreateComponent returns.
 */
#include <gtest/gtest.h>

#include "components/FormsTranslation.h"
#include "platform/framework/StdCtrls.h"
#include "platform/framework/QtTestApp.h"
#include "platform/runtime/Translation.h"
#include "support/TempDir.h"

namespace {

// An English table in a private language folder.
struct EnglishTable {
    zrxtest::TempDir dir;
    EnglishTable() {
        std::filesystem::create_directories(dir.path() / "en");
        // One entry per line, source and translation separated by a tab. The key
        // "Строка1\nСтрока2" holds a written \n standing for a line feed. The tests expect the
        // escape in the "Две строки" translation to come out as CR LF.
        zrxtest::writeFile(dir.file("en/forms.txt"),
                           "Запрос\tRequest\n"
                           "Имя:\tName:\n"
                           "Принять\tAccept\n"
                           "Подсказка\tTip\n"
                           "Открыть\tOpen\n"
                           "Файл\tFile\n"
                           "RSA-ключ\tRSA key\n"
                           "Две строки\tFirst line\\\\nsecond line\n"
                           "Строка1\\nСтрока2\tLine1 and Line2\n"
                           "Информация\tInformation\n"
                           "Языковые изменения вступят в силу после перезагрузки программы!\tRestart to apply.\n");
        // From here until the destructor, every lookup reads this folder.
        zrnSetTranslationDir(dir.str().c_str());
    }
    ~EnglishTable() { zrnSetTranslationDir(nullptr); }
};

// A form with one control of each translated kind. When a translator is wanted it is created
// before any text is set, and the tests show the texts translated once CreateComponent returns.
struct TDemoForm : TForm {
    TCFormTranslator* tr = nullptr;
    TLabel* lbl;
    TButton* btn;
    TEdit* edt;
    TComboBox* cmb;
    TMenuItem* miOpen;
    TMenuItem* miLang;
    TAction* actOpen;
    TDemoForm(TComponent* o, bool withTranslator, bool markers = false) : TForm(o) {
        SetName("DemoForm");
        SetCaption("Запрос");
        if (withTranslator) {
            tr = new TCFormTranslator(this);
            tr->SetDefLanguageID(1);
            tr->SetUseMarkers(markers);
        }
        lbl = new TLabel(this);
        lbl->SetName("lbl");
        lbl->SetParent(this);
        // The trailing blank does not stop the lookup: the translated caption is "Name:" without
        // it.
        lbl->SetCaption("Имя: ");  // trailing blank
        lbl->SetHint("Подсказка");
        btn = new TButton(this);
        btn->SetName("btn");
        btn->SetParent(this);
        btn->SetCaption("Две строки");
        edt = new TEdit(this);
        edt->SetParent(this);
        edt->SetText("Имя:");  // Text is not in the list
        cmb = new TComboBox(this);
        cmb->SetParent(this);
        cmb->SetStyle(csDropDownList);
        cmb->Items()->Add("Нет перевода ");
        cmb->Items()->Add("RSA-ключ");
        cmb->SetItemIndex(1);
        auto* list = new TActionList(this);
        actOpen = new TAction(list);
        actOpen->SetCaption("Открыть");
        auto* menu = new TMainMenu(this);
        auto* file = new TMenuItem(this);
        file->SetCaption("Файл");
        menu->Items()->Add(file);
        miOpen = new TMenuItem(this);
        // The menu item takes its caption from the action, so translating the action also yields
        // "Open" on the item.
        miOpen->SetAction(actOpen);
        file->Add(miOpen);
        miLang = new TMenuItem(this);
        miLang->SetCaption("Язык");
        file->Add(miLang);
        SetMenu(menu);
    }
};

TEST(FormsTranslation, FormIntoEnglishAndBack) {
    ensureQtApp();
    EnglishTable table;
    ASSERT_TRUE(zrnSetLanguage(ZRN_LANG_ENGLISH));
    auto* f = CreateComponent<TDemoForm>(Application, true);
    EXPECT_EQ(f->Caption(), "Request");
    EXPECT_EQ(f->lbl->Caption(), "Name:");
    EXPECT_EQ(f->lbl->Hint(), "Tip");
    EXPECT_EQ(f->btn->Caption(), "First line\r\nsecond line");
    EXPECT_EQ(f->edt->GetText(), "Имя:");
    EXPECT_EQ(f->cmb->Items()->Get(0), "Нет перевода");  // untranslated: loses the trailing blank
    EXPECT_EQ(f->cmb->Items()->Get(1), "RSA key");
    // The selected index survives the replacement of the combo's items.
    EXPECT_EQ(f->cmb->ItemIndex(), 1);
    EXPECT_EQ(f->actOpen->Caption(), "Open");
    EXPECT_EQ(f->miOpen->Caption(), "Open");
    f->Free();

    ASSERT_TRUE(zrnSetLanguage(ZRN_LANG_RUSSIAN));
    auto* g = CreateComponent<TDemoForm>(Application, true);
    EXPECT_EQ(g->Caption(), "Запрос");
    EXPECT_EQ(g->lbl->Caption(), "Имя: ");  // same language as written: not walked at all
    g->Free();
}

TEST(FormsTranslation, TextsAndWideCache) {
    EnglishTable table;
    ASSERT_TRUE(zrnSetLanguage(ZRN_LANG_ENGLISH));
    // The byte-string, wide and unnormalised lookups share one table; a text with no entry comes
    // back unchanged.
    EXPECT_EQ(zrnTranslateStringAS("Файл"), "File");
    std::u16string w = zrnTranslateStringW(u"Файл");
    EXPECT_EQ(w, u"File");
    // The wide lookup leaves the wide text cached on the table entry.
    ASSERT_NE(zrnFindTranslation("Файл")->wideText(), nullptr);
    EXPECT_EQ(zrnTranslateStringUN(u"нет такого"), u"нет такого");
    // A text with carriage returns is looked up by its lines joined with LF.
    ensureQtApp();
    auto* l = new TLabel(nullptr);
    l->SetCaption("Строка1\r\nСтрока2");
    translateComponentProperties(l);
    EXPECT_EQ(l->Caption(), "Line1 and Line2");
    l->Free();
}

TEST(FormsTranslation, MarkersTranslateOtherFormsOnceWhenActive) {
    ensureQtApp();
    EnglishTable table;
    ASSERT_TRUE(zrnSetLanguage(ZRN_LANG_ENGLISH));
    int chained = 0;
    // Installed before the main form exists, so this is the handler the translator replaces and
    // must keep calling.
    Screen->OnActiveFormChange = [&](TObject*) { ++chained; };
    // The first translator created with markers becomes the main translator that translates other
    // forms.
    auto* main = CreateComponent<TDemoForm>(Application, true, true);
    ASSERT_EQ(TCFormTranslator::MainTranslator(), main->tr);
    main->Show();
    // The second form has no translator of its own; it keeps its Russian caption until it is shown
    // and becomes active.
    auto* other = CreateComponent<TDemoForm>(Application, false);
    EXPECT_EQ(other->Caption(), "Запрос");
    other->Show();
    EXPECT_EQ(other->Caption(), "Request");
    EXPECT_GT(chained, 0);  // the handler it replaced still runs
    // Texts set after the first walk stay untranslated because each form is walked only once per
    // language.
    other->lbl->SetCaption("Принять");
    main->Show();
    other->Show();
    EXPECT_EQ(other->lbl->Caption(), "Принять");  // walked once per language
    // Destroying the main translator puts back only the handler it replaced.
    int later = 0;
    // A handler is installed over the translator's own; after the main form is freed, this outer
    // handler must still run and still reach the first one through the chain.
    TNotifyEvent previous = Screen->OnActiveFormChange;
    Screen->OnActiveFormChange = [&, previous](TObject* s) {
        ++later;
        previous(s);
    };
    main->Free();
    EXPECT_EQ(TCFormTranslator::MainTranslator(), nullptr);
    int before = chained;
    other->Hide();
    other->Show();
    EXPECT_GT(later, 0);
    EXPECT_GT(chained, before);  // the chain still reaches the first handler
    other->Free();
    // Cleared because the handlers capture locals of this test by reference.
    Screen->OnActiveFormChange = nullptr;
}

TEST(FormsTranslation, LanguageMenuStoresChoiceForNextStart) {
    ensureQtApp();
    EnglishTable table;
    ASSERT_TRUE(zrnSetLanguage(ZRN_LANG_RUSSIAN));
    auto* f = CreateComponent<TDemoForm>(Application, true);
    String message;
    // With OnMessage set, the notice goes to this callback instead of a dialog.
    f->tr->OnMessage = [&](const String& m, TMsgDlgType t, TMsgDlgButtons b) {
        EXPECT_EQ(t, mtInformation);
        EXPECT_EQ(b, mbSet(mbOK));
        message = m;
        return int(mrOk);
    };
    f->tr->SetActive(true);
    // Fills the menu with one radio item per language in group 111, tagged with the language id
    // and checked for the current language.
    f->tr->newLangMenuItem(f->miLang);
    ASSERT_EQ(f->miLang->Count(), 2);
    EXPECT_EQ(f->miLang->Items(0)->Caption(), "Русский");
    EXPECT_TRUE(f->miLang->Items(0)->Checked());
    TMenuItem* en = f->miLang->Items(1);
    EXPECT_EQ(en->Caption(), "English");
    EXPECT_EQ(en->Tag(), ZRN_LANG_ENGLISH);
    EXPECT_EQ(en->GroupIndex(), 111);
    EXPECT_TRUE(en->RadioItem());
    f->miLang->Items(0)->Click();  // already checked: nothing
    EXPECT_EQ(message, "");
    en->Click();
    EXPECT_EQ(message, "Restart to apply.");  // said in the language chosen
    // Choosing a language changes neither the check mark nor the current language; only the notice
    // appears.
    EXPECT_FALSE(en->Checked());              // the check mark stays until the restart
    EXPECT_EQ(getCurrentLanguageID(), ZRN_LANG_RUSSIAN);
    // From English back to Russian: the notice is in Russian.
    ASSERT_TRUE(zrnSetLanguage(ZRN_LANG_ENGLISH));
    // The menu is rebuilt after the language switch so its check mark follows the new current
    // language.
    f->tr->newLangMenuItem(f->miLang);
    f->miLang->Items(0)->Click();
    EXPECT_EQ(message, "Языковые изменения вступят в силу после перезагрузки программы!");
    // Without a message callback the program's own box shows the notice:
    // its title is in the chosen language too, not in the one still in use.
    f->tr->OnMessage = nullptr;
    String title, text;
    // The hook catches the program's modal message box, reads its caption and its "Message" label,
    // and answers OK without showing it.
    TModalHook prev = SetModalHook([&](TObject* w) {
        auto* box = dynamic_cast<TCustomForm*>(w);
        title = box ? box->Caption() : String();
        auto* label = box ? dynamic_cast<TLabel*>(box->FindComponent("Message")) : nullptr;
        text = label ? label->Caption() : String();
        return int(mrOk);
    });
    f->miLang->Items(0)->Click();  // from English to Russian
    EXPECT_EQ(title, "Информация");
    EXPECT_EQ(text, "Языковые изменения вступят в силу после перезагрузки программы!");
    ASSERT_TRUE(zrnSetLanguage(ZRN_LANG_RUSSIAN));
    f->tr->newLangMenuItem(f->miLang);
    f->miLang->Items(1)->Click();  // from Russian to English
    EXPECT_EQ(title, "Information");
    EXPECT_EQ(text, "Restart to apply.");
    // Restores the previous hook and the Russian language so later tests start from the usual
    // state.
    SetModalHook(prev);
    zrnSetLanguage(ZRN_LANG_RUSSIAN);
    f->Free();
}

}  // namespace
