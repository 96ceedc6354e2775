/*
 * Shows one key container, either as up to four HTML pages (active certificate, key-agreement
 * object, next certificate or request, next key-agreement object) or, when the attached lists
 * frame has its tree page active, through that frame's selected object. The constructor builds the
 * actions, tool bar, menus and pages; each Update handler recomputes its action's state from
 * currentObject() and the container. A content watch calls objectsGoing when container objects go,
 * which clears every held object pointer and posts a single refresh. Methods that change the
 * content call refresh and then hand the content to the lists frame with setContent.
 */
#include "app/containers/ViewPrivatesFrame.h"

#include <algorithm>
#include <cctype>

#include "dialogs/AppServices.h"
#include "views/CertChainViewForm.h"
#include "locations/ContainerPrompt.h"
#include "app/containers/CtxListsViewFrame.h"
#include "locations/CtxPromptFrame.h"
#include "dialogs/LogGrabView.h"
#include "dialogs/LogGrabber.h"
#include "dialogs/MessageView.h"
#include "dialogs/NewPasswordDlg.h"
#include "components/ResImageList.h"
#include "components/ResImageStrips.h"
#include "platform/core/container/ContainerCodes.h"
#include "platform/core/x509/CertsChain.h"
#include "platform/core/x509/ZrX509Name.h"
#include "platform/core/x509/ZrXErrors.h"
#include "platform/framework/PostedCalls.h"
#include "platform/runtime/FileFailure.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Messages.h"
#include "platform/runtime/SecretString.h"
#include "platform/runtime/TCFlags.h"
#include "platform/runtime/Translation.h"
#include "platform/runtime/Utf16.h"
#include "views/HtmlViewSetup.h"
#include "dialogs/FileDialogs.h"
#include "views/ObjectFiles.h"

// The export actions take these indices while the tool bar draws from the strip loaded into
// rsmglst1, so a change to either set of constants stops the build instead of showing the wrong
// picture.
static_assert(kExportCertificateImage == kBarExportCertificateImage && kExportRequestImage == kBarExportRequestImage,
              "the export pictures are where the main tool-bar strip draws them");

