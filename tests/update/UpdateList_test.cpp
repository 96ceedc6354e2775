// The signed update list: verification with the test's publisher table and
// the extra certificate, and the reading of the list into entries.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/config/CfgMacros.h"
#include "platform/core/x509/XmlSigner.h"
#include "platform/runtime/Log.h"
#include "support/SignedXml.h"
#include "support/TempDir.h"
#include "update/UpdateList.h"
#include "update/UpdateFixtures.h"

namespace {

using updfx::derBase64;
using updfx::signerTableUses;
using updfx::testSigners;

// A function-local static vector holds every (code, text) pair that `capture` receives. It is
// cleared in SetUp and again before each case, so a check such as `records().size() == 1` covers
// only the verification just run.
std::vector<std::pair<uint32_t, std::string>>& records() {
    static std::vector<std::pair<uint32_t, std::string>> r;
    return r;
}
// Installed as the log output in SetUp. A null text is stored as an empty string, so `logged`
// never searches a null pointer. Returning 0 is the hook's return value for each record.
int capture(uint32_t code, const char* text) {
    records().emplace_back(code, text ? text : "");
    return 0;
}

}  // namespace

namespace {

const std::string kList =
    "<autoupdate xmlns=\"\" href=\"http://srv/$APPL$\">"
    "<files>"
    "<prog dest=\"$APPLDATA$/bin\" mode=\"copy\" revision=\"version\" exit=\"yes\" description=\"Программа\">"
    "<app.bin version=\"2.1\" revision=\"02010000\" hesh=\"" +
    std::string(64, 'a') +
    "\"/>"
    "<other.bin revision=\"1\"/>"
    "</prog>"
    "<cfg type=\"XML\" mode=\"RUN\" href=\"http://cfg/$APPL$\"><mod.xml revision=\"FFFFFFFF\" "
    "description=\"Модуль\"/></cfg>"
    "</files>"
    "<applications><ListApp files=\" app.bin , mod.xml\"/></applications>"
    "</autoupdate>";

// The two publishers are made once for the whole suite, in a heap-held TempDir that every test
// shares. Each test starts with a signer table holding only the publisher's certificate and a
// table-use counter of zero.
class UpdateListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new zrxtest::TempDir;
        publisher_ = zrxtest::makePublisher(dir_->str(), "publisher");
        stranger_ = zrxtest::makePublisher(dir_->str(), "stranger", true);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // The previous log output is kept so TearDown can put it back. The APPL, APPLDATA and DATA
    // macros are emptied so that values from other suites do not leak into expansions.
    void SetUp() override {
        testSigners().clear();
        testSigners().add(derBase64(publisher_.cert));
        signerTableUses() = 0;
        records().clear();
        prev_ = csSetKV_HLogOutFunc(capture);
        registerCFGMacro("APPL", "");
        registerCFGMacro("APPLDATA", "");
        registerCFGMacro("DATA", "");
    }
    // Removes the settings file and the extra certificate that TheExtraCertificateComesFirst
    // writes under the all-users folder, so no later test finds an extra certificate for ListApp.
    void TearDown() override {
        csSetKV_HLogOutFunc(prev_);
        std::filesystem::remove(allUsers() + "/zoren/ZrX509Updates.ini");
        std::filesystem::remove(allUsers() + "/zoren/ext.crt");
        registerCFGMacro("APPL", "");
        registerCFGMacro("APPLDATA", "");
        registerCFGMacro("DATA", "");
    }
    static std::string allUsers() { return getAllUsersFolder().str(); }
    // Matches on text alone, whatever the record's code, and succeeds on any substring.
    bool logged(const std::string& part) const {
        for (const auto& r : records())
            if (r.second.find(part) != std::string::npos) return true;
        return false;
    }
    // EXPECT rather than ASSERT, because the helper returns a value. An empty result from
    // writeSigned fails the test, but the path is still returned, and the later verification then
    // fails too.
    std::string signedList(const zrxtest::Publisher& p, const std::string& payload, const std::string& name) {
        const std::string path = dir_->file(name);
        EXPECT_FALSE(zrxtest::writeSigned(p, payload, path).empty());
        return path;
    }
    static zrxtest::TempDir* dir_;
    static zrxtest::Publisher publisher_, stranger_;
    KV_HLogOutFunc prev_ = nullptr;
};

