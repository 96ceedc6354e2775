/*
 * Implements the event view and the per-channel chains through which the runtime's log and
 * debug-display callbacks reach the hooked views. The runtime calls ownLog or ownDisplay, which
 * hold the hook mutex and pass the record to the chain head. Each view's showLogEvent or
 * showDbgEvent adds the record, hands it to the view hooked before it, and then to any function it
 * displaced. A record from another thread is queued in FPending and added on the UI thread, either
 * by a 100 ms timer or before the next record added there. addNow is the one place rows are made:
 * it filters by kind, trims to EventCount, keeps the last error or event text and echoes a line to
 * the debug file.
 */
#include "components/EventView.h"

#include <atomic>
#include <chrono>
#include <cstdlib>

#include "components/EvDiagDialog.h"
#include "platform/framework/Clipbrd.h"
#include "platform/framework/Dialogs.h"
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Menus.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/TimeUtils.h"
#include "platform/runtime/Translation.h"

// Names of the enum values in declaration order, used by the property registration below.
const TEnumInfo EventViewerStylesInfo{"TEventViewerStyles", {"evSimple", "evNoTime", "evNoCode", "evAllVColumns"}};
const TEnumInfo EventViewerRefreshModeInfo{"TEventViewerRefreshMode", {"evProcessMessages", "evRepaint", "evNone"}};

namespace {
// Longest event text a row keeps, in bytes.
constexpr size_t kMaxRowText = 8191;
// Records handed in by other threads wait at most this many at a time.
constexpr size_t kMaxPending = 10000;
// Milliseconds a hook change or a delivery waits for the hook mutex; after that it goes ahead
// without it.
constexpr long kHookWaitMs = 10000;
// Milliseconds row operations wait for the view's own mutex in multi-threaded mode.
constexpr long kRowWaitMs = 3000;

// Serialises hooking and unhooking of every view, and the passing of a
// record along a chain.
TCMutex& hookMutex() {
    static TCMutex m;
    return m;
}
// Threads waiting to hook or unhook: records let them in first, so that a
// thread logging without pause cannot keep a view from unhooking.
std::atomic<int> g_hookWaiters{0};

// Hooking and unhooking take the mutex; one not released in time does not
// stop the change.
class HookGuard {
public:
    // The waiter count is raised only while waiting, so deliveries yield only while a hook change
    // is queued. A timed-out lock leaves locked_ false, and the destructor then releases nothing.
    HookGuard() {
        ++g_hookWaiters;
        locked_ = hookMutex().lock(kHookWaitMs);
        --g_hookWaiters;
    }
    ~HookGuard() {
        if (locked_) hookMutex().unlock();
    }
    HookGuard(const HookGuard&) = delete;
    HookGuard& operator=(const HookGuard&) = delete;

private:
    bool locked_;
};

// A record passes along a chain with the mutex held, so that no view is
// unhooked and freed under it; it waits for those hooking first.
class DeliveryGuard {
public:
    // Yields for at most 10 s while any hook change waits, then waits up to another 10 s for the
    // mutex. A record is delivered even when the lock was not obtained.
    DeliveryGuard() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHookWaitMs);
        while (g_hookWaiters.load() > 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        locked_ = hookMutex().lock(kHookWaitMs);
    }
    ~DeliveryGuard() {
        if (locked_) hookMutex().unlock();
    }
    DeliveryGuard(const DeliveryGuard&) = delete;
    DeliveryGuard& operator=(const DeliveryGuard&) = delete;

private:
    bool locked_;
};

// Cache of the default debug file name, filled on first use by getDefDbgFileName and emptied by
// forgetDefDbgFileName.
std::mutex g_defNameLock;
TCString g_defName;

// Zero shows as "-" and any other code as eight hex digits of its unsigned form, e.g. -1 gives
// FFFFFFFF.
TCString codeText(int32_t code) { return code == 0 ? TCString("-") : TCString::format("%08X", uint32_t(code)); }

