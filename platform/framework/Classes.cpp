/*
 * Provides the framework's string helpers and its base classes for objects, owned components,
 * string lists and collections, with Qt doing the Unicode case mapping and collation. Copying
 * between TPersistent objects goes both ways: Assign hands the work to the source's AssignTo
 * unless a class overrides Assign. TComponent keeps an owner tree in which each owner holds its
 * children, keeps their names unique, frees them in its destructor and tells linked components
 * when one goes. TStrings builds searching, name=value access and text formats on a few list
 * primitives that TStringList implements over a vector, with an optional sorted mode kept by
 * binary search. Collection items add and remove themselves, and the collection reports changes
 * unless an update is in progress.
 */
#include "platform/framework/Classes.h"

#include <QCollator>
#include <QLocale>

#include <QFile>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

#include "platform/runtime/FileUtils.h"

// Converts between the UTF-8 bytes of a String and Qt strings.
static QString q(const String& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
static String u(const QString& s) { return s.toUtf8().toStdString(); }

namespace {
// Plain ASCII texts (component names, property names) compare without
// decoding: ASCII case folding is lower case, as Qt's folding has it for them.
// nullopt: a text holds other characters.
std::optional<int> compareAsciiText(std::string_view a, std::string_view b) {
    // Folds A to Z to lower case and compares byte by byte: 'Abc' against 'abD' gives 'c' - 'd' =
    // -1, and when one text is a prefix of the other the shorter sorts first.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // Any byte with the high bit set sends the whole comparison to Qt.
        if ((x | y) & 0x80) return std::nullopt;
        const int fx = (x >= 'A' && x <= 'Z') ? x + 32 : x, fy = (y >= 'A' && y <= 'Z') ? y + 32 : y;
        if (fx != fy) return fx - fy;
    }
    // The longer text's tail is checked too, so an ASCII result is never given for a pair holding
    // other characters.
    for (std::string_view rest : {a.substr(n), b.substr(n)})
        for (char c : rest)
            if (static_cast<unsigned char>(c) & 0x80) return std::nullopt;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}
}  // namespace

int CompareText(const String& a, const String& b) {
    // Only the sign of the result carries meaning: the ASCII path returns byte differences.
    if (const std::optional<int> r = compareAsciiText(a, b)) return *r;
    return QString::compare(q(a), q(b), Qt::CaseInsensitive);
}
int AnsiCompareText(const String& a, const String& b) {
    // Built once per thread on first use from the default locale at that time; later locale
    // changes are not followed here.
    static thread_local QCollator collator = [] {
        // Without a locale the comparison would be by code points, putting
        // Є, І, Ї and Ґ after Я: the Ukrainian order holds the Russian one too.
        QLocale locale;
        if (locale.language() == QLocale::C) locale = QLocale(QLocale::Ukrainian, QLocale::Ukraine);
        QCollator c(locale);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    int r = collator.compare(q(a), q(b));
    // Texts the collation holds equal fall back to the plain comparison,
    // so the order stays total and strict.
    if (r == 0) r = QString::compare(q(a), q(b), Qt::CaseInsensitive);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}
bool SameText(const String& a, const String& b) {
    // Identical bytes match at once; everything else goes through the case-insensitive comparison.
    if (a.size() == b.size() && a == b) return true;
    return CompareText(a, b) == 0;
}
// Case mapping runs on decoded text, so the result may differ from the input in byte length.
String UpperCase(const String& s) { return u(q(s).toUpper()); }
String LowerCase(const String& s) { return u(q(s).toLower()); }
static QString qw(std::u16string_view s) {
    // char16_t and QChar are both one UTF-16 code unit, so the buffer is reinterpreted without
    // conversion.
    return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size()));
}
static std::u16string uw(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}
std::u16string WideUpperCase(std::u16string_view s) { return uw(qw(s).toUpper()); }
std::u16string WideLowerCase(std::u16string_view s) { return uw(qw(s).toLower()); }
int WideCompareTextInLocale(std::u16string_view a, std::u16string_view b) {
    // One collator per thread, made again when the default locale changes.
    static thread_local QString localeName;
    static thread_local QCollator collator;
    const QLocale locale;
    // An empty saved name means no collator has been built on this thread yet.
    if (localeName.isEmpty() || locale.name() != localeName) {
        localeName = locale.name();
        collator = QCollator(locale);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
    }
    const int r = collator.compare(qw(a), qw(b));
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}
String Trim(const String& s) {
    // Every byte up to and including space counts as blank, control characters too; bytes of
    // multibyte UTF-8 characters are above 0x7F and kept. Tab, space, 'ab', space, CR, LF becomes
    // 'ab'.
    size_t b = 0, e = s.size();
    while (b < e && (unsigned char)s[b] <= ' ') ++b;
    while (e > b && (unsigned char)s[e - 1] <= ' ') --e;
    return s.substr(b, e - b);
}
String TrimRight(const String& s) {
    size_t e = s.size();
    while (e > 0 && (unsigned char)s[e - 1] <= ' ') --e;
    return s.substr(0, e);
}
String IntToStr(int64_t v) { return std::to_string(v); }
int64_t StrToInt64Def(const String& s, int64_t def) {
    String t = Trim(s);
    if (t.empty()) return def;
    char* e = nullptr;
    // The whole trimmed text must be a base-10 number: ' 42 ' gives 42, while '12x' and an
    // all-blank text give def.
    long long v = strtoll(t.c_str(), &e, 10);
    return (e && !*e) ? v : def;
}
int StrToIntDef(const String& s, int def) { return int(StrToInt64Def(s, def)); }

