// The HTML text window and the object views, driven through the modal hook
// with objects made by OpenSSL at test time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/core/x509/RevReq.h"
#include "platform/framework/Clipbrd.h"
#include "platform/framework/MsgCtrls.h"
#include "platform/framework/QtTestApp.h"
#include "platform/runtime/FileUtils.h"
#include "views/ViewFixtures.h"
#include "views/VZrX509BaseForm.h"
#include "platform/framework/AppStyle.h"

// Qt last: what a label shows.
#include <QLabel>

#include "support/PrintedPage.h"
#include "support/TextContrast.h"

namespace {

// Builds the std::string from c_str(), so the converted text ends at its first NUL even though the
// full length is passed to wc2ch.
std::string utf8(const std::u16string& s) { return wc2ch(s.c_str(), int(s.size())).c_str(); }

// Renders the object's HTML into a TCString in the given mode, zhScreen or zhPrint in these tests.
// The result is used as the reference that a window's loaded or printed text must match.
std::string render(const TZrX509Base& o, int mode) {
    TCString t;
    o.htmlView(t, mode);
    return t.c_str();
}

// The print form ends with the time it was made; compare what comes before.
std::string withoutStamp(const std::string& html) {
    // rfind finds the last such paragraph, so right-aligned small text earlier in the body is
    // still compared. When no stamp is present, the whole text is returned unchanged.
    const size_t at = html.rfind("<p align=\"right\"><small>");
    return at == std::string::npos ? html : html.substr(0, at);
}

// Reads the file as raw bytes. A file that cannot be opened yields an empty string, so a save that
// never happened shows up as a mismatch rather than an exception.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Installs a hook for one test and removes it again.
class HookScope {
public:
    // SetModalHook returns the hook it replaces, and that hook is put back on destruction. Each
    // test declares the HookScope after the locals its lambda captures, so the hook is removed
    // before those locals are destroyed.
    explicit HookScope(TModalHook h) : old_(SetModalHook(std::move(h))) {}
    ~HookScope() { SetModalHook(old_); }

private:
    // The hook that was active before this scope; restored even when it is empty.
    TModalHook old_;
};

// Every form needs the Qt application, so SetUp creates it first. TearDown clears the view flags
// word so a value set by one test cannot reach the next.
class ObjectViews : public ::testing::Test {
protected:
    void SetUp() override { ensureQtApp(); }
    void TearDown() override { setViewFlags(0); }
};

// For each mode, the visible buttons from Button1 onward must carry the expected captions and
// modal results. Exactly one of them is Default, and each later button lies further left.
TEST_F(ObjectViews, SetModeButtonSets) {
    struct Case {
        int mode;
        // Pairs of caption and modal result. Index 0 is Button1, the rightmost button.
        std::vector<std::pair<std::string, int>> shown;  // right to left
        // Index into shown of the single default button. For example, in mode 5 it is index 3, the
        // execute button.
        int defaultIndex;
    };
    const Case cases[] = {
        {0, {{"Прекратить", mrCancel}, {"Выполнить", mrOk}}, 1},
        {4, {{"Прекратить", mrCancel}, {"Нет", mrNo}, {"Выполнить", mrOk}}, 2},
        {5, {{"Прекратить", mrCancel}, {"Все", mrAll}, {"Пропустить", mrNo}, {"Выполнить", mrOk}}, 3},
        {3, {{"Закрыть", mrCancel}}, 0},
        {7, {{"Закрыть", mrCancel}}, 0},
    };
    auto* form = CreateComponent<TKeyViewFormEx>(Application);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Mode 4 shows three buttons. A mode that follows it with fewer buttons must therefore
        // hide the extras itself, and the count below would catch any left visible.
        form->setMode(4);  // a previous set must not leak into the next
        form->setMode(c.mode);
        TButton* buttons[] = {form->Button1, form->Button2, form->Button3, form->Button4};
        int visible = 0;
        // All four buttons are counted, not just the expected ones, so an extra visible button
        // fails the count.
        for (TButton* b : buttons) visible += b->Visible();
        EXPECT_EQ(int(c.shown.size()), visible);
        for (size_t i = 0; i < c.shown.size(); ++i) {
            EXPECT_TRUE(buttons[i]->Visible());
            EXPECT_EQ(c.shown[i].first, buttons[i]->Caption());
            EXPECT_EQ(c.shown[i].second, buttons[i]->ModalResult());
            EXPECT_EQ(int(i) == c.defaultIndex, buttons[i]->Default());
            if (i > 0) {
                // Left coordinates must strictly decrease with the index, which lays the buttons
                // out from right to left.
                EXPECT_LT(buttons[i]->Left(), buttons[i - 1]->Left());
            }
        }
        // In every mode Button1 keeps the Cancel property, and Button5 and Button6 stay visible.
        EXPECT_TRUE(form->Button1->Cancel());
        EXPECT_TRUE(form->Button5->Visible());
        EXPECT_TRUE(form->Button6->Visible());
    }
    form->Free();
}

