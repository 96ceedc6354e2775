/*
 * Builds the window that views one key container and runs the program's start-up in it. The
 * constructor places the container frame on the first tab and a lists frame on the second; the
 * lists frame is given the container frame's own container object, so both tabs show the same
 * container, and the frame's menu and tool bar become the window's. init shows the window, then
 * runs the start update, an optional service-file update and the configuration load, in that
 * order, through a replaceable services object. openContainer repeats the frame's open until it
 * stops asking to retry, then switches to the detailed tab when only the tree can be shown.
 */
#include "app/ViewCtxForm.h"

#include "app/config/AppConfig.h"
#include "app/config/ConfigGlobals.h"
#include "dialogs/MessageView.h"
#include "app/Startup.h"
#include "platform/core/config/CfgMacros.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Messages.h"
#include "platform/runtime/Translation.h"
#include "views/KeyViewFrmEx.h"
#include "update/UpdateRun.h"
#include "update/UpdationConfig.h"

IMPLEMENT_CLASS(TZrXViewCtxForm, TForm) {}

// The default services pass straight through to the update, configuration and update-mode calls,
// with the configuration loaded with flags 0.
TViewCtxStartupServices defaultViewCtxStartupServices() {
    TViewCtxStartupServices s;
    s.runUpdate = [](int mode, TCUpdationCtx& ctx, const char* listHref) {
        return runUpdation(mode, &ctx, nullptr, listHref);
    };
    s.serviceFilesUrl = [] { return getEnabledServiceFilesUrl(); };
    s.loadConfig = [](const char* path) { return loadAppConfig(path, 0); };
    s.updateMode = [] { return getUpdationMode(); };
    return s;
}

// Built once, on first use, and returned by non-const reference, so a caller can replace any
// member before init runs and init will use the replacement.
TViewCtxStartupServices& viewCtxStartupServices() {
    static TViewCtxStartupServices services = defaultViewCtxStartupServices();
    return services;
}

TZrXViewCtxForm::TZrXViewCtxForm(TComponent* AOwner) : TForm(AOwner) {
    SetName("ZrXViewCtxForm");
    SetCaption("Модуль работы с ключевым контейнером");
    SetPosition(poScreenCenter);
    SetClientWidth(1072);
    SetClientHeight(598);

    stat1 = new TStatusBar(this);
    stat1->SetName("stat1");
    stat1->SetParent(this);
    stat1->SetAlign(alBottom);
    stat1->SetSimplePanel(true);
    stat1->SetAutoHint(true);

    pgc1 = new TPageControl(this);
    pgc1->SetName("pgc1");
    pgc1->SetParent(this);
    pgc1->OnChange = [this](TObject* s) { pgc1Change(s); };
    ts1 = new TTabSheet(this);
    ts1->SetName("ts1");
    ts1->SetPageControl(pgc1);
    ts1->SetCaption("Кратко");
    ts2 = new TTabSheet(this);
    ts2->SetName("ts2");
    ts2->SetPageControl(pgc1);
    ts2->SetCaption("Подробно");

    cfrmtransl1 = new TCFormTranslator(this);
    cfrmtransl1->SetName("cfrmtransl1");
    cfrmtransl1->SetDefLanguageID(1);
    cfrmtransl1->SetPropsToChange("Caption,Hint,Items");
    cfrmtransl1->SetUseMarkers(true);
    cfrmtransl1->SetActive(true);

    cmpstrg1 = new TCCompStorage(this);
    cmpstrg1->SetName("cmpstrg1");
    cmpstrg1->SetRegKey("Software\\Zoren\\ZrX509\\CtxViewer\\");
    cmpstrg1->SetValueName("%FORMNAME%");
    cmpstrg1->SetStorePosition(true);

    // The container frame: its menu and tool bar become the window's.
    ctxFrame = new TViewPrivatesFrameEx(this);
    SetMenu(ctxFrame->mm1);
    ctxFrame->tlb1->SetParent(this);
    ctxFrame->tlb1->SetAlign(alTop);
    ctxFrame->tlb1->SetVisible(true);
    ctxFrame->SetParent(ts1);
    ctxFrame->SetAlign(alClient);
    translateComponentProperties(ctxFrame);

    // The tool bar's open goes through the window, which shows what it opened.
    ctxFrame->actLoad->OnExecute = [this](TObject*) { openContainer(); };

    ctxFrame->NLang->SetVisible(true);
    cfrmtransl1->newLangMenuItem(ctxFrame->NLang);

    listsFrame = new TCtxListsViewFrame(this, ctxFrame->containerObject());
    listsFrame->SetParent(ts2);
    listsFrame->SetAlign(alClient);
    ctxFrame->setListsFrame(listsFrame);
    translateComponentProperties(listsFrame);

    pgc1->SetAlign(alClient);
    pgc1->SetVisible(true);
    pgc1->SetActivePage(ts1);

    setViewFlags(kViewCtxHtmlFlags);
}

