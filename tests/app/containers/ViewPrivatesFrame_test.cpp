// The container view over real file containers (and one SoftHSM2 token):
// which pages show what, the commands' rules in both modes, opening, saving
// under a new location, changing passwords and registering certificates.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Startup.h"
#include "app/containers/KeyContainerFixture.h"
#include "locations/LocationTestSupport.h"
#include "views/CertChainViewForm.h"
#include "locations/ContainerPrompt.h"
#include "app/containers/CtxListsViewFrame.h"
#include "dialogs/LogGrabView.h"
#include "dialogs/NewPasswordDlg.h"
#include "app/containers/ViewPrivatesFrame.h"
#include "platform/core/keys/PrivateEVPKey.h"
#include "platform/framework/Dialogs.h"
#include "platform/runtime/Messages.h"
#include "platform/runtime/Passwords.h"
#include "platform/runtime/Translation.h"
#include "platform/runtime/Utf16.h"
#include "platform/p11/P11Support.h"
#include "platform/framework/AppStyle.h"
#include "support/ToolBarPictures.h"
#include "views/ViewFixtures.h"

// Qt last: its keyword macros must not reach the headers above.
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "support/PrintedPage.h"
#include "support/SmallDisk.h"
#include "support/ProgramLanguage.h"
#include "support/TextContrast.h"

using zrxtest::HsmEnvironment;
using zrxtest::kContainerPassword;
using zrxtest::kDay;
using zrxtest::KeyContainers;
using zrxtest::nowSeconds;
using zrxtest::ScriptedWindows;

namespace {

// Registers the token environment once for the whole test program. Google Test takes ownership of
// the object and sets it up before the first test runs. The constant exists only so that the call
// runs during static initialisation.
[[maybe_unused]] ::testing::Environment* const gHsm = ::testing::AddGlobalTestEnvironment(new HsmEnvironment);

// The replacement password used by the change and save-as tests. Unlike "12345678", the save-as
// test expects the new-password dialog to accept it.
const char kNewPassword[] = "Зовсім-Новий-Пароль-77";

// Reads the whole file in binary mode, so contents taken before and after a failed write compare
// byte for byte. A file that cannot be opened yields an empty string, not an error.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Viewer and printer texts are UTF-16, so the UTF-8 needle is converted before searching. An empty
// part matches any text.
bool contains(const std::u16string& text, const char* part) {
    return text.find(zrx_utf8::toUtf16(part)) != std::u16string::npos;
}

// The libraries' texts, registered as the program's start-up does, while alive.
struct StartupTexts {
    // Runs only the translation step of the start-up sequence. Message boxes then carry the
    // library texts that some expected reasons are made of.
    StartupTexts() { defaultStartupSteps().initTranslations(); }
    // Removes the runtime facility's messages and resets translation, so tests after this one see
    // no registered library texts.
    ~StartupTexts() {
        KRTL_RemoveFacilityMessages(KFAC_RUNTIME);
        zrnResetTranslation();
    }
};

// Each test gets a fresh 1000x600 form with one container frame as its child. The KeyContainers
// member supplies the working directory, the key generator and the certificate maker used by the
// tests.
class ContainerView : public ::testing::Test {
protected:
    void SetUp() override {
        // The application must exist before any component is made. The PKCS#11 library is
        // initialised so that token containers can be addressed.
        EnsureApplication();
        initP11Lib();
        // Clears any container name left on the command line, so no earlier setting reaches this
        // test's frame.
        cmdLineCtxName.clear();
        title = Application->Title();
        // The form owns the frame, and any lists frame created later, so freeing the form in
        // TearDown frees them all.
        form = CreateComponent<TForm>(Application);
        form->SetBounds(0, 0, 1000, 600);
        frame = new TViewPrivatesFrame(form);
        frame->SetParent(form);
    }
    void TearDown() override {
        // Frees the form before restoring the title, so that no frame still alive can rename the
        // application afterwards.
        form->Free();
        Application->SetTitle(title);  // the frame names the container's owner there
        // Drops the stored settings under these two keys, so a value saved by one test does not
        // change what the next one sees.
        zrxtest::forgetStoredState({"ZI509", "OpenNCTX"});
    }
    // The tabs on show, by page name, and the active one.
    std::string shownTabs() const {
        // Names are joined in the fixed order ts1..ts4 with commas; for example, only ts1 and ts3
        // visible gives "ts1,ts3". The result is empty when no tab is visible.
        std::string out;
        for (TTabSheet* ts : {frame->ts1, frame->ts2, frame->ts3, frame->ts4})
            if (ts->TabVisible()) out += (out.empty() ? "" : ",") + std::string(ts->Name());
        return out;
    }
    // Creates a lists frame owned by the form and attaches it. The command-rules test shows that
    // attaching hands the frame's actions to the tree's menu items.
    TCtxListsViewFrame* attachLists() {
        auto* lists = new TCtxListsViewFrame(form);
        lists->SetParent(form);
        frame->setListsFrame(lists);
        return lists;
    }
    // Answers the password prompt with a location and a password.
    static int answerPrompt(TObject* w, const std::string& path, const char* password) {
        // Any other window is left alone and answered with 0, so one script can serve several
        // kinds of window.
        auto* p = dynamic_cast<TNctxLoadPaswordPrompt*>(w);
        if (!p) return 0;
        p->locationFrame->setLocation(path.c_str());
        // The password is typed only when one is given and the prompt shows the field. Save-as
        // passes nullptr because its prompt hides the field.
        if (password && p->passwordVisible()) p->PasswordEdit->SetText(password);
        p->Button1->Click();
        return 0;
    }
    // Types the same password into both fields so the confirmation always matches. Whether the
    // password is accepted is then up to the dialog's own checks.
    static int answerNewPassword(TObject* w, const char* password) {
        auto* d = dynamic_cast<TMakePasswordForm*>(w);
        if (!d) return 0;
        d->PasswordEdit->SetText(password);
        d->PasswordConfirm->SetText(password);
        d->Button1->Click();
        return 0;
    }

    KeyContainers keys;
    TForm* form = nullptr;
    TViewPrivatesFrame* frame = nullptr;
    String title;
};

}  // namespace