// Without execute, only the close button shows and the call returns false. With execute, two
// buttons show, and only the execute button makes the call return true.
TEST_F(ObjectViews, ViewHtmlTextAnswers) {
    struct Case {
        bool execute;
        const char* press;
        bool result;
    };
    for (const Case c :
         {Case{false, "Закрыть", false}, Case{true, "Выполнить", true}, Case{true, "Прекратить", false}}) {
        SCOPED_TRACE(c.press);
        std::string seenCaption, seenLabel, seenHtml, seenPrint;
        int visibleButtons = 0;
        // The hook receives the modal form instead of a message loop. It records what the form
        // shows and clicks the button captioned c.press. It returns mrNone, so the outcome comes
        // from the clicked button.
        HookScope hook([&](TObject* w) {
            auto* f = dynamic_cast<TKeyViewFormEx*>(w);
            if (!f) return int(mrCancel);
            seenCaption = f->Caption();
            // A hidden label counts as empty, which is what the close-only case expects.
            seenLabel = f->lbl1->Visible() ? f->lbl1->Caption() : "";
            seenHtml = utf8(f->htmlView1->LoadedText());
            seenPrint = f->printCopy().c_str();
            for (TButton* b : {f->Button1, f->Button2, f->Button3, f->Button4}) {
                visibleButtons += b->Visible();
                // Every visible button is counted, including those after the one clicked.
                if (b->Visible() && b->Caption() == c.press) b->Click();
            }
            return int(mrNone);
        });
        const char* html = "<p>Обновление <b>1.2</b></p>";
        EXPECT_EQ(c.result, viewHtmlText(html, c.execute, "Информация", "Сведения:"));
        EXPECT_EQ("Сведения: Информация", seenCaption);
        EXPECT_EQ(c.execute ? " \nСведения: Информация \n" : "", seenLabel);
        EXPECT_EQ(html, seenHtml);
        EXPECT_EQ(html, seenPrint);
        EXPECT_EQ(c.execute ? 2 : 1, visibleButtons);
    }
}

TEST_F(ObjectViews, SeparatePrintCopyIsPrinted) {
    viewfx::PdfPrinter pdf;
    int printed = -1;
    std::u16string printedText;
    HookScope hook([&](TObject* w) {
        // Answers the print dialog with the page range 1 to 1, so the viewer's last printed page
        // must be 1.
        if (auto* d = dynamic_cast<TPrintDialog*>(w)) {
            d->PrintRange = prPageNums;
            d->FromPage = 1;
            d->ToPage = 1;
            return int(mrOk);
        }
        auto* f = dynamic_cast<TKeyViewFormEx*>(w);
        if (!f) return int(mrCancel);
        // Executing PrintAction opens the print dialog. The branch above answers it before control
        // returns here.
        f->PrintAction->Execute();
        printed = f->htmlv33->LastPrintTo();
        printedText = f->htmlv33->LastPrintedText();
        return int(mrCancel);
    });
    // Mode 3 shows only the close button, as in the mode table, so the hook's mrCancel is the
    // result. The last argument is the separate print copy.
    EXPECT_EQ(mrCancel, execKeyViewForm("<p>экран</p>", 3, "t", "p", "<p>печать</p>"));
    EXPECT_EQ(1, printed);
    EXPECT_EQ("<p>печать</p>", utf8(printedText));
    // pdf.pages() counts the pages that reached the test printer.
    EXPECT_EQ(1, pdf.pages());
}

