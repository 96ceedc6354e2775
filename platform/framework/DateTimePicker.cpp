/*
 * Wraps a Qt date-time field, with an optional check box beside it, in one container widget.
 * FDateTime holds the value: showValue writes it into the field, and the field's change signal
 * merges what the user edited back into it. FSetting is raised while the control itself writes to
 * the field or check box, so those writes fire no events. The calendar popup is translated and
 * recoloured each time it opens, and its opening and closing fire OnDropDown and OnCloseUp.
 */
#include "platform/framework/DateTimePicker.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QTextCharFormat>

#include <cmath>

#include "platform/framework/ColorContrast.h"
#include "platform/framework/QtBridge.h"
#include "platform/framework/QtInternals.h"
#include "platform/runtime/Translation.h"

const TEnumInfo DateTimeKindInfo{"TDateTimeKind", {"dtkDate", "dtkTime"}};
const TEnumInfo DTCalAlignmentInfo{"TDTCalAlignment", {"dtaLeft", "dtaRight"}};

namespace {
// Splits the value into calendar and clock parts and keeps the milliseconds.
QDateTime toQDateTime(TDateTime v) {
    int y, m, d, h, mi, s, ms;
    DecodeDate(v, y, m, d);
    DecodeTime(v, h, mi, s, ms);
    return QDateTime(QDate(y, m, d), QTime(h, mi, s, ms));
}
// The inverse: the encoded day plus the encoded time of day.
TDateTime fromQDateTime(const QDateTime& q) {
    QDate d = q.date();
    QTime t = q.time();
    return EncodeDate(d.year(), d.month(), d.day()) + EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

// The locale of the interface language (none chosen is Russian): month and
// day names, and Monday first.
QLocale interfaceLocale() {
    switch (getCurrentLanguageID()) {
    case ZRN_LANG_ENGLISH: return QLocale(QLocale::English, QLocale::UnitedKingdom);
    case ZRN_LANG_UKRAINIAN: return QLocale(QLocale::Ukrainian, QLocale::Ukraine);
    default: return QLocale(QLocale::Russian, QLocale::Russia);
    }
}

// The calendar speaks the interface language, and every date reads on the
// days' and the day names' backgrounds: the weekend's are red and the other
// months' faint as far as that reads.
void dressCalendar(QCalendarWidget* cal) {
    const QLocale locale = interfaceLocale();
    // Only a locale that differs is set.
    if (cal->locale() != locale) cal->setLocale(locale);
    QPalette colours = cal->palette();
    // With a margin: the thin strokes of the small figures never quite reach
    // their colour.
    constexpr double kCalendarContrast = kTextContrast + 0.5;
    // Adjusts the colour against Base and then against AlternateBase, the second pass starting
    // from the first one's result, so the text reads on both backgrounds.
    auto readable = [&colours](TColor text) {
        for (QPalette::ColorRole back : {QPalette::Base, QPalette::AlternateBase})
            text = ReadableTextColor(text, fromQColor(colours.color(back)), kCalendarContrast);
        return text;
    };
    // The other months' days are drawn in the disabled text colour: the
    // style's one, made readable here.
    const QColor faint =
        toQColor(readable(fromQColor(QApplication::palette().color(QPalette::Disabled, QPalette::Text))));
    // Only a colour that differs replaces the palette.
    if (colours.color(QPalette::Disabled, QPalette::Text) != faint) {
        colours.setColor(QPalette::Disabled, QPalette::Text, faint);
        cal->setPalette(colours);
    }
    const TColor red = readable(clRed);
    QTextCharFormat weekend;
    weekend.setForeground(toQColor(red));
    // Any day the locale does not list as a working day is drawn red. Working days get an empty
    // format, which clears a red left by an earlier language.
    const QList<Qt::DayOfWeek> workdays = locale.weekdays();
    for (int d = Qt::Monday; d <= Qt::Sunday; ++d) {
        const auto day = Qt::DayOfWeek(d);
        cal->setWeekdayTextFormat(day, workdays.contains(day) ? QTextCharFormat() : weekend);
    }
}

// Tells the picker when its calendar opens and closes.
class CalendarWatch : public QObject {
public:
    explicit CalendarWatch(std::function<void(bool)> fn) : FFn(std::move(fn)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) FFn(true);
        else if (e->type() == QEvent::Hide) FFn(false);
        // Show and Hide still reach the popup.
        return false;
    }
    std::function<void(bool)> FFn;
};
}  // namespace

