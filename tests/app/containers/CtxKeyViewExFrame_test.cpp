// The container view's service and key life-cycle commands over real file
// containers: the commands and menus the view offers, requests written to
// files, the planned and the early key change, and sweeping.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/containers/KeyContainerFixture.h"
#include "locations/LocationTestSupport.h"
#include "app/config/CaConfig.h"
#include "app/config/ConfigBase.h"
#include "app/config/ConfigForms.h"
#include "app/config/SNTPCfgFrame.h"
#include "app/containers/CtxKeyViewExFrame.h"
#include "app/containers/CtxListsViewFrame.h"
#include "dialogs/LogGrabView.h"
#include "dialogs/LogGrabber.h"
#include "dialogs/MessageView.h"
#include "dialogs/NewPasswordDlg.h"
#include "jCmp/ZrXCspJCMPClient.h"
#include "platform/core/config/CfgMacros.h"
#include "platform/framework/Dialogs.h"
#include "platform/p11/P11Support.h"
#include "platform/p11/SoftHsmFixture.h"
#include "platform/runtime/FileUtils.h"
#include "platform/x509api/ZrX509Api.h"
#include "requests/RequestParamMaker.h"
#include "support/TempDir.h"
#include "update/UpdationConfig.h"

// Qt last (pictures).
#include "support/ToolBarPictures.h"

using zrxtest::kContainerPassword;
using zrxtest::kDay;
using zrxtest::KeyContainers;
using zrxtest::nowSeconds;
using zrxtest::ScriptedWindows;

namespace {

// The program settings of a case: a temporary folder, the service off
// unless the case switches it on; the current settings come back after.
struct SettingsScope {
    // Temporary folder that PUBLIC points at while a case runs; the settings-dialog case below
    // places a plain file inside it to make saving fail.
    zrxtest::TempDir pub;
    TCCtxViewerConfig settings;
    // Captured while the members are initialised, before the constructor body installs &settings,
    // so the destructor puts back the settings that were current outside the case.
    TCCtxViewerConfig* saved = getViewerConfig();
    int savedMode = getMDMapMode();
    // This pointer is used afterwards only to tell whether PUBLIC was set. Its text is copied into
    // savedPublic at once because the setenv in the constructor may reuse the storage getenv
    // returned.
    const char* savedPublicEnv = std::getenv("PUBLIC");
    std::string savedPublic = savedPublicEnv ? savedPublicEnv : "";
    SettingsScope() {
        setenv("PUBLIC", pub.str().c_str(), 1);
        // Flags are cleared so that the service stays off until a case calls serviceOn, which sets
        // kSettingsUseService.
        settings.flags = 0;
        setViewerConfig(&settings);
    }
    ~SettingsScope() {
        if (savedPublicEnv) setenv("PUBLIC", savedPublic.c_str(), 1);
        else unsetenv("PUBLIC");
        setViewerConfig(saved);
        setMDMapMode(savedMode);
        // Runs last, after the outer settings are current again; getSNTPParams supplies the values
        // that resetSNTPParams is given.
        resetSNTPParams(getSNTPParams());
    }
};

// The owner-parameter dialog answered at once; the calls are counted.
struct MakerDialog {
    // Static because answer is handed over as a plain function pointer and has no object to count
    // in. The constructor sets it back to zero, so each case counts from its own start.
    static inline int calls = 0;
    TExecEditUserParmsFormFunc previous;
    // setExecEditUserParmsForm hands back the hook that was installed before; it is kept so the
    // destructor can restore it.
    MakerDialog() : previous(setExecEditUserParmsForm(answer)) { calls = 0; }
    ~MakerDialog() { setExecEditUserParmsForm(previous); }
    // Accepts the dialog without writing to the password buffer, so a key change goes on with
    // whatever the maker already holds.
    static bool answer(TCRequestParamMaker*, const char*, char*) {
        ++calls;
        return true;
    }
};

// Each case gets a form that hosts the extended container view and a lists frame tied to it. The
// view's profile lookup always answers with the fixture's profile.
class KeyViewEx : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        // The title is saved because the view writes the container owner's name into it; TearDown
        // puts it back.
        title = Application->Title();
        profile.name = "t";
        profile.id = 5;
        // The profile allows both key kinds. Its template lives in the keys folder, where
        // startupKeys loads it and the key-agreement case copies it into the program folder.
        profile.flags = PF_SIGN_KEYS | PF_KA_KEYS;
        profile.templateFile = keys.dir().file("tmpl.xcfg");
        form = CreateComponent<TForm>(Application);
        form->SetBounds(0, 0, 1000, 600);
        // The view and the lists frame are both created with the form as owner, and TearDown frees
        // only the form.
        frame = new TViewPrivatesFrameEx(form);
        frame->SetParent(form);
        lists = new TCtxListsViewFrame(form);
        lists->SetParent(form);
        frame->setListsFrame(lists);
        // A key change always finds a profile this way, without any dialog. The failed-change case
        // clears this handler to reach kNoProfileForChange.
        frame->OnSelectProfile = [this](TViewPrivatesFrame*, TZrX509*, bool&) { return &profile; };
    }
    void TearDown() override {
        form->Free();
        zrxtest::forgetStoredState({"ZI509"});
        Application->SetTitle(title);  // the view names the container's owner there
    }

    // A container file made by the case, loaded into the view.
    std::string path(const char* name) const { return keys.dir().file(name); }
    // Loads the file into the view's own container object with the shared password. Passing
    // nullptr to showContainer then shows that same object.
    void show(const std::string& location) {
        ASSERT_EQ(0u, csp().load(location.c_str(), kContainerPassword));
        frame->showContainer(nullptr, false);
    }
    // Callers rely on the view always having a container object, so the pointer is dereferenced
    // without a check.
    TZrX509Csp& csp() { return *frame->containerObject(); }
    void serviceOn(const char* url = "http://127.0.0.1:9/ca") {
        // This is an assignment, not an OR, so every other settings flag is cleared as well.
        settings.settings.flags = kSettingsUseService;
        settings.settings.jcmpUrl = url;
        frame->updateServiceClient();
    }
    void serviceOff() {
        settings.settings.flags = 0;
        frame->updateServiceClient();
    }
    // Keys of the kinds, certified for [from, to], in a new container file.
    void certified(const std::string& file, uint32_t kinds, int64_t from, int64_t to) {
        TZrX509Csp maker;
        ASSERT_TRUE(keys.generate(maker, file, kinds));
        ASSERT_TRUE(KeyContainers::certifyAll(maker, from, to));
    }
    // Start-up keys of both kinds, certified, in a new container file.
    void startupKeys(const std::string& file) {
        // Builds the keys through the request maker, using the profile's template and the
        // start-certificate marker, in the way the program's own first generation does. The
        // validity runs from a day ago to 300 days ahead.
        TZrX509Csp csp;
        TCBaseRequestParamMaker maker(&profile, &csp);
        ASSERT_EQ(0u, loadP12Template(profile.templateFile.c_str(), &maker.cryptoTemplate()));
        ASSERT_FALSE(isFailure(maker.initCtxCryptoPars(profile.id, 0, 0)));
        maker.nameList().addAttribute("CN", "Стартовий Власник");
        maker.flags().set(kRpmStartCert);
        // prepareUpdate, then beginUpdate, and later endUpdate bracket the generation. The name
        // and password are set first, so endUpdate writes the file under kContainerPassword.
        csp.prepareUpdate();
        csp.beginUpdate();
        csp.setContainerName(file.c_str());
        csp.container()->setDp(kContainerPassword);
        ASSERT_FALSE(isFailure(maker.generateKeys(&csp, 0x30000, nullptr)));
        ASSERT_FALSE(isFailure(csp.endUpdate(false)));
        const int64_t now = nowSeconds();
        ASSERT_TRUE(KeyContainers::certifyAll(csp, now - kDay, now + 300 * kDay));
    }
    // Any window other than the log result view yields an empty string, so callers can record
    // every window they are shown.
    std::string logText(TObject* w) {
        auto* g = dynamic_cast<TLogGrabViewForm*>(w);
        return g ? g->joinedText().str() : std::string();
    }

    // Declared first, so this member is destroyed last. Saved settings, PUBLIC and the digest
    // mapping are restored only after everything else is gone, and the form has already been freed
    // in TearDown.
    SettingsScope settings;
    KeyContainers keys;
    TCXProfileDescriptor profile;
    String title;
    // These are raw pointers; the form owns all three objects.
    TForm* form = nullptr;
    TViewPrivatesFrameEx* frame = nullptr;
    TCtxListsViewFrame* lists = nullptr;
};

}  // namespace

