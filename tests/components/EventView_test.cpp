/*
 * Checks the event view, which shows log, debug and direct records as rows with time, text and
 * code columns. The fixture saves the runtime's process-wide log output, display function and
 * debug mask, clears them, and restores them in TearDown after freeing the form, so tests that
 * hook views leave nothing behind. Records arrive through addText, the text and dynamic event
 * calls, or the runtime's log and debug output once a view is hooked. Hooked views form a chain: a
 * record reaches each visible hooked view and then the function installed first. Other tests cover
 * row limits, text cutting, the debug file and its default name, HTML export, both menus, the
 * diagnostics dialog, row colours and records from other threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <thread>

#include "components/EvDiagDialog.h"
#include "components/EventView.h"
#include "platform/framework/Clipbrd.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Menus.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/TimeUtils.h"
#include "support/TempDir.h"
#include "platform/framework/QtTestApp.h"

#include "CompoundFixture.h"

namespace {

using zrxtest::readFile;
using zrxtest::TempDir;

// What captureLog and captureDisplay receive; tests clear them before counting.
std::vector<std::pair<int32_t, std::string>> g_logged;
void captureLog(int32_t code, const char* text) { g_logged.emplace_back(code, text); }
std::vector<std::string> g_displayed;
void captureDisplay(const char* text) { g_displayed.emplace_back(text); }

// An environment variable set (or removed) for a scope.
struct EnvVar {
    std::string name;
    std::optional<std::string> old;
    // old is set only if the variable existed, so the destructor knows whether to restore a value
    // or remove the variable.
    EnvVar(const char* n, const char* value) : name(n) {
        if (const char* v = std::getenv(n)) old = v;
        if (value) setenv(n, value, 1);
        else unsetenv(n);
    }
    ~EnvVar() {
        if (old) setenv(name.c_str(), old->c_str(), 1);
        else unsetenv(name.c_str());
    }
};

// The runtime's channels are process-wide: each case leaves them as it found them.
struct EventViewTest : ::testing::Test {
    TForm* form = nullptr;
    TEventView* view = nullptr;
    TCSLogOutFunc oldLog = nullptr;
    TCSDisplayFunc oldDisplay = nullptr;
    uint32_t oldMask = 0;
    TempDir dir;

    void SetUp() override {
        ensureQtApp();
        // Passing null clears each channel and returns what was installed before, so tests start
        // with no output function and TearDown can put the old one back.
        oldLog = csSetLogOutFunc(nullptr);
        oldDisplay = csSetDisplayFunc(nullptr);
        oldMask = csGetDbgOutMask();
        g_logged.clear();
        g_displayed.clear();
        form = CreateComponent<TForm>(Application);
        form->SetBounds(40, 40, 600, 300);
        view = makeView("events");
        form->Show();
    }
    void TearDown() override {
        form->Free();
        csSetLogOutFunc(oldLog);
        csSetDisplayFunc(oldDisplay);
        csSetDbgOutMask(oldMask);
        // The default debug file name is cached for the process; forgetting it here keeps one
        // test's name out of the next.
        TEventView::forgetDefDbgFileName();
    }
    TEventView* makeView(const char* name) {
        auto* v = add<TEventView>(form, form, name);
        v->SetBounds(0, 0, 580, 280);
        // Loaded is called by hand once the bounds are set; RowColours shows it is where the view
        // installs its own draw handler.
        v->Loaded();
        return v;
    }
    // Sub-item 0 is the text and sub-item 1 the code (the time is the caption); a missing sub-item
    // reads as empty.
    static String sub(const TListItem* it, int i) { return it->SubItems()->Count() > i ? it->SubItems()->Get(i) : ""; }
    std::vector<String> texts(TEventView* v = nullptr) const {
        v = v ? v : view;
        std::vector<String> r;
        for (int i = 0; i < v->Items()->Count(); ++i) r.push_back(sub(v->Items()->Item(i), 0));
        return r;
    }
    // Items are looked up by caption, so these strings must match the menu captions exactly.
    TMenuItem* menuItem(const char* caption) const { return view->PopupMenu()->Items()->Find(caption); }
};

TEST_F(EventViewTest, CreatedWithItsColumnsAndDefaults) {
    ASSERT_EQ(view->Columns()->Count(), 3);
    EXPECT_EQ(view->Columns()->Items(0)->Caption(), "Время");
    EXPECT_EQ(view->Columns()->Items(1)->Caption(), "Событие");
    EXPECT_EQ(view->Columns()->Items(2)->Caption(), "Код");
    // Defaults: 100 rows kept, all columns shown, newest row on top, no hooks, one thread.
    EXPECT_EQ(view->EventCount(), 100);
    EXPECT_EQ(view->ViewColumns(), evAllVColumns);
    EXPECT_FALSE(view->Direction() || view->RtlLoggin() || view->RtlDbgMessaging() || view->MultyThreaded());
    EXPECT_EQ(view->Items()->Count(), 0);
    EXPECT_FALSE(view->ColumnClick());
    EXPECT_TRUE(view->ReadOnly());

    // Widths of the time and code columns by style.
    struct {
        TEventViewerStyles style;
        int time, code;
    } widths[] = {{evSimple, 0, 0}, {evNoTime, 0, 70}, {evNoCode, 80, 0}, {evAllVColumns, 80, 70}};
    for (auto& w : widths) {
        view->SetViewColumns(w.style);
        EXPECT_EQ(view->Columns()->Items(0)->Width(), w.time) << w.style;
        EXPECT_EQ(view->Columns()->Items(2)->Width(), w.code) << w.style;
    }
}

// The code decides picture, code text and which last text a record sets. In the cases below, 0
// gets image 0 and a dash. Codes up to 7FFFFFFF get image 2 and set the last event text. 80800003
// to BFFFFFFF also get image 2 but set the last error text. From C0000000 on, image 1 and the
// error text.
TEST_F(EventViewTest, RecordKindsPicturesCodesAndFilters) {
    struct {
        uint32_t code;
        int image;
        const char* codeText;
        bool setsError, setsEvent;
        char kind;  // 'm' messages, 'v' events, 'e' errors: the switch that shows it
    } cases[] = {
        {0, 0, "-", false, false, 'm'},
        {1, 2, "00000001", false, true, 'v'},
        {0x7FFFFFFF, 2, "7FFFFFFF", false, true, 'v'},
        // A warning is an event, yet its text is the last error text.
        {0x80800003, 2, "80800003", true, false, 'v'},
        {0xBFFFFFFF, 2, "BFFFFFFF", true, false, 'v'},
        {0xC0000000, 1, "C0000000", true, false, 'e'},
        {0xC0800024, 1, "C0800024", true, false, 'e'},
        {0xFFFFFFFF, 1, "FFFFFFFF", true, false, 'e'},
    };
    auto show = [this](char kind, bool on) {
        if (kind == 'm') view->SetShowMesages(on);
        else if (kind == 'v') view->SetShowEvents(on);
        else view->SetShowErrors(on);
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.codeText);
        // Clearing first gives each case the same two rows before its own record.
        view->ClearItemClick(nullptr);
        // Code 5 makes this an event, so it stays the last event text unless the case's record
        // replaces it.
        view->addText("до", 5);
        // A null text with code -3 still becomes a row. As unsigned, -3 is FFFFFFFD, in the error
        // band, so the last error text holds that code with empty text unless the case's record
        // replaces it.
        view->addText(nullptr, -3);
        const TCString text = TCString::format("запись %08X", c.code);
        view->addText(text.c_str(), int32_t(c.code));
        TListItem* top = view->Items()->Item(0);
        EXPECT_EQ(top->ImageIndex(), c.image);
        EXPECT_EQ(sub(top, 0), text.str());
        EXPECT_EQ(sub(top, 1), c.codeText);
        // The code is kept in the row's data pointer and read back as 32 bits.
        EXPECT_EQ(int32_t(reinterpret_cast<intptr_t>(top->Data())), int32_t(c.code));
        EXPECT_EQ(evImageIndexOf(int32_t(c.code)), c.image);
        EXPECT_EQ(view->getLastEventText().str(), c.setsEvent ? text.str() : "до");
        // The error text is "Ошибка № ", the code in hex, a full stop, a newline and the record's
        // text.
        EXPECT_EQ(view->getLastErrorText().str(), c.setsError
                                                      ? TCString::format("Ошибка № %X.\n%s", c.code, text.c_str()).str()
                                                      : TCString::format("Ошибка № %X.\n", uint32_t(-3)).str());
        // With its kind switched off the record is dropped.
        show(c.kind, false);
        view->addText("скрыта", int32_t(c.code));
        // Still three rows: the hidden record never became a row.
        EXPECT_EQ(view->Items()->Count(), 3);
        show(c.kind, true);
    }
}

TEST_F(EventViewTest, RowLimitDirectionAndTrimming) {
    auto addFive = [this] {
        for (int i = 1; i <= 5; ++i) view->addText(std::to_string(i).c_str(), i);
    };
    // With a limit of 3 and newest on top, five records leave 5, 4, 3, and focus is on the newest
    // row.
    view->SetEventCount(3);
    addFive();
    EXPECT_EQ(texts(), (std::vector<String>{"5", "4", "3"}));
    EXPECT_EQ(view->ItemFocused(), view->Items()->Item(0));
    // Lowering the count drops the oldest rows, not the newest.
    view->SetEventCount(2);
    EXPECT_EQ(texts(), (std::vector<String>{"5", "4"}));

    view->SetEventCount(3);
    view->SetDirection(true);  // switching clears the rows
    EXPECT_EQ(view->Items()->Count(), 0);
    addFive();
    // With new rows at the bottom the oldest kept row comes first, and focus follows the newest
    // row, now last.
    EXPECT_EQ(texts(), (std::vector<String>{"3", "4", "5"}));
    EXPECT_EQ(view->ItemFocused(), view->Items()->Item(2));
    // Lowering the limit to 1 keeps only the newest record, which is last in this direction.
    view->SetEventCount(1);
    EXPECT_EQ(texts(), (std::vector<String>{"5"}));
    view->SetDirection(true);  // unchanged: the rows stay
    EXPECT_EQ(view->Items()->Count(), 1);

    // Counts of 0 or below keep the newest record only.
    view->SetEventCount(0);
    // Setting 0 drops every row at once; after that, each new record replaces the one before.
    EXPECT_EQ(view->Items()->Count(), 0);
    addFive();
    EXPECT_EQ(texts(), (std::vector<String>{"5"}));
    view->SetEventCount(-4);
    addFive();
    EXPECT_EQ(texts(), (std::vector<String>{"5"}));
}

// Each record becomes a single line: line breaks are removed, not replaced. Long texts are cut
// without splitting a multi-byte character, and invalid UTF-8 bytes and printf marks pass through
// unchanged.
TEST_F(EventViewTest, TextsAreOneLineCutAtACharacterAndNeverBreakTheView) {
    const std::string longCyr = [] {
        std::string s;
        for (int i = 0; i < 5000; ++i) s += "я";  // 10,000 bytes
        return s;
    }();
    // Latin text keeps 8191 bytes, but two-byte letters keep 8190, which is 4095 whole letters:
    // the cut stops before a character that would not fit.
    struct {
        const char* name;
        std::string in;
        std::string shown;
    } cases[] = {
        {"line feeds", "первая\nвторая\r\nтретья\n", "перваявтораятретья"},
        {"only a line feed", "\n", ""},
        {"empty", "", ""},
        {"long", longCyr, longCyr.substr(0, 8190)},
        {"long latin", std::string(9000, 'x'), std::string(8191, 'x')},
        {"invalid UTF-8", "a\xff\xfe\xc0z", "a\xff\xfe\xc0z"},
        {"printf marks", "%s %n %08X", "%s %n %08X"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The code column shows 0x20 as eight hex digits.
        view->addText(c.in.c_str(), 0x20);
        TListItem* top = view->Items()->Item(0);
        // Always two sub-items, text and code, whatever the input.
        ASSERT_EQ(top->SubItems()->Count(), 2);
        EXPECT_EQ(sub(top, 0), c.shown);
        EXPECT_EQ(sub(top, 1), "00000020");
    }
}

// Dynamic events carry their own time. The caption is utime2str of it, or gm_dateTimeStr once the
// date is shown; null event pointers add no row.
TEST_F(EventViewTest, TimeTexts) {
    const int64_t t = 1700000000;
    TCDynTextEventInfo info;
    info.time = t;
    info.code = 7;
    info.text = "динамическое";
    view->addDynEvent(&info);
    EXPECT_EQ(view->Items()->Item(0)->Caption(), utime2str(t).str());
    view->SetShowDate(true);
    view->addDynEvent(&info);
    EXPECT_EQ(view->Items()->Item(0)->Caption(), gm_dateTimeStr(t, true).str());
    TCTextEventInfo now;
    now.code = 0;
    now.text = "сейчас";
    view->addTextEvent(&now);
    view->addTextEvent(nullptr);
    view->addDynEvent(nullptr);
    // Only three rows: the two null calls were ignored, and the newest row is on top.
    EXPECT_EQ(texts(), (std::vector<String>{"сейчас", "динамическое", "динамическое"}));
}

TEST_F(EventViewTest, DebugFileLines) {
    view->addText("первое", 0);
    view->addText("второе", int32_t(0xC0800024));
    const std::string name = dir.file("dbg.txt");
    // 0 means the file opened.
    ASSERT_EQ(view->enableLoggin(name.c_str()), 0);
    EXPECT_TRUE(view->isLogging());
    // The rows already shown, oldest first; then each new record as received.
    view->addText("три\nстроки\nтекста", 0x10);
    // Newest rows are on top, so Item(2) holds the oldest row.
    const std::string t0 = view->Items()->Item(2)->Caption(), t1 = view->Items()->Item(1)->Caption(),
                      t2 = view->Items()->Item(0)->Caption();
    // File line format: time, " | ", the code (a dash for 0, otherwise eight hex digits), " | ",
    // then the text. A record's line breaks are kept in the file even though the view removes
    // them.
    std::string expected =
        t0 + " |    - | первое\n" + t1 + " | C0800024 | второе\n" + t2 + " | 00000010 |три\nстроки\nтекста\n";
    EXPECT_EQ(readFile(name), expected);

    // A disabled debug-file item keeps records out of the file.
    view->FileDbgItem()->SetEnabled(false);
    view->addText("мимо", 1);
    view->FileDbgItem()->SetEnabled(true);
    EXPECT_EQ(readFile(name), expected);

    view->disableLoggin();
    view->addText("после", 1);
    EXPECT_EQ(readFile(name), expected);
    // With no file open, flushCurrentEvents returns -1.
    EXPECT_EQ(view->flushCurrentEvents(), -1);

    // Opening appends; with new rows at the bottom the oldest is still first.
    view->SetDirection(true);
    view->addText("a", 1);
    view->addText("b", 2);
    ASSERT_EQ(view->enableLoggin(name.c_str()), 0);
    ASSERT_EQ(view->enableLoggin(name.c_str()), 0);  // reopening closes the first file
    const std::string ta = view->Items()->Item(0)->Caption(), tb = view->Items()->Item(1)->Caption();
    const std::string twice = ta + " | 00000001 | a\n" + tb + " | 00000002 | b\n";
    // Each opening appends the two current rows again, oldest first, so after the earlier content
    // the file holds them twice.
    EXPECT_EQ(readFile(name), expected + twice + twice);

    // A file that cannot be opened: -1 and the view goes on without one.
    for (const std::string& bad : {dir.file("no/such/folder/x.txt"), dir.str()}) {
        EXPECT_EQ(view->enableLoggin(bad.c_str()), -1) << bad;
        EXPECT_FALSE(view->isLogging());
        EXPECT_EQ(view->flushCurrentEvents(), -1);
        view->addText("дальше", 1);
    }
    // The failed openings wrote nothing to the earlier file.
    EXPECT_EQ(readFile(name), expected + twice + twice);
}

// The default name is the module name plus ".dbg.txt", placed in ALLUSERSPROFILE; if that is unset
// or empty, in USERPROFILE; if both are unset, in the module path.
TEST_F(EventViewTest, DefaultDebugFileName) {
    setModuleFileName("keygen");
    setModulePath(dir.str().c_str());
    struct {
        const char *allUsers, *user;
        std::string expected;
    } cases[] = {
        {"/srv/all", "/home/u", "/srv/all/keygen.dbg.txt"},
        {nullptr, "/home/u", "/home/u/keygen.dbg.txt"},
        {"", "/home/u", "/home/u/keygen.dbg.txt"},
        {nullptr, nullptr, dir.file("keygen.dbg.txt")},
    };
    for (auto& c : cases) {
        // Both variables are set or removed for this case only and restored when the EnvVar
        // objects go out of scope.
        EnvVar a("ALLUSERSPROFILE", c.allUsers), u("USERPROFILE", c.user);
        TEventView::forgetDefDbgFileName();
        EXPECT_EQ(TEventView::getDefDbgFileName().str(), c.expected);
        // Kept for the process until forgotten.
        setenv("USERPROFILE", "/elsewhere", 1);
        EXPECT_EQ(TEventView::getDefDbgFileName().str(), c.expected);
    }
    // Module name and path are process-wide, so they are cleared for later tests.
    setModuleFileName(nullptr);
    setModulePath(nullptr);
}

// saveToFile replaces the given extension with .Htm, escapes HTML marks in the text and includes
// the code; a missing folder gives -ENOENT and a null name gives -1.
TEST_F(EventViewTest, SaveToFileExportsHtmlBesideTheName) {
    view->addText("строка <b>", 3);
    EXPECT_EQ(view->saveToFile(dir.file("events.txt").c_str()), 0);
    const std::string html = readFile(dir.file("events.Htm"));
    EXPECT_NE(html.find("строка &lt;b&gt;"), std::string::npos);
    EXPECT_NE(html.find("00000003"), std::string::npos);
    EXPECT_EQ(view->saveToFile(dir.file("no/such/x").c_str()), -ENOENT);
    EXPECT_EQ(view->saveToFile(nullptr), -1);
}

TEST_F(EventViewTest, ChainOfHookedViews) {
    TEventView* second = makeView("second");
    csSetLogOutFunc(&captureLog);
    view->SetrtlLoggin(true);
    second->SetrtlLoggin(true);
    // The view hooked last is current; each hooked view gets the record and passes it on, so both
    // views and captureLog receive it once.
    EXPECT_EQ(TEventView::currentLogView(), second);
    csLogFmtText(5, "запись %d", 1);
    EXPECT_EQ(texts(second), (std::vector<String>{"запись 1"}));
    EXPECT_EQ(texts(), (std::vector<String>{"запись 1"}));
    ASSERT_EQ(g_logged.size(), 1u);
    EXPECT_EQ(g_logged[0], (std::pair<int32_t, std::string>{5, "запись 1"}));

    // A hidden view shows nothing but hands the record on.
    second->SetVisible(false);
    csLogFmtText(6, "скрытая");
    EXPECT_EQ(second->Items()->Count(), 1);
    EXPECT_EQ(texts().front(), "скрытая");
    EXPECT_EQ(g_logged.size(), 2u);
    second->SetVisible(true);

    // Unhooked in reverse order: the function installed before is back.
    second->SetrtlLoggin(false);
    EXPECT_EQ(TEventView::currentLogView(), view);
    view->SetrtlLoggin(false);
    EXPECT_EQ(TEventView::currentLogView(), nullptr);
    EXPECT_EQ(csGetLogOutFunc(), &captureLog);
    view->SetrtlLoggin(false);  // unchanged: nothing happens
    EXPECT_EQ(csGetLogOutFunc(), &captureLog);

    // Unhooked in the order of hooking: the later view keeps getting records
    // and hands them to the function that was there first.
    g_logged.clear();
    view->SetrtlLoggin(true);
    second->SetrtlLoggin(true);
    view->SetrtlLoggin(false);
    csLogFmtText(7, "после");
    EXPECT_EQ(texts(second).front(), "после");
    // view has been unhooked, so it no longer receives records.
    EXPECT_NE(texts().front(), "после");
    EXPECT_EQ(g_logged.size(), 1u);
    second->SetrtlLoggin(false);
    EXPECT_EQ(csGetLogOutFunc(), &captureLog);

    // A hooked view that is destroyed takes itself out of the chain.
    view->SetrtlLoggin(true);
    second->SetrtlLoggin(true);
    view->Free();
    view = nullptr;
    csLogFmtText(8, "без первого");
    EXPECT_EQ(texts(second).front(), "без первого");
    // The record still reached captureLog through second.
    EXPECT_EQ(g_logged.size(), 2u);
    second->Free();
    EXPECT_EQ(TEventView::currentLogView(), nullptr);
    EXPECT_EQ(csGetLogOutFunc(), &captureLog);
    // With no view hooked, the record goes straight to captureLog.
    csLogFmtText(9, "никому");
    EXPECT_EQ(g_logged.size(), 3u);
}

// A view whose form is released while the view refreshes itself (the
// refresh processes messages, the release among them) is never touched
// again; the views hooked before it and the function installed first still
// get the record, on both channels.
TEST_F(EventViewTest, AViewReleasedDuringItsOwnRefresh) {
    csSetLogOutFunc(&captureLog);
    csSetDisplayFunc(&captureDisplay);
    // DBG_FILES must be in the mask for csOutDbgText with that category to reach the display
    // chain.
    csSetDbgOutMask(DBG_FILES);
    view->SetrtlLoggin(true);
    view->SetrtlDbgMessaging(true);
    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel == 0 ? "event log" : "debug display");
        auto* other = CreateComponent<TForm>(Application);
        other->SetBounds(60, 60, 400, 200);
        auto* released = add<TEventView>(other, other, "released");
        released->SetBounds(0, 0, 380, 180);
        released->Loaded();
        // In this refresh mode the view processes messages while refreshing, which is when the
        // released form is freed.
        released->SetRefreshMode(evProcessMessages);
        other->Show();
        released->SetrtlLoggin(true);
        released->SetrtlDbgMessaging(true);
        // Counted before the release so the drop can be checked afterwards.
        const int formsBefore = Screen->FormCount();
        other->Release();  // freed by the next processing of messages
        g_logged.clear();
        g_displayed.clear();
        if (channel == 0) csLogFmtText(11, "під час звільнення");
        else csOutDbgText(DBG_FILES, "під час звільнення");
        // The form count fell by one during the record's handling, so the release really happened
        // inside the refresh.
        EXPECT_EQ(formsBefore - 1, Screen->FormCount()) << "released during the refresh";
        EXPECT_EQ(texts().front(), "під час звільнення");
        if (channel == 0) {
            ASSERT_EQ(1u, g_logged.size());
            EXPECT_EQ("під час звільнення", g_logged[0].second);
        } else {
            ASSERT_EQ(1u, g_displayed.size());
        }
        // With released gone, view is the current view of that channel again.
        EXPECT_EQ(view, channel == 0 ? TEventView::currentLogView() : TEventView::currentDbgView());
    }
    view->SetrtlLoggin(false);
    view->SetrtlDbgMessaging(false);
}

// SetRTLDbgFilter sets the runtime's debug mask. Bit 0 of the flags hooks the debug display: 3
// sets it and 2 clears it.
TEST_F(EventViewTest, DebugDisplayHookAndSettings) {
    csSetDisplayFunc(&captureDisplay);
    view->SetRTLDbgFilter(int(DBG_FILES));
    EXPECT_EQ(csGetDbgOutMask(), DBG_FILES);
    view->SetRTLDbgFlags(3);
    EXPECT_TRUE(view->RtlDbgMessaging());
    EXPECT_EQ(TEventView::currentDbgView(), view);
    csOutDbgText(DBG_FILES, "файл %s", "открыт");
    // DBG_CRYPTO is outside the mask, so neither the view nor the display receives it.
    csOutDbgText(DBG_CRYPTO, "не та категория");
    EXPECT_EQ(texts(), (std::vector<String>{"файл открыт"}));
    // Debug rows show a dash as their code.
    EXPECT_EQ(sub(view->Items()->Item(0), 1), "-");
    EXPECT_EQ(g_displayed, (std::vector<std::string>{"файл открыт"}));
    view->SetRTLDbgFlags(2);
    EXPECT_FALSE(view->RtlDbgMessaging());
    EXPECT_EQ(view->GetRTLDbgFlags(), 2u);
    // Unhooking brings back the display function installed before.
    EXPECT_EQ(csGetDisplayFunc(), &captureDisplay);
}

TEST_F(EventViewTest, OldStyleMenu) {
    TPopupMenu* m = view->PopupMenu();
    ASSERT_NE(m, nullptr);
    std::vector<String> captions;
    for (int i = 0; i < m->Items()->Count(); ++i) captions.push_back(m->Items()->Items(i)->Caption());
    EXPECT_EQ(captions, (std::vector<String>{"Очистить", "Диагностика", "-", "Текстовый протокол", "Копировать"}));

    // Diagnostics toggles the debug display; the file item follows its tick.
    menuItem("Диагностика")->Click();
    EXPECT_TRUE(view->RtlDbgMessaging());
    EXPECT_TRUE(view->DiagItem()->Checked());
    EXPECT_TRUE(view->FileDbgItem()->Enabled());
    menuItem("Диагностика")->Click();
    EXPECT_FALSE(view->RtlDbgMessaging());
    EXPECT_FALSE(view->FileDbgItem()->Enabled());
    // With diagnostics off, the display function is back to the null that SetUp left.
    EXPECT_EQ(csGetDisplayFunc(), nullptr);

    // The text log goes to the default file (its item is enabled while
    // diagnostics are on).
    menuItem("Диагностика")->Click();
    ASSERT_TRUE(view->FileDbgItem()->Enabled());
    // Together these make the default file keygen.dbg.txt inside dir.
    setModuleFileName("keygen");
    EnvVar a("ALLUSERSPROFILE", dir.str().c_str());
    TEventView::forgetDefDbgFileName();
    view->addText("в файл", 1);
    // Ticking the item opens the default file, which receives the row already shown.
    menuItem("Текстовый протокол")->Click();
    EXPECT_TRUE(view->FileDbgItem()->Checked());
    EXPECT_TRUE(view->isLogging());
    menuItem("Текстовый протокол")->Click();
    EXPECT_FALSE(view->isLogging());
    EXPECT_NE(readFile(dir.file("keygen.dbg.txt")).find("| 00000001 | в файл\n"), std::string::npos);
    // A default file that cannot be opened leaves the item unticked.
    EnvVar b("ALLUSERSPROFILE", dir.file("missing").c_str());
    TEventView::forgetDefDbgFileName();
    menuItem("Текстовый протокол")->Click();
    EXPECT_FALSE(view->FileDbgItem()->Checked());
    EXPECT_FALSE(view->isLogging());
    setModuleFileName(nullptr);

    // Copy: code, a blank and the text of the selected row; nothing without one.
    Clipboard()->SetAsText("прежнее");
    menuItem("Копировать")->Click();
    EXPECT_EQ(Clipboard()->AsText(), "прежнее");
    view->Items()->Item(0)->SetSelected(true);
    menuItem("Копировать")->Click();
    EXPECT_EQ(Clipboard()->AsText(), "00000001 в файл");
    menuItem("Очистить")->Click();
    EXPECT_EQ(view->Items()->Count(), 0);
}

// Ctrl+A does not select every row, and a plain C copies nothing. Ctrl+C copies only the text of
// the selected row, unlike the menu's Copy, which puts the code first.
TEST_F(EventViewTest, KeysCopyOnlyWithCtrlC) {
    view->SetMultiSelect(true);
    view->addText("вторая", 2);
    view->addText("первая", 0);
    view->SetFocus();
    // Item(1) is "вторая", added first, since new rows go on top.
    view->Items()->Item(1)->SetSelected(true);
    Clipboard()->SetAsText("прежнее");
    SendKey(view, 'A', ssCtrl);
    EXPECT_EQ(view->SelCount(), 1);
    SendKey(view, 'C', 0);
    EXPECT_EQ(Clipboard()->AsText(), "прежнее");
    SendKey(view, 'C', ssCtrl);
    EXPECT_EQ(Clipboard()->AsText(), "вторая");
    view->ClearSelection();
    Clipboard()->SetAsText("прежнее");
    SendKey(view, 'C', ssCtrl);
    EXPECT_EQ(Clipboard()->AsText(), "прежнее");
}

TEST_F(EventViewTest, NewStyleMenuAndDiagnosticsDialog) {
    TEventView* v = add<TEventView>(form, form, "newStyle");
    // The new-style menu has one dialog item in place of the diagnostics items and no debug-file
    // item.
    v->SetNewStyePopup(true);
    v->Loaded();
    TPopupMenu* m = v->PopupMenu();
    std::vector<String> captions;
    for (int i = 0; i < m->Items()->Count(); ++i) captions.push_back(m->Items()->Items(i)->Caption());
    EXPECT_EQ(captions, (std::vector<String>{"Очистить", "-", "Диагностика...", "-", "Копировать"}));
    EXPECT_EQ(m->Items()->Items(4)->ShortCut(), 0);  // "Ctrl+С" with a Cyrillic letter names no key
    EXPECT_EQ(v->FileDbgItem(), nullptr);

    int changes = 0;
    unsigned gotMask = 0, gotFlags = 0;
    v->OnDbgParsChanged = [&](TObject*, unsigned mask, unsigned flags) {
        ++changes;
        gotMask = mask;
        gotFlags = flags;
    };
    // A known starting mask, so the mask shown in the first dialog can be checked.
    csSetDbgOutMask(DBG_RUNTIME);
    // Cancel changes nothing. OK applies mask and flags and fires the change event once. OK with
    // unchanged values fires nothing. The reset button clears both lists before OK, so everything
    // ends up off.
    struct {
        const char* name;
        int answer;
        uint64_t mask;
        uint32_t flags;
        bool reset;
        int changesAfter;
    } cases[] = {
        {"cancelled", mrCancel, DBG_FILES, 1, false, 0},
        {"applied", mrOk, DBG_FILES | DBG_NETWORK, 1, false, 1},
        {"unchanged", mrOk, DBG_FILES | DBG_NETWORK, 1, false, 1},
        {"reset", mrOk, DBG_CRYPTO, 3, true, 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t shownMask = 0;
        uint32_t shownFlags = 0;
        // The modal hook gets the dialog: it records what the dialog shows, sets new checks and
        // returns the case's answer.
        TModalHook old = SetModalHook([&](TObject* w) {
            auto* d = dynamic_cast<TEvDiagDialog*>(w);
            if (!d) return int(mrCancel);
            // cflgsbx1 holds the mask bits and chckbxs1 the flags.
            shownMask = d->cflgsbx1->GetChecked();
            shownFlags = d->chckbxs1->GetChecked();
            EXPECT_EQ(d->cflgsbx1->Items()->Count(), int(getDbgMaskDesctiptors().size()));
            d->cflgsbx1->SetChecked(c.mask);
            d->chckbxs1->SetChecked(c.flags);
            if (c.reset) {
                d->btn1->Click();
                EXPECT_EQ(d->cflgsbx1->GetChecked(), 0u);
                EXPECT_EQ(d->chckbxs1->GetChecked(), 0u);
            }
            return c.answer;
        });
        const uint32_t maskBefore = csGetDbgOutMask();
        const unsigned flagsBefore = v->GetRTLDbgFlags();
        v->EnableDebugItemClick(v);
        // Restored as soon as the dialog returns, so later cases and tests do not see this hook.
        SetModalHook(old);
        EXPECT_EQ(shownMask, maskBefore);  // the dialog shows the runtime's mask
        EXPECT_EQ(shownFlags, flagsBefore);
        EXPECT_EQ(changes, c.changesAfter);
        if (c.answer == mrOk && !c.reset) {
            EXPECT_EQ(csGetDbgOutMask(), uint32_t(c.mask));
            // The view's filter reports the mask it applied, read back through 32 bits.
            EXPECT_EQ(uint64_t(uint32_t(v->GetRTLDbgFilter())), c.mask);
            EXPECT_EQ(v->GetRTLDbgFlags(), c.flags);
            EXPECT_EQ(v->RtlDbgMessaging(), (c.flags & 1) != 0);
            EXPECT_EQ(gotMask, uint32_t(c.mask));
            EXPECT_EQ(gotFlags, c.flags);
        }
    }
    // Reset and applied: everything off.
    EXPECT_EQ(csGetDbgOutMask(), 0u);
    EXPECT_EQ(v->GetRTLDbgFlags(), 0u);
    EXPECT_FALSE(v->RtlDbgMessaging());
    EXPECT_EQ(csGetDisplayFunc(), nullptr);
}

// Pre-paint sets the font colour by record kind: errors 0x000080, events 0x800000, messages black.
// Row 2 is the error, since rows are newest first.
TEST_F(EventViewTest, RowColours) {
    view->addText("ошибка", int32_t(0xC0000001));
    view->addText("событие", 1);
    view->addText("сообщение", 0);
    struct {
        int row;
        TColor colour;
    } cases[] = {{2, TColor(0x000080)}, {1, TColor(0x800000)}, {0, clBlack}};
    for (auto& c : cases) {
        bool draw = true;
        view->Canvas()->Font()->SetColor(clLime);
        view->OnAdvancedCustomDrawItem(view, view->Items()->Item(c.row), 0, cdPrePaint, draw);
        EXPECT_EQ(view->Canvas()->Font()->Color(), c.colour) << c.row;
        EXPECT_TRUE(draw);
    }
    // The owner's own handler, set before loading, is called instead.
    TEventView* v = add<TEventView>(form, form, "owned");
    int calls = 0;
    v->OnAdvancedCustomDrawItem = [&](TObject*, TListItem*, TCustomDrawState, TCustomDrawStage, bool&) { ++calls; };
    v->Loaded();
    // A second Loaded must not replace the owner's handler either.
    v->Loaded();
    v->addText("x", int32_t(0xC0000001));
    bool draw = true;
    v->Canvas()->Font()->SetColor(clLime);
    const int before = calls;
    v->OnAdvancedCustomDrawItem(v, v->Items()->Item(0), 0, cdPrePaint, draw);
    EXPECT_EQ(calls, before + 1);
    // The owner's handler ran, and the view did not recolour the font.
    EXPECT_EQ(v->Canvas()->Font()->Color(), clLime);
    // Painting runs the whole drawing path without trouble.
    v->SetColorItems(true);
    v->Repaint();
}

// Records added off the view's thread are queued, not shown. A single-threaded view takes them in
// through processPendingEvents; a multi-threaded one through its timer.
TEST_F(EventViewTest, RecordsFromOtherThreadsAreShownOnTheViewsThread) {
    for (bool multi : {false, true}) {
        SCOPED_TRACE(multi);
        view->SetMultyTreaded(multi);
        EXPECT_EQ(view->MultyThreaded(), multi);
        view->ClearItemClick(nullptr);
        std::vector<std::thread> threads;
        // 4 threads with 50 records each make 200 records, of which the row limit keeps 100.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([this, t] {
                for (int i = 0; i < 50; ++i) view->addText(("поток " + std::to_string(t)).c_str(), t + 1);
            });
        for (auto& th : threads) th.join();
        EXPECT_EQ(view->Items()->Count(), 0);  // nothing touched off the view's thread
        if (multi) {
            // The view's timer brings them in.
            for (int i = 0; i < 300 && view->Items()->Count() < 100; ++i) {
                Application->ProcessMessages();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        } else {
            view->processPendingEvents();
        }
        EXPECT_EQ(view->Items()->Count(), 100);
        // lock() returns true only in multi-threaded mode, which then calls for unlock.
        EXPECT_TRUE(view->lock() == multi);
        if (multi) view->unlock();
    }
    view->SetMultyTreaded(false);
}

}  // namespace

namespace {
// Atomic because the writer thread's log calls increment it.
std::atomic<int> g_counted{0};
void countLog(int32_t, const char*) { ++g_counted; }

// Views are created, hooked and freed while another thread logs without pause; the chain must hold
// up, and the first function must be back at the end.
TEST_F(EventViewTest, ViewsComeAndGoWhileAnotherThreadLogs) {
    g_counted = 0;
    csSetLogOutFunc(&countLog);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop) csLogFmtText(1, "из потока");
    });
    for (int round = 0; round < 30; ++round) {
        TEventView* v = makeView(("v" + std::to_string(round)).c_str());
        v->SetrtlLoggin(true);
        // The fixture's view is hooked and unhooked on alternate rounds, changing the chain under
        // the writer.
        view->SetrtlLoggin(round % 2 == 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Application->ProcessMessages();
        // Freeing a hooked view takes it out of the chain while records keep arriving.
        v->Free();
    }
    stop = true;
    writer.join();
    view->SetrtlLoggin(false);
    EXPECT_EQ(csGetLogOutFunc(), &countLog);
    EXPECT_GT(g_counted.load(), 0);
    // Records the writer thread sent to view were queued and are shown here.
    view->processPendingEvents();
    EXPECT_GT(view->Items()->Count(), 0);
}
}  // namespace
