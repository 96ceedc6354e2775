// The container window's start-up order with the update engine and the
// configuration injected, and the key generator's main window end to end:
// the shipped configuration, the start-up dialog and every window of a
// generation answered through the modal hook, real file containers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/config/AppConfig.h"
#include "locations/ContainerPrompt.h"
#include "app/DailyLog.h"
#include "app/GenerationWindows.h"
#include "app/containers/KeyContainerFixture.h"
#include "locations/LocationTestSupport.h"
#include "app/MainForm.h"
#include "app/ProgramState.h"
#include "platform/core/config/PathMacros.h"
#include "app/StartupDialog.h"
#include "components/ResImageList.h"
#include "components/ResImageStrips.h"
#include "app/Startup.h"
#include "platform/core/config/CfgMacros.h"
#include "platform/core/config/FlagDescriptors.h"
#include "platform/core/config/Profiles.h"
#include "platform/core/x509/ZrX509.h"
#include "platform/framework/AppStyle.h"
#include "platform/framework/QtTestApp.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Translation.h"
#include "requests/GenFlags.h"
#include "views/KeyViewFrmEx.h"
#include "requests/UserExParsFrame.h"
#include "support/ProgramLanguage.h"
#include "update/UpdateRun.h"

// Qt last: its "slots" keyword would clash with the names above.
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QWidget>

namespace {

namespace fs = std::filesystem;
using zrxtest::ScriptedWindows;

bool sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Every case starts as a first start of the program would, and leaves no
// window, configuration, macro, log, hook or stored state behind.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureQtApp();
        state_ = std::make_unique<zrxtest::ProgramState>();
        setModuleFileName("ZrX509_ZERUvorido");
        installConfig();
    }
    void TearDown() override {
        windows_.reset();
        if (form_) {
            if (auto* main = dynamic_cast<TZrXZerUvoridoForm*>(form_);
                main && main->newKeysActions && main->newKeysActions->Owner() != form_)
                delete main->newKeysActions;
            form_->Free();
            form_ = nullptr;
        }
        state_->restore();
    }
    static void forget() { zrxtest::ProgramState::forget(); }
    // The shipped configuration where the program looks for it; edit
    // changes its text first.
    static void installConfig(const std::function<void(std::string&)>& edit = nullptr) {
        const fs::path to = fs::path(std::getenv("ALLUSERSPROFILE")) / "zoren/ZrX509_ZERUvorido/xcfg";
        fs::create_directories(to);
        for (const auto& e : fs::directory_iterator(fs::path(ZRX_SOURCE_DIR) / "app/data/xcfg"))
            fs::copy_file(e.path(), to / e.path().filename(), fs::copy_options::overwrite_existing);
        if (edit) {
            const std::string file = (to / "ZrX509_ZERUvorido.xcfg").string();
            std::string text = zrxtest::readFile(file);
            edit(text);
            zrxtest::writeFile(file, text);
        }
    }
    TZrXZerUvoridoForm* mainForm() {
        auto* f = CreateComponent<TZrXZerUvoridoForm>(Application);
        form_ = f;
        return f;
    }
    // The main window, its prompt for an existing container cancelled, and a
    // user's signature certificate whose key names no profile.
    void openWithUserCertificate(TZrXZerUvoridoForm*& f, TZrX509& cert) {
        f = mainForm();
        script(nullptr, {}, [](TObject*) { return int(mrCancel); });
        ASSERT_TRUE(f->init());
        zrxtest::CertMaker certs;
        ASSERT_TRUE(certs.root("Root"));
        ASSERT_TRUE(certs.issue("User", "Root", "basicConstraints=CA:false\nkeyUsage=digitalSignature"));
        ASSERT_TRUE(cert.loadFromFile(certs.crt("User").c_str()));
    }
    // Answers the start-up dialog with the item of that caption (null: the
    // check box), recording what it offered; the windows of a generation as
    // answered; anything else with OK.
    void script(const char* item, zrxtest::GenerationAnswers answers = {},
                std::function<int(TObject*)> other = nullptr) {
        answers.saveFolder = dir_.str();
        seen_ = zrxtest::GenerationSeen();
        windows_.reset();
        windows_ = std::make_unique<ScriptedWindows>([this, item, answers, other](TObject* w) -> int {
            if (whileWaiting_) whileWaiting_();
            if (auto* d = dynamic_cast<TStatupCreatorDialog*>(w)) {
                Offer o{d->Caption(), {}, d->chk1->Visible()};
                for (int i = 0; i < d->rg1->Items()->Count(); ++i) o.items.push_back(d->rg1->Items()->Strings(i));
                offers_.push_back(o);
                if (!item) {
                    if (!d->chk1->Visible()) return mrCancel;
                    d->chk1->SetChecked(true);
                    return mrOk;
                }
                const int i = d->rg1->Items()->IndexOf(item);
                if (i < 0) return mrCancel;
                d->rg1->SetItemIndex(i);
                return mrOk;
            }
            const int r = zrxtest::answerGenerationWindow(w, answers, seen_);
            if (r >= 0) return r;
            return other ? other(w) : int(mrOk);
        });
    }
    static bool requestVerifies(const std::string& file) {
        return sh("openssl req -verify -noout -inform DER -in '" + file + "'");
    }
    static std::string ownerOf(const std::string& file) {
        TZrX509Req r;
        return r.loadFromFile(file.c_str()) ? r.ownerName().str() : std::string();
    }
    void snapshot(TCustomForm* f, const char* name) {
        const char* dir = std::getenv("ZRX_TEST_SNAPSHOTS");
        if (!dir) return;
        fs::create_directories(dir);
        f->Show();
        Application->ProcessMessages();
        f->Handle()->grab().save((std::string(dir) + "/" + name + ".png").c_str());
    }

    struct Offer {
        std::string caption;
        std::vector<std::string> items;
        bool checkBox;
    };
    zrxtest::TempDir dir_;
    std::unique_ptr<ScriptedWindows> windows_;
    zrxtest::GenerationSeen seen_;
    std::vector<Offer> offers_;
    // Runs while each window the script answers waits.
    std::function<void()> whileWaiting_;
    TCustomForm* form_ = nullptr;
    std::unique_ptr<zrxtest::ProgramState> state_;
};