// Whichever of its commands the bar shows, each button has its picture.
TEST_F(KeyViewEx, EveryToolButtonHasAPicture) {
    // Every button is made visible first, so the picture check also covers commands the current
    // state would hide.
    for (int i = 0; i < frame->tlb1->ButtonCount(); ++i) frame->tlb1->Buttons(i)->SetVisible(true);
    zrxtest::expectEveryButtonPictured(frame->tlb1);
}

TEST_F(KeyViewEx, CommandsAndMenusFollowTheServiceTheObjectAndThePage) {
    const int64_t now = nowSeconds();
    // Certified keys with next requests: all four pages.
    certified(path("next.zrx"), 0x30000, now - kDay, now + 100 * kDay);
    {
        TZrX509Csp c;
        ASSERT_EQ(0u, c.load(path("next.zrx").c_str(), kContainerPassword));
        ASSERT_TRUE(keys.generate(c, "", 0x30000));
    }
    show(path("next.zrx"));
    ASSERT_EQ(csp().reqCount(), 2);

    struct Case {
        bool service;
        // A pointer to a tab member, so one table can pick any page of the view.
        TTabSheet* TViewPrivatesFrame::*page;
        bool dropDown;        // btnExportX509 drops down pm1 and sends
        bool statusShown;     // actCheckStatus
        int saveSubItems;     // N11's sub-items (send, save)
        int receiveSubItems;  // N17's sub-items (by the service, from a file)
    } cases[] = {
        {false, &TViewPrivatesFrame::ts3, false, false, 0, 0},
        {false, &TViewPrivatesFrame::ts1, false, false, 0, 0},
        {true, &TViewPrivatesFrame::ts3, true, true, 2, 2},
        {true, &TViewPrivatesFrame::ts4, true, true, 2, 2},
        {true, &TViewPrivatesFrame::ts1, false, false, 0, 2},
        {false, &TViewPrivatesFrame::ts4, false, false, 0, 0},  // back again: plain everywhere
    };
    for (const Case& c : cases) {
        // Each row names its service state and page, so a failing expectation points at its row.
        SCOPED_TRACE(std::string(c.service ? "service on, " : "service off, ") + (frame->*c.page)->Name());
        if (c.service) serviceOn();
        else serviceOff();
        frame->pgc1->SetActivePage(frame->*c.page);
        // Menus and buttons are rebuilt only here, so the call has to come after both the page and
        // the service are set.
        frame->updateToolbar();
        EXPECT_EQ(frame->serviceClient() != nullptr, c.service);
        EXPECT_EQ(frame->btnExportX509->Style(), c.dropDown ? tbsDropDown : tbsButton);
        EXPECT_EQ(frame->btnExportX509->DropdownMenu(), c.dropDown ? frame->pm1 : nullptr);
        // In drop-down mode the button carries no action and opens pm1 instead. When it is plain,
        // it runs actExportX509 directly.
        EXPECT_EQ(frame->btnExportX509->Action(), c.dropDown ? nullptr : frame->actExportX509);
        EXPECT_EQ(frame->actCheckStatus->Visible(), c.statusShown);
        EXPECT_EQ(frame->N11->Count(), c.saveSubItems);
        // When N11 has sub-items it carries no action of its own. The lists frame's save menu
        // follows the same count.
        EXPECT_EQ(frame->N11->Action(), c.saveSubItems ? nullptr : frame->actExportX509);
        EXPECT_EQ(lists->saveMI->Count(), c.saveSubItems);
        EXPECT_EQ(frame->N17->Count(), c.receiveSubItems);
        EXPECT_EQ(frame->btnImportCert->Style(), c.service ? tbsDropDown : tbsButton);
        EXPECT_TRUE(frame->btnImportCert->Visible());  // the container holds requests
        if (c.service) {
            EXPECT_TRUE(frame->actSendSelReq->Visible());
        }
        EXPECT_EQ(frame->actImportSelfCertificate->Caption(), c.service ? "Из файла..." : "Получить сертификат");
        if (c.dropDown) {
            EXPECT_EQ(frame->actExportX509->Caption(), "Сохранить в файл");
            EXPECT_EQ(frame->btnExportX509->Hint(), "Сохранить отмеченный запрос в файл или отправить на регистрацию");
            EXPECT_EQ(frame->N11->Items(0)->Action(), frame->actSendSelReq);
            EXPECT_EQ(frame->N11->Items(1)->Action(), frame->actExportX509);
        } else {
            EXPECT_NE(frame->actExportX509->Caption(), "Сохранить в файл");
        }
        // Both markers of the signature key are set: no early change on ts1,
        // so nothing to block either.
        EXPECT_FALSE(frame->actChgKeys->Visible());
        EXPECT_FALSE(frame->actLockCert->Visible());
    }
    // Without requests the receive commands go away.
    certified(path("done.zrx"), 0x30000, now - kDay, now + 100 * kDay);
    // The second container has no pending requests, so every command for receiving or sending a
    // request disappears, even with the service on.
    serviceOn();
    show(path("done.zrx"));
    frame->updateToolbar();
    EXPECT_FALSE(frame->btnImportCert->Visible());
    EXPECT_FALSE(frame->N17->Visible());
    EXPECT_FALSE(frame->actSendSelReq->Visible());
}