// Cuts at most `max` bytes without splitting a UTF-8 sequence.
TCString cutUtf8(const char* text, size_t max) {
    std::string s(text);
    if (s.size() <= max) return TCString(s.c_str());
    // Example: "abc", then é as two bytes, then "d", with max 4. Byte 4 is the second byte of é, a
    // continuation byte, so n steps back to 3 and "abc" remains.
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
    return TCString(s.c_str());
}

// Owner for the modal diagnostics dialog: the active form, else the main form, else the
// application itself.
TComponent* dialogOwner() {
    if (Screen && Screen->ActiveForm()) return Screen->ActiveForm();
    if (Application && Application->MainForm()) return Application->MainForm();
    return Application;
}
}  // namespace

// Only the top two bits decide. 0xC0000005 is an error, 0x80000001 and 1 are events, and 0 is a
// message.
int evImageIndexOf(int32_t code) {
    if (code == 0) return evImgMessage;
    return (uint32_t(code) & 0xC0000000u) == 0xC0000000u ? evImgError : evImgEvent;
}

// ---- the chains of hooked views, one per runtime channel

struct EventViewChains {
    // head is the newest hooked view and count the number of views hooked in. prev, foreign and
    // flag point at the view's own fields for this channel. own is the function installed in the
    // runtime while any view is hooked, and get and set read and replace the runtime's current
    // function.
    template <class Fn> struct Channel {
        std::atomic<TEventView*> head{nullptr};
        int count = 0;
        TEventView* TEventView::*prev;
        Fn TEventView::*foreign;
        Fn own;
        Fn (*get)();
        Fn (*set)(Fn);
        bool TEventView::*flag;
    };

    // Installed into the runtime as the log function; it hands the record to the newest view,
    // which passes it down the chain.
    static void ownLog(int32_t code, const char* text) {
        DeliveryGuard guard;
        if (TEventView* v = log().head.load()) v->showLogEvent(code, text);
    }
    static void ownDisplay(const char* text) {
        DeliveryGuard guard;
        if (TEventView* v = dbg().head.load()) v->showDbgEvent(text);
    }
    // Each channel is a function-local static, built on first use from that channel's view fields
    // and runtime accessors.
    static Channel<TCSLogOutFunc>& log() {
        static Channel<TCSLogOutFunc> c{{nullptr},
                                        0,
                                        &TEventView::FPrevLogView,
                                        &TEventView::FForeignLog,
                                        &ownLog,
                                        &csGetLogOutFunc,
                                        &csSetLogOutFunc,
                                        &TEventView::FRtlLoggin};
        return c;
    }
    static Channel<TCSDisplayFunc>& dbg() {
        static Channel<TCSDisplayFunc> c{{nullptr},
                                         0,
                                         &TEventView::FPrevDbgView,
                                         &TEventView::FForeignDisplay,
                                         &ownDisplay,
                                         &csGetDisplayFunc,
                                         &csSetDisplayFunc,
                                         &TEventView::FRtlDbgMessaging};
        return c;
    }

    // The flag is set before the mutex is taken, so a repeated call with the same state returns at
    // once. Hooking makes the old head this view's predecessor and keeps a runtime function that
    // is not ours as its foreign target. Unhooking, the last view out clears the runtime function,
    // and a foreign function this view still holds is reinstalled. Example: the runtime has F; A
    // hooks (A.foreign=F), then B hooks (B.prev=A). When A unhooks, B.prev becomes null and
    // B.foreign becomes F, so records still reach F.
    template <class Fn> static void hook(TEventView* v, Channel<Fn>& ch, bool on) {
        if (v->*ch.flag == on) return;
        v->*ch.flag = on;
        HookGuard guard;
        if (on) {
            TEventView* head = ch.head.load();
            if (head && head != v) v->*ch.prev = head;
            ch.head = v;
            const Fn installed = ch.get();
            if (installed && installed != ch.own) v->*ch.foreign = installed;
            ch.set(ch.own);
            ++ch.count;
            return;
        }
        unlink(v, ch);
        const Fn installed = ch.get();
        if (--ch.count <= 0) {
            ch.count = 0;
            ch.set(nullptr);
        }
        const Fn foreign = v->*ch.foreign;
        if (foreign && foreign != installed) ch.set(foreign);
        v->*ch.prev = nullptr;
        v->*ch.foreign = nullptr;
    }