// ---- the container window's start-up

// What the start-up asks of the update engine and the configuration, in
// order, and where it stops.
TEST_F(WindowTest, StartupOrderWithInjectedUpdateAndConfiguration) {
    struct Case {
        const char* name;
        bool startExit, forcedExit, configOk;
        const char* url;
        uint32_t mode;
        std::vector<std::string> calls;
        bool result, failed, updateNowShown;
    } cases[] = {
        {"normal", false, false, true, "", 1, {"update1", "config"}, true, false, true},
        {"update mode 0 hides the command", false, false, true, "", 0, {"update1", "config"}, true, false, false},
        {"the update at start asks to close", true, false, true, "", 1, {"update1"}, false, false, false},
        {"service files",
         false,
         false,
         true,
         "https://ca.example/upd/u.sxml",
         1,
         {"update1", "update3:https://ca.example/upd/u.sxml", "config"},
         true,
         false,
         true},
        {"service files ask to close",
         false,
         true,
         true,
         "https://ca.example/upd/u.sxml",
         1,
         {"update1", "update3:https://ca.example/upd/u.sxml"},
         false,
         false,
         false},
        {"configuration not loadable", false, false, false, "", 1, {"update1", "config"}, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> calls;
        TViewCtxStartupServices& s = viewCtxStartupServices();
        s.runUpdate = [&](int mode, TCUpdationCtx& ctx, const char* href) -> KResult {
            calls.push_back("update" + std::to_string(mode) + (href ? std::string(":") + href : ""));
            if ((mode == UPD_MODE_START && c.startExit) || (mode == UPD_MODE_FORCED && c.forcedExit))
                ctx.flags.set(UPD_MUST_EXIT);
            if (mode == UPD_MODE_START) registerPathMacros(nullptr);
            return 0;
        };
        s.serviceFilesUrl = [&] { return TCString(c.url); };
        s.loadConfig = [&](const char* path) {
            calls.push_back("config");
            // A real failure, so that the runtime's last message names the file.
            return loadAppConfig(c.configOk ? path : "/nonexistent/ZrX509_ZERUvorido.xcfg", 0);
        };
        s.updateMode = [&] { return c.mode; };
        ScriptedWindows windows;
        resetStartupState();
        auto* f = CreateComponent<TZrXViewCtxForm>(Application);
        f->ctxFrame->actUpdateNow->SetVisible(false);
        const bool result = f->init(false);
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.calls, calls);
        EXPECT_EQ(c.failed, startupFailed());
        EXPECT_EQ(c.updateNowShown, f->ctxFrame->actUpdateNow->Visible());
        if (c.failed) {
            ASSERT_EQ(1u, windows.messages.size());
            EXPECT_NE(std::string::npos, windows.messages[0].find("ZrX509_ZERUvorido.xcfg")) << windows.messages[0];
            EXPECT_EQ('!', windows.messages[0].back());
        } else {
            EXPECT_TRUE(windows.messages.empty());
        }
        f->Free();
        clearXProfiles();
    }
}