// The heading over the view is navy where navy reads on the window's panel,
// and the style's text colour where it does not: it reads in every style.
TEST_F(ObjectViews, TheHeadingReadsInEveryStyle) {
    // ApplyAppStyle changes the whole application, so the current style is saved here and restored
    // after the loop.
    const String saved = CurrentAppStyle();
    for (const String& style : AppStyleNames()) {
        SCOPED_TRACE(style);
        ASSERT_TRUE(ApplyAppStyle(style));
        double contrast = 0;
        // The form is shown and messages are processed so that it is laid out and painted before
        // it is grabbed.
        HookScope hook([&](TObject* w) {
            auto* f = dynamic_cast<TKeyViewFormEx*>(w);
            if (!f) return int(mrCancel);
            f->Show();
            Application->ProcessMessages();
            EXPECT_TRUE(f->lbl1->Visible());
            const QWidget* label = f->lbl1->Handle();
            const QImage window = f->Handle()->grab().toImage();
            // The grab covers the whole window, so the panel behind the label is included. The
            // label's rectangle is mapped from its own origin into the form's coordinates before
            // measuring.
            contrast = zrxtest::textContrast(window, QRect(label->mapTo(f->Handle(), QPoint(0, 0)), label->size()));
            return int(mrCancel);
        });
        execKeyViewForm("<p>Запрос</p>", 0, "ключа ЭП владельца \"Петренко Петро\"", "Запрос на сертификат", nullptr);
        // 4.5 is the minimum contrast ratio, written as 4.5:1, that every test in both files asks
        // of text.
        EXPECT_GE(contrast, 4.5);
    }
    ApplyAppStyle(saved);
}

// The print copy reads on paper in every style: dark text on the white sheet.
TEST_F(ObjectViews, ThePrintCopyReadsInEveryStyle) {
    const String saved = CurrentAppStyle();
    for (const String& style : AppStyleNames()) {
        SCOPED_TRACE(style);
        ASSERT_TRUE(ApplyAppStyle(style));
        viewfx::PdfPrinter pdf;
        HookScope hook([&](TObject* w) {
            // The print dialog is accepted unchanged, so the whole print copy is printed.
            if (dynamic_cast<TPrintDialog*>(w)) return int(mrOk);
            if (auto* f = dynamic_cast<TKeyViewFormEx*>(w)) f->PrintAction->Execute();
            return int(mrCancel);
        });
        execKeyViewForm(
            "<p>экран</p>", 3, "t", "p",
            "<h3>Запрос на сертификат</h3><table><tr><td>Владелец:</td><td>Петренко Петро</td></tr></table>");
        // The printed PDF is read back as an image. A null image means no page was produced.
        const QImage page = zrxtest::printedPage(pdf.file());
        ASSERT_FALSE(page.isNull());
        EXPECT_GE(zrxtest::inkContrast(page, page.rect()), 4.5);
    }
    ApplyAppStyle(saved);
}

TEST_F(ObjectViews, ViewFlagsWord) {
    // 56 is 32|16|8. testViewFlags is true only when every asked bit is set. So 32 and 16|8 pass,
    // but 32|1 fails because bit 1 is clear.
    setViewFlags(56);
    EXPECT_TRUE(testViewFlags(32));
    EXPECT_TRUE(testViewFlags(16 | 8));
    EXPECT_FALSE(testViewFlags(32 | 1));
    // After 24, which is 16|8, bit 32 is cleared. This shows that setViewFlags replaces the word
    // rather than adding to it.
    setViewFlags(24);
    EXPECT_FALSE(testViewFlags(32));
    EXPECT_TRUE(testViewFlags(8));
}