struct TDateTimePicker::Impl {
    QCheckBox* check = nullptr;
    QDateTimeEdit* edit = nullptr;
    bool dropped = false;
};

IMPLEMENT_CLASS(TDateTimePicker, TWinControl) {
    r.Enum("CalAlignment", DTCalAlignmentInfo, &TDateTimePicker::CalAlignment, &TDateTimePicker::SetCalAlignment);
    r.Boolean("Checked", &TDateTimePicker::Checked, &TDateTimePicker::SetChecked);
    r.Enum("Kind", DateTimeKindInfo, &TDateTimePicker::Kind, &TDateTimePicker::SetKind);
    r.Boolean("ShowCheckbox", &TDateTimePicker::ShowCheckbox, &TDateTimePicker::SetShowCheckbox);
}

TDateTimePicker::TDateTimePicker(TComponent* AOwner) : TWinControl(AOwner), FImpl(new Impl) {
    auto* box = new QWidget;
    auto* lay = new QHBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    FImpl->check = new QCheckBox(box);
    FImpl->check->setChecked(true);
    FImpl->check->setVisible(false);
    FImpl->check->setFocusPolicy(Qt::NoFocus);
    FImpl->edit = new QDateTimeEdit(box);
    FImpl->edit->setCalendarPopup(true);
    FImpl->edit->setTimeSpec(Qt::LocalTime);
    // This lowest value also stands for "blank" in showValue.
    FImpl->edit->setMinimumDateTime(QDateTime(QDate(100, 1, 1), QTime(0, 0)));
    lay->addWidget(FImpl->check);
    lay->addWidget(FImpl->edit, 1);
    box->setFocusProxy(FImpl->edit);
    FWidth = 186;
    FHeight = 21;
    // The check box's toggle calls Click, so a mouse release must not call it too.
    FClickOnRelease = false;
    SetWidget(box);
    SetTabStop(true);
    // FDateTime is set before SetKind because SetKind calls showValue.
    FDateTime = EncodeDate(2000, 1, 1);
    SetKind(dtkDate);
    QObject::connect(FImpl->edit, &QDateTimeEdit::dateTimeChanged, FImpl->edit, [this](const QDateTime& q) {
        // Writes made by the control itself neither change FDateTime nor fire OnChange.
        if (FSetting) return;
        dispatchGuarded(this, [this, q] {
            TDateTime v = fromQDateTime(q);
            // A date picker keeps the stored time of day, and a time picker keeps the stored day.
            // For example, stored day D at 10:00 edited to day D+3 gives D+3 at 10:00.
            FDateTime = FKind == dtkDate ? v + TimeOf(FDateTime) - TimeOf(v) : DateOf(FDateTime) + TimeOf(v);
            if (OnChange) OnChange(this);
        });
    });
    QObject::connect(FImpl->check, &QCheckBox::toggled, FImpl->check, [this](bool on) {
        if (FSetting) return;
        dispatchGuarded(this, [this, on] {
            FChecked = on;
            // The field is enabled only while both the control and the check box are on.
            FImpl->edit->setEnabled(Enabled() && on);
            Click();
        });
    });
    if (QCalendarWidget* cal = FImpl->edit->calendarWidget()) {
        dressCalendar(cal);
        // The filter sits on the calendar's top-level popup window, which receives Show and Hide.
        // Because its parent is the calendar, it is freed along with it.
        auto* watch = new CalendarWatch([this, cal](bool shown) {
            // The language or the style may have changed since it last opened.
            if (shown) dressCalendar(cal);
            // Set before the events fire, so DroppedDown already gives the new state inside the
            // handlers.
            FImpl->dropped = shown;
            dispatchGuarded(this, [this, shown] {
                if (shown && OnDropDown) OnDropDown(this);
                if (!shown && OnCloseUp) OnCloseUp(this);
            });
        });
        watch->setParent(cal);
        cal->window()->installEventFilter(watch);
    }
}

TDateTimePicker::~TDateTimePicker() {
    // The widgets outlive this part of the object: they must not call back.
    if (Handle()) {
        FImpl->edit->blockSignals(true);
        FImpl->check->blockSignals(true);
    }
    delete FImpl;
}

QWidget* TDateTimePicker::FieldWidget() const { return FImpl->edit; }

