// The application's shared services: file names and dialogs for certificates
// and requests, the load and save loops, the password policy, tool-bar
// tidying and the region list.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "dialogs/AppServices.h"
#include "components/CompoundEdit.h"
#include "html/viewer/WindowViewer.h"
#include "platform/core/x509/X509Fixtures.h"
#include "platform/core/x509/ZrX509.h"
#include "platform/framework/Dialogs.h"
#include "platform/framework/QtTestApp.h"
#include "platform/framework/StdCtrls.h"
#include "platform/framework/TRegistry.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Messages.h"
#include "platform/runtime/Passwords.h"
#include "platform/runtime/Translation.h"
#include "platform/x509api/ZrX509Api.h"
#include "platform/core/x509/ZrX509Req.h"
#include "views/HtmlViewerColor.h"
#include "views/VZrX509BaseForm.h"
#include "support/TempDir.h"
#include "dialogs/FileDialogs.h"
#include "views/ObjectFiles.h"

// Qt last: what a label shows.
#include <QLabel>

namespace {

// Installs a modal hook for the lifetime of the scope and puts the previous one back on
// destruction. Each dialog or form that the services show modally reaches the test's lambda
// instead of a user. The lambda's return value is used as the modal result.
class HookScope {
public:
    // The return value of SetModalHook is kept as the hook to restore, so nested or successive
    // scopes unwind in reverse order.
    explicit HookScope(TModalHook h) : old_(SetModalHook(std::move(h))) {}
    ~HookScope() { SetModalHook(old_); }

private:
    TModalHook old_;
};

// Collects the error texts the library shows.
std::vector<std::string> gShown;
// Stores a null text as an empty string, so the entry still counts toward gShown.size(). Returning
// mrOk acts as if the user closed the box.
int collectMessage(const char* text, int) {
    gShown.push_back(text ? text : "");
    return mrOk;
}
// Sends the library's message boxes to collectMessage for the lifetime of the scope. gShown is
// cleared on entry and on exit, so a test counts only the messages it caused itself.
class MessageScope {
public:
    MessageScope() : old_(kvdSetShowMessageFunc(collectMessage)) { gShown.clear(); }
    ~MessageScope() {
        kvdSetShowMessageFunc(old_);
        gShown.clear();
    }

private:
    KVD_ShowMessageFunc old_;
};

// Builds a certificate whose subject has CN = cn and, when serial is given, a serialNumber entry.
// When ca is set it gets a critical basicConstraints CA:TRUE. The caller owns the key and may
// reuse it for several certificates.
X509* certWith(const char* cn, const char* serial, bool ca, EVP_PKEY* key) {
    x509fx::CertSpec s;
    s.subject = {{"CN", cn}};
    if (serial) s.subject.emplace_back("serialNumber", serial);
    if (ca) s.exts = {{NID_basic_constraints, "critical,CA:TRUE"}};
    return x509fx::makeCert(s, key, nullptr, nullptr);
}

class AppServices : public ::testing::Test {
protected:
    void SetUp() override { ensureQtApp(); }
};

// The expected names show the rules. A CA with a serial is named after the serial ("UA-0001.crt").
// A CA without one gets "noname.crt". A non-CA is named after its transliterated CN even when a
// serial exists. Path pieces in either source are flattened, e.g. "../UA/0001" gives
// "_UA_0001.crt".
TEST_F(AppServices, ProposedCertificateNames) {
    struct Case {
        const char* cn;
        const char* serial;
        bool ca;
        const char* expected;
    };
    const Case cases[] = {
        {"Корневой ЦСК", "UA-0001", true, "UA-0001.crt"},      {"Корневой ЦСК", "../UA/0001", true, "_UA_0001.crt"},
        {"Корневой ЦСК", nullptr, true, "noname.crt"},         {"Щербак Юлія", nullptr, false, "Shcherbak_Yuliia.crt"},
        {"Петренко Іван", "UA-9", false, "Petrenko_Ivan.crt"}, {".ssh/../Іван", nullptr, false, "ssh_.._Ivan.crt"},
    };
    EVP_PKEY* key = x509fx::newKey();
    for (const Case& c : cases) {
        TZrX509 cert(certWith(c.cn, c.serial, c.ca, key), true);
        EXPECT_EQ(c.expected, std::string(proposedCertificateFileName(cert).c_str())) << c.cn;
    }
    // The key is freed only after the loop, when every certificate built from it has gone out of
    // scope.
    EVP_PKEY_free(key);
}

// The hook records each file dialog's settings and then cancels. Each ask* function therefore
// returns without a name, and the assertions look only at how the dialog was set up.
TEST_F(AppServices, FiltersTitlesAndExtensionsOfTheFileDialogs) {
    struct Seen {
        std::string title, filter, ext;
        bool save = false;
        TOpenOptions options = 0;
    } seen;
    HookScope hook([&](TObject* w) {
        auto* d = dynamic_cast<TOpenDialog*>(w);
        // Any modal object that is not a file dialog is cancelled, so only TOpenDialog settings
        // are recorded.
        if (!d) return int(mrCancel);
        seen = {d->Title(), d->Filter(), d->DefaultExt(), d->IsSaveDialog(), d->Options()};
        return int(mrCancel);
    });
    TCString name;
    EXPECT_FALSE(askCertFileToLoad(name));
    EXPECT_EQ("Загрузка сертификата", seen.title);
    EXPECT_EQ("crt", seen.ext);
    EXPECT_FALSE(seen.save);
    EXPECT_TRUE(seen.options & ofSet(ofFileMustExist));
    // QtFileFilters turns the pipe-separated description|mask filter into Qt entries "description
    // (masks)". The last assertion in this test shows that ';' between masks becomes a space.
    EXPECT_EQ((std::vector<String>{"Файлы сертификатов (*.crt)", "Файлы сертификатов (*.cer)",
                                   "PEM-файлы сертификатов(*.pem)", "Все файлы (*.*)"}),
              QtFileFilters(seen.filter));
    askCertFileToSave(name);
    EXPECT_EQ("Запись сертификата", seen.title);
    // The save dialog must ask before overwriting, unlike the load dialog, which requires the file
    // to exist.
    EXPECT_TRUE(seen.save && (seen.options & ofSet(ofOverwritePrompt)));
    EXPECT_EQ((std::vector<String>{"Файлы сертификатов (*.crt)", "PEM-файлы сертификатов(*.pem)", "Все файлы (*.*)"}),
              QtFileFilters(seen.filter));
    askRequestFileToSave(name, false);
    EXPECT_EQ("p10", seen.ext);
    EXPECT_EQ("Запись запроса", seen.title);
    EXPECT_EQ((std::vector<String>{"Файлы простых заявок на сертификат (*.p10)", "PEM-файлы заявок(*.pem)",
                                   "Все файлы (*.*)"}),
              QtFileFilters(seen.filter));
    // With the second argument true, the registered-request (*.rq7) entry is inserted second among
    // three filters. A given title replaces the default one.
    askRequestFileToSave(name, true, "Свой заголовок");
    EXPECT_EQ("Свой заголовок", seen.title);
    EXPECT_EQ(3u, QtFileFilters(seen.filter).size());
    EXPECT_EQ("Файлы зарегистрированных заявок (*.rq7)", QtFileFilters(seen.filter)[1]);
    askRegisteredRequestFileToSave(name);
    EXPECT_EQ("rq7", seen.ext);
    EXPECT_EQ((std::vector<String>{"Файлы зарегистрированных заявок (*.rq7)", "Все файлы (*.*)"}),
              QtFileFilters(seen.filter));
    // Masks with ';' and a description without them.
    EXPECT_EQ((std::vector<String>{"Картинки (*.png *.gif)"}), QtFileFilters("Картинки|*.png;*.gif"));
}

// saveFileDialog splits the proposed full name into the dialog's InitialDir and FileName. On mrOk
// it writes the chosen name back into its argument. Here "/home/user/certs/Ivan.crt" splits into
// "/home/user/certs" and "Ivan.crt", and the name becomes "/tmp/other.crt".
TEST_F(AppServices, ProposedNameGivesFolderAndFile) {
    std::string dir, file;
    HookScope hook([&](TObject* w) {
        auto* d = dynamic_cast<TOpenDialog*>(w);
        if (!d) return int(mrCancel);
        dir = d->InitialDir();
        file = d->FileName();
        d->SetFileName("/tmp/other.crt");
        return int(mrOk);
    });
    TCString name("/home/user/certs/Ivan.crt");
    EXPECT_TRUE(saveFileDialog(name, "t", "Все|*.*", "crt"));
    EXPECT_EQ("/home/user/certs", dir);
    EXPECT_EQ("Ivan.crt", file);
    EXPECT_EQ("/tmp/other.crt", std::string(name.c_str()));
}

TEST_F(AppServices, CertificateIsWrittenAsPemByExtensionInAnyCase) {
    zrxtest::TempDir tmp;
    x509fx::Pki pki;
    TZrX509 cert(pki.ee);
    // Traced cases. "a.pem", "b.PEM" and "c.Pem" are written as PEM at the chosen path. "d.crt" is
    // written at its path without a PEM header. "e" has no extension, so ".crt" is appended and
    // the data is not PEM. Only the length test sets "e" apart, because the other four names are
    // all five characters.
    for (const char* n : {"a.pem", "b.PEM", "c.Pem", "d.crt", "e"}) {
        std::string chosen = tmp.file(n);
        // The hook is rebuilt on each pass so that each save picks up that pass's file name.
        HookScope hook([&](TObject* w) {
            auto* d = dynamic_cast<TOpenDialog*>(w);
            if (!d) return int(mrCancel);
            d->SetFileName(chosen);
            return int(mrOk);
        });
        ASSERT_TRUE(saveCertificateFile(cert)) << n;
        const bool pem = std::string(n).size() > 4;
        std::string written;
        const std::string path = pem || std::string(n) == "d.crt" ? chosen : chosen + ".crt";
        ASSERT_EQ(0, readBuff(path.c_str(), written)) << path;
        EXPECT_EQ(pem && std::string(n) != "d.crt", written.rfind("-----BEGIN", 0) == 0) << n;
    }
}

// The first dialog answers a path in a folder that does not exist. The write fails, the error
// naming the path is shown once, and the dialog opens again. The second time it is cancelled, so
// the save returns false after exactly two dialogs.
TEST_F(AppServices, FailedSaveIsShownAndAskedAgain) {
    MessageScope messages;
    x509fx::Pki pki;
    TZrX509 cert(pki.ee);
    int asked = 0;
    HookScope hook([&](TObject* w) {
        auto* d = dynamic_cast<TOpenDialog*>(w);
        if (!d) return int(mrCancel);
        if (++asked > 1) return int(mrCancel);
        d->SetFileName("/nonexistent-folder/x/y.crt");
        return int(mrOk);
    });
    EXPECT_FALSE(saveCertificateFile(cert));
    EXPECT_EQ(2, asked);
    ASSERT_EQ(1u, gShown.size());
    EXPECT_NE(std::string::npos, gShown[0].find("/nonexistent-folder/x/y.crt"));
}

// A request that cannot be written is said to be a write failure, in the
// texts the program's start-up registers, and the dialog is offered again.
TEST_F(AppServices, RequestNotWrittenIsSaidToBeAWriteFailure) {
    MessageScope messages;
    // Registers the translated texts so that the write-error line below reads as the program shows
    // it.
    ZrX_IntTranslations(2, 0);  // the libraries' texts, as the start-up registers them
    EVP_PKEY* key = x509fx::newKey();
    X509_REQ* r = X509_REQ_new();
    X509_NAME_add_entry_by_txt(X509_REQ_get_subject_name(r), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("Петренко Иван"), -1, -1, 0);
    X509_REQ_set_pubkey(r, key);
    X509_REQ_sign(r, key, EVP_sha256());
    EVP_PKEY_free(key);
    const TZrX509Req req(r, true);
    int asked = 0;
    HookScope hook([&](TObject* w) {
        auto* d = dynamic_cast<TOpenDialog*>(w);
        if (!d || ++asked > 1) return int(mrCancel);
        d->SetFileName("/nonexistent-folder/x/y.p10");
        return int(mrOk);
    });
    EXPECT_FALSE(saveRequestFile(req));
    EXPECT_EQ(2, asked);
    ASSERT_EQ(1u, gShown.size());
    // The box has the operation line with the path, the write-error text and the system's reason,
    // with the error number shown negated.
    EXPECT_EQ(
        "Сохранение запроса на сертификат в файл \"/nonexistent-folder/x/y.p10\".\n Ошибка записи файла!\n"
        "Нет такого файла или папки (-2)",
        gShown[0]);
    // Removes the registered texts and resets the translation so that later tests see the default
    // messages.
    KRTL_RemoveFacilityMessages(KFAC_RUNTIME);
    zrnResetTranslation();
}

// A certificate or request that cannot be saved, and a certificate that
// cannot be read, are said with the reason the file services gave, under
// the box's own words.
TEST_F(AppServices, AFileThatFailsIsSaidWithTheFileServicesReason) {
    MessageScope messages;
    zrxtest::TempDir tmp;
    x509fx::Pki pki;
    const TZrX509 cert(pki.ee);
    EVP_PKEY* key = x509fx::newKey();
    X509_REQ* r = X509_REQ_new();
    X509_REQ_set_pubkey(r, key);
    X509_REQ_sign(r, key, EVP_sha256());
    EVP_PKEY_free(key);
    const TZrX509Req req(r, true);
    // A FIFO is not a regular file, so both writing a request to it and reading a certificate from
    // it must fail with the not-a-regular-file reason.
    const std::string fifo = tmp.file("fifo.p10"), shared = tmp.file("shared");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    // chmod is called after mkdir because mkdir's mode is reduced by the umask, and the folder
    // must really be writable by everyone.
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    const std::string notAFile = "Это не обычный файл: канал, сокет или устройство";
    enum Act { saveCertificate, saveRequest, loadCertificate };
    const struct Case {
        const char* what;
        bool rootOnly;  // a folder all may write refuses root's work alone
        std::string file;
        Act act;
        std::string box;
    } cases[] = {
        {"a certificate into a folder all may write", true, shared + "/c.crt", saveCertificate,
         "Ошибка записи сертификата в файл \"" + shared + "/c.crt\"!\nпапку '" + shared +
             "' могут изменять несколько пользователей"},
        {"a request onto a FIFO", false, fifo, saveRequest,
         "Сохранение запроса на сертификат в файл \"" + fifo + "\".\n " + KRTL_GetTextMessage(KR_E_WRITE).str() +
             "!\n" + notAFile},
        {"a certificate read from a FIFO", false, fifo, loadCertificate,
         "Загрузка. Ошибка чтения сертификата!\n" + notAFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The world-writable-folder refusal is checked only when running as root, as the field
        // comment says. Otherwise that case is skipped.
        if (c.rootOnly && ::geteuid() != 0) continue;
        gShown.clear();
        int asked = 0;
        HookScope hook([&](TObject* w) {
            auto* d = dynamic_cast<TOpenDialog*>(w);
            if (!d) return int(mrYes);  // replace what lies at the name
            if (++asked > 1) return int(mrCancel);
            d->SetFileName(c.file);
            return int(mrOk);
        });
        TZrX509 loaded;
        switch (c.act) {
        case saveCertificate: EXPECT_FALSE(saveCertificateFile(cert)); break;
        case saveRequest: EXPECT_FALSE(saveRequestFile(req)); break;
        // false as the third argument skips the confirming view, so only the read failure is
        // checked.
        case loadCertificate: EXPECT_FALSE(loadCertificateFile("Загрузка", loaded, false)); break;
        }
        ASSERT_EQ(1u, gShown.size());
        EXPECT_EQ(c.box, gShown[0]);
    }
    // Whether or not the root case ran, no file may have been left in the shared folder.
    EXPECT_TRUE(std::filesystem::is_empty(shared));
}

TEST_F(AppServices, LoadRetriesUntilAReadableConfirmedCertificate) {
    MessageScope messages;
    zrxtest::TempDir tmp;
    x509fx::Pki pki;
    const std::string bad = tmp.file("bad.crt"), good = tmp.file("good.crt");
    { std::ofstream(bad) << "not a certificate"; }
    // false is passed to saveToFile here, the same value that wrote non-PEM data through the
    // saving services above.
    ASSERT_TRUE(TZrX509(pki.ee).saveToFile(good.c_str(), false));
    std::vector<std::string> answers = {bad, good, good};
    size_t dialogs = 0;
    int views = 0;
    std::string viewCaption;
    HookScope hook([&](TObject* w) {
        if (auto* d = dynamic_cast<TOpenDialog*>(w)) {
            // Once the answers run out, the dialog is cancelled, which ends the load loop.
            if (dialogs >= answers.size()) return int(mrCancel);
            d->SetFileName(answers[dialogs++]);
            return int(mrOk);
        }
        if (auto* v = dynamic_cast<TCViewZrX509BaseForm*>(w)) {
            viewCaption = v->Caption();
            // The first view is refused: the file dialog comes again.
            return int(++views == 1 ? mrCancel : mrOk);
        }
        return int(mrCancel);
    });
    TZrX509 cert;
    // With true as the third argument, each certificate that was read is shown in a view for
    // confirmation before it is accepted.
    EXPECT_TRUE(loadCertificateFile("Сертификат ЦСК", cert, true));
    EXPECT_EQ(3u, dialogs);
    EXPECT_EQ(2, views);
    EXPECT_EQ(1u, gShown.size());
    EXPECT_EQ("Петренко Иван", std::string(cert.ownerName().c_str()));
    EXPECT_NE(std::string::npos, viewCaption.find(", владелец - \"Петренко Иван\""));
    // The view caption begins with "Загрузка " and not with the title passed in.
    EXPECT_EQ(0u, viewCaption.find("Загрузка "));
    // Cancelled: nothing is assigned.
    TZrX509 none;
    answers.clear();
    dialogs = 0;
    // With no answers the first dialog is cancelled. A null title is accepted, and the target
    // certificate stays empty.
    EXPECT_FALSE(loadCertificateFile(nullptr, none, false));
    EXPECT_TRUE(none.isEmpty());
}

// The view's caption and label name the owner whole: past an embedded NUL
// (shown as in the view) and with its '&'.
TEST_F(AppServices, ViewCaptionNamesTheWholeOwner) {
    struct Case {
        std::string cn, shown;
    } cases[] = {
        {std::string("www.bank.ua\0.evil.example", 25), "www.bank.ua\\00.evil.example"},
        {"AT&T Services", "AT&T Services"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EVP_PKEY* key = x509fx::newKey();
        // The CN is added after the certificate is made, so it is signed again to cover the
        // changed subject.
        X509* x = x509fx::makeCert(x509fx::CertSpec{}, key, nullptr, nullptr);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(c.cn.data()), int(c.cn.size()), -1, 0);
        X509_sign(x, key, EVP_sha256());
        TZrX509 cert(x);
        std::string caption, label;
        HookScope hook([&](TObject* w) {
            auto* v = dynamic_cast<TCViewZrX509BaseForm*>(w);
            if (!v) return int(mrCancel);
            caption = v->Caption();
            // lbl1's Handle is cast to the QLabel it wraps so that the text actually displayed is
            // compared, not the component's own property.
            label = qobject_cast<QLabel*>(v->lbl1->Handle())->text().toStdString();
            return int(mrOk);
        });
        EXPECT_EQ(mrOk, viewObjectWithOwner(&cert, true, "Просмотр"));
        const std::string owner = ", владелец - \"" + c.shown + "\"";
        EXPECT_NE(std::string::npos, caption.find(owner)) << caption;
        EXPECT_NE(std::string::npos, label.find(owner)) << label;
        X509_free(x);
        EVP_PKEY_free(key);
    }
}

TEST_F(AppServices, PasswordPolicy) {
    // The start-up registered the policy and cleared the test password again.
    EXPECT_TRUE(passwordPolicyRegistered());
    int mn = 0, mx = 0;
    // With the policy registered and no test password set, the function returns an empty string
    // and gives the limits 8 and 32.
    EXPECT_STREQ("", getPassMinMax(mn, mx));
    EXPECT_EQ(8, mn);
    EXPECT_EQ(32, mx);
    // Registering again sets a test password, which getPassMinMax then returns. Clearing it with
    // nullptr brings back the empty string.
    registerPasswordPolicy();
    EXPECT_STREQ("40719385", getPassMinMax(mn, mx));
    setTestPassword(nullptr);
    EXPECT_STREQ("", getPassMinMax(mn, mx));
    EXPECT_EQ(8, mn);
}

TEST_F(AppServices, RemoveDoubleSeparatorsOnARealToolBar) {
    auto* form = CreateComponent<TForm>(Application);
    auto* bar = new TToolBar(form);
    bar->SetParent(form);
    auto add = [&](const char* name, TToolButtonStyle style, bool visible) {
        auto* b = new TToolButton(form);
        b->SetName(name);
        b->SetStyle(style);
        b->SetParent(bar);
        b->SetVisible(visible);
        return b;
    };
    // Layout by index: 0 B1, 1 S1, 2 S2, 3 B2, 4 S3, 5 B3 (hidden), 6 S4, 7 B4.
    add("B1", tbsButton, true);
    add("S1", tbsSeparator, true);
    add("S2", tbsSeparator, true);
    add("B2", tbsButton, true);
    add("S3", tbsSeparator, true);
    add("B3", tbsButton, false);
    add("S4", tbsSeparator, true);
    add("B4", tbsButton, true);
    // nextVisibleButton returns the button at the index itself when it is visible (B2 at 3). It
    // skips hidden ones (B3 at 5 gives S4 at 6), and returns nullptr past the end (8).
    EXPECT_EQ(bar->Buttons(3), nextVisibleButton(bar, 3));
    EXPECT_EQ(bar->Buttons(6), nextVisibleButton(bar, 5));
    EXPECT_EQ(nullptr, nextVisibleButton(bar, 8));
    // S1 goes because S2 follows it. S3 goes because the next visible button after it is S4, since
    // B3 is hidden. The call returns 6, and six buttons remain.
    EXPECT_EQ(6, removeDoubleSeparators(bar));
    std::vector<std::string> names;
    for (int i = 0; i < bar->ButtonCount(); ++i) names.push_back(bar->Buttons(i)->Name());
    EXPECT_EQ((std::vector<std::string>{"B1", "S2", "B2", "B3", "S4", "B4"}), names);
    // A separator with nothing visible after it stops the walk.
    add("S5", tbsSeparator, true);
    add("B5", tbsButton, false);
    // Adds a separator followed only by a hidden button. The call returns 0 and all eight buttons
    // stay.
    EXPECT_EQ(0, removeDoubleSeparators(bar));
    EXPECT_EQ(8, bar->ButtonCount());
    form->Free();
}

TEST_F(AppServices, RegionListAndViewerColour) {
    // Valid indices are 0 to 24. Index 25 gives nullptr rather than reading past the list.
    ASSERT_EQ(25, regionNameCount());
    EXPECT_STREQ("Чернігівська", regionName(0));
    EXPECT_STREQ("Автономна Республіка Крим", regionName(24));
    EXPECT_EQ(nullptr, regionName(25));
    auto* form = CreateComponent<TForm>(Application);
    form->SetName("RegionForm");
    auto* edit = new TCompoundHistoryEdit(form);
    edit->SetName("chedtRegion");
    edit->SetParent(form);
    // The edit becomes read-only, does not save its history and shows 10 rows at once.
    presetRegionHistory(edit);
    EXPECT_TRUE(edit->ReadOnly());
    EXPECT_FALSE(edit->SaveHistory());
    EXPECT_EQ(10, edit->RowsVisible());
    ASSERT_EQ(25, edit->Items()->Count());
    // Newest first: the list reads in alphabetical order.
    EXPECT_EQ("Автономна Республіка Крим", edit->Items()->Get(0));
    EXPECT_EQ("Чернігівська", edit->Items()->Get(24));
    // Because SaveHistory is off, Save must not create the form's key in the registry.
    edit->Save();
    {
        TRegistry reg;  // nothing of the list reaches the registry
        EXPECT_FALSE(reg.KeyExists("Software\\Zoren\\RegionForm"));
    }
    auto* label = new TLabel(form);
    // A component that is not a history edit is accepted and left unchanged.
    presetRegionHistory(label);  // left alone
    // Returns false for anything that is not an HTML viewer. For a viewer it sets the default
    // background and returns true.
    EXPECT_FALSE(setHtmlViewerColor(label));
    auto* viewer = new TWindowHtmlViewer(form);
    EXPECT_TRUE(setHtmlViewerColor(viewer));
    EXPECT_EQ(TColor(0xFCFFFF), viewer->DefBackground());
    form->Free();
}

TEST_F(AppServices, FixedSwitchesAndTokenLookup) {
    EXPECT_FALSE(hideRevocationPhrase());
    EXPECT_TRUE(useAltToolbarImages());
    TCString kind("x"), profile("y");
    // The pre-filled "x" and "y" show that the lookup clears both outputs as well as returning 0.
    EXPECT_EQ(0, findTokenCertificate("key", kind, profile));
    EXPECT_TRUE(kind.isEmpty() && profile.isEmpty());
}

}  // namespace