TEST_F(ContainerView, PagesFollowTheObjectsOfTheContainer) {
    const int64_t now = nowSeconds();
    // Each case builds one container and states what the frame must show: whether the page control
    // is visible, which tabs are shown, which is active, and how given page titles start.
    struct Case {
        const char* name;
        std::function<bool(TZrX509Csp&, const std::string&)> make;
        bool pages;
        const char* tabs;
        const char* active;
        // A member pointer selects the page and its text is checked as a prefix, so a kind suffix
        // after the title does not matter.
        std::vector<std::pair<TTabSheet * TViewPrivatesFrame::*, const char*>> titles;
    } cases[] = {
        {"empty", [](TZrX509Csp&, const std::string&) { return true; }, false, "", "", {}},
        {"requests only",
         [&](TZrX509Csp& c, const std::string& p) { return keys.generate(c, p, 0x30000); },
         true,
         "ts3,ts4",
         "ts3",
         {{&TViewPrivatesFrame::ts3, "Запрос на сертификат ключа"},
          {&TViewPrivatesFrame::ts4, "Запрос на сертификат"}}},
        {"certified",
         [&](TZrX509Csp& c, const std::string& p) {
             // Certifies all keys from one day ago to thirty days ahead, so the certificates are
             // in force now.
             return keys.generate(c, p, 0x30000) && KeyContainers::certifyAll(c, now - kDay, now + 30 * kDay);
         },
         true,
         "ts1,ts2",
         "ts1",
         {{&TViewPrivatesFrame::ts1, "Действующий сертификат ключа"},
          {&TViewPrivatesFrame::ts2, "Действующий сертификат ключа"}}},
        {"expired",
         [&](TZrX509Csp& c, const std::string& p) {
             // The validity ended thirty days ago, so the certificate shown is an expired one.
             return keys.generate(c, p, 0x20000) && KeyContainers::certifyAll(c, now - 60 * kDay, now - 30 * kDay);
         },
         true,
         "ts1",
         "ts1",
         {{&TViewPrivatesFrame::ts1, "Окончивший действие сертификат"}}},
        {"certified with next requests",
         [&](TZrX509Csp& c, const std::string& p) {
             // Generating with an empty path adds next keys to the same container. Their requests
             // take ts3 and ts4 while the active certificate stays on ts1.
             return keys.generate(c, p, 0x30000) && KeyContainers::certifyAll(c, now - kDay, now + 30 * kDay) &&
                    keys.generate(c, "", 0x30000);
         },
         true,
         "ts1,ts2,ts3,ts4",
         "ts1",
         {{&TViewPrivatesFrame::ts3, "Запрос на сертификат"}, {&TViewPrivatesFrame::ts4, "Запрос на сертификат"}}},
        {"next certificate",
         [&](TZrX509Csp& c, const std::string& p) {
             // The second certification starts ten days ahead, so the next certificate is not yet
             // due and appears on ts3 beside the active one.
             return keys.generate(c, p, 0x20000) && KeyContainers::certifyAll(c, now - kDay, now + 30 * kDay) &&
                    keys.generate(c, "", 0x20000) && KeyContainers::certifyAll(c, now + 10 * kDay, now + 60 * kDay);
         },
         true,
         "ts1,ts3",
         "ts1",
         {{&TViewPrivatesFrame::ts3, "Очередной сертификат"}}},
        {"previous certificate only",
         [&](TZrX509Csp& c, const std::string& p) {
             // Only one request exists at this point; a copy of it is taken before any certificate
             // changes the container.
             if (!keys.generate(c, p, 0x20000)) return false;
             const TZrX509Req request = *c.getReqAt(0);
             // Two certificates of one key: the older becomes the previous one;
             // without the key only that previous certificate is left to show.
             for (int64_t end : {now + 5 * kDay, now + 30 * kDay}) {
                 // Each pass issues a self-issued certificate from the same request: the first
                 // ends in five days, the second in thirty.
                 TZrX509 cert;
                 if (isFailure(cert.fromRequest(request)) || isFailure(c.mkSelfIssued(cert, now - kDay, end)) ||
                     !c.addCertificate(&cert, true))
                     return false;
             }
             // Removes the active key entry, so the only object left to show is the previous
             // certificate.
             c.container()->ctx_ActKeysList.removeAt(0);
             // The case fails early unless the container really has a previous certificate.
             return c.getPrevX509Object() != nullptr;
         },
         true,
         "ts1",
         "ts1",
         {{&TViewPrivatesFrame::ts1, "Действующий сертификат"}}},
    };
    // Numbers the files c1.zrx, c2.zrx and so on, so each case writes its own container.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZrX509Csp csp;
        ASSERT_TRUE(c.make(csp, keys.dir().file("c" + std::to_string(++n) + ".zrx")));
        // Each case uses a new frame, so the check that no viewer exists yet holds. The fixture's
        // frame waits in view and is put back once the case's frame is deleted.
        auto* view = new TViewPrivatesFrame(form);
        std::swap(view, frame);
        frame->SetParent(form);
        // A new frame has made no viewer: each is made when its page first shows an object.
        for (TWindowHtmlViewer* v :
             {frame->htmlvwr1, frame->htmlvwr2, frame->htmlvwr3, frame->htmlvwr4, frame->htmlv33})
            EXPECT_EQ(v, nullptr);
        frame->showContainer(&csp, false);
        EXPECT_EQ(frame->pgc1->Visible(), c.pages);
        if (c.pages) {
            EXPECT_EQ(shownTabs(), c.tabs);
            ASSERT_NE(frame->pgc1->ActivePage(), nullptr);
            EXPECT_EQ(frame->pgc1->ActivePage()->Name(), c.active);
            for (const auto& [page, title] : c.titles)
                EXPECT_EQ((frame->*page)->GetText().rfind(title, 0), 0u) << (frame->*page)->GetText();
            // The viewer of the active page shows its object, and that is the current object.
            auto* viewer = reinterpret_cast<TWindowHtmlViewer*>(frame->pgc1->ActivePage()->Tag());
            ASSERT_NE(viewer, nullptr);
            EXPECT_TRUE(contains(viewer->LoadedText(), csp.commonName().c_str()));
            EXPECT_EQ(frame->currentObject(), reinterpret_cast<TZrX509Base*>(viewer->Tag()));
            EXPECT_EQ(form->GetText(), "Работа с ключевым контейнером  владельца \"Петренко Петро\"");
        } else {
            // An empty container leaves the page control hidden and no current object.
            EXPECT_EQ(frame->currentObject(), nullptr);
        }
        // Deletes the case's frame before the next container is made, then restores the fixture's
        // frame for TearDown.
        delete frame;
        frame = view;
    }
}

