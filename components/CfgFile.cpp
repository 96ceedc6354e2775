/*
 * Implements the settings stores and the registry helpers behind them. The base class's operations
 * fail by default, and its text, list read and list write methods are built only from readInt,
 * writeInt, writeString, readText and removeValue, so a derived store gets them by overriding
 * those. TCIniFile sends every write and removal through change, which either calls the
 * private-profile functions at once or queues the change between beginUpdate and commitUpdate.
 * TCRegKey keeps a root, subkey and flags, reopens its handle from them, and passes each value
 * operation to a free helper that checks the value type. openRegKey reports a failed creation
 * through a replaceable box, at most once per store file and error code, using a set guarded by a
 * mutex.
 */
#include "components/CfgFile.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "platform/framework/SysMsgBox.h"
#include "platform/runtime/TCString.h"
#include "platform/runtime/Translation.h"
#include "platform/win/PrivateProfile.h"

namespace {

// The system box without owner, with the caller's caption and the error icon.
void defaultErrorBox(const char* text, const char* caption) {
    // Null text or caption becomes an empty string before it reaches the system box.
    SysMessageBox(text ? text : "", caption ? caption : "", MB_ICONERROR | MB_OK);
}

// Atomic, so setCfgErrorBoxFunc can swap the function while openRegKey loads it on another thread.
std::atomic<CfgErrorBoxFunc> errorBox{defaultErrorBox};

// The store's failures already shown in this run, by file and error: a store
// that cannot be opened fails every key asked of it, and one box says so.
std::mutex shownLock;
// Built on first use; every access goes through shownLock.
std::set<std::pair<std::string, int32_t>>& shownFailures() {
    static std::set<std::pair<std::string, int32_t>> shown;
    return shown;
}
// True only for the first (store, code) pair: emplace reports false for a duplicate, e.g. ("a", 5)
// gives true, then false, while ("a", 6) gives true again.
bool firstTimeShown(const std::string& store, int32_t code) {
    std::lock_guard<std::mutex> g(shownLock);
    return shownFailures().emplace(store, code).second;
}

// For name "recent" the count key is "recent_count".
TCString countKey(const char* name) { return TCString::format("%s_count", name); }
// Two digits at least: item 3 is "recent_03", item 123 is "recent_123", so the keys stay distinct
// past 99.
TCString itemKey(const char* name, uint32_t i) { return TCString::format("%s_%02u", name, i); }

}  // namespace

// A null function restores the default instead of being stored, so openRegKey always has a box to
// call; the previous function is returned.
CfgErrorBoxFunc setCfgErrorBoxFunc(CfgErrorBoxFunc fn) { return errorBox.exchange(fn ? fn : defaultErrorBox); }

// After clearing, the next failure of each store and code shows its box again.
void forgetShownCfgErrors() {
    std::lock_guard<std::mutex> g(shownLock);
    shownFailures().clear();
}

// ---------------------------------------------------------------- base store

bool TCBaseCFGFile::writeInt(const char*, uint32_t) { return false; }
// Each base operation fails; a store overrides the ones it supports.
bool TCBaseCFGFile::readInt(const char*, uint32_t&, uint32_t) { return false; }
bool TCBaseCFGFile::readBinary(const char*, void*, size_t) { return false; }
bool TCBaseCFGFile::writeBinary(const char*, const void*, size_t) { return false; }
bool TCBaseCFGFile::readString(const char*, char*, size_t, const char*) { return false; }
bool TCBaseCFGFile::writeString(const char*, const char*) { return false; }
bool TCBaseCFGFile::exists() { return false; }
bool TCBaseCFGFile::open() { return false; }
void TCBaseCFGFile::close() {}
// Accepts any name and does nothing with it.
bool TCBaseCFGFile::setName(const char*) { return true; }
TCString TCBaseCFGFile::getName() { return TCString(); }
bool TCBaseCFGFile::readText(const char*, TCString&) { return false; }
bool TCBaseCFGFile::removeValue(const char*) { return false; }