// The window takes over the frame's menu and tool bar; the pages switch the
// content tree on and off.
TEST_F(WindowTest, ContainerWindowLayout) {
    auto* f = CreateComponent<TZrXViewCtxForm>(Application);
    form_ = f;
    EXPECT_EQ(f->ctxFrame->mm1, f->Menu());
    EXPECT_EQ(static_cast<TWinControl*>(f), f->ctxFrame->tlb1->Parent());
    EXPECT_EQ(static_cast<TWinControl*>(f->ts1), f->ctxFrame->Parent());
    EXPECT_EQ(static_cast<TWinControl*>(f->ts2), f->listsFrame->Parent());
    EXPECT_EQ(f->listsFrame, f->ctxFrame->attachedListsFrame());
    // The bar shows the strip's pictures; every picture a button names is in it.
    TToolBar* bar = f->ctxFrame->tlb1;
    EXPECT_EQ(bar->Images(), f->ctxFrame->rsmglst1);
    EXPECT_EQ(bar->DisabledImages(), f->ctxFrame->rsmglst2);
    EXPECT_EQ(f->ctxFrame->btnLoad->ImageIndex(), kBarOpenImage);
    for (int i = 0; TToolButton* b = bar->Buttons(i); ++i)
        if (b->ImageIndex() >= 0) {
            EXPECT_NE(bar->Images()->Image(b->ImageIndex()), nullptr) << b->Name();
        }
    EXPECT_TRUE(f->ctxFrame->NLang->Visible());
    EXPECT_GT(f->ctxFrame->NLang->Count(), 0);
    EXPECT_TRUE(testViewFlags(24));
    f->pgc1->SetActivePage(f->ts2);
    f->pgc1Change(f->pgc1);
    EXPECT_EQ(1, f->listsFrame->treePageActive);
    f->pgc1->SetActivePage(f->ts1);
    f->pgc1Change(f->pgc1);
    EXPECT_EQ(0, f->listsFrame->treePageActive);
}

// ---- the key generator

TEST_F(WindowTest, GeneratorConstruction) {
    TZrXZerUvoridoForm* f = mainForm();
    EXPECT_EQ(f->ctxFrame, f->ctxFrame);
    EXPECT_FALSE(f->pgc1->Visible());
    EXPECT_TRUE(f->ctxFrame->btnCreate->Visible());
    EXPECT_TRUE(f->ctxFrame->actCreate->Visible());
    for (TAction* a : {f->ctxFrame->actEditUpdatePars, f->ctxFrame->actUpdateNow, f->ctxFrame->actEditContfig})
        EXPECT_FALSE(a->Visible()) << a->Name();
    EXPECT_TRUE(testViewFlags(56));
    EXPECT_EQ("Генератор ключей, текущий владелец - \"Петренко\"", f->ctxFrame->captionFor("Петренко").str());
}