void TZrXViewCtxForm::pgc1Change(TObject*) {
    // Tells the lists frame whether its tab is in front (1 for the detailed tab, 0 otherwise)
    // before the tool bar is refreshed, so the tool bar reflects the visible tab.
    listsFrame->treePageActive = pgc1->ActivePage() == ts2 ? 1 : 0;
    ctxFrame->updateToolbar();
}

bool TZrXViewCtxForm::openContainer() {
    // The global is registered again before every open, so each open sees kDisabledTknCertFlags
    // whatever changed it since.
    registerGlobalIntValue("disabledTknCertFlags", kDisabledTknCertFlags);
    KResult rc;
    do rc = ctxFrame->openContainer();
    while (rc == kOpenRetry);
    // A tree-only result is a failure code but still counts as shown: the summary tab is then
    // hidden and the detailed tab brought to the front.
    const bool shown = !isFailure(rc) || rc == kOpenTreeOnly;
    if (rc == kOpenTreeOnly) {
        pgc1->SetActivePage(ts2);
        ts1->SetTabVisible(false);
        ts1->SetVisible(false);
    }
    // The commands follow what the window shows at once: a modal window
    // opened next (a message, the start-up dialog) keeps them from being
    // updated while it is open.
    UpdateActions();
    return shown;
}

// The window is shown and painted before the update step, which may show message boxes of its own.
bool TZrXViewCtxForm::init(bool openAtStart) {
    TViewCtxStartupServices& services = viewCtxStartupServices();
    installMessageHook();
    enableDebugLog(getDBGLogDir().c_str());
    Show();
    UpdateActions();  // nothing is open yet: the commands say so before any dialog
    Repaint();

    startupStep("update");
    // Its first step registers the path macros everything later relies on.
    TCUpdationCtx startCtx(updateMessageBox, 0, nullptr);
    services.runUpdate(UPD_MODE_START, startCtx, nullptr);
    // Ending here does not mark a failure, so startupFailed() stays false and the run ends as a
    // cancelled start with EXIT_NORMAL.
    if (startCtx.mustExit()) return false;
    const TCString serviceFiles = services.serviceFilesUrl();
    if (!serviceFiles.isEmpty()) {
        TCUpdationCtx quiet;
        csLogFmtText(0, "%s", zrnTranslateString("Поиск обновлений служебных файлов...").c_str());
        services.runUpdate(UPD_MODE_FORCED, quiet, serviceFiles.c_str());
        // A service-file update may also require the program to close.
        if (quiet.mustExit()) return false;
    }

    startupStep("config");
    // A configuration that cannot be loaded shows the library's last message with an exclamation
    // mark and marks the start failed, so the run ends with EXIT_START_FAILED.
    if (!services.loadConfig(getAppConfigPath().c_str())) {
        const TCString text = KRTL_lastMesage() + "!";
        messageDlg(text.c_str(), mtError, mbSet(mbOK));
        markStartupFailed();
        return false;
    }
    // The update-now command is visible only when the update mode is non-zero; both flags below
    // are on when the configuration does not set them.
    ctxFrame->actUpdateNow->SetVisible(services.updateMode() != 0);
    ctxFrame->startupCheckCtx = getAppConfigBool("app\\flags.startupCheckCtx", true);
    ctxFrame->copyToken = getAppConfigBool("app\\flags.cpytkn", true);
    // With the default openAtStart of false no container is opened here, and init succeeds once
    // the configuration has loaded.
    return openAtStart ? openContainer() : true;
}
