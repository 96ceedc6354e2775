// A fresh install: the program's shipped files in its own folder, nothing
// in the user's data folder yet. The key generator makes a container with
// the default profile, as a first start does, and the container view's
// commands then run on it through their own actions.
#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/GenerationWindows.h"
#include "app/MainForm.h"
#include "app/ProgramState.h"
#include "app/Startup.h"
#include "app/StartupDialog.h"
#include "app/DailyLog.h"
#include "app/config/CaConfig.h"
#include "app/containers/CtxKeyViewExFrame.h"
#include "dialogs/MessageView.h"
#include "dialogs/NewPasswordDlg.h"
#include "html/viewer/HtmlViewer.h"
#include "platform/framework/Dialogs.h"
#include "platform/core/keys/ReqCtx.h"
#include "platform/core/x509/ZrX509Req.h"
#include "platform/x509api/ZrX509Csp.h"
#include "locations/LocationTestSupport.h"
#include "platform/core/config/CfgMacros.h"
#include "platform/core/config/FlagDescriptors.h"
#include "platform/core/config/PathMacros.h"
#include "platform/core/config/Profiles.h"
#include "platform/framework/QtTestApp.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Translation.h"
#include "requests/GenFlags.h"
#include "requests/UserExParsFrame.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using zrxtest::ScriptedWindows;

class FreshContainer : public ::testing::Test {
protected:
    void SetUp() override {
        ensureQtApp();
        state_ = std::make_unique<zrxtest::ProgramState>();
        savedProgramFolder_ = getCaConfig().programFolder;
        // The program's folder as installed: the shipped data beside it.
        fs::copy(fs::path(ZRX_SOURCE_DIR) / "app/data/xcfg", program_.file("xcfg"), fs::copy_options::recursive);
        setModuleFileName("ZrX509_ZERUvorido");
        registerCFGMacro("PROGRAMDIR", program_.str().c_str());
        registerAppDataMacros("ZrX509_ZERUvorido");
        getCaConfig().programFolder = program_.str().c_str();

        main_ = CreateComponent<TZrXZerUvoridoForm>(Application);
        zrxtest::GenerationAnswers a;
        a.location = location();
        answer(a, "Ключи электронной подписи");
        ASSERT_TRUE(main_->init());
        ASSERT_TRUE(seen_.refusal.empty());
        ASSERT_EQ(1u, seen_.savedFiles.size());
        signRequestFile_ = seen_.savedFiles[0];
    }
    void TearDown() override {
        windows_.reset();
        if (main_) {
            if (main_->newKeysActions && main_->newKeysActions->Owner() != main_) delete main_->newKeysActions;
            main_->Free();
        }
        getCaConfig().programFolder = savedProgramFolder_;
        state_->restore();
    }
    std::string location() const { return dir_.file("Petrenko.pfx"); }
    // Answers the start-up dialog with the item, the generation's windows as
    // given, a question with Yes, anything else with OK; the case's
    // other answers first when it gives 0 or more.
    void answer(zrxtest::GenerationAnswers a, const char* startupItem = nullptr,
                std::function<int(TObject*)> other = nullptr) {
        a.saveFolder = dir_.str();
        seen_ = zrxtest::GenerationSeen();
        windows_.reset();
        windows_ = std::make_unique<ScriptedWindows>([this, a, startupItem, other](TObject* w) -> int {
            if (other)
                if (const int r = other(w); r >= 0) return r;
            if (auto* d = dynamic_cast<TStatupCreatorDialog*>(w)) {
                const int i = startupItem ? d->rg1->Items()->IndexOf(startupItem) : -1;
                if (i < 0) return mrCancel;
                d->rg1->SetItemIndex(i);
                return mrOk;
            }
            const int r = zrxtest::answerGenerationWindow(w, a, seen_);
            if (r >= 0) return r;
            // A question is answered Yes: a file saved again replaces the
            // one saved before, a command asked about goes on.
            if (auto* m = dynamic_cast<TMessageViewForm*>(w); m && !m->message().empty() && m->message().back() == '?')
                return mrYes;
            auto* box = dynamic_cast<TCustomForm*>(w);
            return box && box->FindComponent("Message") && box->FindComponent("Yes") ? int(mrYes) : int(mrOk);
        });
    }
    TViewPrivatesFrameEx* frame() { return main_->ctxFrame; }
    static TZrX509Req request(const std::string& file) {
        TZrX509Req r;
        EXPECT_TRUE(r.loadFromFile(file.c_str())) << file;
        return r;
    }
    static bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
    static bool requestVerifies(const std::string& file) {
        return run("openssl req -verify -noout -inform DER -in '" + file + "'");
    }
    TZrX509Csp& csp() { return *frame()->containerObject(); }

    zrxtest::TempDir program_, dir_;
    std::unique_ptr<ScriptedWindows> windows_;
    zrxtest::GenerationSeen seen_;
    std::string signRequestFile_;
    TZrXZerUvoridoForm* main_ = nullptr;
    std::unique_ptr<zrxtest::ProgramState> state_;
    TCString savedProgramFolder_;
};

}  // namespace

