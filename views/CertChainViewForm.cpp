/*
 * Shows a certificate chain in one window: a list with a row for each certificate in the chain, a
 * tree of the selected certificate's signer path, and an HTML page for that certificate with a
 * hidden print copy beside it. The constructor builds its parts in a fixed order: actions, then
 * menus and bars that use those actions, then views that use the menus' pop-ups and the image
 * lists, then stores, and only then fills the window from the chain. Choosing a list row fills
 * both the tree and the page. Choosing a tree node changes only the page. Loading a file or adding
 * a certificate replaces the chain's content, so the rows that point into it are cleared first.
 * viewCertsChain and execCertsChainDialog show the form modally, and setMode picks the read-only,
 * editing or confirm commands.
 */
#include "views/CertChainViewForm.h"

#include <algorithm>

#include "dialogs/AppServices.h"
#include "dialogs/MessageView.h"
#include "dialogs/AboutBox.h"
#include "components/CAdvancedListView.h"
#include "components/CCompStorage.h"
#include "components/FormsTranslation.h"
#include "components/ObjectTree.h"
#include "components/ResImageList.h"
#include "components/ResImageStrips.h"
#include "platform/runtime/Messages.h"
#include "platform/runtime/FileFailure.h"
#include "platform/runtime/Utf16.h"
#include "platform/runtime/TimeUtils.h"
#include "platform/runtime/ResultCodes.h"
#include "platform/runtime/Translation.h"
#include "views/HtmlViewSetup.h"
#include "dialogs/FileDialogs.h"
#include "views/ObjectFiles.h"
#include "platform/framework/ColorContrast.h"
#include "views/ReadableColors.h"

namespace {
// Used only by fillCertList for the issuer column: the entry of the issuer's name with this id, or
// an empty cell where the certificate has no issuer.
constexpr int kIssuerSerialNid = 105;  // serialNumber of a name

// Every failure in this window is reported through this: an error icon and an OK button only.
void errorBox(const TCString& text) { messageDlg(text, mtError, mbSet(mbOK)); }

// Returns the font it was given, so that one call can set the font and also hand it to
// SetBodyFont.
TFont* fontOf(TFont* f, const char* name, TColor color) {
    f->SetName(name);
    f->SetColor(color);
    return f;
}
}  // namespace

// The first matching bit wins, in the order CA, OCSP, TSP, CMP, VPN server, VPN client. Flags with
// both zfCA and zfOCSP read "CA", and flags with none of these read "-".
const char* certificateTypeText(uint32_t f) {
    if (f & zfCA) return "CA";
    if (f & zfOCSP) return "OCSP";
    if (f & zfTimeStamping) return "TSP";
    if (f & zfCMP) return "CMP";
    if (f & zfVpnServer) return "VPN Server";
    if (f & (zfVpnClient | zfTlsClient)) return "VPN Client";
    return "-";
}

// The order decides the picture. zfStart wins over every other bit. OCSP, CMP and time-stamping
// certificates get -1 (no picture) even when zfSignature is also set, because that test comes
// before the signature test. For example, zfOCSP|zfSignature gives -1. Both the list and the tree
// use this.
int certificateImageIndex(uint32_t f) {
    if (f & zfStart) return kPagePreviousKeysImage;
    if (f & zfCA) return kPageStampImage;
    if (f & (zfEmail | zfTlsClient)) return kPageKeysImage;
    if (f & zfKeyAgreement) return kPageKeyAgreementImage;
    if (f & (zfOCSP | zfCMP | zfTimeStamping)) return -1;
    if (f & zfSignature) return kPageSignatureImage;
    return -1;
}

// A selected row always gets the fixed selection pair, whatever its kind. Otherwise only
// certificates that agree keys but do not sign get a background. The text colour is then chosen in
// this order: expired status, OCSP, CMP, time-stamping, and last the fixed-background text where a
// background was set. Any colour left equal to clNone is skipped by the draw handler.
TChainRowColors chainRowColors(uint32_t f, uint32_t status, bool selected) {
    TChainRowColors c;
    if (selected) {
        c.background = kFixedSelectionBackground;
        c.text = kTextOnFixedBackground;
        return c;
    }
    if ((f & zfKeyAgreement) && !(f & zfSignature)) c.background = kKeyAgreementBackground;
    if (status == zsExpired) c.text = 0x000080;
    else if (f & zfOCSP) c.text = 0x800000;
    else if (f & zfCMP) c.text = 0x008000;
    else if (f & zfTimeStamping) c.text = 0x808000;
    else if (c.background != clNone) c.text = kTextOnFixedBackground;
    return c;
}