// The static members need these definitions outside the class; `dir_` stays null until
// SetUpTestSuite runs.
zrxtest::TempDir* UpdateListTest::dir_ = nullptr;
zrxtest::Publisher UpdateListTest::publisher_, UpdateListTest::stranger_;

TEST_F(UpdateListTest, AGoodListBecomesEntries) {
    const std::string path = signedList(publisher_, kList, "good.sxml");
    TCUpdateFilesList list("ListApp");
    // On success the list records the path it was read from and the expanded root href, and keeps
    // the parsed root.
    ASSERT_EQ(verifyAndRead(list, path.c_str()), 0u);
    EXPECT_EQ(list.listFile, path);
    EXPECT_EQ(list.rootHref, "http://srv/ListApp");
    ASSERT_EQ(list.count(), 2);
    const TCUPFileInfo* app = list.at(0);
    EXPECT_EQ(*app, "app.bin");
    EXPECT_EQ(app->owner, &list);
    EXPECT_EQ(app->dest, getCFGMacroValue("APPLDATA") + "/bin");
    EXPECT_EQ(app->href, "http://srv/ListApp");
    EXPECT_EQ(app->action, UPF_ACTION_COPY);
    EXPECT_EQ(app->kind, UPF_KIND_FILE);
    EXPECT_EQ(app->revisionKind, UPF_REVISION_VERSION);
    EXPECT_TRUE(app->fileFlags.isSet(UPF_EXIT));
    EXPECT_EQ(app->revision, 0x02010000u);
    EXPECT_EQ(app->version, "2.1");
    // An entry without its own description gets the group's description followed by its own name.
    EXPECT_EQ(app->description, "Программа app.bin");
    EXPECT_EQ(app->hash[0], 0xAA);
    EXPECT_EQ(app->hash[31], 0xAA);
    const TCUPFileInfo* mod = list.at(1);
    EXPECT_EQ(*mod, "mod.xml");
    EXPECT_EQ(mod->kind, UPF_KIND_XML);
    EXPECT_EQ(mod->action, UPF_ACTION_RUN);
    EXPECT_EQ(mod->href, "http://cfg/$APPL$");  // a group's href is taken as written
    EXPECT_EQ(mod->revision, 0xFFFFFFFFu);
    EXPECT_EQ(mod->description, "Модуль");
    // The root element itself keeps the attribute exactly as written; only the copy in `rootHref`
    // is expanded.
    EXPECT_EQ(list.root()->getStringAttr("href"), "http://srv/$APPL$");
}