namespace {
// Passed unchanged to showLogGrabber after a registration that stored at least one certificate.
constexpr uint32_t kLogGrabInformation = 17;

// The extension of a file name, lower-cased, with its dot ("" without one).
std::string lowerExtension(const char* fileName) {
    // A null name is treated as empty. Only '/' counts as a directory separator, so
    // "dir.v1/chain.P7B" gives ".p7b" and "dir.v1/file" gives "".
    const std::string name = fileName ? fileName : "";
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    // A dot that comes before the last slash belongs to a directory name, not to the file, so
    // there is no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = name.substr(dot);
    // The char goes through unsigned char because std::tolower is undefined for negative values
    // other than EOF.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// What failed, the code's text (as the library boxes give it), then the
// reason the file services gave for a file that could not be read.
void showLoadFailure(const TCString& what, KResult rc) {
    const TCString text = what + ". " + KRTL_GetTextMessage(rc) + "!" + lastFileFailureLine();
    // The composed text is passed as a "%s" argument, so a percent sign in a file name is not read
    // as a format directive.
    kvdShowErrorMessage(nullptr, rc, 0, "%s", text.c_str());
}
}  // namespace

IMPLEMENT_CLASS(TViewPrivatesFrame, TFrame) {}

// A separator button never gets an action, even when one is passed. Buttons are owned by the frame
// and parented to tlb1.
TToolButton* TViewPrivatesFrame::addToolButton(const char* name, TAction* action, bool separator) {
    auto* b = new TToolButton(this);
    b->SetName(name);
    b->SetParent(tlb1);
    if (separator) b->SetStyle(tbsSeparator);
    else if (action) b->SetAction(action);
    return b;
}

// An item with no action takes the caption, and with no caption it gets "-", which makes a
// separator. An empty name is left unset, so the many unnamed items do not clash.
TMenuItem* TViewPrivatesFrame::addMenuItem(TMenuItem* parent, const char* name, TAction* action, const char* caption) {
    auto* mi = new TMenuItem(this);
    if (name && *name) mi->SetName(name);
    if (action) mi->SetAction(action);
    else mi->SetCaption(caption ? caption : "-");
    parent->Add(mi);
    return mi;
}

TViewPrivatesFrame::TViewPrivatesFrame(TComponent* AOwner) : TFrame(AOwner) {
    SetName("ViewPrivatesFrame");
    ActionList1 = new TActionList(this);
    ActionList1->SetName("ActionList1");
    using F = TViewPrivatesFrame;
    // Turns a member handler into the std::function makeAction takes; a null member pointer yields
    // an empty function.
    auto bind = [this](void (F::*m)(TObject*)) -> std::function<void(TObject*)> {
        if (!m) return nullptr;
        return [this, m](TObject* s) { (this->*m)(s); };
    };
    actClose = makeAction(ActionList1, "actClose", "Выход", "Закрыть окно", bind(&F::actCloseExecute));
    // Has no execute or update handler; its button is hidden below.
    actCreate = makeAction(ActionList1, "actCreate", "Создать", nullptr, nullptr);
    actLoad = makeAction(ActionList1, "actLoad", "Открыть", "Открыть новый контейнер", bind(&F::actLoadExecute));
    actSave =
        makeAction(ActionList1, "actSave", "Сохранить как", nullptr, bind(&F::actSaveExecute), bind(&F::actSaveUpdate));
    actChagePassword = makeAction(ActionList1, "actChagePassword", "Сменить пароль", nullptr,
                                  bind(&F::actChagePasswordExecute), bind(&F::actChagePasswordUpdate));
    actExportX509 = makeAction(ActionList1, "actExportX509", "Сохранить запрос", nullptr,
                               bind(&F::actExportX509Execute), bind(&F::actExportX509Update));
    actToReq = makeAction(ActionList1, "actToReq", "Преобразовать сертификат в запрос", nullptr,
                          bind(&F::actToReqExecute), bind(&F::actToReqUpdate));
    actImportSelfCertificate =
        makeAction(ActionList1, "actImportSelfCertificate", "Зарегистрировать свой сертификат", nullptr,
                   bind(&F::actImportSelfCertificateExecute), bind(&F::actImportSelfCertificateUpdate));
    actAddCert = makeAction(ActionList1, "actAddCert", "Зарегистрировать сертификат", nullptr,
                            bind(&F::actAddCertExecute), bind(&F::actAddCertUpdate));
    actDelete =
        makeAction(ActionList1, "actDelete", "Удалить", nullptr, bind(&F::actDeleteExecute), bind(&F::actDeleteUpdate));
    SaveHTMLAction = makeAction(ActionList1, "SaveHTMLAction", "Сохранить в HTML", nullptr,
                                bind(&F::SaveHTMLActionExecute), bind(&F::SaveHTMLActionUpdate));
    PrintAction = makeAction(ActionList1, "PrintAction", "Печатать", nullptr, bind(&F::PrintActionExecute),
                             bind(&F::PrintActionUpdate));
    // The commands' pictures in the main tool-bar strip.
    actClose->SetImageIndex(kBarExitImage);
    actCreate->SetImageIndex(kBarCreateImage);
    actLoad->SetImageIndex(kBarOpenImage);
    actSave->SetImageIndex(kBarSaveImage);
    actExportX509->SetImageIndex(kExportRequestImage);
    actImportSelfCertificate->SetImageIndex(kBarCertificateImage);
    actAddCert->SetImageIndex(kBarCertificateImage);
    actDelete->SetImageIndex(kBarDeleteImage);
    PrintAction->SetImageIndex(kBarPrintImage);

    // Two lists from the same strip: rsmglst1 draws enabled buttons and rsmglst2 draws disabled
    // ones.
    rsmglst1 = new TResImageList(this);
    rsmglst1->SetName("rsmglst1");
    rsmglst1->SetPixelFormat(pf8bit);
    rsmglst1->LoadFromResource("BMP_RootCaMainToolBar");
    rsmglst2 = new TResImageList(this);
    rsmglst2->SetName("rsmglst2");
    rsmglst2->SetPixelFormat(pf8bit);
    rsmglst2->LoadFromResource("BMP_RootCaMainToolBar_bl");

    tlb1 = new TToolBar(this);
    tlb1->SetName("tlb1");
    tlb1->SetParent(this);
    tlb1->SetAlign(alTop);
    tlb1->SetShowCaptions(true);
    // Captions are shown under the pictures, so the width of 150 is what fits the longer command
    // names.
    tlb1->SetButtonWidth(150);
    tlb1->SetImages(rsmglst1);
    tlb1->SetDisabledImages(rsmglst2);
    btnClose = addToolButton("btnClose", actClose);
    // Separators split the bar into groups; because the buttons between them are shown or hidden
    // by mode, updateToolbar later removes separators left side by side.
    btn1 = addToolButton("btn1", nullptr, true);
    btnCreate = addToolButton("btnCreate", actCreate);
    btnCreate->SetVisible(false);
    btnLoad = addToolButton("btnLoad", actLoad);
    btnSave = addToolButton("btnSave", actSave);
    btnExportX509 = addToolButton("btnExportX509", actExportX509);
    btn4 = addToolButton("btn4", nullptr, true);
    btnPrint = addToolButton("btnPrint", PrintAction);
    btn2 = addToolButton("btn2", nullptr, true);
    btn2->SetVisible(false);
    btnDelete = addToolButton("btnDelete", actDelete);
    // The window shows the bar once it has taken it over.
    tlb1->SetVisible(false);

    // The same popup is attached to each page viewer as pageViewer creates it; nullptr actions
    // make separator items.
    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->SetName("PopupMenu1");
    addMenuItem(PopupMenu1->Items(), "", PrintAction);
    addMenuItem(PopupMenu1->Items(), "", nullptr);
    addMenuItem(PopupMenu1->Items(), "", SaveHTMLAction);
    addMenuItem(PopupMenu1->Items(), "", nullptr);
    addMenuItem(PopupMenu1->Items(), "", actSave);

    mm1 = new TMainMenu(this);
    mm1->SetName("mm1");
    ContainerMI = addMenuItem(mm1->Items(), "ContainerMI", nullptr, "Контейнер");
    addMenuItem(ContainerMI, "", actLoad);
    addMenuItem(ContainerMI, "", actSave);
    addMenuItem(ContainerMI, "", nullptr);
    actChagePassword1 = addMenuItem(ContainerMI, "actChagePassword1", actChagePassword);
    addMenuItem(ContainerMI, "", nullptr);
    N11 = addMenuItem(ContainerMI, "N11", actExportX509);
    addMenuItem(ContainerMI, "", actToReq);
    N17 = addMenuItem(ContainerMI, "N17", actImportSelfCertificate);
    addMenuItem(ContainerMI, "", nullptr);
    addMenuItem(ContainerMI, "", actAddCert);
    // Carries only a caption and hint, no action, and stays hidden.
    N20 = addMenuItem(ContainerMI, "N20", nullptr, "Зарегистрировать цепочку");
    N20->SetHint("Зарегистрировать цепочку|Зарегистрировать цепочку сертификатов, сохраненную в файле ");
    N20->SetVisible(false);
    addMenuItem(ContainerMI, "", nullptr);
    addMenuItem(ContainerMI, "", actDelete);
    addMenuItem(ContainerMI, "", nullptr);
    addMenuItem(ContainerMI, "", actClose);
    ViewMI = addMenuItem(mm1->Items(), "ViewMI", nullptr, "Просмотр");
    addMenuItem(ViewMI, "", SaveHTMLAction);
    addMenuItem(ViewMI, "", nullptr);
    addMenuItem(ViewMI, "", PrintAction);

    // The tabs sit at the bottom, and switching pages refreshes the tool bar through pgc1Change.
    pgc1 = new TPageControl(this);
    pgc1->SetName("pgc1");
    pgc1->SetParent(this);
    pgc1->SetAlign(alClient);
    pgc1->SetTabPosition(tpBottom);
    pgc1->OnChange = [this](TObject* s) { pgc1Change(s); };
    TTabSheet** sheets[] = {&ts1, &ts2, &ts3, &ts4};
    for (int i = 0; i < 4; ++i) {
        // The chained assignment stores the new sheet in its member (ts1..ts4) and in the local.
        // showObjectPage uses ts1 for the active certificate, ts2 for the key-agreement object,
        // ts3 for the next certificate or request and ts4 for the next key-agreement object.
        TTabSheet* ts = *sheets[i] = new TTabSheet(this);
        ts->SetName(("ts" + std::to_string(i + 1)).c_str());
        ts->SetPageControl(pgc1);
    }
    // The viewers of the pages and the one for printing are made when they
    // are first needed (pageViewer, printViewer): a start shows no object.

    dlgSave1 = makeHtmlSaveDialog(this, "dlgSave1");
    PrintDialog = makePagePrintDialog(this, "PrintDialog");

    SetAlign(alClient);
    // The frame starts on its own container and watches that container's content, so objectsGoing
    // is already wired before showContainer picks another one.
    container = &ownContainer;
    FContentWatch.attach(container->container());
    SetName("");
    // A format with one %s for the owner; captionFor translates it before filling it in.
    captionFormat = "Работа с ключевым контейнером  владельца \"%s\"";
    actToReq->SetVisible(true);
    actImportSelfCertificate->SetVisible(true);
}

TViewPrivatesFrame::~TViewPrivatesFrame() {
    // The window has put the tool bar on itself: it goes with the frame.
    delete tlb1;
    tlb1 = nullptr;
}

// ---- the pages

TZrX509Base* TViewPrivatesFrame::pageObject(TTabSheet* page) const {
    // A hidden tab never yields an object, even if its viewer still carries a tag from earlier.
    if (!page || !page->TabVisible()) return nullptr;
    // Two tags are chained: showObjectPage puts the viewer pointer in the page's tag and the
    // object pointer in the viewer's tag.
    auto* viewer = reinterpret_cast<TWindowHtmlViewer*>(page->Tag());
    return viewer ? reinterpret_cast<TZrX509Base*>(viewer->Tag()) : nullptr;
}

TZrX509Base* TViewPrivatesFrame::currentObject() const {
    // Only treePageActive == 1 takes the tree's selection; otherwise the pages answer, and only
    // while pgc1 is shown.
    if (listsFrame && listsFrame->treePageActive == 1) return listsFrame->selectedObject;
    if (pgc1->Visible()) return pageObject(pgc1->ActivePage());
    return nullptr;
}

// Tabs mode means there is no lists frame or its tree page is not active (treePageActive is 0).
bool TViewPrivatesFrame::isTabsMode() const { return !(listsFrame && listsFrame->treePageActive); }

TCString TViewPrivatesFrame::captionFor(const TCString& owner) const {
    // The whole name, as the pages show it.
    return TCFString(tr(captionFormat).c_str(), zrxVisibleText(owner.view()).c_str());
}

// Creates the viewer for one of the four sheets on first use and returns the same one later. For
// example, ts3 gets htmlvwr3, parented to ts3 and given PopupMenu1. A page that is none of the
// four gives null.
TWindowHtmlViewer* TViewPrivatesFrame::pageViewer(TTabSheet* page) {
    TTabSheet* const sheets[] = {ts1, ts2, ts3, ts4};
    TWindowHtmlViewer** const viewers[] = {&htmlvwr1, &htmlvwr2, &htmlvwr3, &htmlvwr4};
    for (int i = 0; i < 4; ++i) {
        if (sheets[i] != page) continue;
        TWindowHtmlViewer*& v = *viewers[i];
        if (!v) {
            v = new TWindowHtmlViewer(this);
            v->SetName(("htmlvwr" + std::to_string(i + 1)).c_str());
            v->SetParent(page);
            v->SetAlign(alClient);
            setupHtmlViewer(v);
            v->SetPopupMenu(PopupMenu1);
        }
        return v;
    }
    return nullptr;
}

TWindowHtmlViewer* TViewPrivatesFrame::printViewer() {
    // A hidden viewer made once and used only to lay out the print HTML; it sits on ts2 but is
    // never shown.
    if (!htmlv33) {
        htmlv33 = new TWindowHtmlViewer(this);
        htmlv33->SetName("htmlv33");
        htmlv33->SetParent(ts2);
        setupPrintViewer(htmlv33);
        htmlv33->SetVisible(false);
    }
    return htmlv33;
}

void TViewPrivatesFrame::forgetShownObjects() {
    // Clearing the viewer tags makes pageObject return null for every page; viewers not yet
    // created are skipped.
    for (TWindowHtmlViewer* v : {htmlvwr1, htmlvwr2, htmlvwr3, htmlvwr4})
        if (v) v->SetTag(0);
}

void TViewPrivatesFrame::objectsGoing() {
    // Without its watch's content the container object itself was destroyed.
    if (!FContentWatch.content()) container = nullptr;
    // Until the next refresh the frame holds no object.
    if (FRefreshDue) return;
    // Every held object pointer is cleared at once, before any of them can be used again.
    activeCertificate = nextCertificate = keyAgreementObject = nextKeyAgreementObject = nullptr;
    forgetShownObjects();
    // The flag holds back further posts while objects go in a burst, so only one refresh is
    // queued.
    FRefreshDue = true;
    // The posted call runs after the current event. It does nothing if a refresh already ran in
    // between, because refresh clears the flag.
    PostCall(this, [this] {
        if (FRefreshDue) refresh();
    });
}

void TViewPrivatesFrame::showObjectPage(TZrX509Base* object, TTabSheet* page, bool next) {
    // A null object hides the tab; the page keeps its viewer for a later object.
    if (!object) {
        // The viewer must not keep an object that may be gone after this refresh.
        if (auto* viewer = reinterpret_cast<TWindowHtmlViewer*>(page->Tag())) viewer->SetTag(0);
        page->SetTabVisible(false);
        return;
    }
    TWindowHtmlViewer* viewer = pageViewer(page);
    // The page is bound to its viewer so that pageObject can reach the object through the two
    // tags.
    page->SetTag(reinterpret_cast<intptr_t>(viewer));
    // Pages shown with next=true say request or next certificate; others say active, or expired
    // when a certificate's checkDate() is negative.
    const char* title = "Действующий сертификат";
    if (next) {
        title = object->getClass() == zcRequest ? "Запрос на сертификат" : "Очередной сертификат";
    } else if (auto* cert = dynamic_cast<TZrX509*>(object); cert && cert->checkDate() < 0) {
        title = "Окончивший действие сертификат";
    }
    const TCString kind = object->getKindDescirption(false);
    // One phrase of the language: the kind text already names the key.
    page->SetCaption(kind.isEmpty() ? tr(title).c_str()
                                    : TCFString(tr("%s ключа%s").c_str(), tr(title).c_str(), kind.c_str()).c_str());
    page->SetTabVisible(true);
    TCString html;
    html.str().reserve(0x8000);
    object->htmlView(html, zhScreen);
    // The content is loaded before the viewer's tag is set, so the tag is only written once the
    // page shows this object.
    viewer->LoadFromString(html.toUtf16(), u"", HTMLType);
    viewer->SetTag(reinterpret_cast<intptr_t>(object));
    // The page shown last becomes active; refresh goes ts4, ts3, ts2, ts1, so the active
    // certificate's page wins when there is one. For example, with only a next certificate and a
    // key-agreement object, ts2 ends up active.
    pgc1->SetActivePage(page);
}

void TViewPrivatesFrame::refresh() {
    // Cleared first, so a refresh already posted by objectsGoing finds nothing left to do.
    FRefreshDue = false;
    TCBaseUserKeysContext* ctx = container ? container->container() : nullptr;
    activeCertificate = nextCertificate = keyAgreementObject = nextKeyAgreementObject = nullptr;
    // With no container or an empty one, the pages are hidden and no viewer keeps an object.
    if (!ctx || ctx->isEmpty()) {
        forgetShownObjects();
        pgc1->SetVisible(false);
        updateToolbar();
        return;
    }
    // Stored so that showContainer with onlyIfChanged can skip a refresh when the content's update
    // time has not moved.
    shownUpdateTime = ctx->updateTime();
    refreshLists();
    const TCString caption = captionFor(container->commonName());
    // The caption goes to the window holding the frame, unless the frame is itself that window.
    if (TCustomForm* form = ParentForm(); form && form != static_cast<TControl*>(this))
        form->SetCaption(caption.c_str());
    if (Application) Application->SetTitle(caption.c_str());
    pgc1->SetVisible(true);
    if (TCCertBuff* b = ctx->getSelfActCrtBuff()) activeCertificate = b->object();
    // The next page shows the new certificate or, when there is none, the pending request.
    if (TCCertBuff* b = ctx->getSelfNewCrtBuff()) nextCertificate = b->object();
    else if (TZrX509ReqCtx* r = ctx->getSelfReqBuff()) nextCertificate = r->request();
    keyAgreementObject = ctx->findEncodeKeyX509Object(false);
    nextKeyAgreementObject = ctx->findEncodeKeyX509Object(true);
    // When none of the four objects exists, the container's previous certificate object is shown
    // as the active one; with none of that either, the pages are hidden.
    if (!activeCertificate && !nextCertificate && !keyAgreementObject && !nextKeyAgreementObject) {
        activeCertificate = container->getPrevX509Object();
        if (!activeCertificate) {
            forgetShownObjects();
            pgc1->SetVisible(false);
            return;
        }
    }
    // Each call hides its page when its object is null.
    showObjectPage(nextKeyAgreementObject, ts4, true);
    showObjectPage(nextCertificate, ts3, true);
    showObjectPage(keyAgreementObject, ts2, false);
    showObjectPage(activeCertificate, ts1, false);
    updateToolbar();
}

void TViewPrivatesFrame::showContainer(TZrX509Csp* csp, bool onlyIfChanged) {
    // A new container gets the watch on its content; a null csp keeps the current container.
    if (csp && csp != container) {
        container = csp;
        FContentWatch.attach(csp->container());
    }
    if (!onlyIfChanged) refresh();
    else if (csp && csp->container()->updateTime() != shownUpdateTime) refresh();
    // The lists frame follows even when no refresh took place.
    if (listsFrame) listsFrame->setContent(container ? container->container() : nullptr);
}

void TViewPrivatesFrame::refreshLists() {
    if (listsFrame) listsFrame->rebuildTree();
}

bool TViewPrivatesFrame::reopen() {
    // Loads into the frame's current container object; returns false when there is none or the
    // load fails.
    if (!container) return false;
    return !isFailure(openContainer());
}

KResult TViewPrivatesFrame::openContainer() {
    KResult rc;
    {
        // The password lives only while the container loads.
        TCSecretString password;
        // The empty location string is passed as is to loadContainer together with the password.
        rc = loadContainer("", *container, &password);
        password.wipe();
    }
    // A cancelled load returns before anything is touched, so the lists frame keeps its content.
    if (rc == kOpenCancelled) return rc;
    // The tree lets go of the old content before any refresh, so none of its nodes points into
    // what the load replaced.
    if (listsFrame) listsFrame->setContent(nullptr);
    if (isFailure(rc)) {
        // A failed load leaves the container that was open as it was: the
        // frame goes on showing it (or nothing), with the commands to match.
        refresh();
        // An empty container gives the lists frame null instead of its content.
        if (listsFrame) listsFrame->setContent(container->empty() ? nullptr : container->container());
        return rc;
    }
    // When the loaded container holds a next certificate, its default new keys are activated; a
    // message appears only when the result is kNewKeysActivated.
    if (TZrX509* next = container->getSelfNewCrt()) {
        const TCString owner = next->ownerName();
        if (container->ZrX_ActivateDefaultNewKeys(true) == kNewKeysActivated)
            messageDlg(
                TCFString(tr("Очередные ключи владельца \"%s\" успешно введены в действие.").c_str(), owner.c_str()),
                mtInformation, mbSet(mbOK));
    }
    refresh();
    if (listsFrame) listsFrame->setContent(container->container());
    // isFile() == 1 marks a file container, whose password encrypts the file; anything else gets
    // the token wording.
    if (container->container()->isFile() == 1) {
        actChagePassword->SetCaption(tr("Сменить пароль контейнера").c_str());
        actChagePassword->SetHint(tr("Сменить пароль|Сменить пароль шифрования контейнера").c_str());
    } else {
        actChagePassword->SetCaption(tr("Сменить пароль токена").c_str());
        actChagePassword->SetHint(tr("Сменить пароль токена").c_str());
    }
    return rc;
}

void TViewPrivatesFrame::setListsFrame(TCtxListsViewFrame* frame) {
    // Attaching the same frame again does nothing. A null frame only drops the link, and the old
    // frame keeps the wiring it was given.
    if (frame == listsFrame) return;
    listsFrame = frame;
    if (!frame) return;
    frame->saveMI->SetAction(actExportX509);
    frame->deleteMI->SetAction(actDelete);
    // The tree's change handler is replaced so that the frame's own handling still runs and the
    // tool bar follows the selection.
    frame->tv1->OnChange = [this](TObject* s, TTreeNode* n) { listsTreeChange(s, n); };
    for (TMenuItem* mi : {frame->statusMI, frame->addEncodeMI, frame->ChangeMI, frame->ActLockMI})
        mi->SetVisible(false);
}

void TViewPrivatesFrame::listsTreeChange(TObject* Sender, TTreeNode* Node) {
    if (!listsFrame) return;
    listsFrame->tv1Change(Sender, Node);
    updateToolbar();
}

void TViewPrivatesFrame::updateActions() {
    // In tree mode Delete is shown and the Load and Save buttons are hidden; in tabs mode it is
    // the other way round.
    actDelete->SetVisible(!isTabsMode());
    btnLoad->SetVisible(isTabsMode());
    btnSave->SetVisible(isTabsMode());
    // With no current object the export caption keeps its last text.
    if (TZrX509Base* object = currentObject()) setExportCaption(object);
}

void TViewPrivatesFrame::updateToolbar() {
    updateActions();
    // Visibility has just changed, so separators that ended up next to each other are removed.
    removeDoubleSeparators(tlb1);
}

void TViewPrivatesFrame::setExportCaption(TZrX509Base* object) {
    // Anything that is not a certificate gets the request wording and picture; for example a
    // zcRequest object gives the request caption and kExportRequestImage.
    const bool certificate = object && object->getClass() == zcCertificate;
    const TCString caption = TCFString(tr("Сохранить %s").c_str(), tr(certificate ? "сертификат" : "запрос").c_str());
    actExportX509->SetCaption(caption.c_str());
    actExportX509->SetHint(TCFString(tr("%s в файл").c_str(), caption.c_str()).c_str());
    actExportX509->SetImageIndex(certificate ? kExportCertificateImage : kExportRequestImage);
}

void TViewPrivatesFrame::pgc1Change(TObject*) { updateToolbar(); }

void TViewPrivatesFrame::htmlvwr2KeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift) {
    // Ctrl+C and Ctrl+Insert copy; Sender is cast, so one handler serves any viewer it is attached
    // to.
    if (!(Shift & ssCtrl) || (Key != 'C' && Key != VK_INSERT)) return;
    if (auto* v = dynamic_cast<TWindowHtmlViewer*>(Sender)) v->CopyToClipboard();
}

