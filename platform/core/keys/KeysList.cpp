// Typed lists of a container's entries.
#include "platform/core/keys/KeysList.h"

#include "platform/core/keys/PrivateEVPKey.h"
#include "platform/core/keys/ReqCtx.h"

// Compares pointers, not contents; -1 when the item is absent (null included).
int TCSBaseKeysList::indexOf(const TCSBaseBuff* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return int(i);
    return -1;
}

TCCertBuff* TCSBaseKeysList::asCertBuff(int i) const { return dynamic_cast<TCCertBuff*>(at(i)); }

// Null both when the position is out of range and when it holds another kind of entry.
TZrX509* TCSBaseKeysList::asX509(int i) const {
    TCCertBuff* c = asCertBuff(i);
    return c ? c->object() : nullptr;
}

TZrX509ReqCtx* TCSBaseKeysList::asReqCtx(int i) const { return dynamic_cast<TZrX509ReqCtx*>(at(i)); }

TZrX509Req* TCSBaseKeysList::asTZrX509Req(int i) const {
    TZrX509ReqCtx* r = asReqCtx(i);
    return r ? r->request() : nullptr;
}

TCPrivateEVPKey* TCSBaseKeysList::asPrivateKey(int i) const { return dynamic_cast<TCPrivateEVPKey*>(at(i)); }
TCSymmetricKey* TCSBaseKeysList::asGOSTKey(int i) const { return dynamic_cast<TCSymmetricKey*>(at(i)); }

// Entries that are not private keys are skipped without calling fn.
TCPrivateEVPKey* TCSBaseKeysList::enumeratePrivateKeys(const std::function<bool(TCPrivateEVPKey*)>& fn) const {
    for (int i = 0; i < count(); ++i)
        if (TCPrivateEVPKey* k = asPrivateKey(i); k && fn(k)) return k;
    return nullptr;
}

int TCSBaseKeysList::add(std::unique_ptr<TCSBaseBuff> item) {
    // A null item is refused with -1; otherwise the item goes last and its new index is returned.
    if (!item) return -1;
    items_.push_back(std::move(item));
    return count() - 1;
}

// An item not in the list gives -1, which removeAt refuses, so the hook does not run then.
bool TCSBaseKeysList::remove(const TCSBaseBuff* item) { return removeAt(indexOf(item)); }

bool TCSBaseKeysList::removeAt(int i) {
    if (i < 0 || i >= count()) return false;
    // The hook runs while the entry still lives, so views drop their pointers before the erase
    // frees it.
    entriesLeaving();
    items_.erase(items_.begin() + i);
    return true;
}

std::unique_ptr<TCSBaseBuff> TCSBaseKeysList::take(const TCSBaseBuff* item) {
    int i = indexOf(item);
    if (i < 0) return nullptr;
    // The hook runs even though the item survives: it leaves the list, and ownership passes to the
    // caller.
    entriesLeaving();
    std::unique_ptr<TCSBaseBuff> p = std::move(items_[size_t(i)]);
    items_.erase(items_.begin() + i);
    return p;
}

void TCSBaseKeysList::clear() {
    // Clearing an empty list does not notify the views.
    if (items_.empty()) return;
    entriesLeaving();
    items_.clear();
}

void TCSBaseKeysList::entriesLeaving() const {
    if (beforeRemoval_) beforeRemoval_();
}