// ---- TObject / TPersistent

const TClassInfo& TObject::StaticClass() {
    // The root of the class chain: its info has no parent.
    static const TClassInfo info("TObject", nullptr);
    return info;
}

void TObject::Free() {
    // BeforeDestruction runs while the object is still whole; the object must have been made with
    // new.
    BeforeDestruction();
    delete this;
}

IMPLEMENT_CLASS(TPersistent, TObject) {}

void TPersistent::Assign(TPersistent* Source) {
    // A non-null source copies itself into this object through its AssignTo, so either side can
    // implement the copy.
    if (Source) {
        Source->AssignTo(this);
        return;
    }
    throw EConvertError("Cannot assign nil to a " + ClassName());
}
void TPersistent::AssignTo(TPersistent* Dest) {
    // Reached when neither side knows how to copy; Dest may be null when called directly.
    throw EConvertError("Cannot assign a " + ClassName() + " to a " + (Dest ? Dest->ClassName() : String("nil")));
}

// ---- TComponent

IMPLEMENT_CLASS(TComponent, TPersistent) {
    // Name is set through SetName, so streamed names get the same uniqueness check.
    r.Str("Name", &TComponent::Name, &TComponent::SetName);
    r.Integer("Tag", &TComponent::Tag, &TComponent::SetTag);
}

TComponent::TComponent(TComponent* AOwner) {
    if (AOwner) {
        // A component made while its owner loads is marked loading too, so LoadTree later calls
        // its Loaded.
        if (AOwner->IsLoading()) FState |= csLoading;
        AOwner->InsertComponent(this);
    }
}

