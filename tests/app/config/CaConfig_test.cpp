/*
 * Tests for the CA configuration's load and save: its defaults, the rules applied to keys as they
 * are read, values published as configuration macros, secrets sealed into blocks that open only
 * with a separate key file, limits counted in characters, saves that write everything or nothing,
 * recovery from a damaged key file, wiping of password memory, folder creation and message texts.
 * Env points the module path, data folders and environment into a temporary folder before any
 * TZrxCaConfig is built, and Saved adds restoring the global time-server record. Field pairs a key
 * with a setter and a getter, so tables of cases drive save and load round trips.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/config/CaConfig.h"
#include "components/CfgFile.h"
#include "platform/core/config/CfgMacros.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Messages.h"
#include "support/KeyFileDamage.h"
#include "support/TempDir.h"

namespace {

// Sets process-wide state only, so it must be built before the TZrxCaConfig whose defaults are
// read from it; Defaults expects programFolder and localDataFolder to come from these values.
struct Env {
    zrxtest::TempDir dir;
    Env() {
        // Defaults expects the name without ".exe" as the last folder of the default data folder.
        setModuleFileName("ZrX509_ZERUvorido.exe");
        setModulePath(dir.file("bin").c_str());
        // The ini and key files are placed under this folder:
        // AFailedSaveSaysTheKeyFileCannotBeMade repoints it and expects both files there.
        setenv("PUBLIC", dir.str().c_str(), 1);
        setenv("ALLUSERSPROFILE", dir.file("all").c_str(), 1);
        // Cleared so that a socket set in the calling shell cannot reach hsmAddress;
        // HsmAddressFallsBackToTheEnvironment sets it itself.
        unsetenv("PKCS11_PROXY_SOCKET");
        // Macros such as DATA, CONFIG and HSM_URI are global, so one test's load would otherwise
        // show in the next.
        clearCFGMacros();
    }
    std::string ini() const { return dir.file("ZrXCA.ini"); }
    // Replaces the whole file each call, always under a [Config] header.
    void write(const std::string& body) const { zrxtest::writeFile(ini(), "[Config]\n" + body); }
};

// Uses the stored length rather than the first zero byte, so a comparison covers every byte of the
// secret.
std::string secretText(const TCSecretString& s) { return std::string(s.c_str(), s.length()); }

// The keys that make a load succeed.
const char* kComplete =
    "LdapAddress=ldap.example\nLdapPort=636\nlocalDataDir=/srv/ca\nDbServerAddress=db\ndbDir=/db\n"
    "DbServerUser=ca\nUserEmail=a@b.ua\nUserID=u1\nSmtpHost=smtp\nPop3Host=pop\n";

}  // namespace

// With no ini file at all the defaults alone count as configured.
TEST(CaConfig, Defaults) {
    Env env;
    TZrxCaConfig c;
    EXPECT_EQ(c.flags.value(), CAF_MAIL);
    EXPECT_EQ(c.ldapAddress.str(), "127.0.0.1");
    EXPECT_EQ(c.ldapPort, 389u);
    EXPECT_EQ(c.smtpHost.str(), "127.0.0.1");
    EXPECT_EQ(c.pop3Host.str(), "127.0.0.1");
    EXPECT_EQ(c.smtpPort, 25u);
    EXPECT_EQ(c.pop3Port, 110u);
    EXPECT_EQ(c.mailTimeout, 15u);
    EXPECT_EQ(c.serverPort, 831u);
    EXPECT_EQ(c.clientCheckTimeout, 0u);
    EXPECT_EQ(c.jcmpTimeout, 0);
    EXPECT_TRUE(c.dbPassword.empty());
    EXPECT_TRUE(c.userEmail.isEmpty());
    EXPECT_EQ(c.programFolder.str(), env.dir.file("bin"));
    // The log, keys and mailbox folders tested below are all subfolders of this derived data
    // folder.
    EXPECT_EQ(c.localDataFolder().str(), env.dir.file("all") + "/Zoren/ZrX509_ZERUvorido");
    EXPECT_EQ(c.logFolder().str(), c.localDataFolder().str() + "/Logs");
    EXPECT_EQ(c.keysFolder().str(), c.localDataFolder().str() + "/CAKeys");
    EXPECT_EQ(c.mailInBoxFolder().str(), c.localDataFolder().str() + "/Temp/mailIn/mailBox");
    EXPECT_EQ(c.fileName().str(), "ZrXCA.ini");
    EXPECT_EQ(c.inputMasks().str(), "*.p7m,*.crl,*.ok?");
    EXPECT_EQ(c.crlMasks().str(), "*.crl,*.iz3,*.iz1");
    EXPECT_TRUE(c.isConfigured());
    // The record key joins prefix and name with an underscore: "p" and "dbDir" give "p_dbDir".
    EXPECT_EQ(TZrxCaConfig::dbRecordKey("p", "dbDir").str(), "p_dbDir");
    // Both calls give the same address, so the whole program shares one instance.
    EXPECT_EQ(&getCaConfig(), &getCaConfig());
}

// Each block writes a fresh file and loads a fresh object, so no value carries from one block to
// the next.
TEST(CaConfig, ReadingRulesTable) {
    Env env;
    {
        env.write(std::string(kComplete) + "rbMQAddress=amqp://q\nScanPeriod=5\nClientCheckTimeout=1\n");
        TZrxCaConfig c;
        EXPECT_TRUE(c.load());
        EXPECT_FALSE(c.flags.isSet(CAF_MAIL));  // no "useEMail", a broker address: mail off
        // A scan period of 5 is not kept (300 comes back), while 20 below is kept; a
        // ClientCheckTimeout of 1 likewise comes back as 0.
        EXPECT_EQ(c.scanPeriod, 300u);
        EXPECT_EQ(c.clientCheckTimeout, 0u);
        EXPECT_EQ(c.localDataFolder().str(), "/srv/ca");
        EXPECT_EQ(getCFGMacroValue("DATA").str(), "/srv/ca");
        EXPECT_EQ(getCFGMacroValue("CONFIG").str(), env.ini());
        // Load sets these even when their keys are absent, to values other than the constructor's:
        // mailTimeout becomes 10 where Defaults saw 15, jcmpTimeout 1 where it saw 0.
        EXPECT_EQ(c.msgPerseance, 100);
        EXPECT_EQ(c.mailTimeout, 10u);
        EXPECT_EQ(c.jcmpTimeout, 1);
    }
    {
        env.write(std::string(kComplete) + "ScanPeriod=20\nuseEMail=0\n");
        TZrxCaConfig c;
        EXPECT_TRUE(c.load());
        EXPECT_EQ(c.scanPeriod, 20u);
        EXPECT_FALSE(c.flags.isSet(CAF_MAIL));
    }
    {
        // No broker: mail on; the mail group then counts.
        env.write("LdapAddress=x\nLdapPort=1\nlocalDataDir=/d\nDbServerAddress=db\ndbDir=/db\nDbServerUser=u\n");
        TZrxCaConfig c;
        // These keys lack UserEmail, UserID, SmtpHost and Pop3Host from kComplete, so load reports
        // failure while still turning mail on.
        EXPECT_FALSE(c.load());
        EXPECT_TRUE(c.flags.isSet(CAF_MAIL));
    }
    {
        env.write("flags=536870912\nLdapAddress=x\nLdapPort=1\nlocalDataDir=/d\nDbServerAddress=db\ndbDir=/db\n");
        TZrxCaConfig c;
        EXPECT_TRUE(c.load());  // 0x20000000: the mail group does not count
        // DbServerUser is absent here, so the user falls back to "sysdba".
        EXPECT_EQ(c.dbUser.str(), "sysdba");
    }
}

TEST(CaConfig, HsmAddressFallsBackToTheEnvironment) {
    Env env;
    env.write(kComplete);
    // Set after Env cleared it, with no HSM_addr key in the file, so the value can only come from
    // the environment.
    setenv("PKCS11_PROXY_SOCKET", "tcp://127.0.0.1:2345", 1);
    TZrxCaConfig c;
    ASSERT_TRUE(c.load());
    EXPECT_EQ(c.hsmAddress.str(), "tcp://127.0.0.1:2345");
    EXPECT_EQ(getCFGMacroValue("HSM_URI").str(), "tcp://127.0.0.1:2345");
    env.write(std::string(kComplete) + "HSM_addr=tcp://hsm:1\njCMP_addr=https://ca/\njCMP_timeout=9\n");
    // The same object loaded again: the file's HSM_addr now wins over the environment, and
    // jCMP_timeout goes into the global HTTP_TIMEOUT value.
    ASSERT_TRUE(c.load());
    EXPECT_EQ(getCFGMacroValue("HSM_URI").str(), "tcp://hsm:1");
    EXPECT_EQ(getCFGMacroValue("jCMP_URI").str(), "https://ca/");
    EXPECT_EQ(getGlobalIntValue("HTTP_TIMEOUT"), 9);
}

TEST(CaConfig, SecretsAreEncryptedAndComeBackWhole) {
    Env env;
    TZrxCaConfig c;
    c.ldapLogin = "admin";
    // The largest accepted length; the 33-character value at the end is refused.
    c.ldapPassword.assign("12345678901234567890123456789012");  // 32 characters
    c.ldapSecret2.assign("второй");
    c.mailPassword.assign("mail-pass");
    c.dbPassword.assign("db-secret");
    c.userEmail = "a@b.ua";
    c.userID = "u";
    c.localData = "/srv/ca";
    c.dbServerAddress = "db";
    c.dbFolder = "/db";
    c.dbUser = "ca";
    ASSERT_TRUE(c.save());
    const std::string text = zrxtest::readFile(env.ini());
    // Only a prefix of the LDAP password is searched; none of the plaintexts may appear in the ini
    // text.
    for (const char* secret : {"1234567890", "mail-pass", "db-secret"}) EXPECT_EQ(text.find(secret), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(c.secretFile().c_str(), &st), 0);
    // Only the owner may read or write the key file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    TZrxCaConfig r;
    ASSERT_TRUE(r.load());
    EXPECT_EQ(secretText(r.ldapPassword), "12345678901234567890123456789012");
    EXPECT_EQ(secretText(r.ldapSecret2), "второй");
    EXPECT_EQ(secretText(r.mailPassword), "mail-pass");
    EXPECT_EQ(secretText(r.dbPassword), "db-secret");

    // A block moved to another key, a damaged block, or another installation's
    // secret gives nothing; there is no built-in database password.
    TCIniFile ini(env.ini().c_str(), "Config");
    // The Field table below maps caIniData1 to the LDAP password, caIniData3 to mail and
    // caIniData4 to the database password.
    uint8_t block[kProtectedBlockSize];
    ASSERT_TRUE(ini.readBinary("caIniData3", block, sizeof block));
    // The mail block copied under the database key, then a one-bit-flipped copy under the LDAP
    // key: both must open empty while the untouched mail block still opens, so each block is bound
    // to its key name and checked whole.
    ASSERT_TRUE(ini.writeBinary("caIniData4", block, sizeof block));
    block[20] ^= 1;
    ASSERT_TRUE(ini.writeBinary("caIniData1", block, sizeof block));
    TZrxCaConfig t;
    t.load();
    EXPECT_TRUE(t.dbPassword.empty());
    EXPECT_TRUE(t.ldapPassword.empty());
    EXPECT_EQ(secretText(t.mailPassword), "mail-pass");
    removeFile(c.secretFile().c_str());
    TZrxCaConfig u;
    // Without the key file even the untouched mail block opens to nothing.
    u.load();
    EXPECT_TRUE(u.mailPassword.empty());

    TCSecretString tooLong("123456789012345678901234567890123");
    std::string out;
    // 33 characters, one over the limit: sealing refuses and reports false.
    EXPECT_FALSE(protectConfigValue(c.secretFile().c_str(), "caIniData1", tooLong, out, true));
}

namespace {

// repeat("п", 21) gives 21 characters but 42 bytes in UTF-8, which is what the limit tests rely
// on.
std::string repeat(const std::string& unit, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += unit;
    return out;
}

// A configuration that loads, with its time-server record restored after.
struct Saved {
    Env env;
    // Copied after env is built and written back on destruction, so the sntpServer cases leave the
    // global record as they found it.
    TSNTPParams sntp = getSNTPParams();
    ~Saved() { getSNTPParams() = sntp; }
    // Fills the keys a load needs beyond the defaults, so each case's load can be asserted to
    // succeed.
    static void complete(TZrxCaConfig& c) {
        c.userEmail = "a@b.ua";
        c.userID = "u";
        c.localData = "/srv/ca";
        c.dbServerAddress = "db";
        c.dbFolder = "/db";
        c.dbUser = "ca";
    }
};

void setSntpServer(const std::string& name) {
    TSNTPParams& p = getSNTPParams();
    // Keeps at least one zero byte in the array; a name that does not fit fails the test and
    // returns.
    ASSERT_LT(name.size(), sizeof p.serverName);
    // Zero-filled first so a shorter name leaves no tail of the one before.
    std::memset(p.serverName, 0, sizeof p.serverName);
    std::memcpy(p.serverName, name.data(), name.size());
}

// One value of the configuration, set and read back by its key.
struct Field {
    const char* key;
    void (*set)(TZrxCaConfig&, const std::string&);
    // Captureless lambdas, so they convert to these plain function pointers.
    std::string (*get)(TZrxCaConfig&);
};

const Field kLdapPassword{"caIniData1", [](TZrxCaConfig& c, const std::string& v) { c.ldapPassword.assign(v.c_str()); },
                          [](TZrxCaConfig& c) { return secretText(c.ldapPassword); }};
const Field kMailPassword{"caIniData3", [](TZrxCaConfig& c, const std::string& v) { c.mailPassword.assign(v.c_str()); },
                          [](TZrxCaConfig& c) { return secretText(c.mailPassword); }};
const Field kDbPassword{"caIniData4", [](TZrxCaConfig& c, const std::string& v) { c.dbPassword.assign(v.c_str()); },
                        [](TZrxCaConfig& c) { return secretText(c.dbPassword); }};
const Field kLdapLogin{"LdapLogin", [](TZrxCaConfig& c, const std::string& v) { c.ldapLogin = v; },
                       [](TZrxCaConfig& c) { return c.ldapLogin.str(); }};
const Field kLdapAddress{"LdapAddress", [](TZrxCaConfig& c, const std::string& v) { c.ldapAddress = v; },
                         [](TZrxCaConfig& c) { return c.ldapAddress.str(); }};
const Field kDbUser{"DbServerUser", [](TZrxCaConfig& c, const std::string& v) { c.dbUser = v; },
                    [](TZrxCaConfig& c) { return c.dbUser.str(); }};
const Field kPop3Host{"Pop3Host", [](TZrxCaConfig& c, const std::string& v) { c.pop3Host = v; },
                      [](TZrxCaConfig& c) { return c.pop3Host.str(); }};
// Ignores the configuration object and works on the global record, so a match after load shows the
// value went through the file.
const Field kSntpServer{"sntpServer", [](TZrxCaConfig&, const std::string& v) { setSntpServer(v); },
                        [](TZrxCaConfig&) { return std::string(getSNTPParams().serverName); }};

}  // namespace

// Limits count characters: a value at its limit in Cyrillic or four-byte
// characters is saved and comes back whole.
TEST(CaConfig, LimitsCountCharacters) {
    // The largest accepted lengths are 32 characters for each password, 255 for the login, 127 for
    // the address, 63 for the database user and 85 for the time server; 32 four-byte characters
    // are 128 bytes yet still fit.
    const struct {
        Field field;
        std::string value;
    } cases[] = {
        {kLdapPassword, repeat("п", 21)},
        {kLdapPassword, repeat("п", 32)},
        {kMailPassword, repeat("\xF0\x9F\x94\x91", 32)},
        {kDbPassword, repeat("ї", 31) + "x"},
        {kLdapLogin, repeat("л", 200)},
        {kLdapLogin, repeat("л", 255)},
        {kLdapAddress, repeat("а", 127)},
        {kDbUser, repeat("к", 63)},
        {kSntpServer, repeat("ч", 60)},
        {kSntpServer, repeat("ч", 85)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field.key) + " of " + std::to_string(zrx_utf8::charCount(c.value)) + " characters");
        // A fresh Saved per case gives each its own temporary folder and restores the time-server
        // record after.
        Saved saved;
        TZrxCaConfig w;
        Saved::complete(w);
        c.field.set(w, c.value);
        ASSERT_TRUE(w.save());
        // Cleared between save and load, so the value read back can only come from the file.
        setSntpServer("");
        TZrxCaConfig r;
        ASSERT_TRUE(r.load());
        EXPECT_EQ(c.field.get(r), c.value);
    }
}

// A save that fails writes nothing: never the new address with the old
// password.
TEST(CaConfig, AFailedSaveLeavesTheWholeOldFile) {
    // One character over each limit, in ASCII as well as multi-byte text, and a host whose newline
    // would add an LdapAddress line of its own.
    const struct {
        Field field;
        std::string value;
    } cases[] = {
        {kLdapPassword, repeat("п", 33)},
        {kLdapPassword, repeat("p", 33)},
        {kMailPassword, repeat("\xF0\x9F\x94\x91", 33)},
        {kDbPassword, repeat("ї", 40)},
        {kLdapLogin, repeat("л", 256)},
        {kDbUser, repeat("k", 64)},
        {kSntpServer, repeat("ч", 86)},
        {kPop3Host, "pop\nLdapAddress=evil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field.key);
        Saved saved;
        TZrxCaConfig old;
        Saved::complete(old);
        old.ldapAddress = "old.example";
        old.ldapPassword.assign("old-pass");
        old.mailPassword.assign("old-mail");
        ASSERT_TRUE(old.save());
        const std::string before = zrxtest::readFile(saved.env.ini());

        TZrxCaConfig changed;
        ASSERT_TRUE(changed.load());
        changed.ldapAddress = "new.example";
        changed.ldapPassword.assign("new-pass");
        c.field.set(changed, c.value);
        // A valid new address and password are set beside the bad field; the refused save must
        // leave the file byte for byte as it was.
        EXPECT_FALSE(changed.save());
        EXPECT_EQ(zrxtest::readFile(saved.env.ini()), before);

        TZrxCaConfig r;
        ASSERT_TRUE(r.load());
        EXPECT_EQ(r.ldapAddress.str(), "old.example");
        EXPECT_EQ(secretText(r.ldapPassword), "old-pass");
        EXPECT_EQ(secretText(r.mailPassword), "old-mail");
    }
}

// A data folder that does not exist: the save fails and says why, naming
// the key file that protects the passwords and its missing folder.
TEST(CaConfig, AFailedSaveSaysTheKeyFileCannotBeMade) {
    // Static because the log function is a plain pointer and the lambda cannot capture.
    static std::vector<std::string> records;
    records.clear();
    Saved saved;
    const std::string missing = saved.env.dir.file("no-such-folder");
    setenv("PUBLIC", missing.c_str(), 1);
    const KV_HLogOutFunc previous = csSetKV_HLogOutFunc([](uint32_t, const char* text) {
        records.emplace_back(text ? text : "");
        return 0;
    });
    TZrxCaConfig c;
    Saved::complete(c);
    c.ldapPassword.assign("ldap-pass");
    EXPECT_FALSE(c.save());
    // Restored before any assertion, so a failing check cannot leave this test's hook in place for
    // later tests.
    csSetKV_HLogOutFunc(previous);
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0], "Файл ключа защиты паролей '" + missing + "/ZrXCA.key' не может быть создан: папка '" +
                              missing + "' не существует");
    EXPECT_EQ(records.back(), "Ошибка сохранения настроек программы в файле '" + missing + "/ZrXCA.ini'");
}

// A damaged key file (cut short, emptied, a folder) opens no stored
// password, and once did keep every later save from going through. A save
// now replaces it (a folder is moved aside) and the passwords in hand load
// back; a link in its place is refused, logged with what to remove, and the
// file stays as it was.
TEST(CaConfig, ASaveReplacesADamagedKeyFileButNotALink) {
    namespace fs = std::filesystem;
    // Static for the same reason as above; cleared just before each save so only that save's lines
    // are counted.
    static std::vector<std::string> records;
    const zrxtest::KeyFileDamage cases[] = {zrxtest::kKeyCutShort, zrxtest::kKeyEmptied, zrxtest::kKeyAFolder,
                                            zrxtest::kKeyALink};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Saved saved;
        TZrxCaConfig old;
        Saved::complete(old);
        old.ldapPassword.assign("old-pass");
        ASSERT_TRUE(old.save());
        const std::string key = old.secretFile().str();
        c.damage(key);

        TZrxCaConfig changed;
        // Its result is not checked: with the key damaged the stored password cannot open, as the
        // next line expects.
        changed.load();
        EXPECT_TRUE(changed.ldapPassword.empty());
        const std::string before = zrxtest::readFile(saved.env.ini());
        changed.ldapPassword.assign("typed-again");
        changed.mailPassword.assign("mail-pass");
        records.clear();
        const KV_HLogOutFunc previous = csSetKV_HLogOutFunc([](uint32_t, const char* text) {
            records.emplace_back(text ? text : "");
            return 0;
        });
        const bool written = changed.save();
        csSetKV_HLogOutFunc(previous);
        // Only the link case expects the save to be refused.
        EXPECT_EQ(written, c.saved);
        if (!c.saved) {
            EXPECT_EQ(zrxtest::readFile(saved.env.ini()), before);
            EXPECT_TRUE(fs::is_symlink(key));
            ASSERT_FALSE(records.empty());
            EXPECT_EQ(records[0],
                      "Файл ключа '" + key +
                          "' не заменён: на его месте ссылка. Удалите ссылку и сохраните настройки ещё раз");
            continue;
        }
        struct stat st {};
        // lstat, so a link left in place would be seen as a link and not followed.
        ASSERT_EQ(lstat(key.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // Only the folder case leaves a ".damaged" folder beside the new key file.
        EXPECT_EQ(fs::is_directory(key + ".damaged"), std::string(c.name) == "a folder");
        TZrxCaConfig r;
        ASSERT_TRUE(r.load());
        EXPECT_EQ(secretText(r.ldapPassword), "typed-again");
        EXPECT_EQ(secretText(r.mailPassword), "mail-pass");
    }
}

// The stored passwords' memory holds nothing of them once they are cleared
// or replaced by a shorter one.
TEST(CaConfig, PasswordsAreWipedWhenClearedOrReplaced) {
    Saved saved;
    TZrxCaConfig c;
    Saved::complete(c);
    TCSecretString* fields[] = {&c.ldapPassword, &c.ldapSecret2, &c.mailPassword, &c.dbPassword};
    // 31 bytes, under the 32-character limit, so every field can hold it.
    const std::string secret = "secret-password-31-bytes-long!!";
    // Checks that the bytes from "from" up to the secret's length in a captured buffer are all
    // zero.
    auto wiped = [&](const char* p, size_t from) {
        for (size_t i = from; i < secret.size(); ++i)
            if (p[i] != 0) return false;
        return true;
    };
    for (TCSecretString* f : fields) f->assign(secret.c_str());
    std::vector<const char*> buffers;
    for (TCSecretString* f : fields) buffers.push_back(f->c_str());
    c.setDefaults();
    // After setDefaults every byte each secret occupied must be zero.
    for (const char* p : buffers) EXPECT_TRUE(wiped(p, 0));

    // Loaded over a longer value: the old tail is gone.
    Saved::complete(c);
    // ldapSecret2 stays as setDefaults left it, so index 1 is skipped below.
    c.ldapPassword.assign("short");
    c.mailPassword.assign("short");
    c.dbPassword.assign("short");
    ASSERT_TRUE(c.save());
    for (TCSecretString* f : fields) f->assign(secret.c_str());
    ASSERT_TRUE(c.load());
    for (int i : {0, 2, 3}) {
        EXPECT_EQ(secretText(*fields[i]), "short");
        // Checks indices 6 to 30, past "short" and the byte after it, in each buffer captured
        // before.
        EXPECT_TRUE(wiped(buffers[i], 6)) << i;
    }
}

TEST(CaConfig, FoldersAreCreated) {
    Env env;
    TZrxCaConfig c;
    c.setLocalDataFolder(env.dir.file("ca").c_str());
    c.flags.set(CAF_CRL_ARCHIVE);
    // The archive folder is expected only because CAF_CRL_ARCHIVE was set above.
    ASSERT_TRUE(c.checkFolders(true));
    for (const TCString& f : {c.logFolder(), c.mailInBoxFolder(), c.mailOutBoxFolder(), c.badFolder(), c.keysFolder(),
                              c.crlArchiveFolder()})
        EXPECT_TRUE(dirExists(f.c_str())) << f.str();
    zrxtest::writeFile(env.dir.file("file"), "x");
    c.setLocalDataFolder(env.dir.file("file").c_str());
    // A data folder path that names a regular file makes the check fail.
    EXPECT_FALSE(c.checkFolders(false));
}

TEST(CaConfig, MessageTexts) {
    const struct {
        uint32_t code;
        const char* text;
    } cases[] = {
        {0xC0900258u, "Неверный запрос"},
        {0xC09002BCu, "Внутренняя ошибка сервера"},
        {0xC09002C1u, "Версия НТТР не поддерживается"},
        {0xC0900003u, "Неизвестный код"},
        {0xC0900019u, "Запрос на сертификат отклонен"},
        {0x80900001u, "СОС не содержит информации об отозванных сертификатах"},
        {0xC09000CBu, "Ошибка выполения операций приема-передачи эл.почты "},
        {0xC890001Du, "Ошибка издания СОС"},
        {0xC890001Eu, "В процессе работы ЦСК возникла критическая ошибка, приведшая к остановке работы"},
    };
    // Texts are compared exactly, trailing space included.
    for (const auto& c : cases) EXPECT_EQ(caMessageText(c.code).str(), c.text) << std::hex << c.code;
    // Through the runtime library, also for the codes with bit 27 in their facility.
    registerCaMessages();
    // After registration the runtime lookup must return the same texts as caMessageText.
    for (const auto& c : cases) EXPECT_EQ(KRTL_GetTextMessage(c.code).str(), c.text) << std::hex << c.code;
    EXPECT_EQ(KRTL_FacilityName(0x090).str(), "CA");
}
