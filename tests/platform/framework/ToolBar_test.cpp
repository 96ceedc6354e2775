/*
 * Tests the tool bar and its buttons through both the framework's accessors and the QToolButton
 * behind each button. Each test builds a Bar, which is a 600-wide form holding a bar of 120 x 36
 * buttons with captions shown, and adds buttons with addButton. The expected Left values are
 * therefore sums of those widths. Pictures come from solidList, which gives image lists of
 * one-colour squares. shownColour then tells which picture a button shows from the colour at the
 * centre of its icon. Bar's destructor frees the form at the end of each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHoverEvent>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QToolButton>

#include "platform/framework/ComCtrls.h"
#include "platform/framework/Forms.h"
#include "platform/framework/ImgList.h"
#include "platform/framework/Menus.h"
#include "platform/framework/QtTestApp.h"

namespace {

// The cast assumes a tool button's Handle is a QToolButton; every check on the Qt side goes
// through it.
QToolButton* qtButton(TToolButton* b) { return static_cast<QToolButton*>(b->Handle()); }

// The button is owned by the bar's owner but counts on the bar only while the bar is its parent:
// the first test moves one to the form and ButtonCount drops.
TToolButton* addButton(TToolBar* bar, const char* caption, TToolButtonStyle style = tbsButton) {
    auto* b = new TToolButton(bar->Owner());
    b->SetCaption(caption);
    b->SetStyle(style);
    b->SetParent(bar);
    return b;
}

// Shared setup: a fresh Qt application, the form and the bar. Its sizes are the figures the layout
// tests compute from.
struct Bar {
    TForm* form;
    TToolBar* bar;
    Bar() {
        ensureQtApp();
        form = CreateComponent<TForm>(nullptr);
        form->SetBounds(0, 0, 600, 200);
        bar = new TToolBar(form);
        bar->SetParent(form);
        bar->SetButtonWidth(120);
        bar->SetButtonHeight(36);
        bar->SetShowCaptions(true);
    }
    ~Bar() { form->Free(); }
};

// A list of 16 x 16 pictures, each filled with one of the colours.
TImageList* solidList(TComponent* owner, std::initializer_list<TColor> colours) {
    // Builds one strip 16 pixels per colour wide, each colour in its own 16-pixel column, and adds
    // it to a new list. With {clRed, clBlue} the strip is 32 x 16, so red is picture 0 and blue is
    // picture 1.
    auto* list = new TImageList(owner);
    TBitmap strip;
    strip.SetSize(16 * int(colours.size()), 16);
    int x = 0;
    for (TColor c : colours) {
        strip.Canvas()->Brush()->SetColor(c);
        strip.Canvas()->FillRect(Rect(x, 0, x + 16, 16));
        x += 16;
    }
    strip.ReleaseCanvas();
    list->Add(&strip);
    return list;
}

// The colour in the middle of the picture the button shows in that mode;
// transparent when it shows none.
QColor shownColour(TToolButton* b, QIcon::Mode mode = QIcon::Normal) {
    // A null icon stands for "no picture", so tests compare against Qt::transparent to check that
    // nothing is shown.
    const QIcon icon = qtButton(b)->icon();
    if (icon.isNull()) return QColor(Qt::transparent);
    // (8, 8) is the centre of the 16 x 16 pixmap, so one pixel identifies the solid colour.
    return icon.pixmap(QSize(16, 16), mode).toImage().pixelColor(8, 8);
}

}  // namespace

TEST(ToolBar, ButtonsSitInARowAndHiddenOrFreedOnesLeaveNoGap) {
    Bar t;
    EXPECT_EQ(t.bar->Align(), alTop);
    TToolButton* a = addButton(t.bar, "Сохранить");
    TToolButton* sep = addButton(t.bar, "", tbsSeparator);
    TToolButton* b = addButton(t.bar, "Удалить");
    TToolButton* c = addButton(t.bar, "Закрыть");
    ASSERT_EQ(t.bar->ButtonCount(), 4);
    EXPECT_EQ(t.bar->Buttons(1), sep);
    // Indexes outside 0..ButtonCount()-1 give nullptr rather than failing.
    EXPECT_EQ(t.bar->Buttons(4), nullptr);
    EXPECT_EQ(t.bar->Buttons(-1), nullptr);
    EXPECT_EQ(a->ToolBar(), t.bar);

    EXPECT_EQ(a->Left(), 0);
    EXPECT_EQ(a->Width(), 120);
    EXPECT_EQ(a->Height(), 36);
    // A separator takes 8 pixels, so b starts at 120 + 8 = 128 and c at 128 + 120 = 248.
    EXPECT_EQ(sep->Left(), 120);
    EXPECT_EQ(sep->Width(), 8);
    EXPECT_EQ(b->Left(), 128);
    EXPECT_EQ(c->Left(), 248);
    EXPECT_EQ(qtButton(a)->text().toStdString(), "Сохранить");
    EXPECT_TRUE(qtButton(sep)->text().isEmpty());

    // Hiding b pulls c back from 248 to 128; showing b again restores 248.
    b->SetVisible(false);
    EXPECT_EQ(c->Left(), 128);
    b->SetVisible(true);
    EXPECT_EQ(c->Left(), 248);

    // Freeing the separator removes its 8 pixels: b moves to 120 and c to 240.
    sep->Free();
    EXPECT_EQ(t.bar->ButtonCount(), 3);
    EXPECT_EQ(b->Left(), 120);
    EXPECT_EQ(c->Left(), 240);

    // A button taken off the bar no longer counts.
    b->SetParent(t.form);
    EXPECT_EQ(t.bar->ButtonCount(), 2);
    EXPECT_EQ(c->Left(), 120);
}

TEST(ToolBar, ButtonFollowsItsActionAndClicks) {
    Bar t;
    auto* list = new TActionList(t.form);
    auto* act = new TAction(list);
    act->SetActionList(list);
    act->SetCaption("Сменить ключи");
    act->SetHint("Сменить ключи|Выполнить плановую смену ключей");
    int ran = 0;
    act->OnExecute = [&](TObject*) { ++ran; };
    TToolButton* b = addButton(t.bar, "");
    b->SetAction(act);
    EXPECT_EQ(b->Caption(), "Сменить ключи");
    EXPECT_EQ(b->Hint(), "Сменить ключи|Выполнить плановую смену ключей");
    // A click on the Qt button runs the action's OnExecute, not the button's OnClick.
    qtButton(b)->click();
    EXPECT_EQ(ran, 1);

    // The action's Enabled and Visible flow to the button and to its Qt widget.
    act->SetEnabled(false);
    EXPECT_FALSE(b->Enabled());
    EXPECT_FALSE(qtButton(b)->isEnabled());
    act->SetEnabled(true);
    act->SetVisible(false);
    EXPECT_FALSE(b->Visible());

    // Without an action the click goes to OnClick; a separator never clicks.
    TToolButton* plain = addButton(t.bar, "Печать");
    int clicks = 0;
    plain->OnClick = [&](TObject* s) {
        EXPECT_EQ(s, plain);
        ++clicks;
    };
    qtButton(plain)->click();
    EXPECT_EQ(clicks, 1);
    TToolButton* sep = addButton(t.bar, "", tbsSeparator);
    sep->OnClick = [&](TObject*) { ++clicks; };
    // Click() is called directly here, and clicks staying at 1 shows a separator ignores it.
    sep->Click();
    EXPECT_EQ(clicks, 1);
}

// A menu that closes over a button hands it an Enter though the pointer
// never moved to it: the button is not drawn hovered until the pointer moves
// over it, and is again once it does.
TEST(ToolBar, AButtonLightsUpOnlyWhenThePointerMovesOverIt) {
    // The test moves the real pointer; this puts it back when the test ends, even on a failed
    // ASSERT.
    struct CursorBack {
        QPoint at = QCursor::pos();
        ~CursorBack() { QCursor::setPos(at); }
    } cursorBack;
    Bar b;
    TToolButton* button = addButton(b.bar, "Создать");
    addButton(b.bar, "Открыть");
    QToolButton* q = qtButton(button);
    // The pointer is moved 1000 pixels away from the button before the form shows, so the first
    // grab is the button's unhovered look.
    QCursor::setPos(q->mapToGlobal(QPoint(0, 0)) + QPoint(1000, 1000));  // far from the form
    b.form->Show();
    Application->ProcessMessages();
    ASSERT_FALSE(q->underMouse());
    const QImage plain = q->grab().toImage();

    QCursor::setPos(q->mapToGlobal(q->rect().center()));
    QMenu menu;
    menu.addAction(QStringLiteral("Стиль..."));
    // Opening and closing a menu over the button makes Qt hand it an Enter. The grab must still
    // equal the unhovered image.
    menu.popup(q->mapToGlobal(QPoint(0, 0)));
    Application->ProcessMessages();
    menu.close();
    Application->ProcessMessages();
    ASSERT_TRUE(q->underMouse());  // Qt's own hand-over after the menu
    EXPECT_EQ(q->grab().toImage(), plain);

    // A hover move at the button's centre is what should light it up, so the image must now
    // differ.
    QHoverEvent move(QEvent::HoverMove, QPointF(q->rect().center()), QPointF(q->mapToGlobal(q->rect().center())),
                     QPointF(q->rect().center()));
    QApplication::sendEvent(q, &move);
    EXPECT_NE(q->grab().toImage(), plain);
}

TEST(ToolBar, DropDownButtonShowsItsMenu) {
    Bar t;
    TToolButton* b = addButton(t.bar, "Передать запрос");
    auto* pm = new TPopupMenu(t.form);
    int picked = -1, popups = 0;
    for (int i = 0; i < 2; ++i) {
        auto* mi = new TMenuItem(pm);
        mi->SetCaption(i ? "Сохранить в файл" : "Отправить");
        mi->OnClick = [&, i](TObject*) { picked = i; };
        pm->Items()->Add(mi);
    }
    pm->OnPopup = [&](TObject*) { ++popups; };

    // A plain button shows no arrow, even with a menu.
    b->SetDropdownMenu(pm);
    // With tbsButton style a drop-down menu gives the Qt button no QMenu; the arrow appears only
    // with tbsDropDown.
    EXPECT_EQ(qtButton(b)->menu(), nullptr);
    b->SetStyle(tbsDropDown);
    EXPECT_EQ(b->Style(), tbsDropDown);
    EXPECT_EQ(qtButton(b)->popupMode(), QToolButton::MenuButtonPopup);
    QMenu* shown = qtButton(b)->menu();
    ASSERT_NE(shown, nullptr);

    // The arrow's menu holds the drop-down menu's items.
    emit shown->aboutToShow();
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(pm->PopupComponent, b);
    ASSERT_EQ(shown->actions().size(), 2);
    EXPECT_EQ(shown->actions()[1]->text().toStdString(), "Сохранить в файл");
    shown->actions()[1]->trigger();
    EXPECT_EQ(picked, 1);

    // Dropping down from code hands the menu to the modal hook.
    TObject* seen = nullptr;
    // The hook takes the popup in place of a real menu and clicks its first item. The previous
    // hook is restored right after, so later tests see it unchanged.
    TModalHook old = SetModalHook([&](TObject* w) {
        seen = w;
        if (auto* m = dynamic_cast<TPopupMenu*>(w)) m->Items()->Items(0)->Click();
        return 0;
    });
    EXPECT_TRUE(b->CheckMenuDropdown());
    SetModalHook(old);
    EXPECT_EQ(seen, pm);
    EXPECT_EQ(picked, 0);

    // The menu going away leaves the button without one.
    pm->Free();
    // Freeing the menu clears the button's link to it. The QMenu the button kept then fills with
    // nothing when shown.
    EXPECT_EQ(b->DropdownMenu(), nullptr);
    EXPECT_FALSE(b->CheckMenuDropdown());
    emit shown->aboutToShow();
    EXPECT_TRUE(shown->actions().isEmpty());

    // Back to a plain button: no arrow.
    b->SetStyle(tbsButton);
    EXPECT_EQ(qtButton(b)->menu(), nullptr);
}

TEST(ToolBar, ButtonSwitchesBetweenItsActionAndADropDownMenuAtRunTime) {
    Bar t;
    auto* list = new TActionList(t.form);
    auto* save = new TAction(list);
    save->SetActionList(list);
    save->SetCaption("Сохранить запрос");
    int saved = 0, sent = 0;
    save->OnExecute = [&](TObject*) { ++saved; };
    auto* pm = new TPopupMenu(t.form);
    pm->Items()->AddActionItem(save);

    TToolButton* b = addButton(t.bar, "");
    b->SetAction(save);
    // The action was disabled when the button left it: the drop-down button
    // must still answer.
    save->SetEnabled(false);
    // The action was disabled before the switch, yet the button must be enabled afterwards. Clicks
    // go to the given handler with the button as sender.
    b->SwitchToMenu(pm, [&](TObject* s) {
        EXPECT_EQ(s, b);
        ++sent;
    });
    EXPECT_EQ(b->Action(), nullptr);
    EXPECT_EQ(b->Style(), tbsDropDown);
    EXPECT_EQ(b->DropdownMenu(), pm);
    EXPECT_TRUE(b->Enabled());
    ASSERT_NE(qtButton(b)->menu(), nullptr);
    qtButton(b)->click();
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(saved, 0);
    // The dropped action no longer drives the button.
    save->SetVisible(false);
    EXPECT_TRUE(b->Visible());
    save->SetVisible(true);
    save->SetEnabled(true);

    // Switching back restores the plain style, removes the QMenu and takes the caption from the
    // action again.
    b->SwitchToAction(save);
    EXPECT_EQ(b->Action(), save);
    EXPECT_EQ(b->Style(), tbsButton);
    EXPECT_EQ(b->DropdownMenu(), nullptr);
    EXPECT_EQ(qtButton(b)->menu(), nullptr);
    EXPECT_EQ(b->Caption(), "Сохранить запрос");
    qtButton(b)->click();
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(sent, 1);
    // Switching twice either way changes nothing more.
    b->SwitchToAction(save);
    EXPECT_EQ(b->Action(), save);
    // Before this click saved and sent are both 1. Their sum staying at 2 means the click with a
    // null handler ran neither.
    b->SwitchToMenu(pm, nullptr);
    b->SwitchToMenu(pm, nullptr);
    EXPECT_EQ(b->Style(), tbsDropDown);
    qtButton(b)->click();
    EXPECT_EQ(saved + sent, 2);
}

TEST(ToolBar, MenuItemTradesItsActionForSubItemsAndBack) {
    Bar t;
    auto* list = new TActionList(t.form);
    auto makeAction = [&](const char* caption, int& counter) {
        auto* a = new TAction(list);
        a->SetActionList(list);
        a->SetCaption(caption);
        a->OnExecute = [&counter](TObject*) { ++counter; };
        return a;
    };
    int saved = 0, sent = 0;
    TAction* save = makeAction("Сохранить запрос", saved);
    TAction* send = makeAction("Отправить на регистрацию", sent);
    auto* mm = new TMainMenu(t.form);
    auto* top = new TMenuItem(t.form);
    top->SetCaption("Контейнер");
    mm->Items()->Add(top);
    auto* item = new TMenuItem(t.form);
    item->SetAction(save);
    top->Add(item);
    // The count taken here checks later that the sub-items AddActionItem creates, owned by the
    // form, are freed again by Clear.
    const int owned = t.form->ComponentCount();

    item->SetAction(nullptr);
    TMenuItem* first = item->AddActionItem(send);
    TMenuItem* second = item->AddActionItem(save);
    ASSERT_EQ(item->Count(), 2);
    EXPECT_EQ(first->Caption(), "Отправить на регистрацию");
    EXPECT_EQ(second->ImageIndex(), -1);
    EXPECT_EQ(first->Owner(), t.form);
    ASSERT_NE(item->QtMenu(), nullptr);
    // Giving the item sub-items attaches a QMenu to its QAction; after Clear and SetAction the
    // QAction has none again.
    EXPECT_EQ(item->QtAction()->menu(), item->QtMenu());
    ASSERT_EQ(item->QtMenu()->actions().size(), 2);
    item->QtMenu()->actions()[0]->trigger();
    EXPECT_EQ(sent, 1);
    // A sub-item follows its action, so disabling send disables first.
    send->SetEnabled(false);
    EXPECT_FALSE(first->Enabled());

    // Back to a plain item: the sub-items are freed and the action clicks.
    item->Clear();
    item->SetAction(save);
    EXPECT_EQ(item->Count(), 0);
    EXPECT_EQ(item->QtAction()->menu(), nullptr);
    EXPECT_EQ(t.form->ComponentCount(), owned);
    item->QtAction()->trigger();
    EXPECT_EQ(saved, 1);
    // Actions freed before the items leave nothing dangling.
    send->Free();
    EXPECT_EQ(item->AddActionItem(nullptr)->Action(), nullptr);
}

// What the Qt button shows for each combination of the bar's captions, the
// button's picture (none, or an index outside the list) and its state.
TEST(ToolBar, ButtonShowsPictureCaptionAndToolTipByTheBarsCaptionsAndItsState) {
    // One row per combination. A picture shows only for index 0 of the one-picture list. Index -1
    // or 7 shows none, and then the caption is shown even when the bar hides captions. The caption
    // moves to the tooltip only when captions are off and a picture stands in for it.
    ensureQtApp();
    struct Case {
        bool captions;
        int image;
        bool enabled;
        bool picture, text, captionTip;
    };
    const Case cases[] = {
        {true, 0, true, true, true, false},    {true, 0, false, true, true, false},
        {true, -1, true, false, true, false},  {true, 7, false, false, true, false},
        {false, 0, true, true, false, true},   {false, 0, false, true, false, true},
        {false, -1, true, false, true, false}, {false, 7, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "captions " << c.captions << ", image " << c.image << ", enabled "
                                        << c.enabled);
        // A fresh form and bar per case, so no state carries between rows.
        Bar t;
        t.bar->SetButtonWidth(30);
        t.bar->SetButtonHeight(28);
        t.bar->SetShowCaptions(c.captions);
        t.bar->SetImages(solidList(t.form, {clRed}));
        TToolButton* b = addButton(t.bar, "Получить сертификат");
        b->SetImageIndex(c.image);
        b->SetEnabled(c.enabled);
        QToolButton* q = qtButton(b);

        EXPECT_EQ(shownColour(b) == QColor(Qt::red), c.picture);
        const bool textShown = q->toolButtonStyle() != Qt::ToolButtonIconOnly && q->text() == "Получить сертификат";
        EXPECT_EQ(textShown, c.text);
        EXPECT_EQ(q->toolTip() == "Получить сертификат", c.captionTip);
        EXPECT_EQ(q->isEnabled(), c.enabled);
        // A greyed picture has equal red and green, unlike the pure red of the enabled one, and is
        // still not transparent.
        if (c.picture && !c.enabled) {
            // Greyed: no longer red, still drawn.
            const QColor off = shownColour(b, QIcon::Disabled);
            EXPECT_EQ(off.red(), off.green());
            EXPECT_GT(off.alpha(), 0);
        }
        // A shown caption is never cut; a picture alone keeps the bar's size.
        if (c.text) {
            EXPECT_GE(q->width(), q->sizeHint().width());
            EXPECT_GE(q->height(), q->sizeHint().height());
            EXPECT_GE(t.bar->Height(), q->height());
        } else {
            EXPECT_EQ(b->Width(), 30);
            EXPECT_EQ(b->Height(), 28);
        }
    }
}

TEST(ToolBar, DisabledImagesAndTheButtonSizeFromThePictures) {
    Bar t;
    t.bar->SetShowCaptions(false);
    t.bar->SetButtonWidth(10);
    t.bar->SetButtonHeight(10);
    TImageList* big = new TImageList(t.form);
    big->SetWidth(32);
    big->SetHeight(32);
    TBitmap strip;
    strip.SetSize(32, 32);
    big->Add(&strip);
    t.bar->SetImages(big);
    TToolButton* b = addButton(t.bar, "Печатать");
    // Pictures of 32 x 32 make the button grow past the bar's 10 x 10 button size.
    b->SetImageIndex(0);
    EXPECT_GE(b->Width(), 32);
    EXPECT_GE(b->Height(), 32);

    t.bar->SetImages(solidList(t.form, {clRed}));
    // The disabled list supplies the QIcon::Disabled picture, while the normal mode keeps the red
    // one.
    t.bar->SetDisabledImages(solidList(t.form, {clBlue}));
    b->SetEnabled(false);
    EXPECT_EQ(shownColour(b, QIcon::Disabled), QColor(Qt::blue));
    EXPECT_EQ(shownColour(b), QColor(Qt::red));
    // A hint names the button in place of its caption.
    b->SetHint("Печатать|Печатать текущий объект");
    EXPECT_EQ(qtButton(b)->toolTip().toStdString(), "Печатать");
}

TEST(ToolBar, ButtonFollowsItsActionsPicture) {
    Bar t;
    t.bar->SetImages(solidList(t.form, {clRed, clBlue}));
    auto* act = new TAction(t.form);
    act->SetCaption("Сохранить");
    act->SetImageIndex(0);
    TToolButton* b = addButton(t.bar, "");
    b->SetAction(act);
    EXPECT_EQ(b->ImageIndex(), 0);
    EXPECT_EQ(shownColour(b), QColor(Qt::red));
    // Changing the action's image index changes the button's picture. With -1 there is none, and
    // the caption still shows.
    act->SetImageIndex(1);
    EXPECT_EQ(b->ImageIndex(), 1);
    EXPECT_EQ(shownColour(b), QColor(Qt::blue));
    act->SetImageIndex(-1);
    EXPECT_EQ(shownColour(b), QColor(Qt::transparent));
    EXPECT_EQ(qtButton(b)->text().toStdString(), "Сохранить");
}

// The bar lets go of a list that is freed, replaced or emptied; a list that
// outlives the bar forgets it.
TEST(ToolBar, ImageListFreedReplacedOrChangedIsNoticed) {
    Bar t;
    TImageList* red = solidList(t.form, {clRed});
    TImageList* blue = solidList(t.form, {clBlue});
    t.bar->SetImages(red);
    t.bar->SetDisabledImages(red);
    TToolButton* b = addButton(t.bar, "Открыть");
    b->SetImageIndex(0);
    t.bar->SetImages(blue);
    EXPECT_EQ(shownColour(b), QColor(Qt::blue));
    // red was the disabled list only by then, so freeing it clears DisabledImages while Images
    // stays blue.
    red->Free();
    EXPECT_EQ(t.bar->DisabledImages(), nullptr);
    EXPECT_EQ(t.bar->Images(), blue);
    // Emptying a list the bar still uses removes the button's picture.
    blue->Clear();
    EXPECT_EQ(shownColour(b), QColor(Qt::transparent));
    TImageList* again = solidList(t.form, {clGreen});
    t.bar->SetImages(again);
    EXPECT_EQ(shownColour(b), QColor(0, 128, 0));
    again->Free();
    EXPECT_EQ(t.bar->Images(), nullptr);
    EXPECT_EQ(shownColour(b), QColor(Qt::transparent));
    EXPECT_EQ(qtButton(b)->text().toStdString(), "Открыть");

    // A list with no owner outlives the bar; clearing and freeing it after the bar is freed must
    // not reach back into the bar.
    TImageList* kept = solidList(nullptr, {clRed});
    t.bar->SetImages(kept);
    t.bar->Free();
    kept->Clear();
    kept->Free();
}

TEST(ToolBar, ButtonsWrapIntoRowsWhereTheBarEnds) {
    Bar t;
    std::vector<TToolButton*> b;
    for (int i = 0; i < 5; ++i) b.push_back(addButton(t.bar, "Сохранить"));
    const int oneRow = t.bar->Height();
    b.push_back(addButton(t.bar, "Сохранить"));
    ASSERT_EQ(t.bar->Width(), t.form->ClientWidth());
    // Five 120-wide buttons fill the 600-wide bar, the fifth at 480. The sixth wraps to a new row
    // at Left 0, Top 36, and the bar grows to at least two rows.
    EXPECT_EQ(b[4]->Left(), 480);
    EXPECT_EQ(b[5]->Left(), 0);
    EXPECT_EQ(b[5]->Top(), 36);
    EXPECT_GE(t.bar->Height(), 72);

    // At 800 wide the sixth fits after the other five at 600 on the first row, and the bar shrinks
    // back to one row.
    t.form->SetBounds(0, 0, 800, 200);
    EXPECT_EQ(b[5]->Left(), 600);
    EXPECT_EQ(b[5]->Top(), 0);
    EXPECT_EQ(t.bar->Height(), oneRow);

    t.form->SetBounds(0, 0, 600, 200);
    // Without wrapping the sixth stays at 600, past the bar's end, and the bar keeps one row.
    t.bar->SetWrapable(false);
    EXPECT_EQ(b[5]->Left(), 600);
    EXPECT_EQ(t.bar->Height(), oneRow);
}