// The page of a key's certificate and the title its viewer shows read as one
// phrase in each language: the kind text already names the key, and the
// Russian texts stay as they always were.
TEST_F(ContainerView, KindTitlesReadAsOnePhraseInEveryLanguage) {
    const int64_t now = nowSeconds();
    TZrX509Csp csp;
    // Generated and certified once; only the language changes between iterations.
    ASSERT_TRUE(keys.generate(csp, keys.dir().file("kinds.zrx"), 0x30000));
    ASSERT_TRUE(KeyContainers::certifyAll(csp, now - kDay, now + 30 * kDay));
    const struct {
        int language;
        const char *signaturePage, *agreementPage, *viewerTitle;
    } cases[] = {
        {ZRN_LANG_RUSSIAN, "Действующий сертификат ключа ЭП", "Действующий сертификат ключа связи",
         "Сертификат ключа ЭП"},
        {ZRN_LANG_ENGLISH, "Active certificate of the signature key", "Active certificate of the key agreement key",
         "Certificate of the signature key"},
        {ZRN_LANG_UKRAINIAN, "Чинний сертифікат ключа ЕП", "Чинний сертифікат ключа зв'язку", "Сертифікат ключа ЕП"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // The language holds for one iteration only.
        zrxtest::ProgramLanguage language(c.language);
        // The container is shown again in each language, so the page titles and the viewer's text
        // are rebuilt in it.
        frame->showContainer(&csp, false);
        EXPECT_EQ(frame->ts1->GetText(), c.signaturePage);
        EXPECT_EQ(frame->ts2->GetText(), c.agreementPage);
        // The signature page shows an object, so its viewer exists after showing.
        ASSERT_NE(frame->htmlvwr1, nullptr);
        EXPECT_TRUE(contains(frame->htmlvwr1->LoadedText(), c.viewerTitle));
    }
}

// Every button the container's tool bar shows has its picture ("Выход" and,
// as the key generator shows it, "Создать" among them).
TEST_F(ContainerView, EveryShownToolButtonHasAPicture) {
    // Making both the button and its action visible brings the create button into the picture
    // check.
    frame->btnCreate->SetVisible(true);
    frame->actCreate->SetVisible(true);
    zrxtest::expectEveryButtonPictured(frame->tlb1);
    // The close button is expected to be visible without the test's help.
    EXPECT_TRUE(frame->btnClose->Visible());
}

// The window's caption names the owner whole: past an embedded NUL, as the
// pages show it, and with its '&'.
TEST_F(ContainerView, CaptionNamesTheWholeOwner) {
    // The explicit length of 25 keeps both halves and the NUL between them; a plain C string would
    // stop at the NUL. The caption shows the NUL as a backslash followed by two zeros.
    EXPECT_EQ(frame->captionFor(TCString(std::string_view("www.bank.ua\0.evil.example", 25))).str(),
              "Работа с ключевым контейнером  владельца \"www.bank.ua\\00.evil.example\"");
    // The '&' appears in the caption exactly as given.
    EXPECT_EQ(frame->captionFor("AT&T").str(), "Работа с ключевым контейнером  владельца \"AT&T\"");
}

TEST_F(ContainerView, CommandRulesInTabsAndTreeMode) {
    const int64_t now = nowSeconds();
    TZrX509Csp csp;
    // The container ends up with an active certificate on ts1 and a next request without a
    // certificate on ts3.
    ASSERT_TRUE(keys.generate(csp, keys.dir().file("rules.zrx"), 0x20000));
    ASSERT_TRUE(KeyContainers::certifyAll(csp, now - kDay, now + 30 * kDay));
    ASSERT_TRUE(keys.generate(csp, "", 0x20000));
    TCtxListsViewFrame* lists = attachLists();
    frame->showContainer(&csp, false);
    // Both calls are needed: the tool bar and the action list each recompute visibility and
    // enablement.
    auto update = [&] {
        frame->updateToolbar();
        frame->ActionList1->UpdateActions();
    };

    // Tabs mode: the page's object is current.
    update();
    // A lists frame is attached, but its tree page is not active, so the tab pages decide what is
    // current.
    EXPECT_TRUE(frame->isTabsMode());
    EXPECT_FALSE(frame->actDelete->Visible());
    EXPECT_TRUE(frame->btnLoad->Visible());
    EXPECT_TRUE(frame->btnSave->Visible());
    EXPECT_TRUE(frame->actExportX509->Enabled());
    EXPECT_EQ(frame->actExportX509->Caption(), "Сохранить сертификат");
    EXPECT_TRUE(frame->actToReq->Enabled());
    EXPECT_TRUE(frame->actSave->Enabled());
    EXPECT_TRUE(frame->actAddCert->Enabled());
    EXPECT_TRUE(frame->actChagePassword1->Enabled());
    // On the next request's page the export command's caption and hint speak of a request. Turning
    // a certificate into a request is then disabled, since there is no certificate.
    frame->pgc1->SetActivePage(frame->ts3);  // the next request
    update();
    EXPECT_EQ(frame->actExportX509->Caption(), "Сохранить запрос");
    EXPECT_EQ(frame->actExportX509->Hint(), "Сохранить запрос в файл");
    EXPECT_FALSE(frame->actToReq->Enabled());

    TZrX509Csp empty;
    // With nothing in the container, every command that needs an object or a password is disabled.
    frame->showContainer(&empty, false);
    update();
    for (TAction* a : {frame->actSave, frame->actAddCert, frame->actImportSelfCertificate, frame->actExportX509})
        EXPECT_FALSE(a->Enabled()) << a->Name();
    EXPECT_FALSE(frame->actChagePassword1->Enabled());
    // Shows the container again with ts3 active, so that tree mode below proves the tree's
    // selection, not the tab, decides what is current.
    frame->showContainer(&csp, false);
    frame->pgc1->SetActivePage(frame->ts3);

    // Tree mode: the tree's selection is current.
    lists->treePageActive = 1;
    update();
    EXPECT_FALSE(frame->isTabsMode());
    EXPECT_TRUE(frame->actDelete->Visible());
    EXPECT_FALSE(frame->btnLoad->Visible());
    // Nothing is selected yet, so nothing can be exported or deleted.
    EXPECT_FALSE(frame->actExportX509->Enabled());
    EXPECT_FALSE(frame->actDelete->Enabled());
    // A group node is not an object, so delete stays off.
    lists->tv1->SetSelected(lists->certificatesNode);
    update();
    EXPECT_FALSE(frame->actDelete->Enabled());
    // Selecting redirects through the frame, which updates its tool bar at once.
    lists->tv1->SetSelected(lists->certificatesNode->Item(0));
    EXPECT_EQ(frame->actExportX509->Caption(), "Сохранить сертификат");
    frame->ActionList1->UpdateActions();
    EXPECT_TRUE(frame->actDelete->Enabled());
    EXPECT_TRUE(frame->actExportX509->Enabled());
    // In tree mode the current object is the one the lists frame reports as selected.
    EXPECT_EQ(frame->currentObject(), lists->selectedObject);

    // Attached once: the tree's menu carries the frame's commands, the others are hidden.
    EXPECT_EQ(lists->saveMI->Action(), frame->actExportX509);
    EXPECT_EQ(lists->deleteMI->Action(), frame->actDelete);
    EXPECT_FALSE(lists->statusMI->Visible());
    EXPECT_FALSE(lists->ActLockMI->Visible());
    // The same frame again changes nothing.
    lists->saveMI->SetAction(nullptr);
    frame->setListsFrame(lists);
    EXPECT_EQ(lists->saveMI->Action(), nullptr);
}

TEST_F(ContainerView, OpenActivatesDueNextKeysAndCancelChangesNothing) {
    const int64_t now = nowSeconds();
    const std::string path = keys.dir().file("open.zrx");
    {
        TZrX509Csp csp;
        ASSERT_TRUE(keys.generate(csp, path, 0x30000));
        // The active certificate has been in force for ten days.
        ASSERT_TRUE(KeyContainers::certifyAll(csp, now - 10 * kDay, now + 30 * kDay));
        ASSERT_TRUE(keys.generate(csp, "", 0x20000));
        // The next certificate is valid already: opening puts it into service.
        ASSERT_TRUE(KeyContainers::certifyAll(csp, now - kDay, now + 60 * kDay));
    }
    TCtxListsViewFrame* lists = attachLists();
    // Every prompt is given the same path and the setup's password.
    ScriptedWindows windows([&](TObject* w) { return answerPrompt(w, path, kContainerPassword); });
    // A result of zero means the container was opened.
    EXPECT_EQ(frame->openContainer(), 0u);
    EXPECT_TRUE(windows.shown("Очередные ключи владельца \"Петренко Петро\" успешно введены в действие."));
    EXPECT_TRUE(frame->pgc1->Visible());
    // After the next keys are put into service, no next-key tabs are expected and the tree has no
    // node for new keys.
    EXPECT_EQ(shownTabs(), "ts1,ts2");
    EXPECT_EQ(frame->actChagePassword->Caption(), "Сменить пароль контейнера");
    EXPECT_EQ(lists->content, frame->containerObject()->container());
    EXPECT_NE(lists->activeKeysNode, nullptr);
    EXPECT_EQ(lists->newKeysNode, nullptr);

    // The window takes over the tool bar and the menu; the frame still frees the bar.
    lists->SetVisible(false);
    frame->tlb1->SetParent(form);
    frame->tlb1->SetAlign(alTop);
    frame->tlb1->SetVisible(true);
    form->SetMenu(frame->mm1);
    // Snapshots are taken only when the variable names a directory, so ordinary runs show no
    // window.
    if (const char* dir = std::getenv("ZRX_TEST_SNAPSHOTS")) {
        form->Show();
        Application->ProcessMessages();
        std::filesystem::create_directories(dir);
        form->Handle()->grab().save(QString::fromStdString((std::filesystem::path(dir) / "view26.png").string()));
    }

    // Cancelling every window makes the next open give up at the prompt.
    windows.setScript([](TObject*) { return int(mrCancel); });
    windows.messages.clear();
    EXPECT_EQ(frame->openContainer(), kOpenCancelled);
    // Cancelling shows no message, and the previously opened container is still shown and listed.
    EXPECT_TRUE(windows.messages.empty());
    EXPECT_TRUE(frame->pgc1->Visible());
    EXPECT_EQ(lists->content, frame->containerObject()->container());
}

TEST_F(ContainerView, SaveAsTakesTheNewPasswordTwiceAndRefusesAWeakOne) {
    TZrX509Csp csp;
    ASSERT_TRUE(keys.generate(csp, keys.dir().file("orig.zrx"), 0x20000));
    frame->showContainer(&csp, false);
    // The ".pfx" name is where the copy is written, and the test later checks whether that file
    // exists.
    const std::string copy = keys.dir().file("copy.pfx");  // new containers are ".pfx" files
    // Starts true, so a false value afterwards proves the save-as prompt hid the password field.
    bool promptAskedPassword = true;
    // A weak password: the dialog is expected to refuse it and stay open.
    const char* typed = "12345678";
    int offers = 0;
    ScriptedWindows windows([&](TObject* w) {
        if (auto* p = dynamic_cast<TNctxLoadPaswordPrompt*>(w)) {
            promptAskedPassword = p->passwordVisible();
            return answerPrompt(w, copy, nullptr);
        }
        if (dynamic_cast<TMakePasswordForm*>(w)) {
            // A refused password keeps the dialog open; the second offer cancels.
            if (++offers > 1) return int(mrCancel);
            return answerNewPassword(w, typed);
        }
        // Any other window, such as a message box, is answered with OK.
        return int(mrOk);
    });
    // The refused password is offered twice, the second offer is cancelled, and no file is
    // written.
    EXPECT_FALSE(frame->saveContainerAs());
    EXPECT_FALSE(promptAskedPassword);
    EXPECT_EQ(offers, 2);
    EXPECT_FALSE(std::filesystem::exists(copy));

    typed = kNewPassword;
    offers = 0;
    // With an accepted password the copy is written.
    EXPECT_TRUE(frame->saveContainerAs());
    TZrX509Csp reread;
    // Reloading proves the copy opens only with the new password and still holds the owner.
    EXPECT_EQ(reread.load(copy.c_str(), kNewPassword), 0u);
    EXPECT_EQ(reread.commonName().str(), "Петренко Петро");
    EXPECT_TRUE(isFailure(reread.load(copy.c_str(), kContainerPassword)));
}

TEST_F(ContainerView, ChangePasswordOfAFileAndOfAToken) {
    // A file container: changed, written, and only the new password opens it.
    const std::string path = keys.dir().file("pw.zrx");
    TZrX509Csp csp;
    ASSERT_TRUE(keys.generate(csp, path, 0x20000));
    frame->showContainer(&csp, false);
    ScriptedWindows windows([&](TObject* w) { return answerNewPassword(w, kNewPassword); });
    // Changes the file container's password; the dialog is answered with the new password in both
    // fields.
    EXPECT_TRUE(frame->changePassword());
    EXPECT_TRUE(windows.shown("Пароль контейнера сменен успешно"));
    TZrX509Csp reread;
    EXPECT_EQ(reread.load(path.c_str(), kNewPassword), 0u);

    // A token container: the token's password changes.
    static int round = 0;
    TCP11Slot* slot = HsmEnvironment::newToken("Вид " + std::to_string(++round), "12345678", kContainerPassword);
    ASSERT_NE(slot, nullptr);
    // Called again after the token is made and before the container is addressed by the token's
    // name.
    initP11Lib();
    // The "$:" prefix followed by the token's name addresses a container on that token. The same
    // string is used to reload it.
    const std::string token = std::string("$:") + slot->getTokenName();
    TZrX509Csp onToken;
    ASSERT_TRUE(keys.generate(onToken, token, 0x20000));
    frame->showContainer(&onToken, false);
    windows.messages.clear();
    EXPECT_TRUE(frame->changePassword());
    EXPECT_TRUE(windows.shown("Пароль токена сменен успешно"));
    TZrX509Csp again;
    EXPECT_EQ(again.load(token.c_str(), kNewPassword), 0u);
    // After the change, the token opens only with the new password.
    EXPECT_TRUE(isFailure(again.load(token.c_str(), kContainerPassword)));
}

// A password change whose save fails (a read-only file, a full disk) is not
// made: the message gives the system's reason after one dot, the file is
// left as it was, and the next ordinary save writes the container under the
// password it had. "Save as" onto the full disk names the same reason.
TEST_F(ContainerView, AFailedPasswordChangeKeepsThePreviousPassword) {
    zrxtest::SmallDisk disk;
    // The test is skipped when a small disk cannot be provided, for the reason the helper gives.
    if (!disk.whyNot().empty()) GTEST_SKIP() << disk.whyNot();
    struct Case {
        std::string path, reason;
        bool readOnly;
    } cases[] = {
        {keys.dir().file("ro.zrx"), "Отказано в доступе (-13)", true},
        {disk.file("full.zrx"), "На устройстве не осталось места (-28)", false},
    };
    // Each container lives in an array that outlives the loop, because the frame keeps a pointer
    // to the last one it showed.
    TZrX509Csp shown[std::size(cases)];  // the frame keeps the last one it showed
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        TZrX509Csp& csp = shown[i];
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(keys.generate(csp, c.path, 0x20000));
        const std::string before = zrxtest::readFile(c.path);
        frame->showContainer(&csp, false);
        // One case removes write permission from the file; the other fills the small disk so that
        // no byte is free.
        if (c.readOnly) ASSERT_EQ(0, ::chmod(c.path.c_str(), 0444));
        else ASSERT_TRUE(disk.leave(0));
        ScriptedWindows windows([&](TObject* w) { return answerNewPassword(w, kNewPassword); });
        EXPECT_FALSE(frame->changePassword());
        // The reason ends with the negated errno: -13 is EACCES and -28 is ENOSPC.
        EXPECT_TRUE(windows.shown("Смена пароля контейнера. " + c.reason + "!"))
            << (windows.messages.empty() ? std::string() : windows.messages.back());
        // A single dot separates the action from the reason; two dots in a row must never appear.
        EXPECT_FALSE(windows.shown(".."));
        EXPECT_EQ(zrxtest::readFile(c.path), before);
        if (!c.readOnly) {
            // Save-as onto the full disk must also fail, with the same reason, and must leave no
            // file behind.
            const std::string copy = disk.file("copy.pfx");
            windows.messages.clear();
            windows.setScript([&](TObject* w) {
                if (dynamic_cast<TNctxLoadPaswordPrompt*>(w)) return answerPrompt(w, copy, nullptr);
                return answerNewPassword(w, kNewPassword);
            });
            EXPECT_FALSE(frame->saveContainerAs());
            EXPECT_TRUE(windows.shown("Запись контейнера в \"" + copy + "\". " + c.reason + "!"))
                << (windows.messages.empty() ? std::string() : windows.messages.back());
            EXPECT_FALSE(std::filesystem::exists(copy));
        }
        // Restores write permission and frees the disk, so the ordinary save below can succeed.
        ASSERT_EQ(0, ::chmod(c.path.c_str(), 0600));
        disk.empty();
        TCBaseUserKeysContext* ctx = csp.container();
        // Marks the container modified and updates it, forcing a write. Reloading with the
        // original password then proves the failed change did not take effect.
        ctx->setModified(true);
        ASSERT_EQ(0u, ctx->update());
        TZrX509Csp reread;
        EXPECT_EQ(reread.load(c.path.c_str(), kContainerPassword), 0u);
    }
}

