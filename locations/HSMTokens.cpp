// The list of HSM tokens and its file.
#include "locations/HSMTokens.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/p11/P11Storage.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/TCString.h"
#include "platform/runtime/TimeUtils.h"
#include "platform/runtime/Translation.h"

namespace {

// Copies at most maxChars characters that fit into size-1 bytes, never
// splitting a character; the rest of the field is zeroed.
void copyField(char* dst, size_t size, size_t maxChars, const char* src) {
    // The whole field is cleared before anything is copied, so a null src leaves it empty and no
    // bytes of an earlier, longer value remain after the new text.
    std::memset(dst, 0, size);
    if (!src) return;
    const std::string_view s(src);
    // bytesOfChars turns the character limit into a byte count, so the substr ends on a character
    // boundary; copyCut then fits that prefix into the field's size.
    zrx_utf8::copyCut(s.substr(0, zrx_utf8::bytesOfChars(s, maxChars)), dst, size);
}

// Copies a whole field of the same size, its terminator forced.
template <size_t N> void copyArray(char (&dst)[N], const char (&src)[N]) {
    std::memcpy(dst, src, N);
    // The last byte is forced after the raw copy, so dst is a terminated string even when src's
    // last byte was not zero.
    dst[N - 1] = '\0';
}

// Logs a KR_E_BADPARAM error naming the list-file key that failed to load; the message template is
// translated before the key is formatted into it.
void reportBadParameter(const char* key) {
    KV_HLogFmtText(KR_E_BADPARAM, zrnTranslateString("Ошибка загрузки параметра '%s' списка HSM-токенов").c_str(), key);
}

}  // namespace

// One program-wide list: getHSMTokens hands out its address, so every caller shares this instance,
// its entries and its path.
TCHSMTokens hsmTokens;

TCHSMTokens* getHSMTokens() { return &hsmTokens; }

// ---- TCHSMTokenDescriptor ----

TCHSMTokenDescriptor::~TCHSMTokenDescriptor() {
    // The descriptor owns its session: it is closed, deleted and the pointer cleared, so nothing
    // later sees the freed pointer.
    if (session) {
        session->closeSession();
        delete session;
        session = nullptr;
    }
}

void TCHSMTokenDescriptor::assign(const TCHSMTokenDescriptor& other) {
    // Copies the token's data only: ownerList and session are not copied, so a copy never shares
    // the source's session. Self-assignment returns at once.
    if (&other == this) return;
    copyArray(nick, other.nick);
    copyArray(serial, other.serial);
    copyArray(tokenName, other.tokenName);
    copyArray(ownerName, other.ownerName);
    slot = other.slot;
    flags = other.flags;
    mediaType = other.mediaType;
    modifyDate = other.modifyDate;
}

void TCHSMTokenDescriptor::assignAll(const TCHSMTokenDescriptor& other) {
    // Adds the owning list to what assign copies, for copies that must still look up their
    // neighbours, as findByNick does from the properties dialog.
    assign(other);
    ownerList = other.ownerList;
}

KResult TCHSMTokenDescriptor::checkText(const char* text) {
    if (!text) return 0;
    // A leading '[' and any CR or LF are refused with KR_E_FORMAT; a CR or LF would split the
    // key=value line that buildLines writes. Null passes, since copyField turns it into an empty
    // field.
    if (text[0] == '[' || std::strpbrk(text, "\r\n")) return KR_E_FORMAT;
    return 0;
}

const char* TCHSMTokenDescriptor::badField() const {
    // Returns the file key of the first field that fails checkText ('owner' is the key for
    // ownerName); save uses it to refuse writing and to name the field in the log.
    if (isFailure(checkText(nick))) return "nick";
    if (isFailure(checkText(serial))) return "serial";
    if (isFailure(checkText(tokenName))) return "tokenName";
    if (isFailure(checkText(ownerName))) return "owner";
    return nullptr;
}

namespace {
// A field is set only from a text the list file can hold.
KResult setCheckedField(char* dst, size_t size, size_t maxChars, const char* text) {
    // Checking before copying means a refused text leaves the field as it was rather than cleared.
    if (KResult rc = TCHSMTokenDescriptor::checkText(text); isFailure(rc)) return rc;
    copyField(dst, size, maxChars, text);
    return 0;
}
}  // namespace

KResult TCHSMTokenDescriptor::setNick(const char* text) { return setCheckedField(nick, sizeof nick, NICK_CHARS, text); }

KResult TCHSMTokenDescriptor::setSerial(const char* text) {
    return setCheckedField(serial, sizeof serial, SERIAL_CHARS, text);
}

KResult TCHSMTokenDescriptor::setTokenName(const char* text) {
    return setCheckedField(tokenName, sizeof tokenName, TOKEN_NAME_CHARS, text);
}

