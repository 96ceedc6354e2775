// A small document built by hand from every kind of node: it holds together
// (owners, back references, ids), lays out and draws without failing,
// answers hit tests, survives a print copy, and lets go of everything it
// owns (the sanitizer build checks the last part).
#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "html/layout/Document.h"
#include "html/layout/Sections.h"
#include "html/layout/SizeableObjs.h"
#include "html/layout/SpecialBlocks.h"
#include "html/layout/TableBlocks.h"
#include "html/layout/Tables.h"
#include "platform/framework/Graphics.h"
#include "platform/framework/RecordingDC.h"

namespace {

using namespace modeltest;

// Adds nothing to RecordingScreenTest; each test below builds its own TinyTree, so no tree is
// shared between tests.
class ModelSkeletonTest : public RecordingScreenTest {};

// body > [p#intro.note "text" with an image] [hr] [table block > table > one row, one cell]
struct TinyTree {
    // The document owns every node built below; the other fields are non-owning pointers into its
    // tree, so they dangle once doc is reset, as PrintCopyOutlivesItsSource does on purpose.
    std::unique_ptr<ThtDocument> doc = std::make_unique<ThtDocument>(nullptr, nullptr);
    TBodyBlock* body = nullptr;
    TBlock* para = nullptr;
    TSection* text = nullptr;
    TImageObj* image = nullptr;
    THRBlock* rule = nullptr;
    TTableBlock* tableBlock = nullptr;
    THtmlTable* table = nullptr;