TEST_F(ContainerView, RegistersAChainFileAndNothingTwice) {
    const std::string path = keys.dir().file("reg.zrx");
    TZrX509Csp csp;
    ASSERT_TRUE(keys.generate(csp, path, 0x20000));
    ASSERT_TRUE(keys.certs.root("Root"));
    // Issues the "Own" certificate from the container's signing request, signed by "Root".
    ASSERT_TRUE(keys.issueFromRequest(keys.requestFile(csp, kObjSignRequest, "own"), "Root", "Own",
                                      "keyUsage=digitalSignature"));
    // The chain file's extension is written in capitals.
    const std::string chainFile = keys.dir().file("chain.P7B");
    // Builds a DER PKCS#7 file, without CRLs, holding the Own and Root certificates.
    ASSERT_TRUE(zrxtest::CertMaker::run("openssl crl2pkcs7 -nocrl -certfile " + keys.certs.crt("Own") + " -certfile " +
                                        keys.certs.crt("Root") + " -outform DER -out " + chainFile));
    frame->showContainer(&csp, false);
    int chainWindows = 0, fileDialogs = 0;
    std::vector<std::string> results;
    ScriptedWindows windows([&](TObject* w) {
        // Every open dialog is given the chain file, and each one is counted.
        if (auto* d = dynamic_cast<TOpenDialog*>(w)) {
            ++fileDialogs;
            d->SetFileName(chainFile);
        }
        if (dynamic_cast<TChainViewForm*>(w)) ++chainWindows;
        // Keeps the joined text of each result window, so the test can check what was stored.
        if (auto* r = dynamic_cast<TLogGrabViewForm*>(w)) results.push_back(r->joinedText().str());
        return int(mrOk);
    });
    // The chain window appears once, and the certificate is stored and shown on ts1.
    EXPECT_TRUE(frame->receiveCertificate());
    EXPECT_EQ(chainWindows, 1);
    ASSERT_NE(csp.getSelfCrt(), nullptr);
    // What was stored is said in the result window: both certificates.
    ASSERT_EQ(results.size(), 1u);
    for (const char* owner : {"\"Петренко Петро\"", "\"Root\""})
        EXPECT_NE(results[0].find(std::string("Сертификат владельца ") + owner), std::string::npos) << results[0];
    EXPECT_EQ(shownTabs(), "ts1");
    TZrX509Csp reread;
    ASSERT_EQ(reread.load(path.c_str(), kContainerPassword), 0u);
    EXPECT_NE(reread.getSelfCrt(), nullptr);

    // The same chain again: nothing is new; the container stays as written.
    const std::string before = readAll(path);
    windows.messages.clear();
    // Registering the same chain again finds nothing new. It reports that no next key matches,
    // leaves no update open and writes nothing; this is the second file dialog.
    EXPECT_FALSE(frame->registerFromFile("Регистрация сертификата из файла", nullptr));
    EXPECT_EQ(frame->lastRegisterResult(), kNothingRegistered);
    EXPECT_TRUE(windows.shown("Загруженный сертификат не соответствует ни одному очередному ключу!"));
    EXPECT_FALSE(csp.inUpdate());
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(fileDialogs, 2);
}