bool TDateTimePicker::DroppedDown() const { return FImpl->dropped; }

void TDateTimePicker::SetKind(TDateTimeKind v) {
    FKind = v;
    // Any change signal that the new format or the popup setting raises is ignored.
    FSetting = true;
    if (v == dtkDate) {
        FImpl->edit->setDisplayFormat("dd.MM.yyyy");
        FImpl->edit->setCalendarPopup(true);
    } else {
        FImpl->edit->setDisplayFormat("HH:mm:ss");
        FImpl->edit->setCalendarPopup(false);
    }
    FSetting = false;
    // A time picker has no date limits, so the range is applied again before the value is shown.
    applyRange();
    showValue();
}

void TDateTimePicker::showValue() {
    FSetting = true;
    if (FBlank) {
        // The field's text for its lowest value stands in for any value.
        FImpl->edit->setSpecialValueText(" ");
        FImpl->edit->setDateTime(FImpl->edit->minimumDateTime());
    } else {
        FImpl->edit->setSpecialValueText(QString());
        FImpl->edit->setDateTime(toQDateTime(FDateTime));
    }
    FSetting = false;
}

void TDateTimePicker::SetBlank(bool v) {
    // Setting the same value again leaves the field untouched.
    if (v == FBlank) return;
    FBlank = v;
    showValue();
}

void TDateTimePicker::applyRange() {
    FSetting = true;
    // Limits hold for the date; the time field keeps its whole day.
    QDateTime lo(QDate(100, 1, 1), QTime(0, 0)), hi(QDate(9999, 12, 31), QTime(23, 59, 59, 999));
    if (FKind == dtkDate) {
        // A zero limit means no limit. Limits cover whole days: a minimum of day D at 18:00 still
        // allows D at 00:00.
        if (FMinDate != 0) lo = QDateTime(toQDateTime(FMinDate).date(), QTime(0, 0));
        if (FMaxDate != 0) hi = QDateTime(toQDateTime(FMaxDate).date(), QTime(23, 59, 59, 999));
    }
    FImpl->edit->setDateTimeRange(lo, hi);
    FSetting = false;
}

void TDateTimePicker::SetDateTime(TDateTime v) {
    // Only date pickers check limits, and they compare days alone. For example, with a minimum of
    // D at 18:00, the value D at 08:00 is accepted.
    if (FKind == dtkDate) {
        // The framework refuses a date outside the limits.
        if (FMinDate != 0 && DateOf(v) < DateOf(FMinDate)) throw EConvertError("Date is less than minimum");
        if (FMaxDate != 0 && DateOf(v) > DateOf(FMaxDate)) throw EConvertError("Date exceeds maximum");
    }
    FDateTime = v;
    showValue();
}

// SetDate keeps the current time and SetTime keeps the current date. Both pass the limit check in
// SetDateTime.
void TDateTimePicker::SetDate(TDateTime v) { SetDateTime(DateOf(v) + TimeOf(FDateTime)); }
void TDateTimePicker::SetTime(TDateTime v) { SetDateTime(DateOf(FDateTime) + TimeOf(v)); }

void TDateTimePicker::SetMinDate(TDateTime v) {
    FMinDate = v;
    applyRange();
    showValue();
}
void TDateTimePicker::SetMaxDate(TDateTime v) {
    FMaxDate = v;
    applyRange();
    showValue();
}

void TDateTimePicker::SetShowCheckbox(bool v) {
    FShowCheckbox = v;
    // Hiding the box makes SetEnabledImpl enable the field whatever FChecked holds.
    FImpl->check->setVisible(v);
    SetEnabledImpl();
}

void TDateTimePicker::SetChecked(bool v) {
    FChecked = v;
    // Stops the toggle handler from calling Click or touching FChecked again.
    FSetting = true;
    FImpl->check->setChecked(v);
    FSetting = false;
    SetEnabledImpl();
}

// The field is disabled only while a shown check box is unchecked.
void TDateTimePicker::SetEnabledImpl() { FImpl->edit->setEnabled(!FShowCheckbox || FChecked); }

void TDateTimePicker::ApplyColor() {
    QPalette pal = FImpl->edit->palette();
    // Only the field's Base role is recoloured, so the background behind the check box keeps its
    // own colour.
    pal.setColor(QPalette::Base, toQColor(Color()));
    FImpl->edit->setPalette(pal);
}