// A request signed twice gets one tab for itself and one tab per signer. The active tab decides
// currentObject, and both Print and Save act on that object.
TEST_F(ObjectViews, TwoSignersGiveThreeTabsAndTheActiveTabIsPrintedAndSaved) {
    x509fx::Pki pki;
    auto req = viewfx::twiceSignedRequest(pki);
    ASSERT_EQ(2, req->signerCount());
    viewfx::PdfPrinter pdf;
    zrxtest::TempDir dir;
    const std::string saved = dir.file("signer.html");
    std::vector<std::string> captions;
    std::u16string printedText;
    int from = 0, to = 0;
    // Both start true and are ANDed over each signer tab, so one tab failing a check makes the
    // result false.
    bool settingsCopied = true, keyHandlerCopied = true;
    HookScope hook([&](TObject* w) {
        // The print dialog is accepted without a range. The expected range below, 1 to 9999, is
        // what the viewer prints in that case.
        if (dynamic_cast<TPrintDialog*>(w)) return int(mrOk);
        // The save dialog is pointed at a file in the temporary directory, so SaveHTMLAction
        // writes to a known place.
        if (auto* s = dynamic_cast<TSaveDialog*>(w)) {
            s->SetFileName(saved);
            return int(mrOk);
        }
        auto* f = dynamic_cast<TCViewZrX509BaseForm*>(w);
        if (!f) return int(mrCancel);
        EXPECT_TRUE(f->pgc1->Visible());
        // The main viewer sits on ts1, the first tab.
        EXPECT_EQ(f->ts1, dynamic_cast<TTabSheet*>(f->htmlView1->Parent()));
        for (int i = 0; i < f->pgc1->PageCount(); ++i) captions.push_back(f->pgc1->Pages(i)->Caption());
        for (int i = 1; i < f->pgc1->PageCount(); ++i) {
            // Each signer tab holds its viewer as its first control. That viewer must have these
            // fixed font, background, border and charset values and a key handler. A missing
            // viewer fails both checks.
            auto* v = dynamic_cast<TWindowHtmlViewer*>(f->pgc1->Pages(i)->Controls(0));
            settingsCopied = settingsCopied && v && v->DefFontName() == "Tahoma" && v->DefFontSize() == 8 &&
                             v->DefPreFontName() == "Courier New" && v->DefBackground() == 0xFCFFFF &&
                             v->BorderStyle() == htSingle && v->CharSet() == 204;
            keyHandlerCopied = keyHandlerCopied && v && bool(v->OnKeyDown);
        }
        // On the first tab, currentObject is the request itself. After switching to tab 1, it is
        // the first signer.
        EXPECT_EQ(static_cast<TZrX509Base*>(req.get()), f->currentObject());
        f->pgc1->SetActivePageIndex(1);
        EXPECT_EQ(req->getSigner(0), f->currentObject());
        f->PrintAction->Execute();
        from = f->htmlv33->LastPrintFrom();
        to = f->htmlv33->LastPrintTo();
        printedText = f->htmlv33->LastPrintedText();
        f->SaveHTMLAction->Execute();
        return int(mrCancel);
    });
    EXPECT_EQ(mrCancel, viewX509Object(req.get(), 3, "Запрос", "Просмотр:"));
    ASSERT_EQ(3u, captions.size());
    // The first caption is expected to hold the owner part exactly as written here, including the
    // two spaces before the quote.
    EXPECT_NE(std::string::npos, captions[0].find("владельца  \"Петренко Иван\""));
    // One tab per signer, in the object's signer order.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ("Удостоверитель: \"" + std::string(req->getSigner(i)->ownerName().c_str()) + "\"", captions[1 + i]);
    EXPECT_NE(captions[1], captions[2]);
    EXPECT_TRUE(settingsCopied);
    EXPECT_TRUE(keyHandlerCopied);
    const std::string signerPrint = render(*req->getSigner(0), zhPrint);
    // Both sides drop the trailing time stamp, because the print form is made at print time and
    // the reference is made later.
    EXPECT_EQ(withoutStamp(signerPrint), withoutStamp(utf8(printedText)));
    EXPECT_EQ(1, from);
    EXPECT_EQ(9999, to);
    EXPECT_GE(pdf.pages(), 1);
    // The saved file holds the signer's print rendering, not the screen view.
    EXPECT_EQ(withoutStamp(signerPrint), withoutStamp(readFile(saved)));
    // The print rendering contains a table, so the comparisons above are not made between empty
    // texts.
    EXPECT_NE(std::string::npos, signerPrint.find("<table"));
}

// A certificate with no signers attached shows no tab control. Its view is the plain screen
// rendering, and ts1's caption carries the fixture root's name.
TEST_F(ObjectViews, ObjectWithoutSignersHasNoTabs) {
    x509fx::Pki pki;
    TZrX509 cert(pki.root);
    bool tabs = true;
    std::string shown, tabCaption;
    HookScope hook([&](TObject* w) {
        auto* f = dynamic_cast<TCViewZrX509BaseForm*>(w);
        if (!f) return int(mrCancel);
        tabs = f->pgc1->Visible();
        shown = utf8(f->htmlView1->LoadedText());
        tabCaption = f->ts1->Caption();
        return int(mrOk);
    });
    EXPECT_EQ(mrOk, viewX509Object(&cert, 0, "Сертификат", ""));
    EXPECT_FALSE(tabs);
    EXPECT_EQ(render(cert, zhScreen), shown);
    EXPECT_NE(std::string::npos, tabCaption.find("Корневой ЦСК"));
}