TEST_F(ContainerView, AFailedWriteLeavesNoHalfRegisteredContainer) {
    const std::string path = keys.dir().file("nowrite.zrx");
    TZrX509Csp csp;
    ASSERT_TRUE(keys.generate(csp, path, 0x20000));
    ASSERT_TRUE(keys.certs.root("Root"));
    ASSERT_TRUE(keys.issueFromRequest(keys.requestFile(csp, kObjSignRequest, "own"), "Root", "Own",
                                      "keyUsage=digitalSignature"));
    // Builds the chain directly from Own and Root, so no file dialog is involved.
    TCXCertsChain chain;
    ASSERT_TRUE(keys.certs.add(chain, "Own"));
    ASSERT_TRUE(keys.certs.add(chain, "Root"));
    frame->showContainer(&csp, false);
    // The container's place is gone: the write at the end of the update fails.
    csp.container()->setFileName(keys.dir().file("gone/nowrite.zrx").c_str());
    // A window recorder with no script, used only to collect the messages shown.
    ScriptedWindows windows;
    EXPECT_FALSE(frame->registerChain(chain));
    EXPECT_TRUE(isFailure(frame->lastRegisterResult()));
    EXPECT_TRUE(windows.shown("Сохранение контейнера личных ключей"));
    EXPECT_FALSE(csp.inUpdate());
    EXPECT_FALSE(csp.container()->inUpdate());
    // The failure rolls everything back: there is no certificate, and the request is still there.
    EXPECT_EQ(csp.getSelfCrt(), nullptr);
    EXPECT_EQ(csp.reqCount(), 1);
}