// ---- saving and passwords

void TViewPrivatesFrame::actSaveUpdate(TObject*) {
    bool enabled = false;
    if (container && !container->empty()) {
        const TCBaseUserKeysContext* ctx = container->container();
        // A copy can be made from a file container or when copyToken is set, and never from
        // content that denies copying.
        enabled = (copyToken || ctx->isFile() == 1) && !ctx->copyDenied();
    }
    actSave->SetEnabled(enabled);
}

bool TViewPrivatesFrame::saveContainerAs() {
    if (!container || container->empty()) return false;
    // The location first; the new password then comes twice through the
    // new-password dialog, so that a typing slip cannot lock the copy.
    TCString location, cleanOnCommit;
    // Fills the location and the storage to clean on commit; returning false means the user backed
    // out.
    if (!promptContainer(tr("Запись контейнера").c_str(), location, nullptr, TCFlags<unsigned int>(1), nullptr, nullptr,
                         &cleanOnCommit))
        return false;
    TCSecretString password;
    // Any nonzero result means the new password was not confirmed, and nothing is written.
    if (execNewPassword(password, tr("Введите новый пароль").c_str()) != 0) return false;
    // The storage is cleaned first, and the copy is written only if that succeeds.
    KResult rc = cleanStorageAtCommit(cleanOnCommit.c_str(), password.c_str());
    if (!isFailure(rc)) rc = container->saveAs(location.c_str(), password.c_str());
    // The password is wiped on both paths before any message is shown.
    password.wipe();
    if (isFailure(rc))
        kvdShowErrorLibMessage(nullptr, rc, 0, tr("Запись контейнера в \"%s\"").c_str(), location.c_str());
    // Refreshed whatever the result, so the pages and tree match the container as it now is.
    refresh();
    if (listsFrame) listsFrame->setContent(container->container());
    return !isFailure(rc);
}