TComponent::~TComponent() {
    // Marks this component and all it owns as destroying before anything is freed, so owners send
    // no remove notifications for children going with them.
    Destroying();
    // Tell whoever asked that we go, then free what we own.
    auto notifies = std::move(FFreeNotifies);
    for (TComponent* c : notifies) {
        auto& back = c->FFreeNotifies;
        back.erase(std::remove(back.begin(), back.end(), this), back.end());
        c->Notification(this, opRemove);
    }
    // Owned children are freed next, and only then does this component leave its owner's list.
    DestroyComponents();
    if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::Destroying() {
    if (FState & csDestroying) return;
    FState |= csDestroying;
    // A component already marked is left alone, along with its subtree.
    for (TComponent* c : FComponents) c->Destroying();
}

void TComponent::SetName(const String& v) {
    if (v == FName) return;
    String name = v;
    // Names are unique only among one owner's children, compared without case; empty names and
    // unowned components skip the check.
    if (FOwner && !v.empty()) {
        TComponent* other = FOwner->FindComponent(v);
        if (other && other != this) {
            // A non-root component with a taken name is refused; a root gets the first free
            // suffix: if 'Form' and 'Form_1' are taken, it becomes 'Form_2'.
            if (!IsRootComponent()) throw EComponentError("A component named " + v + " already exists");
            for (int i = 1;; ++i) {
                name = v + "_" + std::to_string(i);
                TComponent* o = FOwner->FindComponent(name);
                if (!o || o == this) break;
            }
        }
    }
    FName = name;
}

int TComponent::ComponentIndex() const {
    // Position in the owner's list, or -1 without an owner.
    if (!FOwner) return -1;
    auto& v = FOwner->FComponents;
    auto it = std::find(v.begin(), v.end(), this);
    return it == v.end() ? -1 : int(it - v.begin());
}

TComponent* TComponent::FindComponent(const String& AName) const {
    // Searches only direct children and the first match wins; an empty name never matches.
    if (AName.empty()) return nullptr;
    for (TComponent* c : FComponents)
        if (SameText(c->FName, AName)) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* c) {
    if (!c || c->FOwner == this) return;
    // A component has one owner at a time: it leaves the old one, then joins this one at the end
    // of the list.
    if (c->FOwner) c->FOwner->RemoveComponent(c);
    if (!c->FName.empty() && FindComponent(c->FName))
        throw EComponentError("A component named " + c->FName + " already exists");
    FComponents.push_back(c);
    c->FOwner = this;
    Notification(c, opInsert);
}

void TComponent::RemoveComponent(TComponent* c) {
    auto it = std::find(FComponents.begin(), FComponents.end(), c);
    if (it == FComponents.end()) return;
    FComponents.erase(it);
    c->FOwner = nullptr;
    // No remove notification is sent while this owner is itself being destroyed.
    if (!(FState & csDestroying)) Notification(c, opRemove);
}

void TComponent::DestroyComponents() {
    // Each component removes itself from our list as it goes; freeing one may
    // free others (a panel frees its child controls).
    while (!FComponents.empty()) {
        // Children are freed from the last inserted back to the first.
        TComponent* c = FComponents.back();
        c->Free();
        if (!FComponents.empty() && FComponents.back() == c) FComponents.pop_back();  // defensive
    }
}

void TComponent::FreeNotification(TComponent* c) {
    if (!c || c == this) return;
    // Links are two-way: each side lists the other once, so the destruction of either reaches the
    // survivor.
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), c) == FFreeNotifies.end()) {
        FFreeNotifies.push_back(c);
        c->FFreeNotifies.push_back(this);
    }
}

void TComponent::RemoveFreeNotification(TComponent* c) {
    if (!c) return;
    FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), c), FFreeNotifies.end());
    c->FFreeNotifies.erase(std::remove(c->FFreeNotifies.begin(), c->FFreeNotifies.end(), this), c->FFreeNotifies.end());
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == opRemove && AComponent) {
        // Drops a departing component from the free-notification list so no pointer to it stays
        // behind.
        auto& v = FFreeNotifies;
        v.erase(std::remove(v.begin(), v.end(), AComponent), v.end());
    }
}

void TComponent::Loaded() { FState &= ~TComponentState(csLoading); }

void TComponent::LoadTree() {
    // Children first (a copy: Loaded may create components).
    auto kids = FComponents;
    for (TComponent* c : kids)
        if (std::find(FComponents.begin(), FComponents.end(), c) != FComponents.end() && c->IsLoading()) c->LoadTree();
    if (IsLoading()) Loaded();
}

// The tree is loaded bottom-up, so each Loaded sees its children already loaded.
void TComponent::AfterConstruction() { LoadTree(); }

// ---- TStrings

IMPLEMENT_CLASS(TStrings, TPersistent) {}