// Walks from cert up through findSigner, and the result starts with cert. For example, A signed by
// B, with B self-signed, gives [A, B]. The walk stops at a missing signer, at a self-signed
// certificate, or at a certificate already on the path, so a signing loop ends the walk instead of
// repeating.
std::vector<TZrX509*> chainSignerPath(const TCXCertsChain& chain, TZrX509* cert) {
    std::vector<TZrX509*> path;
    for (TZrX509* current = cert; current;) {
        if (std::find(path.begin(), path.end(), current) != path.end()) break;
        path.push_back(current);
        // A second bound besides the repeat check: the walk ends once the path holds one more
        // certificate than the chain's count.
        if (int(path.size()) > chain.count()) break;
        TZrX509* signer = chain.findSigner(*current);
        if (!signer || signer == current) break;
        current = signer;
    }
    return path;
}

IMPLEMENT_CLASS(TChainViewForm, TForm) {}

// Buttons join tlb1 in the order of the calls. A null action makes a separator in place of a
// button.
TToolButton* TChainViewForm::addToolButton(TAction* action) {
    auto* b = new TToolButton(this);
    b->SetParent(tlb1);
    if (action) b->SetAction(action);
    else b->SetStyle(tbsSeparator);
    return b;
}

TChainViewForm::TChainViewForm(TComponent* AOwner, TCXCertsChain* chain) : TForm(AOwner) {
    SetName("ChainViewForm");
    SetCaption("Цепочка сертификатов");
    SetPosition(poMainFormCenter);
    SetClientWidth(900);
    SetClientHeight(560);

    // This order is needed. createMenus and createBars use the actions made by createActions.
    // createViews uses ilCerts from createBars and pmList, pmTree and pm2 from createMenus.
    createActions();
    createMenus();
    createBars();
    createViews();
    createStores();

    // The viewer has its colours from createViews: the first certificate is
    // laid out in them.
    setChain(chain);
}

// The commands with their short-cuts, handlers and enabling rules.
void TChainViewForm::createActions() {
    actlst1 = new TActionList(this);
    actlst1->SetName("actlst1");
    // Wires an enabling handler only where one is given, and sets a short-cut only where it is
    // non-zero. Actions without an update handler stay as they were made.
    auto addAction = [this](const char* name, const char* caption, const char* hint, int shortCut,
                            void (TChainViewForm::*execute)(TObject*), void (TChainViewForm::*update)(TObject*)) {
        TNotifyEvent onUpdate;
        if (update) onUpdate = [this, update](TObject* s) { (this->*update)(s); };
        TAction* a = makeAction(
            actlst1, name, caption, hint, [this, execute](TObject* s) { (this->*execute)(s); }, std::move(onUpdate));
        if (shortCut) a->SetShortCut(shortCut);
        return a;
    };
    using F = TChainViewForm;
    // Enter confirms and Escape cancels. In read-only and editing modes actCancel is renamed to
    // close the window.
    actOk = addAction("actOk", "Продолжить", "Продолжить|Продолжить текущую операцию", VK_RETURN, &F::actOkExecute,
                      &F::actOkUpdate);
    actCancel = addAction("actCancel", "Отменить", "Отменить текущую операцию|Отменить текущую операцию", VK_ESCAPE,
                          &F::actCancelExecute, nullptr);
    actLoad = addAction("actLoad", "Загрузить цепочку", "Загрузить цепочку|Загрузить цепочку сертификатов",
                        ShortCut('O', ssCtrl), &F::actLoadExecute, nullptr);
    actAdd = addAction("actAdd", "Добавить посертификатно",
                       "Добавить посертификатно|Добавить в цепочку сертификаты по очереди", VK_INSERT,
                       &F::actAddExecute, &F::actAddUpdate);
    actSave = addAction("actSave", "Сохранить цепочку", "Сохранить цепочку|Сохранить цепочку в файл",
                        ShortCut('S', ssCtrl), &F::actSaveExecute, &F::actSaveUpdate);
    actSaveCrt =
        addAction("actSaveCrt", "Сохранить сертификат", "Сохранить сертификат|Сохранить текущий сертификат в файл", 0,
                  &F::actSaveCrtExecute, &F::actSaveCrtUpdate);
    actPrint = addAction("actPrint", "Печатать", "Печатать|Печатать информацию о текущем сертификате", 0,
                         &F::actPrintExecute, &F::actPrintUpdate);
    actSaveHTML = addAction("actSaveHTML", "Сохранить в HTML",
                            "Сохранить в HTML|Сохранить информацию о текущем сертификате в HTML-файл", 0,
                            &F::actSaveHTMLExecute, &F::actSaveHTMLUpdate);
    actVerify = addAction("actVerify", "Проверить", "Проверить|Проверить цепочку сертификатов", 0, &F::actVerifyExecute,
                          &F::actVerifyUpdate);
}

