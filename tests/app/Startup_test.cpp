/*
 * Tests the program's start sequence, its exit codes and its abort handling. runWith clears the
 * start state and installs a trace that appends each step's name to a StartRun. It also installs a
 * modal hook that records every form's caption and answers mrOk. It then applies the case's
 * changes to the default steps and runs runProgram. Each case compares the recorded step order,
 * the exit code and the shown captions, and the fixture's TearDown undoes the process-wide state
 * one run leaves behind. The death tests run std::abort, std::terminate and an exception escaping
 * a thread in a child process, and match the exit code and stderr.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "app/MainForm.h"
#include "app/Startup.h"
#include "platform/runtime/Abort.h"
#include "platform/runtime/FileUtils.h"
#include "requests/UserExParsFrame.h"
#include "platform/runtime/Translation.h"
#include "platform/core/config/CfgMacros.h"
#include "app/DailyLog.h"
#include "platform/runtime/Messages.h"

namespace {

// The default steps, each recording its name first; `change` adjusts them.
struct StartRun {
    std::vector<std::string> steps;
    std::string shown;  // texts of the windows the modal hook saw
    int code = -1;
};

// Both hooks capture r by reference, so they are cleared again before returning. Otherwise a later
// modal window or traced step would write into a dead object.
StartRun runWith(const std::function<void(TStartupSteps&)>& change) {
    StartRun r;
    resetStartupState();
    setStartupTrace([&r](const char* s) { r.steps.push_back(s); });
    // Modal windows never wait for a user: only forms add "Caption;" to shown, and every window is
    // answered with mrOk.
    SetModalHook([&r](TObject* w) -> int {
        if (auto* f = dynamic_cast<TCustomForm*>(w)) r.shown += f->Caption() + ";";
        return mrOk;
    });
    TStartupSteps s = defaultStartupSteps();
    // The real release is swapped for a no-op. The trace still shows "releaseP11", so the step
    // name is recorded whatever the function does. Cases that must see it run replace it again in
    // change.
    s.releaseP11 = [] {};
    change(s);
    r.code = runProgram(s);
    setStartupTrace(nullptr);
    SetModalHook(nullptr);
    return r;
}

// Each case runs the start as a fresh process would, and leaves no window,
// configuration, macro, log or language behind.
struct Startup : ::testing::Test {
    TCString savedModule;
    // One case renames the module to find its configuration, so the name is kept here and restored
    // in TearDown.
    void SetUp() override { savedModule = getModuleFileName(); }
    void TearDown() override {
        // The forms made by the run are destroyed and the Terminated flag is cleared. Without
        // this, the next case's loop would start with a stale main form and an application already
        // marked as closing.
        if (Application) {
            Application->DestroyComponents();
            Application->ResetTerminated();
        }
        SetModalHook(nullptr);
        setStartupTrace(nullptr);
        resetStartupState();
        resetDailyLog();
        zrnResetTranslation();
        setModuleFileName(savedModule.c_str());
        clearCFGMacros();
        std::error_code ec;
        // The error_code overload keeps a missing folder from throwing. This removes any
        // configuration and logs a case copied or created.
        std::filesystem::remove_all(std::filesystem::path(std::getenv("ALLUSERSPROFILE")) / "zoren", ec);
    }
};

// These are the steps every run that reaches main-window initialisation passes, in this order.
const std::vector<std::string> kUpToInit = {"application", "style", "translations", "commandLine",
                                            "title",       "forms", "init"};

// Appends b to a copy of a. For example, with(kUpToInit, {"loop", "releaseP11"}) gives nine names,
// ending "init", "loop", "releaseP11".
std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST_F(Startup, OrderOfANormalRun) {
    bool closed = false;
    const StartRun r = runWith([&](TStartupSteps& s) {
        s.initMainForm = [](TZrXZerUvoridoForm*) { return true; };
        s.runMessageLoop = [&] {
            // The loop runs with the main window, titled and with its menu.
            TCustomForm* main = Application->MainForm();
            ASSERT_NE(main, nullptr);
            EXPECT_EQ(main->Caption(), "Модуль генерации запросов");
            EXPECT_EQ(Application->Title(), "Модуль генерации запросов");
            auto* form = dynamic_cast<TZrXZerUvoridoForm*>(main);
            ASSERT_NE(form, nullptr);
            // Execute returns true when the action handled the call. Terminated is read right
            // after, inside the loop step.
            EXPECT_TRUE(form->ctxFrame->actClose->Execute());  // "Выход" closes it cleanly
            closed = Application->Terminated();
        };
    });
    EXPECT_EQ(r.code, EXIT_NORMAL);
    EXPECT_EQ(r.steps, with(kUpToInit, {"loop", "releaseP11"}));
    EXPECT_TRUE(closed);
    // No hidden settings window is made at start: the settings command
    // builds its own dialog each time.
    bool settings = false;
    // Scans every component the application owns for a settings form left over from start.
    for (int i = 0; i < Application->ComponentCount(); ++i)
        settings |= Application->Components(i)->ClassName() == "TZrXCViewerConfigForm";
    EXPECT_FALSE(settings);
}

// The translations step initialises the libraries' translations, which
// brings the texts of their result codes to the runtime's message table.
TEST_F(Startup, TranslationsStepRegistersTheLibrariesTexts) {
    // The facility's texts are removed first, so the first check sees the generic text built from
    // the code alone. This proves the later text comes from initTranslations.
    KRTL_RemoveFacilityMessages(0x080u);
    ASSERT_EQ(KRTL_GetTextMessage(0xC0800087u).str(), "Код ошибки 0xC0800087");
    defaultStartupSteps().initTranslations();
    EXPECT_EQ(KRTL_GetTextMessage(0xC0800087u).str(), "Издатель не является центром сертификации");
}

TEST_F(Startup, HelpEndsBeforeAnyWindowAndWithoutTheRelease) {
    // Returning false from the command-line step ends the run right after it with exit 0. There is
    // no title, no forms and no "releaseP11" in the trace.
    const StartRun r = runWith([](TStartupSteps& s) { s.parseCommandLine = [] { return false; }; });
    EXPECT_EQ(r.code, EXIT_NORMAL);
    EXPECT_EQ(r.steps, (std::vector<std::string>{"application", "style", "translations", "commandLine"}));
    EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST_F(Startup, CancelledAndFailedInitialisation) {
    // Cancelled (update asks to close, start-up dialog cancelled): no loop, exit 0.
    StartRun r = runWith([](TStartupSteps& s) { s.initMainForm = [](TZrXZerUvoridoForm*) { return false; }; });
    EXPECT_EQ(r.code, EXIT_NORMAL);
    EXPECT_EQ(r.steps, with(kUpToInit, {"releaseP11"}));
    EXPECT_TRUE(Application->Terminated());
    ASSERT_NE(Application->MainForm(), nullptr);
    EXPECT_FALSE(Application->MainForm()->Visible());
}

TEST_F(Startup, FailedInitialisationEndsWithOne) {
    const StartRun r = runWith([](TStartupSteps& s) {
        s.initMainForm = [](TZrXZerUvoridoForm*) {
            // Marking the failure before returning false is the only difference from the cancelled
            // case, and it turns the exit code into EXIT_START_FAILED.
            markStartupFailed();
            return false;
        };
    });
    EXPECT_EQ(r.code, EXIT_START_FAILED);
    EXPECT_EQ(r.steps, with(kUpToInit, {"releaseP11"}));
}

TEST_F(Startup, ExceptionIsShownAndTheReleaseStillRuns) {
    bool released = false;
    const StartRun r = runWith([&](TStartupSteps& s) {
        // The throw stops the trace at "forms", so "init" never runs. The release still follows,
        // and the exception's display goes through the modal hook, so shown is not empty.
        s.createForms = []() -> TZrXZerUvoridoForm* { throw Exception("Окно не создано"); };
        s.releaseP11 = [&] { released = true; };
    });
    EXPECT_EQ(r.code, EXIT_START_FAILED);
    EXPECT_TRUE(released);
    EXPECT_EQ(r.steps, (std::vector<std::string>{"application", "style", "translations", "commandLine", "title",
                                                 "forms", "releaseP11"}));
    EXPECT_FALSE(r.shown.empty());  // the exception display showed a window
}

TEST_F(Startup, MainWindowInitWithoutConfigurationFails) {
    // The real init: no application configuration in the private data folder.
    const StartRun r = runWith([](TStartupSteps&) {});
    EXPECT_EQ(r.code, EXIT_START_FAILED);
    EXPECT_EQ(r.steps, with(kUpToInit, {"update", "config", "releaseP11"}));
    EXPECT_NE(r.shown.find("Ошибка"), std::string::npos) << r.shown;
}

// ---- abort

namespace {
// This runs while the process aborts, so it uses raw write rather than stdio. Setting flags to 0
// suppresses the fatal message, which is why the test expects stderr to be exactly "hook ran\n".
void quietHook(int* flags, void*) {
    const char m[] = "hook ran\n";
    ssize_t w = write(STDERR_FILENO, m, sizeof m - 1);
    (void)w;
    *flags = 0;  // nothing to show
}
}  // namespace

TEST(StartupDeathTest, AbortSignalEndsWithThree) {
    // The block runs in a child process, so installAbortHandling there leaves the test process's
    // own handlers untouched.
    EXPECT_EXIT(
        {
            installAbortHandling();
            std::abort();
        },
        testing::ExitedWithCode(EXIT_ABORTED), "Критическая ошибка!");
}

TEST(StartupDeathTest, TerminateRunsTheHooksAndEndsWithThree) {
    EXPECT_EXIT(
        {
            installAbortHandling();
            addAbortHook(quietHook);
            std::terminate();
        },
        testing::ExitedWithCode(EXIT_ABORTED), "^hook ran\n$");
}

TEST(StartupDeathTest, UncaughtExceptionShowsTheFatalErrorAndEndsWithThree) {
    EXPECT_EXIT(
        {
            installAbortHandling();
            std::thread([] { throw std::runtime_error("сбой в потоке"); }).join();
        },
        testing::ExitedWithCode(EXIT_ABORTED), "сбой в потоке(.|\n)*Критическая ошибка!");
}

TEST_F(Startup, MainWindowInitWithConfigurationRunsTheLoop) {
    namespace fs = std::filesystem;
    // The folder under ALLUSERSPROFILE and the module name set below use the same string. That
    // match is how the real initialisation finds the shipped configuration copied here.
    const fs::path xcfg = fs::path(std::getenv("ALLUSERSPROFILE")) / "zoren/ZrX509_ZERUvorido/xcfg";
    fs::create_directories(xcfg);
    const fs::path shipped = fs::path(ZRX_SOURCE_DIR) / "app/data/xcfg";
    for (const auto& e : fs::directory_iterator(shipped)) fs::copy_file(e.path(), xcfg / e.path().filename());
    setModuleFileName("ZrX509_ZERUvorido");

    TZrXZerUvoridoForm* seen = nullptr;
    const StartRun r = runWith([&](TStartupSteps& s) {
        s.runMessageLoop = [&] { seen = dynamic_cast<TZrXZerUvoridoForm*>(Application->MainForm()); };
    });
    EXPECT_EQ(r.code, EXIT_NORMAL) << r.shown;
    // With a configuration, the run passes all of update, config, log and dialog, then enters the
    // loop.
    EXPECT_EQ(r.steps, with(kUpToInit, {"update", "config", "log", "dialog", "loop", "releaseP11"}));
    ASSERT_NE(seen, nullptr);
    EXPECT_TRUE(seen->Visible());
    // The new-key items of the configuration are under "Создать ключи".
    EXPECT_TRUE(seen->NewKeyMI->Visible());
    EXPECT_GT(seen->NewKeyMI->Count(), 0);
    // The daily log was opened in APPLDATA/logs.
    EXPECT_TRUE(fs::is_directory(xcfg.parent_path() / "logs"));
    // The generator's request page took the place of the general one.
    const TFPropFrmConctructorRec* page = findReqPropsFrame("UserExPars");
    ASSERT_NE(page, nullptr);
    // The page is built with a null owner and freed at the end of the case.
    TCBaseReqPropsFrame* frame = page->constructor(nullptr);
    EXPECT_NE(dynamic_cast<TCreatorUserExPars*>(frame), nullptr);
    frame->Free();
}

TEST_F(Startup, SnapshotsWithoutAutoCloseAreTakenAsWindowsBecomeActive) {
    zrxtest::TempDir dir;
    const std::string shots = dir.file("new/shots");
    // Setting this variable makes the run take snapshots into shots. It is unset after the run so
    // later cases take none.
    setenv("ZRX_TEST_SNAPSHOTS", shots.c_str(), 1);
    const std::string picture = shots + "/main.png";
    const StartRun r = runWith([&picture](TStartupSteps& s) {
        s.initMainForm = [](TZrXZerUvoridoForm*) { return true; };
        s.runMessageLoop = [&picture] {
            Application->MainForm()->Show();
            // Until the picture is there; the bound only keeps a hang from
            // holding the run.
            QEventLoop loop;
            QTimer look;
            QObject::connect(&look, &QTimer::timeout, &loop, [&] {
                if (std::filesystem::exists(picture)) loop.quit();
            });
            // The directory is polled every 10 ms. The 60 s single shot quits the loop even if the
            // picture never appears, and the check below then fails.
            look.start(10);
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            loop.exec();
        };
    });
    unsetenv("ZRX_TEST_SNAPSHOTS");
    EXPECT_EQ(r.code, EXIT_NORMAL);
    EXPECT_TRUE(std::filesystem::exists(picture));
    // The hook is gone with the run.
    EXPECT_FALSE(bool(Screen->OnActiveFormChange));
}
