/*
 * Tests the device selection dialog and the HSM token checks built on it. The first four cases
 * drive TSelDevForm directly with generated device names. They cover the column layout and search
 * panel by entry count and mode, the search order over label, name and serial, a sort state that
 * outlives one window, and the selected row's colours. TokenRule then initialises two SoftHSM2
 * tokens per case, one empty and one holding an issued certificate, and finds them by label in the
 * PKCS#11 slot directory. The later cases use them to check checkHsmToken under configuration
 * macros, the dialog's refusal path and showTokenCertificates.
 */
#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "views/CertFixture.h"
#include "locations/DeviceListUnit.h"
#include "dialogs/MessageView.h"
#include "components/CCompStorage.h"
#include "platform/core/config/CfgMacros.h"
#include "platform/p11/P11Storage.h"
#include "platform/p11/SoftHsmFixture.h"
#include "platform/runtime/ResultCodes.h"
#include "views/ReadableColors.h"

namespace {

// Builds the names "dev0" up to "dev{n-1}" in that order; n of 0 gives an empty list, which the
// empty-dialog case needs.
TCStringList devices(int n) {
    TCStringList list;
    for (int i = 0; i < n; ++i) list.add(("dev" + std::to_string(i)).c_str());
    return list;
}

// Keeps the process-wide sort state of the dialog as the case found it.
struct SortStateGuard {
    // The column and direction are read when the guard is built, so the destructor restores them
    // even when a failed assertion ends the case early.
    int column = selDevSortColumn(), direction = selDevSortDirection();
    ~SortStateGuard() { setSelDevSortState(column, direction); }
};

// Collects the row captions in display order, so a sort result can be compared as one vector.
std::vector<std::string> captions(TSelDevForm* f) {
    std::vector<std::string> out;
    for (int i = 0; i < f->lv1->Items()->Count(); ++i) out.push_back(f->lv1->Items()->Item(i)->Caption());
    return out;
}

TEST(SelDevForm, PlainAndWideModesAndTheSearchPanel) {
    EnsureApplication();
    int refusals = 0;
    // Each modal window is counted and answered with mrOk, so no case blocks waiting for input.
    SetModalHook([&](TObject*) {
        ++refusals;
        return int(mrOk);
    });
    struct Case {
        int entries;
        bool plain;
        int columns;
        bool searchPanel;
    } cases[] = {{9, false, 3, false}, {10, false, 3, true}, {10, true, 1, false}, {0, false, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        TCStringList list = devices(c.entries);
        auto* f = CreateComponent<TSelDevForm>(Application, &list, true, c.plain);
        EXPECT_EQ(f->lv1->Columns()->Count(), c.columns);
        EXPECT_EQ(f->pnl1->Visible(), c.searchPanel);
        EXPECT_EQ(f->lv1->Items()->Count(), c.entries);
        // The stored-state name depends on the mode, so plain and wide windows keep separate saved
        // settings.
        EXPECT_EQ(f->cmpstrg1->ValueName(), c.plain ? "SelDevForm" : "SelDevForm_W");
        // Plain lists are not checked: the selection is accepted as it is.
        EXPECT_EQ(f->acceptSelection("anything"), c.plain);
        f->Free();
    }
    // Each of the three non-plain cases refuses the unknown name and opens one modal message; the
    // plain case opens none.
    EXPECT_EQ(refusals, 3);
    SetModalHook(nullptr);
}

TEST(SelDevForm, SearchTriesLabelThenNameThenSerialAndDoesNotWrap) {
    EnsureApplication();
    TCStringList list = devices(10);
    auto* f = CreateComponent<TSelDevForm>(Application, &list, false, false);
    auto setLabel = [&](int row, const char* label, const char* serial) {
        TListItem* item = f->lv1->Items()->Item(row);
        item->SubItems()->Clear();
        item->SubItems()->Add(label);
        item->SubItems()->Add(serial);
    };
    // Every row first gets an empty label and serial, so only the rows set below can match a
    // search.
    for (int i = 0; i < 10; ++i) setLabel(i, "", "");
    setLabel(7, "Бета-токен", "S7");
    setLabel(3, "", "БЕТА-3");
    // The name is changed both in the list and in the row caption, so the two agree for the name
    // search.
    list.item(2) = "x-бета";
    f->lv1->Items()->Item(2)->SetCaption("x-бета");

    // The label column is searched first, then the names, then the serials.
    f->hst1->SetText("БЕТА");
    // Calls the change handler directly, as typing would; "БЕТА" finds the label "Бета-токен" in
    // row 7 before the name "x-бета" in row 2 or the serial "БЕТА-3" in row 3, so matching ignores
    // letter case.
    f->hst1Change(f->hst1);
    ASSERT_NE(f->lv1->Selected(), nullptr);
    EXPECT_EQ(f->lv1->Selected()->Index(), 7);
    f->btn3Click(f->btn3);  // nothing after row 7: the selection stays
    EXPECT_EQ(f->lv1->Selected()->Index(), 7);
    f->btn4Click(f->btn4);  // backwards from row 6: no label, then the name of row 2
    EXPECT_EQ(f->lv1->Selected()->Index(), 2);

    // Setting the text here does not run the change handler, so the selection made next is the
    // starting point for the backward step.
    f->hst1->SetText("dev");
    f->lv1->SetSelected(f->lv1->Items()->Item(1));
    f->btn4Click(f->btn4);  // the first item is reachable backwards
    EXPECT_EQ(f->lv1->Selected()->Index(), 0);
    // A second backward step from row 0 finds nothing earlier and leaves row 0 selected.
    f->btn4Click(f->btn4);
    EXPECT_EQ(f->lv1->Selected()->Index(), 0);

    f->hst1->SetText("");
    // An empty search text leaves the current selection as it was.
    f->hst1Change(f->hst1);
    EXPECT_EQ(f->lv1->Selected()->Index(), 0);
    f->Free();
}

TEST(SelDevForm, SortStateCarriesOverToTheNextWindow) {
    EnsureApplication();
    SortStateGuard guard;
    // Starts from column 0 ascending, so the first click below flips it to descending.
    setSelDevSortState(0, 1);
    TCStringList list;
    // The expected orders put "a", "b", "C" together ascending, not in byte order where "C" would
    // come first, so the sort ignores letter case.
    for (const char* n : {"b", "C", "a"}) list.add(n);
    auto* f = CreateComponent<TSelDevForm>(Application, &list, false, true);
    // A click still sorts a plain window and updates the shared state; only the sort on opening is
    // skipped there.
    f->lv1ColumnClick(f->lv1, f->lv1->Columns()->Items(0));
    EXPECT_EQ(selDevSortDirection(), -1);
    EXPECT_EQ(captions(f), (std::vector<std::string>{"C", "b", "a"}));
    f->Free();

    // A wide window applies the stored column 0, direction -1 when it opens.
    auto* g = CreateComponent<TSelDevForm>(Application, &list, false, false);
    EXPECT_EQ(selDevSortColumn(), 0);
    EXPECT_EQ(selDevSortDirection(), -1);
    // It opens sorted as the run left it.
    EXPECT_EQ(captions(g), (std::vector<std::string>{"C", "b", "a"}));
    g->lv1ColumnClick(g->lv1, g->lv1->Columns()->Items(0));
    EXPECT_EQ(captions(g), (std::vector<std::string>{"a", "b", "C"}));
    // A click on a different column sets that column ascending instead of toggling the direction.
    g->lv1ColumnClick(g->lv1, g->lv1->Columns()->Items(2));
    EXPECT_EQ(selDevSortColumn(), 2);
    EXPECT_EQ(selDevSortDirection(), 1);
    g->Free();

    // A plain list has no such column: it keeps the devices' own order.
    auto* h = CreateComponent<TSelDevForm>(Application, &list, false, true);
    EXPECT_EQ(captions(h), (std::vector<std::string>{"b", "C", "a"}));
    h->Free();
}

TEST(SelDevForm, SelectedRowKeepsItsColourWithoutFocus) {
    EnsureApplication();
    TCStringList list = devices(2);
    auto* f = CreateComponent<TSelDevForm>(Application, &list, false, true);
    bool draw = true;
    // The brush is preset to clWindow so the unselected call can be seen to leave it untouched.
    f->lv1->Canvas()->Brush()->SetColor(clWindow);
    f->lv1AdvancedCustomDrawItem(f->lv1, f->lv1->Items()->Item(0), 0, cdPrePaint, draw);
    EXPECT_EQ(f->lv1->Canvas()->Brush()->Color(), clWindow);
    // With cdsSelected the brush and font get fixed colours, whether or not the list has focus.
    f->lv1AdvancedCustomDrawItem(f->lv1, f->lv1->Items()->Item(0), cdsSelected, cdPrePaint, draw);
    EXPECT_EQ(f->lv1->Canvas()->Brush()->Color(), TColor(0xE8DACC));
    EXPECT_EQ(f->lv1->Canvas()->Font()->Color(), kTextOnFixedBackground);
    f->Free();
}

// Registers the SoftHSM folder environment once for the whole program; the pointer is kept only so
// the call runs during static initialisation.
[[maybe_unused]] ::testing::Environment* const gHsmEnvironment =
    ::testing::AddGlobalTestEnvironment(new zrxtest::SoftHsmFolder);

// Two fresh SoftHSM2 tokens: one empty, one holding a certificate (which
// also makes it a token with objects).
class TokenRule : public ::testing::Test {
protected:
    // Both tokens are initialised with these PINs, and storeCertificate logs in with the user PIN.
    static constexpr const char* kSoPin = "12345678";
    static constexpr const char* kUserPin = "87654321";

    void SetUp() override {
        EnsureApplication();
        // The counter is static, so each SetUp gives new labels and the slot scan below finds only
        // this case's tokens.
        static int round = 0;
        const std::string suffix = " " + std::to_string(++round);
        emptyLabel = "Пустой" + suffix;
        certLabel = "С сертификатом" + suffix;
        for (const std::string& label : {emptyLabel, certLabel})
            ASSERT_TRUE(zrxtest::SoftHsmFolder::hsm->initToken(label, kSoPin, kUserPin));
        // The module sees tokens made by another process when it starts again.
        TCP11Lib::forMedia(P11_MEDIA_HSM)->close();
        // Scans every slot, skips uninitialised ones and picks the two tokens by label.
        TCP11ActiveToken storage(P11_MEDIA_HSM);
        TCP11Slots* slots = storage.directory();
        ASSERT_NE(slots, nullptr);
        for (int i = 0; i < slots->count(); ++i) {
            TCP11Slot* s = slots->item(i);
            if (!s->tokenInitialized()) continue;
            if (s->getLabel() == emptyLabel) emptyToken = s->getTokenName();
            if (s->getLabel() == certLabel) {
                certToken = s->getTokenName();
                // The slot is kept for storeCertificate and for the list entries in the refusal
                // test.
                certSlot = s;
            }
        }
        ASSERT_FALSE(emptyToken.empty());
        ASSERT_FALSE(certToken.empty());
        // A signature certificate made for the key profile "sign".
        ASSERT_TRUE(certs.root("CA"));
        // The openssl tool learns the profile attribute from a configuration file.
        const std::string conf = certs.dir().file("oids.cnf");
        zrxtest::writeFile(conf,
                           "oid_section = oids\n[oids]\nzorenProfileID = "
                           "2.25.229462738156130834534923636639552198472.1.2\n[req]\n"
                           "distinguished_name = dn\n[dn]\n");
        // OPENSSL_CONF is set only around the issue call, so later openssl runs in the process do
        // not read this file.
        setenv("OPENSSL_CONF", conf.c_str(), 1);
        const bool issued = certs.issue("Owner", "CA", "keyUsage=digitalSignature", "/CN=Владелец/zorenProfileID=sign");
        unsetenv("OPENSSL_CONF");
        ASSERT_TRUE(issued);
        storeCertificate();
    }
    void TearDown() override {
        // Empty macros and the removed global value keep one case's settings from reaching the
        // next.
        registerCFGMacro("onlyEmptyTokens", "");
        registerCFGMacro("tknCertProfile", "");
        unregisterGlobalIntValue("disabledTknCertFlags");
    }

    // Stores the Owner certificate on the certificate token as a persistent X.509 certificate
    // object with DER value and DER subject, in a session logged in with the user PIN.
    void storeCertificate() {
        TZrX509 cert;
        ASSERT_TRUE(cert.loadFromFile(certs.crt("Owner").c_str()));
        std::vector<uint8_t> der;
        ASSERT_FALSE(isFailure(cert.encode(der)));
        unsigned char* subj = nullptr;
        // With a null target pointer i2d_X509_NAME allocates the buffer itself; it is copied into
        // subject and then freed with OPENSSL_free.
        const int subjLen = i2d_X509_NAME(X509_get_subject_name(cert.handle()), &subj);
        std::string subject(reinterpret_cast<char*>(subj), size_t(subjLen));
        OPENSSL_free(subj);
        TCP11Token token;
        ASSERT_EQ(token.startSession(certSlot, true), 0u);
        ASSERT_EQ(token.login(kUserPin, false), 0u);
        CK_OBJECT_CLASS cls = CKO_CERTIFICATE;
        CK_CERTIFICATE_TYPE type = CKC_X_509;
        CK_BBOOL yes = CK_TRUE;
        // The attributes point at locals, subject and der, which all stay alive until createObject
        // returns.
        std::vector<CK_ATTRIBUTE> tmpl = {{CKA_CLASS, &cls, sizeof cls},
                                          {CKA_SUBJECT, subject.data(), subject.size()},
                                          {CKA_CERTIFICATE_TYPE, &type, sizeof type},
                                          {CKA_TOKEN, &yes, sizeof yes},
                                          {CKA_VALUE, der.data(), der.size()}};
        CK_OBJECT_HANDLE h;
        ASSERT_EQ(token.createObject(tmpl, h), 0u);
        token.closeSession();
    }

    zrxtest::CertMaker certs;
    std::string emptyLabel, certLabel, emptyToken, certToken;
    TCP11Slot* certSlot = nullptr;
};

TEST_F(TokenRule, CheckHsmTokenTable) {
    // Precondition: the stored certificate alone makes the token count as holding keys.
    ASSERT_EQ(isTokenEmpty(certToken.c_str(), nullptr), P11_TOKEN_HOLDS_KEYS);
    // A serial no token has, used for the load-failure branches.
    const std::string missing = "SoftHSM_v2#nosuchserial";
    struct Case {
        const char* onlyEmpty;
        const std::string* token;
        int64_t disabledFlags;
        const char* profiles;
        bool accepted;
        const char* message;  // a part of the refusal
    } cases[] = {
        {"yes", &emptyToken, 0, "", true, ""},
        {"YES", &certToken, 0, "", false, "уже содержит ключи"},
        {"yes", &missing, 0, "", false, "Ошибка загрузки данных HSM-токена"},
        {"no", &emptyToken, 0x20000, "admin", true, ""},
        {"", &certToken, 0, "", true, ""},
        {"", &certToken, 0x20000, "", false, "обладающий недопустимыми"},
        {"", &certToken, 0x1, "", true, ""},
        {"", &certToken, 0, "signer,admin", false, "сертификат профиля 'sign'"},
        {"", &certToken, 0, "admin, SIGN", true, ""},
        {"", &certToken, 0, "sign", true, ""},
        {"", &missing, 0, "", false, "Ошибка загрузки сертификата из выбранного HSM-токена"},
    };
    // "yes" and "YES" both enable the empty-only rule, and "no" skips the flag and profile checks.
    // With the macro empty the certificate is judged: one flag value refuses it and another does
    // not. The profile list is split at commas, trimmed and compared ignoring case, and only whole
    // names match, so "signer" does not match "sign".
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.onlyEmpty) + " " + *c.token + " " + c.profiles);
        registerCFGMacro("onlyEmptyTokens", c.onlyEmpty);
        registerCFGMacro("tknCertProfile", c.profiles);
        registerGlobalIntValue("disabledTknCertFlags", c.disabledFlags);
        TCString message;
        // An accepted token must leave the message empty; a refused one must contain the expected
        // fragment.
        EXPECT_EQ(checkHsmToken(c.token->c_str(), message), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(message.isEmpty());
        } else {
            EXPECT_NE(std::string(message.c_str()).find(c.message), std::string::npos) << message.c_str();
        }
    }
}