// The main menu and the pop-up menus over the commands.
void TChainViewForm::createMenus() {
    mm1 = new TMainMenu(this);
    mm1->SetName("mm1");
    // Each call adds one more top-level menu to the menu bar, in call order.
    auto submenu = [this](const char* name, const char* caption) {
        auto* mi = new TMenuItem(this);
        mi->SetName(name);
        mi->SetCaption(caption);
        mm1->Items()->Add(mi);
        return mi;
    };
    addActionItems(
        this, submenu("mniActions", "Действия"),
        {actLoad, actSave, nullptr, actAdd, nullptr, actSaveCrt, nullptr, actVerify, nullptr, actOk, actCancel});
    addActionItems(this, submenu("mniView", "Просмотр"), {actSaveHTML, nullptr, actPrint});
    TMenuItem* help = submenu("mniHelp", "Справка");
    // The about item is not an action, so it is wired with its own click handler.
    auto* about = new TMenuItem(this);
    about->SetName("mniN32");
    about->SetCaption("О программе");
    about->OnClick = [this](TObject* s) { mniN32Click(s); };
    help->Add(about);
    SetMenu(mm1);

    pmTree = new TPopupMenu(this);
    pmTree->SetName("pmTree");
    addActionItems(this, pmTree->Items(), {actSaveCrt, nullptr, actVerify});
    pm2 = new TPopupMenu(this);
    pm2->SetName("pm2");
    addActionItems(this, pm2->Items(), {actSaveCrt, actSaveHTML, actPrint});
    pmList = new TPopupMenu(this);
    pmList->SetName("pmList");
    addActionItems(this, pmList->Items(), {actLoad, nullptr, actSave, nullptr, actAdd});
}

// The picture lists, the tool bar and the status bar.
void TChainViewForm::createBars() {
    ilToolBar = new TResImageList(this);
    ilToolBar->SetName("ilToolBar");
    ilToolBar->LoadFromResource("BMP_RootCaMainToolBar");
    ilToolBarHot = new TResImageList(this);
    ilToolBarHot->SetName("ilToolBarHot");
    ilToolBarHot->LoadFromResource("BMP_RootCaMainToolBar");
    ilCerts = new TResImageList(this);
    ilCerts->SetName("ilCerts");
    ilCerts->LoadFromResource("BMP_RootCaMainPageControl");

    tlb1 = new TToolBar(this);
    tlb1->SetName("tlb1");
    tlb1->SetParent(this);
    tlb1->SetAlign(alTop);
    tlb1->SetShowCaptions(true);
    tlb1->SetButtonWidth(120);
    tlb1->SetImages(ilToolBar);
    // The commands' pictures in the main tool-bar strip.
    actOk->SetImageIndex(kBarOkImage);
    actCancel->SetImageIndex(kBarExitImage);
    actLoad->SetImageIndex(kBarOpenImage);
    actSave->SetImageIndex(kBarSaveImage);
    actSaveCrt->SetImageIndex(kBarExportCertificateImage);
    actPrint->SetImageIndex(kBarPrintImage);
    actVerify->SetImageIndex(kBarCheckImage);
    // The nulls are cast so that the braced list has a single element type, TAction*. Each of them
    // becomes a separator button.
    for (TAction* a : {actOk, actCancel, static_cast<TAction*>(nullptr), actLoad, actSave, actSaveCrt,
                       static_cast<TAction*>(nullptr), actPrint, static_cast<TAction*>(nullptr), actVerify})
        addToolButton(a);

    stat1 = new TStatusBar(this);
    stat1->SetName("stat1");
    stat1->SetParent(this);
    stat1->SetAlign(alBottom);
    stat1->SetAutoHint(true);
}

