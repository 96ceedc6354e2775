// The validity range and the issuing dialog, driven through the modal hook.
#include <gtest/gtest.h>

#include "components/UXDateTime.h"
#include "platform/framework/AppStyle.h"
#include "platform/framework/DateTimePicker.h"
#include "platform/framework/QtTestApp.h"
#include "platform/runtime/TimeUtils.h"
#include "views/RegCertFormEx.h"
#include "support/ProgramLanguage.h"
#include "support/TextContrast.h"

// Qt last: the calendar the date field drops down.
#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QMouseEvent>
#include <QTableView>
#include <QToolButton>

namespace {

// Installs a modal hook for one scope and puts the previous hook back when the scope ends.
class HookScope {
public:
    explicit HookScope(TModalHook h) : old_(SetModalHook(std::move(h))) {}
    ~HookScope() { SetModalHook(old_); }

private:
    TModalHook old_;
};

// Seconds in a day. All times here are in seconds, like today() and the validity fields.
constexpr int64_t kDay = 86400;
// This is above 2147483647, the largest signed 32-bit value, so these cases hold only if times
// stay 64-bit throughout.
constexpr int64_t kYear2100 = 4102444800;  // past 2038

// A default range starts at today for both ends. A latest value of 0 sets no upper bound. With
// latest start at t0+10d and latest end at t0+20d, t0+11d is refused as a start but allowed as an
// end, and t0+21d is refused as both.
TEST(ValidityRange, Bounds) {
    const TCValidityRange def;
    const int64_t t0 = today(true);
    struct Case {
        const char* name;
        int64_t latestStart, latestEnd, t;
        bool start, end;
    };
    const Case cases[] = {
        {"before today", 0, 0, t0 - kDay, false, false},
        {"today", 0, 0, t0, true, true},
        {"open latest, far after 2038", 0, 0, kYear2100, true, true},
        {"at the latest", t0 + 10 * kDay, t0 + 20 * kDay, t0 + 10 * kDay, true, true},
        {"latest start exceeded", t0 + 10 * kDay, t0 + 20 * kDay, t0 + 11 * kDay, false, true},
        {"latest end exceeded", t0 + 10 * kDay, t0 + 20 * kDay, t0 + 21 * kDay, false, false},
        {"latest after 2038", kYear2100, kYear2100 + kDay, kYear2100 + kDay, false, true},
    };
    EXPECT_EQ(t0, def.earliestStart);
    EXPECT_EQ(t0, def.earliestEnd);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCValidityRange r;
        r.latestStart = c.latestStart;
        r.latestEnd = c.latestEnd;
        EXPECT_EQ(c.start, r.isStartAllowed(c.t));
        EXPECT_EQ(c.end, r.isEndAllowed(c.t));
    }
}

class IssuingDialog : public ::testing::Test {
protected:
    void SetUp() override { ensureQtApp(); }
    // Default parameters: start today and end 366 days later, a pair that the date check accepts.
    TCRegFormParams params() const {
        TCRegFormParams p;
        p.startDate = today(true);
        p.endDate = incDays(p.startDate, 366);
        return p;
    }
};