void TStrings::Put(int i, const String& s) {
    // The default replacement is delete then insert at the same index, carrying the object across.
    TObject* o = GetObject(i);
    Delete(i);
    InsertObject(i, s, o);
}
// Lists without objects return null here and ignore stored objects.
TObject* TStrings::GetObject(int) const { return nullptr; }
void TStrings::PutObject(int, TObject*) {}
void TStrings::InsertObject(int i, const String& s, TObject* o) {
    Insert(i, s);
    PutObject(i, o);
}
int TStrings::Add(const String& s) {
    int i = Count();
    Insert(i, s);
    return i;
}
int TStrings::AddObject(const String& s, TObject* o) {
    int i = Add(s);
    PutObject(i, o);
    return i;
}
int TStrings::CompareStrings(const String& a, const String& b) const {
    // Case-sensitive comparison is by bytes, reduced to -1, 0 or 1.
    if (FCaseSensitive) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    return CompareText(a, b);
}
int TStrings::IndexOf(const String& s) const {
    for (int i = 0, n = Count(); i < n; ++i)
        if (CompareStrings(Get(i), s) == 0) return i;
    return -1;
}
int TStrings::IndexOfName(const String& name) const {
    for (int i = 0, n = Count(); i < n; ++i) {
        String l = Get(i);
        // The name is the text before the first '=': in 'a=b=c' it is 'a' and the value 'b=c';
        // lines without '=' have no name.
        size_t eq = l.find('=');
        if (eq != String::npos && CompareStrings(l.substr(0, eq), name) == 0) return i;
    }
    return -1;
}
int TStrings::IndexOfObject(TObject* o) const {
    for (int i = 0, n = Count(); i < n; ++i)
        if (GetObject(i) == o) return i;
    return -1;
}
void TStrings::AddStrings(const TStrings* other) {
    if (!other) return;
    // Wrapped in an update, so listeners see one change for the whole batch.
    BeginUpdate();
    for (int i = 0, n = other->Count(); i < n; ++i) AddObject(other->Get(i), other->GetObject(i));
    EndUpdate();
}
void TStrings::Exchange(int a, int b) {
    String sa = Get(a), sb = Get(b);
    TObject *oa = GetObject(a), *ob = GetObject(b);
    BeginUpdate();
    Put(a, sb);
    PutObject(a, ob);
    Put(b, sa);
    PutObject(b, oa);
    EndUpdate();
}
void TStrings::Move(int from, int to) {
    if (from == to) return;
    String s = Get(from);
    TObject* o = GetObject(from);
    BeginUpdate();
    // The target index counts positions after the item has been removed.
    Delete(from);
    InsertObject(to, s, o);
    EndUpdate();
}
String TStrings::Names(int i) const {
    String l = Get(i);
    size_t eq = l.find('=');
    return eq == String::npos ? String() : l.substr(0, eq);
}
String TStrings::ValueFromIndex(int i) const {
    String l = Get(i);
    size_t eq = l.find('=');
    return eq == String::npos ? String() : l.substr(eq + 1);
}
String TStrings::Values(const String& name) const {
    int i = IndexOfName(name);
    return i < 0 ? String() : ValueFromIndex(i);
}
void TStrings::SetValue(const String& name, const String& value) {
    int i = IndexOfName(name);
    // An empty value removes the pair; a new name is appended; an existing one is replaced at its
    // index.
    if (value.empty()) {
        if (i >= 0) Delete(i);
    } else if (i < 0) {
        Add(name + "=" + value);
    } else {
        Put(i, name + "=" + value);
    }
}
String TStrings::Text() const {
    String out;
    for (int i = 0, n = Count(); i < n; ++i) {
        out += Get(i);
        // Every line, the last too, ends with CR LF, so an empty list gives an empty text.
        out += "\r\n";
    }
    return out;
}
void TStrings::SetText(const String& t) {
    BeginUpdate();
    Clear();
    size_t i = 0;
    while (i < t.size()) {
        size_t j = i;
        while (j < t.size() && t[j] != '\r' && t[j] != '\n') ++j;
        Add(t.substr(i, j - i));
        if (j < t.size() && t[j] == '\r') ++j;
        if (j < t.size() && t[j] == '\n') ++j;
        i = j;
    }
    EndUpdate();
}

String TStrings::DelimitedText() const {
    String out;
    for (int i = 0, n = Count(); i < n; ++i) {
        String s = Get(i);
        // A lone empty item is quoted so reading the text back gives one item, not none.
        bool quote = s.empty() && n == 1;
        for (char c : s)
            if (c == Delimiter || c == QuoteChar || (!StrictDelimiter && (unsigned char)c <= ' ')) quote = true;
        if (i) out += Delimiter;
        if (quote) {
            out += QuoteChar;
            for (char c : s) {
                if (c == QuoteChar) out += QuoteChar;
                out += c;
            }
            out += QuoteChar;
        } else {
            out += s;
        }
    }
    return out;
}