// What a tab or a label shows of a caption that marks accelerators: "&x"
// shows x, "&&" shows '&'.
std::string shownOfMarked(const std::string& caption) {
    // Decodes accelerator marks. For example, "A&&B&c" becomes "A&Bc": each '&' is dropped and the
    // character after it is kept. A trailing '&' is kept as it is.
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        out += caption[i];
    }
    return out;
}

// An owner name is shown whole in the tabs, the label and the view: past an
// embedded NUL, and with its '&'.
TEST_F(ObjectViews, AnOwnerNameIsShownWhole) {
    // The first name is built with an explicit length of 25, so the NUL and the text after it stay
    // in the string. The expected display writes the NUL as \00. The second name contains a single
    // '&'.
    struct Case {
        std::string cn, shown;
    } cases[] = {
        {std::string("www.bank.ua\0.evil.example", 25), "www.bank.ua\\00.evil.example"},
        {"AT&T Services", "AT&T Services"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EVP_PKEY* key = x509fx::newKey();
        X509* x = x509fx::makeCert(x509fx::CertSpec{}, key, nullptr, nullptr);
        // The same CN is added to both subject and issuer, so the issuer tab shows the same name.
        // The explicit length carries the embedded NUL into the certificate.
        for (X509_NAME* n : {X509_get_subject_name(x), X509_get_issuer_name(x)})
            X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(c.cn.data()),
                                       int(c.cn.size()), -1, 0);
        // The certificate is signed again after its names have been changed.
        X509_sign(x, key, EVP_sha256());
        TZrX509 cert(x);
        // The certificate is attached as its own signer, which gives the view a second tab for the
        // issuer.
        ASSERT_FALSE(zrx::x509::failed(cert.attachSigner(cert)));
        std::string shown, tabs, label;
        HookScope hook([&](TObject* w) {
            auto* f = dynamic_cast<TCViewZrX509BaseForm*>(w);
            if (!f) return int(mrCancel);
            shown = utf8(f->htmlView1->LoadedText());
            // Tab captions mark accelerators, so they are decoded before searching. The '|' after
            // each caption lets the search match the end of the object's own tab.
            for (int i = 0; i < f->pgc1->PageCount(); ++i) tabs += shownOfMarked(f->pgc1->Pages(i)->Caption()) + "|";
            // The text is read from the Qt label itself, which is what the window actually
            // displays.
            label = qobject_cast<QLabel*>(f->lbl1->Handle())->text().toStdString();
            return int(mrOk);
        });
        const std::string caption = "Сертификат, владелец - \"" + c.shown + "\"";
        EXPECT_EQ(mrOk, viewX509Object(&cert, 0, caption.c_str(), ""));
        // The object's own tab and its issuer's.
        EXPECT_NE(std::string::npos, tabs.find("\"" + c.shown + "\"|")) << tabs;
        EXPECT_NE(std::string::npos, tabs.find("Издатель: \"" + c.shown + "\"")) << tabs;
        EXPECT_NE(std::string::npos, label.find(caption)) << label;
        // In the HTML view the '&' appears escaped as &amp;. The NUL case expects the same \00
        // form used in the tabs.
        EXPECT_NE(std::string::npos, shown.find(c.cn[0] == 'w' ? c.shown : "AT&amp;T Services"));
        // The X509 and the key come from the fixture's OpenSSL calls and are freed at the end of
        // each case.
        X509_free(x);
        EVP_PKEY_free(key);
    }
}

