/*
 * Binds the framework's standard controls to Qt widgets, each one a TControl or TWinControl that
 * owns one widget. A constructor makes the widget, sets the default size, hands the widget to
 * SetWidget and connects Qt signals through guarded, so that Qt's handlers run as framework
 * events. Setters store the value in an F-field and push it to the widget only when Handle()
 * exists. Getters read the widget first and fall back to the field when there is none. While code
 * changes a widget, FSetting (a flag in some controls, a counter in others) or the memo's FSync is
 * raised, so signal handlers skip their events and the code path fires OnChange or OnClick itself
 * at most once. Combo and list items live inside the Qt widget, reached through WidgetStrings
 * subclasses.
 */
#include "platform/framework/StdCtrls.h"

#include <algorithm>
#include <map>
#include <tuple>

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QRadioButton>
#include <QTextCursor>

#include <algorithm>

#include "platform/framework/ColorContrast.h"
#include "platform/framework/Forms.h"
#include "platform/framework/QtBridge.h"
#include "platform/framework/QtInternals.h"
#include "platform/framework/ScrollBar.h"

// Each TEnumInfo pairs a type name with its value names and is handed to the Enum registrations
// below, for example TextLayoutInfo for TLabel's Layout and ComboBoxStyleInfo for TComboBox's
// Style.
const TEnumInfo TextLayoutInfo{"TTextLayout", {"tlTop", "tlCenter", "tlBottom"}};
const TEnumInfo EditCharCaseInfo{"TEditCharCase", {"ecNormal", "ecUpperCase", "ecLowerCase"}};
const TEnumInfo CheckBoxStateInfo{"TCheckBoxState", {"cbUnchecked", "cbChecked", "cbGrayed"}};
const TEnumInfo ComboBoxStyleInfo{
    "TComboBoxStyle", {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable"}};

// Counts characters by counting every byte that is not a UTF-8 continuation byte (10xxxxxx). For
// "é", 0xC3 counts and 0xA9 is skipped, giving 1. Malformed input counts each byte that is not a
// continuation byte.
int Utf8Length(const String& s) {
    int n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Runs a Qt signal's handler like any other event of the framework.
template <class F> static auto guarded(TObject* sender, F f) {
    // The lambda accepts and ignores whatever arguments the signal carries, so one helper fits
    // clicked(bool), textChanged(QString) and stateChanged(int) alike.
    return [sender, f](auto&&...) { dispatchGuarded(sender, f); };
}

// Edit fields and lists show Color as the background of their text area.
// The style's hint colour is made for the style's fields: on a field of
// another colour it is moved as far as it must be to read there, a little
// past the text's ratio, as the style's hints stand (a hint's thin strokes
// are drawn fainter than their colour).
static void applyFieldColor(TControl* c) {
    // A control that has no widget yet has no palette to set.
    QWidget* w = c->Handle();
    if (!w) return;
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, toQColor(c->Color()));
    // The hint's starting colour comes from the application palette, not the widget's, so calling
    // this again after a colour change starts from the style's hint and not from one already
    // moved.
    constexpr double kHintContrast = kTextContrast + 0.5;
    const TColor hint = fromQColor(QGuiApplication::palette().color(QPalette::PlaceholderText));
    // The hint is measured against ShownBackground, which for a combo box that is not typed into
    // is the drawn button face rather than Color.
    pal.setColor(QPalette::PlaceholderText, toQColor(ReadableTextColor(hint, c->ShownBackground(), kHintContrast)));
    w->setPalette(pal);
}

// The face the style draws for a button (or a list's button-like face) of
// the colour Face, at its middle, where the caption stands: a style draws a
// shade of the colour (a gradient a little lighter in the dark style), and
// the caption must read on what is drawn. Drawing a face costs more than
// making the control: the answers are kept per style, colour and height.
static TColor drawnButtonFace(const QWidget* w, TColor Face) {
    // The cache key includes the style's address and its name, the face colour, the palette's
    // Light colour and the height. Each distinct combination is drawn only once until the cache is
    // emptied.
    const QColor face = toQColor(Face);
    // With no widget, the application style and palette stand in. With no style at all, the face
    // is taken to be drawn exactly as given.
    QStyle* style = w ? w->style() : QApplication::style();
    if (!style) return Face;
    // A sample 48 pixels wide and as tall as the widget, at least 16. A hidden control of height 0
    // is sampled at 16, and a 25-pixel button at 25.
    const QSize size(48, std::max(w ? w->height() : 0, 16));
    using Key = std::tuple<const QStyle*, QString, QRgb, QRgb, int>;
    // Shared by every control of every kind in the process.
    static std::map<Key, TColor> drawn;
    // The shade mixes in the light colour as well.
    const QPalette palette = w ? w->palette() : QGuiApplication::palette();
    const Key key{style, style->name(), face.rgb(), palette.color(QPalette::Light).rgb(), size.height()};
    // A hit skips the drawing entirely.
    if (auto it = drawn.find(key); it != drawn.end()) return it->second;
    QStyleOptionButton option;
    option.rect = QRect(QPoint(), size);
    option.state = QStyle::State_Enabled | QStyle::State_Raised;
    option.palette = palette;
    option.palette.setColor(QPalette::Button, face);
    // The picture is filled with the face first, so any part the style leaves undrawn reads as the
    // face itself.
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(face);
    {
        // The painter is scoped so that it has finished before the picture's pixel is read.
        QPainter painter(&picture);
        style->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, nullptr);
    }
    // When 256 answers have been kept, the whole cache is dropped and refilled as faces are asked
    // for again.
    if (drawn.size() >= 256) drawn.clear();
    // Samples the centre pixel, where the caption is drawn. For a 25-pixel-high button that is
    // (24, 12).
    return drawn[key] = fromQColor(QColor(picture.pixel(size.width() / 2, size.height() / 2)));
}

// The part of a list's or memo's area inside its frame and the scroll bars
// it always shows (the viewport's own size lags while the control is hidden).
static QSize scrollAreaClientSize(const TControl* c) {
    // Used only by TMemo and TListBox, whose widgets (QPlainTextEdit and QListWidget) are both
    // scroll areas.
    auto* a = static_cast<QAbstractScrollArea*>(c->Handle());
    if (!a) return QSize(c->Width(), c->Height());
    // The style sets frameWidth during polishing, so the frame is read only after polishing.
    a->ensurePolished();
    const int frame = 2 * a->frameWidth();
    const int bar = SystemScrollBarWidth();
    // Only bars set to ScrollBarAlwaysOn are subtracted. For example, width 185 with a 1-pixel
    // frame on each side and a 16-pixel vertical bar gives 185 - 2 - 16 = 167.
    const int w = c->Width() - frame - (a->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? bar : 0);
    const int h = c->Height() - frame - (a->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? bar : 0);
    // A control smaller than its frame and bars reports zero rather than a negative size.
    return QSize(std::max(0, w), std::max(0, h));
}

// Items kept inside a Qt widget: the index errors and the sorted insertion
// the combo box and the list box share.
class WidgetStrings : public TStrings {
protected:
    // Every out-of-range access in both item lists ends here, and the exception names the
    // offending index.
    [[noreturn]] static void outOfBounds(int i) {
        throw EStringListError("List index out of bounds (" + std::to_string(i) + ")");
    }
    // Inserts after every item that sorts before or equal to `s` (no regard to case).
    int insertSorted(const String& s) {
        // A linear scan, so an item equal to an existing one goes after it. Inserting "b" into
        // "a", "B", "c" passes "a" and "B" (equal ignoring case) and stops at "c", which puts it
        // at index 2.
        int i = 0, n = Count();
        while (i < n && CompareText(Get(i), s) <= 0) ++i;
        // Goes through the subclass's Insert, which does the widget work and its FSetting
        // bracketing.
        Insert(i, s);
        // Returns the index the item landed at, not the count.
        return i;
    }
};

// ---- TLabel

IMPLEMENT_CLASS(TLabel, TControl) {
    // Registers the published properties with their getter and setter. Caption is stored as the
    // control's text through GetText and SetText.
    r.Enum("Alignment", AlignmentInfo, &TLabel::Alignment, &TLabel::SetAlignment);
    r.Boolean("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize);
    r.Str("Caption", &TLabel::GetText, &TLabel::SetText);
    r.Object<TWinControl>("FocusControl", &TLabel::FocusControl, &TLabel::SetFocusControl);
    r.Enum("Layout", TextLayoutInfo, &TLabel::Layout, &TLabel::SetLayout);
    r.Boolean("ShowAccelChar", &TLabel::ShowAccelChar, &TLabel::SetShowAccelChar);
    r.Boolean("Transparent", &TLabel::Transparent, &TLabel::SetTransparent);
    r.Boolean("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap);
}

// A label made this way is 65 by 13 pixels and never takes keyboard focus.
TLabel::TLabel(TComponent* AOwner) : TControl(AOwner) {
    auto* l = new QLabel;
    l->setTextFormat(Qt::PlainText);  // text from outside is never rich text
    l->setFocusPolicy(Qt::NoFocus);
    FWidth = 65;
    FHeight = 13;
    // The widget is handed over before ApplyAlignment runs, because ApplyAlignment does nothing
    // without a Handle.
    SetWidget(l);
    ApplyAlignment();
}

// Strips accelerator marks before Qt sees the text, since the label shows plain text.
void TLabel::ApplyText() {
    if (auto* l = static_cast<QLabel*>(Handle())) {
        // '&' marks the accelerator; "&&" is a literal '&'.
        QString t = toQ(FText);
        QString shown;
        for (qsizetype i = 0; i < t.size(); ++i) {
            // Each '&' that has a character after it is dropped and that character is kept as it
            // stands: "&File" shows "File" and "a&&b" shows "a&b". A trailing '&' is kept. With
            // ShowAccelChar off, the text is shown unchanged.
            if (FShowAccelChar && t[i] == '&' && i + 1 < t.size()) {
                ++i;
                shown += t[i];
                continue;
            }
            shown += t[i];
        }
        l->setText(shown);
    }
    // Runs even without a widget; Fit returns at once in that case.
    Fit();
}

void TLabel::SetShowAccelChar(bool v) {
    FShowAccelChar = v;
    ApplyText();
}

// New font metrics change the fitted size, so the label is refitted after the font is applied.
void TLabel::ApplyFont() {
    TControl::ApplyFont();
    Fit();
}

// Resizes only when AutoSize is on, and keeps Left and Top.
void TLabel::Fit() {
    auto* l = static_cast<QLabel*>(Handle());
    if (!l || !FAutoSize) return;
    QFontMetrics fm(l->font());
    if (FWordWrap) {
        // With word wrap the width stays fixed (at least 1) and only the height follows the
        // wrapped text, measured in a box 100000 pixels tall.
        QRect r = fm.boundingRect(QRect(0, 0, std::max(FWidth, 1), 100000), Qt::TextWordWrap, l->text());
        // An empty text still keeps the height of one line.
        SetBounds(FLeft, FTop, FWidth, std::max(r.height(), fm.height()));
    } else {
        // Without wrap, both sides follow the text. A text with line breaks grows one line height
        // per line.
        QSize sz = fm.size(0, l->text());
        SetBounds(FLeft, FTop, std::max(sz.width(), 1), std::max(sz.height(), fm.height()));
    }
}

// Turning AutoSize on fits the label at once; turning it off leaves the current size.
void TLabel::SetAutoSize(bool v) {
    FAutoSize = v;
    Fit();
}
void TLabel::SetWordWrap(bool v) {
    FWordWrap = v;
    // Qt must wrap the same way Fit measures, so the widget's wrap is set before refitting.
    if (auto* l = static_cast<QLabel*>(Handle())) l->setWordWrap(v);
    Fit();
}
void TLabel::SetAlignment(TAlignment v) {
    FAlignment = v;
    ApplyAlignment();
}
void TLabel::SetLayout(TTextLayout v) {
    FLayout = v;
    ApplyAlignment();
}
void TLabel::ApplyAlignment() {
    auto* l = static_cast<QLabel*>(Handle());
    if (!l) return;
    // Any alignment other than centre or right-justified falls back to left.
    Qt::Alignment a = FAlignment == taCenter         ? Qt::AlignHCenter
                      : FAlignment == taRightJustify ? Qt::AlignRight
                                                     : Qt::AlignLeft;
    // Any layout other than tlCenter or tlBottom falls back to top.
    a |= FLayout == tlCenter ? Qt::AlignVCenter : FLayout == tlBottom ? Qt::AlignBottom : Qt::AlignTop;
    l->setAlignment(a);
}
// The old control's free notification is removed and the new one's added, so that Notification can
// clear FFocusControl if the control is destroyed first.
void TLabel::SetFocusControl(TWinControl* c) {
    if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
    FFocusControl = c;
    if (c) c->FreeNotification(this);
    // Qt's buddy follows the control's widget, or is cleared with it.
    if (auto* l = static_cast<QLabel*>(Handle())) l->setBuddy(c ? c->Handle() : nullptr);
}
void TLabel::Notification(TComponent* AComponent, TOperation Operation) {
    TControl::Notification(AComponent, Operation);
    // Prevents a dangling focus control once it has been freed.
    if (Operation == opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

// ---- TButton

IMPLEMENT_CLASS(TButton, TWinControl) {
    // Action, Cancel, Caption, Default and ModalResult are the button's published properties.
    r.Object<TBasicAction>("Action", &TButton::Action, &TButton::SetAction);
    r.Boolean("Cancel", &TButton::Cancel, &TButton::SetCancel);
    r.Str("Caption", &TButton::GetText, &TButton::SetText);
    r.Boolean("Default", &TButton::Default, &TButton::SetDefault);
    r.Integer("ModalResult", &TButton::ModalResult, &TButton::SetModalResult);
}

// Without a widget the current width is returned. Otherwise it is the style's preferred width
// after polishing, which counts the caption, font and margins.
int TButton::FitWidth() const {
    auto* b = static_cast<QPushButton*>(Handle());
    if (!b) return FWidth;
    b->ensurePolished();
    return b->sizeHint().width();
}

// autoDefault is off, so a button does not act as the dialog's default merely because it has
// focus; only SetDefault makes it the default.
TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
    auto* b = new QPushButton;
    b->setAutoDefault(false);
    FClickOnRelease = false;
    FWidth = 75;
    FHeight = 25;
    SetWidget(b);
    SetTabStop(true);
    // The connection's context is the widget, so Qt drops the connection when the widget goes. The
    // handler routes clicks through Click.
    QObject::connect(b, &QPushButton::clicked, b, guarded(this, [this] { Click(); }));
}

// A nonzero ModalResult is handed to the parent form before the base class's click handling runs.
void TButton::Click() {
    if (FModalResult != mrNone)
        if (TCustomForm* f = ParentForm()) f->SetModalResult(FModalResult);
    TWinControl::Click();
}

// The value is kept even without a widget.
void TButton::SetDefault(bool v) {
    FDefault = v;
    if (auto* b = static_cast<QPushButton*>(Handle())) b->setDefault(v);
}

// Only a colour set on the button itself counts as its own. An inherited colour, clBtnFace, clNone
// and clDefault leave the style's face.
bool TButton::OwnColor() const {
    const TColor c = Color();
    return !ParentColor() && c != clBtnFace && c != clNone && c != clDefault;
}

// The colour the style actually paints, read from a drawn sample, so caption colours can be judged
// against what shows.
TColor TButton::ShownBackground() const { return drawnButtonFace(Handle(), OwnColor() ? Color() : clBtnFace); }

void TButton::ApplyColor() {
    QWidget* w = Handle();
    if (!w) return;
    // A colour of the button's own is its face; the corners around the face
    // still show what lies under the button.
    QPalette pal = w->palette();
    // All three colour groups are set, so the face stays the same when the window is inactive or
    // the button disabled. Without an own colour, each group gets back the application's button
    // colour.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::Button,
                     OwnColor() ? toQColor(Color()) : QGuiApplication::palette().color(group, QPalette::Button));
    w->setPalette(pal);
}

void TButton::ApplyText() {
    if (auto* b = static_cast<QPushButton*>(Handle())) b->setText(toQ(FText));
}

// ---- TEdit

IMPLEMENT_CLASS(TEdit, TWinControl) {
    // The edit's published properties, with Text read through GetText so that it reflects the
    // widget's live contents.
    r.Boolean("AutoSelect", &TEdit::AutoSelect, &TEdit::SetAutoSelect);
    r.Enum("CharCase", EditCharCaseInfo, &TEdit::CharCase, &TEdit::SetCharCase);
    r.Integer("MaxLength", &TEdit::MaxLength, &TEdit::SetMaxLength);
    r.Char("PasswordChar", &TEdit::PasswordChar, &TEdit::SetPasswordChar);
    r.Boolean("ReadOnly", &TEdit::ReadOnly, &TEdit::SetReadOnly);
    r.Enum("BorderStyle", BorderStyleInfo, &TEdit::BorderStyle, &TEdit::SetBorderStyle);
    r.Str("Text", &TEdit::GetText, &TEdit::SetText);
    r.Str("TextHint", &TEdit::TextHint, &TEdit::SetTextHint);
}

// The edit starts at 121 by 21 pixels with clWindow as its field colour.
TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner) {
    auto* e = new QLineEdit;
    FWidth = 121;
    FHeight = 21;
    SetWidget(e);
    SetTabStop(true);
    SetColor(clWindow);
    // Every text change passes through here, whether the user types or code sets the text.
    QObject::connect(e, &QLineEdit::textChanged, e, guarded(this, [this] {
                         // Changes made while FSetting is raised come from the lines below or from
                         // ApplyText, which fire OnChange themselves.
                         if (FSetting) return;
                         // Zero means no limit. Example: with MaxLength 2 and "a", U+1F600, "b" (4
                         // units), the walk takes 1 unit for "a" and 2 for the surrogate pair,
                         // then stops at 2 characters, so the text is cut to 3 units.
                         if (FMaxLength > 0) {
                             // Typed text past MaxLength characters is cut (Qt's own limit
                             // counts UTF-16 units, two for a character beyond the BMP).
                             auto* le = static_cast<QLineEdit*>(Handle());
                             const QString t = le->text();
                             qsizetype units = 0;
                             for (int chars = 0; units < t.size() && chars < FMaxLength; ++chars)
                                 units += t.at(units).isHighSurrogate() && units + 1 < t.size() &&
                                                  t.at(units + 1).isLowSurrogate()
                                              ? 2
                                              : 1;
                             if (units < t.size()) {
                                 const int pos = le->cursorPosition();
                                 FSetting = true;
                                 le->setText(t.left(units));
                                 // The cursor is kept but cannot stay beyond the new end: at
                                 // position 4 in the example it moves to 3.
                                 le->setCursorPosition(std::min<int>(pos, int(units)));
                                 FSetting = false;
                             }
                         }
                         // The whole text is converted, not only the typed part, and the cursor is
                         // put back where it was.
                         if (FCharCase != ecNormal) {
                             auto* le = static_cast<QLineEdit*>(Handle());
                             QString t = le->text();
                             QString c = FCharCase == ecUpperCase ? t.toUpper() : t.toLower();
                             if (c != t) {
                                 int pos = le->cursorPosition();
                                 FSetting = true;
                                 le->setText(c);
                                 le->setCursorPosition(pos);
                                 FSetting = false;
                             }
                         }
                         // Marked modified only on this user path; ApplyText clears it.
                         FModified = true;
                         Change();
                     }));
}

// The widget holds the live text. FText is used only before a widget exists.
String TEdit::GetText() const {
    auto* e = static_cast<QLineEdit*>(Handle());
    return e ? fromQ(e->text()) : FText;
}

// Case conversion is applied first. An unchanged text returns with no OnChange.
void TEdit::ApplyText() {
    auto* e = static_cast<QLineEdit*>(Handle());
    if (!e) return;
    QString t = toQ(FText);
    if (FCharCase == ecUpperCase) t = t.toUpper();
    if (FCharCase == ecLowerCase) t = t.toLower();
    if (e->text() == t) return;
    // Setting the text by code changes it even past MaxLength, as the framework does;
    // OnChange fires once.
    int max = e->maxLength();
    // 32767 is Qt's own default for the limit, so the code-set text is not cut to MaxLength while
    // it is set.
    e->setMaxLength(32767);
    FSetting = true;
    e->setText(t);
    FSetting = false;
    // Putting a smaller limit back makes Qt cut a longer text to it, the case that TextAsSet
    // reproduces.
    e->setMaxLength(max);
    // Cleared after the limit is restored, so a modification the text-change handler may have
    // recorded on the way is undone.
    FModified = false;
    // OnChange is held back while the form is loading.
    if (!IsLoading()) dispatchGuarded(this, [this] { Change(); });
}

void TEdit::Change() { fire(OnChange, this); }

// Predicts the text an edit holds after Text is set with this MaxLength, without any widget.
// Example: MaxLength 3 and "abcdefgh" give a limit of 6 units, so "abcdef", then a cut to 3
// characters, so "abc".
String TEdit::TextAsSet(const String& Text, int MaxLength) {
    // ApplyText's limit while the text is set: Qt keeps no more units than that.
    QString t = toQ(Text);
    if (t.size() > 32767) t.truncate(32767);
    // Computed in 64 bits, so a large MaxLength such as 20000 gives 40000 and is capped at 32767
    // rather than overflowing. Zero means Qt's default of 32767.
    const int limit = MaxLength > 0 ? int(std::min<int64_t>(2 * int64_t(MaxLength), 32767)) : 32767;
    if (t.size() > limit) {
        // The limit put back cuts a longer text to its units, and the text
        // change that follows to its characters (a pair of surrogates is one).
        t.truncate(limit);
        qsizetype units = 0;
        // The same character walk as the text-change handler, so a surrogate pair counts as one
        // character.
        for (int chars = 0; units < t.size() && chars < MaxLength; ++chars)
            units += t.at(units).isHighSurrogate() && units + 1 < t.size() && t.at(units + 1).isLowSurrogate() ? 2 : 1;
        t.truncate(units);
    }
    return fromQ(t);
}

// ---- TPasswordEdit

IMPLEMENT_CLASS(TPasswordEdit, TEdit) {
    // OEMConvert is the only property added to those inherited from TEdit.
    r.Boolean("OEMConvert", &TPasswordEdit::OEMConvert, &TPasswordEdit::SetOEMConvert);
}

// Any nonzero password char turns on Qt's password echo.
TPasswordEdit::TPasswordEdit(TComponent* AOwner) : TEdit(AOwner) { SetPasswordChar(U'*'); }

// Signals are blocked, so the overwrite and clear raise no OnChange while the object is being
// destroyed.
TPasswordEdit::~TPasswordEdit() {
    if (auto* e = static_cast<QLineEdit*>(Handle())) {
        e->blockSignals(true);
        // The text is replaced by as many '*' as it had units before it is cleared.
        e->setText(QString(e->text().size(), QChar('*')));
        e->clear();
    }
    // FText's own buffer is wiped too, whatever the widget held.
    secretWipe(FText.data(), FText.size());
}

// Without a widget the secret is copied from FText.
TCSecretString TPasswordEdit::Secret() const {
    TCSecretString secret;
    auto* e = static_cast<QLineEdit*>(Handle());
    if (!e) {
        secret.assign(FText.c_str(), FText.size());
        return secret;
    }
    // Straight from the edit's text: the one UTF-8 copy made is wiped.
    QByteArray typed = e->text().toUtf8();
    secret.assign(typed.constData(), static_cast<size_t>(typed.size()));
    secretWipe(typed.data(), static_cast<size_t>(typed.size()));
    return secret;
}

void TPasswordEdit::SetSecret(const TCSecretString& secret) {
    // A buffer that must grow is left behind wiped.
    secretWipe(FText.data(), FText.size());
    // Takes exactly length() bytes, so embedded zero bytes are kept.
    FText.assign(secret.c_str(), secret.length());
    // ApplyText pushes the new text into the widget.
    ApplyText();
}

// Signals are blocked only for the overwrite and unblocked before SetText, so the emptying goes
// through the normal text path.
void TPasswordEdit::WipeText() {
    if (auto* e = static_cast<QLineEdit*>(Handle())) {
        // The old characters are overwritten in place before the edit empties.
        e->blockSignals(true);
        e->setText(QString(e->text().size(), QChar('*')));
        e->blockSignals(false);
    }
    secretWipe(FText.data(), FText.size());
    SetText(String());
}

// The field colour and the moved hint colour come from applyFieldColor, shared with the list and
// the memo.
void TEdit::ApplyColor() { applyFieldColor(this); }

void TEdit::SetMaxLength(int v) {
    // A negative limit is stored as 0, which means no limit.
    FMaxLength = v < 0 ? 0 : v;
    // MaxLength counts characters: Qt's limit, in UTF-16 units, leaves room
    // for every one of them beyond the BMP; the text change cuts the rest.
    if (auto* e = static_cast<QLineEdit*>(Handle()))
        e->setMaxLength(FMaxLength > 0 ? int(std::min<int64_t>(2 * int64_t(FMaxLength), 32767)) : 32767);
}
// The read-only state lives only in the widget, so this is false before one exists.
bool TEdit::ReadOnly() const {
    auto* e = static_cast<QLineEdit*>(Handle());
    return e && e->isReadOnly();
}
void TEdit::SetReadOnly(bool v) {
    if (auto* e = static_cast<QLineEdit*>(Handle())) e->setReadOnly(v);
}
void TEdit::SetPasswordChar(char32_t c) {
    FPasswordChar = c;
    // Only whether the char is zero reaches Qt; the mask glyph is Qt's own.
    if (auto* e = static_cast<QLineEdit*>(Handle())) e->setEchoMode(c ? QLineEdit::Password : QLineEdit::Normal);
}
void TEdit::SetTextHint(const String& v) {
    FTextHint = v;
    if (auto* e = static_cast<QLineEdit*>(Handle())) e->setPlaceholderText(toQ(v));
}
// Without a widget the current height is returned. Otherwise it is the style's preferred height
// after polishing.
int TEdit::FitHeight() const {
    auto* e = static_cast<QLineEdit*>(Handle());
    if (!e) return FHeight;
    e->ensurePolished();
    return e->sizeHint().height();
}
void TEdit::SetBorderStyle(TBorderStyle v) {
    // Any style other than bsNone is stored as bsSingle.
    FBorderStyle = v == bsNone ? bsNone : bsSingle;
    if (auto* e = static_cast<QLineEdit*>(Handle())) e->setFrame(FBorderStyle != bsNone);
}
void TEdit::SetCharCase(TEditCharCase v) {
    FCharCase = v;
    // Turning a case on pulls the widget's text into FText and applies it again converted, firing
    // OnChange if the text changes. Going back to ecNormal leaves the converted text as it is.
    if (v != ecNormal) {
        FText = GetText();
        ApplyText();
    }
}
int TEdit::SelStart() const {
    auto* e = static_cast<QLineEdit*>(Handle());
    if (!e) return 0;
    // With a selection, its start is returned; otherwise the cursor position, in UTF-16 units.
    return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
}
void TEdit::SetSelStart(int v) {
    if (auto* e = static_cast<QLineEdit*>(Handle())) e->setCursorPosition(v);
}
int TEdit::SelLength() const {
    auto* e = static_cast<QLineEdit*>(Handle());
    // The length in UTF-16 units, so a character beyond the BMP counts 2.
    return e ? int(e->selectedText().size()) : 0;
}
void TEdit::SetSelLength(int v) {
    // The selection is anchored at SelStart, which is the start of any current selection.
    if (auto* e = static_cast<QLineEdit*>(Handle())) e->setSelection(SelStart(), v);
}
String TEdit::SelText() const {
    auto* e = static_cast<QLineEdit*>(Handle());
    // Empty when there is no widget.
    return e ? fromQ(e->selectedText()) : String();
}
void TEdit::SelectAll() {
    if (auto* e = static_cast<QLineEdit*>(Handle())) e->selectAll();
}

// ---- TCheckBox

IMPLEMENT_CLASS(TCheckBox, TWinControl) {
    // The check box's published properties. Checked and State are two views of the same tri-state
    // value.
    r.Object<TBasicAction>("Action", &TCheckBox::Action, &TCheckBox::SetAction);
    r.Enum("Alignment", AlignmentInfo, &TCheckBox::Alignment, &TCheckBox::SetAlignment);
    r.Boolean("AllowGrayed", &TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed);
    r.Str("Caption", &TCheckBox::GetText, &TCheckBox::SetText);
    r.Boolean("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked);
    r.Enum("State", CheckBoxStateInfo, &TCheckBox::State, &TCheckBox::SetState);
}

// The check box starts at 97 by 17 pixels.
TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner) {
    auto* c = new QCheckBox;
    FClickOnRelease = false;
    FWidth = 97;
    FHeight = 17;
    SetWidget(c);
    SetTabStop(true);
    // Only user changes reach Click here. SetState raises FSetting and fires Click itself.
    QObject::connect(c, &QCheckBox::stateChanged, c, guarded(this, [this] {
                         if (FSetting) return;
                         auto* cb = static_cast<QCheckBox*>(Handle());
                         Qt::CheckState s = cb->checkState();
                         // Qt's partially checked state maps to cbGrayed.
                         FState = s == Qt::Checked ? cbChecked : s == Qt::PartiallyChecked ? cbGrayed : cbUnchecked;
                         Click();
                     }));
}

void TCheckBox::SetState(TCheckBoxState v) {
    // Asking for the grayed state turns AllowGrayed on. Setting the current state again returns
    // with no Click.
    if (v == cbGrayed && !FAllowGrayed) FAllowGrayed = true;
    if (v == FState) return;
    FState = v;
    if (auto* c = static_cast<QCheckBox*>(Handle())) {
        FSetting = true;
        // The widget must be tristate before it can take PartiallyChecked.
        c->setTristate(FAllowGrayed);
        c->setCheckState(v == cbChecked ? Qt::Checked : v == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
        FSetting = false;
    }
    // One Click per code change, except while loading.
    if (!IsLoading()) dispatchGuarded(this, [this] { Click(); });
}
// Without a widget the current width is returned. Otherwise it is the style's preferred width
// after polishing.
int TCheckBox::FitWidth() const {
    auto* c = static_cast<QCheckBox*>(Handle());
    if (!c) return FWidth;
    c->ensurePolished();
    return c->sizeHint().width();
}

// Turning grayed off only stops the widget from offering it; a state already grayed stays.
void TCheckBox::SetAllowGrayed(bool v) {
    FAllowGrayed = v;
    if (auto* c = static_cast<QCheckBox*>(Handle())) c->setTristate(v);
}
void TCheckBox::SetAlignment(TAlignment v) {
    FAlignment = v;
    // taLeftJustify mirrors the widget right-to-left, which puts the caption left of the box.
    // Every other alignment is left-to-right.
    if (QWidget* w = Handle()) w->setLayoutDirection(v == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}
// The caption goes to Qt unchanged.
void TCheckBox::ApplyText() {
    if (auto* c = static_cast<QCheckBox*>(Handle())) c->setText(toQ(FText));
}

// ---- TComboBox

// The combo's items live in the Qt widget; objects ride along as item data.
class ComboStrings : public WidgetStrings {
public:
    // Holds no items of its own: each call reads or changes the QComboBox, and with no widget
    // Count is 0 and every indexed access throws.
    explicit ComboStrings(TComboBox* c) : FCombo(c) {}
    QComboBox* box() const { return static_cast<QComboBox*>(FCombo->Handle()); }
    int Count() const override { return box() ? box()->count() : 0; }
    String Get(int i) const override {
        check(i);
        return fromQ(box()->itemText(i));
    }
    void Put(int i, const String& s) override {
        check(i);
        // FSetting is a counter here, so nested changes keep the combo's handlers quiet until the
        // outermost one ends.
        ++FCombo->FSetting;
        box()->setItemText(i, toQ(s));
        --FCombo->FSetting;
    }
    TObject* GetObject(int i) const override {
        check(i);
        // The object is kept as an integer in the item's data and cast back. Items inserted here
        // carry 0, so they read as nullptr.
        return reinterpret_cast<TObject*>(box()->itemData(i).value<quintptr>());
    }
    void PutObject(int i, TObject* o) override {
        check(i);
        box()->setItemData(i, QVariant::fromValue(quintptr(o)));
    }
    void Insert(int i, const String& s) override {
        // i may equal Count, which appends.
        if (!box() || i < 0 || i > Count()) outOfBounds(i);
        ++FCombo->FSetting;
        // Every item is inserted with an integer 0 as its data, the null object.
        box()->insertItem(i, toQ(s), QVariant::fromValue(quintptr(0)));
        // Qt selects the first item put into an empty box. For every style except csDropDownList
        // that selection is undone, so the box stays without a current item.
        if (box()->currentIndex() >= 0 && FCombo->FStyle != csDropDownList && box()->count() == 1)
            box()->setCurrentIndex(-1);
        --FCombo->FSetting;
    }
    // With Sorted on, an added item goes to its sorted place and that index is returned.
    int Add(const String& s) override { return FCombo->FSorted ? insertSorted(s) : TStrings::Add(s); }
    void Delete(int i) override {
        check(i);
        ++FCombo->FSetting;
        box()->removeItem(i);
        --FCombo->FSetting;
    }
    void Clear() override {
        if (!box()) return;
        ++FCombo->FSetting;
        // QComboBox::clear empties the edit part too, so an editable box's typed text is saved and
        // put back.
        QString t = box()->isEditable() ? box()->currentText() : QString();
        box()->clear();
        if (box()->isEditable()) box()->setEditText(t);
        --FCombo->FSetting;
    }

private:
    // Valid indexes run from 0 to count - 1. The index is checked against the widget, not a copy.
    void check(int i) const {
        if (!box() || i < 0 || i >= box()->count()) outOfBounds(i);
    }
    TComboBox* FCombo;
};

namespace {

// A combo box whose list window is built when it first drops down. QComboBox
// builds it at the first change of font, to hand the font on, and a page of
// drop-down lists would pay for a list view, its scroll bars and their events
// in every box. A font change before the list exists is handed on when it
// first drops down instead; once Qt has kept a size worked out in the old
// font, the change takes Qt's own way, which works the size out again.
class LateListComboBox : public QComboBox {
public:
    // Asking for a size may make Qt keep one worked out in the current font, after which font
    // changes must take Qt's own path.
    QSize sizeHint() const override {
        FSizeKept = true;
        return QComboBox::sizeHint();
    }
    QSize minimumSizeHint() const override {
        FSizeKept = true;
        return QComboBox::minimumSizeHint();
    }
    // A font change owed from before the list existed is handed to QComboBox just before the popup
    // is shown, so the list is built with the current font.
    void showPopup() override {
        if (FFontOwed) {
            FFontOwed = false;
            QEvent change(QEvent::FontChange);
            QComboBox::changeEvent(&change);
        }
        QComboBox::showPopup();
    }

protected:
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::FontChange) {
            // The list is owed the font only while no size has been asked for and no item view
            // exists. findChild sees whether Qt has built the list already.
            if (!FSizeKept && !findChild<QAbstractItemView*>()) {
                FFontOwed = true;
                // QWidget's own handling still updates the box itself.
                QWidget::changeEvent(e);
                return;
            }
            // Qt's handling below covers the change, so nothing stays owed.
            FFontOwed = false;
        }
        QComboBox::changeEvent(e);
    }

private:
    // mutable because the const size-hint overrides set it.
    mutable bool FSizeKept = false;
    bool FFontOwed = false;
};

}  // namespace

// Registers the combo box's published properties, including Items, whose setter copies rather than
// takes the list.
IMPLEMENT_CLASS(TComboBox, TWinControl) {
    r.Integer("DropDownCount", &TComboBox::DropDownCount, &TComboBox::SetDropDownCount);
    r.Integer("ItemIndex", &TComboBox::ItemIndex, &TComboBox::SetItemIndex);
    r.Object<TStrings>("Items", &TComboBox::Items, &TComboBox::SetItems);
    r.Integer("MaxLength", &TComboBox::MaxLength, &TComboBox::SetMaxLength);
    r.Boolean("Sorted", &TComboBox::Sorted, &TComboBox::SetSorted);
    r.Enum("Style", ComboBoxStyleInfo, &TComboBox::Style, &TComboBox::SetStyle);
    r.Str("Text", &TComboBox::GetText, &TComboBox::SetText);
}

// A combo box made without a style is csDropDown, editable from the start.
TComboBox::TComboBox(TComponent* AOwner) : TComboBox(AOwner, csDropDown) {}

// A box made editable builds its edit, completer and list window at once, and
// making it a plain list again leaves them behind: a list made in its style
// from the start builds none until it drops down.
TComboBox::TComboBox(TComponent* AOwner, TComboBoxStyle AStyle)
    : TWinControl(AOwner), FItems(new ComboStrings(this)), FStyle(AStyle) {
    auto* c = new LateListComboBox;
    // Only csDropDown and csSimple get an edit part; the list and owner-draw styles do not.
    c->setEditable(AStyle == csDropDown || AStyle == csSimple);
    // Return in the edit part does not add the typed text as an item.
    c->setInsertPolicy(QComboBox::NoInsert);
    FWidth = 145;
    FHeight = 21;
    SetWidget(c);
    SetTabStop(true);
    SetColor(clWindow);
    // activated reports a pick from the list: OnSelect fires first, then OnChange.
    QObject::connect(c, &QComboBox::activated, c, guarded(this, [this] {
                         if (FSetting) return;
                         fire(OnSelect, this);
                         Change();
                     }));
    QObject::connect(c, &QComboBox::editTextChanged, c, guarded(this, [this] {
                         if (FSetting) return;
                         // Typing in the edit part; a choice from the list reports through `activated`.
                         auto* box = static_cast<QComboBox*>(Handle());
                         // While the list is showing, edit-text changes come from moving through
                         // it, and activated reports the pick.
                         if (box->view() && box->view()->isVisible()) return;
                         Change();
                     }));
}

// The item wrapper is owned by the combo box. The items themselves die with the widget.
TComboBox::~TComboBox() { delete FItems; }

void TComboBox::Change() { fire(OnChange, this); }

// The items are copied from s, which stays the caller's.
void TComboBox::SetItems(TStrings* s) { FItems->Assign(s); }

int TComboBox::ItemIndex() const {
    auto* c = static_cast<QComboBox*>(Handle());
    if (!c) return -1;
    // An editable box whose typed text no longer matches its current item reports -1. With items
    // "Red" and "Green", current 0 and "Re" typed, the answer is -1.
    if (c->isEditable() && c->currentIndex() >= 0 && c->currentText() != c->itemText(c->currentIndex())) return -1;
    return c->currentIndex();
}

void TComboBox::SetItemIndex(int v) {
    auto* c = static_cast<QComboBox*>(Handle());
    if (!c) return;
    // Any index outside 0 to count - 1 becomes -1.
    if (v < -1 || v >= c->count()) v = -1;
    ++FSetting;
    c->setCurrentIndex(v);
    // With no current item, an editable box's typed text is emptied as well.
    if (v < 0 && c->isEditable()) c->setEditText(QString());
    --FSetting;
}

String TComboBox::GetText() const {
    auto* c = static_cast<QComboBox*>(Handle());
    // The combo box's current text; FText only before a widget exists.
    return c ? fromQ(c->currentText()) : FText;
}

void TComboBox::ApplyText() {
    auto* c = static_cast<QComboBox*>(Handle());
    if (!c) return;
    ++FSetting;
    QString t = toQ(FText);
    // Both editable branches keep FSetting raised, so none of these changes fires OnChange.
    int i = c->findText(t, Qt::MatchFixedString);  // case-insensitive, as the framework selects
    if (c->isEditable()) {
        // In an editable box a match is selected and the edit then shows FText exactly, even when
        // the item differs in case or nothing matched.
        if (i >= 0) c->setCurrentIndex(i);
        c->setEditText(t);
    } else {
        // A list not typed into can show only an item, so no match means no selection.
        c->setCurrentIndex(i);
    }
    --FSetting;
}

// As for the button, but the style's own colour here is clWindow, the field colour set in the
// constructor.
bool TComboBox::OwnColor() const {
    const TColor c = Color();
    return !ParentColor() && c != clWindow && c != clNone && c != clDefault;
}

TColor TComboBox::ShownBackground() const {
    // A typed-into box shows its field; a list not typed into shows a drawn button face, sampled
    // like a button's.
    if (FStyle == csDropDown || FStyle == csSimple) return TWinControl::ShownBackground();
    return drawnButtonFace(Handle(), OwnColor() ? Color() : clBtnFace);
}

void TComboBox::ApplyColor() {
    // The field colour and hint go first. The face is then handled through the Button role.
    applyFieldColor(this);
    QWidget* w = Handle();
    if (!w) return;
    // The face of a list not typed into is drawn as a button.
    QPalette pal = w->palette();
    const bool typed = FStyle == csDropDown || FStyle == csSimple;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(
            group, QPalette::Button,
            !typed && OwnColor() ? toQColor(Color()) : QGuiApplication::palette().color(group, QPalette::Button));
    w->setPalette(pal);
}

void TComboBox::SetStyle(TComboBoxStyle v) {
    FStyle = v;
    auto* c = static_cast<QComboBox*>(Handle());
    if (!c) return;
    ++FSetting;
    // The edit part is made or dropped under FSetting, so Qt's text signals from the switch fire
    // nothing.
    c->setEditable(v == csDropDown || v == csSimple);
    --FSetting;
    // The text moves between the face and the field.
    ApplyColor();
    RecheckFontFallbacks();
}
void TComboBox::SetDropDownCount(int v) {
    FDropDownCount = v;
    // The stored count is kept as given, but Qt shows at least one row: 0 becomes 1.
    if (auto* c = static_cast<QComboBox*>(Handle())) c->setMaxVisibleItems(std::max(v, 1));
}
void TComboBox::SetMaxLength(int v) {
    FMaxLength = v;
    if (auto* c = static_cast<QComboBox*>(Handle()))
        if (c->lineEdit()) c->lineEdit()->setMaxLength(v > 0 ? v : 32767);
}
void TComboBox::SetSorted(bool v) {
    FSorted = v;
    // Turning Sorted off keeps the current order. Lists of fewer than two items are already in
    // order.
    if (!v || FItems->Count() < 2) return;
    TStringList tmp;
    tmp.Assign(FItems);
    tmp.Sort();
    // The text is saved because assigning the items clears them, and then put back under FSetting.
    String text = GetText();
    FItems->Assign(&tmp);
    ++FSetting;
    SetText(text);
    --FSetting;
}
bool TComboBox::DroppedDown() const {
    auto* c = static_cast<QComboBox*>(Handle());
    // True only while the list view exists and shows.
    return c && c->view() && c->view()->isVisible();
}
void TComboBox::SetDroppedDown(bool v) {
    auto* c = static_cast<QComboBox*>(Handle());
    if (!c) return;
    if (v) {
        // OnDropDown fires before the list shows, and OnCloseUp after it has gone.
        fire(OnDropDown, this);
        c->showPopup();
    } else {
        c->hidePopup();
        fire(OnCloseUp, this);
    }
}
void TComboBox::SetTextHint(const String& v) {
    FTextHint = v;
    // The hint is kept even without a widget.
    if (auto* c = static_cast<QComboBox*>(Handle())) c->setPlaceholderText(toQ(v));
}
// Without a widget the current height is returned. Otherwise it is the style's preferred height
// after polishing.
int TComboBox::FitHeight() const {
    auto* c = static_cast<QComboBox*>(Handle());
    if (!c) return FHeight;
    c->ensurePolished();
    return c->sizeHint().height();
}
// Asks the style how wide a combo box must be to hold TextWidth pixels of text at one line's
// height, frame and arrow included. A negative width counts as 0.
int TComboBox::WidthForText(int TextWidth) const {
    auto* c = static_cast<QComboBox*>(Handle());
    if (!c) return TextWidth;
    c->ensurePolished();
    QStyleOptionComboBox option;
    option.initFrom(c);
    // An editable box and a list may be sized differently by the style.
    option.editable = c->isEditable();
    const QSize content(std::max(0, TextWidth), c->fontMetrics().height());
    return c->style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, c).width();
}
// Clearing the items keeps an editable box's typed text, so the text is emptied as well.
void TComboBox::Clear() {
    FItems->Clear();
    SetText(String());
}

// ---- TGroupBox

IMPLEMENT_CLASS(TGroupBox, TWinControl) { r.Str("Caption", &TGroupBox::GetText, &TGroupBox::SetText); }

// A group box takes no tab stop and starts at 185 by 105 pixels.
TGroupBox::TGroupBox(TComponent* AOwner) : TWinControl(AOwner) {
    FWidth = 185;
    FHeight = 105;
    SetWidget(new QGroupBox);
}

// Returns the area inside the frame and title. Without a widget, that is the whole client rect.
TRect TGroupBox::ContentRect() const {
    auto* g = static_cast<QGroupBox*>(Handle());
    if (!g) return ClientRect();
    // The style sets the group's margins from its frame and title.
    g->ensurePolished();
    const QMargins m = g->contentsMargins();
    // The right and bottom never pass left and top. A 185-wide group with 9-pixel margins ends at
    // 176, and a 10-wide one gives an empty rect at 9.
    return Rect(m.left(), m.top(), std::max(m.left(), Width() - m.right()), std::max(m.top(), Height() - m.bottom()));
}

// The caption goes to Qt as the group's title, unchanged.
void TGroupBox::ApplyText() {
    if (auto* g = static_cast<QGroupBox*>(Handle())) g->setTitle(toQ(FText));
}

// ---- TMemo

const TEnumInfo ScrollStyleInfo{"TScrollStyle", {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}};

// Lines is the memo's text as a list. Text set through the base class reaches the widget by way of
// Lines.
IMPLEMENT_CLASS(TMemo, TWinControl) {
    r.Enum("BorderStyle", BorderStyleInfo, &TMemo::BorderStyle, &TMemo::SetBorderStyle);
    r.Object<TStrings>("Lines", &TMemo::Lines, &TMemo::SetLines);
    r.Integer("MaxLength", &TMemo::MaxLength, &TMemo::SetMaxLength);
    r.Boolean("ReadOnly", &TMemo::ReadOnly, &TMemo::SetReadOnly);
    r.Enum("ScrollBars", ScrollStyleInfo, &TMemo::ScrollBars, &TMemo::SetScrollBars);
    r.Boolean("WantReturns", &TMemo::WantReturns, &TMemo::SetWantReturns);
    r.Boolean("WantTabs", &TMemo::WantTabs, &TMemo::SetWantTabs);
    r.Boolean("WordWrap", &TMemo::WordWrap, &TMemo::SetWordWrap);
}

namespace {
// The memo's editor, with a hook that draws over what the editor painted.
class MemoEdit : public QPlainTextEdit {
public:
    // Empty unless set. The memo sets it to paint over the text.
    std::function<void(QPainter&)> after;

protected:
    // The editor paints first, and the hook then draws on the same viewport.
    void paintEvent(QPaintEvent* ev) override {
        QPlainTextEdit::paintEvent(ev);
        if (!after) return;
        QPainter p(viewport());
        after(p);
    }
};
}  // namespace

// The memo owns FLines and FCanvas and deletes them in its destructor.
TMemo::TMemo(TComponent* AOwner) : TWinControl(AOwner), FLines(new TStringList), FCanvas(new TCanvas) {
    auto* e = new MemoEdit;
    // The canvas gets the memo's font and colour at every paint, and PaintOver runs guarded
    // between BeginPaint and EndPaint. Nothing runs once the memo is being destroyed.
    e->after = [this](QPainter& p) {
        if (IsDestroying()) return;
        FCanvas->Font()->Assign(Font());
        FCanvas->Brush()->SetColor(Color());
        FCanvas->BeginPaint(&p);
        dispatchGuarded(this, [this] { PaintOver(FCanvas); });
        FCanvas->EndPaint();
    };
    // Tab moves focus, matching WantTabs being off.
    e->setTabChangesFocus(true);
    FWidth = 185;
    FHeight = 89;
    SetWidget(e);
    WatchChildWidget(e->viewport());
    SetTabStop(true);
    SetColor(clWindow);
    // Both bars start off; SetScrollBars never leaves them as needed.
    SetScrollBars(ssNone);
    // Two-way sync: changes to FLines go to the editor through linesChanged, and editor changes
    // come back through widgetChanged. FSync stops each from echoing into the other.
    FLines->OnChange = [this](TObject*) { linesChanged(); };
    QObject::connect(e, &QPlainTextEdit::textChanged, e, guarded(this, [this] { widgetChanged(); }));
}

TMemo::~TMemo() {
    // The paint hook is cleared first, so a paint during teardown cannot reach FCanvas after it is
    // deleted.
    if (auto* e = dynamic_cast<MemoEdit*>(Handle())) e->after = nullptr;
    // Detached before the list is deleted, so the deletion cannot call back into the memo.
    FLines->OnChange = nullptr;
    delete FLines;
    delete FCanvas;
}

void TMemo::linesChanged() {
    auto* e = static_cast<QPlainTextEdit*>(Handle());
    // Returns while the editor is writing into FLines, and before a widget exists.
    if (FSync || !e) return;
    ++FSync;
    QStringList parts;
    for (int i = 0; i < FLines->Count(); ++i) parts << toQ(FLines->Get(i));
    // Lines are joined with '\n'. The textChanged this causes finds FSync raised and returns.
    e->setPlainText(parts.join('\n'));
    --FSync;
    // Text set by code is not a user modification. OnChange still fires, except while loading.
    FModified = false;
    if (!IsLoading()) fire(OnChange, this);
}

void TMemo::widgetChanged() {
    auto* e = static_cast<QPlainTextEdit*>(Handle());
    if (FSync || !e) return;
    ++FSync;
    QString t = e->toPlainText();
    // A text no longer than MaxLength in UTF-16 units cannot be longer in characters, so the walk
    // is skipped.
    if (FMaxLength > 0 && t.size() > FMaxLength) {
        // The limit counts characters: a pair of surrogates is one.
        qsizetype units = 0;
        // Example: MaxLength 3 and "a", "b", U+1F600, "c" (5 units) give units 1, 2, then 4 for
        // the pair, stopping at 3 characters, so the text is cut to 4 units.
        for (int chars = 0; units < t.size() && chars < FMaxLength; ++chars)
            units += t.at(units).isHighSurrogate() && units + 1 < t.size() && t.at(units + 1).isLowSurrogate() ? 2 : 1;
        if (units < t.size()) {
            t.truncate(units);
            e->setPlainText(t);
            // After the cut the cursor goes to the end of the kept text.
            e->moveCursor(QTextCursor::End);
        }
    }
    // Under FSync, so this does not write back into the editor.
    FLines->SetText(fromQ(t));
    --FSync;
    FModified = true;
    fire(OnChange, this);
}

String TMemo::GetText() const {
    auto* e = static_cast<QPlainTextEdit*>(Handle());
    if (!e) return FText;
    QString t = e->toPlainText();
    // Line breaks are reported as "\r\n": "a\nb" reads as "a\r\nb".
    t.replace('\n', "\r\n");
    return fromQ(t);
}

// Routed through FLines, whose change handler writes the editor.
void TMemo::ApplyText() { FLines->SetText(FText); }

void TMemo::ApplyColor() { applyFieldColor(this); }

TColor TMemo::TextHintColor() const {
    QWidget* w = Handle();
    // The widget's hint colour, as applyFieldColor moved it; clGrayText without a widget.
    return w ? fromQColor(w->palette().color(QPalette::PlaceholderText)) : clGrayText;
}

bool TMemo::ReadOnly() const {
    auto* e = static_cast<QPlainTextEdit*>(Handle());
    return e && e->isReadOnly();
}
void TMemo::SetReadOnly(bool v) {
    if (auto* e = static_cast<QPlainTextEdit*>(Handle())) e->setReadOnly(v);
}
void TMemo::SetWordWrap(bool v) {
    FWordWrap = v;
    // Wrap at the widget's width, or not at all.
    if (auto* e = static_cast<QPlainTextEdit*>(Handle()))
        e->setLineWrapMode(v ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}
void TMemo::SetScrollBars(TScrollStyle v) {
    FScrollBars = v;
    auto* e = static_cast<QPlainTextEdit*>(Handle());
    if (!e) return;
    // Only always-on or always-off. This lets scrollAreaClientSize work out the text area from the
    // policy alone.
    e->setHorizontalScrollBarPolicy(v == ssHorizontal || v == ssBoth ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    e->setVerticalScrollBarPolicy(v == ssVertical || v == ssBoth ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}
void TMemo::SetBorderStyle(TBorderStyle v) {
    // Any style other than bsNone is stored as bsSingle and shown with a styled frame.
    FBorderStyle = v == bsNone ? bsNone : bsSingle;
    if (auto* e = static_cast<QPlainTextEdit*>(Handle()))
        e->setFrameShape(FBorderStyle == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

namespace {
// The memo's lines as the editor wraps them: each block laid out at the
// width of the text area (inside the frame, the scroll bar and the
// document's margins), which is known even while the memo is hidden.
QStringList memoVisualLines(const TMemo* m) {
    // Needs the memo's widget; every caller checks Handle first.
    auto* e = static_cast<QPlainTextEdit*>(m->Handle());
    QStringList lines;
    QTextDocument* doc = e->document();
    const bool wrap = e->lineWrapMode() != QPlainTextEdit::NoWrap;
    // The margin is taken off both sides and the width is at least 1. A client width of 167 with a
    // 4-pixel margin gives 159.
    const qreal width = std::max<qreal>(1, m->ClientWidth() - 2 * doc->documentMargin());
    QTextOption option = doc->defaultTextOption();
    // The editor's word-wrap mode decides where a line may break.
    option.setWrapMode(e->wordWrapMode());
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString text = b.text();
        // Without wrap, and for an empty block, each block is one line, so empty lines are kept.
        if (!wrap || text.isEmpty()) {
            lines << text;
            continue;
        }
        QTextLayout layout(text, e->font());
        layout.setTextOption(option);
        layout.beginLayout();
        // Each laid-out line becomes the slice of the block's text it covers.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << text.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    return lines;
}
}  // namespace

// Worked out from the memo's size, frame and always-on bars, so it holds while the memo is hidden.
int TMemo::ClientWidth() const { return scrollAreaClientSize(this).width(); }
int TMemo::ClientHeight() const { return scrollAreaClientSize(this).height(); }

int TMemo::VisualLineCount() const {
    auto* e = static_cast<QPlainTextEdit*>(Handle());
    // Without a widget the logical lines stand in for wrapped ones.
    return e ? int(memoVisualLines(this).size()) : FLines->Count();
}
std::vector<String> TMemo::VisualLines() const {
    std::vector<String> out;
    // Without a widget the logical lines are returned as they are.
    if (!Handle()) {
        for (int i = 0; i < FLines->Count(); ++i) out.push_back(FLines->Get(i));
        return out;
    }
    for (const QString& line : memoVisualLines(this)) out.push_back(fromQ(line));
    return out;
}
// Static: predicts GetText after Text is set, without any widget.
String TMemo::TextAsSet(const String& Text) {
    // The lines as linesChanged hands them to the editor, and the editor's
    // plain text as GetText reads it back.
    TStringList lines;
    // Lines split the same way FLines splits them.
    lines.SetText(Text);
    QStringList parts;
    for (int i = 0; i < lines.Count(); ++i) parts << toQ(lines.Get(i));
    QString t = parts.join('\n');
    // The editor's plain text turns these code points into line breaks and a no-break space into a
    // space. For example "a", U+00A0, "b" reads back as "a b".
    for (QChar& c : t) {
        switch (c.unicode()) {
        case 0x2028:
        case 0x2029:
        case 0xFDD0:
        case 0xFDD1: c = QChar('\n'); break;
        case 0xA0: c = QChar(' '); break;
        default: break;
        }
    }
    // As GetText does, every break becomes "\r\n".
    t.replace('\n', "\r\n");
    return fromQ(t);
}
String TMemo::VisualLine(int i) const {
    auto* e = static_cast<QPlainTextEdit*>(Handle());
    // An index outside the lines gives an empty string in both branches.
    if (!e) return i >= 0 && i < FLines->Count() ? FLines->Get(i) : String();
    const QStringList lines = memoVisualLines(this);
    return i >= 0 && i < lines.size() ? fromQ(lines.at(i)) : String();
}
void TMemo::SetWantTabs(bool v) {
    FWantTabs = v;
    // Wanting tabs means Tab is typed into the text instead of moving focus.
    if (auto* e = static_cast<QPlainTextEdit*>(Handle())) e->setTabChangesFocus(!v);
}
// Selects all the memo's text; without a widget nothing happens.
void TMemo::SelectAll() {
    if (auto* e = static_cast<QPlainTextEdit*>(Handle())) e->selectAll();
}
String TMemo::SelText() const {
    auto* e = static_cast<QPlainTextEdit*>(Handle());
    if (!e) return String();
    QString t = e->textCursor().selectedText();
    // QTextCursor::selectedText marks line breaks with U+2029, and each one is reported as "\r\n".
    t.replace(QChar(0x2029), "\r\n");
    return fromQ(t);
}

bool TMemo::WidgetEvent(QEvent* e) {
    // The base class's handling goes first, and whatever it consumes stops here.
    if (TWinControl::WidgetEvent(e)) return true;
    if (e->type() == QEvent::KeyPress && !FWantReturns) {
        auto* ke = static_cast<QKeyEvent*>(e);
        // Ctrl+Return still reaches the editor, so a line break can be typed even when WantReturns
        // is off.
        if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && !(ke->modifiers() & Qt::ControlModifier)) {
            // Return belongs to the dialog (its default button) when the memo does not want it.
            if (QWidget* p = Handle()->parentWidget()) QApplication::sendEvent(p, e);
            // Consumed so that the editor does not also insert a break.
            return true;
        }
    }
    return false;
}

// ---- TListBox

class ListBoxStrings : public WidgetStrings {
public:
    // Items are the list widget's QListWidgetItems, and each item's object is kept in its
    // Qt::UserRole data.
    explicit ListBoxStrings(TListBox* l) : FList(l) {}
    QListWidget* box() const { return static_cast<QListWidget*>(FList->Handle()); }
    int Count() const override { return box() ? box()->count() : 0; }
    String Get(int i) const override {
        check(i);
        return fromQ(box()->item(i)->text());
    }
    void Put(int i, const String& s) override {
        check(i);
        box()->item(i)->setText(toQ(s));
    }
    TObject* GetObject(int i) const override {
        check(i);
        return reinterpret_cast<TObject*>(box()->item(i)->data(Qt::UserRole).value<quintptr>());
    }
    void PutObject(int i, TObject* o) override {
        check(i);
        box()->item(i)->setData(Qt::UserRole, QVariant::fromValue(quintptr(o)));
    }
    void Insert(int i, const String& s) override {
        if (!box() || i < 0 || i > Count()) outOfBounds(i);
        ++FList->FSetting;
        box()->insertItem(i, toQ(s));
        --FList->FSetting;
    }
    int Add(const String& s) override { return FList->FSorted ? insertSorted(s) : TStrings::Add(s); }
    void Delete(int i) override {
        check(i);
        ++FList->FSetting;
        // takeItem hands the item back unowned, so it is deleted here.
        delete box()->takeItem(i);
        --FList->FSetting;
    }
    void Clear() override {
        if (!box()) return;
        ++FList->FSetting;
        box()->clear();
        --FList->FSetting;
    }

private:
    void check(int i) const {
        if (!box() || i < 0 || i >= box()->count()) outOfBounds(i);
    }
    TListBox* FList;
};

IMPLEMENT_CLASS(TListBox, TWinControl) {
    r.Enum("BorderStyle", BorderStyleInfo, &TListBox::BorderStyle, &TListBox::SetBorderStyle);
    r.Integer("ItemIndex", &TListBox::ItemIndex, &TListBox::SetItemIndex);
    r.Object<TStrings>("Items", &TListBox::Items, &TListBox::SetItems);
    r.Boolean("MultiSelect", &TListBox::MultiSelect, &TListBox::SetMultiSelect);
    r.Boolean("Sorted", &TListBox::Sorted, &TListBox::SetSorted);
}

// The list box starts at 121 by 97 pixels with clWindow as its field colour.
TListBox::TListBox(TComponent* AOwner) : TWinControl(AOwner), FItems(new ListBoxStrings(this)) {
    auto* l = new QListWidget;
    FClickOnRelease = false;
    FWidth = 121;
    FHeight = 97;
    SetWidget(l);
    WatchChildWidget(l->viewport());
    SetTabStop(true);
    SetColor(clWindow);
    // Any selection change the user makes fires Click. Changes made under FSetting fire nothing.
    QObject::connect(l, &QListWidget::itemSelectionChanged, l, guarded(this, [this] {
                         if (!FSetting) Click();
                     }));
}
TListBox::~TListBox() { delete FItems; }

int TListBox::ItemIndex() const {
    auto* l = static_cast<QListWidget*>(Handle());
    // The current row; -1 when there is none or no widget.
    return l ? l->currentRow() : -1;
}
void TListBox::SetItemIndex(int v) {
    auto* l = static_cast<QListWidget*>(Handle());
    if (!l) return;
    ++FSetting;
    if (FMultiSelect) {
        // With multiple selection the index is the focused item; what is selected stays.
        l->setCurrentRow(v < 0 || v >= l->count() ? -1 : v, QItemSelectionModel::NoUpdate);
    } else if (v < 0 || v >= l->count()) {
        l->setCurrentRow(-1);
        // Out of range in single selection clears both the current row and the selection.
        l->clearSelection();
    } else {
        // In single selection, making a row current also selects it.
        l->setCurrentRow(v);
    }
    --FSetting;
}
// On: Shift and Ctrl extend the selection. Off: one item at a time.
void TListBox::SetMultiSelect(bool v) {
    FMultiSelect = v;
    if (auto* l = static_cast<QListWidget*>(Handle()))
        l->setSelectionMode(v ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}
bool TListBox::Selected(int i) const {
    auto* l = static_cast<QListWidget*>(Handle());
    // An out-of-range index reads as not selected.
    return l && i >= 0 && i < l->count() && l->item(i)->isSelected();
}
void TListBox::SetSelected(int i, bool v) {
    auto* l = static_cast<QListWidget*>(Handle());
    // Out-of-range indexes are ignored. The change fires no Click.
    if (!l || i < 0 || i >= l->count()) return;
    ++FSetting;
    l->item(i)->setSelected(v);
    --FSetting;
}
int TListBox::SelCount() const {
    auto* l = static_cast<QListWidget*>(Handle());
    return l ? int(l->selectedItems().size()) : 0;
}
void TListBox::SetSorted(bool v) {
    FSorted = v;
    // Same as the combo box: turning Sorted off keeps the order, and lists of fewer than two items
    // are left as they are.
    if (!v || FItems->Count() < 2) return;
    TStringList tmp;
    tmp.Assign(FItems);
    tmp.Sort();
    FItems->Assign(&tmp);
}
int TListBox::TopIndex() const {
    auto* l = static_cast<QListWidget*>(Handle());
    if (!l) return 0;
    // The item under viewport point (2, 2) is the topmost shown. An empty list, or no item there,
    // gives 0.
    QListWidgetItem* it = l->itemAt(2, 2);
    return it ? l->row(it) : 0;
}
void TListBox::SetTopIndex(int v) {
    auto* l = static_cast<QListWidget*>(Handle());
    // Indexes outside the list are ignored.
    if (l && v >= 0 && v < l->count()) l->scrollToItem(l->item(v), QAbstractItemView::PositionAtTop);
}
void TListBox::SetBorderStyle(TBorderStyle v) {
    // Any style other than bsNone is stored as bsSingle and shown with a styled frame.
    FBorderStyle = v == bsNone ? bsNone : bsSingle;
    if (auto* l = static_cast<QListWidget*>(Handle()))
        l->setFrameShape(FBorderStyle == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
}
// Worked out like the memo's, from the size, frame and always-on bars.
int TListBox::ClientWidth() const { return scrollAreaClientSize(this).width(); }
int TListBox::ClientHeight() const { return scrollAreaClientSize(this).height(); }
int TListBox::ItemHeight() const {
    auto* l = static_cast<QListWidget*>(Handle());
    if (!l) return 0;
    l->ensurePolished();
    // The first row's size hint. An empty list, or a hint of 0, falls back to the font's line
    // height.
    const int row = l->count() > 0 ? l->sizeHintForRow(0) : -1;
    return row > 0 ? row : QFontMetrics(l->font()).height();
}
void TListBox::ApplyColor() { applyFieldColor(this); }

// ---- TRadioButton

IMPLEMENT_CLASS(TRadioButton, TWinControl) {
    // Caption and Checked are the only properties the radio button registers.
    r.Str("Caption", &TRadioButton::GetText, &TRadioButton::SetText);
    r.Boolean("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked);
}

// The radio button starts at 113 by 17 pixels.
TRadioButton::TRadioButton(TComponent* AOwner) : TWinControl(AOwner) {
    auto* b = new QRadioButton;
    FClickOnRelease = false;
    FWidth = 113;
    FHeight = 17;
    SetWidget(b);
    SetTabStop(true);
    QObject::connect(b, &QRadioButton::toggled, b, guarded(this, [this] {
                         auto* rb = static_cast<QRadioButton*>(Handle());
                         // Outside an exclusive group, a user's click on the checked button would
                         // uncheck it; that uncheck is undone, under FSetting so the re-check is
                         // not reported.
                         if (!FAutoExclusive && !rb->isChecked() && !FSetting) {
                             // A click on a checked button outside an exclusive group keeps it checked.
                             FSetting = true;
                             rb->setChecked(true);
                             FSetting = false;
                             return;
                         }
                         FChecked = rb->isChecked();
                         // Only becoming checked fires Click, and never from code under FSetting
                         // or while loading.
                         if (FChecked && !FSetting && !IsLoading()) Click();
                     }));
}

void TRadioButton::SetChecked(bool v) {
    auto* b = static_cast<QRadioButton*>(Handle());
    // Without a widget, or with nothing to change, only the field is set.
    if (!b || v == b->isChecked()) {
        FChecked = v;
        return;
    }
    if (v) {
        b->setChecked(true);  // unchecks the siblings; OnClick as for a user's click
    } else {
        // Qt keeps one button of a group checked; the framework lets code clear it.
        FSetting = true;
        // Qt keeps one button of an exclusive group checked, so exclusivity is dropped for the
        // uncheck and then restored.
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(FAutoExclusive);
        FSetting = false;
    }
    // Read back from the widget, so FChecked matches what Qt shows.
    FChecked = b->isChecked();
}

void TRadioButton::SetAutoExclusive(bool v) {
    FAutoExclusive = v;
    // Kept in FAutoExclusive too, which the toggle handler and SetChecked read.
    if (auto* b = static_cast<QRadioButton*>(Handle())) b->setAutoExclusive(v);
}

void TRadioButton::ApplyText() {
    // The caption goes to Qt unchanged.
    if (auto* b = static_cast<QRadioButton*>(Handle())) b->setText(toQ(FText));
}

// ---- TStaticText

const TEnumInfo StaticBorderStyleInfo{"TStaticBorderStyle", {"sbsNone", "sbsSingle", "sbsSunken"}};

IMPLEMENT_CLASS(TStaticText, TWinControl) {
    r.Enum("Alignment", AlignmentInfo, &TStaticText::Alignment, &TStaticText::SetAlignment);
    r.Boolean("AutoSize", &TStaticText::AutoSize, &TStaticText::SetAutoSize);
    r.Enum("BorderStyle", StaticBorderStyleInfo, &TStaticText::BorderStyle, &TStaticText::SetBorderStyle);
    r.Str("Caption", &TStaticText::GetText, &TStaticText::SetText);
}

// Unlike the label, the text is not stripped of '&' and no tab stop is set. The control starts at
// 65 by 17 pixels.
TStaticText::TStaticText(TComponent* AOwner) : TWinControl(AOwner) {
    auto* l = new QLabel;
    l->setTextFormat(Qt::PlainText);
    FWidth = 65;
    FHeight = 17;
    SetWidget(l);
}
void TStaticText::ApplyText() {
    if (auto* l = static_cast<QLabel*>(Handle())) l->setText(toQ(FText));
    // Refits after every text change when AutoSize is on.
    Fit();
}
// New font metrics change the fitted size.
void TStaticText::ApplyFont() {
    TWinControl::ApplyFont();
    Fit();
}
void TStaticText::Fit() {
    auto* l = static_cast<QLabel*>(Handle());
    if (!l || !FAutoSize) return;
    QFontMetrics fm(l->font());
    QSize sz = fm.size(0, l->text());
    // Any border adds 4 pixels to each side's total. Text measuring 40 by 13 with sbsSingle gives
    // 44 by 17.
    int frame = FBorderStyle == sbsNone ? 0 : 4;
    SetBounds(FLeft, FTop, std::max(sz.width(), 1) + frame, std::max(sz.height(), fm.height()) + frame);
}
// Turning AutoSize on fits at once; turning it off leaves the current size.
void TStaticText::SetAutoSize(bool v) {
    FAutoSize = v;
    Fit();
}
// Horizontal alignment as given, and always top-aligned.
void TStaticText::SetAlignment(TAlignment v) {
    FAlignment = v;
    if (auto* l = static_cast<QLabel*>(Handle()))
        l->setAlignment((v == taCenter         ? Qt::AlignHCenter
                         : v == taRightJustify ? Qt::AlignRight
                                               : Qt::AlignLeft) |
                        Qt::AlignTop);
}
// sbsSingle is a plain box, and any other non-none style a sunken panel. The size is refitted
// because the frame counts in Fit.
void TStaticText::SetBorderStyle(TStaticBorderStyle v) {
    FBorderStyle = v;
    if (auto* l = static_cast<QLabel*>(Handle()))
        l->setFrameStyle(v == sbsNone     ? QFrame::NoFrame
                         : v == sbsSingle ? (QFrame::Box | QFrame::Plain)
                                          : (QFrame::Panel | QFrame::Sunken));
    Fit();
}
