/*
 * Shows a keys container's content as a tree of public keys (certificates, requests), private keys
 * (active, next, previous) and storage keys, next to an HTML viewer of the selected node, and
 * deletes entries on request. rebuildTree fills the tree from the content's lists through
 * addListItems, with an object pointer in each node's data. tv1Change renders the selected object,
 * and objectsGoing empties node data and posts a rebuild when content objects are about to change.
 * deleteNode sends a deletion to deleteObject, deleteStorageKey or deletePrivateKey by the node's
 * branch. Each confirms, changes the content inside a ContentChange so a failed write is rolled
 * back, and then reports the outcome.
 */
#include "app/containers/CtxListsViewFrame.h"

#include "dialogs/MessageView.h"
#include "components/CCompStorage.h"
#include "components/FormsTranslation.h"
#include "components/ObjectTree.h"
#include "components/ResImageList.h"
#include "platform/core/keys/KeysList.h"
#include "platform/core/keys/PrivateEVPKey.h"
#include "platform/core/keys/UserKeysContext.h"
#include "platform/core/x509/ZrXErrors.h"
#include "platform/framework/PostedCalls.h"
#include "platform/runtime/MarkupEscape.h"
#include "platform/runtime/ResultCodes.h"
#include "platform/runtime/Translation.h"
#include "platform/runtime/Utf16.h"
#include "platform/x509api/ZrX509Csp.h"
#include "views/HtmlViewSetup.h"

namespace {
// Depth of the nodes that stand for one object: a root such as "Открытые ключи" is level 0, a
// branch such as "Сертификаты" level 1, its entries level 2. Storage keys sit at level 1, because
// their branch is itself a root.
constexpr int kItemLevel = 2;

// The source text is converted from UTF-8 to UTF-16 before it is translated.
std::u16string trW(const char* source) { return zrnTranslateStringW(zrx_utf8::toUtf16(source)); }

// The text a key is shown with: its identifier (hex), "@" first for a start-up key.
TCString keyNodeText(const TCSBaseBuff* key) {
    const TCString id = key->getKeyIDStr();
    // deletePrivateKey strips this "@" again before parsing the identifier, so the two must keep
    // the same prefix.
    return key->checkFlags(kfStartup) ? TCString("@") + id : id;
}

// The key a storage-key node stands for.
TCSBaseBuff* storageKeyOf(TTreeNode* node) { return static_cast<TCSBaseBuff*>(node->Data()); }

// Returns the dialog's modal result. Callers compare it with mrYes, and deleteObject also treats
// any answer other than mrYes or mrNo as a cancel.
int confirm(const TCString& text) { return messageDlg(text, mtConfirmation, mbSet(mbYes) | mbSet(mbNo)); }
void inform(const TCString& text) { messageDlg(text, mtInformation, mbSet(mbOK)); }
void fail(const TCString& text) { messageDlg(text, mtError, mbSet(mbOK)); }

// After a write that took private keys out of the content: true when their
// objects are gone from its device. Otherwise the user learns which key
// stayed on the token and what to do, and is never told it was removed.
bool keysGoneFromDevice(const TCBaseUserKeysContext& content) {
    // Each key record still on the device gets its own error box, naming the key's identifier, the
    // device and the error text.
    for (const zrx::container::KeyRecord& k : content.keysLeftOnDevice())
        fail(TCFString(tr("Личный ключ ID:%s удален из контейнера, но остался на токене \"%s\". %s! Ключ на токене "
                          "по-прежнему действует: удалите его средствами администрирования токена или "
                          "инициализируйте токен заново (будут удалены все ключи токена).")
                           .c_str(),
                       zrx::crypto::hexOf(k.id).c_str(), content.deviceText().c_str(),
                       ZrXGetErrorText(content.keysLeftCode()).c_str()));
    // False means the write succeeded but keys remain on the token, so callers suppress their
    // success message.
    return content.keysLeftOnDevice().empty();
}

// One change of the content as a whole: undone unless committed, so that a
// failed write never leaves the content holding a deletion the user was
// told had failed. Inside an update begun by someone else it does nothing.
class ContentChange {
public:
    // The object owns the update only when there is a content that is not already inside one. A
    // nested change leaves beginning and ending the update to the outer owner.
    explicit ContentChange(TCBaseUserKeysContext* c) : c_(c), own_(c && !c->inUpdate()) {
        if (own_) c_->beginUpdate();
    }
    ~ContentChange() {
        // The update is cancelled only when commit was not called (commit clears own_) and it is
        // still open.
        if (own_ && c_->inUpdate()) c_->cancelUpdate();
    }
    void commit() {
        if (own_) c_->commitUpdate();
        // After a commit the destructor does nothing, and a second commit is a no-op.
        own_ = false;
    }
    // Copies are forbidden so that two objects can never both cancel or commit the same update.
    ContentChange(const ContentChange&) = delete;
    ContentChange& operator=(const ContentChange&) = delete;

private:
    TCBaseUserKeysContext* c_;
    bool own_;
};
}  // namespace