// The panels with the certificate list, the tree and the HTML views.
void TChainViewForm::createViews() {
    pnlClient = new TPanel(this);
    pnlClient->SetName("pnlClient");
    pnlClient->SetParent(this);
    pnlClient->SetAlign(alClient);
    pnlClient->SetBevelOuter(bvNone);
    pnlClient->SetCaption("");

    pnl2 = new TPanel(this);
    pnl2->SetName("pnl2");
    pnl2->SetParent(pnlClient);
    pnl2->SetAlign(alLeft);
    pnl2->SetWidth(420);
    pnl2->SetBevelOuter(bvNone);
    pnl2->SetCaption("");

    lbl1 = new TLabel(this);
    lbl1->SetName("lbl1");
    lbl1->SetParent(pnl2);
    lbl1->SetAlign(alTop);
    lbl1->SetCaption("Цепочка сертификатов ключа владельца");
    lbl1->SetShowAccelChar(false);  // it comes to carry an owner's name
    lbl1->SetWordWrap(true);        // and may be longer than the panel is wide

    lv1 = new TCAdvancedListView(this);
    lv1->SetName("lv1");
    lv1->SetParent(pnl2);
    lv1->SetAlign(alTop);
    lv1->SetHeight(220);
    lv1->SetViewStyle(vsReport);
    lv1->SetGridLines(true);
    lv1->SetRowSelect(true);
    lv1->SetReadOnly(true);
    lv1->SetHideSelection(false);
    lv1->SetSortType(stText);
    lv1->SetSmallImages(ilCerts);
    lv1->SetPopupMenu(pmList);
    // The column order matches fillCertList: the row caption fills the first column, and its five
    // sub-items fill the rest in this order.
    const std::pair<const char*, int> columns[] = {{"Владелец", 250},          {"Сер. № издателя", 140},
                                                   {"Сер. № сертфиката", 260}, {"Тип", 40},
                                                   {"Действует с", 110},       {"Действует по", 110}};
    for (const auto& [caption, width] : columns) {
        TListColumn* c = lv1->Columns()->Add();
        c->SetCaption(caption);
        c->SetWidth(width);
    }
    TCTablePrinter* printer = lv1->TablePrinter();
    printer->SetTopMargin(20);
    printer->SetBottomMargin(20);
    printer->SetLeftMargin(25);
    printer->SetRightMargin(20);
    TTblExportsSettings* exports = lv1->ExportsSettings();
    exports->SetHeaderColor(clNavy);
    fontOf(exports->HeaderFont(), "MS Shell Dlg 2", clWhite);
    exports->SetBodyColor(clWhite);
    TFont body;
    exports->SetBodyFont(fontOf(&body, "MS Shell Dlg 2", clBlack));
    fontOf(exports->TitleFont(), "Times New Roman", clBlue);
    // Row selection drives both the tree and the page, and row drawing takes its colours from
    // chainRowColors.
    lv1->OnSelectItem = [this](TObject* s, TListItem* i, bool sel) { lv1SelectItem(s, i, sel); };
    lv1->OnAdvancedCustomDrawItem = [this](TObject* s, TListItem* i, TCustomDrawState st, TCustomDrawStage sg,
                                           bool& dd) { lv1AdvancedCustomDrawItem(s, i, st, sg, dd); };

    splTree = new TSplitter(this);
    splTree->SetName("splTree");
    splTree->SetParent(pnl2);
    splTree->SetAlign(alTop);
    splTree->SetHeight(3);  // a bar between the list and the tree, which takes the rest

    // The generic lambdas pass the tree's change and draw events straight on to this form's
    // handlers.
    tv1 = makeObjectTree(
        this, pnl2, "tv1", alClient, ilCerts, pmTree, [this](auto&&... a) { tv1Change(a...); },
        [this](auto&&... a) { tv1AdvancedCustomDrawItem(a...); });

    splViewer = new TSplitter(this);
    splViewer->SetName("splViewer");
    splViewer->SetParent(pnlClient);
    splViewer->SetAlign(alLeft);

    // The visible page. showCertificate loads the screen form (0) of the selected certificate into
    // it.
    htmlvwrLite1 = new TWindowHtmlViewer(this);
    htmlvwrLite1->SetName("htmlvwrLite1");
    htmlvwrLite1->SetParent(pnlClient);
    htmlvwrLite1->SetAlign(alClient);
    setupHtmlViewer(htmlvwrLite1);
    htmlvwrLite1->SetPopupMenu(pm2);
    // Never shown. It holds the print form (1) of the same certificate, and actPrintExecute prints
    // from it.
    htmlv33 = new TWindowHtmlViewer(this);
    htmlv33->SetName("htmlv33");
    htmlv33->SetParent(pnlClient);
    setupPrintViewer(htmlv33);
    htmlv33->SetVisible(false);
}

