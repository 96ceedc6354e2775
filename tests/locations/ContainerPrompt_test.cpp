/*
 * Exercises the container prompt (promptContainer and loadContainer) through scripted modal
 * windows. Each test installs a ScriptedWindows callback that receives every window shown. The
 * callback fills in or inspects the TNctxLoadPaswordPrompt form, then returns a modal result or
 * clicks OK so the form sets its own. The fixture sets a small scrypt KDF, the test medium and
 * view flags before each test. Afterwards it clears the command-line container name and the stored
 * state, so no test sees another's history. makeContainer writes real containers to a file or an
 * HSM token, so loading is checked end to end, wrong passwords and cancels included.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "locations/LocationTestSupport.h"
#include "locations/ContainerPrompt.h"
#include "dialogs/ProgressForm.h"
#include "platform/core/config/P12Template.h"
#include "platform/core/container/ContainerFile.h"
#include "platform/runtime/Passwords.h"
#include "platform/x509api/BaseRequestParamMaker.h"
#include "platform/p11/P11Support.h"
#include "platform/x509api/ZrX509Api.h"
#include "platform/x509api/ZrX509Csp.h"
#include "views/KeyViewFrmEx.h"
#include "support/TempDir.h"

using zrxtest::HsmEnvironment;
using zrxtest::ScriptedWindows;
using zrxtest::TestMedium;

namespace {

// Registering at static initialisation adds the HSM environment once for the whole binary; the
// pointer is kept only so the call runs.
[[maybe_unused]] ::testing::Environment* const gHsm = ::testing::AddGlobalTestEnvironment(new HsmEnvironment);

// A non-ASCII password, so prompt text, container encryption and buffer comparisons all handle
// multibyte input.
const char kPassword[] = "Пароль-1234";

// Makes a container with a signature key at a location (file or token).
bool makeContainer(const zrxtest::TempDir& dir, const std::string& location, const char* password) {
    // The template holds one default EC P-256 signing parameter set and is loaded into the request
    // maker before the crypto parameters are initialised from it; every failing step returns false
    // so callers can ASSERT on the result.
    const std::string tmpl = dir.file("t.xcfg");
    zrxtest::writeFile(tmpl,
                       "<cryptoTemplate version=\"1\"><sign><params name=\"s\" alg=\"EC:P-256\" "
                       "default=\"yes\"/></sign></cryptoTemplate>");
    TCXProfileDescriptor profile;
    profile.name = "t";
    profile.id = 3;
    profile.flags = PF_SIGN_KEYS;
    TZrX509Csp csp;
    TCBaseRequestParamMaker maker(&profile, &csp);
    if (loadP12Template(tmpl.c_str(), &maker.cryptoTemplate()) != 0) return false;
    if (isFailure(maker.initCtxCryptoPars(3, 0, 0))) return false;
    maker.nameList().addAttribute("CN", "Открываемый");
    // Keys are generated between beginUpdate and endUpdate, with the container name and password
    // set first; success is decided by endUpdate's result.
    csp.prepareUpdate();
    csp.beginUpdate();
    csp.setContainerName(location.c_str());
    csp.container()->setDp(password);
    if (isFailure(maker.generateKeys(&csp, 0x20000, nullptr))) return false;
    return !isFailure(csp.endUpdate(false));
}

class PasswordPrompt : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        // Small scrypt parameters keep the containers made by makeContainer quick to encrypt and
        // open.
        zrx::container::setDefaultKdf(zrx::container::KdfParams::scrypt(10, 1, 1));
        TestMedium::install();
        TestMedium::reset();
        setViewFlags(56);
        initP11Lib();
        // A command-line container name would be offered as the initial path, so each test starts
        // without one unless it sets it.
        cmdLineCtxName.clear();
    }
    void TearDown() override {
        setViewFlags(0);
        cmdLineCtxName.clear();
        TestMedium::reset();
        // Forgetting the stored state under these keys keeps paths and media typed in one test out
        // of the next.
        zrxtest::forgetStoredState({"ZI509", "OpenNCTX"});
    }
    // Fills the prompt and presses OK; the window answers for itself.
    static int confirm(TNctxLoadPaswordPrompt* p, const std::string& path, const char* password) {
        p->locationFrame->setLocation(path.c_str());
        if (password) p->PasswordEdit->SetText(password);
        p->Button1->Click();
        return 0;
    }

    zrxtest::TempDir dir;
};

// The first call, with a password buffer, records the full height and the password row height and
// then cancels. The second call, without a buffer, measures the shortened form and checks that OK
// follows the path text.
TEST_F(PasswordPrompt, NoPasswordRowWithoutAPasswordBuffer) {
    int fullHeight = 0, shortHeight = 0, rowHeight = 0;
    bool okWithoutPath = true, okWithPath = false, rowShown = true;
    ScriptedWindows windows([&](TObject* w) -> int {
        auto* p = dynamic_cast<TNctxLoadPaswordPrompt*>(w);
        if (!p) return mrOk;
        if (p->passwordVisible()) {
            fullHeight = p->ClientHeight();
            rowHeight = p->PasswordEdit->Height();
            return mrCancel;
        }
        shortHeight = p->ClientHeight();
        rowShown = p->Label1->Visible() || p->pnl2->Visible();
        p->locationFrame->setPathText("");
        // Firing the timer by hand re-evaluates whether OK is enabled, rather than waiting for it
        // to tick.
        p->Timer1->Fire();
        okWithoutPath = p->Button1->Enabled();
        p->locationFrame->setPathText(dir.file("a.pfx").c_str());
        p->Timer1->Fire();
        okWithPath = p->Button1->Enabled();
        p->Button1->Click();
        return 0;
    });
    TCString location;
    TCSecretString password;
    // Cancel makes promptContainer return false; the click on OK in the second call makes it
    // return true and fills location.
    EXPECT_FALSE(promptContainer("С паролем", location, &password, 0));
    EXPECT_TRUE(promptContainer("Без пароля", location, nullptr, 0));
    // Dropping the row shrinks the form by the row height plus 10; e.g. a full height of 200 with
    // a 21-pixel row gives 169.
    EXPECT_EQ(shortHeight, fullHeight - rowHeight - 10);
    EXPECT_FALSE(rowShown);
    EXPECT_FALSE(okWithoutPath);
    EXPECT_TRUE(okWithPath);
    EXPECT_EQ(location.str(), dir.file("a.pfx"));
}

// The caller's password is shown only when kLocationForWriting is passed; a load prompt opens with
// an empty field, hence {kPassword, ""}.
TEST_F(PasswordPrompt, PasswordPrefilledOnlyForSaving) {
    std::vector<std::string> shown;
    ScriptedWindows windows([&](TObject* w) -> int {
        if (auto* p = dynamic_cast<TNctxLoadPaswordPrompt*>(w)) shown.push_back(p->PasswordEdit->GetText());
        return mrCancel;
    });
    TCString location = "untouched";
    TCSecretString password(kPassword);
    EXPECT_FALSE(promptContainer("Запись контейнера", location, &password, kLocationForWriting));
    EXPECT_FALSE(promptContainer("Загрузка", location, &password, 0));
    EXPECT_EQ(shown, (std::vector<std::string>{kPassword, ""}));
    // Cancelling writes nothing back.
    EXPECT_EQ(location.str(), "untouched");
    EXPECT_TRUE(password == kPassword);
}

// The prompt opens with the focus in the first field that needs typing.
TEST_F(PasswordPrompt, FocusGoesToTheFirstFieldToType) {
    const struct {
        const char* name;
        bool pathGiven, passwordAsked;
        const char* focused;
    } cases[] = {
        {"nothing given", false, true, "path"},
        {"the path given", true, true, "PasswordEdit"},
        {"the path given, no password asked", true, false, "Button1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A command-line container name supplies the path, so focus moves past the path editor.
        if (c.pathGiven) cmdLineCtxName = dir.file("named.pfx");
        std::string focused;
        ScriptedWindows windows([&](TObject* w) -> int {
            auto* p = dynamic_cast<TNctxLoadPaswordPrompt*>(w);
            if (!p) return mrOk;
            // Pending focus changes are processed first, so ActiveControl reflects where the form
            // put the focus on showing.
            Application->ProcessMessages();
            TWinControl* active = p->ActiveControl();
            // The path editor is reported as "path"; any other control by its component name, and
            // no active control as an empty string.
            focused = active == p->locationFrame->pathEditor() ? "path" : active ? active->Name() : "";
            EXPECT_TRUE(active && active->Focused());
            return mrCancel;
        });
        TCString location;
        TCSecretString password;
        EXPECT_FALSE(promptContainer("Загрузка", location, c.passwordAsked ? &password : nullptr, 0));
        EXPECT_EQ(focused, c.focused);
        // Cleared per case, so the next case starts without a given path.
        cmdLineCtxName.clear();
    }
}

// The command-line name is offered in the first prompt only and is emptied once that prompt
// succeeds; the second prompt offers the path typed last.
TEST_F(PasswordPrompt, CommandLineContainerOfferedOnce) {
    const std::string named = dir.file("named.pfx");
    const std::string typed = dir.file("typed.pfx");
    cmdLineCtxName = named;
    std::vector<std::string> offered;
    ScriptedWindows windows([&](TObject* w) -> int {
        auto* p = dynamic_cast<TNctxLoadPaswordPrompt*>(w);
        if (!p) return mrOk;
        offered.push_back(p->locationFrame->getPathText().str());
        return confirm(p, typed, kPassword);
    });
    TCString location;
    TCSecretString password;
    ASSERT_TRUE(promptContainer("Загрузка", location, &password, 0));
    EXPECT_TRUE(cmdLineCtxName.isEmpty());
    ASSERT_TRUE(promptContainer("Загрузка", location, &password, 0));
    EXPECT_EQ(offered, (std::vector<std::string>{named, typed}));
    EXPECT_EQ(location.str(), typed);
    EXPECT_TRUE(password == kPassword);
}

TEST_F(PasswordPrompt, RefusedLocationKeepsTheDialogOpen) {
    const std::string existing = dir.file("old.pfx");
    zrxtest::writeFile(existing, "old");
    int prompts = 0;
    ScriptedWindows windows([&](TObject* w) -> int {
        // The only message box here asks whether to replace the existing file; answering No must
        // keep the prompt open rather than end it.
        if (dynamic_cast<TMessageViewForm*>(w)) return mrNo;  // do not replace the file
        auto* p = dynamic_cast<TNctxLoadPaswordPrompt*>(w);
        if (!p) return mrOk;
        if (++prompts == 1) return confirm(p, existing, kPassword);
        // Still open, the path editor focused: another name is accepted.
        EXPECT_EQ(p->ActiveControl(), p->locationFrame->pathEditor());
        // A null password keeps the text typed in the first round; the bare name "new" is accepted
        // and gets ".pfx" appended.
        return confirm(p, dir.file("new"), nullptr);
    });
    TCString location, clean;
    TCSecretString password;
    ASSERT_TRUE(
        promptContainer("Запись контейнера", location, &password, kLocationForWriting, nullptr, nullptr, &clean));
    EXPECT_EQ(prompts, 2);
    // Exactly one message, the replace question, so refusing raised no further error box.
    EXPECT_EQ(windows.messages.size(), 1u);
    EXPECT_EQ(location.str(), dir.file("new.pfx"));
    // Nothing is to be cleaned for a file location, so the clean output stays empty.
    EXPECT_TRUE(clean.isEmpty());
    EXPECT_EQ(zrxtest::readFile(existing), "old");
}

TEST_F(PasswordPrompt, DeviceCleanIsHandedToTheCaller) {
    // With one attached device and a search result of 0, the medium is treated as already holding
    // keys, so the user is asked whether to clean it.
    TestMedium::devices = {"dev1"};
    TestMedium::findResult = 0;
    ScriptedWindows windows([&](TObject* w) -> int {
        if (auto* p = dynamic_cast<TNctxLoadPaswordPrompt*>(w)) return confirm(p, "#:", kPassword);
        return mrOk;  // agree to the clean
    });
    TCString location, clean;
    TCSecretString password;
    ASSERT_TRUE(
        promptContainer("Запись контейнера", location, &password, kLocationForWriting, nullptr, nullptr, &clean));
    EXPECT_EQ(location.str(), "#:dev1");
    EXPECT_EQ(clean.str(), "#:dev1");
    // The agreed clean is only handed back in clean; nothing on the medium is cleaned during the
    // prompt.
    EXPECT_TRUE(TestMedium::cleaned.empty());
}

TEST_F(PasswordPrompt, ShortPasswordNeverPassesAfterTimerTicks) {
    // Sets the password length range to 8 to 32 with no tester password.
    setPassMinMax(8, 32, nullptr);
    const std::string path = dir.file("c.pfx");
    int offered = 0;
    bool enabledAfterTicks = true;
    ScriptedWindows windows([&](TObject* w) -> int {
        auto* p = dynamic_cast<TNctxLoadPaswordPrompt*>(w);
        if (!p) return mrOk;
        // The second showing proves OK did not close the form; cancelling it ends promptContainer
        // with false.
        if (++offered > 1) return mrCancel;
        p->locationFrame->setLocation(path.c_str());
        // Surrounding spaces are trimmed before the length check, leaving 7 characters, below the
        // minimum of 8.
        p->PasswordEdit->SetText("  1234567  ");  // 7 characters once trimmed
        for (int i = 0; i < 3; ++i) p->Timer1->Fire();
        enabledAfterTicks = p->Button1->Enabled();
        p->Button1->Click();  // pressed anyway: stays open
        return 0;
    });
    TCString location;
    TCSecretString password;
    EXPECT_FALSE(promptContainer("Запись контейнера", location, &password, kLocationForWriting));
    EXPECT_FALSE(enabledAfterTicks);
    EXPECT_EQ(offered, 2);
}

TEST_F(PasswordPrompt, TesterShortcuts) {
    // The third argument is the tester password that the shortcuts below put in the field.
    setPassMinMax(8, 32, "40719385");
    ScriptedWindows windows([&](TObject* w) -> int {
        auto* p = dynamic_cast<TNctxLoadPaswordPrompt*>(w);
        if (!p) return mrOk;
        uint16_t key = '3';
        // FormKeyDown takes the key by reference and zeroes it when it handles a shortcut, as
        // checked after Ctrl+Alt+3.
        p->FormKeyDown(p, key, ssCtrl);  // Ctrl alone is no shortcut
        EXPECT_EQ(p->PasswordEdit->GetText(), "");
        p->FormKeyDown(p, key, ssCtrl | ssAlt);
        EXPECT_EQ(key, 0);
        EXPECT_EQ(p->PasswordEdit->GetText(), "5061mzvk");
        // Typed into the password field, the form sees the keys first.
        p->Show();
        p->SetActiveControl(p->PasswordEdit);
        // Sent to the focused password edit, the key still reaches the form handler, which fills
        // in the tester password.
        SendKey(p->PasswordEdit, '1', ssCtrl | ssAlt | ssShift);
        EXPECT_EQ(p->PasswordEdit->GetText(), "40719385");
        // Fewer than two history entries: Ctrl+Alt+2 changes nothing.
        p->locationFrame->setPathText("");
        p->locationFrame->hstEditFN->SetText(dir.file("x.pfx"));
        key = '2';
        // With fewer than two history entries Ctrl+Alt+2 has nothing to switch to, so the path
        // stays as typed.
        p->FormKeyDown(p, key, ssCtrl | ssAlt);
        EXPECT_EQ(p->locationFrame->getPathText().str(), dir.file("x.pfx"));
        // A double click with an empty path fills the password but does not confirm.
        p->PasswordEdit->SetText("");
        p->locationFrame->hstEditFN->SetText("");
        p->PasswordEditDblClick(p->PasswordEdit);
        EXPECT_EQ(p->PasswordEdit->GetText(), "40719385");
        EXPECT_EQ(p->ModalResult(), mrNone);
        return mrCancel;
    });
    TCString location;
    TCSecretString password;
    EXPECT_FALSE(promptContainer("Загрузка", location, &password, 0));
    // Clears the tester password so later tests in the process do not see the shortcuts.
    setPassMinMax(8, 32, nullptr);
}

TEST_F(PasswordPrompt, LoadContainerFromAFile) {
    const std::string path = dir.file("keys.pfx");
    ASSERT_TRUE(makeContainer(dir, path, kPassword));
    std::string caption;
    const char* typed = "wrong password";
    ScriptedWindows windows([&](TObject* w) -> int {
        auto* p = dynamic_cast<TNctxLoadPaswordPrompt*>(w);
        if (!p) return mrOk;
        caption = p->GetText();
        return confirm(p, path, typed);
    });
    // A wrong password: the failure is shown once and its code returned.
    TZrX509Csp csp;
    TCSecretString password("left over");
    // A wrong password fails the load; the caption joins "Загрузка контейнера" with the name
    // passed, and the one message repeats that phrase with the path and the error text.
    const KResult bad = loadContainer("ключи", csp, &password);
    EXPECT_TRUE(isFailure(bad));
    EXPECT_EQ(caption, "Загрузка контейнера ключи");
    ASSERT_EQ(windows.messages.size(), 1u);
    EXPECT_NE(windows.messages[0].find("Загрузка контейнера " + path), std::string::npos);
    EXPECT_NE(windows.messages[0].find(KRTL_GetTextMessage(bad).str()), std::string::npos);
    // A failed load leaves the CSP without a container.
    EXPECT_TRUE(csp.empty());
    // The right one opens it, and the caller's buffer holds it.
    typed = kPassword;
    windows.messages.clear();
    // On success the typed password replaces the buffer's "left over" content and no message is
    // shown.
    EXPECT_FALSE(isFailure(loadContainer("", csp, &password)));
    EXPECT_TRUE(password == kPassword);
    EXPECT_TRUE(windows.messages.empty());
    EXPECT_EQ(csp.commonName().str(), "Открываемый");
    // Cancel: the cancel code, nothing shown, nothing loaded.
    windows.setScript([](TObject*) { return int(mrCancel); });
    TZrX509Csp other;
    // The overload taking flags instead of a password buffer returns kPromptCancelled on cancel
    // and shows nothing.
    EXPECT_EQ(loadContainer("", other, TCFlags<unsigned int>(0)), kPromptCancelled);
    EXPECT_TRUE(windows.messages.empty());
    EXPECT_TRUE(other.empty());
}

// A container opened from what is no file (a FIFO, a device) is refused at
// once, and the box says what the file services found under its own words.
TEST_F(PasswordPrompt, LoadContainerFromWhatIsNoFileNamesTheReason) {
    const std::string fifo = dir.file("fifo.pfx");
    // A FIFO in the temp folder and the /dev/zero character device are both openable paths that
    // are not regular files.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        ScriptedWindows windows([&](TObject* w) -> int {
            auto* p = dynamic_cast<TNctxLoadPaswordPrompt*>(w);
            return p ? confirm(p, path, kPassword) : int(mrOk);
        });
        TZrX509Csp csp;
        TCSecretString password;
        EXPECT_EQ(loadContainer("ключи", csp, &password), zrx::container::kErrIo);
        ASSERT_EQ(windows.messages.size(), 1u);
        // The box is exact: caption and path, the kErrIo text with "!", then the reason on its own
        // line.
        EXPECT_EQ(windows.messages[0], "Загрузка контейнера " + path + ". " +
                                           KRTL_GetTextMessage(zrx::container::kErrIo).str() +
                                           "!\nЭто не обычный файл: канал, сокет или устройство");
        EXPECT_TRUE(csp.empty());
    }
}

TEST_F(PasswordPrompt, LoadContainerFromAToken) {
    // The counter gives each run in one process a new token label, since tokens made by the HSM
    // environment stay for the whole binary.
    static int round = 0;
    const std::string label = "Открыть " + std::to_string(++round);
    TCP11Slot* slot = HsmEnvironment::newToken(label, "12345678", getCTXDef_p());
    ASSERT_NE(slot, nullptr);
    // Run again after the token is created, before its name is read and the container written to
    // it.
    initP11Lib();
    const std::string token = slot->getTokenName();
    ASSERT_TRUE(makeContainer(dir, "$:" + token, getCTXDef_p()));
    ScriptedWindows windows([&](TObject* w) -> int {
        auto* p = dynamic_cast<TNctxLoadPaswordPrompt*>(w);
        if (!p) return mrOk;
        // The bare prefix: the one token attached is taken without a question.
        return confirm(p, "$:", getCTXDef_p());
    });
    TZrX509Csp csp;
    TCSecretString password;
    ASSERT_FALSE(isFailure(loadContainer("", csp, &password)));
    EXPECT_EQ(csp.container()->fileName().str(), "$:" + token);
    EXPECT_EQ(csp.commonName().str(), "Открываемый");
    EXPECT_TRUE(windows.messages.empty());
}

TEST_F(PasswordPrompt, DeviceProgressWindowBetweenShowAndHide) {
    ScriptedWindows windows([](TObject*) { return int(mrCancel); });
    TCString location;
    // Even a cancelled prompt registers the device progress callbacks used below.
    promptContainer("Загрузка", location, nullptr, 0);  // registers the callbacks
    EXPECT_EQ(deviceProgressForm(), nullptr);
    zrx::api::progressShow("Работа с носителем");
    ASSERT_NE(deviceProgressForm(), nullptr);
    TCProgressForm* shown = deviceProgressForm();
    // The text is shown with a leading newline.
    EXPECT_EQ(shown->CAnimText->Caption(), "\nРабота с носителем");
    zrx::api::progressShow("Ещё");
    // A second show while one is open reuses the same form rather than stacking another.
    EXPECT_EQ(deviceProgressForm(), shown);
    zrx::api::progressHide();
    EXPECT_EQ(deviceProgressForm(), nullptr);
    // A hide with no form open is accepted without effect.
    zrx::api::progressHide();
    // Unregisters the callbacks so later tests do not create progress forms.
    ZrX_SetDevPogress(nullptr, nullptr, nullptr);
}

}  // namespace