    // Takes the view out of the chain wherever it stands. The view hooked
    // after it inherits its predecessor and, when it has none of its own,
    // the function installed before it, so no record stops short.
    template <class Fn> static void unlink(TEventView* v, Channel<Fn>& ch) {
        // At the head, the predecessor becomes head and keeps its own foreign function.
        if (ch.head.load() == v) {
            ch.head = v->*ch.prev;
            return;
        }
        // Otherwise the successor, the view whose prev is v, is found and v is spliced out; a v
        // not in the chain changes nothing.
        for (TEventView* s = ch.head.load(); s; s = s->*ch.prev) {
            if (s->*ch.prev != v) continue;
            s->*ch.prev = v->*ch.prev;
            if (!(s->*ch.foreign)) {
                s->*ch.foreign = v->*ch.foreign;
                v->*ch.foreign = nullptr;
            }
            return;
        }
    }
};

// Read without the hook mutex, so the answer may change as soon as another thread hooks or
// unhooks.
TEventView* TEventView::currentLogView() { return EventViewChains::log().head.load(); }
TEventView* TEventView::currentDbgView() { return EventViewChains::dbg().head.load(); }

// ---- TEventView

IMPLEMENT_CLASS(TEventView, TCAdvancedListView) {
    // Streamed properties, each bound by name to its getter and setter.
    r.Integer("EventCount", &TEventView::EventCount, &TEventView::SetEventCount);
    r.Boolean("Direction", &TEventView::Direction, &TEventView::SetDirection);
    r.Boolean("MultyThreaded", &TEventView::MultyThreaded, &TEventView::SetMultyTreaded);
    r.Boolean("RtlLoggin", &TEventView::RtlLoggin, &TEventView::SetrtlLoggin);
    r.Boolean("RtlDbgMessaging", &TEventView::RtlDbgMessaging, &TEventView::SetrtlDbgMessaging);
    r.Integer("RTLDbgFilter", &TEventView::GetRTLDbgFilter, &TEventView::SetRTLDbgFilter);
    r.Int64("RTLDbgFlags", &TEventView::GetRTLDbgFlags, &TEventView::SetRTLDbgFlags);
    r.Enum("ViewColumns", EventViewerStylesInfo, &TEventView::ViewColumns, &TEventView::SetViewColumns);
    r.Boolean("ShowErrors", &TEventView::ShowErrors, &TEventView::SetShowErrors);
    r.Boolean("ShowEvents", &TEventView::ShowEvents, &TEventView::SetShowEvents);
    r.Boolean("ShowMesages", &TEventView::ShowMesages, &TEventView::SetShowMesages);
    r.Boolean("ColorItems", &TEventView::ColorItems, &TEventView::SetColorItems);
    r.Boolean("ShowDate", &TEventView::ShowDate, &TEventView::SetShowDate);
    r.Enum("RefreshMode", EventViewerRefreshModeInfo, &TEventView::RefreshMode, &TEventView::SetRefreshMode);
    r.Boolean("NewStyePopup", &TEventView::NewStyePopup, &TEventView::SetNewStyePopup);
}

// The constructing thread is taken as the UI thread, and every call from another thread queues its
// record instead of touching rows.
TEventView::TEventView(TComponent* AOwner) : TCAdvancedListView(AOwner), FUiThread(std::this_thread::get_id()) {
    auto addColumn = [this](const char* caption, int width) {
        TListColumn* c = Columns()->Add();
        c->SetCaption(zrnTranslateString(caption).str());
        c->SetWidth(width);
        c->SetAutoSize(false);
    };
    // Column order matters: SetViewColumns addresses time as column 0 and code as column 2, and a
    // row's sub-items fill columns 1 and 2.
    addColumn("Время", 100);
    addColumn("Событие", 600);
    addColumn("Код", 70);
    // FViewColumns starts at evSimple, so this call differs from it and sets the time and code
    // widths to 80 and 70.
    SetViewColumns(evAllVColumns);
    SetHideSelection(true);
    SetShowColumnHeaders(true);
    SetViewStyle(vsReport);
    SetRowSelect(true);
    SetReadOnly(true);
    SetColumnClick(false);
    SetShowHint(true);
    // Records from other threads are shown on this thread by this timer.
    FPendingTimer = new TTimer(this);
    // Checks the pending queue every 100 ms.
    FPendingTimer->SetInterval(100);
    FPendingTimer->OnTimer = [this](TObject*) { processPendingEvents(); };
}