IMPLEMENT_CLASS(TCtxListsViewFrame, TFrame) {}

// Builds every component in code: the image list, the popup menu, the tree, the splitter, a panel
// holding the HTML viewer, and a storage for the tree's width. A given CSP's container is shown at
// once.
TCtxListsViewFrame::TCtxListsViewFrame(TComponent* AOwner, TZrX509Csp* csp) : TFrame(AOwner) {
    SetName("CtxListsViewFrame");
    rsmglstPage = new TResImageList(this);
    rsmglstPage->SetName("rsmglstPage");
    rsmglstPage->SetPixelFormat(pf4bit);
    rsmglstPage->LoadFromResource("BMP_RootCaMainPageControl");

    pm1 = new TPopupMenu(this);
    pm1->SetName("pm1");
    // A null name is used for the "-" separators, which stay unnamed.
    auto item = [this](const char* name, const char* caption) {
        auto* mi = new TMenuItem(this);
        if (name) mi->SetName(name);
        mi->SetCaption(caption);
        pm1->Items()->Add(mi);
        return mi;
    };
    // The captions here are plain English; the items are only created and named in this file.
    saveMI = item("saveMI", "Save");
    item(nullptr, "-");
    statusMI = item("statusMI", "Status");
    item(nullptr, "-");
    deleteMI = item("deleteMI", "Delete");
    item(nullptr, "-");
    ChangeMI = item("ChangeMI", "Change");
    addEncodeMI = item("addEncodeMI", "Add Encode");
    ActLockMI = item("ActLockMI", "ActLock");

    // The tree is aligned left and uses the page images and pm1. Its change and custom-draw events
    // go to tv1Change and tv1AdvancedCustomDrawItem.
    tv1 = makeObjectTree(
        this, this, "tv1", alLeft, rsmglstPage, pm1, [this](auto&&... a) { tv1Change(a...); },
        [this](auto&&... a) { tv1AdvancedCustomDrawItem(a...); });
    tv1->SetWidth(295);
    tv1->SetIndent(19);
    tv1->SetRightClickSelect(true);
    tv1->SetHideSelection(false);

    // Created after the tree, so that, with both aligned left, the splitter lies on the tree's
    // right edge. The panel then fills the rest.
    spl1 = new TSplitter(this);
    spl1->SetName("spl1");
    spl1->SetParent(this);
    spl1->SetAlign(alLeft);

    pnl1 = new TPanel(this);
    pnl1->SetName("pnl1");
    pnl1->SetParent(this);
    pnl1->SetAlign(alClient);
    pnl1->SetBevelOuter(bvNone);
    pnl1->SetCaption("");

    htmlvwr1 = new TWindowHtmlViewer(this);
    htmlvwr1->SetName("htmlvwr1");
    htmlvwr1->SetParent(pnl1);
    htmlvwr1->SetAlign(alClient);
    setupHtmlViewer(htmlvwr1);

    cmpstrg1 = new TCCompStorage(this);
    cmpstrg1->SetName("cmpstrg1");
    // Only the tree's width is kept, under a value named after the form.
    cmpstrg1->SetRegKey("Software\\Zoren\\ZI509");
    cmpstrg1->SetValueName("%FORMNAME%");
    cmpstrg1->GetStoredProps()->Add("tv1.Width");

    // setContent also builds the tree, so the frame starts populated.
    if (csp) setContent(csp->container());
}