TEST_F(TokenRule, ARefusedTokenIsShownAndTheDialogStaysOpen) {
    // Only empty tokens are allowed here; both entries carry the same slot object and differ only
    // in name.
    registerCFGMacro("onlyEmptyTokens", "yes");
    TCStringList list;
    list.add(emptyToken.c_str(), certSlot);
    list.add(certToken.c_str(), certSlot);
    std::vector<std::string> shown;
    SetModalHook([&](TObject* w) -> int {
        if (auto* m = dynamic_cast<TMessageViewForm*>(w)) shown.push_back(m->message());
        return mrOk;
    });
    auto* f = CreateComponent<TSelDevForm>(Application, &list, true, false);
    // The list opens sorted: the rows are found by their names.
    auto row = [f](const std::string& name) -> TListItem* {
        for (int i = 0; i < f->lv1->Items()->Count(); ++i)
            if (f->lv1->Items()->Item(i)->Caption() == name) return f->lv1->Items()->Item(i);
        return nullptr;
    };
    ASSERT_NE(row(certToken), nullptr);
    ASSERT_NE(row(emptyToken), nullptr);
    // The token label is shown in the row's first sub-item.
    EXPECT_EQ(row(certToken)->SubItems()->Strings(0), certLabel);
    f->lv1->SetSelected(row(certToken));
    // The refused token keeps ModalResult at mrNone, so the dialog stays open with one message
    // shown.
    f->act1Execute(f->act1);
    EXPECT_EQ(f->ModalResult(), mrNone);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("уже содержит ключи"), std::string::npos);
    f->lv1->SetSelected(row(emptyToken));
    f->act1Execute(f->act1);
    EXPECT_EQ(f->ModalResult(), mrOk);
    SetModalHook(nullptr);
    f->Free();
}