// The print and save dialogs, the stored layout and the form translator.
void TChainViewForm::createStores() {
    dlgPrint1 = makePagePrintDialog(this, "dlgPrint1");
    dlgSave1 = makeHtmlSaveDialog(this, "dlgSave1");

    // Keeps the left panel's width and the list's height under this key between sessions.
    cmpstrg1 = new TCCompStorage(this);
    cmpstrg1->SetName("cmpstrg1");
    cmpstrg1->SetRegKey("Software\\Zoren\\ZI509");
    cmpstrg1->SetValueName("%FORMNAME%");
    cmpstrg1->GetStoredProps()->Add("pnl2.Width");
    cmpstrg1->GetStoredProps()->Add("lv1.Height");
    frmtrnsltr1 = new TCFormTranslator(this);
    frmtrnsltr1->SetName("frmtrnsltr1");
    frmtrnsltr1->SetDefLanguageID(1);
    frmtrnsltr1->SetPropsToChange("Caption,Hint,Items");
}

TChainViewForm::~TChainViewForm() = default;

// The first certificate is selected against the current rows before they are rebuilt, so
// fillCertList keeps it. Where the rows do not hold it yet (at construction, or after a caller has
// cleared them), the lookup finds nothing and fillCertList falls back to getFirst by itself.
void TChainViewForm::setChain(TCXCertsChain* chain) {
    FChain = chain;
    if (FChain)
        if (TZrX509* first = FChain->getFirst()) selectObjectRow(first);
    fillCertList();
}

// Each row's data is the certificate pointer that fillCertList stored in it.
TZrX509* TChainViewForm::selectedCertificate() const {
    TListItem* item = lv1->Selected();
    return item ? static_cast<TZrX509*>(item->Data()) : nullptr;
}

void TChainViewForm::fillCertList() {
    // The row to select afterwards. The previous selection is kept if the chain still holds it;
    // otherwise getFirst is used, and then the first entry.
    TZrX509* keep = selectedCertificate();
    if (keep && (!FChain || FChain->indexOf(keep) < 0)) keep = nullptr;
    if (!keep && FChain) keep = FChain->getFirst();
    if (!keep && FChain && !FChain->isEmpty()) keep = FChain->at(0);

    lv1->Items()->BeginUpdate();
    lv1->Items()->Clear();
    if (FChain) {
        for (int i = 0; i < FChain->count(); ++i) {
            TZrX509* cert = FChain->at(i);
            // The status is computed again on every fill, so the draw handler's expired colour
            // matches the time of the fill.
            cert->setStatus(cert->computeStatus());
            const uint32_t flags = cert->keyFlags();
            TListItem* item = lv1->Items()->Add();
            item->SetCaption(zrxVisibleText(cert->ownerName().view()).c_str());
            const TZrX509Name* issuer = cert->getIssuer();
            item->SubItems()->Add(issuer ? issuer->getEntryByNid(kIssuerSerialNid).c_str() : "");
            item->SubItems()->Add(cert->getSerialStr().c_str());
            item->SubItems()->Add(certificateTypeText(flags));
            item->SubItems()->Add(dateTimeStr(cert->getNotBefore_time(), true).c_str());
            item->SubItems()->Add(dateTimeStr(cert->getNotAfter_time(), true).c_str());
            item->SetImageIndex(certificateImageIndex(flags));
            item->SetData(cert);
        }
    }
    lv1->Items()->EndUpdate();
    // With no rows there is no selection event, so the tree is emptied here.
    if (!FChain || FChain->isEmpty()) {
        tv1->Items()->Clear();
        return;
    }
    // Selecting the row fills the tree and the page, through the event or directly.
    selectObjectRow(keep);
}

// A linear search by the stored pointer. A null certificate finds no row.
TListItem* TChainViewForm::findObjectRow(const TZrX509* cert) const {
    for (int i = 0; cert && i < lv1->Items()->Count(); ++i)
        if (lv1->Items()->Item(i)->Data() == cert) return lv1->Items()->Item(i);
    return nullptr;
}