// Every tampered variant starts from the same validly signed text. `changed` alters a signed
// attribute, `wrapped` adds a second Object inside the Signature, and `doctype` puts a DOCTYPE
// with an entity before it.
TEST_F(UpdateListTest, TamperedOrForeignListsAreRefused) {
    const std::string good = zrxtest::readFile(signedList(publisher_, kList, "base.sxml"));
    std::string changed = good, wrapped = good, doctype = good;
    ASSERT_TRUE(zrxtest::replaceOnce(changed, "revision=\"02010000\"", "revision=\"7FFFFFFF\""));
    ASSERT_TRUE(zrxtest::replaceOnce(wrapped, "</Signature>", "<Object Id=\"x\">" + kList + "</Object></Signature>"));
    ASSERT_TRUE(zrxtest::replaceOnce(doctype, "<Signature ", "<!DOCTYPE Signature [<!ENTITY e \"x\">]><Signature "));
    // The stranger's key identifier, in hex, must appear in the unknown-key record.
    TZrX509 strangerCert;
    ASSERT_TRUE(strangerCert.loadFromFile(stranger_.cert.c_str()));
    const std::string strangerId = strangerCert.getKeyID().toHex().str();
    struct Case {
        const char* name;
        std::string text;
        KResult code;
        std::string reason;  // what the record says of it besides the list's path
    };
    const Case cases[] = {
        {"attribute changed", changed, XMLSIG_E_INVALID, ". Подпись документа XML не верна: "},
        {"unknown key identifier", zrxtest::readFile(signedList(stranger_, kList, "stranger.sxml")), 0xC080002Au,
         ". Нет доверенного сертификата подписчика с идентификатором ключа " + strangerId},
        {"second object", wrapped, XMLSIG_E_FORM,
         ". Недопустимая форма подписанного документа XML: подпись содержит лишние элементы или несколько объектов"},
        {"DOCTYPE", doctype, XML_E_DTD, ": описания DOCTYPE и сущностей не допускаются"},
    };
    // Each case must fail with its own code and leave neither entries nor a root. It must log
    // exactly one record that carries the same code, starts with the load-and-check prefix and the
    // quoted path, and contains the case's reason. The empty-object message must never appear.
    for (const Case& c : cases) {
        records().clear();
        const std::string path = dir_->file("case.sxml");
        zrxtest::writeFile(path, c.text);
        TCUpdateFilesList list("ListApp");
        EXPECT_EQ(verifyAndRead(list, path.c_str()), c.code) << c.name;
        EXPECT_EQ(list.count(), 0) << c.name;
        EXPECT_EQ(list.root(), nullptr) << c.name;
        ASSERT_EQ(records().size(), 1u) << c.name;
        EXPECT_EQ(records()[0].first, c.code) << c.name;
        EXPECT_EQ(records()[0].second.rfind("Загрузка и проверка реестра обновлений \"" + path + "\"", 0), 0u)
            << c.name;
        EXPECT_TRUE(logged(c.reason)) << c.name;
        EXPECT_FALSE(logged("Полученный объект пуст")) << c.name;
    }
    // The shipped placeholder certificates name no key of this test: the
    // signer is reported as untrusted, with its key identifier.
    testSigners().clear();
    // The included file supplies the string literals that fill the signer table in place of the
    // test's own publisher.
    const char* const placeholders[] = {
#include "update/signers/publisher-certificates.inc"
    };
    for (const char* p : placeholders) testSigners().add(p);
    records().clear();
    TCUpdateFilesList byPlaceholders("ListApp");
    const std::string foreign = signedList(stranger_, kList, "foreign.sxml");
    EXPECT_EQ(verifyAndRead(byPlaceholders, foreign.c_str()), 0xC080002Au);
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0].first, 0xC080002Au);
    EXPECT_NE(records()[0].second.find("Нет доверенного сертификата подписчика с идентификатором ключа " + strangerId),
              std::string::npos)
        << records()[0].second;
    // Puts the publisher back, so the last check fails only because the autoupdate element is
    // missing.
    testSigners().clear();
    testSigners().add(derBase64(publisher_.cert));
    // A verified object without autoupdate.
    records().clear();
    // A correctly signed object whose root is not autoupdate is refused with 0xC0800005.
    const std::string none = signedList(publisher_, "<other xmlns=\"\"/>", "none.sxml");
    TCUpdateFilesList list("ListApp");
    EXPECT_EQ(verifyAndRead(list, none.c_str()), 0xC0800005u);
    EXPECT_TRUE(logged("отсутствует требуемый объект 'autoupdate'"));
}