// Storing only after a restore keeps a frame never placed on a form from overwriting the saved
// width with its default.
TCtxListsViewFrame::~TCtxListsViewFrame() {
    // The frame is no form: its storage hears of no closing, so it stores here.
    if (FStateRestored) cmpstrg1->store();
}

// The restore runs once, on the first form assignment; later assignments return early.
void TCtxListsViewFrame::FormAssigned(TCustomForm*) {
    if (FStateRestored) return;
    FStateRestored = true;
    cmpstrg1->restore();
}

// ---- texts

std::u16string TCtxListsViewFrame::noObjectText() {
    return trW("<center><font color=\"maroon\"><b>Отсутствует связанный PKI-объект</b></font></center>");
}

std::u16string TCtxListsViewFrame::selectPromptText() {
    return trW("<center><font color=\"green\"><b>Для просмотра выделите требуемый объект</b></font></center>");
}

std::u16string TCtxListsViewFrame::storageKeyText(const TCString& id, size_t lengthBytes) {
    // "%%" becomes a single "%" once TCFString formats the text.
    const TCString format = tr(
        "<br><table width=25%%><tr><td><b>ID ключа:</b></td><td><font color=navy>%s</font></td></tr><tr><td><b>Длина:"
        "</b></td><td><font color=navy>%d бит</font></td></tr></table>");
    // The identifier is escaped for the markup. The length is given in bytes and shown in bits,
    // e.g. 32 bytes shows as "256 бит".
    return TCFString(format.c_str(), escapeMarkup(id.str()).c_str(), int(lengthBytes * 8)).toUtf16();
}

// ---- the tree

void TCtxListsViewFrame::setContent(TCBaseUserKeysContext* c) {
    // The watch is attached first, so that objectsGoing can later tell whether the content itself
    // was destroyed.
    FContentWatch.attach(c);
    content = c;
    rebuildTree();
}

void TCtxListsViewFrame::objectsGoing() {
    // Without its watch's content the content itself was destroyed.
    if (!FContentWatch.content()) content = nullptr;
    // Until the tree is built again no node holds an object.
    if (FRebuildDue) return;
    selectedObject = nullptr;
    // Painting, hints and commands read node data while a modal step of the
    // change waits: the nodes keep their texts and hold no object.
    TTreeNodes* items = tv1->Items();
    for (int i = 0; i < items->Count(); ++i) items->Item(i)->SetData(nullptr);
    // The flag makes repeated calls before the posted rebuild do nothing more.
    FRebuildDue = true;
    PostCall(this, [this] {
        // rebuildTree clears the flag, so if another path already rebuilt the tree, the posted
        // call does not rebuild it twice.
        if (FRebuildDue) rebuildTree();
    });
}

void TCtxListsViewFrame::addListItems(TTreeNode* parent, const TCSBaseKeysList& list, int image) {
    switch (list.getType()) {
    case kltActiveKeys:
    case kltNextKeys:
    case kltPrevEncodeKeys:
        // The node's data is the key's related certificate or request, not the key, and is null
        // when there is none.
        for (int i = 0; i < list.count(); ++i) {
            TCPrivateEVPKey* key = list.asPrivateKey(i);
            if (!key) continue;
            TTreeNode* n = tv1->Items()->AddChildObject(parent, keyNodeText(key).c_str(), relatedObject(key));
            // The picture records whether the key is a key-agreement key; deletePrivateKey reads
            // it back to find the key.
            const int picture = key->checkFlags(kfKeyAgreementKey) ? kKeyAgreementKeyImage : kSignatureKeyImage;
            n->SetImageIndex(picture);
            n->SetSelectedIndex(picture);
        }
        break;
    case kltRequests:
    case kltCertificates:
        parent->SetSelectedIndex(image);
        for (int i = 0; i < list.count(); ++i) {
            TZrX509Base* object =
                list.getType() == kltCertificates ? static_cast<TZrX509Base*>(list.asX509(i)) : list.asTZrX509Req(i);
            if (!object) continue;
            const TCSBaseBuff* entry = list.at(i);
            // A start-up entry shows as "@owner"; any other shows as "owner (key ID)".
            const TCString text = entry->checkFlags(kfStartup) ? TCString("@") + object->ownerName()
                                                               : TCFString("%s (%s)", object->ownerName().c_str(),
                                                                           object->getKeyIDStr().c_str());
            TTreeNode* n = tv1->Items()->AddChildObject(parent, text.c_str(), object);
            n->SetImageIndex(image);
            n->SetSelectedIndex(image);
        }
        break;
    case kltStorageKeys:
        // Here the node data is the key buffer itself, not a PKI object. Code that casts node data
        // to TZrX509Base must therefore exclude these level-1 nodes.
        for (int i = 0; i < list.count(); ++i)
            if (TCSBaseBuff* key = list.asGOSTKey(i))
                tv1->Items()->AddChildObject(parent, keyNodeText(key).c_str(), key);
        break;
    default: break;
    }
}