void TViewPrivatesFrame::actSaveExecute(TObject*) { saveContainerAs(); }

void TViewPrivatesFrame::actChagePasswordUpdate(TObject*) {
    // The item follows its action, so both carry the state.
    const bool enabled = container && !container->container()->isEmpty();
    actChagePassword->SetEnabled(enabled);
    actChagePassword1->SetEnabled(enabled);
}

bool TViewPrivatesFrame::changePassword() {
    // Needs a container with non-empty content, the same test actChagePasswordUpdate uses.
    if (!container || container->container()->isEmpty()) return false;
    TCSecretString password;
    if (execNewPassword(password, tr("Введите новый пароль").c_str()) != 0) return false;
    TCBaseUserKeysContext* ctx = container->container();
    const bool file = ctx->isFile() == 1;
    const TCString location = ctx->fileName();
    KResult rc;
    if (file) {
        // A change that is not written is not made: a failed save puts the
        // previous password back, so no later save writes the new one.
        const bool ownUpdate = !ctx->inUpdate();
        if (ownUpdate) ctx->beginUpdate();
        rc = ctx->changePassword(ctx->dp(), password.c_str(), 0);
        if (!isFailure(rc)) rc = ctx->save(location.c_str(), password.c_str());
        if (ownUpdate) {
            if (isFailure(rc)) ctx->cancelUpdate();
            else ctx->commitUpdate();
        }
    } else {
        // For a token the device checks and changes the password itself.
        rc = ctx->checkChangeDevPassword(location.c_str(), password.c_str());
    }
    password.wipe();
    if (isFailure(rc)) {
        kvdShowErrorMessage(nullptr, rc, 0, "%s. %s!",
                            tr(file ? "Смена пароля контейнера" : "Смена пароля токена").c_str(),
                            ZrXGetErrorText(rc).c_str());
        return false;
    }
    messageDlg(tr(file ? "Пароль контейнера сменен успешно" : "Пароль токена сменен успешно"), mtInformation,
               mbSet(mbOK));
    return true;
}