TEST_F(KeyViewEx, BlockingAndTheEarlyChangeAreOfferedForOwnValidCertificates) {
    const int64_t now = nowSeconds();
    certified(path("valid.zrx"), 0x30000, now - kDay, now + 100 * kDay);
    show(path("valid.zrx"));
    struct Case {
        bool service;
        TTabSheet* TViewPrivatesFrame::*page;
        bool change, lock;
    } cases[] = {
        {true, &TViewPrivatesFrame::ts1, true, true},
        {true, &TViewPrivatesFrame::ts2, true, true},
        {false, &TViewPrivatesFrame::ts1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.service ? "service on, " : "service off, ") + (frame->*c.page)->Name());
        if (c.service) serviceOn();
        else serviceOff();
        frame->pgc1->SetActivePage(frame->*c.page);
        frame->updateToolbar();
        // The key change is offered on both certificate pages whether or not the service is on.
        // Blocking appears only with the service.
        EXPECT_EQ(frame->actChgKeys->Visible(), c.change);
        EXPECT_EQ(frame->actChgKeys->Caption(), "Сменить ключи");
        EXPECT_EQ(frame->actLockCert->Visible(), c.lock);
        EXPECT_EQ(frame->btn5->Visible(), c.change);
    }
    // In tree mode the tree decides; a request node offers neither.
    serviceOn();
    // Setting this to 1 switches the lists frame to its tree. The first active-key node then
    // decides, and the caption turns singular because only that one key is changed.
    lists->treePageActive = 1;
    lists->tv1->SetSelected(lists->activeKeysNode->Item(0));
    frame->updateToolbar();
    EXPECT_TRUE(frame->actChgKeys->Visible());
    EXPECT_EQ(frame->actChgKeys->Caption(), "Сменить ключ");
    // Blocking follows the class of the selected object, whatever the first active key turns out
    // to be.
    EXPECT_EQ(frame->actLockCert->Visible(), lists->selectedObject && lists->selectedObject->getClass() == 2);
    lists->tv1->SetSelected(lists->certificatesNode);
    frame->updateToolbar();
    EXPECT_FALSE(frame->actChgKeys->Visible());
    EXPECT_FALSE(frame->actLockCert->Visible());
    // Page mode is restored so later steps see the pages again.
    lists->treePageActive = 0;
}

