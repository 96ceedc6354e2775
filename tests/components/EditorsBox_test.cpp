/*
 * Checks the editors box, which turns each sub-entry of an edits entry into a row made of a label
 * and an editor. The fixture registers three flag descriptor lists from XML, builds a form holding
 * the box, and creates an empty root entry; each test adds fields through field() and then passes
 * the root to setEntry. The tests check which editor class each value type gets and how getValues,
 * setValues and the by-name calls carry values between entries and editors. They also cover row
 * layout, creation events, read-only and debug mode, required fields, date labels across styles
 * and history prefixes. TearDown resets the box before freeing the form and deletes the history
 * registry key, so each test starts alike.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "components/CDescriptedFlagsBox.h"
#include "components/CEditorsBox.h"
#include "components/CFileNameEdit.h"
#include "components/CNumberEdit.h"
#include "components/CheckBoxes.h"
#include "components/OidEdit.h"
#include "components/UXDateTime.h"
#include "platform/core/config/FlagDescriptors.h"
#include "platform/core/config/XmlNode.h"
#include "platform/framework/AppStyle.h"
#include "platform/framework/ColorContrast.h"
#include "platform/framework/Forms.h"
#include "platform/framework/TRegistry.h"
#include "platform/runtime/Log.h"

#include "CompoundFixture.h"
#include "support/TextContrast.h"

namespace {

// Every text that catchEvent receives while it is the log output; the test that installs it clears
// it first, since the vector outlives each test.
std::vector<std::string> gEvents;
void catchEvent(int32_t, const char* text) { gEvents.push_back(text); }

// root is the entry the box is given; tests may replace it, and the box's own rows come from its
// sub-entries, never from root itself.
struct EditorsBoxTest : ::testing::Test {
    TForm* form = nullptr;
    TCEditorsBox* box = nullptr;
    std::unique_ptr<TCXEditsEntry> root;
    void SetUp() override {
        EnsureApplication();
        // Descriptor lists are process-wide, so they are cleared here and again in TearDown;
        // without that, each test's three lists would pile onto the previous test's.
        clearFBDescriptors();
        // One list per descriptor type (enum, set, flags); the tags match the field names en, ku
        // and fl used in everyType, and the fl editor is later expected to show this list's two
        // items.
        const char* xml =
            "<flagDescriptors>"
            "<en type='enum'><item caption='Первый' val='0x1'/><item caption='Второй' val='0x2'/></en>"
            "<ku type='set'><item name='digitalSignature' caption='Подпись' val='0x80'/>"
            "<item name='keyAgreement' caption='Согласование' val='0x8'/></ku>"
            "<fl type='flags'><item caption='А' val='0x80'/><item caption='Б' val='0x20'/></fl>"
            "</flagDescriptors>";
        TCXMLNodeParser p(true);
        // 0u means the text parsed; the root node is then detached into r, which frees it when
        // SetUp ends.
        ASSERT_EQ(p.loadText(xml, strlen(xml)), 0u);
        std::unique_ptr<TCXMLNode> r(p.detachRoot());
        // Three lists registered, one per child of the root node.
        ASSERT_EQ(addXMLFBDescriptors(r.get()), 3);
        form = CreateComponent<TForm>(Application);
        form->SetBounds(100, 100, 420, 320);
        box = add<TCEditorsBox>(form, form, "box");
        box->SetBounds(5, 5, 400, 300);
        root = std::make_unique<TCXEditsEntry>("owner", xvtString, "Владелец");
        // Gives root the sub-entry list that field() appends to.
        root->makeSubEntries();
    }
    void TearDown() override {
        // The box is detached from its entry before the form that owns it is freed.
        box->Reset();
        form->Free();
        clearFBDescriptors();
        TRegistry reg;
        // History editors store their values under this key; deleting it keeps one test's history
        // out of the next.
        reg.DeleteKey("software\\zoren\\X509Editors");
    }
    // Makes a sub-entry whose caption equals its name, so rows can be found by that name, and
    // returns it so a test can change its flags or caption.
    TCXEditsEntry* field(const char* name, TCEditsEntryType type, const char* value = "") {
        auto* e = new TCXEditsEntry(name, type, name, value);
        root->addSubEntry(e);
        return e;
    }
    // One field of every value type, in the order of the types.
    void everyType() {
        field("CN", xvtString, "Иванов");
        field("ok", xvtBool, "TRUE");
        field("num", xvtInt, "42");
        field("d", xvtDate, "20240306000000");
        field("dt", xvtDateTime, "20240306153000");
        field("bin", xvtBinary, "/tmp/key.bin");
        field("oid", xvtObject, "1.2.643.3.131");
        field("en", xvtEnum, "0x2");
        field("ku", xvtSet, "");
        // xvtNone is the one type here expected to get no row; the other fourteen fields match the
        // table in EveryTypeGetsItsEditor in order.
        field("none", xvtNone, "x");
        field("t", xvtTime, "093000");
        field("fl", xvtFlags, "0xA0");
        field("bf", xvtBinFile, "file");
        field("aux", xvtAuxiliary, "aux");
        field("simple", xvtSimple, "simple");
    }
};

TEST_F(EditorsBoxTest, EveryTypeGetsItsEditor) {
    everyType();
    box->setEntry(root.get());
    // Expected editor class for each row, in row order; "none" is absent because it gets no row.
    struct {
        const char* name;
        const char* cls;
    } table[] = {{"CN", "TCompoundHistoryEdit"},
                 {"ok", "TCBoolBox"},
                 {"num", "TCNumberEdit"},
                 {"d", "TUXDateTimePicker"},
                 {"dt", "TUXDatetimeEditor"},
                 {"bin", "TCFileNameEdit"},
                 {"oid", "TCOIDEdit"},
                 {"en", "TCDescriptedFlagsBox"},
                 {"ku", "TCDescriptedFlagsBox"},
                 {"t", "TUXDateTimePicker"},
                 {"fl", "TCDescriptedFlagsBox"},
                 {"bf", "TCompoundHistoryEdit"},
                 {"aux", "TCompoundHistoryEdit"},
                 {"simple", "TCompoundHistoryEdit"}};
    // Fourteen rows: fifteen fields minus the none field.
    ASSERT_EQ(box->GetEditorCount(), int(std::size(table)));
    EXPECT_EQ(box->ControlCount(), 2 * box->GetEditorCount());  // xvtNone: no editor, no label
    EXPECT_EQ(box->editorByName("none"), nullptr);
    for (int i = 0; i < box->GetEditorCount(); ++i) {
        // Editor, label and entry of one row share the index i, and the by-name, by-editor and
        // by-entry lookups must all agree with it.
        TCompoundEdit* e = box->GetControls(i);
        EXPECT_EQ(e->ClassName(), table[i].cls) << table[i].name;
        EXPECT_EQ(e->Name(), table[i].name);
        EXPECT_EQ(box->editorByName(table[i].name), e);
        EXPECT_EQ(box->entryOfEditor(e), box->entryAt(i));
        EXPECT_EQ(box->editorOfEntry(box->entryAt(i)), e);
        EXPECT_EQ(box->GetLabel(i)->FocusControl(), e);
    }
    // An index out of range on either side yields null.
    EXPECT_EQ(box->entryAt(-1), nullptr);
    EXPECT_EQ(box->entryAt(99), nullptr);
    auto* cn = dynamic_cast<TCompoundHistoryEdit*>(box->editorByName("cn"));  // names ignore case
    ASSERT_NE(cn, nullptr);
    EXPECT_TRUE(cn->SaveHistory());
    // History settings of the CN editor: at most 40 remembered values, 5 rows in the drop-down,
    // loaded when the editor gains focus.
    EXPECT_EQ(cn->MaxHistCount(), 40);
    EXPECT_EQ(cn->RowsVisible(), 5);
    EXPECT_TRUE(cn->LoadOnFocus());
    // The history key ends with the field name, and the value name is the field name.
    EXPECT_EQ(cn->RegInfo()->Key(), "software\\zoren\\X509Editors\\CN");
    EXPECT_EQ(cn->RegInfo()->ValueName(), "CN");
    // The enum list allows a single choice. The set box converts its checked bits into its own
    // text form, which is why the round-trip test reads ku's text from the editor; the flags box
    // returns the hex number.
    EXPECT_EQ(static_cast<TCDescriptedFlagsBox*>(box->editorByName("en"))->ListType(), clsSingleSelection);
    EXPECT_TRUE(static_cast<TCDescriptedFlagsBox*>(box->editorByName("ku"))->ConvertValue());
    EXPECT_FALSE(static_cast<TCDescriptedFlagsBox*>(box->editorByName("fl"))->ConvertValue());
    EXPECT_EQ(static_cast<TCDescriptedFlagsBox*>(box->editorByName("fl"))->Items()->Count(), 2);
    auto* d = static_cast<TUXDateTimePicker*>(box->editorByName("d"));
    // An empty date shows grayed; LabelClickTogglesDateAndRequiredFields relies on this.
    EXPECT_TRUE(d->AutoGrayed());
    // xvtTime uses the same picker class as xvtDate; only its kind tells them apart.
    EXPECT_EQ(static_cast<TUXDateTimePicker*>(box->editorByName("t"))->GetKind(), dtkTime);

    // A name with '\' makes no nested key; an empty name keeps no history.
    EXPECT_EQ(editorHistoryKey("ext\\usage"), "software\\zoren\\X509Editors\\ext_usage");
    // createCEditor works without a box; here it is called with an empty name.
    auto* plain = dynamic_cast<TCompoundHistoryEdit*>(createCEditor(form, xvtString, ""));
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->SaveHistory());
    EXPECT_EQ(createCEditor(form, xvtNone, "n"), nullptr);
    // A value outside the type enumeration gets no editor, just like xvtNone.
    EXPECT_EQ(createCEditor(form, TCEditsEntryType(-1), "n"), nullptr);

    // A picture of the box for a look, when asked for.
    if (const char* dir = std::getenv("ZRX_TEST_SNAPSHOTS")) {
        // The form must be shown and messages processed before the grab, so the box has been
        // painted.
        form->Show();
        Application->ProcessMessages();
        std::filesystem::create_directories(dir);
        box->Handle()->grab().save(QString::fromStdString((std::filesystem::path(dir) / "editors-box.png").string()));
    }
}

// Values stored in the entries must come back unchanged through every editor, both at the first
// fill and after the entries change.
TEST_F(EditorsBoxTest, ValuesRoundTripThroughEveryEditor) {
    everyType();
    box->setEntry(root.get());
    // The set box speaks its own text form: take it from the editor.
    auto* ku = static_cast<TCDescriptedFlagsBox*>(box->editorByName("ku"));
    // 0x88 checks both set items, 0x80 and 0x8; getValues must store exactly the text the editor
    // reports for that.
    ku->SetChecked(0x88);
    String kuText = ku->getTextValue();
    ASSERT_FALSE(kuText.empty());
    // getValues writes each editor's value into its entry and returns true when every row was
    // read.
    ASSERT_TRUE(box->getValues());
    TCXEditsList* list = root->getSubEntries();
    struct {
        const char* name;
        const char* value;
    } want[] = {{"CN", "Иванов"},
                {"ok", "TRUE"},
                {"num", "42"},
                {"d", "20240306000000"},
                {"dt", "20240306153000"},
                {"bin", "/tmp/key.bin"},
                {"oid", "1.2.643.3.131"},
                {"en", "0x2"},
                {"t", "093000"},
                {"fl", "0xA0"},
                {"bf", "file"},
                {"aux", "aux"},
                {"simple", "simple"}};
    // Each field other than ku comes back in the same text form it was given.
    for (auto& w : want) EXPECT_EQ(list->findByName(w.name)->getValue().str(), w.value) << w.name;
    EXPECT_EQ(list->findByName("ku")->getValue().str(), kuText);
    EXPECT_EQ(list->findByName("none")->getValue().str(), "x");  // no row: untouched

    // New values in the entries reach the editors and come back unchanged.
    struct {
        const char* name;
        const char* value;
    } next[] = {{"CN", "Петров"},         {"ok", "FALSE"}, {"num", "-7"},   {"d", "20410101000000"},
                {"dt", "20410101235958"}, {"en", "0x1"},   {"t", "003000"}, {"fl", "0x20"}};
    for (auto& n : next) list->findByName(n.name)->setValue(n.value);
    // An empty set value clears every check, as the check of ku after the refill shows.
    list->findByName("ku")->setValue("");
    box->setEntry(root.get());  // the same entry: the editors are refilled
    // Reusing the ku pointer is valid only because setEntry with the same entry keeps the editors
    // and refills them instead of rebuilding.
    EXPECT_EQ(ku->GetChecked(), 0u);
    ASSERT_TRUE(box->getValues());
    for (auto& n : next) EXPECT_EQ(list->findByName(n.name)->getValue().str(), n.value) << n.name;

    String v;
    // By-name access reads straight from the editor of that row.
    EXPECT_TRUE(box->getValue("num", v));
    EXPECT_EQ(v, "-7");
    // setValue returns what the row's editor answers; for num, 12 is accepted.
    EXPECT_TRUE(box->setValue("num", "12"));
    EXPECT_FALSE(box->setValue("d", "20241301000000"));  // the editor's answer
    // A field without a row can be neither set nor read by name.
    EXPECT_FALSE(box->setValue("none", "1"));
    EXPECT_FALSE(box->getValue("none", v));
}

// Lays out 3 rows (no scroll bar) and 30 rows (scroll bar), with a date on every third row and a
// long caption on row 1. Labels sit at left 2. Editors start right of the widest label, end 2
// pixels short of the client edge, and are anchored right.
TEST_F(EditorsBoxTest, RowGeometryWithAndWithoutScrollBar) {
    for (int rows : {3, 30}) {
        // A fresh root for each round, so the second round's rows do not add to the first round's.
        root = std::make_unique<TCXEditsEntry>("owner", xvtString, "Владелец");
        root->makeSubEntries();
        for (int i = 0; i < rows; ++i) {
            String name = "f" + std::to_string(i);
            // i % 3 == 1 makes rows 1, 4, 7 and so on dates, so rows with different editor heights
            // are mixed.
            auto* e = field(name.c_str(), i % 3 == 1 ? xvtDate : xvtString);
            if (i == 1) e->setCaption("Очень длинная подпись поля, которая не помещается в одну строку");
        }
        box->setEntry(root.get());
        // Thirty rows overflow the 300-pixel-high box; three do not.
        EXPECT_EQ(box->VertScrollBarVisible(), rows == 30);
        int widest = 0;
        for (int i = 0; i < rows; ++i) widest = std::max(widest, box->GetLabel(i)->Width());
        for (int i = 0; i < rows; ++i) {
            TCompoundEdit* e = box->GetControls(i);
            TLabel* l = box->GetLabel(i);
            // Expected row top: 2 for the first row, otherwise 5 pixels below the bottom of the
            // editor above. For example, an editor at top 2 with height 21 puts the next row at
            // 28.
            int top = i == 0 ? 2 : box->GetControls(i - 1)->Top() + box->GetControls(i - 1)->Height() + 5;
            // Each label sits 2 pixels lower than its row's top.
            EXPECT_EQ(l->Top(), top + 2) << rows << " " << i;
            if (i == 1) {
                // The long caption wraps: the editor's bottom meets the label's.
                EXPECT_GT(l->Height(), e->Height());
                EXPECT_EQ(e->Top() + e->Height(), l->Top() + l->Height() - 1);
            } else {
                EXPECT_EQ(e->Top(), top) << rows << " " << i;
            }
            EXPECT_EQ(l->Left(), 2);
            // The gap after the widest label is at least 4 pixels, so every editor starts clear of
            // every label.
            EXPECT_GE(e->Left(), widest + 4);
            EXPECT_EQ(e->Left() + e->Width(), box->ClientWidth() - 2) << rows;
            EXPECT_TRUE(e->Anchors() & akSet(akRight));
        }
        if (const char* dir = std::getenv("ZRX_TEST_SNAPSHOTS")) {
            form->Show();
            Application->ProcessMessages();
            std::filesystem::create_directories(dir);
            String file = "editors-box-" + std::to_string(rows) + ".png";
            box->Handle()->grab().save(QString::fromStdString((std::filesystem::path(dir) / file).string()));
        }
        // The box is detached here, before the next round's make_unique frees the root it was
        // shown.
        box->setEntry(nullptr);
    }
}

// OnBeforeCreateEditor runs before an editor exists and can stop a row (num), change its caption
// (CN) or change its type (aux). OnCreateEditor sees the made editor and drops it by returning
// false, here the file-name editor of bin.
TEST_F(EditorsBoxTest, CreationEventsMayVetoOrChangeRows) {
    everyType();
    box->OnBeforeCreateEditor = [](TObject*, TCEditsEntryType& type, String& name, String& caption, String&) {
        if (name == "num") return false;
        if (name == "CN") caption = "Фамилия";
        if (name == "aux") type = xvtInt;
        return true;
    };
    std::vector<String> created;
    // Called only for editors actually made, so num, stopped beforehand, never reaches it.
    box->OnCreateEditor = [&](TObject*, TCompoundEdit* e, TCEditsEntryType, String name, String&, String&) {
        created.push_back(name);
        return !dynamic_cast<TCFileNameEdit*>(e);
    };
    box->setEntry(root.get());
    EXPECT_EQ(box->editorByName("num"), nullptr);
    EXPECT_EQ(box->editorByName("bin"), nullptr);
    EXPECT_EQ(box->ControlCount(), 2 * box->GetEditorCount());  // the vetoed editor is gone
    // Fifteen fields minus none, num and bin leave twelve rows.
    EXPECT_EQ(box->GetEditorCount(), 12);
    // Thirteen calls: every field except none and num, bin included even though it was then
    // dropped.
    EXPECT_EQ(created.size(), 13u);
    // The label shows the caption followed by a colon.
    EXPECT_EQ(box->GetLabel(0)->Caption(), "Фамилия:");
    // aux was switched to an int field, so it gets the number editor.
    EXPECT_EQ(box->editorByName("aux")->ClassName(), "TCNumberEdit");
    // Rows that exist are read back; the absent ones are left as they were.
    EXPECT_TRUE(box->getValues());
    // num has no row, so getValues leaves its entry at 42.
    EXPECT_EQ(root->getSubEntries()->findByName("num")->getValue().str(), "42");
}

// A set entry with its own bool sub-entry, given straight to the box, is edited as one flags-box
// row rather than one row per sub-entry.
TEST_F(EditorsBoxTest, CompoundSetEntryIsEditedInOneRow) {
    auto* ku = new TCXEditsEntry("ku", xvtSet, "Использование ключа", "");
    ku->addSubEntry(new TCXEditsEntry("digitalSignature", xvtBool, nullptr, "FALSE"));
    box->setEntry(ku);
    ASSERT_EQ(box->GetEditorCount(), 1);
    auto* fb = static_cast<TCDescriptedFlagsBox*>(box->GetControls(0));
    // 0x80 is the digitalSignature item in the ku descriptor list.
    fb->SetChecked(0x80);
    String text = fb->getTextValue();
    EXPECT_TRUE(box->getValues());
    EXPECT_EQ(ku->getValue().str(), text);
    // After the box is cleared, setValues refills it from the entry and brings back 0x80.
    fb->SetChecked(0);
    box->setValues();
    EXPECT_EQ(fb->GetChecked(), 0x80u);
    // The box lets go of ku before ku is deleted, since the fixture does not own ku.
    box->Reset();
    delete ku;
}

// Rows follow their entry's enabled flag. Read-only disables all rows, and turning it off
// re-enables only rows whose entries are enabled.
TEST_F(EditorsBoxTest, ReadOnlyAndDebugModeEnabling) {
    field("a", xvtString, "1");
    field("b", xvtInt, "2")->setEnabled(false);
    box->setEntry(root.get());
    EXPECT_TRUE(box->GetControls(0)->Enabled());
    EXPECT_FALSE(box->GetControls(1)->Enabled());
    box->SetReadOnly(true);
    EXPECT_FALSE(box->GetControls(0)->Enabled());
    EXPECT_FALSE(box->GetControls(1)->Enabled());
    box->SetReadOnly(false);
    EXPECT_TRUE(box->GetControls(0)->Enabled());
    EXPECT_FALSE(box->GetControls(1)->Enabled());
    // Read-only from the start: new rows come disabled.
    box->SetReadOnly(true);
    // Setting the entry again builds new rows, which take the read-only state then in force.
    box->setEntry(nullptr);
    box->setEntry(root.get());
    EXPECT_FALSE(box->GetControls(0)->Enabled());
    box->SetReadOnly(false);
    box->setEntry(nullptr);
    // Debug mode enables even the editor of a disabled entry, while its label stays disabled.
    box->SetDebugMode(true);
    box->setEntry(root.get());
    EXPECT_TRUE(box->GetControls(1)->Enabled());
    EXPECT_FALSE(box->GetLabel(1)->Enabled());
}

// When reading one field throws during getValues, the failure is logged with the field name, row
// count and index, and the other rows are still written back.
TEST_F(EditorsBoxTest, ThrowingFieldIsLoggedAndTheOthersRead) {
    field("a", xvtString, "1");
    field("num", xvtInt, "2");
    field("c", xvtString, "3");
    box->setEntry(root.get());
    box->editorByName("a")->SetText("11");
    box->editorByName("c")->SetText("33");
    // Throws only for num; returning true for the other editors lets their values through.
    box->OnGetEditorValue = [](TObject*, TCompoundEdit* e, String&) -> bool {
        if (e->Name() == "num") throw Exception("broken");
        return true;
    };
    gEvents.clear();
    // The log output is swapped for catchEvent only around getValues and restored right after, so
    // later code logs as before.
    TCSLogOutFunc old = csSetLogOutFunc(catchEvent);
    EXPECT_FALSE(box->getValues());
    csSetLogOutFunc(old);
    ASSERT_EQ(gEvents.size(), 1u);
    // index = 1 because num is the second of three rows.
    EXPECT_EQ(gEvents[0], "Ошибка получения значения поля 'num', listCount = 3, index = 1");
    EXPECT_EQ(root->getSubEntries()->findByName("a")->getValue().str(), "11");
    EXPECT_EQ(root->getSubEntries()->findByName("c")->getValue().str(), "33");

    // Moving to another entry reports the failed write-back.
    TCXEditsEntry other("other", xvtString, "Другое");
    other.makeSubEntries();
    // setEntryEx with true writes the current entry back before switching; the num failure makes
    // it return false.
    EXPECT_FALSE(box->setEntryEx(&other, true));
    box->OnGetEditorValue = nullptr;
    // With the handler removed, the write-back succeeds and the box moves back to root.
    EXPECT_TRUE(box->setEntryEx(root.get(), true));
    box->Reset();
    EXPECT_TRUE(box->getValues());  // no entry
}

// A field that may not be empty is reported by haseNotFilled until it has a value. Clicking the
// label of an empty date switches the picker between grayed and set.
TEST_F(EditorsBoxTest, LabelClickTogglesDateAndRequiredFields) {
    auto* name = field("CN", xvtString, "");
    name->setCanEmpty(false);
    name->setLongName("Общее имя");
    field("d", xvtDate, "");
    box->setEntry(root.get());
    // The label shows the long name plus a colon instead of the caption.
    EXPECT_EQ(box->GetLabel(0)->Caption(), String(name->longName_nf().str()) + ":");
    EXPECT_EQ(box->haseNotFilled(), box->GetControls(0));
    box->setValue("CN", "Иванов");
    EXPECT_EQ(box->haseNotFilled(), nullptr);

    auto* d = static_cast<TUXDateTimePicker*>(box->GetControls(1));
    TLabel* l = box->GetLabel(1);
    EXPECT_TRUE(d->Grayed());  // an empty date starts grayed
    // The label of a grayed date is grey 0x808080; it turns clBtnText once the date is set.
    EXPECT_EQ(l->Font()->Color(), TColor(0x808080));
    l->Click();
    EXPECT_FALSE(d->Grayed());
    EXPECT_EQ(l->Font()->Color(), clBtnText);
    // The click fills the picker with a value, so its text is no longer empty.
    EXPECT_FALSE(d->getTextValue().empty());
    l->Click();
    EXPECT_TRUE(d->Grayed());
    EXPECT_TRUE(box->getValues());
    // Grayed again, the date is stored as empty text.
    EXPECT_EQ(root->getSubEntries()->findByName("d")->getValue().str(), "");
}

// The grey label of a date without a value reads on the box in every style
// and still stands apart from the labels of ordinary values.
TEST_F(EditorsBoxTest, NoValueLabelsReadInEveryStyle) {
    // Puts back the style that was in force before the test when the scope ends, even if an ASSERT
    // stops the test early.
    struct StyleBack {
        String saved = CurrentAppStyle();
        ~StyleBack() { ApplyAppStyle(saved); }
    } styleBack;
    field("CN", xvtString, "Иванов");
    field("d", xvtDate, "");
    box->setEntry(root.get());
    form->Show();
    TLabel* grey = box->GetLabel(1);
    ASSERT_TRUE(static_cast<TUXDateTimePicker*>(box->GetControls(1))->Grayed());
    // The style changes under the open box: the label follows it.
    for (const String& style : AppStyleNames()) {
        SCOPED_TRACE(style);
        ASSERT_TRUE(ApplyAppStyle(style));
        // Lets the style change reach the label before it is grabbed.
        Application->ProcessMessages();
        const QImage drawn = grey->Handle()->grab().toImage();
        // The text of the grabbed label must reach the kTextContrast ratio against its own
        // background.
        EXPECT_GE(zrxtest::textContrast(drawn, drawn.rect()), kTextContrast);
        // The grey label's shown colour must also differ from an ordinary label's by a contrast
        // ratio of at least 1.3.
        EXPECT_GE(ColorContrast(grey->ShownFontColor(), box->GetLabel(0)->ShownFontColor()), 1.3);
        // The assigned font colour stays the same grey in every style.
        EXPECT_EQ(grey->Font()->Color(), TColor(0x808080));
    }
}

// A history prefix joins the field name with an underscore to form the value name; option flag 1
// on the entry turns history off for that editor.
TEST_F(EditorsBoxTest, HistoryPrefixMovesTheHistory) {
    auto* e = field("CN", xvtString, "");
    box->SetHistoryPrefix("req");
    box->setEntry(root.get());
    auto* h = static_cast<TCompoundHistoryEdit*>(box->GetControls(0));
    EXPECT_EQ(h->RegInfo()->ValueName(), "req_CN");
    // Detaching and setting again builds the editor anew, so the changed option flags take effect.
    box->setEntry(nullptr);
    e->setOptionFlags(1);
    box->setEntry(root.get());
    EXPECT_FALSE(static_cast<TCompoundHistoryEdit*>(box->GetControls(0))->SaveHistory());
}

}  // namespace