// Works for any store that overrides readText; a null default gives an empty text.
bool TCBaseCFGFile::readString(const char* key, TCString& text, const char* def) {
    if (readText(key, text)) return true;
    text = def ? def : "";
    return false;
}

bool TCBaseCFGFile::readStringList(const char* name, TCStringList* list) {
    if (!name || !list) return false;
    uint32_t count = 0;
    // Without a readable count the caller's list is left as it was and the answer is false.
    if (!readInt(countKey(name).c_str(), count, 0)) return false;
    // Items are read whole (any length; an empty item is an item) into a
    // fresh list, so a second read gives no duplicates.
    TCStringList items;
    bool ok = true;
    // Reading stops at the first missing item: with a count of 3 and "_01" missing, the list gets
    // only "_00" and the answer is false.
    for (uint32_t i = 0; i < count; ++i) {
        TCString item;
        if (!readText(itemKey(name, i).c_str(), item)) {
            ok = false;
            break;
        }
        items.add(item);
    }
    // The caller's list is cleared only after the count was read, then filled from the fresh copy.
    list->clear();
    for (const auto& item : items) list->add(*item, item->object());
    return ok;
}

bool TCBaseCFGFile::writeStringList(const char* name, TCStringList* list) {
    if (!name || !list) return false;
    const TCString count = countKey(name);
    uint32_t before = 0;
    // The old count is read before it is overwritten, so leftovers can be found: old count 5 and
    // new list 2 write "_00" and "_01", then remove "_02" to "_04".
    const bool hadList = readInt(count.c_str(), before, 0);
    const uint32_t n = static_cast<uint32_t>(list->count());
    // The count is written first; a later failure returns false with the new count already stored.
    if (!writeInt(count.c_str(), n)) return false;
    for (uint32_t i = 0; i < n; ++i)
        if (!writeString(itemKey(name, i).c_str(), list->item(static_cast<int>(i)).c_str())) return false;
    // Items of a longer list written before would otherwise stay behind.
    if (hadList)
        for (uint32_t i = n; i < before && removeValue(itemKey(name, i).c_str()); ++i) {}
    // True even when cleanup ended early; the loop stops at the first value removeValue refuses,
    // e.g. one already missing.
    return true;
}

// ---------------------------------------------------------------- INI store

TCIniFile::TCIniFile(const char* fileName, const char* sectionName)
    : fileName_(fileName ? fileName : ""), section_(sectionName ? sectionName : "") {}

// An empty file name or null key fails without touching the file.
bool TCIniFile::readText(const char* key, TCString& text) {
    if (fileName_.isEmpty() || !key) return false;
    std::string value;
    if (!zrx::win::profileRead(fileName_.str(), section_.str(), key, value)) return false;
    text = std::move(value);
    return true;
}

// A key missing from the file gives false, which ends writeStringList's cleanup. Reads see the
// file only, so a key that is still queued counts as missing.
bool TCIniFile::removeValue(const char* key) {
    TCString unused;
    if (!readText(key, unused)) return false;
    return change(key, std::nullopt);
}

// An empty optional means deletion. While gathering, the change is queued and true is returned;
// failures show only at commit.
bool TCIniFile::change(const char* key, std::optional<std::string> value) {
    if (gathering_) {
        pending_.emplace_back(key, std::move(value));
        return true;
    }
    if (!value) return zrx::win::profileDeleteKey(fileName_.str(), section_.str(), key);
    return zrx::win::profileWrite(fileName_.str(), section_.str(), key, *value);
}

// Any earlier queue is dropped, so a second beginUpdate discards the first batch.
void TCIniFile::beginUpdate() {
    pending_.clear();
    gathering_ = true;
}

// Gathering stops and the queue is moved out before writing, so the store writes directly again
// whatever the outcome, and a failed batch is not kept.
bool TCIniFile::commitUpdate() {
    gathering_ = false;
    std::vector<zrx::win::ProfileKeyChange> changes;
    changes.swap(pending_);
    // An empty batch succeeds even without a file name.
    if (changes.empty()) return true;
    return !fileName_.isEmpty() && zrx::win::profileWriteKeys(fileName_.str(), section_.str(), changes);
}