// Up to 1000 entries, the view shows the full list and hides the action. At 1001, the first view
// equals the screen rendering. Running the action then loads the full list and disables the
// action.
TEST_F(ObjectViews, RevocationListsUpToAThousandEntriesAreShownWhole) {
    x509fx::Pki pki;
    for (int n : {1000, 1001}) {
        SCOPED_TRACE(n);
        auto crl = viewfx::crlWith(pki, n);
        ASSERT_EQ(n, crl->numRev());
        TCString full;
        // The full rendering, with mode false, is the reference for both the short list and the
        // expanded list.
        crl->htmlView(full, false);
        bool actionVisible = false, enabledAfter = true;
        std::string first, after;
        HookScope hook([&](TObject* w) {
            auto* f = dynamic_cast<TCViewZrX509BaseForm*>(w);
            if (!f) return int(mrCancel);
            actionVisible = f->actViewCRLElements->Visible();
            first = utf8(f->htmlView1->LoadedText());
            // The action is run only when visible. For 1000 entries, after therefore stays empty
            // and enabledAfter stays true.
            if (actionVisible) {
                f->actViewCRLElements->Execute();
                after = utf8(f->htmlView1->LoadedText());
                enabledAfter = f->actViewCRLElements->Enabled();
            }
            return int(mrCancel);
        });
        viewX509Object(crl.get(), 3, "Список", "");
        if (n <= 1000) {
            EXPECT_FALSE(actionVisible);
            EXPECT_EQ(full.c_str(), first);
        } else {
            EXPECT_TRUE(actionVisible);
            EXPECT_EQ(render(*crl, zhScreen), first);
            EXPECT_NE(first, after);
            EXPECT_EQ(full.c_str(), after);
            EXPECT_FALSE(enabledAfter);
        }
    }
}

TEST_F(ObjectViews, RevocationRequestPrintsWhatItShows) {
    x509fx::Pki pki;
    TZrX509 ee(pki.ee);
    // The revocation entry is owned by unique_ptr, and the revocation request is built from it.
    std::unique_ptr<TZrXRevokedCert> entry(ee.makeRev(1, 0, 0, true));
    ASSERT_TRUE(entry);
    TZrXRevReq rr(*entry);
    TZrX509 signer(pki.ee);
    // The request is signed with the end-entity certificate and its key.
    ASSERT_FALSE(zrx::x509::failed(rr.sign(signer, pki.eeKey)));
    viewfx::PdfPrinter pdf;
    std::string shown, printed;
    HookScope hook([&](TObject* w) {
        if (dynamic_cast<TPrintDialog*>(w)) return int(mrOk);
        auto* f = dynamic_cast<TCViewZrX509BaseForm*>(w);
        if (!f) return int(mrCancel);
        shown = utf8(f->htmlView1->LoadedText());
        // Tab 0 is selected explicitly, so the print comes from the request's own tab.
        f->pgc1->SetActivePageIndex(0);
        f->PrintAction->Execute();
        printed = utf8(f->htmlv33->LastPrintedText());
        return int(mrCancel);
    });
    viewX509Object(&rr, 3, "Запрос на отзыв", "");
    const std::string own = render(rr, zhScreen);
    // A position of 0 means the shown text begins with the request's own screen rendering. After
    // it come an <hr> and more content; 4 is the length of "<hr>".
    EXPECT_EQ(0u, shown.find(own));
    EXPECT_NE(std::string::npos, shown.find("<hr>", own.size()));
    EXPECT_GT(shown.size(), own.size() + 4);
    EXPECT_EQ(shown, printed);
}

// A 300-entry list gives more than one print page. When the dialog is accepted without a range,
// every page counted by PrintPageCount is printed and reaches the PDF.
TEST_F(ObjectViews, PrintWithoutRangePrintsTheWholeDocument) {
    x509fx::Pki pki;
    auto crl = viewfx::crlWith(pki, 300);
    viewfx::PdfPrinter pdf;
    int expected = 0, printedPages = 0;
    HookScope hook([&](TObject* w) {
        if (dynamic_cast<TPrintDialog*>(w)) return int(mrOk);
        auto* f = dynamic_cast<TCViewZrX509BaseForm*>(w);
        if (!f) return int(mrCancel);
        f->PrintAction->Execute();
        expected = f->htmlv33->PrintPageCount();
        printedPages = f->htmlv33->LastPagesPrinted();
        return int(mrCancel);
    });
    viewX509Object(crl.get(), 3, "Список", "");
    EXPECT_GT(expected, 1);
    EXPECT_EQ(expected, printedPages);
    EXPECT_EQ(expected, pdf.pages());
}