KResult TCHSMTokenDescriptor::setOwnerName(const char* text) {
    return setCheckedField(ownerName, sizeof ownerName, OWNER_CHARS, text);
}

KResult TCHSMTokenDescriptor::fillFromSlot(TCP11Slot* s) {
    // A null slot, or one without a library, is refused with KR_E_INVALIDARG before anything is
    // read.
    if (!s || !s->lib()) return KR_E_INVALIDARG;
    const TCString label(s->getLabel()), ser(s->getSerial()), name(s->name());
    // All three texts are checked before any field is written, so a failure leaves the descriptor
    // untouched; label goes to nick, serial to serial and the slot's name to tokenName.
    for (const TCString* t : {&label, &ser, &name})
        if (KResult rc = checkText(t->c_str()); isFailure(rc)) return rc;
    slot = s->number();
    copyField(nick, sizeof nick, NICK_CHARS, label.c_str());
    copyField(serial, sizeof serial, SERIAL_CHARS, ser.c_str());
    copyField(tokenName, sizeof tokenName, TOKEN_NAME_CHARS, name.c_str());
    mediaType = s->lib()->mediaType();
    return 0;
}

// ---- TCHSMTokens ----

int TCHSMTokens::insert(void* item) {
    // Each descriptor inserted learns its owner here, which lookups through ownerList depend on.
    if (item) static_cast<TCHSMTokenDescriptor*>(item)->ownerList = this;
    return TCCollection<TCHSMTokenDescriptor>::insert(item);
}

bool TCHSMTokens::load(const char* path, bool report) {
    // The path is kept even when the file is missing or fails to load, so a later save writes to
    // it.
    path_ = path ? path : "";
    // A set loadHook replaces file reading entirely.
    if (loadHook) return loadHook(*this, report);
    // A missing file is a valid empty list, not an error.
    if (!fileExists(path_.c_str())) return true;
    TCSIniFile ini;
    // loadFromIni runs only when the file parsed; either failure is logged once, and only if
    // report is set.
    const bool ok = ini.loadFromFile(path_.c_str()) && loadFromIni(ini);
    if (!ok && report)
        KV_HLogFmtText(KR_E_READ, zrnTranslateString("Ошибка чтения списка HSM-токенов из файла '%s'").c_str(),
                       path_.c_str());
    return ok;
}

bool TCHSMTokens::loadFromIni(const TCSIniFile& ini) {
    TCRefStringList section;
    // Without an [hsm] section the file counts as unreadable; a missing count defaults to 0, which
    // admits no token sections.
    if (!ini.loadSection("hsm", section)) return false;
    const int n = section.getInt("count", 0);
    // Only the token sections present can give entries: walking them in
    // number order reads the same as trying 0..count-1, and a huge count
    // costs nothing.
    TCStringList names;
    ini.sectionNames(names);
    std::vector<int> present;
    for (int k = 0; k < names.count(); ++k) {
        const TCString& name = names[k];
        if (!name.startsWithIC("token.")) continue;
        int i = -1;
        // The name must match token.<i> as buildLines writes it, case aside, and i must lie in
        // 0..count-1. Example: count=3 with sections token.2, token.0, TOKEN.1 and token.5 gives
        // present = 0, 1, 2; token.5 is out of range.
        if (!name.sub(6).asInt(&i) || i < 0 || i >= n || TCFString("token.%d", i).compareIC(name) != 0) continue;
        present.push_back(i);
    }
    std::sort(present.begin(), present.end());
    // Sorting and removing duplicates loads each number once, in number order.
    present.erase(std::unique(present.begin(), present.end()), present.end());
    for (int i : present) {
        TCHSMTokenDescriptor d;
        // A section that fails to read is skipped (readEntry has logged why) and the rest still
        // load; numbering gaps vanish because save renumbers entries by position.
        if (!ini.loadSection(TCFString("token.%d", i).c_str(), section) || !readEntry(section, d)) continue;
        // d is filled first, so a bad section never leaves a half-filled entry in the list.
        TCHSMTokenDescriptor* entry = addNew();
        entry->assignAll(d);
        // Set again because assignAll copied d's ownerList, which nothing here set.
        entry->ownerList = this;
    }
    return true;
}

