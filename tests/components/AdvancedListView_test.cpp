/*
 * Tests TCAdvancedListView end to end: sorting through lvCompare and SetSortColumn, text search
 * with its start rules and found-row highlight, copying rows to the clipboard, the search and sort
 * dialogs, and HTML export. Each test gets its own form and three-column list from the AlvTest
 * fixture; row and captions add rows and read back their order. Dialog tests install a function
 * with SetModalHook that receives each modal window, fills its controls and clicks a button, so no
 * dialog waits for a user. HookGuard puts the previous hook back on scope exit. Export tests write
 * into temporary directories, use a nearly full small disk to force ENOSPC, and parse the output
 * with libxml2.
 */
#include <gtest/gtest.h>

#include <QPixmap>
#include <QWidget>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>

#include "components/CAdvancedListView.h"
#include "components/ListDialogs.h"
#include "platform/framework/Clipbrd.h"
#include "platform/framework/Forms.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

#include "CompoundFixture.h"

namespace {

// Fixture: the sort pictures are image 0 for ascending and 1 for descending, which the
// column-click test reads back from the header.
struct AlvTest : ::testing::Test {
    TForm* form = nullptr;
    TCAdvancedListView* lv = nullptr;
    void SetUp() override {
        EnsureApplication();
        form = CreateComponent<TForm>(Application);
        form->SetBounds(50, 50, 500, 300);
        lv = add<TCAdvancedListView>(form, form, "list");
        lv->SetBounds(0, 0, 480, 280);
        lv->SetSortIncrImageIndex(0);
        lv->SetSortDecrImageIndex(1);
        // Widths 100, 100 and 200 add up to 400, so the HTML export gives the header cells 25%,
        // 25% and 50%. The second caption is the one GetSortColumnCaption returns after sorting on
        // column 1.
        for (auto [c, w] : {std::pair{"Имя", 100}, std::pair{"Серийный номер", 100}, std::pair{"Описание", 200}}) {
            TListColumn* col = lv->Columns()->Add();
            col->SetCaption(c);
            col->SetWidth(w);
        }
    }
    // Only the form is freed. Extra lists that tests create with add on the form are not freed one
    // by one.
    void TearDown() override { form->Free(); }
    // Sub-items are added in order, so the first entry of subs is column 1 and the second is
    // column 2.
    TListItem* row(const String& caption, std::initializer_list<String> subs = {}) {
        TListItem* it = lv->Items()->Add();
        it->SetCaption(caption);
        for (auto& s : subs) it->SubItems()->Add(s);
        return it;
    }
    // Reads the captions in display order, so a sort is checked by comparing this vector with the
    // expected order.
    std::vector<String> captions() const {
        std::vector<String> v;
        for (int i = 0; i < lv->Items()->Count(); ++i) v.push_back(lv->Items()->Item(i)->Caption());
        return v;
    }
};

// ---- sorting

TEST_F(AlvTest, ComparatorIsStrictWithShortRows) {
    // Rows lacking the sorted column sort as the empty text; std::sort with
    // many such rows stays within the rows (sanitizer runs check it).
    std::mt19937 rnd(7);
    // The words include the empty text and words that differ only in letter case, so ties and
    // empty cells both occur.
    const char* words[] = {"Яблоко", "абрикос", "Банан", "", "вишня", "Абрикос"};
    // The fixed seed 7 makes the rows the same on every run. About two rows in three get a
    // sub-item (rnd() % 3 nonzero); the rest have no column 1 at all.
    for (int i = 0; i < 300; ++i) {
        TListItem* it = row(std::to_string(i));
        if (rnd() % 3) it->SubItems()->Add(words[rnd() % 6]);
    }
    lv->SetSortColumn(1);
    // After the list's own sort, each neighbouring pair must compare as less than or equal.
    for (int i = 0; i + 1 < lv->Items()->Count(); ++i)
        EXPECT_LE(lv->lvCompare(lv->Items()->Item(i), lv->Items()->Item(i + 1)), 0) << i;
    std::vector<TListItem*> v;
    for (int i = 0; i < lv->Items()->Count(); ++i) v.push_back(lv->Items()->Item(i));
    // The rows are shuffled and then sorted again with lvCompare used as a strict less-than. A
    // comparator that broke strict weak ordering could make std::sort read past the range, which
    // sanitizer builds would catch.
    std::shuffle(v.begin(), v.end(), rnd);
    std::sort(v.begin(), v.end(), [&](TListItem* a, TListItem* b) { return lv->lvCompare(a, b) < 0; });
    for (size_t i = 0; i + 1 < v.size(); ++i) ASSERT_LE(lv->lvCompare(v[i], v[i + 1]), 0);
    // Missing sub-items come first, then the words by locale order ignoring case.
    EXPECT_EQ(lv->Items()->Item(0)->SubItems()->Count() == 0 || lv->Items()->Item(0)->SubItems()->Get(0).empty(), true);
    // A sign of 0 marks words equal apart from letter case. For those only antisymmetry is
    // checked, so any tie-break is accepted if swapping the arguments negates it.
    struct {
        const char *a, *b;
        int sign;
    } table[] = {{"абрикос", "Абрикос", 0}, {"", "a", -1}, {"Банан", "вишня", -1}, {"яблоко", "Банан", 1}};
    for (auto& t : table) {
        // Each pair is added as two new rows holding only the sub-item, and they are compared
        // directly.
        TListItem* a = lv->Items()->Add();
        a->SubItems()->Add(t.a);
        TListItem* b = lv->Items()->Add();
        b->SubItems()->Add(t.b);
        int r = lv->lvCompare(a, b);
        if (t.sign == 0) {
            EXPECT_EQ(r, -lv->lvCompare(b, a)) << t.a;  // total, antisymmetric
        } else {
            // A result of 0 maps to -1 here, so a tie also passes the cases that expect -1.
            EXPECT_EQ(r > 0 ? 1 : -1, t.sign) << t.a << " " << t.b;
        }
    }
}

TEST_F(AlvTest, ColumnClicksToggleOrderAndMovePictures) {
    row("b", {"2"});
    row("a", {"3"});
    row("c", {"1"});
    // First sort on the caption column, ascending: a, b, c, with picture 0 on column 0.
    lv->SetSortColumn(0);
    EXPECT_EQ(captions(), (std::vector<String>{"a", "b", "c"}));
    EXPECT_EQ(lv->Columns()->Items(0)->ImageIndex(), 0);
    lv->SetSortColumn(0);  // the same column: descending
    EXPECT_FALSE(lv->SortGrown());
    EXPECT_EQ(captions(), (std::vector<String>{"c", "b", "a"}));
    EXPECT_EQ(lv->Columns()->Items(0)->ImageIndex(), 1);
    lv->SetSortColumn(0);
    EXPECT_EQ(captions(), (std::vector<String>{"a", "b", "c"}));
    // Column 1 holds b=2, a=3, c=1, so ascending gives c, b, a. Column 0 loses its picture (-1)
    // and column 1 gets picture 0.
    lv->SetSortColumn(1);  // another column: ascending, the picture moves
    EXPECT_EQ(captions(), (std::vector<String>{"c", "b", "a"}));
    EXPECT_EQ(lv->Columns()->Items(0)->ImageIndex(), -1);
    EXPECT_EQ(lv->Columns()->Items(1)->ImageIndex(), 0);
    EXPECT_EQ(lv->GetSortColumnCaption(), "Серийный номер");
    // Index 7 is past the three columns. It is stored, and its caption comes back empty.
    lv->SetSortColumn(7);  // beyond the columns: only stored
    EXPECT_EQ(lv->SortColumn(), 7);
    EXPECT_EQ(lv->GetSortColumnCaption(), "");

    // By caption: the list becomes text-sorted and the column sorts.
    lv->SetSortColumnCaption("Имя");
    EXPECT_EQ(lv->SortType(), stText);
    EXPECT_EQ(lv->SortColumn(), 0);
    lv->SetSortColumnCaption("нет такой");
    EXPECT_EQ(lv->SortColumn(), 0);

    // A handler may compare otherwise (numbers here).
    lv->OnColumnsCompare = [](TCAdvancedListView*, const String& a, const String& b, int col) {
        EXPECT_EQ(col, 1);
        return std::stoi(a) - std::stoi(b);
    };
    lv->SetSortColumn(1);
    EXPECT_EQ(captions(), (std::vector<String>{"c", "b", "a"}));
}

// Without a locale in the process (as here) names sort by the Ukrainian and
// Russian alphabets, letter case aside: Ґ, Є, І and Ї where they belong, not
// after Я.
TEST_F(AlvTest, CyrillicNamesSortInAlphabetOrder) {
    // Twenty-two names in the expected order, with upper and lower case mixed.
    const std::vector<String> sorted = {"Аврам", "Гай",      "ґава", "Ґудзь", "Дмитренко", "Елец",  "ЄВА",      "євген",
                                        "Жук",   "Ильин",    "іван", "Ігор",  "Їжак",      "Йосип", "Шевченко", "Щука",
                                        "Ъер",   "Ыхтиандр", "Ьо",   "Эрик",  "Юрій",      "Ярош"};
    // Since gcd(7, 22) = 1, i*7 mod 22 visits every index exactly once. For i = 0 to 3 it gives 0,
    // 7, 14, 21, so each name is inserted once, in scrambled order.
    for (size_t i = 0; i < sorted.size(); ++i) row(sorted[(i * 7) % sorted.size()]);  // 7 and 22 share no factor
    lv->SetSortColumn(0);
    EXPECT_EQ(captions(), sorted);
    // A second click on the same column gives the exact reverse.
    lv->SetSortColumn(0);
    EXPECT_EQ(captions(), std::vector<String>(sorted.rbegin(), sorted.rend()));
}

// ---- searching

TEST_F(AlvTest, SearchStartRulesAndNotFound) {
    std::vector<String> misses;
    // Collects each text that a search did not find, so the test can count the misses.
    lv->OnValueNotFound = [&](TCAdvancedListView*, const String& v) { misses.push_back(v); };
    // On an empty list the search fails without calling the handler and leaves the find string
    // empty.
    EXPECT_FALSE(lv->SearchText("x", true, true, false));  // empty list
    EXPECT_TRUE(misses.empty());
    EXPECT_EQ(lv->GetFindString(), "");

    // Rows 0 and 1 both contain "abc" when case is ignored. Row 2 holds the Cyrillic word used by
    // the case-folding case.
    row("xABCx", {"один", "два"});
    row("abc", {"три"});
    row("zzz", {"Четыре"});
    struct {
        const char* text;
        bool fromStart, forward, next;
        int focus;  // focused row before, -1 none
        int found;
    } cases[] = {
        {"abc", true, false, true, 2, 0},      // from the start: row 0 examined, forward
        {"abc", false, true, true, 0, 1},      // next from row 0
        {"abc", false, false, true, 1, 0},     // backward from row 1
        {"abc", false, true, false, 1, 1},     // the current row counts without Next
        {"abc", false, true, true, 1, -1},     // nothing after row 1
        {"abc", false, false, true, 0, -1},    // before row 0 is outside the list
        {"ЧЕТЫРЕ", true, true, false, -1, 2},  // Cyrillic case folding
    };
    // Focus and selection are reset before each case, so the result depends only on the arguments.
    // In the first case fromStart wins over the backward flag.
    for (auto& c : cases) {
        lv->SetFocusedRow(c.focus);
        lv->SetSelected(nullptr);
        bool ok = lv->SearchText(c.text, c.fromStart, c.forward, c.next);
        // A miss leaves FoundRow at -1. A hit focuses and selects the found row.
        EXPECT_EQ(ok, c.found >= 0) << c.text << c.focus;
        EXPECT_EQ(lv->FoundRow(), c.found) << c.text << c.focus;
        if (ok) {
            EXPECT_EQ(lv->FocusedRow(), c.found);
            EXPECT_TRUE(lv->Items()->Item(c.found)->Selected());
        }
    }
    // Only the two cases with found -1 report a miss.
    EXPECT_EQ(misses.size(), 2u);
    // With case respected, "abcx" does not match "xABCx". With case ignored it does, in row 0.
    lv->SetFindIgnoreCase(false);
    EXPECT_FALSE(lv->SearchText("abcx", true, true, false));
    lv->SetFindIgnoreCase(true);
    EXPECT_TRUE(lv->SearchText("abcx", true, true, false));

    // Next and Prev repeat the stored search.
    lv->SetFocusedRow(0);
    EXPECT_TRUE(lv->GetSeachNextEnabled());
    EXPECT_FALSE(lv->GetSeachPrevEnabled());
    // SearchTextEx stores the search. Next then goes forward to row 1, and Prev goes back to row
    // 0.
    EXPECT_TRUE(lv->SearchTextEx("abc", true, true, false, 0));
    EXPECT_TRUE(lv->SearchNext());
    EXPECT_EQ(lv->FoundRow(), 1);
    EXPECT_TRUE(lv->SearchPrev());
    EXPECT_EQ(lv->FoundRow(), 0);
}

// The search text of a row joins the caption to the sub-items with '|' and the sub-items with
// CRLF. A pattern can therefore span those joints, as in "cap|one" and "one\r\ntwo".
TEST_F(AlvTest, SearchInColumnsAndAcrossJoints) {
    row("cap", {"one", "two"});
    row("x", {"solo"});
    struct {
        const char* text;
        int column, found;
    } cases[] = {
        {"cap|one", -1, 0},     // across the caption's joint
        {"one\r\ntwo", -1, 0},  // across the line break between sub-items
        {"two", 0, -1},         // caption only
        {"two", 2, 0},          // sub-item 1
        {"solo", 2, -1},        // a row without that column does not match
        {"solo", 9, -1},        // nor a column no row has
        {"solo", 1, 1},
    };
    // Column -1 searches the whole row, 0 the caption, and n the sub-item n-1. SearchInColumn
    // keeps the column asked for even when nothing is found.
    for (auto& c : cases) {
        lv->SearchTextEx(c.text, true, true, false, c.column);
        EXPECT_EQ(lv->FoundRow(), c.found) << c.text << " in " << c.column;
        EXPECT_EQ(lv->SearchInColumn(), c.column);
    }
}

// Makes the protected CustomDrawItem callable so the test can drive one draw step directly.
struct TProbeList : TCAdvancedListView {
    explicit TProbeList(TComponent* o) : TCAdvancedListView(o) {}
    using TCAdvancedListView::CustomDrawItem;
};

TEST_F(AlvTest, FoundRowHighlightUntilAnotherRowTakesFocus) {
    auto* probe = add<TProbeList>(form, form, "probe");
    probe->SetBounds(0, 0, 480, 280);
    // The fixture list is hidden so the screenshot shows only the probe list.
    lv->SetVisible(false);
    probe->Columns()->Add()->SetCaption("Имя");
    for (const char* c : {"one", "two", "three"}) probe->Items()->Add()->SetCaption(c);
    form->Show();
    ASSERT_TRUE(probe->SearchText("two", true, true, false));
    EXPECT_EQ(probe->FoundRow(), 1);
    TListItem* two = probe->Items()->Item(1);
    // The highlight: info-tip background and underline on the found row only.
    probe->Canvas()->Font()->SetStyle(0);
    probe->Canvas()->Brush()->SetColor(clWindow);
    EXPECT_TRUE(probe->CustomDrawItem(two, 0, cdPrePaint));
    EXPECT_EQ(probe->Canvas()->Brush()->Color(), clInfoBk);
    EXPECT_TRUE(probe->Canvas()->Font()->Style() & fsSet(fsUnderline));
    // Row 0 is not the found row, so it gets no underline. Only the font is checked for it.
    EXPECT_TRUE(probe->CustomDrawItem(probe->Items()->Item(0), 0, cdPrePaint));
    EXPECT_FALSE(probe->Canvas()->Font()->Style() & fsSet(fsUnderline));
    // The screenshot is kept for people to look at. The test asserts only that it saved.
    std::string png = testing::TempDir() + "/advanced-list-found.png";
    ASSERT_TRUE(form->Handle()->grab().save(QString::fromStdString(png)));
    // The user moves on: the highlight goes.
    probe->SetItemIndex(2);
    EXPECT_EQ(probe->FoundRow(), -1);
}

// ---- selection and clipboard

TEST_F(AlvTest, RowsAsTextAndClipboardKeys) {
    lv->SetMultiSelect(true);
    TListItem* a = row("a", {"b", "c"});
    row("skip");
    TListItem* d = row("d");
    // item2String puts ';' after the caption and after each sub-item.
    EXPECT_EQ(lv->item2String(a), "a;b;c;");
    // The text is split at CRLF or LF into one sub-item per line. An empty text leaves no
    // sub-items.
    lv->ansiSetSubItemsText(d, "x\r\ny\nz");
    EXPECT_EQ(lv->item2String(d), "d;x;y;z;");
    lv->ansiSetSubItemsText(d, "");
    EXPECT_EQ(lv->item2String(d), "d;");

    form->Show();
    lv->SetFocus();
    Clipboard()->SetAsText("before");
    // Ctrl+C with no row selected leaves the clipboard as it was.
    SendKey(lv, 'C', ssCtrl);  // nothing selected: the clipboard stays
    EXPECT_EQ(Clipboard()->AsText(), "before");
    a->SetSelected(true);
    d->SetSelected(true);
    EXPECT_EQ(lv->countSelected(), 2);
    SendKey(lv, 'C', ssCtrl);
    // One line per selected row, in list order, each ended by LF. The unselected "skip" row is
    // left out.
    EXPECT_EQ(Clipboard()->AsText(), "a;b;c;\nd;\n");
    Clipboard()->Clear();
    SendKey(lv, VK_INSERT, ssCtrl);
    EXPECT_EQ(Clipboard()->AsText(), "a;b;c;\nd;\n");
    // Numeric-keypad keys copy and select nothing.
    Clipboard()->Clear();
    // With Ctrl, these codes must neither copy nor change the selection. The count stays 2 until
    // Ctrl+A selects all three rows.
    SendKey(lv, 0x63, ssCtrl);
    EXPECT_EQ(Clipboard()->AsText(), "");
    SendKey(lv, 0x61, ssCtrl);
    EXPECT_EQ(lv->countSelected(), 2);
    SendKey(lv, 'A', ssCtrl);
    EXPECT_EQ(lv->countSelected(), 3);
    lv->ClearSelection();
    EXPECT_EQ(lv->countSelected(), 0);
    // Other Ctrl keys keep their meaning: Ctrl+End and Ctrl+Home still move.
    lv->SetFocusedRow(0);
    SendKey(lv, VK_END, ssCtrl);
    EXPECT_EQ(lv->FocusedRow(), 2);
    SendKey(lv, VK_HOME, ssCtrl);
    EXPECT_EQ(lv->FocusedRow(), 0);
}

TEST_F(AlvTest, CountSelectedInOwnerDataMode) {
    lv->SetMultiSelect(true);
    lv->SetOwnerData(true);
    // In owner-data mode the items are virtual. Each caption comes from OnData as "r" followed by
    // the row index.
    lv->OnData = [](TObject*, TListItem* it) { it->SetCaption("r" + std::to_string(it->Index())); };
    lv->Items()->SetCount(50);
    EXPECT_EQ(lv->countSelected(), 0);
    for (int r : {2, 30, 49}) lv->SetRowSelected(r, true);
    // Selected rows are counted without real items, and the copy asks OnData for each selected row
    // in index order.
    EXPECT_EQ(lv->countSelected(), 3);
    lv->copySelectionToClipboard();
    EXPECT_EQ(Clipboard()->AsText(), "r2;\nr30;\nr49;\n");
}

// ---- dialogs through the modal hook

struct HookGuard {
    // Holds the hook that SetModalHook returned and restores it in the destructor, so a failed
    // ASSERT that leaves the test early still removes the test's hook.
    TModalHook old;
    explicit HookGuard(TModalHook h) : old(SetModalHook(std::move(h))) {}
    ~HookGuard() { SetModalHook(old); }
};

TEST_F(AlvTest, PlainSearchDialogRefusesEmptyText) {
    int offers = 0;
    String caption;
    bool groupEnabled = true;
    int direction = -1;
    HookGuard g([&](TObject* w) {
        auto* f = dynamic_cast<TCFindForm*>(w);
        // Any other modal window is cancelled so that it cannot block the test.
        if (!f) return int(mrCancel);
        caption = f->Caption();
        groupEnabled = f->RadioGroup2->Enabled();
        direction = f->RadioGroup2->ItemIndex();
        // On the first offer OK is clicked with an empty text, and the dialog stays open and is
        // shown again. On the second offer a text is entered, with not-from-start and backward
        // chosen.
        if (++offers == 1) {
            f->Button1->Click();  // empty text: stays open
            return 0;
        }
        f->SearchEdit->SetText("дерево");
        f->RadioGroup1->SetItemIndex(1);
        f->RadioGroup2->SetItemIndex(1);
        f->Button1->Click();
        return 0;
    });
    String text;
    bool fromStart = true, forward = false;
    // 0 means accepted. The two radio groups become fromStart false and forward false.
    EXPECT_EQ(getSearchText(text, fromStart, forward, "TestSearch"), 0);
    EXPECT_EQ(offers, 2);
    EXPECT_EQ(caption, "Найти значение");
    EXPECT_EQ(text, "дерево");
    EXPECT_FALSE(fromStart);
    EXPECT_FALSE(forward);
    (void)groupEnabled;
    (void)direction;
}

// Cancel via Button2 gives a nonzero result and leaves text and fromStart as the caller passed
// them.
TEST_F(AlvTest, PlainSearchDialogStartsFromTheCallerState) {
    bool groupEnabled = true;
    int direction = -1;
    HookGuard g([&](TObject* w) {
        auto* f = dynamic_cast<TCFindForm*>(w);
        groupEnabled = f->RadioGroup2->Enabled();
        direction = f->RadioGroup2->ItemIndex();
        f->Button2->Click();
        return 0;
    });
    String text = "keep";
    bool fromStart = true, forward = false;
    EXPECT_NE(getSearchText(text, fromStart, forward, nullptr), 0);
    // With fromStart set, the direction group is disabled and shows forward even though forward
    // was false.
    EXPECT_FALSE(groupEnabled);  // from the start: no direction
    EXPECT_EQ(direction, 0);     // and forward, whatever was asked
    EXPECT_EQ(text, "keep");
    EXPECT_TRUE(fromStart);
}

TEST_F(AlvTest, PlainSearchThroughTheList) {
    row("альфа");
    row("бета");
    lv->SetFindString("бе");
    String shown;
    HookGuard g([&](TObject* w) {
        auto* f = dynamic_cast<TCFindForm*>(w);
        shown = f->SearchEdit->GetText();
        f->Button1->Click();
        return 0;
    });
    // The plain dialog opens with the stored find string. OK searches for it and finds "бета" in
    // row 1.
    EXPECT_TRUE(lv->SearchItemDialog(false, nullptr));
    EXPECT_EQ(shown, "бе");  // starts from the stored text
    EXPECT_EQ(lv->FoundRow(), 1);
}

// The combo lists "Все колонки" first, then the caption column, then each sub-item column. Combo
// index = column + 1, so column 2 shows as 3.
TEST_F(AlvTest, ColumnSearchDialogMapsColumns) {
    row("a", {"x1", "needle"});
    row("b", {"needle", "y"});
    lv->SetSearchInColumn(2);
    lv->SetFindString("needle");
    int shownIndex = -1;
    String firstEntry, shownText;
    bool caseBox = true;
    HookGuard g([&](TObject* w) {
        auto* f = dynamic_cast<TCFindInListForm*>(w);
        if (!f) return int(mrCancel);
        shownIndex = f->ComboBox1->ItemIndex();
        firstEntry = f->ComboBox1->Items()->Get(0);
        shownText = f->SearchEdit->GetText();
        // Unchecked because the list ignores case by default.
        caseBox = f->CheckBoxNoIgnoreCase->Checked();
        f->Handle()->grab().save(QString::fromStdString(testing::TempDir() + "/find-in-list.png"));
        f->Button1->Click();
        return 0;
    });
    // Column 2 is searched from the start. Row 0 has "needle" there; row 1 has it only in column
    // 1.
    EXPECT_TRUE(alvSearch(lv, "TestListSearch"));
    EXPECT_EQ(shownIndex, 3);  // "Все колонки", then the caption column and column 1
    EXPECT_EQ(firstEntry, "Все колонки");
    EXPECT_EQ(shownText, "needle");
    EXPECT_FALSE(caseBox);
    EXPECT_EQ(lv->SearchInColumn(), 2);
    EXPECT_EQ(lv->FoundRow(), 0);
    EXPECT_TRUE(lv->SearchItemDialog(true, "TestListSearch"));
}

// The dialog opens on the caller's column as the combo index. Radio index 0 stands for descending,
// matching ascending false.
TEST_F(AlvTest, SortDialog) {
    row("b", {"1"});
    row("a", {"2"});
    int column = 1;
    bool ascending = false;
    String caption;
    HookGuard g([&](TObject* w) {
        auto* f = dynamic_cast<TSortListParsForm*>(w);
        caption = f->Caption();
        f->Handle()->grab().save(QString::fromStdString(testing::TempDir() + "/sort-dialog.png"));
        EXPECT_EQ(f->ComboBox1->ItemIndex(), 1);
        EXPECT_EQ(f->RadioGroup1->ItemIndex(), 0);
        f->Button1->Click();
        return 0;
    });
    // Button1 accepts: 0 is returned and column and ascending keep the values the dialog showed.
    EXPECT_EQ(getSortListPars(lv, column, ascending), 0);
    EXPECT_EQ(caption, "Cортировка записей");
    EXPECT_EQ(column, 1);
    EXPECT_FALSE(ascending);

    // Through the list: the choice sorts it.
    SetModalHook([](TObject* w) {
        auto* f = dynamic_cast<TSortListParsForm*>(w);
        f->ComboBox1->SetItemIndex(0);
        f->RadioGroup1->SetItemIndex(0);
        f->Button1->Click();
        return 0;
    });
    // SortDialog applies the choice, column 0 descending, which gives b before a.
    lv->SortDialog();
    EXPECT_EQ(lv->SortColumn(), 0);
    EXPECT_FALSE(lv->SortGrown());
    EXPECT_EQ(captions(), (std::vector<String>{"b", "a"}));

    // A list without columns is answered "cancelled" without a dialog.
    auto* bare = add<TListView>(form, form, "bare");
    int shown = 0;
    SetModalHook([&](TObject*) {
        ++shown;
        return int(mrOk);
    });
    EXPECT_NE(getSortListPars(bare, column, ascending), 0);
    EXPECT_EQ(shown, 0);
}

// ---- HTML export

std::string readAll(const std::string& path) { return zrxtest::readFile(path); }

// The page is compared byte for byte. Header cells take their widths from the columns. The caption
// cell is centred, column 1 left-aligned and column 2 right-aligned as set. Text is escaped. A
// cell with no sub-item is written without a FONT element.
TEST_F(AlvTest, HtmlExportFile) {
    zrxtest::TempDir dir;
    lv->PrinterSettings()->Printer()->SetPrintTableHeader(true);
    lv->ExportsSettings()->BodyFont()->SetName("Arial");
    lv->ExportsSettings()->HeaderFont()->SetName("Arial");
    lv->Columns()->Items(2)->SetAlignment(taRightJustify);
    row("a<b>c", {"x"});
    row("e", {"f", "g"});
    std::string path = dir.file("t.htm");
    ASSERT_EQ(lv->SaveToHTML_Ex(path, "<p>pre</p>", nullptr), 0);
    std::string html = readAll(path);
    const char* expected =
        "<HTML>\r\n<HEAD>\r\n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\">\r\n</HEAD>\r\n"
        "<p>pre</p><table BORDERCOLOR=\"#000000\" border=\"1\" cellspacing=\"0\" width=\"100%\">\r\n"
        "<tr>\r\n"
        "<td ALIGN=CENTER VALIGN=MIDDLE WIDTH=\"25%\" nowrap BGCOLOR=\"#000080\"><FONT FACE=\"Arial\" "
        "COLOR=\"#FFFFFF\" SIZE=1><B>Имя</B></FONT></td>\r\n"
        "<td ALIGN=CENTER VALIGN=MIDDLE WIDTH=\"25%\" nowrap BGCOLOR=\"#000080\"><FONT FACE=\"Arial\" "
        "COLOR=\"#FFFFFF\" SIZE=1><B>Серийный номер</B></FONT></td>\r\n"
        "<td ALIGN=CENTER VALIGN=MIDDLE WIDTH=\"50%\" nowrap BGCOLOR=\"#000080\"><FONT FACE=\"Arial\" "
        "COLOR=\"#FFFFFF\" SIZE=1><B>Описание</B></FONT></td>\r\n"
        "</tr>\r\n"
        "<tr>\r\n"
        "<td ALIGN=CENTER VALIGN=MIDDLE BGCOLOR=\"#FFFFFF\"><FONT FACE=\"Arial\" COLOR=\"#000000\" "
        "SIZE=1>a&lt;b&gt;c</FONT></td>\r\n"
        "<td ALIGN=LEFT VALIGN=MIDDLE BGCOLOR=\"#FFFFFF\"><FONT FACE=\"Arial\" COLOR=\"#000000\" "
        "SIZE=1>x</FONT></td>\r\n"
        "<td ALIGN=RIGHT VALIGN=MIDDLE BGCOLOR=\"#FFFFFF\"></td>\r\n"
        "</tr>\r\n"
        "<tr>\r\n"
        "<td ALIGN=CENTER VALIGN=MIDDLE BGCOLOR=\"#FFFFFF\"><FONT FACE=\"Arial\" COLOR=\"#000000\" "
        "SIZE=1>e</FONT></td>\r\n"
        "<td ALIGN=LEFT VALIGN=MIDDLE BGCOLOR=\"#FFFFFF\"><FONT FACE=\"Arial\" COLOR=\"#000000\" "
        "SIZE=1>f</FONT></td>\r\n"
        "<td ALIGN=RIGHT VALIGN=MIDDLE BGCOLOR=\"#FFFFFF\"><FONT FACE=\"Arial\" COLOR=\"#000000\" "
        "SIZE=1>g</FONT></td>\r\n"
        "</tr>\r\n"
        "</table><p>\r\n</HTML>\r\n";
    EXPECT_EQ(html, expected);
    // Failures are returned as a negative errno; a missing directory gives -ENOENT.
    EXPECT_EQ(lv->SaveToHTML_Ex(dir.file("none/t.htm"), nullptr, nullptr), -ENOENT);
}

// An export onto a full disk answers the system's error and leaves the
// name as it was: no partial page, an earlier export whole; the export
// dialog's box names the reason.
TEST_F(AlvTest, AnExportOntoAFullDiskLeavesNoPartialPage) {
    zrxtest::SmallDisk disk;
    // The test is skipped, with the reason, where no small disk can be set up.
    if (!disk.whyNot().empty()) GTEST_SKIP() << disk.whyNot();
    // 2000 rows make the page larger than the 64 KiB left free.
    for (int r = 0; r < 2000; ++r) row("строка " + std::to_string(r), {"значение", "ещё одно значение"});
    const std::string earlier = disk.file("earlier.htm"), fresh = disk.file("fresh.htm");
    zrxtest::writeFile(earlier, "<HTML>earlier</HTML>");
    ASSERT_TRUE(disk.leave(64 * 1024));  // room for part of the page only
    // Neither a new name nor an existing one is changed by a failed write. The earlier file keeps
    // its old content.
    EXPECT_EQ(lv->SaveToHTML_Ex(fresh, nullptr, nullptr), -ENOSPC);
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(lv->SaveToHTML_Ex(earlier, nullptr, nullptr), -ENOSPC);
    EXPECT_EQ(readAll(earlier), "<HTML>earlier</HTML>");

    MessageCatcher msgs;
    // SetModalHook returns the hook it replaces. The save dialog is answered here and every other
    // window goes to that earlier hook, which is restored afterwards.
    TModalHook inner = SetModalHook(nullptr);
    SetModalHook([&](TObject* w) {
        if (auto* d = dynamic_cast<TSaveDialog*>(w)) {
            d->SetFileName(fresh);
            return int(mrOk);
        }
        return inner(w);
    });
    lv->SaveToHTML(nullptr, nullptr);
    SetModalHook(inner);
    ASSERT_EQ(msgs.texts.size(), 1u);
    // The message names the path, the system's text and the error code, and it is shown exactly
    // once.
    EXPECT_EQ(msgs.texts[0], "Не удалось записать файл \"" + fresh + "\": На устройстве не осталось места (-28)!");
    EXPECT_FALSE(std::filesystem::exists(fresh));
}

TEST_F(AlvTest, HtmlExportRoundTripsThroughAParser) {
    zrxtest::TempDir dir;
    // The title holds '<', '"', '>' and '&', which must come out escaped in TITLE.
    lv->SetTitle("Список <\"ключей\"> & сертификатов");
    std::string longText(5000, 'w');
    longText += "конец";
    row("Привет, мир", {"<&>", longText});
    std::string path = dir.file("t.htm");
    ASSERT_EQ(lv->SaveToHTML(path), 0);
    std::string html = readAll(path);
    EXPECT_NE(html.find("<TITLE>Список &lt;&quot;ключей&quot;&gt; &amp; сертификатов</TITLE>"), std::string::npos);
    EXPECT_NE(html.find("COLOR=\"#0000FF\" SIZE=4"), std::string::npos);  // the title font's blue

    // The libxml2 HTML parser runs silently and without network access. The test checks that the
    // parsed text equals the original strings.
    htmlDocPtr doc = htmlReadMemory(html.data(), int(html.size()), nullptr, nullptr,
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    std::vector<std::string> cells;
    // Walks siblings and children recursively, collecting the text of every td in document order.
    std::function<void(xmlNode*)> walk = [&](xmlNode* n) {
        for (; n; n = n->next) {
            if (n->type == XML_ELEMENT_NODE && xmlStrcasecmp(n->name, BAD_CAST "td") == 0) {
                xmlChar* t = xmlNodeGetContent(n);
                cells.emplace_back(reinterpret_cast<char*>(t));
                xmlFree(t);
            }
            walk(n->children);
        }
    };
    walk(xmlDocGetRootElement(doc));
    xmlChar* title = nullptr;
    // Stops at the first title element.
    std::function<void(xmlNode*)> findTitle = [&](xmlNode* n) {
        for (; n && !title; n = n->next) {
            if (n->type == XML_ELEMENT_NODE && xmlStrcasecmp(n->name, BAD_CAST "title") == 0)
                title = xmlNodeGetContent(n);
            findTitle(n->children);
        }
    };
    findTitle(xmlDocGetRootElement(doc));
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(reinterpret_cast<char*>(title), "Список <\"ключей\"> & сертификатов");
    xmlFree(title);
    xmlFreeDoc(doc);
    // There are three cells because the list has three columns. The 5000-character cell must be
    // neither cut nor wrapped.
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0], "Привет, мир");
    EXPECT_EQ(cells[1], "<&>");
    EXPECT_EQ(cells[2], longText);  // kept whole
}