void TCtxListsViewFrame::rebuildTree() {
    // Clearing the items destroys every node, so all branch pointers are reset. Each stays null
    // when its list is empty.
    FRebuildDue = false;
    certificatesNode = requestsNode = activeKeysNode = newKeysNode = previousKeysNode = storageKeysNode = nullptr;
    selectedObject = nullptr;
    TTreeNodes* items = tv1->Items();
    items->BeginUpdate();
    items->Clear();
    // Without content the tree stays empty and the viewer says no object is linked.
    if (!content) {
        items->EndUpdate();
        htmlvwr1->LoadFromString(noObjectText(), u"", HTMLType);
        return;
    }
    auto branch = [&](TTreeNode* parent, const char* text, int image) {
        TTreeNode* n = items->AddChild(parent, tr(text).c_str());
        n->SetImageIndex(image);
        n->SetSelectedIndex(image);
        return n;
    };
    // Both root nodes are always created, even when all their lists are empty.
    TTreeNode* publicRoot = branch(nullptr, "Открытые ключи", -1);
    if (!content->ctx_CertificatesList.isEmpty()) {
        certificatesNode = branch(publicRoot, "Сертификаты", kCertificatesImage);
        addListItems(certificatesNode, content->ctx_CertificatesList, kCertificatesImage);
    }
    if (!content->ctx_RequestsList.isEmpty()) {
        requestsNode = branch(publicRoot, "Запросы", kRequestsImage);
        addListItems(requestsNode, content->ctx_RequestsList, kRequestsImage);
        requestsNode->Expand(false);
    }
    publicRoot->Expand(false);

    TTreeNode* privateRoot = branch(nullptr, "Личные ключи", -1);
    // Each entry points at the member that will hold its branch node, so the loop fills
    // activeKeysNode, newKeysNode and previousKeysNode.
    struct Branch {
        TTreeNode** node;
        const char* text;
        int image;
        const TCSBaseKeysList& list;
    } branches[] = {
        {&activeKeysNode, "Действующие", kActiveKeysImage, content->ctx_ActKeysList},
        {&newKeysNode, "Очередные", kNewKeysImage, content->ctx_NewKeysList},
        {&previousKeysNode, "Предыдущие", kPreviousKeysImage, content->ctx_PrevEncodeKeysList},
    };
    for (const Branch& b : branches) {
        if (b.list.isEmpty()) continue;
        *b.node = branch(privateRoot, b.text, b.image);
        addListItems(*b.node, b.list, b.image);
        (*b.node)->Expand(false);
    }
    if (!content->ctx_StorageKeysList.isEmpty()) {
        // A root with no parent, so its keys are level 1. deleteNode and tv1Change recognise them
        // by their parent, not by level.
        storageKeysNode = branch(nullptr, "Ключи хранения", -1);
        addListItems(storageKeysNode, content->ctx_StorageKeysList, -1);
        storageKeysNode->Expand(false);
    }
    privateRoot->Expand(false);
    items->EndUpdate();
    htmlvwr1->LoadFromString(selectPromptText(), u"", HTMLType);
}

