// Tree nodes deleted one by one, the right click's selection, and the indent.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QImage>
#include <QTreeWidget>

#include "platform/framework/AppStyle.h"
#include "platform/framework/Forms.h"
#include "platform/framework/StdCtrls.h"
#include "platform/framework/QtBridge.h"
#include "platform/framework/QtTestApp.h"
#include "platform/framework/TreeView.h"

namespace {

// Each test gets a fresh 300 by 300 form with the tree filling it. OnChange records every node it
// is passed, so a test can count change notifications and see a null entry when the selection is
// emptied. TearDown frees the form, which owns the tree.
struct TreeView : ::testing::Test {
    TForm* form = nullptr;
    TTreeView* tv = nullptr;
    std::vector<TTreeNode*> changes;
    void SetUp() override {
        ensureQtApp();
        form = CreateComponent<TForm>(Application);
        form->SetBounds(0, 0, 300, 300);
        tv = new TTreeView(form);
        tv->SetParent(form);
        tv->SetBounds(0, 0, 300, 300);
        tv->OnChange = [this](TObject*, TTreeNode* n) { changes.push_back(n); };
    }
    void TearDown() override { form->Free(); }
    // Finds the Qt item whose first-column text equals the node's text, so node texts must be
    // unique. It then sends a press to the viewport, which is where the view takes mouse input.
    // ASSERT_NE only leaves this helper, not the calling test.
    void press(TTreeNode* node, Qt::MouseButton button) {
        auto* w = static_cast<QTreeWidget*>(tv->Handle());
        // A collapsed item has no visible rect, so every level is opened first.
        w->expandAll();
        QTreeWidgetItem* item = nullptr;
        for (QTreeWidgetItemIterator it(w); *it; ++it)
            if ((*it)->text(0).toStdString() == node->Text()) item = *it;
        ASSERT_NE(item, nullptr);
        const QPoint at = w->visualItemRect(item).center();
        // The global position is mapped from the viewport, the same widget the local point belongs
        // to.
        QMouseEvent e(QEvent::MouseButtonPress, at, w->viewport()->mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(w->viewport(), &e);
    }
};

}  // namespace

TEST_F(TreeView, DeletingANodeTakesItsChildrenAndTheSelection) {
    TTreeNode* root = tv->Items()->Add(nullptr, "Корень");
    TTreeNode* branch = tv->Items()->AddChild(root, "Ветка");
    TTreeNode* leaf = tv->Items()->AddChild(branch, "Лист");
    TTreeNode* other = tv->Items()->AddChild(root, "Другой");
    tv->SetSelected(other);
    // Cleared so that the notification from SetSelected above is not counted.
    changes.clear();
    // A node off the selection goes quietly.
    branch->Delete();
    EXPECT_EQ(tv->Items()->Count(), 2);
    EXPECT_EQ(root->Count(), 1);
    EXPECT_EQ(tv->Selected(), other);
    EXPECT_TRUE(changes.empty());
    // The selected node goes: the selection is empty and the tree says so once.
    (void)leaf;
    tv->Items()->Delete(other);
    EXPECT_EQ(tv->Selected(), nullptr);
    // Exactly one notification is expected, and it carries a null node.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], nullptr);
    EXPECT_FALSE(root->HasChildren());
    // A selection made later works on the remaining nodes.
    tv->SetSelected(root);
    EXPECT_EQ(tv->Selected(), root);
    root->Delete();
    EXPECT_EQ(tv->Items()->Count(), 0);
    EXPECT_EQ(tv->Selected(), nullptr);
}

// RightClickSelect starts off. A right press on b leaves a selected until it is turned on. A left
// press selects in either case.
TEST_F(TreeView, RightClickSelectsOnlyWhenAsked) {
    TTreeNode* a = tv->Items()->Add(nullptr, "Первый");
    TTreeNode* b = tv->Items()->Add(nullptr, "Второй");
    // The form is shown so that items have on-screen rects for press to aim at.
    form->Show();
    tv->SetSelected(a);
    EXPECT_FALSE(tv->RightClickSelect());
    press(b, Qt::RightButton);
    EXPECT_EQ(tv->Selected(), a);
    tv->SetRightClickSelect(true);
    press(b, Qt::RightButton);
    EXPECT_EQ(tv->Selected(), b);
    press(a, Qt::LeftButton);
    EXPECT_EQ(tv->Selected(), a);
}

TEST_F(TreeView, IndentMovesEachLevelRight) {
    TTreeNode* root = tv->Items()->Add(nullptr, "Корень");
    TTreeNode* child = tv->Items()->AddChild(root, "Лист");
    form->Show();
    auto* w = static_cast<QTreeWidget*>(tv->Handle());
    w->expandAll();
    // Returns the left edge of the item's rect, or -1 when no item has that text.
    auto left = [w](const char* text) {
        for (QTreeWidgetItemIterator it(w); *it; ++it)
            if ((*it)->text(0).toStdString() == text) return w->visualItemRect(*it).left();
        return -1;
    };
    // The child's left edge minus the root's left edge must equal the indent. Two values are tried
    // so that a default width cannot pass by chance.
    for (int indent : {19, 40}) {
        tv->SetIndent(indent);
        EXPECT_EQ(tv->Indent(), indent);
        EXPECT_EQ(left(child->Text().c_str()) - left(root->Text().c_str()), indent);
    }
    // A negative indent is no indent.
    tv->SetIndent(-5);
    EXPECT_EQ(tv->Indent(), 0);
}

// A selected row of a tree without the focus, which its drawing handler gives
// a colour of its own, takes that colour across the whole row, its indent
// and its expand arrow's place included, in every style.
TEST_F(TreeView, AnUnfocusedSelectionTakesTheHandlersColourAcrossTheRow) {
    constexpr TColor kUnfocused = 0xE8DACC;
    tv->OnAdvancedCustomDrawItem = [this](TObject*, TTreeNode*, TCustomDrawState state, TCustomDrawStage, bool&,
                                          bool&) {
        if (!(state & cdsSelected) || tv->Focused()) return;
        tv->Canvas()->Brush()->SetColor(kUnfocused);
        tv->Canvas()->Font()->SetColor(clBlack);
    };
    tv->SetIndent(19);
    TTreeNode* root = tv->Items()->Add(nullptr, "Личные ключи");
    TTreeNode* branch = tv->Items()->AddChild(root, "Действующие");
    tv->Items()->AddChild(branch, "0A1B2C");
    // The edit is somewhere to move the focus, so the tree can be drawn unfocused.
    auto* other = new TEdit(form);
    other->SetParent(form);
    other->SetBounds(0, 280, 100, 20);
    // The tree is cut to 270 pixels so that the edit at y 280 lies below it.
    tv->SetBounds(0, 0, 300, 270);
    form->Show();
    auto* w = static_cast<QTreeWidget*>(tv->Handle());
    w->expandAll();
    // The style is application-wide, so the one in use is restored at the end.
    const String saved = CurrentAppStyle();
    for (const String& style : AppStyleNames()) {
        ASSERT_TRUE(ApplyAppStyle(style));
        for (TTreeNode* selected : {branch, root}) {
            SCOPED_TRACE(style + ", " + selected->Text());
            tv->SetSelected(selected);
            other->SetFocus();
            // Lets the focus change and the repaint finish before the viewport is grabbed.
            Application->ProcessMessages();
            ASSERT_FALSE(tv->Focused());
            QTreeWidgetItem* item = nullptr;
            for (QTreeWidgetItemIterator it(w); *it; ++it)
                if ((*it)->text(0).toStdString() == selected->Text()) item = *it;
            ASSERT_NE(item, nullptr);
            // visualItemRect covers only the text cell. Its left edge lies right of the indent and
            // the arrow.
            const QRect cell = w->visualItemRect(item);
            const QImage rows = w->viewport()->grab().toImage();
            const QRgb expected = toQColor(kUnfocused).rgb();
            // The row's band left of its text, above and below the arrow.
            int others = 0;
            // Only the rows one pixel inside the top and bottom edges are checked, from x 0 to the
            // cell. This stays clear of the arrow drawn across the middle of the row.
            for (int x = 0; x < cell.left(); ++x)
                for (int y : {cell.top() + 1, cell.bottom() - 1})
                    if (rows.pixel(x, y) != expected) ++others;
            EXPECT_EQ(others, 0);
            EXPECT_EQ(rows.pixel(cell.left() + 2, cell.top() + 1), expected);
            // The arrow of the open branch shows dark on the light colour.
            const QRect arrowStep(cell.left() - 19, cell.top(), 19, cell.height());
            int dark = 0;
            for (int y = arrowStep.top(); y <= arrowStep.bottom(); ++y)
                for (int x = arrowStep.left(); x <= arrowStep.right(); ++x)
                    if (qGray(rows.pixel(x, y)) < 128) ++dark;
            EXPECT_GT(dark, 3);
        }
    }
    ApplyAppStyle(saved);
}