TEST_F(ContainerView, ChainBuildingEndsAtSelfIssuedAndCrossCertifiedCertificates) {
    auto& certs = keys.certs;
    // Not an authority, issued to itself: its authority key identifier is its own.
    ASSERT_TRUE(zrxtest::CertMaker::run(
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + certs.key("Self") + " -out " +
        certs.crt("Self") +
        " -subj '/CN=Self' -days 30 -addext subjectKeyIdentifier=hash -addext authorityKeyIdentifier=keyid"));
    // B and A certify each other.
    ASSERT_TRUE(certs.root("B0"));
    // A is issued by B0 as a certificate authority.
    ASSERT_TRUE(certs.issue("A", "B0", "basicConstraints=critical,CA:true\nkeyUsage=keyCertSign"));
    // B1 bears the name /CN=B and is issued by A.
    ASSERT_TRUE(certs.issue("B1", "A", "basicConstraints=critical,CA:true\nkeyUsage=keyCertSign", "/CN=B", "B0"));

    int fileDialogs = 0;
    // Any open dialog that asks for an issuer is given A's certificate.
    ScriptedWindows windows([&](TObject* w) {
        if (auto* d = dynamic_cast<TOpenDialog*>(w)) {
            ++fileDialogs;
            d->SetFileName(certs.crt("A"));
        }
        return int(mrOk);
    });
    TZrX509 self;
    ASSERT_TRUE(self.loadFromFile(certs.crt("Self").c_str()));
    TCXCertsChain chain;
    // A self-issued certificate is its own end: the chain holds just it, and no issuer is asked
    // for.
    EXPECT_TRUE(frame->buildChain(self, chain));
    EXPECT_EQ(chain.count(), 1);
    EXPECT_EQ(fileDialogs, 0);

    TZrX509 b1;
    ASSERT_TRUE(b1.loadFromFile(certs.crt("B1").c_str()));
    TCXCertsChain cross;
    // B1's issuer A is asked for once. The chain then stops at A, because A's issuer is B, already
    // present, leaving two certificates.
    EXPECT_TRUE(frame->buildChain(b1, cross));
    EXPECT_EQ(cross.count(), 2);
    EXPECT_EQ(fileDialogs, 1);
}

TEST_F(ContainerView, SaveHtmlReportsAFileThatCannotBeWrittenAndPrintTakesAllPages) {
    const int64_t now = nowSeconds();
    TZrX509Csp csp;
    ASSERT_TRUE(keys.generate(csp, keys.dir().file("html.zrx"), 0x20000));
    ASSERT_TRUE(KeyContainers::certifyAll(csp, now - kDay, now + 30 * kDay));
    frame->showContainer(&csp, false);
    // The first name lies in a missing directory and must fail. The second is offered after the
    // failure and must succeed.
    std::vector<std::string> names = {keys.dir().file("missing/x.html"), keys.dir().file("ok.html")};
    size_t next = 0;
    ScriptedWindows windows([&](TObject* w) {
        if (auto* d = dynamic_cast<TSaveDialog*>(w)) {
            // Once the names run out, the dialog is cancelled.
            if (next >= names.size()) return int(mrCancel);
            d->SetFileName(names[next++]);
        }
        return int(mrOk);
    });
    EXPECT_TRUE(frame->saveHtml());
    // -2 is the negated ENOENT.
    EXPECT_TRUE(windows.shown("Ошибка записи в файл \"" + names[0] + "\": Нет такого файла или папки (-2)!"))
        << (windows.messages.empty() ? std::string() : windows.messages.back());
    EXPECT_NE(readAll(names[1]).find("Петренко Петро"), std::string::npos);

    // Printing covers every page, from the first to the last, and prints the object's text.
    EXPECT_TRUE(frame->print());
    EXPECT_EQ(frame->htmlv33->LastPrintFrom(), kPrintFirstPage);
    EXPECT_EQ(frame->htmlv33->LastPrintTo(), kPrintLastPage);
    EXPECT_TRUE(contains(frame->htmlv33->LastPrintedText(), "Петренко Петро"));
}