void TViewPrivatesFrame::actChagePasswordExecute(TObject*) { changePassword(); }

// ---- objects to files

void TViewPrivatesFrame::actExportX509Update(TObject*) {
    // Print is enabled here too, from the same test.
    const bool any = currentObject() != nullptr;
    actExportX509->SetEnabled(any);
    PrintAction->SetEnabled(any);
}

void TViewPrivatesFrame::saveCurrentObject() {
    TZrX509Base* object = currentObject();
    if (!object) return;
    // Only certificates and requests are saved; an object of any other class does nothing.
    if (object->getClass() == zcCertificate) saveCertificateFile(*static_cast<TZrX509*>(object));
    else if (object->getClass() == zcRequest) saveRequestFile(*static_cast<TZrX509Req*>(object));
}

void TViewPrivatesFrame::actExportX509Execute(TObject*) { saveCurrentObject(); }

void TViewPrivatesFrame::actToReqUpdate(TObject*) {
    TZrX509Base* object = currentObject();
    actToReq->SetEnabled(object && object->getClass() == zcCertificate);
}

bool TViewPrivatesFrame::certificateToRequest() {
    TZrX509Base* object = currentObject();
    if (!object || object->getClass() != zcCertificate) return false;
    const auto& cert = *static_cast<TZrX509*>(object);
    // Signed with the certificate's own key when the container holds it. A
    // held key the token refuses to sign with (its PIN changed by another
    // program, the token gone) makes no request: an unsigned one in its place
    // would be reported as made.
    zrx::crypto::PkeyPtr key;
    KResult rc = 0;
    if (TCPrivateEVPKey* held = container ? container->container()->findPrivateKeyOf(cert) : nullptr) {
        // The default reason in case signingKey returns no key without setting one.
        KResult why = zrx::container::kErrNoSigningKey;
        key = container->container()->signingKey(held, &why);
        if (!key) rc = why;
    }
    TZrX509Req req;
    // The field list is passed unchanged; key is null when the container holds no private key for
    // the certificate.
    if (!isFailure(rc)) rc = req.fromExistX509(cert, "zorenUID;zorenProfileID", nullptr, key.get());
    if (isFailure(rc)) {
        kvdShowErrorLibMessage(nullptr, rc, 0, "%s", tr("Формирование PKCS#10-запроса").c_str());
        return false;
    }
    // The request is shown for confirmation first; any result other than mrOk stops before the
    // file dialog.
    if (viewObjectWithOwner(&req, true, tr("Формирование").c_str()) != mrOk) return false;
    if (!saveRequestFile(req)) return false;
    const TCString text =
        TCFString(tr("На основе действующего сертификата ключей владельца \"%s\" сформирован PKCS#10-запрос для "
                     "последующей перерегистрации")
                      .c_str(),
                  req.ownerName().c_str());
    // The same text is written to the log and shown to the user.
    KV_HLogFmtText(1, "%s", text.c_str());
    messageDlg(text, mtInformation, mbSet(mbOK));
    return true;
}