bool TCHSMTokens::readEntry(const TCRefStringList& section, TCHSMTokenDescriptor& d) const {
    // Fills d from one token section, returning false at the first bad key after logging it;
    // media, nick, serial, tokenName, slot and flags are required, owner and modifyDate optional.
    auto bad = [](const char* key) {
        reportBadParameter(key);
        return false;
    };
    const int32_t media = section.getInt("media", -1);
    // -1 is the default for a missing key, so a stored media of -1 is refused as well.
    if (media == -1) return bad("media");
    d.mediaType = media;

    struct TextKey {
        const char* key;
        size_t maxChars;
        KResult (TCHSMTokenDescriptor::*set)(const char*);
    };
    const TextKey texts[] = {
        {"nick", TCHSMTokenDescriptor::NICK_CHARS, &TCHSMTokenDescriptor::setNick},
        {"serial", TCHSMTokenDescriptor::SERIAL_CHARS, &TCHSMTokenDescriptor::setSerial},
        {"tokenName", TCHSMTokenDescriptor::TOKEN_NAME_CHARS, &TCHSMTokenDescriptor::setTokenName}};
    for (const TextKey& t : texts) {
        const TCString v = section.getString(t.key, "");
        const size_t chars = v.charCount();
        // Each text needs 1..maxChars characters and must pass its setter's checkText; an empty
        // value fails here even though the setters would accept it.
        if (chars < 1 || chars > t.maxChars || isFailure((d.*t.set)(v.c_str()))) return bad(t.key);
    }

    // Slot numbers are unsigned; older files may hold them as signed numbers.
    const int64_t slot = section.getString("slot", "").asInt64(10, -1);
    // Accepts -2^31..2^32-1, with -1 being the missing marker: e.g. -2 is stored as 4294967294
    // through the uint32_t cast, and 4294967295 is kept as is.
    if (slot == -1 || slot < INT32_MIN || slot > UINT32_MAX) return bad("slot");
    d.slot = static_cast<uint32_t>(slot);

    // Written as hexadecimal, so read as hexadecimal.
    uint32_t flags = 0;
    // flags is required: an empty or non-hexadecimal value fails the entry.
    if (!section.getString("flags", "").asUInt(&flags, 16)) return bad("flags");
    d.flags = flags;

    const TCString owner = section.getString("owner", "");
    // An owner that is too long, or that setOwnerName refuses, is dropped without failing the
    // entry.
    if (owner.charCount() <= TCHSMTokenDescriptor::OWNER_CHARS) d.setOwnerName(owner.c_str());

    // A missing date becomes the current time.
    d.modifyDate = section.getString("modifyDate", "").asInt64(10, u_time());
    return true;
}

// Writes the layout loadFromIni reads: count is the number of entries, and sections are numbered
// 0..count-1 by position. Texts are written raw, which is why save checks them with badField
// first.
void TCHSMTokens::buildLines(TCStringList& lines) const {
    lines.clear();
    TCString line;
    lines.add("[hsm]");
    lines.add(line.printf("count=%d", count()));
    for (int i = 0; i < count(); ++i) {
        const TCHSMTokenDescriptor* d = at(i);
        lines.add(line.printf("[token.%d]", i));
        lines.add(line.printf("%s=%d", "media", d->mediaType));
        lines.add(line.printf("%s=%s", "nick", d->nick));
        lines.add(line.printf("%s=%s", "serial", d->serial));
        lines.add(line.printf("%s=%s", "tokenName", d->tokenName));
        lines.add(line.printf("%s=%u", "slot", d->slot));
        lines.add(line.printf("%s=%X", "flags", d->flags));
        lines.add(line.printf("%s=%s", "owner", d->ownerName));
        lines.add(line.printf("%s=%lld", "modifyDate", static_cast<long long>(d->modifyDate)));
    }
}

bool TCHSMTokens::save(bool report) {
    // With no path set by load, nothing is written and false is returned.
    if (path_.isEmpty()) return false;
    // A set saveHook replaces the file writing entirely.
    if (saveHook) return saveHook(*this, report);
    // An entry whose text would break the file is never written.
    for (int i = 0; i < count(); ++i) {
        // One bad field in any entry stops the whole save, so the file keeps its earlier contents.
        if (const char* field = at(i)->badField()) {
            if (report) {
                KV_HLogFmtText(KR_E_WRITE,
                               zrnTranslateString("Ошибка сохранения списка HSM-токенов в файл '%s'").c_str(),
                               path_.c_str());
                reportBadParameter(field);
            }
            return false;
        }
    }
    TCStringList lines;
    buildLines(lines);
    // saveToFile writes a temporary file and renames it over the list.
    if (lines.saveToFile(path_.c_str()) == lines.count()) return true;
    if (report)
        KV_HLogFmtText(KR_E_WRITE, zrnTranslateString("Ошибка сохранения списка HSM-токенов в файл '%s'").c_str(),
                       path_.c_str());
    return false;
}

bool TCHSMTokens::reload(bool) { return !path_.isEmpty(); }

TCHSMTokenDescriptor* TCHSMTokens::findByNick(const char* nick) const {
    // Compares nicks case-insensitively as UTF-8 and returns the first match; a null nick, or no
    // match, gives null.
    if (!nick) return nullptr;
    for (int i = 0; i < count(); ++i)
        if (zrx_utf8::compareIC(at(i)->nick, nick) == 0) return at(i);
    return nullptr;
}