TEST_F(AlvTest, HtmlExportThroughTheSaveDialog) {
    zrxtest::TempDir dir;
    row("a");
    lv->SetTitle("T");
    // Another export of the same list lies beside the chosen name.
    std::ofstream(dir.file("out.Htm")) << "kept";
    struct Case {
        std::string chosen, written;
    } cases[] = {
        {"out.html", "out.html"},  // saved under the name chosen
        {"report", "report.Htm"},  // no extension: the dialog's default one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        String title;
        {
            HookGuard g([&](TObject* w) {
                auto* d = dynamic_cast<TSaveDialog*>(w);
                if (!d) return int(mrCancel);
                title = d->Title();
                d->SetFileName(dir.file(c.chosen));
                return int(mrOk);
            });
            lv->SaveToHTML("<P>prefix\nsecond line</P>\n", "<P>suffix\r\n</P>\n");
        }
        // The dialog title is "Экспорт в HTML" followed by the list title in quotes.
        EXPECT_EQ(title, "Экспорт в HTML\"T\"");
        const std::string html = readAll(dir.file(c.written));
        ASSERT_FALSE(html.empty());
        // Lone LF in the prefix becomes CRLF, and an existing CRLF in the suffix is not doubled.
        EXPECT_NE(html.find("<P>prefix\r\nsecond line</P>\r\n"), std::string::npos);
        EXPECT_NE(html.find("<P>suffix\r\n</P>\r\n</HTML>"), std::string::npos);
        // CR LF throughout: no line feed alone.
        for (size_t at = html.find('\n'); at != std::string::npos; at = html.find('\n', at + 1))
            EXPECT_EQ('\r', html[at - 1]) << at;
    }
    // The neighbouring export is untouched, so neither save wrote over it.
    EXPECT_EQ("kept", readAll(dir.file("out.Htm")));
    // A file that cannot be written is reported.
    MessageCatcher msgs;
    TModalHook inner = SetModalHook(nullptr);
    // The dialog picks a path inside a missing directory. The failure is reported once, in a
    // message that contains the path.
    SetModalHook([&](TObject* w) {
        if (auto* d = dynamic_cast<TSaveDialog*>(w)) {
            d->SetFileName(dir.file("missing/x.htm"));
            return int(mrOk);
        }
        return inner(w);
    });
    lv->SaveToHTML(nullptr, nullptr);
    SetModalHook(inner);
    ASSERT_EQ(msgs.texts.size(), 1u);
    EXPECT_NE(msgs.texts[0].find("missing/x.htm"), String::npos);
}

}  // namespace