void TViewPrivatesFrame::actToReqExecute(TObject*) { certificateToRequest(); }

// ---- registering certificates

void TViewPrivatesFrame::actImportSelfCertificateUpdate(TObject*) {
    actImportSelfCertificate->SetEnabled(container && !container->empty());
}

void TViewPrivatesFrame::actAddCertUpdate(TObject*) { actAddCert->SetEnabled(container && !container->empty()); }

bool TViewPrivatesFrame::receiveCertificate() {
    if (!container || container->empty()) return false;
    TCSortedStringList ids;
    // The identifiers of the container's private keys limit which certificates may be registered;
    // the argument 3 is passed unchanged.
    container->container()->getPrivatesKeysIDList(ids, 3);
    const TCString title =
        TCFString(tr("Загрузка сертификата ключей владельца \"%s\"").c_str(), container->commonName().c_str());
    return registerFromFile(title.c_str(), &ids);
}

void TViewPrivatesFrame::actImportSelfCertificateExecute(TObject*) { receiveCertificate(); }

void TViewPrivatesFrame::actAddCertExecute(TObject*) {
    // No key identifiers means any certificate or chain is accepted.
    registerFromFile(tr("Регистрация сертификата из файла").c_str(), nullptr);
}

bool TViewPrivatesFrame::registerFromFile(const char* title, const TCStringList* keyIds) {
    // More than one key identifier makes chain files the default in the filter and the dialog.
    const bool chains = keyIds && keyIds->count() > 1;
    const TCString filter = tr(chains ? "Файлы цепочек сертификатов (*.p7b)|*.p7b|Файлы сертификатов (*.crt)|*.crt|"
                                        "Файлы сертификатов (*.cer)|*.cer|Все файлы|*.*"
                                      : "Файлы сертификатов(crt)|*.crt|Файлы цепочек сертификатов(p7b)|*.p7b|"
                                        "Файлы сертификатов(cer)|*.cer|Все файлы|*.*");
    TCString name;
    if (!openFileDialog(name, title, filter.c_str(), chains ? "p7b" : "crt")) return false;
    // The chosen file's extension decides the path: ".p7b" in any case is read as a chain,
    // anything else as a single certificate, whatever filter was selected.
    if (lowerExtension(name.c_str()) == ".p7b") return registerChainFile(name.c_str(), keyIds);
    return registerCertificateFile(name.c_str(), keyIds);
}