// Start-up with a new-key item: a new file container and its request,
// shown in the window; then the create command with a self-issued
// certificate; a key change's requests then go to files whatever the last
// generation's check box said.
TEST_F(WindowTest, GeneratorEndToEnd) {
    TZrXZerUvoridoForm* f = mainForm();
    zrxtest::GenerationAnswers a;
    a.location = dir_.file("Petrenko.pfx");
    script("Ключи электронной подписи", a);
    ASSERT_TRUE(f->init());
    // The commands follow the new container at once, not at the next idle
    // moment or menu.
    EXPECT_TRUE(f->ctxFrame->actSave->Enabled());
    EXPECT_TRUE(f->ctxFrame->actSweep->Enabled());
    EXPECT_TRUE(seen_.refusal.empty());
    ASSERT_EQ(1u, offers_.size());
    EXPECT_TRUE(offers_[0].checkBox);
    EXPECT_EQ((std::vector<std::string>{"Ключи электронной подписи", "Ключи согласования (шифрования)",
                                        "Ключи подписи и согласования"}),
              offers_[0].items);
    EXPECT_TRUE(f->NewKeyMI->Visible());
    EXPECT_EQ(3, f->NewKeyMI->Count());
    ASSERT_EQ(1u, seen_.savedFiles.size());
    EXPECT_EQ(dir_.file("Petrenko.p10"), seen_.savedFiles[0]);
    EXPECT_TRUE(requestVerifies(seen_.savedFiles[0]));
    EXPECT_EQ(zrxtest::kGenOwner, ownerOf(seen_.savedFiles[0]));
    EXPECT_EQ(1u, seen_.results.size());
    // The window shows the new container.
    EXPECT_TRUE(f->pgc1->Visible());
    EXPECT_EQ("Генератор ключей, текущий владелец - \"Петренко Іван\"", f->Caption());
    EXPECT_EQ(f->ctxFrame->containerObject()->container(), f->listsFrame->content);
    EXPECT_EQ("no", getCFGMacroValue("onlyEmptyTokens").str());
    snapshot(f, "main28");

    // The create command: no check box in its dialog.
    offers_.clear();
    a.location = dir_.file("Self.pfx");
    a.selfIssued = true;
    script("Ключи подписи и согласования", a);
    ASSERT_TRUE(f->ctxFrame->actCreate->Execute());
    ASSERT_EQ(1u, offers_.size());
    EXPECT_FALSE(offers_[0].checkBox);
    ASSERT_EQ(2u, seen_.savedFiles.size());
    EXPECT_EQ(dir_.file("Self.crt"), seen_.savedFiles[0]);
    EXPECT_EQ(dir_.file("Self_ka.crt"), seen_.savedFiles[1]);
    EXPECT_NE(nullptr, f->ctxFrame->activeCertificateObject());
    EXPECT_EQ(0, f->ctxFrame->containerObject()->reqCount());
    EXPECT_EQ(0u, genFlags.value());

    // A request made by a key change, with the self-issued bit left over.
    TZrX509Csp& csp = *f->ctxFrame->containerObject();
    zrxtest::KeyContainers keys;
    genFlags = kGenSelfIssuedCert;
    script(nullptr, a);
    TZrX509Csp other;
    ASSERT_TRUE(keys.generate(other, dir_.file("Change.pfx"), 0x20000));
    f->ctxFrame->showContainer(&other, false);
    ASSERT_EQ(1, f->ctxFrame->OnNewRequests(f->ctxFrame, 0x20000 | kGenSelfIssuedCert));
    EXPECT_TRUE(seen_.issuing.empty());
    ASSERT_EQ(1u, seen_.savedFiles.size());
    EXPECT_EQ(dir_.file("Change.p10"), seen_.savedFiles[0]);
    f->ctxFrame->showContainer(&csp, false);
}

// Cancelling the owner-parameter dialog leaves the open container as it was
// and still shows the result window.
TEST_F(WindowTest, CancelledGenerationKeepsTheOpenContainer) {
    TZrXZerUvoridoForm* f = mainForm();
    zrxtest::GenerationAnswers a;
    a.location = dir_.file("Kept.pfx");
    script("Ключи электронной подписи", a);
    ASSERT_TRUE(f->init());
    const std::string before = zrxtest::readFile(a.location);
    a.cancelOwner = true;
    script("Ключи подписи и согласования", a);
    ASSERT_TRUE(f->ctxFrame->actCreate->Execute());
    EXPECT_EQ(1u, seen_.results.size());
    // The profile's caption names the keys: the text does not say "keys" twice.
    EXPECT_NE(std::string::npos,
              seen_.results[0].find("\"Ключи подписи и согласования\" не созданы, контейнер оставлен без изменений."))
        << seen_.results[0];
    EXPECT_EQ(before, zrxtest::readFile(a.location));
    EXPECT_EQ(1, f->ctxFrame->containerObject()->reqCount());
    EXPECT_TRUE(f->pgc1->Visible());
}

