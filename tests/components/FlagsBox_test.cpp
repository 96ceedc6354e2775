/*
 * Exercises the flags combo box: the free helpers that format and parse values and keep numbers in
 * list sub-items, then a fixture-built form holding one box per test. Tests drive the box in
 * several ways: through its setters, through its check-list, through Qt mouse events sent straight
 * to widgets, and through clicks injected at the window-system entry point, so that Qt routes
 * them, and blocks them under a modal window, as it would real input. Every value passed to
 * OnItemChecked is recorded, so tests can see which items a click reported. The pop-up tests show
 * the form and process events before opening the list.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTreeView>
#include <QWindow>

#include <filesystem>

#include "components/CFlagsBox.h"
#include "platform/framework/Forms.h"
#include "platform/framework/MsgCtrls.h"
#include "support/TempDir.h"

#include "CompoundFixture.h"

namespace {

// Each test gets a fresh 320x240 form with a 200x24 box at (10,10). The events vector collects, in
// call order, the value passed to every OnItemChecked call.
struct FlagsBoxTest : ::testing::Test {
    TForm* form = nullptr;
    TCFlagsBox* box = nullptr;
    std::vector<uint64_t> events;
    void SetUp() override {
        EnsureApplication();
        form = CreateComponent<TForm>(Application);
        form->SetBounds(100, 100, 320, 240);
        box = add<TCFlagsBox>(form, form, "box");
        box->SetBounds(10, 10, 200, 24);
        box->OnItemChecked = [this](TObject*, TListItem*, uint64_t v) { events.push_back(v); };
    }
    void TearDown() override { form->Free(); }
    // The true third argument adds every item enabled; AddAndAssignItems shows that false leaves
    // the item disabled.
    void addItems(std::initializer_list<std::pair<const char*, uint64_t>> items) {
        for (auto& [c, v] : items) box->AddItem(c, v, true);
    }
    // Lookup is by value, which works because AddItem with a value already present renames that
    // item instead of adding a second one.
    TListItem* item(uint64_t v) const { return box->List()->ItemByValue(v); }
};

// Value text is "0x" plus uppercase hex, padded to at least four digits: 1 gives 0x0001, while
// 0x12345 keeps all five digits. Parsing accepts decimal, or hex behind "0x" or "$", with blanks
// around it. Bare "1F" and "12a" fail because unprefixed digits are read as decimal. The empty
// string and a lone prefix fail too. Seventeen hex digits overflow and fail, while the largest
// decimal value still parses.
TEST(FlagsBoxItems, ValueTextAndParsing) {
    struct {
        uint64_t v;
        const char* text;
    } formats[] = {{0, "0x0000"},
                   {1, "0x0001"},
                   {0xABCD, "0xABCD"},
                   {0x12345, "0x12345"},
                   {0xFFFFFFFFFFFFFFFFull, "0xFFFFFFFFFFFFFFFF"}};
    for (auto& f : formats) EXPECT_EQ(fbxValueText(f.v), f.text);

    struct {
        const char* text;
        bool ok;
        uint64_t v;
    } parses[] = {{"31", true, 31},
                  {"0x1F", true, 31},
                  {"$1F", true, 31},
                  {" 0x1f ", true, 31},
                  {"1F", false, 0},
                  {"", false, 0},
                  {"0x", false, 0},
                  {"12a", false, 0},
                  {"0x10000000000000000", false, 0},
                  {"18446744073709551615", true, UINT64_MAX}};
    for (auto& p : parses) {
        uint64_t v = 0;
        EXPECT_EQ(fbxParseValue(p.text, v), p.ok) << p.text;
        // The output is compared only on success, since the tests do not fix what a failed parse
        // leaves in v.
        if (p.ok) {
            EXPECT_EQ(v, p.v) << p.text;
        }
    }
}

TEST_F(FlagsBoxTest, SubItemsGrowAndReadBack) {
    TListItem* it = box->List()->Items()->Add();
    EXPECT_EQ(fbxGetSbItemValue(it, 0), 0u);  // missing
    fbxSetSbItemValue(it, uint64_t(0x30), 1);
    // Writing index 1 on an item with no sub-items pads index 0 with an empty string, so the count
    // reaches 2.
    ASSERT_EQ(it->SubItems()->Count(), 2);
    EXPECT_EQ(it->SubItems()->Get(0), "");
    EXPECT_EQ(fbxGetSbItemValue(it, 1), 0x30u);
    // The String overload stores raw text; text that does not parse reads back as 0, the same as a
    // missing sub-item.
    fbxSetSbItemValue(it, String("junk"), 0);
    EXPECT_EQ(fbxGetSbItemValue(it, 0), 0u);
    // Item flags are a bit set on the item: setting fbxDisabled makes it the only flag, and
    // clearing it brings the flags back to 0.
    fbxSetItemFlags(it, fbxDisabled, true);
    EXPECT_EQ(fbxGetItemFlags(it), fbxDisabled);
    fbxSetItemFlags(it, fbxDisabled, false);
    EXPECT_EQ(fbxGetItemFlags(it), 0u);
}

// In checkbox mode an item is ticked only when all of its bits are in the value, and GetChecked
// ORs the values of the ticked items. Text lists the ticked captions in list order, for example
// 0x3 ticks a, b and ab. Values above 32 bits work the same way.
TEST_F(FlagsBoxTest, CheckBoxModeValueRoundTrips) {
    addItems({{"a", 0x1}, {"b", 0x2}, {"ab", 0x3}, {"none", 0}, {"high", 0x100000000ull}});
    struct {
        uint64_t set, get;
        const char* text;
    } cases[] = {
        {0x1, 0x1, "[a]"},  // the 0x3 item stays unticked: its bits are not all there
        {0x2, 0x2, "[b]"}, {0x3, 0x3, "[a,b,ab]"}, {0x0, 0x0, "[]"}, {0x100000001ull, 0x100000001ull, "[a,high]"},
    };
    for (auto& c : cases) {
        box->SetChecked(c.set);
        EXPECT_EQ(box->GetChecked(), c.get) << c.set;
        EXPECT_EQ(box->GetText(), c.text) << c.set;
        // The value-0 item is never ticked by SetChecked in this mode, not even for 0.
        EXPECT_FALSE(item(0)->Checked());
    }
    // The item's full value reaches OnItemChecked.
    EXPECT_NE(std::find(events.begin(), events.end(), 0x100000000ull), events.end());
}

// In single selection only the item whose value matches exactly is ticked, and this includes the
// value-0 item.
TEST_F(FlagsBoxTest, SingleSelectionTicksOneItem) {
    box->SetListType(clsSingleSelection);
    addItems({{"zero", 0}, {"one", 1}, {"two", 2}});
    box->SetChecked(2);
    EXPECT_EQ(box->GetChecked(), 2u);
    EXPECT_EQ(box->GetText(), "[two]");
    box->SetChecked(0);
    EXPECT_EQ(box->GetChecked(), 0u);
    EXPECT_TRUE(item(0)->Checked());
    EXPECT_FALSE(item(2)->Checked());
    box->SetChecked(7);  // no such item: nothing changes
    EXPECT_EQ(box->GetText(), "[zero]");

    // Double clicks step through the values and wrap.
    std::vector<uint64_t> seen;
    // Starting from "zero" at row 0, four double clicks give one and two, wrap to zero, then give
    // one again.
    for (int i = 0; i < 4; ++i) {
        box->DoDblClick();
        seen.push_back(box->GetChecked());
    }
    EXPECT_EQ(seen, (std::vector<uint64_t>{1, 2, 0, 1}));

    // Changing the type unticks everything.
    box->SetListType(clsCheckboxes);
    EXPECT_EQ(box->GetText(), "[]");
}

TEST_F(FlagsBoxTest, ExclusionAndDisabledItems) {
    addItems({{"none", 0}, {"a", 0x1}, {"b", 0x2}, {"all", 0x7}});
    // Gives "all" an exclusion mask of 0x3; the mask takes effect when the user ticks "all".
    box->List()->SetItemExcluded(item(0x7), 0x3);
    box->SetChecked(0x3);
    // The value-0 item is ticked directly through the list, because SetChecked would not tick it
    // in checkbox mode; the test can then see it go.
    box->List()->checkItem(item(0), true);
    // Ticked by the user: the items inside its mask (value 0 too) go.
    box->List()->SetSelected(item(0x7));
    box->List()->LVClick();
    EXPECT_TRUE(item(0x7)->Checked());
    EXPECT_FALSE(item(0x1)->Checked());
    EXPECT_FALSE(item(0x2)->Checked());
    EXPECT_FALSE(item(0)->Checked());

    // DisabledItems: an item is disabled when all its bits are in the mask.
    box->SetDisabledItems(0x3);
    EXPECT_FALSE(box->List()->ItemEnabled(item(0x1)));
    EXPECT_FALSE(box->List()->ItemEnabled(item(0x2)));
    EXPECT_TRUE(box->List()->ItemEnabled(item(0x7)));
    EXPECT_TRUE(box->List()->ItemEnabled(item(0)));
    // The user cannot tick a disabled item; the program can.
    box->List()->SetSelected(item(0x1));
    box->List()->LVClick();
    EXPECT_FALSE(item(0x1)->Checked());
    // Ticking the item object directly is refused as well; only the box's SetChecked gets past a
    // disabled item.
    item(0x1)->SetChecked(true);
    EXPECT_FALSE(item(0x1)->Checked());
    box->SetChecked(0x1);
    EXPECT_TRUE(item(0x1)->Checked());
    // EnableItems re-enables only the items inside the 0x1 mask, so 0x2 stays disabled until
    // EnableItem names its value.
    box->EnableItems(0x1, true);
    EXPECT_TRUE(box->List()->ItemEnabled(item(0x1)));
    EXPECT_FALSE(box->List()->ItemEnabled(item(0x2)));
    box->EnableItem(0x2, true);
    EXPECT_TRUE(box->List()->ItemEnabled(item(0x2)));
    // Single selection ignores DisabledItems.
    box->SetListType(clsSingleSelection);
    box->SetDisabledItems(0x7);
    EXPECT_TRUE(box->List()->ItemEnabled(item(0x7)));
}

// SetText matches captions without regard to case, Cyrillic included, and trims blanks around the
// brackets and names. Unknown captions tick nothing, so "[nothing]" clears the value. "[]" and ""
// leave the value as it was. Example: "[alpha, BETA]" replaces 4 with 1|2 = 3, and Hint mirrors
// the shown text.
TEST_F(FlagsBoxTest, TextTicksItemsByCaption) {
    addItems({{"Alpha", 1}, {"Beta", 2}, {"Gamma", 4}, {"Дельта", 8}});
    struct {
        const char* text;
        uint64_t before, after;
        const char* shown;
    } cases[] = {
        {"[alpha, BETA]", 4, 3, "[Alpha,Beta]"},
        {"  [ gamma ,дельта ]  ", 1, 12, "[Gamma,Дельта]"},
        {"beta", 1, 2, "[Beta]"},  // no brackets: the whole text
        {"[]", 5, 5, "[Alpha,Gamma]"},
        {"", 5, 5, "[Alpha,Gamma]"},
        {"[nothing]", 5, 0, "[]"},
    };
    for (auto& c : cases) {
        box->SetChecked(c.before);
        box->SetText(c.text);
        EXPECT_EQ(box->GetChecked(), c.after) << c.text;
        // The empty-text case skips the text and hint checks; only its value is compared.
        if (*c.text) {
            EXPECT_EQ(box->GetText(), c.shown) << c.text;
            EXPECT_EQ(box->Hint(), c.shown);
        }
    }
}

TEST_F(FlagsBoxTest, AddAndAssignItems) {
    // Adding value 5 a second time renames the existing item and applies the new enabled state, so
    // the count stays 1.
    box->AddItem("first", 5, true);
    box->AddItem("renamed", 5, false);
    ASSERT_EQ(box->Items()->Count(), 1);
    EXPECT_EQ(box->Items()->Item(0)->Caption(), "renamed");
    EXPECT_FALSE(box->List()->ItemEnabled(box->Items()->Item(0)));

    // Each line is caption,value. Of the five lines, "short" and the empty line add no item, the
    // quoted caption loses its quotes, and the third field of "four,4,extra" is dropped.
    // RowsVisible reads 5 afterwards, though only three items exist.
    TStringList lines{"one,1", "short", "\"two words\",0x2", "", "four,4,extra"};
    box->AssignItems(&lines);
    ASSERT_EQ(box->Items()->Count(), 3);
    EXPECT_EQ(box->RowsVisible(), 5);
    EXPECT_EQ(box->Items()->Item(1)->Caption(), "two words");
    EXPECT_EQ(box->Items()->Item(1)->SubItems()->Get(0), "0x2");  // as written
    // 6 is 2|4, so "two words" and "four" are ticked.
    box->SetChecked(6);
    EXPECT_EQ(box->GetText(), "[two words,four]");

    // Sorting: by value by default, by caption on request, at once.
    box->Clear();
    // Default order is by value, giving C(1), a(2), b(4). stText re-sorts at once and ignores
    // case, since "C" lands after "b".
    addItems({{"b", 4}, {"C", 1}, {"a", 2}});
    EXPECT_EQ(box->Items()->Item(0)->Caption(), "C");
    box->SetSortType(stText);
    EXPECT_EQ(box->Items()->Item(0)->Caption(), "a");
    EXPECT_EQ(box->Items()->Item(2)->Caption(), "C");
}

// ---- the pop-up on real widgets

void mouse(QWidget* w, QEvent::Type t, QPoint p) {
    // The release carries no held buttons but still names the left button. Sent straight to the
    // widget, the event bypasses the window system, so modality cannot block it.
    QMouseEvent e(t, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton,
                  t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void click(QWidget* w, QPoint p) {
    mouse(w, QEvent::MouseButtonPress, p);
    mouse(w, QEvent::MouseButtonRelease, p);
}

// A press on the row's check box (left end of the first column).
void clickCheck(TCCheckListView* list, int row) {
    auto* tv = static_cast<QTreeView*>(list->Handle());
    QRect r = tv->visualRect(tv->model()->index(row, 0));
    // Eight pixels in from the cell's left edge lands on the check box rather than the caption.
    click(tv->viewport(), QPoint(r.left() + 8, r.center().y()));
}

TEST_F(FlagsBoxTest, PopupOpensTicksAndCloses) {
    addItems({{"Чтение", 1}, {"Запись", 2}, {"Удаление", 4}});
    box->EnableItem(4, false);
    auto* other = add<TButton>(form, form, "other");
    other->SetBounds(10, 150, 80, 25);
    int shows = 0, hides = 0;
    box->OnListShow = [&](TObject*) { ++shows; };
    box->OnListHide = [&](TObject*) { ++hides; };
    form->Show();
    box->SetFocus();
    Application->ProcessMessages();

    // Ctrl+Down opens the list, and keyboard focus stays on the box while the list is open.
    SendKey(box, VK_DOWN, ssCtrl);
    ASSERT_TRUE(box->GetDroppedDown());
    EXPECT_EQ(shows, 1);
    EXPECT_TRUE(box->Focused());
    // A canvas with the list's font measures the text height the row-height check is based on.
    TCanvas measure;
    measure.Font()->Assign(box->List()->Font());
    // Three items, never fewer rows, each at least the text's height and a margin.
    EXPECT_GE(box->List()->Height(), 3 * (measure.TextHeight("Йу") + 6));
    EXPECT_EQ(box->List()->Width(), box->Width() - 1);

    // One press in the check-box column: one tick, one event.
    events.clear();
    // Row 1 is "Запись", value 2, so exactly one event reports 2.
    clickCheck(box->List(), 1);
    EXPECT_EQ(events, (std::vector<uint64_t>{2}));
    EXPECT_EQ(box->GetChecked(), 2u);
    EXPECT_EQ(box->GetText(), "[Запись]");
    // A disabled item refuses the tick.
    clickCheck(box->List(), 2);
    EXPECT_EQ(box->GetChecked(), 2u);
    EXPECT_EQ(events.size(), 1u);

    // Keys reach the open list: Down moves, Space ticks, Escape closes.
    EXPECT_EQ(box->List()->ItemIndex(), 2);
    SendKey(box, VK_UP);
    SendKey(box, VK_UP);
    EXPECT_EQ(box->List()->ItemIndex(), 0);
    SendKey(box, VK_SPACE);
    EXPECT_EQ(box->GetChecked(), 3u);
    std::filesystem::path png = std::filesystem::path(testing::TempDir()) / "flagsbox-open.png";
    // Saving a grab of the open list must succeed; the image lands in the test temp folder.
    ASSERT_TRUE(box->List()->Handle()->grab().save(QString::fromStdString(png.string())));
    SendKey(box, VK_ESCAPE);
    EXPECT_FALSE(box->GetDroppedDown());
    EXPECT_EQ(hides, 1);

    // Space opens too; a press outside closes the list and still reaches its target.
    int otherClicks = 0;
    other->OnClick = [&](TObject*) { ++otherClicks; };
    SendKey(box, VK_SPACE);
    ASSERT_TRUE(box->GetDroppedDown());
    // The click goes straight to the button's widget; it closes the list and the button still
    // counts it, while both ticks stay in the text.
    click(other->Handle(), QPoint(5, 5));
    EXPECT_FALSE(box->GetDroppedDown());
    EXPECT_EQ(otherClicks, 1);
    EXPECT_EQ(hides, 2);
    EXPECT_EQ(box->GetText(), "[Чтение,Запись]");

    // The button toggles the list.
    box->BtnClick();
    EXPECT_TRUE(box->GetDroppedDown());
    click(box->Button()->Handle(), QPoint(3, 3));
    EXPECT_FALSE(box->GetDroppedDown());
}

}  // namespace

// What the window system hands Qt for a real mouse (testlib uses the same).
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);

namespace {

// A click as the window system delivers it: to the window under the mouse,
// where a modal window may block it.
void systemClick(QWidget* target, QPoint p) {
    // The timestamp is static and advances by 1000 per click, so consecutive clicks are too far
    // apart to count as a double click.
    static int time = 0;
    time += 1000;  // never a double click
    QWidget* top = target->window();
    QWindow* window = top->windowHandle();
    ASSERT_NE(window, nullptr);
    // The injected event takes a position relative to the top-level window, so the target point is
    // mapped up to that window.
    const QPoint local = target->mapTo(top, p);
    const QPoint global = target->mapToGlobal(p);
    qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, Qt::NoModifier,
                        time);
    qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, Qt::NoModifier,
                        time + 1);
    // Processing events runs anything posted while the click was handled before the caller checks
    // state.
    QApplication::processEvents();
}

// Returns the same check-box point as clickCheck, for use with systemClick.
QPoint checkPoint(TCCheckListView* list, int row) {
    auto* tv = static_cast<QTreeView*>(list->Handle());
    const QRect r = tv->visualRect(tv->model()->index(row, 0));
    return QPoint(r.left() + 8, r.center().y());
}

// Opened from a modal window (as in the owner-parameter dialog), the list
// takes real mouse clicks: they tick and untick, in both list types.
TEST_F(FlagsBoxTest, RealClicksTickItemsOfAListOpenedFromAModalWindow) {
    addItems({{"Файл", 1}, {"HSM-токен", 2}, {"Диск", 4}});
    // With the form application-modal, Qt blocks input to windows outside the modal one, which is
    // why the clicks below go through the window-system path.
    form->Handle()->setWindowModality(Qt::ApplicationModal);
    form->Show();
    box->SetFocus();
    Application->ProcessMessages();
    ASSERT_EQ(QApplication::activeModalWidget(), form->Handle());

    box->SetDroppedDown(true);
    ASSERT_TRUE(box->GetDroppedDown());
    auto* viewport = static_cast<QTreeView*>(box->List()->Handle())->viewport();
    // Row 1 ticks 2, row 2 adds 4 to give 6, and row 1 again unticks, leaving 4.
    systemClick(viewport, checkPoint(box->List(), 1));
    EXPECT_EQ(box->GetChecked(), 2u);
    systemClick(viewport, checkPoint(box->List(), 2));
    EXPECT_EQ(box->GetChecked(), 6u);
    systemClick(viewport, checkPoint(box->List(), 1));
    EXPECT_EQ(box->GetChecked(), 4u);
    EXPECT_EQ(box->GetText(), "[Диск]");
    box->SetDroppedDown(false);

    box->SetListType(clsSingleSelection);
    box->SetDroppedDown(true);
    // In single selection a click on row 1 ticks only value 2, so the earlier 4 is dropped.
    systemClick(viewport, checkPoint(box->List(), 1));
    EXPECT_EQ(box->GetChecked(), 2u);
    EXPECT_EQ(box->GetText(), "[HSM-токен]");
    box->SetDroppedDown(false);
    form->Hide();
    form->Handle()->setWindowModality(Qt::NonModal);
}

// The pop-up list shows its rows whole, and near the screen's bottom edge
// it opens above the box instead of running off the screen.
TEST_F(FlagsBoxTest, PopupShowsWholeRowsWhereTheScreenHasRoom) {
    addItems({{"Файл", 1}, {"HSM-токен", 2}, {"Диск", 4}, {"Сеть", 8}});
    const TRect area = AvailableScreenArea();
    // One position near the top of the available area, and one 60 pixels above its bottom edge,
    // where a list opening downward would not fit.
    for (int top : {area.Top + 40, area.Bottom - 60}) {
        SCOPED_TRACE(top);
        form->SetBounds(area.Left + 40, top, 300, 50);
        form->Show();
        Application->ProcessMessages();
        box->SetDroppedDown(true);
        Application->ProcessMessages();
        auto* tv = static_cast<QTreeView*>(box->List()->Handle());
        const int rows = tv->model()->rowCount();
        const QRect last = tv->visualRect(tv->model()->index(rows - 1, 0));
        // The last row's bottom must sit inside the viewport, so no row is cut off.
        EXPECT_LE(last.bottom(), tv->viewport()->height() - 1);
        const QRect popup(tv->mapToGlobal(QPoint(0, 0)), tv->size());
        EXPECT_LE(popup.bottom(), area.Bottom - 1);
        EXPECT_GE(popup.top(), area.Top);
        box->SetDroppedDown(false);
        form->Hide();
    }
}

TEST_F(FlagsBoxTest, SingleSelectionPopupSelectsCurrentAndHidesOnSelect) {
    box->SetListType(clsSingleSelection);
    box->SetHideListOnSelect(true);
    EXPECT_TRUE(box->HideListOnSelect());
    // Sorted by value the rows are 0, 2, 36, so the target row is looked up with IndexOf rather
    // than fixed.
    addItems({{"Файл", 0}, {"Токен", 36}, {"Диск", 2}});
    box->SetChecked(36);
    form->Show();
    box->SetFocus();
    box->SetDroppedDown(true);
    ASSERT_TRUE(box->GetDroppedDown());
    // Opening the list selects the currently ticked item, 36.
    EXPECT_EQ(box->List()->Selected(), item(36));
    clickCheck(box->List(), box->List()->Items()->IndexOf(item(2)));
    EXPECT_FALSE(box->GetDroppedDown());
    EXPECT_EQ(box->GetChecked(), 2u);
    EXPECT_FALSE(item(36)->Checked());

    // Stored only in single selection.
    box->SetListType(clsCheckboxes);
    box->SetHideListOnSelect(true);
    EXPECT_FALSE(box->HideListOnSelect());
}

// The box colour follows focus: ColorFocus while focused, ColorNoFocus otherwise. Events are
// processed after each focus change so the focus events arrive before the colour is read.
TEST_F(FlagsBoxTest, FocusColours) {
    auto* other = add<TEdit>(form, form, "other");
    other->SetTop(100);
    form->Show();
    box->SetColorFocus(clYellow);
    box->SetColorNoFocus(clSilver);
    box->SetFocus();
    Application->ProcessMessages();
    other->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(box->Color(), clSilver);
    box->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(box->Color(), clYellow);
    other->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(box->Color(), clSilver);
}

}  // namespace