// On a full disk neither the printout nor the HTML page is reported made:
// each box names the system's reason, and no empty or partial file is left
// under the name chosen.
TEST_F(ContainerView, APrintoutOrPageThatCannotBeWrittenIsReportedWithItsReason) {
    zrxtest::SmallDisk disk;
    if (!disk.whyNot().empty()) GTEST_SKIP() << disk.whyNot();
    const int64_t now = nowSeconds();
    TZrX509Csp csp;
    ASSERT_TRUE(keys.generate(csp, keys.dir().file("full.zrx"), 0x20000));
    ASSERT_TRUE(KeyContainers::certifyAll(csp, now - kDay, now + 30 * kDay));
    frame->showContainer(&csp, false);
    // Directs printing to a PDF file, whose name is then moved onto the small disk.
    viewfx::PdfPrinter pdf;
    const std::string printout = disk.file("printout.pdf"), page = disk.file("page.html");
    pdf.printer()->SetOutputFileName(printout);
    // Fills the disk after the printer is set up, so only writing the output fails.
    ASSERT_TRUE(disk.leave(0));
    int saveDialogs = 0;
    ScriptedWindows windows([&](TObject* w) {
        if (auto* d = dynamic_cast<TSaveDialog*>(w)) {
            // The first dialog gets the page's name; the second, offered after the failure, is
            // cancelled.
            if (++saveDialogs > 1) return int(mrCancel);
            d->SetFileName(page);
        }
        return int(mrOk);
    });
    EXPECT_FALSE(frame->print());
    EXPECT_TRUE(windows.shown("Файл \"" + printout + "\" не записан: На устройстве не осталось места (-28)!"))
        << (windows.messages.empty() ? std::string() : windows.messages.back());
    // No empty or partial printout is left on the disk.
    EXPECT_FALSE(std::filesystem::exists(printout));
    EXPECT_FALSE(frame->saveHtml());
    EXPECT_TRUE(windows.shown("Ошибка записи в файл \"" + page + "\": На устройстве не осталось места (-28)!"));
    EXPECT_EQ(saveDialogs, 2);  // offered again after the failure
    EXPECT_FALSE(std::filesystem::exists(page));
    // With room again the same printout is made.
    disk.empty();
    windows.messages.clear();
    EXPECT_TRUE(frame->print());
    EXPECT_TRUE(windows.messages.empty());
    EXPECT_EQ(zrxtest::readFile(printout).rfind("%PDF", 0), 0u);
}

// The printed object reads on paper in every style, also when the style
// changes after the first print: dark text on the white sheet.
TEST_F(ContainerView, ThePrintedPageReadsInEveryStyle) {
    const int64_t now = nowSeconds();
    TZrX509Csp csp;
    ASSERT_TRUE(keys.generate(csp, keys.dir().file("print.zrx"), 0x20000));
    ASSERT_TRUE(KeyContainers::certifyAll(csp, now - kDay, now + 30 * kDay));
    frame->showContainer(&csp, false);
    ScriptedWindows windows([](TObject*) { return int(mrOk); });
    // The current style is saved so it can be reapplied after all styles have been tried.
    const String saved = CurrentAppStyle();
    for (const String& style : AppStyleNames()) {
        SCOPED_TRACE(style);
        ASSERT_TRUE(ApplyAppStyle(style));
        viewfx::PdfPrinter pdf;
        // Each style gets its own PDF printer, so each page is read from a new file.
        ASSERT_TRUE(frame->print());
        const QImage page = zrxtest::printedPage(pdf.file());
        ASSERT_FALSE(page.isNull());
        // 4.5 is the common minimum contrast ratio for body text.
        EXPECT_GE(zrxtest::inkContrast(page, page.rect()), 4.5);
    }
    ApplyAppStyle(saved);
}

// The view menu's "Save in HTML": the command's title, the owner's name
// proposed, a name typed without extension saved as ".html", ".htm" kept.
TEST_F(ContainerView, SaveHtmlProposesTheOwnersNameAndAddsLowerCaseHtml) {
    const int64_t now = nowSeconds();
    TZrX509Csp csp;
    ASSERT_TRUE(keys.generate(csp, keys.dir().file("named.zrx"), 0x20000));
    ASSERT_TRUE(KeyContainers::certifyAll(csp, now - kDay, now + 30 * kDay));
    frame->showContainer(&csp, false);
    // The first name is typed without an extension; the second ends in ".htm".
    std::vector<std::string> typed = {keys.dir().file("cert1"), keys.dir().file("page.htm")};
    std::vector<std::string> titles, proposed;
    size_t next = 0;
    ScriptedWindows windows([&](TObject* w) {
        if (auto* d = dynamic_cast<TSaveDialog*>(w)) {
            // Records the dialog's title and proposed name before the typed name replaces it.
            titles.push_back(d->Title());
            proposed.push_back(d->FileName());
            d->SetFileName(typed[next++]);
        }
        return int(mrOk);
    });
    EXPECT_TRUE(frame->saveHtml());
    EXPECT_TRUE(frame->saveHtml());
    ASSERT_EQ(next, 2u);
    EXPECT_EQ(titles, std::vector<std::string>(2, "Сохранить в HTML"));
    // The proposed name contains a Latin form of the owner's name and ends in ".html".
    EXPECT_NE(proposed[0].find("Petrenko"), std::string::npos) << proposed[0];
    EXPECT_EQ(proposed[0].substr(proposed[0].size() - 5), ".html");
    // ".html" is appended to the name typed without an extension, while the ".htm" name is kept as
    // typed.
    EXPECT_NE(readAll(typed[0] + ".html").find("Петренко Петро"), std::string::npos);
    EXPECT_NE(readAll(typed[1]).find("Петренко Петро"), std::string::npos);
}

