/*
 * Puts text, HTML and the bytes of formats registered by name on the system clipboard through Qt,
 * and reads them back. Writes go into a TClipboardData entry that keeps each payload as given and
 * converts it only when a reader asks for it. Between nested Open calls every setter adds to one
 * pending entry, which the outermost Close publishes; otherwise each setter publishes a fresh
 * entry at once.
 */
#include "platform/framework/Clipbrd.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/framework/Forms.h"
#include "platform/framework/QtBridge.h"

IMPLEMENT_CLASS(TClipboard, TPersistent) {}

namespace {

// The id reserved for "HTML Format"; RegisterClipboardFormat hands out ids starting from the one
// after it.
constexpr unsigned kHtmlFormat = 0xC000 + 1;

// Registered formats: ids by case-folded name, and the names as registered.
struct Formats {
    // Keys are case-folded, so "HTML Format" and "html format" find the same id; names keep the
    // spelling first given, and that spelling goes into the MIME type.
    std::map<QString, unsigned> ids{{QStringLiteral("html format"), kHtmlFormat}};
    std::map<unsigned, QString> names{{kHtmlFormat, QStringLiteral("HTML Format")}};
    unsigned next = kHtmlFormat + 1;
};
Formats& formats() {
    static Formats f;
    return f;
}

// Text, HTML and the bytes of registered formats kept as they were given
// and turned into Qt's forms only when read: putting a copy of a large page
// on the clipboard costs no conversion until something pastes it. Text and
// HTML read back as the strings they were set as, in either form.
class TClipboardData : public QMimeData {
public:
    // A second put of the same MIME type replaces the first payload, so the last one given wins.
    void put(const QString& mime, std::string bytes, bool text) {
        for (Entry& e : FEntries)
            if (e.Mime == mime) {
                e.Bytes = std::move(bytes);
                e.Text = text;
                return;
            }
        FEntries.push_back({mime, std::move(bytes), text});
    }
    bool hasFormat(const QString& mime) const override { return find(mime) || QMimeData::hasFormat(mime); }
    QStringList formats() const override {
        QStringList list;
        for (const Entry& e : FEntries) list << e.Mime;
        for (const QString& f : QMimeData::formats())
            if (!find(f)) list << f;
        return list;
    }

protected:
    // Raw bytes come back unchanged; text is decoded from UTF-8 into a QString when a string is
    // asked for, and otherwise returned as UTF-8 bytes.
    QVariant retrieveData(const QString& mime, QMetaType type) const override {
        const Entry* e = find(mime);
        if (!e) return QMimeData::retrieveData(mime, type);
        if (!e->Text) return QByteArray(e->Bytes.data(), qsizetype(e->Bytes.size()));
        QString s = QString::fromUtf8(e->Bytes.data(), qsizetype(e->Bytes.size()));
        if (type.id() == QMetaType::QString) return s;
        return s.toUtf8();
    }

private:
    struct Entry {
        QString Mime;
        std::string Bytes;
        bool Text;
    };
    const Entry* find(const QString& mime) const {
        for (const Entry& e : FEntries)
            if (e.Mime == mime) return &e;
        return nullptr;
    }
    std::vector<Entry> FEntries;
};

// An unknown id gives an empty string, which the buffer methods take as a sign to do nothing.
QString mimeOf(unsigned format) {
    const auto it = formats().names.find(format);
    if (it == formats().names.end()) return QString();
    return QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(it->second);
}

QClipboard* cb() {
    EnsureApplication();
    return QGuiApplication::clipboard();
}

}  // namespace

unsigned CF_HTML() { return kHtmlFormat; }

// Example: the first new name gets kHtmlFormat + 1, and registering the same name again in
// capitals returns that same id.
unsigned RegisterClipboardFormat(const String& name) {
    const QString n = toQ(name);
    if (n.isEmpty()) return 0;
    Formats& f = formats();
    const QString key = n.toCaseFolded();
    if (auto it = f.ids.find(key); it != f.ids.end()) return it->second;
    const unsigned id = f.next++;
    f.ids.emplace(key, id);
    f.names.emplace(id, n);
    return id;
}