bool TViewPrivatesFrame::registerCertificateFile(const char* fileName, const TCStringList* keyIds) {
    TZrX509 cert;
    // The box adds the reason: a file that cannot be read, or one that
    // holds no certificate.
    if (const KResult rc = cert.readFile(fileName); isFailure(rc)) {
        showLoadFailure(TCFString(tr("Ошибка загрузки сертификата ключей из файла \"%s\"").c_str(), fileName), rc);
        return false;
    }
    if (viewObjectWithOwner(&cert, true, tr("Регистрация").c_str()) != mrOk) return false;
    // A certificate for none of the container's keys is refused before any chain is built.
    if (keyIds && keyIds->find(cert.getKeyIDStr(), true) < 0) {
        messageDlg(tr("Загруженный сертификат не соответствует ни одному личному ключу, хранящемуся в контейнере!"),
                   mtError, mbSet(mbOK));
        return false;
    }
    TCXCertsChain chain;
    // The issuers are collected first, and registerChain then verifies them and writes them all.
    if (!buildChain(cert, chain)) return false;
    return registerChain(chain);
}

bool TViewPrivatesFrame::registerChainFile(const char* fileName, const TCStringList* keyIds) {
    TCXCertsChain chain;
    if (const KResult rc = chain.readP7(fileName); isFailure(rc)) {
        showLoadFailure(TCFString(tr("Ошибка загрузки цепочки сертификатов ключей из файла \"%s\"").c_str(), fileName),
                        rc);
        return false;
    }
    // The chain is shown in a dialog, and declining it stops the registration.
    if (!execCertsChainDialog(&chain, true)) return false;
    if (keyIds && !chain.containsAnyCert(*keyIds)) {
        messageDlg(tr("Загруженная цепочка не содержит ни одного сертификата, который бы соответствовал личным "
                      "ключам, хранящимся в контейнере!"),
                   mtError, mbSet(mbOK));
        return false;
    }
    return registerChain(chain);
}

// Climbs from the certificate to its issuers for at most kMaxChainDepth steps. For example, a
// certificate whose authority key ID is X, not yet in the chain, looks for X among the container's
// certificates and otherwise asks the user for a file; the issuer is added and the climb stops
// when it is a root CA.
bool TViewPrivatesFrame::buildChain(const TZrX509& cert, TCXCertsChain& chain) {
    int index = chain.add(cert, 1);
    if (index < 0) return false;
    for (int depth = 0; depth < kMaxChainDepth; ++depth) {
        TZrX509* current = chain.at(index);
        const TCASN1OctetString issuerId = current->getAuthKeyID();
        // A certificate that names itself as its issuer ends the chain: it is
        // as far up as the chain can go.
        if (issuerId.isEmpty() || issuerId == current->keyID() || current->isSelfSigned()) return true;
        // An issuer already in the chain (certificates certifying each other) ends it too.
        if (chain.byKeyID(issuerId)) return true;
        TZrX509* stored = container ? container->container()->findCert(issuerId) : nullptr;
        TZrX509 loaded;
        if (!stored) {
            // Declining the issuer file abandons the whole chain.
            if (!loadIssuerCertificate(this, loaded, *current)) return false;
            stored = &loaded;
        }
        const int before = chain.count();
        index = chain.add(*stored, 1);
        if (index < 0) return false;
        // A count that did not grow means add placed nothing new, so climbing further would repeat
        // the same step.
        if (stored->isRootCA() || chain.count() == before) return true;
    }
    return true;
}

bool TViewPrivatesFrame::loadIssuerCertificate(TComponent*, TZrX509& issuer, const TZrX509& cert) {
    // Asks again after every issuer file that does not verify the certificate, and only declining
    // the file dialog ends the loop without an issuer. The component argument is not used.
    for (;;) {
        const TCString title =
            TCFString(tr("Загрузка сертификата издателя для ключей \"%s\"").c_str(), cert.ownerName().c_str());
        if (!loadCertificateFile(title.c_str(), issuer, true)) return false;
        const KResult rc = cert.verify(issuer);
        if (!isFailure(rc)) return true;
        const TZrX509Name* name = issuer.getSubject();
        const TCString text =
            TCFString(tr("Проверка сертификата ключей владельца \"%s\", издатель: \"%s\".%s!").c_str(),
                      cert.ownerName().c_str(), name ? name->text().c_str() : "", KRTL_GetTextMessage(rc).c_str());
        messageBox(nullptr, text.c_str(), tr("Ошибка").c_str(), 16);
    }
}