TEST_F(ContainerView, CertificateBecomesASignedRequestForReRegistration) {
    const int64_t now = nowSeconds();
    TZrX509Csp csp;
    ASSERT_TRUE(keys.generate(csp, keys.dir().file("toreq.zrx"), 0x20000));
    ASSERT_TRUE(KeyContainers::certifyAll(csp, now - kDay, now + 30 * kDay));
    frame->showContainer(&csp, false);
    // The signed request is saved under this name.
    const std::string out = keys.dir().file("again.p10");
    ScriptedWindows windows([&](TObject* w) {
        if (auto* d = dynamic_cast<TSaveDialog*>(w)) d->SetFileName(out);
        return int(mrOk);
    });
    EXPECT_TRUE(frame->certificateToRequest());
    // The message names the owner of the certificate the request is based on.
    EXPECT_TRUE(windows.shown("На основе действующего сертификата ключей владельца \"Петренко Петро\""));
    TZrX509Req req;
    ASSERT_TRUE(req.loadFromFile(out.c_str()));
    EXPECT_EQ(req.ownerName().str(), "Петренко Петро");
    // Signed with the certificate's own key, which the container holds.
    EXPECT_EQ(req.verifySelf(), 0u);
    EXPECT_EQ(req.getKeyIDStr().str(), csp.getSelfCrt()->getKeyIDStr().str());
}

// The certificate's key is on a token that refuses to sign with it: another
// window changed the token's password since this one opened the container.
// No request is made, and the box says why in words.
TEST_F(ContainerView, CertificateWhoseKeyTheTokenRefusesBecomesNoRequest) {
    static int round = 0;
    TCP11Slot* slot = HsmEnvironment::newToken("Запит " + std::to_string(++round), "12345678", kContainerPassword);
    ASSERT_NE(slot, nullptr);
    initP11Lib();
    const std::string token = std::string("$:") + slot->getTokenName();
    const int64_t now = nowSeconds();
    TZrX509Csp csp;
    ASSERT_TRUE(keys.generate(csp, token, 0x20000));
    ASSERT_TRUE(KeyContainers::certifyAll(csp, now - kDay, now + 30 * kDay));
    TZrX509Csp other;
    ASSERT_EQ(other.load(token.c_str(), kContainerPassword), 0u);
    // A second handle on the same token changes its password. The frame's container is still
    // logged in with the old one, so signing fails.
    other.beginUpdate();
    ASSERT_EQ(other.container()->changePassword(kContainerPassword, kNewPassword, 0), 0u);
    ASSERT_EQ(other.endUpdate(false), 0u);

    frame->showContainer(&csp, false);
    // The library texts are registered only from here on, so the refusal reaches the box in words.
    const StartupTexts texts;
    const std::string out = keys.dir().file("unsigned.p10");
    ScriptedWindows windows([&](TObject* w) {
        if (auto* d = dynamic_cast<TSaveDialog*>(w)) d->SetFileName(out);
        return int(mrOk);
    });
    EXPECT_FALSE(frame->certificateToRequest());
    EXPECT_TRUE(windows.shown("Формирование PKCS#10-запроса. Контейнер изменён другим окном или программой"))
        << (windows.messages.empty() ? std::string() : windows.messages.back());
    // No success message appears, and no request file is written.
    EXPECT_FALSE(windows.shown("сформирован PKCS#10-запрос"));
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(ContainerView, AFileThatGivesNoCertificateIsRefusedWithItsReason) {
    TZrX509Csp csp;
    const std::string path = keys.dir().file("reasons.zrx");
    ASSERT_TRUE(keys.generate(csp, path, 0x20000));
    frame->showContainer(&csp, false);
    const std::string text = keys.dir().file("notes.crt");
    // Text that is not DER: the certificate and chain loaders must each report a decoding error.
    std::ofstream(text) << "not a certificate";
    const std::string chain = keys.dir().file("notes.p7b");
    std::ofstream(chain) << "not a chain either";
    const std::string fifoCrt = keys.dir().file("fifo.crt"), fifoChain = keys.dir().file("fifo.p7b");
    // FIFOs check that reading a registration file does not wait on a pipe.
    ASSERT_EQ(::mkfifo(fifoCrt.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(fifoChain.c_str(), 0600), 0);
    const StartupTexts texts;
    struct Case {
        std::string file;
        const char* box;  // the box names the file and why it gave nothing
    };
    const Case cases[] = {
        {text, "Ошибка загрузки сертификата ключей из файла \"%s\". Ошибка DER-декодирования объекта"},
        {chain, "Ошибка загрузки цепочки сертификатов ключей из файла \"%s\". Ошибка DER-декодирования объекта"},
        // A FIFO is not waited on; the file services' reason follows.
        {fifoCrt,
         "Ошибка загрузки сертификата ключей из файла \"%s\". Ошибка чтения файла!\n"
         "Это не обычный файл: канал, сокет или устройство"},
        {fifoChain,
         "Ошибка загрузки цепочки сертификатов ключей из файла \"%s\". Ошибка чтения файла!\n"
         "Это не обычный файл: канал, сокет или устройство"},
    };
    for (const Case& c : cases) {
        // A new recorder is made for each case, so its open dialog is given that case's file.
        ScriptedWindows windows([&](TObject* w) {
            if (auto* d = dynamic_cast<TOpenDialog*>(w)) d->SetFileName(c.file);
            return int(mrOk);
        });
        EXPECT_FALSE(frame->registerFromFile("Регистрация сертификата из файла", nullptr));
        // The expected text is formatted with the file's name in place of %s.
        EXPECT_TRUE(windows.shown(TCFString(c.box, c.file.c_str()).c_str()))
            << c.file << ": " << (windows.messages.empty() ? std::string() : windows.messages.back());
    }
    // None of the four files registers a certificate.
    EXPECT_EQ(csp.getSelfCrt(), nullptr);
}

TEST_F(ContainerView, ACertificateOfNoOwnKeyIsRefused) {
    TZrX509Csp csp;
    const std::string path = keys.dir().file("foreign.zrx");
    ASSERT_TRUE(keys.generate(csp, path, 0x20000));
    ASSERT_TRUE(keys.certs.root("Root"));
    // Stranger's certificate is issued by Root for a key the container does not hold.
    ASSERT_TRUE(keys.certs.issue("Stranger", "Root", "keyUsage=digitalSignature"));
    frame->showContainer(&csp, false);
    const std::string before = readAll(path);
    ScriptedWindows windows([&](TObject* w) {
        if (auto* d = dynamic_cast<TOpenDialog*>(w)) d->SetFileName(keys.certs.crt("Stranger"));
        return int(mrOk);
    });
    EXPECT_FALSE(frame->receiveCertificate());
    EXPECT_TRUE(
        windows.shown("Загруженный сертификат не соответствует ни одному личному ключу, хранящемуся в контейнере!"));
    EXPECT_EQ(csp.getSelfCrt(), nullptr);
    // The refusal leaves the container file byte for byte as it was.
    EXPECT_EQ(readAll(path), before);
}