void TChainViewForm::selectObjectRow(TZrX509* cert) {
    TListItem* item = findObjectRow(cert);
    if (!item) return;
    if (lv1->Selected() == item) {
        // Already selected: the selection event will not come again.
        fillChainTree(cert);
        showCertificate(cert);
    } else {
        // The selection event that follows calls lv1SelectItem, which fills the tree and the page.
        lv1->SetSelected(item);
    }
    // Focus and scrolling follow, so that the chosen row is the one in view.
    lv1->SetItemFocused(item);
    item->MakeVisible(false);
}

void TChainViewForm::lv1SelectItem(TObject*, TListItem* Item, bool Selected) {
    // Deselection events are ignored, so the tree and the page keep the last selected certificate.
    if (!Selected || !Item) return;
    auto* cert = static_cast<TZrX509*>(Item->Data());
    fillChainTree(cert);
    showCertificate(cert);
}

// Only the page changes. The tree's shape and the list's selection stay as they are.
void TChainViewForm::tv1Change(TObject*, TTreeNode* Node) {
    if (Node && Node->Data()) showCertificate(static_cast<TZrX509*>(Node->Data()));
}

void TChainViewForm::fillChainTree(TZrX509* cert) {
    tv1->Items()->BeginUpdate();
    tv1->Items()->Clear();
    if (cert && FChain) {
        // The label wraps at the panel's width and grows to its lines.
        lbl1->SetWidth(pnl2->ClientWidth());
        lbl1->SetCaption(("  " + zrnTranslateString("Цепочка сертификатов ключей владельца \"") +
                          zrxVisibleText(cert->ownerName().view()) + "\"")
                             .c_str());
        TTreeNode* parent = nullptr;
        TTreeNode* first = nullptr;
        // Each signer becomes a child of the one before it, so the tree is one nested line. A path
        // [A, B, C] gives A > B > C. The root shows the owner's name, and deeper nodes show
        // shortText.
        for (TZrX509* c : chainSignerPath(*FChain, cert)) {
            const TCString text = parent ? c->shortText() : zrxVisibleText(c->ownerName().view());
            TTreeNode* node = tv1->Items()->AddChildObject(parent, text.c_str(), c);
            const int image = certificateImageIndex(c->keyFlags());
            node->SetImageIndex(image);
            node->SetSelectedIndex(image);
            if (!first) first = node;
            parent = node;
        }
        // Expands every level, so the whole path shows at once.
        if (first) first->Expand(true);
    }
    tv1->Items()->EndUpdate();
}

// Both forms are rendered on every selection, so the page and the print copy always show the same
// certificate. The screen page also goes into FHistory, which actSaveHTMLExecute writes out.
void TChainViewForm::showCertificate(TZrX509* cert) {
    if (!cert) return;
    TCString html;
    cert->htmlView(html, 0);
    htmlvwrLite1->LoadFromString(html.toUtf16(), u"", HTMLType);
    FHistory.add(html);
    // The print copy is rendered into an emptied text, so it holds the print form alone.
    html.clear();
    cert->htmlView(html, 1);
    htmlv33->LoadFromString(html.toUtf16(), u"", HTMLType);
}

void TChainViewForm::setChainFileName(const char* name) {
    // A null name is kept as empty, and the caption then shows empty quotes.
    FChainFileName = name ? name : "";
    SetCaption((zrnTranslateString("Цепочка сертификатов") + " \"" + FChainFileName.c_str() + "\"").c_str());
}

bool TChainViewForm::loadChainFile(const char* name) {
    if (!FChain) return false;
    // Read into a copy, so that a file that does not read leaves the chain as it was.
    TCXCertsChain loaded;
    if (isFailure(loaded.readP7(name))) {
        errorBox(TCFString(zrnTranslateString("Ошибка чтения цепочки из файла \"%s\"!").c_str(), name) +
                 lastFileFailureLine());
        return false;
    }
    // The rows point into the chain: they go before its certificates do.
    lv1->Items()->Clear();
    tv1->Items()->Clear();
    *FChain = std::move(loaded);
    setChainFileName(name);
    setChain(FChain);
    return true;
}

bool TChainViewForm::saveChainFile(const char* name) {
    // A missing chain is reported in the same way as a failed write.
    if (!FChain || isFailure(FChain->writeP7(name, false))) {
        errorBox(TCFString(zrnTranslateString("Ошибка записи цепочки в файл \"%s\"!").c_str(), name) +
                 lastFileFailureLine());
        return false;
    }
    setChainFileName(name);
    return true;
}