void TStrings::SetDelimitedText(const String& t) {
    BeginUpdate();
    Clear();
    size_t i = 0, n = t.size();
    // When not strict, blanks other than the delimiter also separate items: 'a b,c' reads as a, b
    // and c.
    auto blank = [&](char c) { return !StrictDelimiter && (unsigned char)c <= ' ' && c != Delimiter; };
    while (i < n && blank(t[i])) ++i;
    while (i < n) {
        String item;
        if (t[i] == QuoteChar) {
            ++i;
            while (i < n) {
                if (t[i] == QuoteChar) {
                    // A doubled quote inside a quoted item stands for one quote character.
                    if (i + 1 < n && t[i + 1] == QuoteChar) {
                        item += QuoteChar;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += t[i++];
            }
        } else {
            while (i < n && t[i] != Delimiter && !blank(t[i])) item += t[i++];
        }
        Add(item);
        while (i < n && blank(t[i])) ++i;
        if (i < n && t[i] == Delimiter) {
            ++i;
            size_t before = i;
            while (i < n && blank(t[i])) ++i;
            // A delimiter with nothing after it ends the text with an empty item: 'a,' reads as
            // 'a' and an empty string.
            if (i >= n && before <= n) Add(String());  // trailing delimiter: empty last item
        }
    }
    EndUpdate();
}

String TStrings::CommaText() const {
    // Switches this list to the comma format for the call, then restores the caller's delimiter,
    // quote and strictness.
    auto* self = const_cast<TStrings*>(this);
    char d = Delimiter, qc = QuoteChar;
    bool sd = StrictDelimiter;
    self->Delimiter = ',';
    self->QuoteChar = '"';
    self->StrictDelimiter = false;
    String r = DelimitedText();
    self->Delimiter = d;
    self->QuoteChar = qc;
    self->StrictDelimiter = sd;
    return r;
}
void TStrings::SetCommaText(const String& t) {
    char d = Delimiter, qc = QuoteChar;
    bool sd = StrictDelimiter;
    Delimiter = ',';
    QuoteChar = '"';
    StrictDelimiter = false;
    SetDelimitedText(t);
    Delimiter = d;
    QuoteChar = qc;
    StrictDelimiter = sd;
}

void TStrings::BeginUpdate() {
    // Updates nest; only the outermost BeginUpdate and EndUpdate reach SetUpdateState, and an
    // unmatched EndUpdate does nothing.
    if (FUpdateCount++ == 0) SetUpdateState(true);
}
void TStrings::EndUpdate() {
    if (FUpdateCount > 0 && --FUpdateCount == 0) SetUpdateState(false);
}
bool TStrings::Equals(const TStrings* other) const {
    if (!other || other->Count() != Count()) return false;
    // Compares strings only, byte for byte, ignoring objects and CaseSensitive.
    for (int i = 0, n = Count(); i < n; ++i)
        if (Get(i) != other->Get(i)) return false;
    return true;
}
void TStrings::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TStrings*>(Source)) {
        // Assigning a list to itself does nothing, since Clear would otherwise empty the source.
        if (s == this) return;
        BeginUpdate();
        Clear();
        AddStrings(s);
        EndUpdate();
        return;
    }
    TPersistent::Assign(Source);
}
bool TStrings::LoadFromFile(const String& path) {
    String t;
    if (readBuff(path.c_str(), t) != 0) return false;
    // A leading UTF-8 byte-order mark is dropped before the text is split into lines.
    if (t.size() >= 3 && (unsigned char)t[0] == 0xEF && (unsigned char)t[1] == 0xBB && (unsigned char)t[2] == 0xBF)
        t.erase(0, 3);
    SetText(t);
    return true;
}
bool TStrings::SaveToFile(const String& path) const {
    FILE* f = openFileStream(path.c_str(), "wb");
    if (!f) return false;
    const String t = Text();
    const bool written = std::fwrite(t.data(), 1, t.size(), f) == t.size();
    // Writes Text with CR LF line ends and no byte-order mark; fails if the write is short or the
    // close fails.
    return std::fclose(f) == 0 && written;
}
std::vector<String> TStrings::ToVector() const {
    std::vector<String> v;
    for (int i = 0, n = Count(); i < n; ++i) v.push_back(Get(i));
    return v;
}

// ---- TStringList

IMPLEMENT_CLASS(TStringList, TStrings) {}