void TCtxListsViewFrame::tv1Change(TObject*, TTreeNode* Node) {
    selectedObject = nullptr;
    if (!Node) return;
    // Level-2 nodes hold a PKI object, or null for a private key with no related object.
    if (Node->Level() >= kItemLevel) {
        if (Node->Data()) {
            selectedObject = static_cast<TZrX509Base*>(Node->Data());
            TCString html;
            selectedObject->htmlView(html, zhScreen);
            htmlvwr1->LoadFromString(html.toUtf16(), u"", HTMLType);
        } else {
            htmlvwr1->LoadFromString(noObjectText(), u"", HTMLType);
        }
        return;
    }
    // For a storage key the length comes only from a symmetric key; any other key shows 0 bits.
    // The node text, with any "@", is shown as the identifier.
    if (Node->Data() && storageKeysNode && Node->Parent() == storageKeysNode) {
        const TCSBaseBuff* key = storageKeyOf(Node);
        const auto* symmetric = dynamic_cast<const TCSymmetricKey*>(key);
        htmlvwr1->LoadFromString(storageKeyText(Node->Text().c_str(), symmetric ? symmetric->length() : 0), u"",
                                 HTMLType);
        return;
    }
    // Root and branch nodes carry no data and bring back the selection prompt.
    if (!Node->Data()) htmlvwr1->LoadFromString(selectPromptText(), u"", HTMLType);
}

TColor TCtxListsViewFrame::nodeBackground(TTreeNode* node, bool selected, bool focused) const {
    if (!node) return clNone;
    // A focused selection keeps the default colours. An unfocused one gets a fixed background, so
    // the selection stays visible with HideSelection off.
    if (selected) return focused ? clNone : kFixedSelectionBackground;
    if (!node->Data() || node->Level() < kItemLevel) return clNone;
    // Key-agreement-only objects stand out (storage keys are no such object).
    const uint32_t flags = static_cast<const TZrX509Base*>(node->Data())->keyFlags();
    if ((flags & kfKeyAgreement) && !(flags & kfSignature)) return kKeyAgreementBackground;
    return clNone;
}

void TCtxListsViewFrame::tv1AdvancedCustomDrawItem(TObject*, TTreeNode* Node, TCustomDrawState State,
                                                   TCustomDrawStage Stage, bool&, bool&) {
    // Only the pre-paint stage is coloured; clNone leaves the node's default drawing.
    if (Stage != cdPrePaint || !Node) return;
    const bool selected = (State & cdsSelected) != 0;
    const TColor background = nodeBackground(Node, selected, tv1->Focused());
    if (background == clNone) return;
    tv1->Canvas()->Brush()->SetColor(background);
    // Not the style's text colour: a dark style's is light, like the background.
    tv1->Canvas()->Font()->SetColor(kTextOnFixedBackground);
}

// Null when there is no content or no key.
TZrX509Base* TCtxListsViewFrame::relatedObject(const TCPrivateEVPKey* key) const {
    return content && key ? content->findRelatedPKIObject(key) : nullptr;
}

void TCtxListsViewFrame::updateChangeKeyAction(TAction* action) {
    if (!action) return;
    TTreeNode* n = tv1->Selected();
    // The action is visible only for nodes under "Действующие" and hidden for everything else.
    if (n && activeKeysNode && n->Parent() == activeKeysNode) {
        action->SetVisible(true);
        // Only a key with its certificate can be changed; one that holds a
        // request alone still waits for its certificate.
        const auto* object = static_cast<const TZrX509Base*>(n->Data());
        action->SetEnabled(object && object->getClass() == zcCertificate);
        action->SetCaption(tr("Сменить ключ").c_str());
        action->SetHint(tr("Сменить ключ|Выполнить смену выбранного личного ключа").c_str());
    } else {
        action->SetVisible(false);
    }
}

// ---- deleting

bool TCtxListsViewFrame::canDeleteSelected() const {
    // Entries at level 2 and storage keys at level 1 can be deleted; roots and branches cannot.
    TTreeNode* n = tv1->Selected();
    if (!n) return false;
    return n->Level() == kItemLevel || (storageKeysNode && n->Parent() == storageKeysNode);
}

bool TCtxListsViewFrame::deleteSelected() {
    TTreeNode* n = tv1->Selected();
    if (!n) return false;
    // The tree is rebuilt whatever the outcome, since a deletion may have removed nodes or content
    // objects.
    const bool done = deleteNode(n);
    rebuildTree();
    return done;
}