// Every object a view of the window holds (tree nodes, the tree's selection,
// the pages and the current object) is one of the content's live objects.
void expectViewsHoldLiveObjects(TZrXZerUvoridoForm* f) {
    const TZrX509Csp& csp = *f->ctxFrame->containerObject();
    auto live = [&](const void* p) { return zrxtest::KeyContainers::liveObjectOrNull(csp, p); };
    TTreeNodes* nodes = f->listsFrame->tv1->Items();
    for (int i = 0; i < nodes->Count(); ++i) EXPECT_TRUE(live(nodes->Item(i)->Data())) << nodes->Item(i)->Text();
    EXPECT_TRUE(live(f->listsFrame->selectedObject));
    EXPECT_TRUE(live(f->ctxFrame->currentObject()));
    for (TTabSheet* page : {f->ctxFrame->ts1, f->ctxFrame->ts2, f->ctxFrame->ts3, f->ctxFrame->ts4})
        EXPECT_TRUE(live(f->ctxFrame->pageObject(page))) << page->Name();
    for (const TZrX509Base* o : {f->ctxFrame->activeCertificateObject(), f->ctxFrame->nextCertificateObject(),
                                 f->ctxFrame->keyAgreementX509Object(), f->ctxFrame->nextKeyAgreementX509Object()})
        EXPECT_TRUE(live(o));
}

// What a desktop does while a dialog waits over the window: the window is
// painted again and, once the queue is empty, its commands are updated; a
// timer then lets the dialog be answered.
void letTheWindowLive(TCustomForm* f) {
    f->Handle()->update();
    for (QWidget* w : f->Handle()->findChildren<QWidget*>()) w->update();
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
}