TEventView::~TEventView() {
    // Closes the debug file before the view is unhooked.
    disableLoggin();
    // Unhooking here keeps the chains free of a view that is gone.
    SetrtlLoggin(false);
    SetrtlDbgMessaging(false);
}

// Adding records

void TEventView::addTimedTextEvent(int64_t time, int32_t code, const char* text) {
    // At design time records are dropped.
    if (IsDesigning()) return;
    const TCString t(text ? text : "");
    if (!onUiThread()) {
        // Controls are touched on their own thread only: queue it for the timer.
        std::lock_guard<std::mutex> g(FPendingLock);
        // The queue keeps the newest records: with 10000 already waiting, the oldest is dropped
        // before this one is appended.
        if (FPending.size() >= kMaxPending) FPending.pop_front();
        FPending.push_back({time, code, t});
        return;
    }
    // Queued records first, without a refresh of their own: the one after
    // this record's row is the last step that touches the view.
    drainPending(false);
    addNow(time, code, t, true);
}

void TEventView::drainPending(bool refreshAfter) {
    // Not again from inside its own refresh.
    if (!onUiThread() || FDraining) return;
    // The queue is swapped out under its lock, so other threads can keep queueing while the batch
    // becomes rows.
    std::deque<Pending> batch;
    {
        std::lock_guard<std::mutex> g(FPendingLock);
        batch.swap(FPending);
    }
    if (batch.empty()) return;
    // The flag is cleared on both the normal and the throwing path; otherwise every later drain
    // would return at once.
    FDraining = true;
    try {
        // One refresh for the whole batch: a thread may hand in thousands.
        for (const Pending& p : batch) addNow(p.time, p.code, p.text, false);
    } catch (...) {
        FDraining = false;
        throw;
    }
    FDraining = false;
    if (refreshAfter) refresh();
}

void TEventView::refresh() {
    // evRepaint repaints the view, evProcessMessages runs the application's pending messages
    // (whose handlers may free views), and evNone leaves the update to the next paint.
    switch (FRefreshMode) {
    case evRepaint: Repaint(); break;
    case evProcessMessages:
        if (Application) Application->ProcessMessages();
        break;
    case evNone: break;
    }
}

void TEventView::addNow(int64_t time, int32_t code, const TCString& text, bool refreshNow) {
    // A record of a hidden kind is dropped here, before any row, last-text update or file line.
    const int kind = evImageIndexOf(code);
    if ((kind == evImgError && !FShowErrors) || (kind == evImgEvent && !FShowEvents) ||
        (kind == evImgMessage && !FShowMesages))
        return;
    TListItem* item = nullptr;
    String caption;
    {
        std::unique_ptr<TCMutexLock> guard;
        if (FMutex) guard = std::make_unique<TCMutexLock>(*FMutex, kRowWaitMs);
        // With EventCount 100 and 100 rows, the oldest goes first, leaving 100 after the add. With
        // no rows nothing is removed, so one row is shown whatever the count.
        if (Items()->Count() > 0 && Items()->Count() >= FEventCount) removeOldest();
        item = FDirection ? Items()->Add() : Items()->Insert(0);
        // The code is kept in the item's data, where CustomDrawItem reads it back for the colour.
        item->SetData(reinterpret_cast<void*>(intptr_t(code)));
        caption = (FShowDate ? gm_dateTimeStr(time, true) : utime2str(time)).str();
        item->SetCaption(caption);
        {
            std::lock_guard<std::mutex> g(FTextLock);
            // Only negative codes update the last error and only positive ones the last event;
            // zero leaves both as they were.
            if (code < 0)
                FLastError =
                    TCString::format(zrnTranslateString("Ошибка № %X.\n%s").c_str(), uint32_t(code), text.c_str());
            else if (code > 0) FLastEvent = text;
        }
        // One line: a carriage return would split the text into sub-items too.
        TCString shown = cutUtf8(text.c_str(), kMaxRowText);
        shown.removeChar('\n').removeChar('\r');
        // The newline before the code text makes it the second sub-item, the code column.
        shown.appendf("\n%s", codeText(code).c_str());
        ansiSetSubItemsText(item, shown.c_str());
    }
    // Focus and image are set after the optional row lock has been released.
    item->SetFocused(true);
    item->SetImageIndex(kind);
    // The file line reuses the row's time caption. With an old-style menu, its file item must also
    // be enabled.
    if (FDbgFile && (!FFileDbgItem || FFileDbgItem->Enabled())) {
        std::fprintf(FDbgFile, "%s | %08X |%s\n", caption.c_str(), uint32_t(code), text.c_str());
        std::fflush(FDbgFile);
    }
    if (refreshNow) refresh();
}