bool TCtxListsViewFrame::deleteNode(TTreeNode* node) {
    if (!node || !content) return false;
    // Storage keys are checked first, because their level 1 would fail the level test below.
    if (storageKeysNode && node->Parent() == storageKeysNode)
        return deleteStorageKey(node, content->ctx_StorageKeysList);
    if (node->Level() != kItemLevel) return false;
    TTreeNode* parent = node->Parent();
    if (parent && (parent == certificatesNode || parent == requestsNode)) return deleteObject(node);
    if (parent && parent == activeKeysNode) return deletePrivateKey(node, content->ctx_ActKeysList);
    if (parent && parent == newKeysNode) return deletePrivateKey(node, content->ctx_NewKeysList);
    if (parent && parent == previousKeysNode) return deletePrivateKey(node, content->ctx_PrevEncodeKeysList);
    return false;
}

// Finds another node with the same data, i.e. a certificate or request that is also shown as the
// related object of a private key. This is a linear search over all nodes.
TTreeNode* TCtxListsViewFrame::findTwinNode(TTreeNode* node) const {
    if (!node || !node->Data()) return nullptr;
    TTreeNodes* items = tv1->Items();
    for (int i = 0; i < items->Count(); ++i) {
        TTreeNode* other = items->Item(i);
        if (other != node && other->Data() == node->Data()) return other;
    }
    return nullptr;
}

bool TCtxListsViewFrame::deleteObject(TTreeNode* node) {
    auto* object = static_cast<TZrX509Base*>(node->Data());
    if (!object || !content) return false;
    const int objClass = object->getClass();
    const TCString owner = object->ownerName();
    if (confirm(TCFString(tr("Подтвердите удаление %s ключей владельца \"%s\".").c_str(), object->gi_caption().c_str(),
                          owner.c_str())) != mrYes)
        return false;
    const TCString noun = tr(objClass == zcCertificate ? "сертификатом" : "запросом на сертификат");
    bool withKeys = false;
    // The question about linked private keys is asked only when such a twin node exists; otherwise
    // only the object is deleted.
    if (findTwinNode(node)) {
        const int answer = confirm(TCFString(
            tr("Удалить личные ключи, связанные с  %s ключей владельца \"%s\"?").c_str(), noun.c_str(), owner.c_str()));
        // Escape or the close box is no answer: the deletion ends here.
        if (answer != mrYes && answer != mrNo) return false;
        withKeys = answer == mrYes;
    }
    // The identifier is copied before the content changes, because the deletion may destroy the
    // object.
    const TCIdentifier id(object->keyID());
    selectedObject = nullptr;
    KResult rc;
    {
        ContentChange change(content);
        if (withKeys) rc = content->deleteAllKeyData(id);
        else if (objClass == zcCertificate) rc = content->deleteCertificate(id);
        else rc = content->deleteRequest(id, false);
        // The content is written only if the deletion succeeded, and committed only if the write
        // succeeded. Otherwise ContentChange cancels both when the block ends.
        if (!isFailure(rc)) rc = content->update();
        if (!isFailure(rc)) change.commit();
    }
    // The object may be gone now: only the copied texts are used below.
    if (isFailure(rc)) {
        fail(TCFString(tr("Удаление %s ключей владельца \"%s\". %s!").c_str(), getZrXGI_caption(objClass).c_str(),
                       owner.c_str(), ZrXGetErrorText(rc).c_str()));
        // The content was rolled back, so the tree is rebuilt to show the object again.
        rebuildTree();
        return false;
    }
    // When keys remain on the token, the errors have already been shown and the success message is
    // skipped. The result is still true, because the content was written.
    if (!keysGoneFromDevice(*content)) return true;
    const TCString head =
        TCFString(tr("%s, владелец - \"%s\", ").c_str(), getZrXCaption(objClass, false).c_str(), owner.c_str());
    inform(head + tr(withKeys ? "и связанные с ним личные ключи успешно удалены из контейнера."
                              : "успешно удален из контейнера."));
    return true;
}