void TCIniFile::cancelUpdate() {
    gathering_ = false;
    pending_.clear();
}

// Decimal text, e.g. 42 becomes "42"; it goes through writeString, so it is queued like any other
// write.
bool TCIniFile::writeInt(const char* key, uint32_t value) {
    return writeString(key, TCString::format("%u", value).c_str());
}

bool TCIniFile::readInt(const char* key, uint32_t& value, uint32_t def) {
    if (fileName_.isEmpty() || !key) return false;
    TCString text;
    uint32_t v = 0;
    // Missing, blank or non-numeric text such as "abc" leaves the default in value and returns
    // false.
    if (readText(key, text) && !text.trim().isEmpty() && text.asUInt(&v, 10)) {
        value = v;
        return true;
    }
    value = def;
    return false;
}

bool TCIniFile::readBinary(const char* key, void* buffer, size_t size) {
    if (fileName_.isEmpty() || !key || (!buffer && size)) return false;
    // Cleared first, so bytes profileReadStruct does not fill hold zeros.
    if (size) std::memset(buffer, 0, size);
    return zrx::win::profileReadStruct(fileName_.str(), section_.str(), key, buffer, size);
}

bool TCIniFile::writeBinary(const char* key, const void* data, size_t size) {
    if (fileName_.isEmpty() || !key || (!data && size)) return false;
    // The encoded bytes go through change, so they are queued like other writes.
    return change(key, zrx::win::encodeProfileStruct(data, size));
}

bool TCIniFile::readString(const char* key, char* buffer, size_t size, const char* def) {
    if (fileName_.isEmpty() || !key || !buffer || size == 0) return false;
    TCString text;
    if (!readText(key, text)) {
        // As GetPrivateProfileString does: the default without trailing blanks.
        std::string_view d = def ? def : "";
        while (!d.empty() && d.back() == ' ') d.remove_suffix(1);
        text = d;
    }
    // An existing but empty value also returns false, just like a missing one.
    zrx_utf8::copyCut(text.view(), buffer, size);
    return buffer[0] != '\0';
}

bool TCIniFile::writeString(const char* key, const char* text) {
    if (fileName_.isEmpty() || !key) return false;
    // A null text becomes an empty optional, which change turns into a deletion.
    return change(key, text ? std::optional<std::string>(text) : std::nullopt);
}

// A section counts as existing only when it has at least one key.
bool TCIniFile::exists() {
    return !fileName_.isEmpty() && zrx::win::profileSectionHasKeys(fileName_.str(), section_.str());
}

// The profile functions take the file name on each call, so there is no handle to open.
bool TCIniFile::open() { return true; }

void TCIniFile::close() {}

// Changes the section, not the file.
bool TCIniFile::setName(const char* name) {
    section_ = name ? name : "";
    return true;
}

TCString TCIniFile::getName() { return section_; }

// ---------------------------------------------------------------- registry store

TCRegKey::~TCRegKey() { close(); }

// The old handle is released before the fields change; open then closes again, which does nothing
// because key_ is 0.
bool TCRegKey::openKey(HKEY root, const char* subKey, uint32_t flags) {
    close();
    root_ = root;
    subKey_ = subKey ? subKey : "";
    flags_ = flags;
    return open();
}

// Reopens from the stored root, subkey and flags.
bool TCRegKey::open() {
    close();
    return openRegKey(root_, subKey_.c_str(), &key_, flags_);
}

// key_ of 0 marks the store closed, and every value operation checks it first.
void TCRegKey::close() {
    if (key_) RegCloseKey(key_);
    key_ = 0;
}

// Same root and flags with a new subkey; the old handle is released even when the new open fails.
bool TCRegKey::setName(const char* name) { return openKey(root_, name, flags_); }

TCString TCRegKey::getName() { return subKey_; }

// Opens the stored path read-only, so it works whether or not key_ is open.
bool TCRegKey::exists() { return regKeyExists(root_, subKey_.c_str()); }