TEST_F(KeyViewEx, NewRequestsGoToFilesSignatureFirstAndACancelStopsTheSeries) {
    const int64_t now = nowSeconds();
    // A Cyrillic container name checks the proposed file names. "Петренко.zrx" gives
    // "Петренко.rq7" for the first request and "Петренко_ka.rq7" for the second.
    certified(path("Петренко.zrx"), 0x30000, now - kDay, now + 100 * kDay);
    {
        TZrX509Csp c;
        ASSERT_EQ(0u, c.load(path("Петренко.zrx").c_str(), kContainerPassword));
        ASSERT_TRUE(keys.generate(c, "", 0x30000));  // a key change: signed requests
    }
    show(path("Петренко.zrx"));
    zrxtest::TempDir out;
    std::vector<std::string> proposed, titles;
    // Compared with the number of dialogs seen so far, which is counted after each push. A value
    // of 1 therefore cancels the very first dialog.
    int cancelAt = 0;  // the dialog that is cancelled (1-based), 0: none
    std::string badFolder;
    ScriptedWindows windows([&](TObject* w) -> int {
        auto* d = dynamic_cast<TSaveDialog*>(w);
        // Every window other than a save dialog is simply acknowledged.
        if (!d) return int(mrOk);
        proposed.push_back(d->FileName());
        titles.push_back(d->Title());
        if (int(proposed.size()) == cancelAt) return int(mrCancel);
        // The folder is put in front of the proposed name. An invalid folder is substituted when
        // badFolder is set, so the write fails after the dialog has been accepted.
        d->SetFileName((badFolder.empty() ? out.str() : badFolder) + "/" + d->FileName());
        return int(mrOk);
    });

    EXPECT_TRUE(frame->saveNewRequests(0x30000));
    ASSERT_EQ(proposed, (std::vector<std::string>{"Петренко.rq7", "Петренко_ka.rq7"}));
    EXPECT_EQ(titles, (std::vector<std::string>{"Запись запроса на сертификат ключей ЭП",
                                                "Запись запроса на сертификат ключей связи"}));
    uint32_t len = 0;
    // With a null buffer the call only reports the size. Kind 2 matches the size of the first file
    // and kind 8 matches the "_ka" file.
    ASSERT_EQ(0u, csp().ZrX_GetX509Object(nullptr, &len, 2));
    EXPECT_EQ(zrxtest::readFile(out.file("Петренко.rq7")).size(), len);
    ASSERT_EQ(0u, csp().ZrX_GetX509Object(nullptr, &len, 8));
    EXPECT_EQ(zrxtest::readFile(out.file("Петренко_ka.rq7")).size(), len);

    // A cancelled first save dialog: the second is not offered.
    proposed.clear();
    cancelAt = 1;
    // A cancel answers false and stops the series: only one dialog was shown.
    EXPECT_FALSE(frame->saveNewRequests(0x30000));
    EXPECT_EQ(proposed.size(), 1u);

    // A write that fails is shown and answers false; the next kind waits.
    // The failure is recorded too, so the result window after it shows it.
    proposed.clear();
    cancelAt = 0;
    // This folder is never created, so writing into it fails.
    badFolder = out.file("missing/folder");
    windows.messages.clear();
    {
        // The grabber collects log lines only while it is in scope. The single line carries a
        // failure code as its object, and its text is the one the message box showed.
        TCLogGrabber grabber;
        EXPECT_FALSE(frame->saveNewRequests(0x30000));
        ASSERT_EQ(grabber.lines().count(), 1);
        EXPECT_TRUE(isFailure(uint32_t(grabber.lines()[0].object())));
        ASSERT_EQ(windows.messages.size(), 1u);
        EXPECT_EQ(grabber.lines()[0].str(), windows.messages[0]);
    }
    EXPECT_EQ(proposed.size(), 1u);
    EXPECT_TRUE(windows.shown("Сохранение запроса на сертификат ключа ЭП"));

    // With the main window's hook, the hook alone gets them, with the flags.
    proposed.clear();
    std::vector<uint32_t> hooked;
    // Once this hook is set, the requests are passed to it along with the kinds; the save dialogs
    // stay unused.
    frame->OnNewRequests = [&](TViewPrivatesFrame* f, uint32_t kinds) {
        EXPECT_EQ(f, frame);
        hooked.push_back(kinds);
        return 1;
    };
    frame->deliverNewRequests(0x10000);
    EXPECT_EQ(hooked, std::vector<uint32_t>{0x10000});
    EXPECT_TRUE(proposed.empty());
}

TEST_F(KeyViewEx, NothingToSaveOnlyWhenTheRequestIsAbsent) {
    const int64_t now = nowSeconds();
    certified(path("none.zrx"), 0x30000, now - kDay, now + 100 * kDay);
    show(path("none.zrx"));
    // Every window would be cancelled, yet the window count stays at zero, which shows no dialog
    // was opened for the two absent requests.
    ScriptedWindows windows([](TObject*) { return int(mrCancel); });
    EXPECT_TRUE(frame->saveRegistrationRequest(2));
    EXPECT_TRUE(frame->saveRegistrationRequest(8));
    EXPECT_EQ(windows.windows, 0);
    // Kind 1 is not a request kind the method handles, so it answers false.
    EXPECT_FALSE(frame->saveRegistrationRequest(1));  // not a registered request kind
}

TEST_F(KeyViewEx, StartupKeysAreChangedTogetherInOneGeneration) {
    startupKeys(path("start.zrx"));
    show(path("start.zrx"));
    // Counts how many times the owner-parameter step runs. A single call means both kinds were
    // generated together.
    MakerDialog dialog;
    std::vector<uint32_t> hooked;
    frame->OnNewRequests = [&](TViewPrivatesFrame*, uint32_t kinds) {
        hooked.push_back(kinds);
        return 1;
    };
    std::vector<std::string> shown;
    // Every window is recorded and answered Yes, so the question about the start-up keys is
    // accepted.
    ScriptedWindows windows([&](TObject* w) -> int {
        shown.push_back(logText(w));
        return int(mrYes);
    });
    const KResult rc = frame->checkPlannedKeyChange(true);
    EXPECT_FALSE(isFailure(rc)) << std::hex << rc;
    // The question, then the result of the change.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].find("Стартовые ключи"), std::string::npos);
    EXPECT_EQ(MakerDialog::calls, 1);
    EXPECT_EQ(hooked, std::vector<uint32_t>{0x30000});
    EXPECT_TRUE(csp().container()->alreadyGenerated(0x20000, true));
    EXPECT_TRUE(csp().container()->alreadyGenerated(0x10000, true));
    // After the change the view treats the container's password as already given.
    EXPECT_TRUE(frame->isPasswordGiven());
}

TEST_F(KeyViewEx, AnExpiredCertificateIsChangedEarlyWithoutTheQuestion) {
    const int64_t now = nowSeconds();
    // The container holds only 0x20000 keys, and their certificate expired a day ago.
    certified(path("old.zrx"), 0x20000, now - 60 * kDay, now - kDay);
    show(path("old.zrx"));
    // The certificates page is expected to be active after show, because earlyKeyChange acts on
    // the current page.
    ASSERT_EQ(frame->pgc1->ActivePage(), frame->ts1);
    MakerDialog dialog;
    std::vector<uint32_t> hooked;
    frame->OnNewRequests = [&](TViewPrivatesFrame*, uint32_t kinds) {
        hooked.push_back(kinds);
        return 1;
    };
    ScriptedWindows windows([](TObject*) { return int(mrOk); });
    // An expired certificate is changed with no question, so only one window appears: the result
    // window.
    EXPECT_FALSE(isFailure(frame->earlyKeyChange()));
    EXPECT_TRUE(windows.messages.empty());  // no question, only the result window
    EXPECT_EQ(windows.windows, 1);
    EXPECT_EQ(MakerDialog::calls, 1);
    EXPECT_EQ(hooked, std::vector<uint32_t>{0x20000});
    EXPECT_TRUE(csp().container()->alreadyGenerated(0x20000, true));

    // A second change of the same key is refused with its message.
    frame->refresh();
    // The page is set again after refresh, before the second attempt on the same key.
    frame->pgc1->SetActivePage(frame->ts1);
    hooked.clear();
    // The key already has its new keys, so the change is refused with a message. It answers 0 and
    // delivers nothing.
    EXPECT_EQ(frame->earlyKeyChange(), 0u);
    EXPECT_TRUE(hooked.empty());
}