bool TChainViewForm::saveChainAs() {
    // The dialog starts from the current file name. Cancelling returns false without a message.
    TCString name(FChainFileName.c_str());
    if (!saveFileDialog(name, zrnTranslateString("Сохранение цепочки сертификатов").c_str(),
                        zrnTranslateString("Файлы цепочек(*.p7b)|*.p7b|Все файлы|*.*").c_str(), "p7b"))
        return false;
    return saveChainFile(name.c_str());
}

bool TChainViewForm::verifyCertificate(TZrX509* cert) {
    if (!cert || !FChain) return false;
    // On success this says so. On failure it names the owner and the reason given by verifyCert.
    const KResult r = FChain->verifyCert(*cert, nullptr, nullptr);
    if (!isFailure(r)) {
        messageDlg(
            TCFString(zrnTranslateString("Цепочка сертификатов ключей владельца \"%s\" проверена успешно.").c_str(),
                      cert->ownerName().c_str()),
            mtInformation, mbSet(mbOK));
        return true;
    }
    errorBox(TCFString(zrnTranslateString("Проверка цепочки сертификата ключей владельца \"%s\"!\n %s!").c_str(),
                       cert->ownerName().c_str(), KRTL_GetTextMessage(r).c_str()));
    return false;
}

bool TChainViewForm::verifyChain() {
    if (!FChain) return false;
    // Passed to verify, and the failure message prints its value as the position of the failing
    // certificate.
    int pos = 1;
    const KResult r = FChain->verify(&pos, nullptr, nullptr);
    if (!isFailure(r)) return true;
    errorBox(TCFString(zrnTranslateString("Проверка %d-того сертификата цепочки !\n %s!").c_str(), pos,
                       KRTL_GetTextMessage(r).c_str()));
    return false;
}

void TChainViewForm::actOkExecute(TObject*) {
    // mrOk is set first and taken back when the check fails, so the modal dialog closes only on a
    // chain that passes verifyChain.
    SetModalResult(mrOk);
    if (!verifyChain()) SetModalResult(mrNone);
}

// OK is offered only while the chain holds at least one certificate.
void TChainViewForm::actOkUpdate(TObject*) { actOk->SetEnabled(FChain && FChain->count() > 0); }

void TChainViewForm::actCancelExecute(TObject*) { SetModalResult(mrCancel); }

void TChainViewForm::actLoadExecute(TObject*) {
    // Cancelling the dialog does nothing, and loadChainFile reports any read failure itself.
    TCString name(FChainFileName.c_str());
    if (!openFileDialog(
            name, zrnTranslateString("Загрузка цепочки сертификатов").c_str(),
            zrnTranslateString("Файлы цепочек(*.p7b)|*.p7b|PEM-файлы цепочек(*.pem)|*.pem|Все файлы|*.*").c_str(),
            "p7b"))
        return;
    loadChainFile(name.c_str());
}

// Offered only while the chain is empty (actAddUpdate). It loads a single certificate file, and a
// cancelled or failed load leaves everything as it was.
void TChainViewForm::actAddExecute(TObject*) {
    if (!FChain) return;
    TZrX509 cert;
    if (!loadCertificateFile(zrnTranslateString("Загрузка первого сертификата цепочки").c_str(), cert, true)) return;
    // The rows point into the chain, so they are cleared before load changes its content.
    lv1->Items()->Clear();
    tv1->Items()->Clear();
    FChain->load(cert, nullptr, nullptr);
    // The chain built from the certificate is shown at once.
    setChain(FChain);
}

void TChainViewForm::actAddUpdate(TObject*) { actAdd->SetEnabled(FChain && FChain->isEmpty()); }

void TChainViewForm::actSaveExecute(TObject*) { saveChainAs(); }

void TChainViewForm::actSaveUpdate(TObject*) { actSave->SetEnabled(FChain && !FChain->isEmpty()); }

void TChainViewForm::actSaveCrtExecute(TObject*) {
    // Saves only the certificate of the selected row, and does nothing without one.
    if (TZrX509* cert = selectedCertificate()) saveCertificateFile(*cert);
}

void TChainViewForm::actSaveCrtUpdate(TObject*) { actSaveCrt->SetEnabled(lv1->Selected() != nullptr); }

void TChainViewForm::actPrintExecute(TObject*) {
    // The range is reset to all pages on every call, whatever was chosen the last time.
    dlgPrint1->PrintRange = prAllPages;
    if (!dlgPrint1->Execute()) return;
    // Prints the hidden print copy, which belongs to the last certificate shown.
    printChosenPages(htmlv33, dlgPrint1);
}