// Keys created from each tab of an open container, committed and
// cancelled, the styles taken in turn: while every dialog of the generation
// waits the window behind is painted and its commands updated, and
// afterwards its views hold only objects of the container as it now is. The
// committed generation writes the new container and shows it; the cancelled
// one leaves the open container as it was, shown.
TEST_F(WindowTest, GenerationFromEveryTabKeepsTheViewsOnLiveObjects) {
    zrxtest::KeyContainers keys;
    TZrX509Csp made;
    const std::string first = dir_.file("First.pfx");
    ASSERT_TRUE(keys.generate(made, first, 0x30000, "Коваль Олена"));
    const int64_t now = zrxtest::nowSeconds();
    ASSERT_TRUE(zrxtest::KeyContainers::certifyAll(made, now - zrxtest::kDay, now + 300 * zrxtest::kDay));
    ASSERT_TRUE(keys.generate(made, "", 0x10000));  // a next key-agreement key with its request
    const std::string before = zrxtest::readFile(first);

    TZrXZerUvoridoForm* f = mainForm();
    auto openFirst = [&](TObject* w) -> int {
        if (auto* p = dynamic_cast<TNctxLoadPaswordPrompt*>(w)) {
            p->locationFrame->setLocation(first.c_str());
            p->PasswordEdit->SetText(zrxtest::kContainerPassword);
            p->Button1->Click();
            return 0;
        }
        return mrOk;
    };
    script(nullptr, {}, openFirst);
    ASSERT_TRUE(f->init());
    f->Show();

    // The tree painted with nothing chosen, and the commands updated for
    // the object chosen on either page.
    struct Case {
        const char* name;
        bool details, choose, cancel;
    } cases[] = {
        {"Кратко, committed", false, false, false},
        {"Подробно, committed", true, false, false},
        {"Кратко, cancelled", false, false, true},
        {"Подробно, a certificate chosen, cancelled", true, true, true},
    };
    // The style goes back however the case ends.
    struct StyleBack {
        String saved = CurrentAppStyle();
        ~StyleBack() { ApplyAppStyle(saved); }
    } styleBack;
    const std::vector<String> styles = AppStyleNames();
    int n = 0;
    for (const Case& c : cases) {
        const String& style = styles[size_t(n) % styles.size()];
        SCOPED_TRACE(std::string(c.name) + ", " + style);
        ASSERT_TRUE(ApplyAppStyle(style));
        script(nullptr, {}, openFirst);
        ASSERT_TRUE(f->openContainer());
        ASSERT_NE(nullptr, f->listsFrame->certificatesNode);
        f->pgc1->SetActivePage(c.details ? f->ts2 : f->ts1);
        f->pgc1Change(f->pgc1);
        if (c.choose) f->listsFrame->tv1->SetSelected(f->listsFrame->certificatesNode->Item(0));
        ASSERT_EQ(c.details && !c.choose, f->ctxFrame->currentObject() == nullptr);
        letTheWindowLive(f);

        zrxtest::GenerationAnswers a;
        a.location = dir_.file("New" + std::to_string(++n) + ".pfx");
        a.selfIssued = true;
        a.cancelOwner = c.cancel;
        whileWaiting_ = [f] { letTheWindowLive(f); };
        script("Ключи подписи и согласования", a);
        ASSERT_TRUE(f->ctxFrame->actCreate->Execute());
        whileWaiting_ = nullptr;
        // The next idle moment updates the commands of what is shown.
        letTheWindowLive(f);
        ASSERT_EQ(1u, seen_.results.size());
        if (c.cancel) {
            EXPECT_FALSE(fileExists(a.location.c_str()));
            EXPECT_EQ(before, zrxtest::readFile(first));
            EXPECT_EQ(first, f->ctxFrame->containerObject()->container()->fileName().str());
            EXPECT_EQ("Генератор ключей, текущий владелец - \"Коваль Олена\"", f->Caption());
        } else {
            TZrX509Csp written;
            ASSERT_EQ(0u, written.load(a.location.c_str(), zrxtest::kGenPassword));
            EXPECT_EQ(2, written.container()->ctx_CertificatesList.count());
            EXPECT_EQ(2u, seen_.issuing.size());
            EXPECT_EQ(0, f->ctxFrame->containerObject()->reqCount());
            EXPECT_EQ("Генератор ключей, текущий владелец - \"" + std::string(zrxtest::kGenOwner) + "\"", f->Caption());
        }
        EXPECT_TRUE(f->pgc1->Visible());
        EXPECT_EQ(f->ctxFrame->containerObject()->container(), f->listsFrame->content);
        EXPECT_NE(nullptr, f->listsFrame->certificatesNode);
        EXPECT_NE(nullptr, f->ctxFrame->activeCertificateObject());
        expectViewsHoldLiveObjects(f);
    }
}

// The start-up dialog's check box opens an existing container.
TEST_F(WindowTest, GeneratorOpensAnExistingContainer) {
    zrxtest::KeyContainers keys;
    TZrX509Csp made;
    const std::string path = dir_.file("Existing.pfx");
    ASSERT_TRUE(keys.generate(made, path, 0x30000, "Коваль Олена"));
    TZrXZerUvoridoForm* f = mainForm();
    script(nullptr, {}, [&](TObject* w) -> int {
        if (auto* p = dynamic_cast<TNctxLoadPaswordPrompt*>(w)) {
            p->locationFrame->setLocation(path.c_str());
            p->PasswordEdit->SetText(zrxtest::kContainerPassword);
            p->Button1->Click();
            return 0;
        }
        return mrOk;
    });
    ASSERT_TRUE(f->init());
    EXPECT_TRUE(f->pgc1->Visible());
    EXPECT_EQ(2, f->ctxFrame->containerObject()->reqCount());
    EXPECT_EQ("Генератор ключей, текущий владелец - \"Коваль Олена\"", f->Caption());
    EXPECT_NE(nullptr, f->listsFrame->requestsNode);
}