    // Each node is built with its parent's cell as owner and then handed to that cell, or to the
    // document, as a unique_ptr; the second argument of those Add calls rises 0, 9, 20, 30 in the
    // order the nodes come in the body.
    TinyTree() {
        auto bodyProps = props(BodySy, u"body");
        // Made with new so that a typed pointer can be kept after ownership passes to the document
        // on the next line.
        body = new TBodyBlock(doc.get(), nullptr, bodyProps.get());
        doc->Add(std::unique_ptr<TSectionBase>(body), 0);

        auto pProps = props(PSy, u"p", u"note", u"intro");
        para = new TBlock(&body->MyCell, nullptr, pProps.get());
        body->MyCell.Add(std::unique_ptr<TSectionBase>(para), 0);
        // The section shares the paragraph's property set, which is why HandMadeTreeHoldsTogether
        // sees it report PSy and the tag class "p.note#intro".
        auto section = std::make_unique<TSection>(&para->MyCell, nullptr, pProps.get(), nullptr, true);
        text = section.get();
        for (char16_t c : std::u16string(u"Hello")) text->AddChar(c, 3);
        // Images.Add takes ownership and returns the base pointer, which is cast back to keep a
        // typed handle.
        image = static_cast<TImageObj*>(text->Images.Add(std::make_unique<TImageObj>(&para->MyCell, u"a.png")));
        // AddSection takes the owning pointer by reference, so the section is passed through a
        // named unique_ptr of its own; text keeps only the raw pointer.
        std::unique_ptr<TSection> open(section.release());
        para->MyCell.AddSection(open, 9);

        auto hrProps = props(HRSy, u"hr");
        rule = new THRBlock(&body->MyCell, nullptr, hrProps.get());
        auto line = std::make_unique<THorzLine>(&rule->MyCell, nullptr, hrProps.get());
        // MyHRule is only a view of the line that the rule's cell owns; the print copy test checks
        // that the copy points at its own line.
        rule->MyHRule = line.get();
        rule->MyCell.Add(std::move(line), 20);
        body->MyCell.Add(std::unique_ptr<TSectionBase>(rule), 20);

        auto tProps = props(TableSy, u"table");
        // The table is owned by the table block's cell, while the block also gets the raw pointer
        // through its constructor.
        auto tableOwned = std::make_unique<THtmlTable>(&body->MyCell, nullptr, tProps.get());
        table = tableOwned.get();
        tableBlock = new TTableBlock(&body->MyCell, nullptr, tProps.get(), table, 1);
        tableBlock->MyCell.Add(std::move(tableOwned), 30);
        // The row and its single cell go in as raw pointers, and the table's Rows list takes them.
        auto row = std::make_unique<TCellList>(nullptr, tProps.get());
        auto tdProps = props(TDSy, u"td");
        row->Add(new TCellObj(tableBlock, aMiddle, nullptr, tdProps.get()));
        table->Rows.Add(row.release());
        body->MyCell.Add(std::unique_ptr<TSectionBase>(tableBlock), 30);
    }
};

// Checks back references from each level up to the document, and that the id names the block
// rather than its text.
TEST_F(ModelSkeletonTest, HandMadeTreeHoldsTogether) {
    TinyTree t;
    ThtDocument* doc = t.doc.get();
    // Only the body was added to the document itself; every other node hangs below it.
    ASSERT_EQ(doc->Count(), 1);
    EXPECT_EQ(doc->Document(), doc);
    EXPECT_EQ(t.body->Document(), doc);
    EXPECT_EQ(t.body->MyCell.OwnerBlock(), t.body);
    EXPECT_EQ(t.para->OwnerBlock(), t.body);
    EXPECT_EQ(t.text->OwnerCell(), &t.para->MyCell);
    EXPECT_EQ(t.text->OwnerBlock(), t.para);
    EXPECT_EQ(t.text->Document(), doc);
    EXPECT_EQ(t.text->Symbol(), PSy);
    // Symbol name, class and id joined as shown, all from the property set given to the paragraph.
    EXPECT_EQ(t.text->TagClass(), u"p.note#intro");
    EXPECT_EQ(t.table->GetOuterDisplay(), pdTable);
    ASSERT_EQ(t.table->Rows.Count(), 1);
    ASSERT_NE(t.table->Rows.GetItem(0)->GetCellObj(0)->Cell(), nullptr);
    EXPECT_EQ(t.table->Rows.GetItem(0)->GetCellObj(0)->Cell()->OwnerBlock(), t.tableBlock);
    EXPECT_EQ(t.text->Fonts.Count(), 1);  // every section starts with a run at 0
    EXPECT_EQ(t.text->Fonts.GetFont(0)->Pos, 0);

    // The block and its text both carry the id; it names the block.
    const int i = doc->IDNameList->IndexOf(u"intro");
    ASSERT_GE(i, 0);
    // The object stored with the id is the paragraph block, not the section made from the same
    // properties.
    EXPECT_EQ(doc->IDNameList->GetObject(i), t.para);
}

TEST_F(ModelSkeletonTest, LaysOutDrawsAndHitTestsWithoutFailing) {
    TinyTree t;
    TRecordingDC dc(800, 600);
    TCanvas canvas;
    canvas.SetDevice(&dc);
    int32_t scrollWidth = -1, curs = 0;
    // One layout pass at width 800 and height 600; CycleNumber counts the passes, so it reads 1
    // here.
    const int32_t height = t.doc->DoLogic(&canvas, 0, 800, 600, 0, scrollWidth, curs);
    EXPECT_GE(height, 0);
    EXPECT_EQ(t.doc->CycleNumber, 1);
    EXPECT_GE(t.doc->Draw(&canvas, Rect(0, 0, 800, 600), 800, 0, 0, 0, 0), 0);

    std::unique_ptr<TUrlTarget> target;
    TFormControlObjBase* control = nullptr;
    // Pre-filled so that the checks below show GetURL clears the title when the point hits no
    // link.
    std::u16string title = u"stale";
    EXPECT_EQ(t.doc->GetURL(&canvas, 10, 10, target, control, &title), 0);
    EXPECT_EQ(target, nullptr);
    EXPECT_TRUE(title.empty());
    // Detaches the device so the canvas keeps no pointer to dc when both go out of scope.
    canvas.SetDevice(nullptr);
}

TEST_F(ModelSkeletonTest, PrintCopyOutlivesItsSource) {
    TinyTree t;
    std::unique_ptr<ThtDocument> copy = ThtDocument::CreateCopy(*t.doc);
    EXPECT_TRUE(copy->IsCopy);
    // The copy has no id or link lists of its own and shares the source's InlineList pointer.
    EXPECT_EQ(copy->IDNameList, nullptr);
    EXPECT_EQ(copy->LinkList, nullptr);
    EXPECT_EQ(copy->InlineList, t.doc->InlineList);
    ASSERT_EQ(copy->Count(), 1);

    auto* body = dynamic_cast<TBodyBlock*>(copy->GetItem(0));
    ASSERT_NE(body, nullptr);
    // The body's three children keep their order: paragraph, rule, table block.
    ASSERT_EQ(body->MyCell.Count(), 3);
    auto* para = dynamic_cast<TBlock*>(body->MyCell.GetItem(0));
    ASSERT_NE(para, nullptr);
    auto* text = dynamic_cast<TSection*>(para->MyCell.GetItem(0));
    ASSERT_NE(text, nullptr);
    // A new section object that carries the same text as the source's.
    EXPECT_NE(text, t.text);
    EXPECT_EQ(text->Document(), copy.get());
    EXPECT_TRUE(text->IsCopy());
    EXPECT_EQ(text->BuffS, t.text->BuffS);
    EXPECT_EQ(text->BuffS.substr(0, 5), u"Hello");
    ASSERT_EQ(text->Images.Count(), 1);
    EXPECT_EQ(static_cast<TImageObj*>(text->Images.Items(0))->Source(), u"a.png");
    auto* rule = dynamic_cast<THRBlock*>(body->MyCell.GetItem(1));
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->MyHRule, rule->MyCell.GetItem(0));
    auto* tableBlock = dynamic_cast<TTableBlock*>(body->MyCell.GetItem(2));
    ASSERT_NE(tableBlock, nullptr);
    ASSERT_NE(tableBlock->Table, nullptr);
    EXPECT_EQ(tableBlock->Table->Rows.Count(), 1);

    // The source goes first (a print job may outlive the page); the copy's
    // nodes keep their own attributes and properties.
    t.doc.reset();
    // These reads and the layout below can use only the copy's own data, since the source tree is
    // already freed.
    EXPECT_EQ(text->Symbol(), PSy);
    ASSERT_NE(text->Properties(), nullptr);
    EXPECT_EQ(text->Properties()->PropClass, u"note");
    TRecordingDC dc(800, 600);
    TCanvas canvas;
    canvas.SetDevice(&dc);
    int32_t scrollWidth = 0, curs = 0;
    copy->DoLogic(&canvas, 0, 800, 600, 0, scrollWidth, curs);
    copy->Draw(&canvas, Rect(0, 0, 800, 600), 800, 0, 0, 0, 0);
    canvas.SetDevice(nullptr);
}

TEST_F(ModelSkeletonTest, ClearEmptiesTheDocumentForTheNextLoad) {
    TinyTree t;
    // An extra entry, so Clear has something in IDNameList beyond the paragraph's id to remove.
    t.doc->AddChPosObjectToIDNameList(u"ANCHOR", 4);
    t.doc->Clear();
    EXPECT_EQ(t.doc->Count(), 0);
    EXPECT_EQ(t.doc->IDNameList->Count(), 0);
    TinyTree again;  // a fresh tree builds into a fresh document as before
    EXPECT_EQ(again.doc->Count(), 1);
}

}  // namespace