// Each row gives flags and text, and lists the groups and visible button captions the dialog
// should show. flagsAfter is the flags word the call leaves behind. With 0x28 and a non-empty
// text, the phrase group is hidden and 0x08 is cleared.
TEST_F(IssuingDialog, FlagsChooseGroupsAndButtons) {
    struct Case {
        uint32_t flags;
        const char* text;
        bool dates, phrase;
        std::vector<std::string> buttons;  // visible, Button1..Button4
        uint32_t flagsAfter;
    };
    const Case cases[] = {
        {0x20, "", true, false, {"Прекратить", "Выполнить"}, 0x20},
        {0x28, "", true, true, {"Прекратить", "Выполнить"}, 0x28},
        {0x28, "фраза", true, false, {"Прекратить", "Выполнить"}, 0x20},
        {0x08, "", false, true, {"Прекратить", "Выполнить"}, 0x08},
        {0x21, "", true, false, {"Прекратить", "Все", "Пропустить", "Выполнить"}, 0x21},
        {0x60, "", true, false, {"Прекратить", "Выполнить", "Отклонить"}, 0x60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        bool dates = false, phrase = false, phraseMoved = false;
        std::vector<std::string> buttons;
        int rejectResult = 0;
        std::string caption, phraseText;
        HookScope hook([&](TObject* w) {
            auto* f = dynamic_cast<TKeyRegFormEx*>(w);
            if (!f) return int(mrCancel);
            dates = f->grpBx2->Visible();
            phrase = f->grpBx1->Visible();
            // When the dates group is hidden, the phrase group takes the dates group's left
            // position.
            phraseMoved = f->grpBx1->Left() == f->grpBx2->Left();
            for (TButton* b : {f->Button1, f->Button2, f->Button3, f->Button4})
                if (b->Visible()) buttons.push_back(b->Caption());
            rejectResult = f->Button3->ModalResult();
            caption = f->Caption();
            phraseText = f->edit2->GetText();
            return int(mrCancel);
        });
        TCRegFormParams p = params();
        p.text = c.text;
        // The flags object is handed to execKeyRegForm, which may change it, and it is read back
        // afterwards.
        TCFlags<unsigned int> flags(c.flags);
        EXPECT_EQ(mrCancel, execKeyRegForm("<p>запрос</p>", "Петренко Иван", p, flags, nullptr));
        EXPECT_EQ(c.dates, dates);
        EXPECT_EQ(c.phrase, phrase);
        EXPECT_EQ(!c.dates, phraseMoved);
        EXPECT_EQ(c.buttons, buttons);
        EXPECT_EQ(c.flagsAfter, flags.value());
        EXPECT_EQ("Выработка сертификата ключей владельца \"Петренко Иван\"", caption);
        // The phrase field starts with p.text.
        EXPECT_EQ(c.text, phraseText);
        // Only the rows with 0x40 show the third button. Its modal result is then expected to be
        // 3.
        if (c.flags & 0x40) {
            EXPECT_EQ(3, rejectResult);
        }
    }
}

// The start date's calendar speaks the interface language (month and day
// names), and every date and day name in it, the weekend's among them,
// reads at 4.5:1 in every style.
TEST_F(IssuingDialog, TheDatePopUpSpeaksTheInterfaceLanguageAndItsDatesRead) {
    // Pairs each program language id with the Qt language the calendar must use.
    const struct {
        int id;
        QLocale::Language language;
    } languages[] = {{ZRN_LANG_RUSSIAN, QLocale::Russian},
                     {ZRN_LANG_ENGLISH, QLocale::English},
                     {ZRN_LANG_UKRAINIAN, QLocale::Ukrainian}};
    const String saved = CurrentAppStyle();
    for (const auto& l : languages) {
        // The interface language is switched for the duration of one language's loop.
        zrxtest::ProgramLanguage inLanguage(l.id);
        for (const String& style : AppStyleNames()) {
            SCOPED_TRACE(style + ", " + QLocale::languageToString(l.language).toStdString());
            ASSERT_TRUE(ApplyAppStyle(style));
            int measured = 0;
            HookScope hook([&](TObject* w) {
                auto* f = dynamic_cast<TKeyRegFormEx*>(w);
                if (!f) return int(mrCancel);
                f->Show();
                Application->ProcessMessages();
                auto* edit = qobject_cast<QDateTimeEdit*>(f->uxdtmpckr1->DTPicker()->FieldWidget());
                // A click on the field's arrow drops the calendar down.
                const QPoint arrow(edit->width() - 6, edit->height() / 2);
                QMouseEvent drop(QEvent::MouseButtonPress, arrow, edit->mapToGlobal(arrow), Qt::LeftButton,
                                 Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(edit, &drop);
                Application->ProcessMessages();
                QCalendarWidget* cal = edit->calendarWidget();
                EXPECT_TRUE(f->uxdtmpckr1->DTPicker()->DroppedDown());
                const QLocale locale = cal->locale();
                EXPECT_EQ(locale.language(), l.language);
                // These are the object names Qt gives the calendar's month button and day table.
                // The button must show the locale's standalone month name.
                auto* month = cal->findChild<QToolButton*>("qt_calendar_monthbutton");
                EXPECT_TRUE(month && month->text() == locale.standaloneMonthName(cal->monthShown()))
                    << (month ? month->text().toStdString() : "no month button");
                auto* days = cal->findChild<QTableView*>("qt_calendar_calendarview");
                EXPECT_NE(days, nullptr);
                if (!days) return int(mrCancel);
                // Cell (0,0) is the header holding Monday's short name, so the week starts on
                // Monday.
                const QString monday = days->model()->index(0, 0).data().toString();
                EXPECT_EQ(monday, locale.dayName(Qt::Monday, QLocale::ShortFormat)) << monday.toStdString();
                // The viewport is grabbed once. Each non-empty cell is then measured with a
                // 1-pixel inset, which leaves out the cell borders.
                const QImage picture = days->viewport()->grab().toImage();
                for (int row = 0; row < days->model()->rowCount(); ++row)
                    for (int column = 0; column < days->model()->columnCount(); ++column) {
                        const QModelIndex cell = days->model()->index(row, column);
                        if (cell.data().toString().isEmpty()) continue;
                        const QRect area = days->visualRect(cell).adjusted(1, 1, -1, -1);
                        EXPECT_GE(zrxtest::textContrast(picture, area), 4.5)
                            << "row " << row << ", column " << column << ": " << cell.data().toString().toStdString();
                        ++measured;
                    }
                // The popup is hidden before the hook returns, so it does not stay open into the
                // next style.
                cal->window()->hide();
                return int(mrCancel);
            });
            TCRegFormParams p = params();
            TCFlags<unsigned int> flags(0x20);
            execKeyRegForm("<p>запрос</p>", "Петренко Иван", p, flags, nullptr);
            // One header row plus six week rows, each seven cells wide, gives 49 cells, all
            // non-empty.
            EXPECT_EQ(measured, 7 * 7);
        }
    }
    ApplyAppStyle(saved);
}

// In each of the program's languages every label ends before its field, the
// fields stay inside their groups, and the groups side by side in the window.
TEST_F(IssuingDialog, GroupsFitTheirTextsInEveryLanguage) {
    // With 0x28 both groups are laid out. With 0x08 only the phrase group is shown, moved into the
    // dates group's place.
    for (int language : zrxtest::kProgramLanguages) {
        zrxtest::ProgramLanguage inLanguage(language);
        for (uint32_t groups : {0x28u, 0x08u}) {
            SCOPED_TRACE(testing::Message() << "language " << language << ", flags " << groups);
            int checked = 0;
            HookScope hook([&](TObject* w) {
                auto* f = dynamic_cast<TKeyRegFormEx*>(w);
                if (!f) return int(mrCancel);
                // A label must end before its field begins, and the field must end inside the
                // group's content rectangle.
                auto fits = [](TGroupBox* g, TLabel* label, TWinControl* field) {
                    SCOPED_TRACE(label->Caption());
                    EXPECT_LE(label->Left() + label->Width(), field->Left());
                    EXPECT_LE(field->Left() + field->Width(), g->ContentRect().Right);
                };
                if (f->grpBx2->Visible()) {
                    fits(f->grpBx2, f->lbl3, f->uxdtmpckr1);
                    fits(f->grpBx2, f->lbl4, f->uxdtmpckr2);
                    // The dates group ends before the phrase group begins, and the phrase group
                    // ends inside the client width.
                    EXPECT_LE(f->grpBx2->Left() + f->grpBx2->Width(), f->grpBx1->Left());
                }
                fits(f->grpBx1, f->lbl2, f->edit2);
                fits(f->grpBx1, f->lbl5, f->chedt1);
                EXPECT_LE(f->grpBx1->Left() + f->grpBx1->Width(), f->ClientWidth());
                ++checked;
                return int(mrCancel);
            });
            TCRegFormParams p = params();
            TCFlags<unsigned int> flags(groups);
            execKeyRegForm("<p>запрос</p>", "Петренко Иван", p, flags, nullptr);
            // Exactly one check proves the hook ran on the dialog once.
            EXPECT_EQ(1, checked);
        }
    }
}

// Presses the execute button with the dates given; answers the message shown
// (empty when none) and whether the window stayed open.
struct DateAttempt {
    std::string message;
    bool stayed = false;
    TWinControl* focused = nullptr;
};

TEST_F(IssuingDialog, RefusedDatesNameTheirFieldAndKeepTheWindow) {
    const int64_t t0 = today(true);
    struct Case {
        const char* name;
        int64_t start, end;
        const char* field;  // null: accepted
    };
    // An end equal to the start is accepted, and so is an end in 2100. Each refused case names the
    // field whose date was rejected.
    const Case cases[] = {
        {"start before today", t0 - kDay, t0 + kDay, "Начнет действовать"},
        {"end equal to start", t0 + kDay, t0 + kDay, nullptr},
        {"end before start", t0 + 5 * kDay, t0 + 2 * kDay, "Окончит действовать"},
        {"after 2038", t0, kYear2100, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DateAttempt a;
        int round = 0;
        HookScope hook([&](TObject* w) {
            if (auto* f = dynamic_cast<TKeyRegFormEx*>(w)) {
                if (round++ > 0) return int(mrCancel);  // refused once: give up
                f->uxdtmpckr1->SetUXDateTime(c.start);
                f->uxdtmpckr2->SetUXDateTime(c.end);
                f->Button2->Click();
                a.stayed = f->ModalResult() == mrNone;
                a.focused = f->ActiveControl();
                // ActiveControl may be a control inside a picker. Only the two pickers count, so
                // otherwise their Focused state decides.
                if (a.focused != f->uxdtmpckr1 && a.focused != f->uxdtmpckr2) a.focused = nullptr;
                if (a.focused == nullptr) {
                    if (f->uxdtmpckr1->Focused()) a.focused = f->uxdtmpckr1;
                    if (f->uxdtmpckr2->Focused()) a.focused = f->uxdtmpckr2;
                }
                return int(mrNone);
            }
            // Any other modal form is treated as a message: the caption of its "Message" component
            // is read and it is answered with mrOk.
            if (auto* m = dynamic_cast<TCustomForm*>(w))
                if (auto* l = dynamic_cast<TControl*>(m->FindComponent("Message"))) a.message = l->Caption();
            return int(mrOk);
        });
        TCRegFormParams p = params();
        TCFlags<unsigned int> flags(0x20);
        const int r = execKeyRegForm("<p>запрос</p>", "Петренко Иван", p, flags, nullptr);
        if (c.field) {
            EXPECT_TRUE(a.stayed);
            EXPECT_EQ(std::string("Значение даты \"") + c.field + "\" заполнено некорректно!", a.message);
            EXPECT_NE(nullptr, a.focused);
            EXPECT_EQ(mrCancel, r);
            // After a refusal and a cancel, p keeps its starting values.
            EXPECT_EQ(today(true), p.startDate);  // nothing copied back
        } else {
            EXPECT_EQ("", a.message);
            EXPECT_EQ(mrOk, r);
            EXPECT_EQ(c.start, p.startDate);
            EXPECT_EQ(c.end, p.endDate);
        }
    }
}

// A start before today puts focus on the first picker. After the start is corrected, an end before
// the start moves the focus to the second picker.
TEST_F(IssuingDialog, FocusGoesToTheRefusedPicker) {
    const int64_t t0 = today(true);
    TWinControl *first = nullptr, *second = nullptr;
    int round = 0;
    HookScope hook([&](TObject* w) {
        auto* f = dynamic_cast<TKeyRegFormEx*>(w);
        if (!f) return int(mrOk);
        if (round++ > 0) return int(mrCancel);
        f->uxdtmpckr1->SetUXDateTime(t0 - kDay);
        f->Button2->Click();
        first = f->ActiveControl();
        f->uxdtmpckr1->SetUXDateTime(t0 + 3 * kDay);
        f->uxdtmpckr2->SetUXDateTime(t0 + kDay);
        f->Button2->Click();
        second = f->ActiveControl();
        EXPECT_EQ(f->uxdtmpckr1, first);
        EXPECT_EQ(f->uxdtmpckr2, second);
        return int(mrNone);
    });
    TCRegFormParams p = params();
    TCFlags<unsigned int> flags(0x20);
    execKeyRegForm("<p/>", "x", p, flags, nullptr);
    EXPECT_NE(nullptr, first);
}

// Starting from flags 0x68, a start ten days in the past and a changed phrase are entered before
// Reject or Cancel is pressed. Neither button shows a message, and neither copies the start or the
// phrase back into p.
TEST_F(IssuingDialog, RejectSkipsTheDateCheckAndCancelCopiesNothing) {
    const int64_t t0 = today(true);
    for (TModalResult press : {mrAbort, mrCancel}) {
        bool messageShown = false;
        HookScope hook([&](TObject* w) {
            auto* f = dynamic_cast<TKeyRegFormEx*>(w);
            if (!f) {
                messageShown = true;
                return int(mrOk);
            }
            f->uxdtmpckr1->SetUXDateTime(t0 - 10 * kDay);
            f->edit2->SetText("изменено");
            (press == mrAbort ? f->Button3 : f->Button1)->Click();
            return int(mrNone);
        });
        TCRegFormParams p = params();
        p.text = "";
        TCFlags<unsigned int> flags(0x68);
        EXPECT_EQ(press, execKeyRegForm("<p/>", "x", p, flags, nullptr));
        EXPECT_FALSE(messageShown);
        EXPECT_EQ(t0, p.startDate);
        EXPECT_EQ("", std::string(p.text.c_str()));
    }
}

// The phrase and the question are trimmed and joined with '|'. An empty question leaves the phrase
// alone.
TEST_F(IssuingDialog, QuestionIsKeptWithThePhrase) {
    struct Case {
        const char* phrase;
        const char* question;
        const char* expected;
    };
    for (const Case c :
         {Case{" фраза ", " девичья фамилия матери ", "фраза|девичья фамилия матери"}, Case{"фраза", "", "фраза"}}) {
        HookScope hook([&](TObject* w) {
            auto* f = dynamic_cast<TKeyRegFormEx*>(w);
            if (!f) return int(mrOk);
            f->edit2->SetText(c.phrase);
            f->chedt1->setTextValue(c.question);
            f->Button2->Click();
            return int(mrNone);
        });
        TCRegFormParams p = params();
        TCFlags<unsigned int> flags(0x28);
        EXPECT_EQ(mrOk, execKeyRegForm("<p/>", "x", p, flags, nullptr));
        EXPECT_EQ(c.expected, std::string(p.text.c_str()));
    }
}

// latestStart is t0+2d while the chosen start is t0+5d. With 0x20 that bound is ignored and the
// call returns mrOk. With 0x30 the date is refused, a message appears, and the next round cancels.
TEST_F(IssuingDialog, RangeFromParametersOnlyWithItsFlag) {
    const int64_t t0 = today(true);
    for (uint32_t f : {0x20u, 0x30u}) {
        SCOPED_TRACE(f);
        std::string message;
        HookScope hook([&](TObject* w) {
            auto* form = dynamic_cast<TKeyRegFormEx*>(w);
            if (!form) {
                message = "shown";
                return int(mrOk);
            }
            // Once a message has been seen, the dialog's next appearance is cancelled.
            if (!message.empty()) return int(mrCancel);
            form->uxdtmpckr1->SetUXDateTime(t0 + 5 * kDay);
            form->uxdtmpckr2->SetUXDateTime(t0 + 6 * kDay);
            form->Button2->Click();
            return int(mrNone);
        });
        TCRegFormParams p = params();
        p.range.latestStart = t0 + 2 * kDay;  // the chosen start lies past it
        TCFlags<unsigned int> flags(f);
        const int r = execKeyRegForm("<p/>", "x", p, flags, nullptr);
        EXPECT_EQ(f == 0x30u ? mrCancel : mrOk, r);
        EXPECT_EQ(f == 0x30u, !message.empty());
    }
}

}  // namespace