void TChainViewForm::actPrintUpdate(TObject*) { actPrint->SetEnabled(lv1->Selected() != nullptr); }

void TChainViewForm::actSaveHTMLExecute(TObject*) {
    // The loop repeats until a write succeeds (code 0) or the dialog is cancelled. The suggested
    // name is the selected owner's, or empty.
    for (;;) {
        const TZrX509* cert = selectedCertificate();
        if (!askHtmlFileToSave(dlgSave1, cert ? cert->ownerName() : TCString())) return;
        const String name = dlgSave1->FileName();
        const int rc = FHistory.writeToFile(name.c_str());
        if (rc == 0) return;
        // A failed write is said with the system's reason, and the dialog is offered again.
        errorBox(TCFString(zrnTranslateString("Ошибка записи в файл \"%s\": %s!").c_str(), name.c_str(),
                           rtlTextError(rc).c_str()));
    }
}

void TChainViewForm::actSaveHTMLUpdate(TObject*) { actSaveHTML->SetEnabled(lv1->Selected() != nullptr); }

void TChainViewForm::actVerifyExecute(TObject*) {
    if (TZrX509* cert = selectedCertificate()) verifyCertificate(cert);
}

void TChainViewForm::actVerifyUpdate(TObject*) { actVerify->SetEnabled(lv1->Selected() != nullptr); }

void TChainViewForm::lv1AdvancedCustomDrawItem(TObject*, TListItem* Item, TCustomDrawState State,
                                               TCustomDrawStage Stage, bool&) {
    // Colours are set only before painting, and only for rows that carry a certificate. Other rows
    // keep the list's own colours.
    if (Stage != cdPrePaint || !Item || !Item->Data()) return;
    const auto* cert = static_cast<const TZrX509*>(Item->Data());
    const TChainRowColors c = chainRowColors(cert->keyFlags(), cert->status(), (State & cdsSelected) != 0);
    if (c.background != clNone) lv1->Canvas()->Brush()->SetColor(c.background);
    // The kind colours are dark: on a dark style's rows they are lightened.
    if (c.text != clNone)
        lv1->Canvas()->Font()->SetColor(
            ReadableTextColor(c.text, c.background != clNone ? c.background : lv1->Color()));
}

void TChainViewForm::tv1AdvancedCustomDrawItem(TObject*, TTreeNode*, TCustomDrawState State, TCustomDrawStage Stage,
                                               bool&, bool&) {
    // A selected node in a tree that does not have focus gets the fixed selection colours, so the
    // path's selection stays marked.
    if (Stage == cdPrePaint && (State & cdsSelected) && !tv1->Focused()) {
        tv1->Canvas()->Brush()->SetColor(kFixedSelectionBackground);
        tv1->Canvas()->Font()->SetColor(kTextOnFixedBackground);
    }
}

void TChainViewForm::mniN32Click(TObject*) { showProgramAboutBox(); }

// Read-only shows neither OK nor the editing commands, and renames Cancel to close. Confirm mode
// (not read-only) shows OK and keeps the Cancel caption. Editing shows load, add, save and
// save-certificate, hides OK, and renames Cancel. Read-only together with confirm acts as
// read-only.
void TChainViewForm::setMode(bool readOnly, bool confirm) {
    const bool editing = !readOnly && !confirm;
    actOk->SetVisible(!readOnly && confirm);
    for (TAction* a : {actLoad, actAdd, actSave, actSaveCrt}) a->SetVisible(editing);
    if (readOnly || editing) {
        actCancel->SetCaption(zrnTranslateString("Закрыть").c_str());
        actCancel->SetHint(zrnTranslateString("Закрыть окно").c_str());
    }
    // Hiding buttons can leave separators side by side, so they are merged here.
    removeDoubleSeparators(tlb1);
    // Updates the enabled states at once for the new mode.
    actlst1->UpdateActions();
}

// Opens the window read-only and returns the modal result that ShowModalAndFree gives.
int viewCertsChain(TCXCertsChain* chain) {
    auto* form = CreateComponent<TChainViewForm>(Application, chain);
    return ShowModalAndFree(form, [&] { form->setMode(true, false); });
}

// True only for mrOk. In confirm mode that needs the chain to pass verifyChain.
bool execCertsChainDialog(TCXCertsChain* chain, bool confirm) {
    auto* form = CreateComponent<TChainViewForm>(Application, chain);
    return ShowModalAndFree(form, [&] { form->setMode(false, confirm); }) == mrOk;
}