// Every value operation answers false while no handle is open.
bool TCRegKey::writeInt(const char* key, uint32_t value) { return key_ && setRegDWord(key_, key, value); }

bool TCRegKey::readInt(const char* key, uint32_t& value, uint32_t def) {
    return key_ && getRegDWord(key_, key, value, def);
}

bool TCRegKey::readBinary(const char* key, void* buffer, size_t size) {
    return key_ && getRegBinary(key_, key, buffer, size);
}

bool TCRegKey::writeBinary(const char* key, const void* data, size_t size) {
    return key_ && setRegBinary(key_, key, data, size);
}

bool TCRegKey::readString(const char* key, char* buffer, size_t size, const char* def) {
    return key_ && getRegString(key_, key, buffer, size, def);
}

bool TCRegKey::writeString(const char* key, const char* text) { return key_ && setRegString(key_, key, text); }

bool TCRegKey::readText(const char* key, TCString& text) {
    if (!key_ || !key) return false;
    uint32_t type = 0;
    std::string data;
    // Only REG_SZ counts as text; any other type gives false.
    if (zrx::win::regQueryValue(key_, key, &type, &data) != ERROR_SUCCESS || type != REG_SZ) return false;
    text = zrx::win::regText(data);
    return true;
}

bool TCRegKey::removeValue(const char* key) { return key_ && key && RegDeleteValueA(key_, key) == ERROR_SUCCESS; }

// ---------------------------------------------------------------- registry helpers

bool openRegKey(HKEY root, const char* subKey, HKEY* key, uint32_t flags) {
    if (!key) return false;
    *key = 0;
    // Read-only wins: flags 3 open for reading and never create.
    const bool readOnly = flags & CFG_REG_READONLY;
    const uint32_t access = readOnly ? KEY_READ : KEY_ALL_ACCESS;
    if (RegOpenKeyExA(root, subKey ? subKey : "", 0, access, key) == ERROR_SUCCESS) return true;
    *key = 0;
    // Creation is tried only with CFG_REG_CREATE and without CFG_REG_READONLY.
    if (readOnly || !(flags & CFG_REG_CREATE)) return false;
    const int32_t rc =
        RegCreateKeyExA(root, subKey ? subKey : "", 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key, nullptr);
    if (rc == ERROR_SUCCESS) return true;
    *key = 0;
    // The store is a file of the user's: the box names it, since the usual
    // cause is that file or its folder (another user's, damaged, no room).
    const std::string store = zrx::win::registryPath();
    // Later failures of the same file and code return false without a box.
    if (!firstTimeShown(store, rc)) return false;
    const TCString text = TCString::format(tr("Не удалось открыть раздел реестра \"%s\" в файле \"%s\": %s").c_str(),
                                           subKey ? subKey : "", store.c_str(), zrx::win::regErrorText(rc).c_str());
    // The box function is loaded at the moment of failure, so a replacement takes effect at once.
    errorBox.load()(text.c_str(), tr("Ошибка").c_str());
    return false;
}

bool regKeyExists(HKEY root, const char* subKey) {
    HKEY key = 0;
    // A read-only open, so the check never creates a key.
    if (!openRegKey(root, subKey, &key, CFG_REG_READONLY)) return false;
    RegCloseKey(key);
    return true;
}

bool getRegString(HKEY key, const char* valueName, TCString& text, const char* def) {
    uint32_t type = 0;
    std::string data;
    if (key && valueName && zrx::win::regQueryValue(key, valueName, &type, &data) == ERROR_SUCCESS && type == REG_SZ) {
        text = zrx::win::regText(data);
        return true;
    }
    // A null default leaves text unchanged on failure.
    if (def) text = def;
    return false;
}

bool getRegString(HKEY key, const char* valueName, char* buffer, size_t size, const char* def) {
    if (!buffer || size == 0) return false;
    TCString text;
    // The text must be shorter than the buffer to leave room for the terminator: with size 8,
    // seven characters fit and eight fall back to the default.
    if (getRegString(key, valueName, text, nullptr) && text.length() < size) {
        zrx_utf8::copyCut(text.view(), buffer, size);
        return true;
    }
    // A null default leaves the buffer untouched.
    if (def) zrx_utf8::copyCut(def, buffer, size);
    return false;
}