String ClipboardFormatMimeType(unsigned format) { return fromQ(mimeOf(format)); }

QMimeData* TClipboard::pending() {
    if (!FPending) FPending = new TClipboardData;
    return FPending;
}

// Outside Open each call gets a fresh entry, so a single setter replaces everything the clipboard
// held.
QMimeData* TClipboard::entry() { return FOpen > 0 ? pending() : new TClipboardData; }

// Hands the data to the system clipboard, or keeps it for Close.
void TClipboard::publish(QMimeData* data) {
    // FPending is dropped before the hand-over because Qt's clipboard takes ownership of the data
    // it is given.
    if (FOpen > 0) return;
    FPending = nullptr;
    cb()->setMimeData(data);
}

void TClipboard::Open() { ++FOpen; }

void TClipboard::Close() {
    // An unmatched Close does nothing, and an Open/Close pair with nothing put in between leaves
    // the clipboard as it was, since FPending stays null.
    if (FOpen == 0) return;
    if (--FOpen == 0 && FPending) publish(FPending);
}

// Reads the system clipboard, so text put while open is not seen here until the last Close.
String TClipboard::AsText() const { return fromQ(cb()->text()); }

void TClipboard::SetAsText(const String& text) { SetAsText(String(text)); }

void TClipboard::SetAsText(String&& text) {
    QMimeData* d = entry();
    static_cast<TClipboardData*>(d)->put(QStringLiteral("text/plain"), std::move(text), true);
    publish(d);
}

void TClipboard::SetAsHtml(const String& html, const String& plainText) {
    QMimeData* d = entry();
    static_cast<TClipboardData*>(d)->put(QStringLiteral("text/html"), html, true);
    static_cast<TClipboardData*>(d)->put(QStringLiteral("text/plain"), plainText, true);
    publish(d);
}

void TClipboard::SetHtml(const String& html) { SetHtml(String(html)); }

void TClipboard::SetHtml(String&& html) {
    QMimeData* d = entry();
    static_cast<TClipboardData*>(d)->put(QStringLiteral("text/html"), std::move(html), true);
    publish(d);
}

String TClipboard::AsHtml() const {
    const QMimeData* d = cb()->mimeData();
    return d && d->hasHtml() ? fromQ(d->html()) : String();
}

void TClipboard::SetBuffer(unsigned format, const void* data, size_t size) {
    SetBuffer(format, std::string(static_cast<const char*>(data), size));
}

void TClipboard::SetBuffer(unsigned format, std::string&& data) {
    const QString mime = mimeOf(format);
    if (mime.isEmpty()) return;
    QMimeData* d = entry();
    static_cast<TClipboardData*>(d)->put(mime, std::move(data), false);
    publish(d);
}

std::string TClipboard::GetBuffer(unsigned format) const {
    const QString mime = mimeOf(format);
    const QMimeData* d = cb()->mimeData();
    // An absent format and an empty payload both give an empty string; HasFormat tells the two
    // apart.
    if (mime.isEmpty() || !d || !d->hasFormat(mime)) return std::string();
    return d->data(mime).toStdString();
}

bool TClipboard::HasFormat(unsigned format) const {
    const QMimeData* d = cb()->mimeData();
    if (!d) return false;
    if (format == CF_TEXT || format == CF_UNICODETEXT) return d->hasText();
    // HTML given as text/html answers for CF_HTML; otherwise the MIME type of the registered block
    // decides.
    if (format == CF_HTML() && d->hasHtml()) return true;
    const QString mime = mimeOf(format);
    return !mime.isEmpty() && d->hasFormat(mime);
}

void TClipboard::Clear() {
    // While open, the gathered content is dropped for an empty entry, so the last Close publishes
    // an empty clipboard.
    if (FOpen > 0) {
        delete FPending;
        FPending = new TClipboardData;
        return;
    }
    cb()->clear();
}

TClipboard* Clipboard() {
    static TClipboard c;
    return &c;
}