// The settings file maps ListApp's `extCert` to ext.crt, a copy of the stranger's certificate. The
// files are given mode 0644 so they can be read.
TEST_F(UpdateListTest, TheExtraCertificateComesFirst) {
    const std::string ext = allUsers() + "/zoren/ext.crt";
    std::filesystem::create_directories(allUsers() + "/zoren");
    std::filesystem::copy_file(stranger_.cert, ext, std::filesystem::copy_options::overwrite_existing);
    zrxtest::writeFile(allUsers() + "/zoren/ZrX509Updates.ini", "[ListApp]\nextCert=ext.crt\n");
    chmod(ext.c_str(), 0644);
    chmod((allUsers() + "/zoren/ZrX509Updates.ini").c_str(), 0644);

    // Signed by the extra certificate: the built-in table is not consulted.
    const std::string byExtra = signedList(stranger_, kList, "extra.sxml");
    {
        TCUpdateFilesList list("ListApp");
        // Each block reads the settings before calling `loadExtCert`, the order this test uses
        // throughout.
        list.settings.read();
        ASSERT_TRUE(list.loadExtCert());
        ASSERT_NE(list.extCert(), nullptr);
        EXPECT_EQ(verifyAndRead(list, byExtra.c_str()), 0u);
        // The count stays at 0: the extra certificate matched the signer, so the built-in table
        // was never searched.
        EXPECT_EQ(signerTableUses(), 0);
    }
    // Signed by a built-in publisher: the extra certificate does not match, the table decides.
    const std::string byBuiltIn = signedList(publisher_, kList, "builtin.sxml");
    {
        TCUpdateFilesList list("ListApp");
        list.settings.read();
        ASSERT_TRUE(list.loadExtCert());
        EXPECT_EQ(verifyAndRead(list, byBuiltIn.c_str()), 0u);
        // One table lookup is made, after the extra certificate failed to match the publisher's
        // key.
        EXPECT_EQ(signerTableUses(), 1);
    }
    // An unreadable extra certificate is reported and only the table counts.
    zrxtest::writeFile(ext, "not a certificate");
    chmod(ext.c_str(), 0644);
    {
        TCUpdateFilesList list("ListApp");
        list.settings.read();
        records().clear();
        // An unparsable extra certificate makes `loadExtCert` return false and leaves `extCert()`
        // null. The first record is 0xC0800002. A list signed by the stranger then fails as
        // unknown, 0xC080002A, because the table holds only the publisher.
        EXPECT_FALSE(list.loadExtCert());
        EXPECT_EQ(list.extCert(), nullptr);
        ASSERT_FALSE(records().empty());
        EXPECT_EQ(records()[0].first, 0xC0800002u);
        EXPECT_EQ(verifyAndRead(list, byExtra.c_str()), 0xC080002Au);
    }
}

// The table holds a non-base64 entry, then the stranger, then the publisher. The lookup by the
// publisher's key identifier still succeeds, so the broken first entry does not stop the search.
TEST_F(UpdateListTest, BuiltInTableOrderAndBrokenEntries) {
    TZrX509 out;
    TZrX509 cert;
    ASSERT_TRUE(cert.loadFromFile(publisher_.cert.c_str()));
    testSigners().clear();
    testSigners().add("%%% not base64");
    testSigners().add(derBase64(stranger_.cert));
    testSigners().add(derBase64(publisher_.cert));
    EXPECT_EQ(builtInSigner(out, nullptr, cert.getKeyID()), 0u);
    EXPECT_EQ(out.getKeyID(), cert.getKeyID());
    TCASN1OctetString unknown("\x01\x02", 2);
    // An identifier that no entry has gives the unknown-signer code while every entry is readable.
    EXPECT_EQ(builtInSigner(out, nullptr, unknown), 0xC080002Au);
    testSigners().add("AAAA");  // the last one is unusable: its code is the answer
    // Once an unusable entry is last in the table, its error code, 0xC0800049, replaces the
    // unknown-signer answer.
    EXPECT_EQ(builtInSigner(out, nullptr, unknown), 0xC0800049u);
}

// readList over lists set directly (the signature is the tests above').
struct ReadCase {
    const char* name;
    // An empty `app` means no application filter. `logged` is null when a case expects no
    // particular record.
    const char* app;
    std::string list;
    std::vector<std::string> names;  // entries in list order
    KResult code = 0;
    const char* logged = nullptr;
};