// Stamps the record with the current time in seconds.
void TEventView::addText(const char* text, int32_t code) { addTimedTextEvent(std::time(nullptr), code, text); }

void TEventView::addTextEvent(const TCTextEventInfo* info) {
    if (info) addText(info->text.c_str(), info->code);
}

void TEventView::addDynEvent(const TCDynTextEventInfo* info) {
    if (info) addTimedTextEvent(info->time, info->code, info->text.c_str());
}

void TEventView::showLogEvent(int32_t code, const char* text) {
    // A hidden or closing view shows nothing but still hands the record on:
    // the views and the function behind it must not lose it. Showing it may
    // process messages that free this view (its form released) or the one
    // before it, so where the record goes next is read first, and nothing
    // freed meanwhile is touched.
    TEventView* const prev = FPrevLogView;
    const std::weak_ptr<const bool> prevAlive = prev ? prev->FAlive : std::shared_ptr<const bool>();
    const TCSLogOutFunc foreign = FForeignLog;
    // A call from another thread only queues, so visibility is not checked there.
    const bool shows = !IsDestroying() && (!onUiThread() || Showing());
    if (shows) addText(text, code);
    if (prev && !prevAlive.expired()) prev->showLogEvent(code, text);
    if (foreign) foreign(code, text);
}

// The same steps as showLogEvent for the debug channel; debug texts are added with code 0, so they
// count as messages.
void TEventView::showDbgEvent(const char* text) {
    TEventView* const prev = FPrevDbgView;
    const std::weak_ptr<const bool> prevAlive = prev ? prev->FAlive : std::shared_ptr<const bool>();
    const TCSDisplayFunc foreign = FForeignDisplay;
    const bool shows = !IsDestroying() && (!onUiThread() || Showing());
    if (shows) addText(text, 0);
    if (prev && !prevAlive.expired()) prev->showDbgEvent(text);
    if (foreign) foreign(text);
}

// Returns a copy taken under FTextLock, so any thread may ask.
TCString TEventView::getLastErrorText() const {
    std::lock_guard<std::mutex> g(FTextLock);
    return FLastError;
}

TCString TEventView::getLastEventText() const {
    std::lock_guard<std::mutex> g(FTextLock);
    return FLastEvent;
}

// Hooks and debug settings

void TEventView::SetrtlLoggin(bool on) { EventViewChains::hook(this, EventViewChains::log(), on); }
void TEventView::SetrtlDbgMessaging(bool on) { EventViewChains::hook(this, EventViewChains::dbg(), on); }

// Stores the mask and passes it on as the runtime's debug output mask.
void TEventView::SetRTLDbgFilter(int mask) {
    FDbgFilter = mask;
    csSetDbgOutMask(uint32_t(mask));
}

// Only bit 0 acts here, hooking or unhooking the debug display; the other bits are only stored.
void TEventView::SetRTLDbgFlags(unsigned flags) {
    FDbgFlags = flags;
    SetrtlDbgMessaging(flags & 1u);
}

// Rows