// "Добавить ключи связи" on the new signature-only container: the keys and
// their request come, the request names the owner the signature request
// names and is saved beside its file, and the container opens again with
// them.
TEST_F(FreshContainer, KeyAgreementKeysAreAddedForTheOwner) {
    frame()->updateToolbar();
    TAction* add = frame()->actAddEncodeKey;
    add->Update();
    ASSERT_TRUE(add->Visible() && add->Enabled());
    zrxtest::GenerationAnswers a;
    a.location = location();
    answer(a);
    ASSERT_TRUE(add->Execute());
    EXPECT_TRUE(windows_->messages.empty()) << windows_->messages.front();
    // The window saves every request of the container: the signature one again, then the new one.
    ASSERT_EQ((std::vector<std::string>{signRequestFile_, dir_.file("Petrenko_ka.p10")}), seen_.savedFiles);
    EXPECT_TRUE(requestVerifies(seen_.savedFiles[1]));
    const TZrX509Req sign = request(signRequestFile_), ka = request(seen_.savedFiles[1]);
    ASSERT_NE(nullptr, sign.getSubject());
    ASSERT_NE(nullptr, ka.getSubject());
    EXPECT_EQ(0, X509_NAME_cmp(sign.getSubject()->handle(), ka.getSubject()->handle()))
        << sign.ownerName().str() << " / " << ka.ownerName().str();
    ASSERT_EQ(1u, seen_.results.size());
    EXPECT_FALSE(seen_.resultErrors[0]) << seen_.results[0];
    // The command is gone: the container has its key-agreement keys.
    frame()->updateToolbar();
    EXPECT_FALSE(add->Visible());

    TZrX509Csp reread;
    ASSERT_EQ(0u, reread.load(location().c_str(), zrxtest::kGenPassword));
    TCPrivateEVPKey* key = nullptr;
    for (int i = 0; i < reread.container()->ctx_ActKeysList.count() && !key; ++i) {
        auto* k = reread.container()->ctx_ActKeysList.asPrivateKey(i);
        if (k && k->isKeyAgreement()) key = k;
    }
    ASSERT_NE(nullptr, key);
    TZrX509ReqCtx* stored = reread.container()->findCertReq(key->keyID());
    ASSERT_NE(nullptr, stored);
    EXPECT_EQ(0, X509_NAME_cmp(sign.getSubject()->handle(), stored->request()->getSubject()->handle()));
    EXPECT_EQ(2, reread.reqCount());
}

// The other commands the view enables on the new container, each through its
// own action and answered as a user would, each doing its job. Those not
// listed here are not reachable on it: hidden, disabled, or only in menus
// the service switches on.
TEST_F(FreshContainer, TheOtherEnabledCommandsDoTheirJob) {
    // The authority that issues the signature certificate.
    const std::string ca = dir_.file("ca.pem"), caKey = dir_.file("ca.key"), issued = dir_.file("issued.crt");
    ASSERT_TRUE(
        run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=CA -days 30"
            " -keyout " +
            caKey + " -out " + ca));
    ASSERT_TRUE(run("openssl x509 -req -inform DER -in " + signRequestFile_ + " -CA " + ca + " -CAkey " + caKey +
                    " -CAcreateserial -days 30 -copy_extensions copy -out " + issued));
    const std::string newPassword = "Новий-пароль-1";
    std::vector<std::string> opened = {issued, ca};

    struct Case {
        const char* name;
        TAction* action;
        std::function<void()> check;
    } cases[] = {
        {"the request saved", frame()->actExportX509,
         [&] {
             ASSERT_EQ(1u, seen_.savedFiles.size());
             EXPECT_TRUE(requestVerifies(seen_.savedFiles[0]));
         }},
        {"the page saved as HTML", frame()->SaveHTMLAction,
         [&] {
             ASSERT_EQ(1u, seen_.savedFiles.size());
             EXPECT_NE(zrxtest::readFile(seen_.savedFiles[0]).find(zrxtest::kGenOwner), std::string::npos);
         }},
        {"the page printed", frame()->PrintAction,
         [&] {
             ASSERT_NE(nullptr, frame()->htmlv33);
             EXPECT_FALSE(frame()->htmlv33->LastPrintedText().empty());
         }},
        {"nothing to sweep", frame()->actSweep,
         [&] { EXPECT_TRUE(windows_->shown("В контейнере нет данных, подлежащих очистке")); }},
        {"the about box", frame()->actAbout, [&] { EXPECT_GT(windows_->windows, 0); }},
        {"the password changed", frame()->actChagePassword,
         [&] {
             EXPECT_TRUE(windows_->shown("Пароль контейнера сменен успешно"));
             TZrX509Csp reread;
             EXPECT_EQ(0u, reread.load(location().c_str(), newPassword.c_str()));
         }},
        {"the issued certificate received", frame()->actImportSelfCertificate,
         [&] {
             EXPECT_TRUE(opened.empty());
             EXPECT_TRUE(windows_->messages.empty()) << windows_->messages.front();
             TZrX509Csp reread;
             ASSERT_EQ(0u, reread.load(location().c_str(), newPassword.c_str()));
             EXPECT_NE(nullptr, reread.getSelfCrt());
             EXPECT_EQ(0, reread.reqCount());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zrxtest::GenerationAnswers a;
        a.location = location();
        answer(a, nullptr, [&](TObject* w) -> int {
            if (auto* d = dynamic_cast<TMakePasswordForm*>(w)) {
                d->PasswordEdit->SetText(newPassword);
                d->PasswordConfirm->SetText(newPassword);
                d->Button1->Click();
                return 0;
            }
            if (auto* d = dynamic_cast<TOpenDialog*>(w); d && !dynamic_cast<TSaveDialog*>(w) && !opened.empty()) {
                d->SetFileName(opened.front());
                opened.erase(opened.begin());
            }
            return -1;
        });
        frame()->updateToolbar();
        c.action->Update();
        ASSERT_TRUE(c.action->Visible() && c.action->Enabled());
        c.action->Execute();
        c.check();
    }
}
