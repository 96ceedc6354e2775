/*
 * Tests for a form framework built on Qt widgets, run on one shared Qt application that
 * ensureQtApp sets up. A modal hook set through HookGuard is called with each form that ShowModal
 * or MessageDlg opens, while it is showing. The hook can change controls, click buttons or send
 * keys, and either return a result or return mrNone and let the result those events set stand.
 * With no hook installed, ShowModal runs a real nested event loop. TAskForm is the dialog most
 * cases share. Cases that change Application, translation or hook state put it back for the cases
 * that follow.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <filesystem>

#include "platform/framework/ActnList.h"
#include "platform/framework/Dialogs.h"
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Menus.h"
#include "platform/framework/QtTranslations.h"
#include "platform/framework/StdCtrls.h"
#include "platform/framework/QtTestApp.h"
#include "platform/runtime/Translation.h"
#include "support/TempDir.h"

namespace {

// A small dialog as the program builds them: controls made in the
// constructor, handlers on the form.
struct TAskForm : TForm {
    TEdit* edtName;
    TCheckBox* chkKeep;
    TButton* btnOk;
    TButton* btnCancel;
    TPanel* pnlBottom;
    TLabel* lblName;
    // Counts OnCloseQuery calls, so tests can check that each attempt to close passes through the
    // query once.
    int closeQueries = 0;
    // When set, a close with mrOk and an empty name is refused and the dialog stays open.
    bool refuse = false;
    // The bottom panel is 41 high on a 140-high client area, so alignment puts its top at 99. The
    // buttons are parented to that panel, so their bounds are relative to it.
    explicit TAskForm(TComponent* o) : TForm(o) {
        SetName("AskForm");
        SetCaption("Запрос");
        SetBorderStyle(bsDialog);
        SetClientWidth(320);
        SetClientHeight(140);
        pnlBottom = new TPanel(this);
        pnlBottom->SetName("pnlBottom");
        pnlBottom->SetParent(this);
        pnlBottom->SetHeight(41);
        pnlBottom->SetAlign(alBottom);
        lblName = new TLabel(this);
        lblName->SetName("lblName");
        lblName->SetParent(this);
        lblName->SetBounds(12, 14, 60, 13);
        lblName->SetCaption("Имя:");
        edtName = new TEdit(this);
        edtName->SetName("edtName");
        edtName->SetParent(this);
        edtName->SetBounds(80, 10, 228, 21);
        chkKeep = new TCheckBox(this);
        chkKeep->SetName("chkKeep");
        chkKeep->SetParent(this);
        chkKeep->SetBounds(80, 42, 200, 17);
        chkKeep->SetCaption("Запомнить");
        btnOk = new TButton(this);
        btnOk->SetName("btnOk");
        btnOk->SetParent(pnlBottom);
        btnOk->SetBounds(152, 8, 75, 25);
        btnOk->SetCaption("Принять");
        // A click sets the form's ModalResult to mrOk, which ends ShowModal. Being the default
        // button, it is also pressed by Return in the edit.
        btnOk->SetModalResult(mrOk);
        btnOk->SetDefault(true);
        btnCancel = new TButton(this);
        btnCancel->SetName("btnCancel");
        btnCancel->SetParent(pnlBottom);
        btnCancel->SetBounds(236, 8, 75, 25);
        btnCancel->SetCaption("Отменить");
        // The button is not marked as the cancel button, so at first Escape gives the form's own
        // mrCancel and never clicks it.
        btnCancel->SetModalResult(mrCancel);
        // Runs on every attempt to close, modal or not, before the form hides.
        OnCloseQuery = [this](TObject*, bool& can) {
            ++closeQueries;
            // A refused input keeps the window open.
            if (refuse && ModalResult() == mrOk && edtName->GetText().empty()) can = false;
        };
    }
};

// Clears the hook in its destructor, so a failed expectation inside a case cannot leave the next
// case with a stale hook.
struct HookGuard {
    explicit HookGuard(TModalHook h) { SetModalHook(std::move(h)); }
    ~HookGuard() { SetModalHook(nullptr); }
};

// The hook's return value becomes ShowModal's result. Edits made inside the hook are still there
// after the form hides, and the close ran the query once.
TEST(Modal, HookFillsDialogAndReturnsResult) {
    ensureQtApp();
    auto* f = CreateComponent<TAskForm>(Application);
    bool sawShown = false;
    HookGuard g([&](TObject* w) {
        auto* form = dynamic_cast<TAskForm*>(w);
        EXPECT_NE(form, nullptr);
        sawShown = form->Showing();
        form->edtName->SetText("Иван");
        form->chkKeep->SetChecked(true);
        return mrOk;
    });
    EXPECT_EQ(f->ShowModal(), mrOk);
    EXPECT_TRUE(sawShown);
    EXPECT_FALSE(f->Showing());
    EXPECT_EQ(f->edtName->GetText(), "Иван");
    EXPECT_EQ(f->closeQueries, 1);
    f->Free();
}

// Each hook returns mrNone, so ShowModal's result is whatever the sent event set on the form.
TEST(Modal, EscapeCloseButtonAndReturnKey) {
    ensureQtApp();
    auto* f = CreateComponent<TAskForm>(Application);
    // Escape with no cancel button: the modal form closes with mrCancel.
    {
        HookGuard g([](TObject* w) {
            SendKey(static_cast<TAskForm*>(w), VK_ESCAPE);
            return mrNone;
        });
        EXPECT_EQ(f->ShowModal(), mrCancel);
    }
    // The window's close button.
    {
        HookGuard g([](TObject* w) {
            // Handle() is the form's Qt widget. close() sends it a close event, which the modal
            // form turns into mrCancel.
            static_cast<TAskForm*>(w)->Handle()->close();
            return mrNone;
        });
        EXPECT_EQ(f->ShowModal(), mrCancel);
    }
    // Return in the edit presses the default button.
    {
        HookGuard g([](TObject* w) {
            auto* form = static_cast<TAskForm*>(w);
            form->edtName->SetFocus();
            SendText(form, "abc");
            SendKey(form, VK_RETURN);
            return mrNone;
        });
        EXPECT_EQ(f->ShowModal(), mrOk);
        EXPECT_EQ(f->edtName->GetText(), "abc");
    }
    // A cancel button with another result takes Escape.
    f->btnCancel->SetCancel(true);
    // mrAbort differs from the mrCancel that Escape gives by default, which shows the button was
    // clicked.
    f->btnCancel->SetModalResult(mrAbort);
    {
        HookGuard g([](TObject* w) {
            SendKey(static_cast<TAskForm*>(w), VK_ESCAPE);
            return mrNone;
        });
        EXPECT_EQ(f->ShowModal(), mrAbort);
    }
    f->Free();
}

// First call: OK with an empty name, so the query refuses and the hook is offered again. Second
// call: the name is filled, so the close goes through, giving 2 calls and 2 queries.
TEST(Modal, RefusedAnswerKeepsWindowOpenAndIsOfferedAgain) {
    ensureQtApp();
    auto* f = CreateComponent<TAskForm>(Application);
    f->refuse = true;
    int calls = 0;
    HookGuard g([&](TObject* w) {
        auto* form = static_cast<TAskForm*>(w);
        if (++calls == 2) form->edtName->SetText("x");
        form->btnOk->Click();
        return mrNone;
    });
    EXPECT_EQ(f->ShowModal(), mrOk);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(f->closeQueries, 2);
    f->Free();
}

// MessageDlg names its text label "Message" and its buttons after their results, so hooks find
// them by name. The text reaches the label unchanged, markup included.
TEST(Modal, MessageDlgThroughHook) {
    ensureQtApp();
    String seen;
    HookGuard g([&](TObject* w) {
        auto* form = static_cast<TCustomForm*>(w);
        seen = static_cast<TLabel*>(form->FindComponent("Message"))->Caption();
        EXPECT_NE(form->FindComponent("Yes"), nullptr);
        EXPECT_NE(form->FindComponent("No"), nullptr);
        static_cast<TButton*>(form->FindComponent("No"))->Click();
        return mrNone;
    });
    EXPECT_EQ(MessageDlg("Удалить <b>ключ</b>?", mtConfirmation, mbYesNo), mrNo);
    EXPECT_EQ(seen, "Удалить <b>ключ</b>?");
}

// A modal window is a window of the one it blocks, so that the window
// manager keeps it above: the dialog above the main window, a question asked
// over the dialog above the dialog.
TEST(Modal, ModalWindowsStayAboveTheWindowTheyBlock) {
    ensureQtApp();
    TForm* main = nullptr;
    Application->CreateForm(main);
    main->Show();
    // transientParent of this QWindow is the window the window manager keeps it above.
    auto windowOf = [](TCustomForm* f) { return f->Handle()->windowHandle(); };
    auto* dialog = CreateComponent<TAskForm>(main);
    QWindow* questionParent = nullptr;
    QWindow* dialogParent = nullptr;
    HookGuard g([&](TObject* w) {
        auto* form = static_cast<TCustomForm*>(w);
        if (form == dialog) {
            dialogParent = windowOf(form)->transientParent();
            // This nested MessageDlg calls the same hook again with the question form, which takes
            // the branch below while the dialog is still open.
            EXPECT_EQ(MessageDlg("Отменить генерацию ключей?", mtConfirmation, mbYesNo), mrNo);
            return mrCancel;
        }
        questionParent = windowOf(form)->transientParent();
        return mrNo;
    });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_EQ(dialogParent, windowOf(main));
    EXPECT_EQ(questionParent, windowOf(dialog));
    // With the dialog closed, a question belongs to the main window again.
    EXPECT_EQ(MessageDlg("Удалить?", mtConfirmation, mbYesNo), mrNo);
    EXPECT_EQ(questionParent, windowOf(main));
    dialog->Free();
    main->Free();
    // Freeing the main form clears Application's MainForm, so a later case can create its own.
    EXPECT_EQ(Application->MainForm(), nullptr);
}

// The framework's own message boxes are captioned and labelled in the
// interface language, Russian included.
TEST(Modal, MessageBoxesSpeakTheInterfaceLanguage) {
    ensureQtApp();
    // ZRX_SOURCE_DIR comes from the build. The message-box texts are read from the program's
    // language tables there.
    zrnSetTranslationDir(ZRX_SOURCE_DIR "/app/data/lang");
    const struct {
        int language;
        const char *caption, *yes, *no;
    } cases[] = {
        {ZRN_LANG_RUSSIAN, "Подтверждение", "&Да", "&Нет"},
        {ZRN_LANG_ENGLISH, "Confirmation", "&Yes", "&No"},
        {ZRN_LANG_UKRAINIAN, "Підтвердження", "&Так", "&Ні"},
    };
    for (const auto& c : cases) {
        // Labels any failure with the language number of the case.
        SCOPED_TRACE(c.language);
        zrnSetLanguage(c.language);
        String caption, yes, no;
        HookGuard g([&](TObject* w) {
            auto* form = static_cast<TCustomForm*>(w);
            caption = form->Caption();
            yes = static_cast<TButton*>(form->FindComponent("Yes"))->Caption();
            no = static_cast<TButton*>(form->FindComponent("No"))->Caption();
            return mrNo;
        });
        EXPECT_EQ(MessageDlg("?", mtConfirmation, mbYesNo), mrNo);
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(yes, c.yes);
        EXPECT_EQ(no, c.no);
    }
    // Puts translation back to its default, so later cases see the strings they expect.
    zrnResetTranslation();
}

// Qt's own dialogs follow the interface language too.
TEST(Application, QtTextsInTheInterfaceLanguage) {
    // "Look in:" is one of QFileDialog's own strings. When a Qt table is installed, its
    // translation differs from the English.
    ensureQtApp();
    const QString english = QStringLiteral("Look in:");
    for (const char* code : {"ru", "uk"}) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(InstallFrameworkTranslations(code));
        EXPECT_EQ(FrameworkTranslationsLanguage(), code);
        EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), english);
    }
    // A language Qt has no table for leaves Qt's English.
    EXPECT_FALSE(InstallFrameworkTranslations("xx"));
    // A failed install also clears the recorded language.
    EXPECT_EQ(FrameworkTranslationsLanguage(), "");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), english);
}

// No hook: ShowModal runs a real nested loop. The timer fires inside it after 10 ms and disables
// itself so it clicks only once. The click sets mrOk, which ends the loop.
TEST(Modal, RealNestedLoopEndsOnModalResult) {
    ensureQtApp();
    auto* f = CreateComponent<TAskForm>(Application);
    auto* t = new TTimer(f);
    t->SetInterval(10);
    t->OnTimer = [f, t](TObject*) {
        t->SetEnabled(false);
        f->btnOk->Click();
    };
    EXPECT_EQ(f->ShowModal(), mrOk);
    f->Free();
}

// Widening the client area from 320 to 420 adds 100. The right-anchored cancel button moves from
// 236 to 336 inside the bottom-aligned panel, which widens with the form. The edit, anchored on
// both sides, grows from 228 to 328. With KeyPreview on, the form's OnKeyDown sees each key before
// the focused edit does.
TEST(Form, AlignAnchorsAndKeyPreview) {
    ensureQtApp();
    auto* f = CreateComponent<TAskForm>(Application);
    f->Show();
    EXPECT_EQ(f->pnlBottom->Top(), 140 - 41);
    EXPECT_EQ(f->pnlBottom->Width(), 320);
    f->SetBorderStyle(bsSizeable);
    f->btnCancel->SetAnchors(akSet(akRight) | akSet(akTop));
    f->edtName->SetAnchors(akSet(akLeft) | akSet(akTop) | akSet(akRight));
    f->SetClientWidth(420);
    EXPECT_EQ(f->pnlBottom->Width(), 420);
    EXPECT_EQ(f->btnCancel->Left(), 336);
    EXPECT_EQ(f->edtName->Width(), 328);
    std::vector<uint16_t> keys;
    f->SetKeyPreview(true);
    f->OnKeyDown = [&](TObject*, uint16_t& k, TShiftState) {
        keys.push_back(k);
        if (k == VK_F5) k = 0;  // swallowed: the edit never sees it
    };
    int editKeys = 0;
    f->edtName->OnKeyDown = [&](TObject*, uint16_t&, TShiftState) { ++editKeys; };
    f->edtName->SetFocus();
    SendKey(f, VK_F5);
    SendKey(f, 'A');
    EXPECT_EQ(keys, (std::vector<uint16_t>{VK_F5, 'A'}));
    EXPECT_EQ(editKeys, 1);
    f->Free();
}

// caHide only hides the form. OnDestroy runs later, from Free, so the events come in the order
// close, destroy.
TEST(Form, CloseRunsQueryAndCloseActions) {
    ensureQtApp();
    auto* f = CreateComponent<TAskForm>(Application);
    std::vector<String> ev;
    f->OnClose = [&](TObject*, TCloseAction& a) {
        ev.push_back("close");
        a = caHide;
    };
    f->OnDestroy = [&](TObject*) { ev.push_back("destroy"); };
    f->Show();
    EXPECT_TRUE(f->Showing());
    // A shown form becomes the screen's active form.
    EXPECT_EQ(Screen->ActiveForm(), f);
    f->Close();
    EXPECT_FALSE(f->Showing());
    f->Free();
    EXPECT_EQ(ev, (std::vector<String>{"close", "destroy"}));
}

// Caption and Enabled set on the action pass to the menu item and the button linked to it.
// Clicking the item, clicking the button and triggering the item's QAction each run OnExecute
// once, giving 3.
TEST(Actions, MenuItemsAndButtonsFollowTheirAction) {
    ensureQtApp();
    auto* f = CreateComponent<TForm>(Application);
    auto* list = new TActionList(f);
    auto* act = new TAction(list);
    act->SetCaption("Открыть");
    int runs = 0;
    act->OnExecute = [&](TObject*) { ++runs; };
    auto* menu = new TMainMenu(f);
    auto* file = new TMenuItem(f);
    file->SetCaption("&Файл");
    menu->Items()->Add(file);
    auto* open = new TMenuItem(f);
    open->SetAction(act);
    file->Add(open);
    f->SetMenu(menu);
    auto* btn = new TButton(f);
    btn->SetParent(f);
    btn->SetAction(act);
    EXPECT_EQ(open->Caption(), "Открыть");
    EXPECT_EQ(btn->Caption(), "Открыть");
    act->SetEnabled(false);
    EXPECT_FALSE(open->Enabled());
    EXPECT_FALSE(btn->Enabled());
    act->SetEnabled(true);
    open->Click();
    btn->Click();
    open->QtAction()->trigger();
    EXPECT_EQ(runs, 3);
    // Radio items of one group: checking one unchecks the others.
    auto* r1 = new TMenuItem(f);
    auto* r2 = new TMenuItem(f);
    for (auto* r : {r1, r2}) {
        r->SetRadioItem(true);
        // Both items share one group index, which makes them one radio group.
        r->SetGroupIndex(111);
        file->Add(r);
    }
    r1->SetChecked(true);
    r2->SetChecked(true);
    EXPECT_FALSE(r1->Checked());
    // A click does not move the check mark by itself.
    r1->QtAction()->trigger();
    EXPECT_FALSE(r1->Checked());
    EXPECT_TRUE(r2->Checked());
    act->Free();
    // Freeing the action unlinks it from the menu item that used it.
    EXPECT_EQ(open->Action(), nullptr);
    f->Free();
}

// The click goes through Qt's own signal path. The exception thrown in OnClick is caught by the
// framework and passed to Application->OnException. Clearing ModalResult leaves OnClick as the
// only effect of the click.
TEST(Form, ExceptionInHandlerGoesToApplication) {
    ensureQtApp();
    auto* f = CreateComponent<TAskForm>(Application);
    String caught;
    Application->OnException = [&](TObject*, const std::exception& e) { caught = e.what(); };
    f->btnOk->SetModalResult(mrNone);
    f->btnOk->OnClick = [](TObject*) { throw Exception("boom"); };
    f->Show();
    QMetaObject::invokeMethod(f->btnOk->Handle(), "click");
    EXPECT_EQ(caught, "boom");
    // Without a handler the error is shown in the framework's message dialog.
    Application->OnException = nullptr;
    String shown;
    {
        HookGuard g([&](TObject* w) {
            auto* box = static_cast<TCustomForm*>(w);
            shown = static_cast<TLabel*>(box->FindComponent("Message"))->Caption();
            return mrOk;
        });
        QMetaObject::invokeMethod(f->btnOk->Handle(), "click");
    }
    // The message dialog adds a full stop to the exception text: "boom" is shown as "boom.".
    EXPECT_EQ(shown, "boom.");
    f->Free();
}

// The application's title names the program; it is not appended to every
// window's title (as Qt does with its display name).
TEST(Application, TitleIsNotAddedToWindowTitles) {
    ensureQtApp();
    const String saved = Application->Title();
    const QString displayName = QGuiApplication::applicationDisplayName();
    Application->SetTitle("Модуль генерации запросов");
    EXPECT_EQ(Application->Title(), "Модуль генерации запросов");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), displayName);
    Application->SetTitle(saved);
}

// CreateForm fills the null pointer and makes the first form created the main form. Run shows it,
// which fires OnShow. The timer closes it after 10 ms, and closing the main form ends Run with
// Terminated set.
TEST(Application, RunEndsWhenTheMainFormCloses) {
    ensureQtApp();
    TForm* main = nullptr;
    Application->CreateForm(main);
    EXPECT_EQ(Application->MainForm(), main);
    bool shown = false;
    main->OnShow = [&](TObject*) { shown = true; };
    auto* t = new TTimer(main);
    t->SetInterval(10);
    t->OnTimer = [&](TObject*) {
        t->SetEnabled(false);
        main->Close();
    };
    Application->Run();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(Application->Terminated());
    EXPECT_FALSE(main->Showing());
    // The next case finds an application that has not ended.
    main->Free();
    EXPECT_EQ(Application->MainForm(), nullptr);
    Application->ResetTerminated();
}

// Renders the shown form with QWidget::grab, saves it as PNG and reads it back. Setting
// ZRX_KEEP_PNG writes the image to that path instead of the temporary directory, so it can be
// looked at.
TEST(Form, SavedAsPngShowsItsControls) {
    ensureQtApp();
    auto* f = CreateComponent<TAskForm>(Application);
    f->SetBorderStyle(bsSizeable);
    f->edtName->SetText("Иван Петров");
    f->chkKeep->SetChecked(true);
    f->pnlBottom->SetCaption("");
    auto* cb = new TComboBox(f);
    cb->SetParent(f);
    cb->SetBounds(80, 66, 228, 21);
    cb->Items()->Add("RSA 2048");
    cb->Items()->Add("EC P-256");
    cb->SetItemIndex(1);
    auto* gb = new TGroupBox(f);
    gb->SetParent(f);
    gb->SetBounds(8, 4, 0, 0);
    gb->SetVisible(false);
    f->Show();
    Application->ProcessMessages();
    QPixmap pm = f->Handle()->grab();
    zrxtest::TempDir dir;
    std::string out = dir.str() + "/ask.png";
    if (const char* keep = std::getenv("ZRX_KEEP_PNG")) out = keep;
    ASSERT_TRUE(pm.save(QString::fromStdString(out), "PNG"));
    QImage img(QString::fromStdString(out));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), f->Width());
    // The edit's white field differs from the form's face colour.
    QColor face = img.pixelColor(4, 4);
    // The sample lies inside the edit, 8 pixels left of its right edge and 10 below its top. For
    // the edit at 80,10 with width 228, that is pixel (300, 20).
    QColor field = img.pixelColor(f->edtName->Left() + f->edtName->Width() - 8, f->edtName->Top() + 10);
    EXPECT_NE(face, field);
    f->Free();
}

}  // namespace

namespace {

// A form freed from inside its own button's click handler, and another from inside its own timer
// handler. ProcessMessages afterwards runs any deletion the framework deferred.
TEST(Form, FreedFromItsOwnButtonAndTimer) {
    ensureQtApp();
    auto* f = CreateComponent<TForm>(Application);
    auto* b = new TButton(f);
    b->SetParent(f);
    bool destroyed = false;
    f->OnDestroy = [&](TObject*) { destroyed = true; };
    b->OnClick = [f](TObject*) { f->Free(); };
    f->Show();
    QMetaObject::invokeMethod(b->Handle(), "click");
    EXPECT_TRUE(destroyed);
    Application->ProcessMessages();

    auto* g = CreateComponent<TForm>(Application);
    auto* t = new TTimer(g);
    t->SetInterval(5);
    bool gone = false;
    g->OnDestroy = [&](TObject*) { gone = true; };
    t->OnTimer = [g](TObject*) { g->Free(); };
    // Waits at most 200 rounds of about 2 ms each for the 5 ms timer to fire and free the form.
    for (int i = 0; i < 200 && !gone; ++i) {
        Application->ProcessMessages();
        QThread::msleep(2);
    }
    EXPECT_TRUE(gone);
    Application->ProcessMessages();
}

// A frame hears of the form it comes to sit on, once per form.
class TFormAwareFrame : public TFrame {
public:
    using TFrame::TFrame;
    std::vector<TCustomForm*> forms;

protected:
    // Called each time the frame comes to sit on a form. The frame records each form it was given.
    void FormAssigned(TCustomForm* form) override { forms.push_back(form); }
};

TEST(Frame, LearnsItsFormWhenParented) {
    ensureQtApp();
    auto* f = CreateComponent<TForm>(Application);
    auto* g = CreateComponent<TForm>(Application);
    auto* panel = new TPanel(f);
    panel->SetParent(f);
    auto* frame = CreateComponent<TFormAwareFrame>(f);
    frame->SetParent(panel);
    // Moving from the panel up to the form it sits on gives no new call, because the form has not
    // changed.
    frame->SetParent(f);  // the same form again: nothing new
    frame->SetParent(g);
    EXPECT_EQ(frame->forms, (std::vector<TCustomForm*>{f, g}));
    // Detaching and then parenting to g again reports g a second time, so the frame hears of a
    // form again after being detached from it.
    frame->SetParent(nullptr);
    frame->SetParent(g);
    EXPECT_EQ(frame->forms, (std::vector<TCustomForm*>{f, g, g}));
    f->Free();
    g->Free();
}

}  // namespace