bool TEventView::lock() { return FMutex && FMutex->lock(kRowWaitMs); }
void TEventView::unlock() {
    if (FMutex) FMutex->unlock();
}

// The oldest row is at the top when new rows are appended, and at the bottom when they are
// inserted at the top.
void TEventView::removeOldest() {
    const int n = Items()->Count();
    if (n > 0) Items()->Delete(FDirection ? 0 : n - 1);
}

// Lowering the count trims at once; 0 or a negative count empties the view.
void TEventView::SetEventCount(int n) {
    const bool locked = lock();
    FEventCount = n;
    // The oldest rows go, whichever end they are at.
    while (Items()->Count() > 0 && Items()->Count() > n) removeOldest();
    if (locked) unlock();
}

// Rows are cleared on a change of direction, because removeOldest and flushCurrentEvents would
// otherwise take the old rows from the wrong end.
void TEventView::SetDirection(bool v) {
    if (v != FDirection) {
        const bool locked = lock();
        Items()->Clear();
        if (locked) unlock();
    }
    FDirection = v;
}

// Turning it off drops the mutex; lock then answers false and rows change without a lock.
void TEventView::SetMultyTreaded(bool v) {
    if (v && !FMutex) FMutex = std::make_unique<TCMutex>();
    if (!v) FMutex.reset();
}

// Time is shown by evNoCode and evAllVColumns, and code by evNoTime and evAllVColumns. evSimple
// hides both with width 0.
void TEventView::SetViewColumns(TEventViewerStyles v) {
    if (v == FViewColumns) return;
    FViewColumns = v;
    TListColumn* time = Columns()->Items(0);
    TListColumn* code = Columns()->Items(2);
    const bool showTime = v == evNoCode || v == evAllVColumns;
    const bool showCode = v == evNoTime || v == evAllVColumns;
    time->SetWidth(showTime ? 80 : 0);
    code->SetWidth(showCode ? 70 : 0);
}

// When a mutex exists, the rows are held locked for the export.
int TEventView::saveToFile(const char* fileName) {
    if (!fileName || !*fileName) return -1;
    const bool locked = lock();
    const int r = SaveToHTML(changeFileExt(fileName, ".Htm").str());
    if (locked) unlock();
    return r;
}

// The debug file

TCString TEventView::getDefDbgFileName() {
    // The first call fixes the name until forgetDefDbgFileName; the mutex lets any thread ask.
    std::lock_guard<std::mutex> g(g_defNameLock);
    if (!g_defName.isEmpty()) return g_defName;
    // Prefers ALLUSERSPROFILE, then USERPROFILE. With either set, the file is the module's file
    // name plus ".dbg.txt" in that folder; otherwise the same suffix is added to the module's full
    // path.
    const char* folder = std::getenv("ALLUSERSPROFILE");
    if (!folder || !*folder) folder = std::getenv("USERPROFILE");
    if (folder && *folder) {
        const TCString name = extractFileName(getModuleFullName().c_str()) + ".dbg.txt";
        g_defName = makePathName(folder, name.c_str());
    } else {
        g_defName = getModuleFullName() + ".dbg.txt";
    }
    return g_defName;
}

void TEventView::forgetDefDbgFileName() {
    std::lock_guard<std::mutex> g(g_defNameLock);
    g_defName.clear();
}

// Any open file is closed first, so a second call switches files.
int TEventView::enableLoggin(const char* fileName) {
    disableLoggin();
    const TCString name = fileName && *fileName ? TCString(fileName) : getDefDbgFileName();
    FDbgFile = openFileStream(name.c_str(), "a");
    if (!FDbgFile) return -1;
    // Existing rows are written out, so the file starts with what the view already shows.
    flushCurrentEvents();
    return 0;
}

// With no file open nothing happens, so it may be called repeatedly.
void TEventView::disableLoggin() {
    if (FDbgFile) std::fclose(FDbgFile);
    FDbgFile = nullptr;
}

