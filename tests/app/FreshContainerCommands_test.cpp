// A fresh install: the program's shipped files in its own folder, nothing
// in the user's data folder yet. The key generator makes a container with
// the default profile, as a first start does, and the container view's
// commands then run on it through their own actions.
#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/GenerationWindows.h"
#include "app/MainForm.h"
#include "app/Startup.h"
#include "app/StartupDialog.h"
#include "app/DailyLog.h"
#include "app/config/CaConfig.h"
#include "app/containers/CtxKeyViewExFrame.h"
#include "dialogs/LogGrabber.h"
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
        savedModule_ = getModuleFileName();
        savedTitle_ = Application->Title();
        savedProgramFolder_ = getCaConfig().programFolder;
        const TFPropFrmConctructorRec* rec = findReqPropsFrame("UserExPars");
        savedPage_ = rec ? rec->constructor : nullptr;
        forget();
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
        viewCtxStartupServices() = defaultViewCtxStartupServices();
        setViewFlags(0);
        clearXProfiles();
        clearFBDescriptors();
        clearCFGMacros();
        unregisterGlobalIntValue("disabledTknCertFlags");
        resetDailyLog();
        resetStartupState();
        zrnResetTranslation();
        getCaConfig().programFolder = savedProgramFolder_;
        setModuleFileName(savedModule_.c_str());
        Application->SetTitle(savedTitle_);
        if (savedPage_) registerReqPropsFrame("UserExPars", savedPage_);
        genFlags = 0;
        forget();
        std::error_code ec;
        fs::remove_all(fs::path(std::getenv("ALLUSERSPROFILE")) / "zoren", ec);
    }
    static void forget() {
        zrxtest::forgetStoredState({"ZrXForms", "ZI509", "ZrXCreator", "X509Editors", "ZrX509", "OpenNCTX"});
    }
    std::string location() const { return dir_.file("Petrenko.pfx"); }
    // Answers the start-up dialog with the item, the generation's windows as
    // given, anything else with OK.
    void answer(zrxtest::GenerationAnswers a, const char* startupItem = nullptr) {
        a.saveFolder = dir_.str();
        seen_ = zrxtest::GenerationSeen();
        windows_.reset();
        windows_ = std::make_unique<ScriptedWindows>([this, a, startupItem](TObject* w) -> int {
            if (auto* d = dynamic_cast<TStatupCreatorDialog*>(w)) {
                const int i = startupItem ? d->rg1->Items()->IndexOf(startupItem) : -1;
                if (i < 0) return mrCancel;
                d->rg1->SetItemIndex(i);
                return mrOk;
            }
            const int r = zrxtest::answerGenerationWindow(w, a, seen_);
            if (r >= 0) return r;
            // A file saved again replaces the one saved before.
            auto* box = dynamic_cast<TCustomForm*>(w);
            auto* text = box ? dynamic_cast<TLabel*>(box->FindComponent("Message")) : nullptr;
            return text && text->Caption().find("replace it?") != std::string::npos ? int(mrYes) : int(mrOk);
        });
    }
    TViewPrivatesFrameEx* frame() { return main_->ctxFrame; }
    static TZrX509Req request(const std::string& file) {
        TZrX509Req r;
        EXPECT_TRUE(r.loadFromFile(file.c_str())) << file;
        return r;
    }
    static bool requestVerifies(const std::string& file) {
        return std::system(("openssl req -verify -noout -inform DER -in '" + file + "' >/dev/null 2>&1").c_str()) == 0;
    }
    TZrX509Csp& csp() { return *frame()->containerObject(); }

    zrxtest::TempDir program_, dir_;
    std::unique_ptr<ScriptedWindows> windows_;
    zrxtest::GenerationSeen seen_;
    std::string signRequestFile_;
    TZrXZerUvoridoForm* main_ = nullptr;
    TCString savedModule_, savedProgramFolder_;
    String savedTitle_;
    TReqPropsFrameConstructor savedPage_ = nullptr;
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