// Whatever path opens a container, the window shows it; an open that fails
// or is cancelled leaves the window showing what is still loaded (or
// nothing), with the commands to match; and a key change offered at open
// that is given up does not hide what was opened.
TEST_F(WindowTest, EveryOpenShowsWhatIsLoaded) {
    zrxtest::KeyContainers keys;
    TZrX509Csp made;
    const std::string first = dir_.file("First.pfx"), due = dir_.file("Due.pfx");
    ASSERT_TRUE(keys.generate(made, first, 0x30000, "Коваль Олена"));
    TZrX509Csp dueMade;
    ASSERT_TRUE(keys.generate(dueMade, due, 0x20000, "Ткач Богдан"));
    const int64_t now = zrxtest::nowSeconds();
    ASSERT_TRUE(zrxtest::KeyContainers::certifyAll(dueMade, now - 300 * zrxtest::kDay, now + 5 * zrxtest::kDay));

    TZrXZerUvoridoForm* f = mainForm();
    // The prompt: open `path` with `password`, or cancel without a path.
    std::string path, password;
    int changesOffered = 0;
    windows_ = std::make_unique<ScriptedWindows>([&](TObject* w) -> int {
        // The start-up dialog: open an existing container; as the profile
        // chooser of a key change (no check box): given up.
        if (auto* d = dynamic_cast<TStatupCreatorDialog*>(w)) {
            if (!d->chk1->Visible()) return mrCancel;
            // At the start the window behind shows commands fit for its empty state.
            EXPECT_FALSE(f->ctxFrame->actSweep->Enabled());
            EXPECT_FALSE(f->ctxFrame->actSave->Enabled());
            d->chk1->SetChecked(true);
            return mrOk;
        }
        if (auto* p = dynamic_cast<TNctxLoadPaswordPrompt*>(w)) {
            if (path.empty()) return mrCancel;
            p->locationFrame->setLocation(path.c_str());
            p->PasswordEdit->SetText(password.c_str());
            p->Button1->Click();
            return 0;
        }
        // The key change offered at open: yes, then give up wherever asked.
        if (dynamic_cast<TLogGrabViewForm*>(w)) {
            ++changesOffered;
            return mrYes;
        }
        if (dynamic_cast<TEditUserParmsForm*>(w)) return mrCancel;
        if (dynamic_cast<TMessageViewForm*>(w)) return mrYes;
        return mrCancel;
    });
    ASSERT_TRUE(f->init());  // the start-up dialog's open, cancelled
    const String emptyCaption = f->Caption();
    auto expectShown = [&](const char* owner) {
        f->UpdateActions();
        if (!owner) {
            EXPECT_FALSE(f->pgc1->Visible());
            EXPECT_EQ(emptyCaption, f->Caption());
            EXPECT_FALSE(f->ctxFrame->actSweep->Enabled());
            EXPECT_FALSE(f->ctxFrame->actChgKeys->Visible());
            EXPECT_EQ(nullptr, f->listsFrame->content);
            return;
        }
        EXPECT_TRUE(f->pgc1->Visible());
        EXPECT_EQ("Генератор ключей, текущий владелец - \"" + std::string(owner) + "\"", f->Caption());
        EXPECT_EQ(f->ctxFrame->containerObject()->container(), f->listsFrame->content);
        EXPECT_NE(nullptr, f->ctxFrame->currentObject());
        EXPECT_TRUE(f->ctxFrame->actSweep->Enabled());
    };
    expectShown(nullptr);

    // A failed open with nothing loaded shows nothing.
    path = first;
    password = "неверный-пароль";
    f->ctxFrame->actLoad->Execute();
    EXPECT_TRUE(windows_->shown("Загрузка контейнера"));
    EXPECT_FALSE(f->ctxFrame->actSweep->Enabled());  // at once, not at the next idle moment
    expectShown(nullptr);

    // The tool bar's open shows what it opened.
    password = zrxtest::kContainerPassword;
    f->ctxFrame->actLoad->Execute();
    expectShown("Коваль Олена");

    // A failed open and a cancelled one leave it shown.
    password = "неверный-пароль";
    f->ctxFrame->actLoad->Execute();
    expectShown("Коваль Олена");
    path.clear();
    f->ctxFrame->actLoad->Execute();
    expectShown("Коваль Олена");

    // Keys due for a change: the change is accepted at open, then given up.
    path = due;
    password = zrxtest::kContainerPassword;
    f->ctxFrame->actLoad->Execute();
    EXPECT_EQ(1, changesOffered);
    expectShown("Ткач Богдан");
}