int TEventView::flushCurrentEvents() {
    if (!FDbgFile) return -1;
    const bool locked = lock();
    // Runs under the view's row lock when one exists, so rows do not change while being written.
    const int n = Items()->Count();
    for (int k = 0; k < n; ++k) {
        // Oldest first: from the bottom up when new rows go to the top.
        const TListItem* it = Items()->Item(FDirection ? k : n - 1 - k);
        const TStrings* sub = it->SubItems();
        // Sub-item 0 is the event text and 1 the code text; a missing one is written empty.
        const String text = sub->Count() > 0 ? sub->Get(0) : String();
        const String code = sub->Count() > 1 ? sub->Get(1) : String();
        // The same column order as the lines of new records: time, code, text.
        std::fprintf(FDbgFile, "%s | %4s | %s\n", it->Caption().c_str(), code.c_str(), text.c_str());
    }
    std::fflush(FDbgFile);
    if (locked) unlock();
    return 0;
}

// Menu

TPopupMenu* TEventView::createDefMenu() {
    // Without debug mask descriptors the dialog has nothing to list, so the old-style menu is
    // built whatever the property says.
    if (getDbgMaskDesctiptors().empty()) FNewStyePopup = false;
    auto* menu = new TPopupMenu(this);
    menu->AutoPopup = true;
    auto item = [this, menu](const char* caption, void (TEventView::*handler)(TObject*)) {
        auto* mi = new TMenuItem(this);
        // Separators are passed as "-" untranslated; every other caption goes through translation.
        mi->SetCaption(std::string(caption) == "-" ? String("-") : zrnTranslateString(caption).str());
        if (handler) mi->OnClick = [this, handler](TObject* s) { (this->*handler)(s); };
        menu->Items()->Add(mi);
        return mi;
    };
    item("Очистить", &TEventView::ClearItemClick);
    if (FNewStyePopup) {
        item("-", nullptr);
        FDiagItem = item("Диагностика...", &TEventView::EnableDebugItemClick);
        item("-", nullptr);
        TMenuItem* copy = item("Копировать", &TEventView::CopyToClipboardClick);
        // The last letter is the Cyrillic С: it names no key, as it always has.
        copy->SetShortCut(TextToShortCut("Ctrl+С"));
        // The new style has no file item, so addNow writes to an open debug file without that
        // check.
        FFileDbgItem = nullptr;
    } else {
        FDiagItem = item("Диагностика", &TEventView::EnableDebugItemClick);
        FDiagItem->SetChecked(FRtlDbgMessaging);
        item("-", nullptr);
        // Ticked to match whether a debug file is already open.
        FFileDbgItem = item("Текстовый протокол", &TEventView::FileDbgItemClick);
        FFileDbgItem->SetChecked(FDbgFile != nullptr);
        item("Копировать", &TEventView::CopyToClipboardClick);
    }
    return menu;
}

void TEventView::ClearItemClick(TObject*) {
    const bool locked = lock();
    // The clear is bracketed as one update of the list.
    Items()->BeginUpdate();
    Items()->Clear();
    Items()->EndUpdate();
    if (locked) unlock();
}

void TEventView::EnableDebugItemClick(TObject* Sender) {
    if (FNewStyePopup) {
        uint32_t mask = 0, switches = 0;
        // New style: the dialog shows the runtime's current mask and the view's flags, and the
        // values are read only when it closes with OK.
        auto* dlg = CreateComponent<TEvDiagDialog>(dialogOwner());
        const int r = ShowModalAndFree(
            dlg,
            [&] {
                dlg->cflgsbx1->SetChecked(csGetDbgOutMask());
                dlg->chckbxs1->SetChecked(FDbgFlags);
            },
            [&](int result) {
                if (result != mrOk) return;
                mask = uint32_t(dlg->cflgsbx1->GetChecked());
                switches = dlg->chckbxs1->GetChecked();
            });
        if (r != mrOk) return;
        // Nothing is applied or reported when unchanged values are confirmed.
        if (mask == uint32_t(FDbgFilter) && switches == FDbgFlags) return;
        SetRTLDbgFilter(int(mask));
        SetRTLDbgFlags(switches);
        // The handler receives the mask and the flags as stored after SetRTLDbgFlags.
        if (OnDbgParsChanged) OnDbgParsChanged(Sender, mask, FDbgFlags);
        return;
    }
    // Old style: the item toggles the debug display hook and its tick follows. The file item is
    // enabled only while the item is ticked.
    SetrtlDbgMessaging(!FRtlDbgMessaging);
    if (FDiagItem) FDiagItem->SetChecked(FRtlDbgMessaging);
    if (FFileDbgItem && FDiagItem) FFileDbgItem->SetEnabled(FDiagItem->Checked());
}

