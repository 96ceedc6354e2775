/*
 * Tests the certificate chain window and the tables behind it: how usage flags pick a row's type
 * text, picture and colours, how the signer walk ends, and how the window behaves when viewing or
 * editing a chain. Window tests run their checks inside `onChain` while the window is modal,
 * through the hook that `Answers` installs. The same hook answers every other window the program
 * opens: message boxes, file and print dialogs, and certificate views. The fixture builds a Root,
 * Inter and Leaf hierarchy whose certificates each test adds to its chains. Tests that switch the
 * application style restore the saved one at the end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "views/CertFixture.h"
#include "views/ViewFixtures.h"
#include "views/CertChainViewForm.h"
#include "dialogs/MessageView.h"
#include "components/CAdvancedListView.h"
#include "components/ResImageList.h"
#include "platform/framework/Graphics.h"
#include "platform/framework/MsgCtrls.h"
#include "platform/runtime/ResultCodes.h"
#include "platform/runtime/TCStringList.h"
#include "views/VZrX509BaseForm.h"

// Qt last (pictures).
#include "platform/framework/AppStyle.h"
#include "support/ProgramLanguage.h"
#include "support/ToolBarPictures.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QTreeView>

#include "support/PrintedPage.h"
#include "support/TextContrast.h"

namespace {

// The print form ends with the time it was made; two forms made a second
// apart are the same form.
std::u16string withoutMakingTime(std::u16string html) {
    // rfind takes the last such paragraph, and erase drops it and everything after it; when there
    // is none, the text comes back unchanged.
    const size_t at = html.rfind(u"<p align=\"right\"><small>");
    if (at != std::u16string::npos) html.erase(at);
    return html;
}

using zrxtest::CertMaker;

// Answers the program's windows: the chain window goes to `onChain`, message
// windows are recorded and closed, file and print dialogs get `fileName` and
// `printRange`.
struct Answers {
    // Gets the chain window while it is modal; its return value becomes the modal result. When it
    // is unset, the window is cancelled.
    std::function<int(TChainViewForm*)> onChain;
    std::vector<std::string> messages;
    std::vector<std::string> files;  // handed out in order; none left: cancel
    // Copied into every print dialog the hook answers; all pages unless a test changes these.
    TPrintRange printRange = prAllPages;
    int fromPage = 0, toPage = 0;
    // Counts the certificate views the program opened, each answered with OK.
    int confirmViews = 0;

    void install() {
        // The hook keeps `this`, so a test may replace `onChain` or `files` after install and the
        // next window sees the new value. The first matching type wins; any other window is
        // cancelled.
        SetModalHook([this](TObject* w) -> int {
            // The text is recorded and the box answered OK, so the program carries on as if the
            // user had pressed it.
            if (auto* m = dynamic_cast<TMessageViewForm*>(w)) {
                messages.push_back(m->message());
                return mrOk;
            }
            if (auto* d = dynamic_cast<TOpenDialog*>(w)) {
                // An empty queue answers like a user dismissing the dialog.
                if (files.empty()) return mrCancel;
                d->SetFileName(files.front());
                files.erase(files.begin());
                return mrOk;
            }
            if (auto* p = dynamic_cast<TPrintDialog*>(w)) {
                p->PrintRange = printRange;
                p->FromPage = fromPage;
                p->ToPage = toPage;
                return mrOk;
            }
            if (dynamic_cast<TCViewZrX509BaseForm*>(w)) {
                ++confirmViews;
                return mrOk;
            }
            if (auto* f = dynamic_cast<TChainViewForm*>(w)) return onChain ? onChain(f) : mrCancel;
            return mrCancel;
        });
    }
    // Clears the hook so that no later window calls into an `Answers` that is gone.
    ~Answers() { SetModalHook(nullptr); }
};

// Converts UTF-8 to UTF-16; `i` moves only through decode. A code point above the BMP becomes a
// surrogate pair: U+1F600 less 0x10000 is 0xF600, giving 0xD800+0x3D = 0xD83D and 0xDC00+0x200 =
// 0xDE00.
std::u16string utf16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        char32_t cp = zrx_utf8::decode(s, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

// Each test gets an application and a fresh three-level hierarchy; a failed build stops the test
// in SetUp.
class ChainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        ASSERT_TRUE(certs.threeLevels());
    }
    // Certificates go in as Leaf, Inter, Root, so at(0) is Leaf and at(2) is Root. EXPECT is used
    // because gtest's ASSERT cannot return from a function that returns a value.
    TCXCertsChain threeLevelChain() {
        TCXCertsChain chain;
        for (const char* n : {"Leaf", "Inter", "Root"}) EXPECT_TRUE(certs.add(chain, n));
        return chain;
    }
    // Hidden buttons are left out and each separator shows as "|", so the expected lists check
    // both order and grouping.
    static std::vector<std::string> visibleToolButtons(TChainViewForm* f) {
        std::vector<std::string> out;
        for (int i = 0; i < f->tlb1->ButtonCount(); ++i) {
            TToolButton* b = f->tlb1->Buttons(i);
            if (b->Visible()) out.push_back(b->Style() == tbsSeparator ? "|" : b->Caption());
        }
        return out;
    }
    CertMaker certs;
};

}  // namespace

// Each case pairs flags with type text and picture; -1 means no picture. The cases show CA winning
// over the other flags, OCSP over TSP and CMP, and the picture following signature and key
// agreement.
TEST(ChainTables, TypeTextAndPictureFollowTheUsageFlags) {
    struct Case {
        uint32_t flags;
        const char* type;
        int image;
    } cases[] = {
        {0, "-", -1},
        {zfCA | zfStart, "CA", 10},
        {zfCA | zfSignature, "CA", 7},
        {zfOCSP | zfSignature, "OCSP", -1},
        {zfTimeStamping, "TSP", -1},
        {zfCMP | zfKeyAgreement, "CMP", 8},
        {zfVpnServer, "VPN Server", -1},
        {zfVpnClient, "VPN Client", -1},
        {zfTlsClient | zfSignature, "VPN Client", 0},
        {zfEmail, "-", 0},
        {zfKeyAgreement | zfSignature, "-", 8},
        {zfSignature, "-", 9},
        {zfOCSP | zfTimeStamping | zfCMP, "OCSP", -1},
    };
    // Every picture a row asks for is drawn in the window's page strip.
    TResImageList pages(nullptr);
    // Each non-negative index must be a drawn picture in this strip, so an index past its end
    // fails.
    ASSERT_TRUE(pages.LoadFromResource("BMP_RootCaMainPageControl"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_STREQ(certificateTypeText(c.flags), c.type);
        EXPECT_EQ(certificateImageIndex(c.flags), c.image);
        if (c.image >= 0) {
            EXPECT_TRUE(zrxtest::pictureDrawn(&pages, c.image));
        }
    }
}

// Selected rows take one fixed background whatever their status, and clNone leaves the view's own
// colour in place. Key agreement alone gives the light background, but paired with signature it
// gives no colours at all.
TEST(ChainTables, RowColours) {
    struct Case {
        uint32_t flags, status;
        bool selected;
        TColor background, text;
    } cases[] = {
        // The fixed light backgrounds come with dark text.
        {zfKeyAgreement, zsExpired, true, 0xE8DACC, 0x000000},
        {zfSignature, zsValid, true, 0xE8DACC, 0x000000},
        {zfKeyAgreement, zsValid, false, 0xF8EADC, 0x000000},
        {zfKeyAgreement | zfSignature, zsValid, false, clNone, clNone},
        {zfKeyAgreement | zfOCSP, zsExpired, false, 0xF8EADC, 0x000080},
        {zfOCSP | zfCMP, zsValid, false, clNone, 0x800000},
        {zfCMP | zfTimeStamping, zsValid, false, clNone, 0x008000},
        {zfTimeStamping, zsNotYetValid, false, clNone, 0x808000},
        {zfSignature, zsValid, false, clNone, clNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const TChainRowColors colors = chainRowColors(c.flags, c.status, c.selected);
        EXPECT_EQ(colors.background, c.background);
        EXPECT_EQ(colors.text, c.text);
    }
}

TEST(ChainTables, SignerWalkEndsAtTheRootAndInCycles) {
    CertMaker certs;
    ASSERT_TRUE(certs.threeLevels());
    TCXCertsChain rootOnly;
    ASSERT_TRUE(certs.add(rootOnly, "Root"));
    // A self-signed root is its own signer, so the walk stops after one step.
    EXPECT_EQ(chainSignerPath(rootOnly, rootOnly.at(0)).size(), 1u);

    TCXCertsChain chain;
    // The chain is in Root, Leaf, Inter order, so at(1) is Leaf; the path follows signers, not
    // chain order.
    for (const char* n : {"Root", "Leaf", "Inter"}) ASSERT_TRUE(certs.add(chain, n));
    std::vector<std::string> owners;
    for (TZrX509* c : chainSignerPath(chain, chain.at(1))) owners.push_back(c->ownerName().c_str());
    EXPECT_EQ(owners, (std::vector<std::string>{"Leaf", "Inter", "Root"}));

    // Two authorities that each signed the other: B0 (self-signed, key of B)
    // signs A; A signs a second B with the same name and key.
    const char* ca = "basicConstraints=critical,CA:true\nkeyUsage=keyCertSign";
    ASSERT_TRUE(certs.root("B0"));
    ASSERT_TRUE(certs.issue("A", "B0", ca, "/CN=B0"));
    ASSERT_TRUE(certs.issue("B", "A", ca, "/CN=B0", "B0"));
    // A carries the name B0 as its own: give it another subject instead.
    ASSERT_TRUE(certs.issue("A", "B0", ca, "/CN=A"));
    ASSERT_TRUE(certs.issue("B", "A", ca, "/CN=B0", "B0"));
    TCXCertsChain cycle;
    ASSERT_TRUE(certs.add(cycle, "A"));
    ASSERT_TRUE(certs.add(cycle, "B"));
    // Each certificate is the other's signer, so the walk must stop once a certificate repeats.
    // Length 2 shows each is visited once.
    ASSERT_EQ(cycle.findSigner(*cycle.at(0)), cycle.at(1));
    ASSERT_EQ(cycle.findSigner(*cycle.at(1)), cycle.at(0));
    EXPECT_EQ(chainSignerPath(cycle, cycle.at(0)).size(), 2u);
    // A null start gives an empty path.
    EXPECT_EQ(chainSignerPath(cycle, nullptr).size(), 0u);
}

TEST_F(ChainWindow, ReadOnlyOnAnEmptyChainOffersCloseAndDisabledPrintAndVerify) {
    TCXCertsChain empty;
    Answers a;
    a.onChain = [&](TChainViewForm* f) {
        // The window is never shown, so nothing idles; the actions are updated by hand before
        // their state is read.
        f->actlst1->UpdateActions();
        EXPECT_EQ(visibleToolButtons(f), (std::vector<std::string>{"Закрыть", "|", "Печатать", "|", "Проверить"}));
        EXPECT_EQ(f->actCancel->Hint(), "Закрыть окно");
        for (TAction* act : {f->actPrint, f->actVerify, f->actSaveHTML}) EXPECT_FALSE(act->Enabled()) << act->Name();
        EXPECT_EQ(f->lv1->Items()->Count(), 0);
        EXPECT_EQ(f->tv1->Items()->Count(), 0);
        EXPECT_EQ(f->htmlvwrLite1->LoadCount(), 0);
        // viewCertsChain hands back the result the hook returned.
        return mrCancel;
    };
    a.install();
    EXPECT_EQ(viewCertsChain(&empty), mrCancel);
}

// The row the window shows selected is the one its commands follow: the
// first certificate at once, with Print, Verify and Save in HTML enabled
// before any click, in every language (a translated window must not lose it).
TEST_F(ChainWindow, TheFirstRowShownSelectedIsTheOneTheCommandsFollow) {
    for (int language : zrxtest::kProgramLanguages) {
        SCOPED_TRACE(language);
        // Holds the language for one pass of the loop, with a new chain and window in each pass.
        zrxtest::ProgramLanguage inLanguage(language);
        TCXCertsChain chain = threeLevelChain();
        Answers a;
        a.onChain = [&](TChainViewForm* f) {
            // No explicit update: the commands take their state as the window idles.
            f->Show();
            // Lets the window idle so the actions update themselves, which is what this test
            // checks.
            Application->ProcessMessages();
            auto* view = qobject_cast<QAbstractItemView*>(f->lv1->Handle());
            EXPECT_NE(view, nullptr);
            if (!view) return mrCancel;
            const QModelIndexList shown = view->selectionModel()->selectedRows();
            EXPECT_EQ(shown.size(), 1);
            // -2 differs from the -1 an invalid index reports, so an empty selection cannot pass
            // by matching it.
            EXPECT_EQ(view->currentIndex().row(), shown.isEmpty() ? -2 : shown[0].row());
            TListItem* selected = f->lv1->Selected();
            EXPECT_NE(selected, nullptr);
            if (!selected || shown.isEmpty()) return mrCancel;
            EXPECT_EQ(selected->Index(), shown[0].row());
            EXPECT_EQ(selected->Data(), chain.getFirst());
            for (TAction* act : {f->actPrint, f->actVerify, f->actSaveHTML}) EXPECT_TRUE(act->Enabled()) << act->Name();
            return mrCancel;
        };
        a.install();
        EXPECT_EQ(viewCertsChain(&chain), mrCancel);
    }
}

// Every row of the list and of the issuer tree reads at 4.5:1 or better in
// every style, with the focus in the list, in the tree or elsewhere: the
// selection, the key-agreement rows on their light background and the rows
// with a kind colour of their own.
TEST_F(ChainWindow, EveryRowReadsInEveryStyle) {
    // Two more certificates from Inter, one for key agreement and one OCSP responder, give the
    // list five rows.
    ASSERT_TRUE(certs.issue("Agreement", "Inter", "keyUsage=keyAgreement"));
    ASSERT_TRUE(certs.issue("Responder", "Inter", "keyUsage=digitalSignature\nextendedKeyUsage=OCSPSigning"));
    TCXCertsChain chain = threeLevelChain();
    ASSERT_TRUE(certs.add(chain, "Agreement"));
    ASSERT_TRUE(certs.add(chain, "Responder"));
    const String saved = CurrentAppStyle();
    Answers a;
    a.onChain = [&](TChainViewForm* f) {
        f->SetBounds(0, 0, 1000, 600);
        f->Show();
        // Selecting at(3) fills the tree with Root, Inter and the key-agreement certificate.
        f->selectObjectRow(chain.at(3));  // the key-agreement certificate: its tree has three rows
        auto* list = qobject_cast<QTreeView*>(f->lv1->Handle());
        auto* tree = qobject_cast<QTreeView*>(f->tv1->Handle());
        EXPECT_TRUE(list && tree);
        if (!list || !tree) return mrCancel;
        // indexBelow visits only expanded rows, so the tree is expanded and given a current row
        // before it is measured.
        tree->expandAll();
        tree->setCurrentIndex(tree->model()->index(0, 0));
        for (const String& style : AppStyleNames()) {
            ApplyAppStyle(style);
            // Selection colours may depend on where the focus is, so each row is measured with the
            // focus in each control.
            for (TWinControl* focus : std::initializer_list<TWinControl*>{f->lv1, f->tv1, f->htmlvwrLite1}) {
                SCOPED_TRACE(style + ", focus in " + focus->Name());
                focus->SetFocus();
                Application->ProcessMessages();
                for (QTreeView* view : {list, tree}) {
                    const QImage rows = view->viewport()->grab().toImage();
                    int measured = 0;
                    for (QModelIndex index = view->model()->index(0, 0); index.isValid();
                         index = view->indexBelow(index)) {
                        // The text right of the picture, with the row's edges left out.
                        const QRect cell = view->visualRect(index);
                        // The text box starts 6 px past the icon, 1 px inside the row's top and
                        // bottom, and is at most 120 px wide. With a 16 px icon in a cell at 0
                        // that is 600 wide, it starts at 22 and is 120 wide.
                        const QRect text(cell.left() + view->iconSize().width() + 6, cell.top() + 1,
                                         std::min(120, cell.width() - view->iconSize().width() - 8), cell.height() - 2);
                        const QRgb back = zrxtest::dominantColor(rows, text);
                        EXPECT_GE(zrxtest::textContrast(rows, text), 4.5)
                            << index.data().toString().toStdString() << std::hex << " on " << back << ": "
                            << zrxtest::farthestColor(rows, text, back);
                        ++measured;
                    }
                    // The row counts show that every row was reached: five in the list and three
                    // in the tree.
                    EXPECT_EQ(measured, view == list ? 5 : 3);
                }
            }
        }
        return mrCancel;
    };
    a.install();
    viewCertsChain(&chain);
    // Restores the style the test began with.
    ApplyAppStyle(saved);
}

// The first certificate, shown as the window opens, is laid out in the
// viewer's own colours and reads in every style, as every later one does.
TEST_F(ChainWindow, TheFirstCertificateReadsInEveryStyle) {
    TCXCertsChain chain = threeLevelChain();
    const String saved = CurrentAppStyle();
    for (const String& style : AppStyleNames()) {
        SCOPED_TRACE(style);
        ASSERT_TRUE(ApplyAppStyle(style));
        // A new `Answers` for each style; the old one clears its hook at the end of the pass.
        Answers a;
        a.onChain = [&](TChainViewForm* f) {
            f->SetBounds(0, 0, 1000, 600);
            f->Show();
            Application->ProcessMessages();
            EXPECT_FALSE(f->htmlvwrLite1->LoadedText().empty());
            const QImage page = f->htmlvwrLite1->Handle()->grab().toImage();
            // The whole rendered page is measured, not only its text rows.
            EXPECT_GE(zrxtest::inkContrast(page, page.rect()), 4.5);
            return mrCancel;
        };
        a.install();
        viewCertsChain(&chain);
    }
    ApplyAppStyle(saved);
}

// What the window prints reads on paper in every style: dark text on the
// white sheet, whatever colours the screen has.
TEST_F(ChainWindow, ThePrintedPageReadsInEveryStyle) {
    TCXCertsChain chain = threeLevelChain();
    const String saved = CurrentAppStyle();
    for (const String& style : AppStyleNames()) {
        SCOPED_TRACE(style);
        ASSERT_TRUE(ApplyAppStyle(style));
        // Each style prints to its own file, which is read back once the window has closed.
        viewfx::PdfPrinter pdf;
        Answers a;
        a.onChain = [&](TChainViewForm* f) {
            f->actPrint->Execute();
            return mrCancel;
        };
        a.install();
        viewCertsChain(&chain);
        const QImage page = zrxtest::printedPage(pdf.file());
        ASSERT_FALSE(page.isNull());
        EXPECT_GE(zrxtest::inkContrast(page, page.rect()), 4.5);
    }
    ApplyAppStyle(saved);
}

// Every button the bar shows has its picture, in each way the window opens.
TEST_F(ChainWindow, EveryShownToolButtonHasAPicture) {
    TCXCertsChain chain = threeLevelChain();
    Answers a;
    int opened = 0;
    a.onChain = [&](TChainViewForm* f) {
        ++opened;
        // Runs once for each of the three openings below; `opened` proves that all three ran.
        zrxtest::expectEveryButtonPictured(f->tlb1);
        return mrCancel;
    };
    a.install();
    viewCertsChain(&chain);
    execCertsChainDialog(&chain, true);
    execCertsChainDialog(&chain, false);
    EXPECT_EQ(3, opened);
}

// Below the list: a thin bar, then the issuer tree over the whole rest of the
// panel.
TEST_F(ChainWindow, IssuerTreeTakesTheRestOfThePanel) {
    TCXCertsChain chain = threeLevelChain();
    Answers a;
    a.onChain = [&](TChainViewForm* f) {
        f->SetBounds(0, 0, 1000, 600);
        f->Show();
        Application->ProcessMessages();
        // The bar is at most 5 px high. The checks below stack list, bar and tree with no gaps,
        // and the tree must reach the panel's client bottom.
        EXPECT_LE(f->splTree->Height(), 5);
        EXPECT_EQ(f->splTree->Top(), f->lv1->Top() + f->lv1->Height());
        EXPECT_EQ(f->tv1->Top(), f->splTree->Top() + f->splTree->Height());
        EXPECT_EQ(f->tv1->Top() + f->tv1->Height(), f->pnl2->ClientHeight());
        EXPECT_GT(f->tv1->Height(), 150);
        return mrCancel;
    };
    a.install();
    EXPECT_EQ(viewCertsChain(&chain), mrCancel);
}

// A long owner's name, in a long language: the label above the list wraps
// inside its panel instead of running under the viewer.
TEST_F(ChainWindow, TheOwnersLabelWrapsInsideItsPanel) {
    ASSERT_TRUE(certs.issue("Long", "Inter", "keyUsage=digitalSignature",
                            "/CN=Oleksandr Vasylovych Petrenko-Holovnyi, Chief Accountant"));
    zrxtest::ProgramLanguage inLanguage(ZRN_LANG_UKRAINIAN);
    TCXCertsChain chain;
    for (const char* n : {"Long", "Inter", "Root"}) ASSERT_TRUE(certs.add(chain, n));
    Answers a;
    a.onChain = [&](TChainViewForm* f) {
        f->SetBounds(0, 0, 1000, 600);
        f->Show();
        Application->ProcessMessages();
        TZrX509* leaf = nullptr;
        // Picks the row that is neither Inter nor Root, wherever the list has put it.
        for (int i = 0; i < f->lv1->Items()->Count(); ++i)
            if (auto* c = static_cast<TZrX509*>(f->lv1->Items()->Item(i)->Data());
                c && c->ownerName() != "Inter" && c->ownerName() != "Root")
                leaf = c;
        if (!leaf) {
            ADD_FAILURE() << "no leaf";
            return mrCancel;
        }
        f->fillChainTree(leaf);
        Application->ProcessMessages();
        EXPECT_NE(f->lbl1->Caption().find("Chief Accountant"), std::string::npos);
        TCanvas canvas;
        canvas.Font()->Assign(f->lbl1->Font());
        // Both measures use the label's font: text wider than the panel must wrap, so the label
        // must be at least two lines high.
        const int textWidth = canvas.TextWidth(f->lbl1->Caption()), lineHeight = canvas.TextHeight("Ag");
        EXPECT_GT(textWidth, f->pnl2->ClientWidth());  // too long for one line
        EXPECT_LE(f->lbl1->Left() + f->lbl1->Width(), f->pnl2->ClientWidth());
        EXPECT_GE(f->lbl1->Height(), 2 * lineHeight);
        EXPECT_EQ(f->lv1->Top(), f->lbl1->Top() + f->lbl1->Height());  // the list below it
        return mrCancel;
    };
    a.install();
    EXPECT_EQ(viewCertsChain(&chain), mrCancel);
}

TEST_F(ChainWindow, EditingLoadsAndSavesAChainAndShowsItsIssuerTree) {
    TCXCertsChain source = threeLevelChain();
    const std::string p7b = certs.dir().file("chain.p7b"), saved = certs.dir().file("saved.p7b");
    // Writes the source chain to a file that the load action reads later.
    ASSERT_FALSE(isFailure(source.writeP7(p7b.c_str(), false)));

    TCXCertsChain chain;
    Answers a;
    a.onChain = [&](TChainViewForm* f) {
        f->actlst1->UpdateActions();
        EXPECT_TRUE(f->actAdd->Enabled());
        // With the chain empty, Add is on and Save is off; the false argument hides OK.
        EXPECT_FALSE(f->actSave->Enabled());
        EXPECT_FALSE(f->actOk->Visible());

        // A file that does not read leaves everything as it was.
        zrxtest::writeFile(certs.dir().file("bad.p7b"), "not a chain");
        // A file that is not a chain gives one message and leaves the list empty.
        a.files = {certs.dir().file("bad.p7b")};
        f->actLoad->Execute();
        EXPECT_EQ(a.messages.size(), 1u);
        if (!a.messages.empty()) {
            EXPECT_NE(a.messages[0].find("Ошибка чтения цепочки из файла"), std::string::npos);
        }
        EXPECT_EQ(f->lv1->Items()->Count(), 0);

        a.files = {p7b};
        f->actLoad->Execute();
        f->actlst1->UpdateActions();
        // Once a chain is loaded, Add is off and Save is on, and the window title names the file.
        EXPECT_FALSE(f->actAdd->Enabled());
        EXPECT_TRUE(f->actSave->Enabled());
        EXPECT_EQ(f->Caption(), "Цепочка сертификатов \"" + p7b + "\"");
        EXPECT_EQ(f->lv1->Items()->Count(), 3);
        // The end-entity certificate is selected: its tree runs down to the root.
        TZrX509* leaf = f->selectedCertificate();
        EXPECT_EQ(leaf->ownerName(), "Leaf");
        EXPECT_EQ(f->lbl1->Caption(), "  Цепочка сертификатов ключей владельца \"Leaf\"");
        TTreeNode* node = f->tv1->Items()->GetFirstNode();
        std::vector<int> levels;
        // Follows the first child down from the top node; the levels show Leaf at the top and Root
        // two levels below.
        for (; node; node = node->Count() ? node->Item(0) : nullptr) levels.push_back(node->Level());
        EXPECT_EQ(levels, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(static_cast<TZrX509*>(f->tv1->Items()->Item(2)->Data())->ownerName(), "Root");
        if (TListItem* row = f->findObjectRow(leaf)) {
            // Column 2 holds the type text; for this leaf that is "-" with picture 9.
            EXPECT_EQ(row->SubItems()->Strings(2), "-");
            EXPECT_EQ(row->ImageIndex(), 9);
        } else {
            ADD_FAILURE() << "no row for the leaf";
        }

        // A successful save retitles the window with the new file.
        EXPECT_TRUE(f->saveChainFile(saved.c_str()));
        EXPECT_EQ(f->Caption(), "Цепочка сертификатов \"" + saved + "\"");
        const std::string nowhere = certs.dir().file("no/such/dir/x.p7b");
        // A missing folder makes the save fail and reports the path with the system's reason and
        // code.
        EXPECT_FALSE(f->saveChainFile(nowhere.c_str()));
        EXPECT_EQ(a.messages.size(), 2u);
        if (a.messages.size() == 2) {
            EXPECT_EQ(a.messages[1],
                      "Ошибка записи цепочки в файл \"" + nowhere + "\"!\nНет такого файла или папки (-2)");
        }
        // A FIFO is not waited on: refused at once, the box saying why.
        const std::string fifo = certs.dir().file("fifo.p7b");
        // Opening a named pipe for reading waits for a writer, so a loader that opened it would
        // hang the test.
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        a.files = {fifo};
        f->actLoad->Execute();
        EXPECT_EQ(a.messages.size(), 3u);
        if (a.messages.size() == 3) {
            EXPECT_EQ(a.messages[2], "Ошибка чтения цепочки из файла \"" + fifo +
                                         "\"!\nЭто не обычный файл: канал, сокет или устройство");
        }
        // The failed loads leave the title naming the last saved file.
        EXPECT_EQ(f->Caption(), "Цепочка сертификатов \"" + saved + "\"");

        // A picture of the window for a look (ZRX_SNAPSHOT_DIR keeps it).
        if (const char* dir = std::getenv("ZRX_SNAPSHOT_DIR")) {
            f->SetBounds(0, 0, 1000, 600);
            f->Show();
            Application->ProcessMessages();
            EXPECT_TRUE(SaveControlImage(f, std::string(dir) + "/chain-window.png"));
        }
        return mrCancel;
    };
    a.install();
    // Cancelling returns false, but the passed chain keeps the three certificates the window
    // loaded.
    EXPECT_FALSE(execCertsChainDialog(&chain, false));
    EXPECT_EQ(chain.count(), 3);
    TCXCertsChain reread;
    // The saved file reads back with all three certificates.
    ASSERT_FALSE(isFailure(reread.readP7(saved.c_str())));
    EXPECT_EQ(reread.count(), 3);
}

TEST_F(ChainWindow, AddingAFirstCertificateShowsTheBuiltChain) {
    TCXCertsChain chain;
    Answers a;
    a.onChain = [&](TChainViewForm* f) {
        // Add takes its file from the queue, then opens one certificate view, which the hook
        // answers with OK.
        a.files = {certs.crt("Leaf")};
        f->actAdd->Execute();
        EXPECT_EQ(a.confirmViews, 1);
        EXPECT_EQ(f->lv1->Items()->Count(), 1);
        // With only the leaf in the chain, the tree has just that one node.
        EXPECT_EQ(f->tv1->Items()->Count(), 1);
        EXPECT_EQ(f->selectedCertificate()->ownerName(), "Leaf");
        return mrCancel;
    };
    a.install();
    execCertsChainDialog(&chain, false);
    EXPECT_EQ(chain.count(), 1);
}

TEST_F(ChainWindow, OkVerifiesTheChainAndStaysOpenWhenItFails) {
    TCXCertsChain good = threeLevelChain();
    Answers a;
    a.onChain = [&](TChainViewForm* f) {
        EXPECT_TRUE(f->actOk->Visible());
        EXPECT_EQ(f->actCancel->Caption(), "Отменить");
        f->actOk->Execute();
        // Returning the window's own result makes the modal call report what OK set.
        return f->ModalResult();
    };
    a.install();
    EXPECT_TRUE(execCertsChainDialog(&good, true));
    EXPECT_TRUE(a.messages.empty());

    // The leaf without the intermediate authority that issued it.
    TCXCertsChain broken;
    ASSERT_TRUE(certs.add(broken, "Leaf"));
    ASSERT_TRUE(certs.add(broken, "Root"));
    int resultAfterOk = -1;
    // The installed hook reads `onChain` anew, so this lambda takes over without a second install.
    a.onChain = [&](TChainViewForm* f) {
        f->actOk->Execute();
        resultAfterOk = f->ModalResult();
        return mrCancel;
    };
    EXPECT_FALSE(execCertsChainDialog(&broken, true));
    // mrNone: OK reported the failure and left the window open.
    EXPECT_EQ(resultAfterOk, mrNone);
    ASSERT_EQ(a.messages.size(), 1u);
    // rfind at 0 checks that the message starts with this word.
    EXPECT_EQ(a.messages[0].rfind("Проверка ", 0), 0u) << a.messages[0];
    EXPECT_NE(a.messages[0].find("-того сертификата цепочки !\n "), std::string::npos) << a.messages[0];
}

TEST_F(ChainWindow, VerifyReportsTheSelectedCertificate) {
    TCXCertsChain chain = threeLevelChain();
    Answers a;
    a.onChain = [&](TChainViewForm* f) {
        f->actVerify->Execute();
        return mrCancel;
    };
    a.install();
    viewCertsChain(&chain);
    ASSERT_EQ(a.messages.size(), 1u);
    // Verify acts on the leaf, which is selected as the window opens.
    EXPECT_EQ(a.messages[0], "Цепочка сертификатов ключей владельца \"Leaf\" проверена успешно.");
}

TEST_F(ChainWindow, HistoryIsSavedInTheOrderShownAndPrintingUsesThePrintForm) {
    TCXCertsChain chain = threeLevelChain();
    const std::string html = certs.dir().file("history.html");
    Answers a;
    a.onChain = [&](TChainViewForm* f) {
        // Leaf is shown on opening; then the root and the intermediate authority.
        f->selectObjectRow(chain.at(2));
        f->selectObjectRow(chain.at(1));
        // The list shows Leaf on opening, then Root and Inter, so the history holds three entries.
        EXPECT_EQ(f->displayHistory().count(), 3);

        TCString print;
        // Argument 1 asks for the print form; the second viewer must hold exactly that form for
        // Inter, apart from its time.
        chain.at(1)->htmlView(print, 1);
        EXPECT_EQ(withoutMakingTime(f->htmlv33->LoadedText()), withoutMakingTime(utf16(print.c_str())));

        f->actPrint->Execute();
        // "All pages" prints pages 1 to 9999.
        EXPECT_EQ(f->htmlv33->LastPrintFrom(), 1);
        EXPECT_EQ(f->htmlv33->LastPrintTo(), 9999);
        a.printRange = prPageNums;
        a.fromPage = 2;
        a.toPage = 3;
        f->actPrint->Execute();
        EXPECT_EQ(f->htmlv33->LastPrintFrom(), 2);
        EXPECT_EQ(f->htmlv33->LastPrintTo(), 3);

        // A folder that does not exist is said with the system's reason; the
        // second answer saves.
        a.files = {certs.dir().file("no/such/dir/h.html"), html};
        f->actSaveHTML->Execute();
        EXPECT_EQ(a.messages.size(), 1u);
        if (!a.messages.empty()) {
            EXPECT_NE(a.messages[0].find("Нет такого файла или папки (-2)"), std::string::npos) << a.messages[0];
        }
        return mrCancel;
    };
    a.install();
    viewCertsChain(&chain);
    TCStringList expected;
    // 0, 2, 1 is the order shown: Leaf, Root, Inter, each in its screen form (argument 0).
    for (int i : {0, 2, 1}) {
        TCString screen;
        chain.at(i)->htmlView(screen, 0);
        expected.add(screen);
    }
    const std::string want = expected.text('\n').c_str();
    // The saved file is those forms joined by newlines, with one newline at the end.
    EXPECT_EQ(zrxtest::readFile(html), want + "\n");
}