bool TViewPrivatesFrame::registerChain(TCXCertsChain& chain) {
    // The result is reset here and set again on every later exit except the empty-container one.
    FLastRegisterResult = 0;
    int pos = 1;
    // On failure, verify sets pos to the position of the certificate that failed, which the
    // message then names.
    KResult rc = chain.verify(&pos);
    if (isFailure(rc)) {
        FLastRegisterResult = rc;
        kvdShowErrorLibMessage(nullptr, rc, 0, tr("Проверка %d-го сертификата цепочки").c_str(), pos);
        return false;
    }
    if (!container || container->empty()) return false;
    // The grabber collects what is logged from here on; it is shown only when something was
    // stored.
    TCLogGrabber grabber;
    TCBaseUserKeysContext* ctx = container->container();
    container->beginUpdate();
    int added = 0;
    for (int i = 0; i < chain.count(); ++i) {
        TZrX509* cert = chain.at(i);
        // A certificate already stored with the same key ID and the same authority key ID is
        // skipped, so registering a chain twice adds nothing.
        if (TZrX509* stored = ctx->findCert(cert->keyID()); stored && stored->getAuthKeyID() == cert->getAuthKeyID())
            continue;
        if (!container->addCertificate(cert, true)) {
            KRTL_ShowErrorMessage(nullptr, uint32_t(-1), 0, "%s", tr("Регистрация сертификата в контейнере").c_str());
            // Nothing of this registration stays, and the update is over.
            ctx->cancelUpdate();
            FLastRegisterResult = zrx::container::kErrInvalidArg;
            return false;
        }
        // Said, so the result window lists what the registration stored.
        KV_HLogFmtText(0, tr("Сертификат владельца \"%s\", ID:%s, записан в контейнер").c_str(),
                       cert->ownerName().c_str(), cert->getKeyIDStr().c_str());
        ++added;
    }
    // Writes everything added in this update.
    rc = container->endUpdate(false);
    if (isFailure(rc)) {
        // The update is not left open: the content goes back to what was written.
        if (ctx->inUpdate()) ctx->cancelUpdate();
    } else if (added > 0) {
        // Refreshed only after a successful write that stored something, since nothing on screen
        // changes otherwise.
        refresh();
    }
    if (isFailure(rc)) {
        kvdShowErrorLibMessage(nullptr, rc, 0, "%s", tr("Сохранение контейнера личных ключей").c_str());
    } else if (added > 0) {
        grabber.stop(false);
        showLogGrabber(&grabber, kLogGrabInformation);
    } else {
        // Nothing new stored is reported as an error and turned into kNothingRegistered, so
        // callers get false.
        KRTL_ShowErrorMessage(nullptr, uint32_t(-1), 0, "%s",
                              tr("Загруженный сертификат не соответствует ни одному очередному ключу!").c_str());
        rc = kNothingRegistered;
    }
    FLastRegisterResult = rc;
    return !isFailure(rc);
}

// ---- deleting, HTML and printing

void TViewPrivatesFrame::actDeleteUpdate(TObject*) {
    // Deletion is only offered in tree mode, and only for what the lists frame says it can delete.
    actDelete->SetEnabled(listsFrame && listsFrame->treePageActive && listsFrame->canDeleteSelected());
}

void TViewPrivatesFrame::actDeleteExecute(TObject*) {
    // The pages are rebuilt only after a successful deletion.
    if (listsFrame && listsFrame->deleteSelected()) refresh();
}

void TViewPrivatesFrame::SaveHTMLActionUpdate(TObject*) {
    const bool any = currentObject() != nullptr;
    SaveHTMLAction->SetEnabled(any);
    PrintAction->SetEnabled(any);
}

bool TViewPrivatesFrame::saveHtml() {
    TZrX509Base* object = currentObject();
    if (!object) return false;
    // A failed write shows the reason and opens the save dialog again; cancelling the dialog
    // returns false.
    for (;;) {
        if (!askHtmlFileToSave(dlgSave1, object->ownerName())) return false;
        TCString html;
        // The print layout (zhPrint) is written to the file, not the screen layout the pages show.
        object->htmlView(html, zhPrint);
        const String name = dlgSave1->FileName();
        // writeWholeFile returns 0 on success; any other value is the error code whose text
        // rtlTextError gives.
        const int rc = writeWholeFile(name.c_str(), html.c_str(), html.length());
        if (rc == 0) return true;
        // Said with the system's reason, never skipped: the user asked for this file.
        messageDlg(TCFString(tr("Ошибка записи в файл \"%s\": %s!").c_str(), name.c_str(), rtlTextError(rc).c_str()),
                   mtError, mbSet(mbOK));
    }
}

void TViewPrivatesFrame::SaveHTMLActionExecute(TObject*) { saveHtml(); }

void TViewPrivatesFrame::PrintActionUpdate(TObject*) {
    const bool any = currentObject() != nullptr;
    PrintAction->SetEnabled(any);
}

bool TViewPrivatesFrame::print() {
    TZrX509Base* object = currentObject();
    if (!object) return false;
    TCString html;
    object->htmlView(html, zhPrint);
    TWindowHtmlViewer* printer = printViewer();
    // The print layout is loaded into the hidden viewer before the dialog opens, so the chosen
    // pages come from it.
    printer->LoadFromString(html.toUtf16(), u"", HTMLType);
    // The range is reset to all pages on every print, not kept from the last one.
    PrintDialog->PrintRange = prAllPages;
    if (!PrintDialog->Execute()) return false;
    return printChosenPages(printer, PrintDialog);
}

void TViewPrivatesFrame::PrintActionExecute(TObject*) { print(); }

void TViewPrivatesFrame::actCloseExecute(TObject*) {
    // Closes the window that holds the frame, never the frame on its own.
    if (TCustomForm* form = ParentForm(); form && form != static_cast<TControl*>(this)) form->Close();
}

// Loads into the current container; the result is ignored because openContainer has already
// informed the user.
void TViewPrivatesFrame::actLoadExecute(TObject*) { reopen(); }