TEST_F(KeyViewEx, AValidCertificateIsChangedEarlyOnlyAfterYes) {
    const int64_t now = nowSeconds();
    certified(path("valid.zrx"), 0x30000, now - kDay, now + 100 * kDay);
    show(path("valid.zrx"));
    // On this page the 0x10000 key is the one changed early, as the checks after the Yes answer
    // show.
    frame->pgc1->SetActivePage(frame->ts2);
    MakerDialog dialog;
    int delivered = 0;
    frame->OnNewRequests = [&](TViewPrivatesFrame*, uint32_t) { return ++delivered; };
    int answer = mrNo;
    // Only the message view gets the scripted answer, which starts as No. Every other window is
    // acknowledged.
    ScriptedWindows windows([&](TObject* w) -> int { return dynamic_cast<TMessageViewForm*>(w) ? answer : int(mrOk); });
    // No cancels the change before any owner parameters are asked for.
    EXPECT_EQ(frame->earlyKeyChange(), 0u);
    EXPECT_TRUE(windows.shown("Выполнить досрочную смену ключей?"));
    EXPECT_EQ(MakerDialog::calls, 0);
    answer = mrYes;
    EXPECT_FALSE(isFailure(frame->earlyKeyChange()));
    EXPECT_EQ(MakerDialog::calls, 1);
    EXPECT_TRUE(csp().container()->alreadyGenerated(0x10000, true));
    EXPECT_FALSE(csp().container()->alreadyGenerated(0x20000, true));

    // In tree mode the chosen active key is changed; other nodes change nothing.
    lists->treePageActive = 1;
    // The certificates node is not an active key, so nothing is changed and the maker is not
    // called.
    lists->tv1->SetSelected(lists->certificatesNode);
    EXPECT_EQ(frame->earlyKeyChange(), 0u);
    EXPECT_EQ(MakerDialog::calls, 1);
    TTreeNode* signKey = nullptr;
    for (int i = 0; i < lists->activeKeysNode->Count(); ++i) {
        // The node's data pointer is read as a key object. If several nodes are signature keys,
        // the last match is taken.
        auto* o = static_cast<TZrX509Base*>(lists->activeKeysNode->Item(i)->Data());
        if (o && o->isForSign()) signKey = lists->activeKeysNode->Item(i);
    }
    ASSERT_NE(signKey, nullptr);
    lists->tv1->SetSelected(signKey);
    EXPECT_FALSE(isFailure(frame->earlyKeyChange()));
    EXPECT_EQ(MakerDialog::calls, 2);
    EXPECT_TRUE(csp().container()->alreadyGenerated(0x20000, true));
    EXPECT_EQ(delivered, 2);
    // Delivery happened once per successful change, two in all, and the tree mode is switched off
    // again.
    lists->treePageActive = 0;
}

namespace {
// A view whose analysis names keys due without writing any record.
class SilentAnalysisView : public TViewPrivatesFrameEx {
public:
    using TViewPrivatesFrameEx::TViewPrivatesFrameEx;
    // Kinds that the analysis reports as due; the case sets this to 0 to report nothing.
    uint32_t due = kKeyKindSign;

protected:
    // Reports the due kinds with a zero status and writes no log record. The question can then
    // depend only on the flags.
    KResult analyseKeyChange(TZrNDefKeysChkInfo* analysis) override {
        analysis->flags = due;
        analysis->status = 0;
        return 0;
    }
};
}  // namespace

TEST_F(KeyViewEx, APlannedChangeAsksEvenWhenTheAnalysisLoggedNothing) {
    const int64_t now = nowSeconds();
    certified(path("valid.zrx"), 0x30000, now - kDay, now + 100 * kDay);
    // A second view, also owned by the form, built from the container file without the fixture's
    // frame.
    auto* silent = new SilentAnalysisView(form);
    silent->SetParent(form);
    ASSERT_EQ(0u, silent->containerObject()->load(path("valid.zrx").c_str(), kContainerPassword));
    silent->showContainer(nullptr, false);
    ScriptedWindows windows([](TObject*) { return int(mrNo); });
    // The question is asked even though nothing was logged. No declines it, and the call answers
    // 0.
    EXPECT_EQ(silent->checkPlannedKeyChange(false), 0u);
    EXPECT_TRUE(windows.shown("Выполнить смену ключей сейчас?"));

    // Nothing due: a word only when asked for.
    silent->due = 0;
    windows.messages.clear();
    // With nothing due, the call stays silent when the message was not asked for; passing true
    // shows the nothing-to-change message.
    EXPECT_EQ(silent->checkPlannedKeyChange(false), 0u);
    EXPECT_TRUE(windows.messages.empty());
    EXPECT_EQ(silent->checkPlannedKeyChange(true), 0u);
    EXPECT_TRUE(windows.shown("В текущем контейнере нет ключей, нуждающихся в плановой смене."));
}