// A configuration without new-key items: "Создать ключи" stays hidden and
// the start-up dialog offers only the check box; cancelling it ends the start.
TEST_F(WindowTest, NoNewKeyItems) {
    installConfig([](std::string& text) {
        const std::string from = "<newKeys>sign,ka,signKa</newKeys>";
        text.replace(text.find(from), from.size(), "<newKeys></newKeys>");
    });
    TZrXZerUvoridoForm* f = mainForm();
    bool acceptPossible = true;
    windows_ = std::make_unique<ScriptedWindows>([&](TObject* w) -> int {
        if (auto* d = dynamic_cast<TStatupCreatorDialog*>(w)) {
            offers_.push_back({d->Caption(), {}, d->chk1->Visible()});
            for (int i = 0; i < d->rg1->Items()->Count(); ++i) offers_.back().items.push_back("?");
            acceptPossible = d->btn1->Enabled();
            return mrCancel;
        }
        return mrOk;
    });
    EXPECT_FALSE(f->init());
    EXPECT_FALSE(startupFailed());
    ASSERT_EQ(1u, offers_.size());
    EXPECT_TRUE(offers_[0].items.empty());
    EXPECT_TRUE(offers_[0].checkBox);
    EXPECT_FALSE(acceptPossible);
    EXPECT_FALSE(f->NewKeyMI->Visible());
    EXPECT_FALSE(f->NewKeyMI_dvd->Visible());
}

// A certificate whose key has no profile of its kind: the start-up dialog
// asks for one, without the check box and with its own caption.
TEST_F(WindowTest, ProfileChosenForACertificate) {
    TZrXZerUvoridoForm* f = nullptr;
    TZrX509 cert;
    ASSERT_NO_FATAL_FAILURE(openWithUserCertificate(f, cert));
    offers_.clear();
    script("Ключи согласования (шифрования)");
    bool declined = false;
    EXPECT_EQ(_getDefPFList().findProfile("ka"), f->ctxFrame->OnSelectProfile(f->ctxFrame, &cert, declined));
    EXPECT_FALSE(declined);
    ASSERT_EQ(1u, offers_.size());
    EXPECT_EQ("Выберите профиль ключей", offers_[0].caption);
    EXPECT_FALSE(offers_[0].checkBox);
    script(nullptr);
    EXPECT_EQ(nullptr, f->ctxFrame->OnSelectProfile(f->ctxFrame, &cert, declined));
    EXPECT_TRUE(declined);
}

// A key change of a certificate that names no profile: the user who cancels
// the choice ends the change without an error box.
TEST_F(WindowTest, CancelledProfileChoiceEndsTheKeyChangeQuietly) {
    TZrXZerUvoridoForm* f = nullptr;
    TZrX509 cert;
    ASSERT_NO_FATAL_FAILURE(openWithUserCertificate(f, cert));
    offers_.clear();
    script("нет такого профиля");
    EXPECT_EQ(KR_E_CANCELLED, f->ctxFrame->changeKeyReported(&cert, kKeyKindSign, "ключа ЭП"));
    EXPECT_EQ(1u, offers_.size());
    EXPECT_TRUE(windows_->messages.empty()) << windows_->messages[0];
}

// With no profile to choose from, nothing is offered and the box says why in
// words, in every language of the program.
TEST_F(WindowTest, KeyChangeWithoutAnyProfileSaysWhy) {
    installConfig([](std::string& text) {
        const std::string from = "<newKeys>sign,ka,signKa</newKeys>";
        text.replace(text.find(from), from.size(), "<newKeys></newKeys>");
    });
    TZrXZerUvoridoForm* f = nullptr;
    TZrX509 cert;
    ASSERT_NO_FATAL_FAILURE(openWithUserCertificate(f, cert));
    for (int language : zrxtest::kProgramLanguages) {
        zrxtest::ProgramLanguage shown(language);
        offers_.clear();
        script(nullptr);
        EXPECT_EQ(KR_E_NOPROFILE, f->ctxFrame->changeKeyReported(&cert, kKeyKindSign, "ключа ЭП"));
        EXPECT_TRUE(offers_.empty());
        ASSERT_EQ(1u, windows_->messages.size());
        const std::string box = windows_->messages[0];
        EXPECT_EQ(box, TCFString(tr("Смена %s").c_str(), tr("ключа ЭП").c_str()).str() + ". " +
                           tr("Не задан профиль ключей").str() + "!");
    }
}

}  // namespace