bool getRegBinary(HKEY key, const char* valueName, void* buffer, size_t size) {
    uint32_t type = 0;
    std::string data;
    // Data larger than size fails with the buffer untouched; smaller data fills only the leading
    // bytes.
    if (!key || !valueName || zrx::win::regQueryValue(key, valueName, &type, &data) != ERROR_SUCCESS ||
        type != REG_BINARY || data.size() > size || (!buffer && !data.empty()))
        return false;
    if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
    return true;
}

bool getRegDWord(HKEY key, const char* valueName, uint32_t& value, uint32_t def) {
    uint32_t type = 0;
    std::string data;
    // Exactly four bytes are required; other sizes give the default.
    if (key && valueName && zrx::win::regQueryValue(key, valueName, &type, &data) == ERROR_SUCCESS &&
        type == REG_DWORD && data.size() == 4) {
        std::memcpy(&value, data.data(), 4);
        return true;
    }
    value = def;
    return false;
}

bool setRegString(HKEY key, const char* valueName, const char* text) {
    if (!key || !valueName || !text) return false;
    // The length includes the terminating null, so the stored value is terminated.
    return zrx::win::regSetValue(key, valueName, REG_SZ, std::string_view(text, std::strlen(text) + 1)) ==
           ERROR_SUCCESS;
}

bool setRegDWord(HKEY key, const char* valueName, uint32_t value) {
    if (!key || !valueName) return false;
    // The four bytes of value in host byte order.
    return zrx::win::regSetValue(key, valueName, REG_DWORD,
                                 std::string_view(reinterpret_cast<const char*>(&value), 4)) == ERROR_SUCCESS;
}

bool setRegBinary(HKEY key, const char* valueName, const void* data, size_t size) {
    if (!key || !valueName || (!data && size)) return false;
    return zrx::win::regSetValue(key, valueName, REG_BINARY,
                                 std::string_view(size ? static_cast<const char*>(data) : "", size)) == ERROR_SUCCESS;
}

bool openRegPathKey(HKEY root, const char* path, TCString& valueName, HKEY* key, uint32_t flags) {
    if (!path || !key) return false;
    const TCString p(path);
    // Split at the last dot: "Software\App.Window.Pos" gives key "Software\App.Window" and value
    // "Pos". A path with nothing before or after that dot fails.
    const TCString keyPath = p.beforeLast('.');
    const TCString name = p.afterLast('.');
    if (keyPath.isEmpty() || name.isEmpty()) return false;
    valueName = name;
    return openRegKey(root ? root : HKEY_CURRENT_USER, keyPath.c_str(), key, flags);
}

bool writeRegPathString(const char* path, const char* text, HKEY root) {
    TCString name;
    HKEY key = 0;
    // Writing creates the key when it cannot be opened.
    if (!openRegPathKey(root, path, name, &key, CFG_REG_CREATE)) return false;
    const bool ok = setRegString(key, name.c_str(), text);
    // The handle is closed whatever the write returned.
    RegCloseKey(key);
    return ok;
}

bool readRegPathString(const char* path, char* buffer, size_t size, const char* def, HKEY root) {
    TCString name;
    HKEY key = 0;
    // Reading never creates the key.
    if (!openRegPathKey(root, path, name, &key, CFG_REG_READONLY)) return false;
    const bool ok = getRegString(key, name.c_str(), buffer, size, def);
    RegCloseKey(key);
    return ok;
}

bool readRegPathString(const char* path, TCString& text, const char* def, HKEY root) {
    TCString name;
    HKEY key = 0;
    if (!openRegPathKey(root, path, name, &key, CFG_REG_READONLY)) return false;
    const bool ok = getRegString(key, name.c_str(), text, def);
    RegCloseKey(key);
    return ok;
}