TStringList::TStringList(std::initializer_list<String> lines) {
    for (auto& l : lines) FItems.push_back({l, nullptr});
}
TStringList::~TStringList() {
    // Handlers are dropped first so no events fire while the list is destroyed.
    OnChange = nullptr;
    OnChanging = nullptr;
    if (OwnsObjects)
        for (auto& it : FItems) delete it.o;
}
void TStringList::Check(int i) const {
    // Valid indexes run from 0 to Count() - 1.
    if (i < 0 || i >= Count()) throw EStringListError("List index out of bounds (" + std::to_string(i) + ")");
}
String TStringList::Get(int i) const {
    Check(i);
    return FItems[size_t(i)].s;
}
void TStringList::Put(int i, const String& s) {
    // Sorted lists refuse positional edits; the string is replaced in place and its object kept.
    if (FSorted) throw EStringListError("Operation not allowed on sorted list");
    Check(i);
    Changing();
    FItems[size_t(i)].s = s;
    Changed();
}
TObject* TStringList::GetObject(int i) const {
    Check(i);
    return FItems[size_t(i)].o;
}
void TStringList::PutObject(int i, TObject* o) {
    Check(i);
    Changing();
    FItems[size_t(i)].o = o;
    Changed();
}
void TStringList::Insert(int i, const String& s) { InsertObject(i, s, nullptr); }
void TStringList::InsertObject(int i, const String& s, TObject* o) {
    if (FSorted) throw EStringListError("Operation not allowed on sorted list");
    // Count() itself is allowed here and means append.
    if (i < 0 || i > Count()) throw EStringListError("List index out of bounds (" + std::to_string(i) + ")");
    Changing();
    FItems.insert(FItems.begin() + i, Item{s, o});
    Changed();
}
void TStringList::Delete(int i) {
    Check(i);
    Changing();
    TObject* o = FItems[size_t(i)].o;
    FItems.erase(FItems.begin() + i);
    // With OwnsObjects the object is deleted after it has left the list.
    if (OwnsObjects) delete o;
    Changed();
}
void TStringList::Clear() {
    if (FItems.empty()) return;
    Changing();
    // Items are moved out before their objects are deleted, so anything reacting meanwhile sees an
    // empty list.
    auto old = std::move(FItems);
    FItems.clear();
    if (OwnsObjects)
        for (auto& it : old) delete it.o;
    Changed();
}
int TStringList::AddObject(const String& s, TObject* o) {
    if (!FSorted) {
        Changing();
        FItems.push_back(Item{s, o});
        Changed();
        return Count() - 1;
    }
    int idx;
    // Sorted lists insert where Find points; dupIgnore returns the existing index without
    // inserting and dupError throws.
    if (Find(s, idx)) {
        if (Duplicates == dupIgnore) return idx;
        if (Duplicates == dupError) throw EStringListError("String list does not allow duplicates");
    }
    Changing();
    FItems.insert(FItems.begin() + idx, Item{s, o});
    Changed();
    return idx;
}
int TStringList::IndexOf(const String& s) const {
    if (!FSorted) return TStrings::IndexOf(s);
    int i;
    return Find(s, i) ? i : -1;
}
bool TStringList::Find(const String& s, int& index) const {
    // Binary search: on a miss, index is the insertion point, so 'b' in ['a','c'] gives 1. On a
    // hit, dupAccept keeps searching left to the first equal item, while other modes stop at the
    // first equal item met.
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = CompareStrings(FItems[size_t(mid)].s, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (Duplicates != dupAccept) lo = mid;
            }
        }
    }
    index = lo;
    return found;
}
void TStringList::Sort() {
    CustomSort(
        [](TStringList* l, int a, int b) { return l->CompareStrings(l->FItems[size_t(a)].s, l->FItems[size_t(b)].s); });
}
void TStringList::CustomSort(const std::function<int(TStringList*, int, int)>& cmp) {
    if (FItems.size() < 2) return;
    Changing();
    // Sort indexes, then permute, so the comparison sees the list as it is.
    std::vector<int> idx(FItems.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = int(i);
    // stable_sort keeps equal items in their existing order, and objects move with their strings.
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return cmp(this, a, b) < 0; });
    std::vector<Item> sorted;
    sorted.reserve(FItems.size());
    for (int i : idx) sorted.push_back(FItems[size_t(i)]);
    FItems = std::move(sorted);
    Changed();
}
void TStringList::SetSorted(bool v) {
    if (v == FSorted) return;
    // Turning sorting on sorts at once; turning it off keeps the current order.
    if (v) Sort();
    FSorted = v;
}
void TStringList::SetCaseSensitive(bool v) {
    if (v == FCaseSensitive) return;
    FCaseSensitive = v;
    // A sorted list is sorted again under the new comparison.
    if (FSorted) Sort();
}
void TStringList::SetUpdateState(bool updating) {
    if (updating) Changing();
    else Changed();
}
void TStringList::Changing() {
    // Events fire only while UpdateCount() is zero, so single edits inside an update raise none.
    if (UpdateCount() == 0 || false) fire(OnChanging, this);
}
void TStringList::Changed() {
    if (UpdateCount() == 0) fire(OnChange, this);
}