// Looking at a token's certificates: a token without any says so, a token
// that cannot be read says why, and one certificate opens its view.
TEST_F(TokenRule, TokenCertificatesSayWhatWasFound) {
    const std::string missing = "SoftHSM_v2#nosuchserial";
    struct Case {
        const std::string* token;
        const char* message;  // a part of the one message shown; empty: no message
        bool error;
    } cases[] = {
        {&emptyToken, "нет сертификатов", false},
        {&missing, "Ошибка загрузки списка сертификатов из выбранного токена. ", true},
        {&certToken, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.token);
        std::vector<std::string> shown;
        bool error = false;
        int views = 0;
        // Every window is cancelled; a message window is recorded, and its img4 icon tells an
        // error apart, while any other window counts as a certificate view.
        SetModalHook([&](TObject* w) -> int {
            if (auto* m = dynamic_cast<TMessageViewForm*>(w)) {
                shown.push_back(m->message());
                error = m->img4->Visible();
            } else {
                ++views;
            }
            return mrCancel;
        });
        showTokenCertificates(c.token->c_str());
        SetModalHook(nullptr);
        if (!*c.message) {
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(views, 1);
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(c.message), std::string::npos) << shown[0];
        EXPECT_EQ(error, c.error);
        // A failure names its reason after the operation.
        if (c.error) {
            // The text must be longer than the fragment plus two characters, so some reason
            // follows it.
            EXPECT_GT(shown[0].size(), std::string(c.message).size() + 2) << shown[0];
        }
    }
}

}  // namespace