void TEventView::FileDbgItemClick(TObject*) {
    if (!FFileDbgItem) return;
    // Unticked means no file is open yet, so the default one is tried.
    if (!FFileDbgItem->Checked()) {
        // A file that cannot be opened leaves the item unticked.
        FFileDbgItem->SetChecked(enableLoggin(nullptr) == 0);
    } else {
        FFileDbgItem->SetChecked(false);
        disableLoggin();
    }
}

void TEventView::CopyToClipboardClick(TObject*) {
    // Copies the code, a space and the event text of the selected row.
    TListItem* it = Selected();
    if (!it) return;
    const TStrings* sub = it->SubItems();
    const String text = sub->Count() > 0 ? sub->Get(0) : String();
    const String code = sub->Count() > 1 ? sub->Get(1) : String();
    Clipboard()->SetAsText(code + " " + text);
}

void TEventView::KeyDown(uint16_t& Key, TShiftState Shift) {
    // Only Ctrl+C is the view's own; the list view's other shortcuts are off.
    if ((Shift & ssCtrl) && (Key == 0x43 || Key == 0x63)) {
        if (TListItem* it = Selected()) {
            const TStrings* sub = it->SubItems();
            Clipboard()->SetAsText(sub->Count() > 0 ? sub->Get(0) : String());
        }
        // Zeroing Key passes no key to the base class for the handled shortcut.
        Key = 0;
    }
    // The underlying list would select every row on Ctrl+A by itself.
    if ((Shift & ssCtrl) && (Key == 0x41 || Key == 0x61)) Key = 0;
    TListView::KeyDown(Key, Shift);
}

void TEventView::Loaded() {
    TCAdvancedListView::Loaded();
    // The draw hook is installed once, keeping whatever handler the owner set at load time so
    // AdvancedCustomDrawItem can defer to it.
    if (!FDrawInstalled) {
        FOwnerAdvancedDraw = OnAdvancedCustomDrawItem;
        OnAdvancedCustomDrawItem = [this](TObject* s, TListItem* i, TCustomDrawState st, TCustomDrawStage sg, bool& d) {
            AdvancedCustomDrawItem(s, i, st, sg, d);
        };
        FDrawInstalled = true;
    }
    // A default menu is created only at run time and only when none was assigned.
    if (!IsDesigning() && !PopupMenu()) SetPopupMenu(createDefMenu());
}

// Drawing

bool TEventView::CustomDrawItem(TListItem* Item, TCustomDrawState State, TCustomDrawStage Stage) {
    // Colours by the sign of the code: negative and positive codes get their own colours, and zero
    // is black.
    if (FColorItems && Stage == cdPrePaint && Item) {
        const auto code = int32_t(reinterpret_cast<intptr_t>(Item->Data()));
        Canvas()->Font()->SetColor(code < 0 ? TColor(0x0000FF) : code > 0 ? TColor(0x800000) : clBlack);
    }
    return TCAdvancedListView::CustomDrawItem(Item, State, Stage);
}

void TEventView::AdvancedCustomDrawItem(TObject* Sender, TListItem* Item, TCustomDrawState State,
                                        TCustomDrawStage Stage, bool& DefaultDraw) {
    // A handler set by the owner replaces this colouring entirely.
    if (FOwnerAdvancedDraw) {
        FOwnerAdvancedDraw(Sender, Item, State, Stage, DefaultDraw);
        return;
    }
    if (!Item) return;
    const int img = Item->ImageIndex();
    // Here the colour follows the image index set by addNow rather than the sign of the code.
    Canvas()->Font()->SetColor(img == evImgError ? TColor(0x000080) : img == evImgEvent ? TColor(0x800000) : clBlack);
}