// A missing applications section, application entry or files attribute still returns 0, with no
// entries and a record. Only a missing files section or a bad root href returns 0xC0800049. An
// undefined macro or a relative path in a dest drops only that group's entries. In the exclusive
// case, both exclusive entries come before p, the later group's first.
TEST_F(UpdateListTest, ReadListCases) {
    const ReadCase cases[] = {
        {"no applications element",
         "A",
         "<autoupdate href=\"h\"><files><g><f1/></g></files></autoupdate>",
         {},
         0,
         "Отсутствует секция 'applications' в файле 'list.sxml'!"},
        {"no application entry",
         "A",
         "<autoupdate><files><g><f1/></g></files><applications><B files=\"f1\"/></applications></autoupdate>",
         {},
         0,
         "Отсутствует секция 'A' в файле 'list.sxml'!"},
        {"empty files attribute",
         "A",
         "<autoupdate><files><g><f1/></g></files><applications><A files=\"\"/></applications></autoupdate>",
         {},
         0,
         "Отсутствует атрибут 'files' в секции 'A' файла 'list.sxml'!"},
        {"blanks around the comma",
         "A",
         "<autoupdate><files><g><f1/><f2/><f3/></g></files><applications><A files=\"f1 , f3\"/></applications>"
         "</autoupdate>",
         {"f1", "f3"}},
        {"no filter without a name",
         "",
         "<autoupdate><files><g><f1/></g><h><f2/></h></files></autoupdate>",
         {"f1", "f2"}},
        {"two exclusive entries in two groups",
         "A",
         "<autoupdate><files><g exclusive=\"1\"><x1/></g><n><p/></n><h exclusive=\"yes\"><x2/></h></files>"
         "<applications><A files=\"x1,p,x2\"/></applications></autoupdate>",
         {"x2", "x1", "p"}},
        {"no files section", "A", "<autoupdate/>", {}, 0xC0800049u, "Отсутствует секция 'files' в файле 'list.sxml'!"},
        {"undefined macro in the root href",
         "",
         "<autoupdate href=\"$NOPE$/x\"><files/></autoupdate>",
         {},
         0xC0800049u,
         "Ошибка замены макроподстановок в строке  '$NOPE$/x'!"},
        {"undefined macro in a dest",
         "",
         "<autoupdate><files><g dest=\"$NOPE$/bin\"><f1/></g><h dest=\"/opt/x\"><f2/></h></files></autoupdate>",
         {"f2"},
         0,
         "Ошибка замены макроподстановок в строке  '$NOPE$/bin'!"},
        {"relative dest",
         "",
         "<autoupdate><files><g dest=\"bin\"><f1/></g></files></autoupdate>",
         {},
         0,
         "не является полным путем"},
    };
    for (const ReadCase& c : cases) {
        records().clear();
        TCXMLNodeParser p(true);
        p.setMacroMode(0);
        // The text is parsed without any signature, with macro mode 0, and the root is handed to
        // the list, so `readList` alone is exercised. "list.sxml" is only the name the records
        // quote.
        ASSERT_EQ(p.loadText(c.list.data(), c.list.size()), 0u) << c.name;
        TCUpdateFilesList list(c.app);
        list.setRoot(p.detachRoot());
        EXPECT_EQ(list.readList("list.sxml"), c.code) << c.name;
        std::vector<std::string> got;
        for (int i = 0; i < list.count(); ++i) got.push_back(list.at(i)->str());
        EXPECT_EQ(got, c.names) << c.name;
        if (c.logged) {
            EXPECT_TRUE(logged(c.logged)) << c.name;
        }
    }
}

// The group's mode and description reach an entry that has neither. The href comes from the root
// when no group sets one.
TEST_F(UpdateListTest, GroupAttributesAndDefaults) {
    const std::string text =
        "<autoupdate href=\"http://root/dir\"><files>"
        "<g mode=\"RUN\" description=\"Группа\"><nohesh/></g>"
        "<h><plain description=\"Свое\" hesh=\"0102\"/></h>"
        "</files></autoupdate>";
    TCXMLNodeParser p(true);
    p.setMacroMode(0);
    ASSERT_EQ(p.loadText(text.data(), text.size()), 0u);
    TCUpdateFilesList list;
    list.setRoot(p.detachRoot());
    ASSERT_EQ(list.readList("l"), 0u);
    ASSERT_EQ(list.count(), 2);
    const TCUPFileInfo* a = list.at(0);
    EXPECT_EQ(a->action, UPF_ACTION_RUN);
    EXPECT_EQ(a->href, "http://root/dir");
    EXPECT_EQ(a->description, "Группа nohesh");
    EXPECT_FALSE(a->fileFlags.isSet(UPF_EXCLUSIVE));
    const uint8_t zero[32] = {};
    // An entry with no `hesh` keeps an all-zero digest buffer.
    EXPECT_EQ(std::memcmp(a->hash, zero, 32), 0);  // "0": a zeroed buffer
    const TCUPFileInfo* b = list.at(1);
    EXPECT_EQ(b->action, UPF_ACTION_NONE);  // no mode
    EXPECT_EQ(b->description, "Свое");
    // "0102" fills only the first two bytes, 1 and 2; the rest stay zero. No mode on the group
    // gives UPF_ACTION_NONE.
    EXPECT_EQ(b->hash[0], 1);
    EXPECT_EQ(b->hash[1], 2);
    EXPECT_EQ(b->hash[2], 0);
}

}  // namespace