bool TCtxListsViewFrame::deleteStorageKey(TTreeNode* node, TCSBaseKeysList& list) {
    TCSBaseBuff* key = storageKeyOf(node);
    if (!key || !content) return false;
    // The node text, with the "@" of a start-up key if present, serves as the identifier in every
    // message.
    const TCString id = node->Text().c_str();
    TCCspBase* csp = content->getCSP();
    // The owner name comes from the CSP when the content has one, else from the content itself.
    const TCString owner = csp ? csp->commonName() : content->commonName();
    if (confirm(TCFString(tr("Подтвердите удаление ключа хранения,ID:%s, владельца \"%s\".").c_str(), id.c_str(),
                          owner.c_str())) != mrYes)
        return false;
    KResult rc;
    {
        ContentChange change(content);
        list.remove(key);
        content->setModified(true);
        selectedObject = nullptr;
        node->Delete();
        // A storage branch left without keys is removed as well, and its pointer cleared.
        if (storageKeysNode && !storageKeysNode->HasChildren()) {
            storageKeysNode->Delete();
            storageKeysNode = nullptr;
        }
        rc = content->update();
        if (!isFailure(rc)) change.commit();
    }
    if (isFailure(rc)) {
        // The key is back in the content: the tree shows it again.
        rebuildTree();
        fail(TCFString(tr("Удаление ключа хранения владельца \"%s\", ID:%s. %s!").c_str(), owner.c_str(), id.c_str(),
                       ZrXGetErrorText(rc).c_str()));
        return false;
    }
    inform(TCFString(tr("Ключ хранения владельца \"%s\",ID:%s, успешно удален из контейнера.").c_str(), owner.c_str(),
                     id.c_str()));
    return true;
}

TCPrivateEVPKey* TCtxListsViewFrame::findPrivateKey(const char* idText, const TCSBaseKeysList& list,
                                                    bool keyAgreement) const {
    TCIdentifier id;
    // A text that does not parse as an identifier finds no key.
    if (isFailure(id.parse(idText))) return nullptr;
    // Both the identifier and the key-agreement flag must match, so a signature key and a
    // key-agreement key with the same identifier are told apart.
    return list.enumeratePrivateKeys(
        [&](TCPrivateEVPKey* key) { return key->keyID() == id && key->checkFlags(kfKeyAgreementKey) == keyAgreement; });
}

bool TCtxListsViewFrame::deletePrivateKey(TTreeNode* node, TCSBaseKeysList& list) {
    if (!content) return false;
    std::string text = node->Text();
    // Removes the "@" that keyNodeText adds for a start-up key, so the identifier parses.
    if (!text.empty() && text[0] == '@') text.erase(0, 1);
    TCPrivateEVPKey* key = findPrivateKey(text.c_str(), list, node->ImageIndex() == kKeyAgreementKeyImage);
    if (!key) {
        fail(TCFString(tr("Ошибка поиска личного ключа с ID=%s в загруженном контейнере!").c_str(),
                       node->Text().c_str()));
        return false;
    }
    // selectedObject is the node's related object set by tv1Change. Without one, the node text
    // names the key.
    const TCString name = selectedObject ? selectedObject->ownerName() : TCString(node->Text().c_str());
    const TCString kind = tr(key->checkFlags(kfKeyAgreementKey) ? "связи" : "подписи");
    if (confirm(TCFString(tr("Подтвердите удаление личного ключа %s владельца \"%s\".").c_str(), kind.c_str(),
                          name.c_str())) != mrYes)
        return false;
    KResult rc;
    {
        ContentChange change(content);
        // The content may refuse the deletion. Then nothing is removed, the node stays, and the
        // error is reported after the rollback.
        rc = content->checkPKeyDeletion(key);
        if (!isFailure(rc)) {
            list.remove(key);
            content->setModified(true);
            selectedObject = nullptr;
            node->Delete();
            rc = content->update();
        }
        if (!isFailure(rc)) change.commit();
    }
    if (isFailure(rc)) {
        // The node was deleted before the failed write; rebuilding shows the key again.
        rebuildTree();
        fail(TCFString(tr("Удаление личного ключа %s владельца \"%s\". %s!").c_str(), kind.c_str(), name.c_str(),
                       ZrXGetErrorText(rc).c_str()));
        return false;
    }
    if (!keysGoneFromDevice(*content)) return true;
    inform(TCFString(tr("Личный ключ %s владельца \"%s\" успешно удален из контейнера.").c_str(), kind.c_str(),
                     name.c_str()));
    return true;
}