TEST_F(ObjectViews, CtrlInsertCopiesTheSelection) {
    auto* form = CreateComponent<TKeyViewFormEx>(Application);
    form->setHtml("<p>копия <b>текста</b></p>", nullptr);
    // The clipboard is cleared first, so the empty check below cannot see earlier contents.
    Clipboard()->Clear();
    uint16_t key = VK_INSERT;
    // Ctrl+Insert goes through the viewer's own OnKeyDown handler.
    form->htmlView1->OnKeyDown(form->htmlView1, key, ssCtrl);
    EXPECT_EQ("", Clipboard()->AsText());  // nothing selected: nothing copied
    form->htmlView1->SelectAll();
    form->htmlView1->OnKeyDown(form->htmlView1, key, ssCtrl);
    // The text form drops the bold markup, while the HTML form still contains the word.
    EXPECT_EQ("копия текста", Clipboard()->AsText());
    EXPECT_NE(std::string::npos, Clipboard()->AsHtml().find("текста"));
    Clipboard()->Clear();
    form->Free();
}

// Long values break where the view marks it, yet the text copied out of the
// view carries each value exactly as it is: nothing inserted into it.
TEST_F(ObjectViews, CopiedTextCarriesTheValuesAsTheyAre) {
    x509fx::Pki pki;
    TZrX509 cert(pki.ee);
    // These are the SHA-256 and SHA-1 fingerprints and the key ID in hex: values long enough for
    // the view to mark break points in them.
    const std::string values[] = {cert.fingerprint(EVP_sha256()).str(), cert.fingerprint(EVP_sha1()).str(),
                                  cert.keyID().toHex(true).str()};
    std::string text, html, plain;
    HookScope hook([&](TObject* w) {
        auto* f = dynamic_cast<TCViewZrX509BaseForm*>(w);
        if (!f) return int(mrCancel);
        Clipboard()->Clear();
        f->htmlView1->SelectAll();
        f->htmlView1->CopyToClipboard();
        text = Clipboard()->AsText();
        html = Clipboard()->AsHtml();
        plain = f->htmlView1->PlainText();
        Clipboard()->Clear();
        return int(mrOk);
    });
    EXPECT_EQ(mrOk, viewX509Object(&cert, 3, "Сертификат", ""));
    // The view marks where the long values may break.
    EXPECT_NE(std::string::npos, render(cert, zhScreen).find("<wbr>"));
    for (const std::string& v : values) {
        SCOPED_TRACE(v);
        EXPECT_NE(std::string::npos, text.find(v));
        EXPECT_NE(std::string::npos, plain.find(v));
        EXPECT_NE(std::string::npos, html.find(v));
    }
    // Neither a zero-width space nor the zrx-wbr marker may remain in any of the three copies.
    // Each value must therefore appear unbroken.
    for (const std::string& copy : {text, html, plain}) {
        EXPECT_EQ(std::string::npos, copy.find("\u200B"));
        EXPECT_EQ(std::string::npos, copy.find("zrx-wbr"));
    }
}

TEST_F(ObjectViews, CertificateViewSnapshot) {
    x509fx::Pki pki;
    TZrX509 cert(pki.ee);
    TZrX509 issuer(pki.inter);
    ASSERT_FALSE(zrx::x509::failed(cert.attachSigner(issuer)));
    const char* dirEnv = std::getenv("ZRX_VIEW_SNAPSHOT_DIR");
    zrxtest::TempDir tmp;
    // A non-empty ZRX_VIEW_SNAPSHOT_DIR receives the picture. Otherwise it goes to the temporary
    // directory.
    const std::string png = (dirEnv && *dirEnv ? std::string(dirEnv) : tmp.str()) + "/certificate-view.png";
    bool saved = false;
    HookScope hook([&](TObject* w) {
        auto* f = dynamic_cast<TCViewZrX509BaseForm*>(w);
        if (!f) return int(mrCancel);
        // Messages are processed so the form is painted before its image is saved.
        Application->ProcessMessages();
        saved = SaveControlImage(f, png);
        return int(mrOk);
    });
    EXPECT_EQ(mrOk, viewX509Object(&cert, 0, "сертификата", "Загрузка"));
    EXPECT_TRUE(saved);
    // A size over 1000 bytes means the saved file holds an actual image.
    EXPECT_GT(fileSize(png.c_str()), 1000);
}

}  // namespace