// ---- Collections

IMPLEMENT_CLASS(TCollectionItem, TPersistent) {}

TCollectionItem::TCollectionItem(TCollection* c) : FCollection(c) {
    if (c) {
        // Each item takes the next ID and appends itself; Add reports the change after the factory
        // returns.
        FID = c->FNextID++;
        c->FItems.push_back(this);
    }
}
TCollectionItem::~TCollectionItem() {
    // During Clear the collection has already taken its list, so the item neither searches it nor
    // reports a change.
    if (FCollection && !FCollection->FClearing) {
        auto& v = FCollection->FItems;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        FCollection->Changed(nullptr);
    }
}
int TCollectionItem::Index() const {
    if (!FCollection) return -1;
    auto& v = FCollection->FItems;
    auto it = std::find(v.begin(), v.end(), this);
    return it == v.end() ? -1 : int(it - v.begin());
}

IMPLEMENT_CLASS(TCollection, TPersistent) {}

TCollection::TCollection(Factory f, TPersistent* owner) : FFactory(std::move(f)), FOwner(owner) {}
TCollection::~TCollection() {
    OnUpdate = nullptr;
    // Setting the update count keeps Clear from firing Update while the collection is destroyed.
    FUpdate = 1;
    Clear();
}
TCollectionItem* TCollection::Add() {
    // Without a factory, items are plain TCollectionItem.
    TCollectionItem* it = FFactory ? FFactory(this) : new TCollectionItem(this);
    Changed(nullptr);
    return it;
}
TCollectionItem* TCollection::Insert(int i) {
    // Add appends the new item, which is then moved to i clamped to the list: with 3 items,
    // Insert(10) puts it at 3. The change is reported once in Add and again here.
    TCollectionItem* it = Add();
    auto pos = std::find(FItems.begin(), FItems.end(), it);
    FItems.erase(pos);
    i = std::clamp(i, 0, int(FItems.size()));
    FItems.insert(FItems.begin() + i, it);
    Changed(nullptr);
    return it;
}
void TCollection::Delete(int i) {
    // at throws std::out_of_range for a bad index; the item's destructor removes it from the list
    // and reports the change.
    TCollectionItem* it = FItems.at(size_t(i));
    it->Free();
}
void TCollection::Clear() {
    if (FItems.empty()) return;
    // The flag and the emptied list let freed items skip their own removal, and one change is
    // reported at the end.
    FClearing = true;
    auto items = std::move(FItems);
    FItems.clear();
    for (auto* it : items) it->Free();
    FClearing = false;
    Changed(nullptr);
}
void TCollection::EndUpdate() {
    // Only the outermost EndUpdate reports, and an unmatched one does nothing.
    if (FUpdate > 0 && --FUpdate == 0) Changed(nullptr);
}
void TCollection::Assign(TPersistent* Source) {
    auto* c = dynamic_cast<TCollection*>(Source);
    if (!c) return TPersistent::Assign(Source);
    BeginUpdate();
    Clear();
    // Each source item is copied into a new item made by this collection's factory.
    for (auto* it : c->FItems) Add()->Assign(it);
    EndUpdate();
}
void TCollection::Changed(TCollectionItem* item) {
    // Changes are held back while the update count is above zero.
    if (FUpdate == 0) Update(item);
}
void TCollection::Update(TCollectionItem* item) { fire(OnUpdate, this, item); }