// The password command names what it changes, the container's own password
// or the token's PIN, also after a generation that moved the shown container
// from one kind of medium to the other.
TEST_F(KeyViewEx, ThePasswordCommandNamesTheMediumShown) {
    zrxtest::SoftHsm hsm;
    // A token is created in the software module with its label, PIN and password. The library must
    // be initialised before tokens can be listed, and exactly one token is expected.
    ASSERT_TRUE(hsm.initToken("Ключі", "12345678", kContainerPassword));
    ASSERT_EQ(0u, initP11Lib());
    TCStringList tokens;
    ASSERT_EQ(1, listTokenDevices(tokens));
    const struct {
        std::string location;
        const char* caption;
    } cases[] = {
        {path("first.zrx"), "Сменить пароль контейнера"},
        {"$:" + tokens[0].str(), "Сменить пароль токена"},
        {path("second.zrx"), "Сменить пароль контейнера"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        // Generating into the view's own object moves the shown container to each location in
        // turn. The caption is checked only after refresh.
        ASSERT_TRUE(keys.generate(csp(), c.location, 0x20000));
        frame->refresh();
        EXPECT_EQ(frame->actChagePassword->Caption(), c.caption);
    }
    // The library is closed only after the view has left the token for a file again.
    doneP11Lib();
}

TEST_F(KeyViewEx, SweepRemovesExpiredKeysOrSaysThereIsNothing) {
    const int64_t now = nowSeconds();
    certified(path("fresh.zrx"), 0x30000, now - kDay, now + 100 * kDay);
    certified(path("old.zrx"), 0x30000, now - 60 * kDay, now - kDay);
    std::vector<std::string> results;
    // Every question is answered Yes. Only result windows are collected, so a sweep that failed
    // must leave results empty.
    ScriptedWindows windows([&](TObject* w) -> int {
        if (dynamic_cast<TLogGrabViewForm*>(w)) results.push_back(logText(w));
        return int(mrYes);
    });

    show(path("fresh.zrx"));
    // The unexpired container has nothing to remove, and this is said in a message rather than
    // through the result window.
    EXPECT_EQ(frame->sweepContainer(), TSweepOutcome::nothingToRemove);
    EXPECT_TRUE(windows.shown("В контейнере нет данных, подлежащих очистке"));

    show(path("old.zrx"));
    EXPECT_EQ(frame->sweepContainer(), TSweepOutcome::removed);
    EXPECT_EQ(csp().container()->ctx_ActKeysList.count(), 0);
    // Written: the file read again holds no expired keys.
    TZrX509Csp again;
    ASSERT_EQ(0u, again.load(path("old.zrx").c_str(), kContainerPassword));
    EXPECT_EQ(again.container()->ctx_ActKeysList.count(), 0);

    // A write that fails is shown, never reported as done, and undone.
    certified(path("old2.zrx"), 0x30000, now - 60 * kDay, now - kDay);
    show(path("old2.zrx"));
    const int before = csp().container()->ctx_ActKeysList.count();
    // The file name now points into a folder that does not exist, so writing fails.
    csp().container()->setFileName(keys.dir().file("gone/old2.zrx").c_str());
    windows.messages.clear();
    results.clear();
    EXPECT_EQ(frame->sweepContainer(), TSweepOutcome::writeFailed);
    EXPECT_TRUE(windows.shown("Сохранение контейнера личных ключей"));
    EXPECT_FALSE(windows.shown("В контейнере нет данных"));
    EXPECT_TRUE(results.empty());
    // After the failed write, the active keys are back to the count they had before the sweep.
    EXPECT_EQ(csp().container()->ctx_ActKeysList.count(), before);
}

TEST_F(KeyViewEx, UpdateNowFollowsTheStoredModeWhateverTheDialogAnswered) {
    zrxtest::TempDir dir;
    // These macros decide where the updates ini file is and which section it is read from. They
    // are saved here and registered again at the end.
    const char* macros[] = {"APPL", "APPLDATA", "UPDATES"};
    std::vector<TCString> saved;
    for (const char* m : macros) saved.push_back(getCFGMacroValue(m));
    registerCFGMacro("APPL", "ViewApp");
    registerCFGMacro("APPLDATA", dir.file("appdata").c_str());
    registerCFGMacro("UPDATES", dir.file("updates").c_str());
    // The name comes from the macros just registered. Its folder is created so the loop can write
    // the file.
    const std::string ini = updatesIniFileName().str();
    std::filesystem::create_directories(std::filesystem::path(ini).parent_path());

    // The dialog is cancelled each time (1001): only the stored mode counts.
    ScriptedWindows windows([](TObject*) { return int(mrCancel); });
    for (const char* mode : {"0", "2", "0", "3"}) {
        zrxtest::writeFile(ini, std::string("[ViewApp]\nupdationMode=") + mode + "\n");
        // The visibility is flipped before each run, so the check proves the action set it and did
        // not just keep an earlier value.
        frame->actUpdateNow->SetVisible(!frame->actUpdateNow->Visible());
        frame->actEditUpdatePars->Execute();
        // Mode "0" hides Update Now; "2" and "3" show it.
        EXPECT_EQ(frame->actUpdateNow->Visible(), std::string(mode) != "0") << mode;
    }
    // Puts back the macro values taken at the start, in the same order as the names.
    for (size_t i = 0; i < saved.size(); ++i) registerCFGMacro(macros[i], saved[i].c_str());
}

TEST_F(KeyViewEx, TheServiceClientFollowsTheSettingsAndTheShownContainer) {
    // SettingsScope leaves the service off, so the view starts with no client.
    EXPECT_EQ(frame->serviceClient(), nullptr);
    serviceOn("http://127.0.0.1:9/base");
    ASSERT_NE(frame->serviceClient(), nullptr);
    EXPECT_EQ(frame->serviceClient()->csp(), frame->containerObject());
    EXPECT_EQ(frame->serviceClient()->baseURL().str(), "http://127.0.0.1:9/base/JCMP/");
    // Another container shown: the client acts on it, never on the old one.
    TZrX509Csp* own = frame->containerObject();
    TZrX509Csp other;
    // Showing another object moves the client over to it without any settings change.
    frame->showContainer(&other, false);
    ASSERT_NE(frame->serviceClient(), nullptr);
    EXPECT_EQ(frame->serviceClient()->csp(), &other);
    // The view's own object is shown again before other goes out of scope, so neither the view nor
    // the client is left on a destroyed object.
    frame->showContainer(own, false);
    EXPECT_EQ(frame->serviceClient()->csp(), own);
    serviceOff();
    EXPECT_EQ(frame->serviceClient(), nullptr);
}

// Adding key-agreement keys fails without a template in the program folder
// and with one that has no key-agreement sets: the box says what failed and
// the log why. With the sets the keys come, and their request goes on.
TEST_F(KeyViewEx, KeyAgreementKeysAreAddedOnlyWithTheTemplateAndOnce) {
    // The container holds only 0x20000 keys, so key-agreement keys can be added to it.
    const int64_t now = nowSeconds();
    certified(path("sign.zrx"), 0x20000, now - kDay, now + 100 * kDay);
    show(path("sign.zrx"));
    std::vector<uint32_t> hooked;
    frame->OnNewRequests = [&](TViewPrivatesFrame*, uint32_t kinds) {
        hooked.push_back(kinds);
        return 1;
    };
    ScriptedWindows windows([](TObject*) { return int(mrOk); });
    zrxtest::TempDir program;
    std::filesystem::create_directories(program.file("xcfg"));
    const std::string defTemplate = program.file("xcfg/defTemplate.xcfg");
    // Adding keys looks for xcfg/defTemplate.xcfg under this folder. It is swapped for a temporary
    // folder and restored at the end.
    const TCString savedFolder = getCaConfig().programFolder;
    getCaConfig().programFolder = program.str().c_str();
    struct Case {
        const char* templateText;  // null: no file
        const char* box;
        const char* logged;
    } failures[] = {
        {nullptr, "Загрузка шаблона криптопараметров системы из файла", "Загрузка шаблона криптопараметров"},
        {"<cryptoTemplate version=\"1\"><sign><params name=\"s\" alg=\"EC:P-256\"/></sign></cryptoTemplate>",
         "Добавление ключей связи в контейнер", "нет параметров ключей связи"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.logged);
        // The first row writes nothing, so the file is absent. The second row leaves a file with
        // only signature parameters.
        if (c.templateText) zrxtest::writeFile(defTemplate, c.templateText);
        windows.messages.clear();
        TCLogGrabber log;
        EXPECT_TRUE(isFailure(frame->addEncodeKeys()));
        EXPECT_TRUE(windows.shown(c.box));
        // The log has to give both the reason and the template's path.
        EXPECT_NE(log.lines().text().str().find(c.logged), std::string::npos) << log.lines().text().str();
        EXPECT_NE(log.lines().text().str().find(defTemplate), std::string::npos) << log.lines().text().str();
        EXPECT_FALSE(csp().container()->alreadyGenerated(0x10000, false));
        EXPECT_TRUE(hooked.empty());
    }

    // Overwriting is needed because the second failure row left a file at that path.
    std::filesystem::copy_file(profile.templateFile.str(), defTemplate,
                               std::filesystem::copy_options::overwrite_existing);
    windows.messages.clear();
    const KResult rc = frame->addEncodeKeys();
    EXPECT_FALSE(isFailure(rc)) << std::hex << rc;
    EXPECT_TRUE(windows.messages.empty());
    // This success needs no message. The new keys' request is delivered with the 0x10000 kind.
    EXPECT_TRUE(csp().container()->alreadyGenerated(0x10000, false));
    EXPECT_EQ(hooked, std::vector<uint32_t>{0x10000});
    // Once there, they are not added again.
    EXPECT_EQ(frame->addEncodeKeys(), 0u);
    EXPECT_TRUE(windows.shown("В текужем контенере уже присутсвтуют ключи связи!"));
    getCaConfig().programFolder = savedFolder;
}

TEST_F(KeyViewEx, TheSettingsDialogSwitchesTheServiceAndTheDigestMapping) {
    int rounds = 0;
    // Makes a script that fills the settings form on its first showing within one call. rounds is
    // captured by reference and reset on each setScript, while the three choices are captured by
    // value.
    auto fill = [&](bool service, bool dstu, bool save) {
        rounds = 0;
        return [&rounds, service, dstu, save](TObject* w) -> int {
            auto* f = dynamic_cast<TZrXCViewerConfigForm*>(w);
            if (!f) return int(mrOk);
            // Any further showing of the form in the same call is cancelled, so the script acts
            // only once.
            if (++rounds > 1) return int(mrCancel);
            f->chedt1->setTextValue("http://127.0.0.1:9/");
            f->chk1->SetChecked(service);
            // Item 1 turns out digest mapping 2 and item 0 mapping 1, as the three runs below
            // check.
            f->rg1->SetItemIndex(dstu ? 1 : 0);
            f->sntpFrame->chk1->SetChecked(true);
            (save ? f->btnOk : f->btnCancel)->Click();
            return 0;
        };
    };
    ScriptedWindows windows;
    windows.setScript(fill(true, true, true));
    EXPECT_TRUE(frame->execViewerSettings());
    ASSERT_NE(frame->serviceClient(), nullptr);
    EXPECT_EQ(frame->serviceClient()->baseURL().str(), "http://127.0.0.1:9/JCMP/");
    EXPECT_EQ(getMDMapMode(), 2);
    TCCtxViewerConfig stored;
    ASSERT_TRUE(stored.load());
    EXPECT_TRUE(stored.flags.isSet(kSettingsUseService));

    // Cancelled: nothing changes.
    windows.setScript(fill(false, false, false));
    // Cancel answers false; the client and the mapping stay as the previous save left them.
    EXPECT_FALSE(frame->execViewerSettings());
    EXPECT_NE(frame->serviceClient(), nullptr);
    EXPECT_EQ(getMDMapMode(), 2);

    windows.setScript(fill(false, false, true));
    EXPECT_TRUE(frame->execViewerSettings());
    EXPECT_EQ(frame->serviceClient(), nullptr);
    EXPECT_EQ(getMDMapMode(), 1);

    // A settings file that cannot be written: shown, and not reported saved.
    { std::ofstream(settings.pub.file("blocker")) << "a file where the folder would be"; }
    setenv("PUBLIC", settings.pub.file("blocker/sub").c_str(), 1);
    windows.messages.clear();
    windows.setScript(fill(true, false, true));
    EXPECT_FALSE(frame->execViewerSettings());
    EXPECT_TRUE(windows.shown("Не удалось сохранить настройки в файле"));
    // PUBLIC points back at the case's folder, so SettingsScope's teardown finds its own folder
    // again.
    setenv("PUBLIC", settings.pub.str().c_str(), 1);
}

namespace {
// Answers false as a cancelled owner-parameter dialog would.
bool refuseDialog(TCRequestParamMaker*, const char*, char*) { return false; }

// The owner-parameter dialog of a key change giving a new container password.
struct NewPasswordDialog {
    // Static because answer is a plain function pointer and cannot carry the password itself.
    static inline std::string next;
    TExecEditUserParmsFormFunc previous;
    explicit NewPasswordDialog(const std::string& password) : previous(setExecEditUserParmsForm(answer)) {
        next = password;
    }
    ~NewPasswordDialog() { setExecEditUserParmsForm(previous); }
    static bool answer(TCRequestParamMaker*, const char*, char* password) {
        // The copy is bounded by kReqPasswordSize, so a longer value is cut short. A null buffer
        // is left alone.
        if (password) std::snprintf(password, kReqPasswordSize, "%s", next.c_str());
        return true;
    }
};

// The policy's longest passwords, 32 Cyrillic and 32 four-byte characters:
// set as the container's (the Cyrillic one typed into the new-password
// dialog; one of symbols alone fails its quality test, so it is set through
// the content), the container reloads with it, and a key change hands it
// whole to the preparation, which then takes the other one as the new
// password.
class LongPasswords : public KeyViewEx {
protected:
    // Builds 32 characters that alternate between the two pieces. An even index takes even, so
    // longest("Ж", "ї") starts "їЖїЖ" and takes 64 bytes, while the four-byte pair takes 128.
    static std::string longest(const char* odd, const char* even) {
        std::string s;
        for (int i = 0; i < 32; ++i) s += i % 2 ? odd : even;
        return s;
    }
    // Sets password as the container's, checks that the file reloads with it, then changes the
    // 0x20000 key while the dialog hands over next, and checks that the file now opens with next.
    void road(const std::string& password, const std::string& next, bool typed) {
        const int64_t now = nowSeconds();
        const std::string file = path("long.zrx");
        certified(file, 0x30000, now - kDay, now + 100 * kDay);
        show(file);
        if (typed) {
            ScriptedWindows windows([&](TObject* w) -> int {
                auto* d = dynamic_cast<TMakePasswordForm*>(w);
                if (!d) return int(mrOk);
                for (TEdit* e : {d->PasswordEdit, d->PasswordConfirm}) {
                    e->SetFocus();
                    // An extra "Ж" makes 33 characters. The reload below succeeds only with the
                    // 32-character password, so the dialog must keep just that many.
                    SendText(e, password + "Ж");  // one more than the policy allows
                }
                d->Button1->Click();
                return 0;
            });
            // If the change fails, the last message shown is printed.
            ASSERT_TRUE(frame->changePassword()) << (windows.messages.empty() ? "" : windows.messages.back());
        } else {
            // The container's own call sets the password and update writes it, without the dialog
            // and its quality test.
            ASSERT_EQ(0u, csp().container()->changePassword(kContainerPassword, password.c_str(), 0));
            ASSERT_EQ(0u, csp().container()->update());
        }
        {
            TZrX509Csp reread;
            EXPECT_EQ(0u, reread.load(file.c_str(), password.c_str()));
        }
        TZrX509* own = csp().getSelfCrt();
        ASSERT_NE(own, nullptr);
        NewPasswordDialog dialog(next);
        ScriptedWindows windows([](TObject*) { return int(mrOk); });
        // Answers 0 once the key change has gone through with next as the container's new
        // password.
        EXPECT_EQ(0u, frame->changeKey(own, 0x20000));
        EXPECT_TRUE(csp().container()->alreadyGenerated(0x20000, true));
        TZrX509Csp reread;
        EXPECT_EQ(0u, reread.load(file.c_str(), next.c_str()));
    }
};

TEST_F(LongPasswords, CyrillicTypedThenKeyChange) {
    road(longest("Ж", "ї"), longest("\U0001F511", "\U0001D11E"), true);
}

TEST_F(LongPasswords, FourByteThenKeyChange) { road(longest("\U0001F511", "\U0001D11E"), longest("Ж", "ї"), false); }

}  // namespace

TEST_F(KeyViewEx, AFailedChangeIsShownExceptACancelAndNothingIsDelivered) {
    const int64_t now = nowSeconds();
    certified(path("valid.zrx"), 0x30000, now - kDay, now + 100 * kDay);
    show(path("valid.zrx"));
    TZrX509* own = csp().getSelfCrt();
    ASSERT_NE(own, nullptr);
    std::vector<uint32_t> hooked;
    frame->OnNewRequests = [&](TViewPrivatesFrame*, uint32_t kinds) {
        hooked.push_back(kinds);
        return 1;
    };
    ScriptedWindows windows([](TObject*) { return int(mrOk); });

    // Without a certificate the change stops before anything else, and changeKey shows nothing.
    EXPECT_EQ(frame->changeKey(nullptr, 0x20000), kNoCertificateToChange);

    // No profile named and none chosen.
    frame->OnSelectProfile = nullptr;
    // changeKeyReported shows the failure in a box whose title is built from the kind's text.
    EXPECT_EQ(frame->changeKeyReported(own, 0x20000, "ключа ЭП"), kNoProfileForChange);
    EXPECT_TRUE(windows.shown("Смена ключа ЭП"));

    // The dialog cancelled: no word, no keys, the password still to be given.
    frame->OnSelectProfile = [this](TViewPrivatesFrame*, TZrX509*, bool&) { return &profile; };
    // The dialog hook is replaced only around this one call and restored straight after it.
    const TExecEditUserParmsFormFunc previous = setExecEditUserParmsForm(refuseDialog);
    windows.messages.clear();
    EXPECT_EQ(frame->changeKeyReported(own, 0x20000, "ключа ЭП"), kChangeCancelled);
    setExecEditUserParmsForm(previous);
    // A cancel is the one failure that shows no message. The password is still not given, nothing
    // was generated and nothing was delivered.
    EXPECT_TRUE(windows.messages.empty());
    EXPECT_FALSE(frame->isPasswordGiven());
    EXPECT_FALSE(csp().container()->alreadyGenerated(0x20000, true));
    EXPECT_TRUE(hooked.empty());
}
