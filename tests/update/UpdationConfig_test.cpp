// Update settings: reading with its fallbacks, writing, the check period and
// the extra signer certificate's trust rule.
#include <gtest/gtest.h>
#include <iconv.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "platform/core/config/CfgMacros.h"
#include "platform/core/crypto/Enlp.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/ResultCodes.h"
#include "platform/runtime/TimeUtils.h"
#include "platform/win/PrivateProfile.h"
#include "support/KeyFileDamage.h"
#include "support/OtherUsers.h"
#include "support/ProgramLanguage.h"
#include "support/TempDir.h"
#include "update/UpdationConfig.h"

namespace {

std::vector<std::pair<uint32_t, std::string>>& records() {
    static std::vector<std::pair<uint32_t, std::string>> r;
    return r;
}
int capture(uint32_t code, const char* text) {
    records().emplace_back(code, text ? text : "");
    return 0;
}

class UpdationConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerCFGMacro("APPL", "UpdApp");
        registerCFGMacro("APPLDATA", dir_.file("appdata").c_str());
        std::filesystem::create_directories(dir_.file("appdata"));
        ini_ = updatesIniFileName().str();
        vers_ = versionsFileName().str();
        std::filesystem::create_directories(std::filesystem::path(ini_).parent_path());
        records().clear();
        prevLog_ = csSetKV_HLogOutFunc(capture);
    }
    void TearDown() override {
        csSetKV_HLogOutFunc(prevLog_);
        std::filesystem::remove(ini_);
        std::filesystem::remove(updatesSecretFileName().str());
        registerCFGMacro("APPL", "");
        registerCFGMacro("APPLDATA", "");
        setTimeSource(nullptr);
    }
    zrxtest::TempDir dir_;
    std::string ini_, vers_;
    KV_HLogOutFunc prevLog_ = nullptr;
};

TEST_F(UpdationConfigTest, ReadsModesWithTheirFallbacks) {
    EXPECT_EQ(vers_, dir_.file("appdata") + "/UpdApp_vers.ini");
    struct Case {
        const char* name;
        std::string settings;  // content of the settings file ("" = no file)
        std::string versions;  // content of the versions file ("" = no file)
        uint32_t mode;
        int32_t period;
        int64_t lastCheck;
        const char* href;
        bool fromVersions;
    };
    const Case cases[] = {
        {"mode 3, period 7", "[UpdApp]\nupdationMode=3\ncheckPeriod=7\nlastCheck=100\nhref=http://u/l.sxml\n", "", 3, 7,
         100, "http://u/l.sxml", false},
        {"legacy enabled 1", "[UpdApp]\nenabled=1\n", "", 3, 0, 0, "", false},
        {"legacy enabled 0", "[UpdApp]\nenabled=0\n", "", 0, 0, 0, "", false},
        {"neither key", "[UpdApp]\nhref=x\n", "", 0, 0, 0, "x", false},
        {"mode not hexadecimal", "[UpdApp]\nupdationMode=zz\nenabled=1\n", "", 3, 0, 0, "", false},
        {"mode in hexadecimal", "[UpdApp]\nupdationMode=a\n", "", 10, 0, 0, "", false},
        {"section missing: versions file's empty section", "[Other]\nupdationMode=3\n",
         "checkPeriod=2\nupdationMode=1\nhref=v\n[modules]\na=1\n", 1, 2, 0, "v", true},
        {"no files at all", "", "", 0, 0, 0, "", true},
        {"lastCheck past 2038", "[UpdApp]\nlastCheck=4102444800\n", "", 0, 0, 4102444800LL, "", false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(ini_);
        std::filesystem::remove(vers_);
        if (!c.settings.empty()) zrxtest::writeFile(ini_, c.settings);
        if (!c.versions.empty()) zrxtest::writeFile(vers_, c.versions);
        TCUpdationConfig s;
        EXPECT_TRUE(s.read());
        EXPECT_EQ(s.updationMode, c.mode) << c.name;
        EXPECT_EQ(s.checkPeriod, c.period) << c.name;
        EXPECT_EQ(s.lastCheck, c.lastCheck) << c.name;
        EXPECT_EQ(s.href, c.href) << c.name;
        EXPECT_EQ(s.fileName, c.fromVersions ? vers_ : ini_) << c.name;
        EXPECT_EQ(getUpdationMode(), c.mode) << c.name;
    }
    // Writing settings read from the fallback goes into the settings file.
    zrxtest::writeFile(vers_, "updationMode=1\nhref=v\n");
    std::filesystem::remove(ini_);
    TCUpdationConfig s;
    s.read();
    s.write();
    std::string v;
    EXPECT_TRUE(zrx::win::profileRead(ini_, "UpdApp", "href", v));
    EXPECT_EQ(v, "v");
    std::filesystem::remove(vers_);
}

TEST_F(UpdationConfigTest, ResetAndCheckBits) {
    TCUpdationConfig s;
    EXPECT_EQ(s.updationMode, 2u);
    EXPECT_EQ(s.checkPeriod, 1);
    EXPECT_NEAR(double(s.lastCheck), double(std::time(nullptr)), 5.0);
    EXPECT_FALSE(s.checkAtStart());
    EXPECT_TRUE(s.checkByCommand());
    s.updationMode = 1;
    s.href = "x";
    s.reset();
    EXPECT_EQ(s.updationMode, 2u);
    EXPECT_TRUE(s.href.isEmpty());
}

int64_t fixedNowMs() { return 2200000000LL * 1000; }  // past 2038

TEST_F(UpdationConfigTest, CheckPeriodIn64Bits) {
    setTimeSource(fixedNowMs);
    const int64_t t = today();
    struct Case {
        int32_t period;
        int64_t lastCheck;
        bool running;
    };
    const Case cases[] = {
        {0, t, false},                        // period 0: every start is a check day
        {7, t - 6 * 86400, true},             // not yet
        {7, t - 7 * 86400, false},            // run out
        {1, t + 10 * 86400, true},            // clock turned back: wait for the difference
        {100000, t - 50000LL * 86400, true},  // long periods do not overflow
    };
    for (const Case& c : cases) {
        TCUpdationConfig s;
        s.checkPeriod = c.period;
        s.lastCheck = c.lastCheck;
        EXPECT_EQ(s.periodRunning(), c.running) << c.period << " " << c.lastCheck - t;
    }
    TCUpdationConfig s;
    s.touchLastCheck();
    EXPECT_EQ(s.lastCheck, t);
    TCUpdationConfig back;
    back.read();
    EXPECT_EQ(back.lastCheck, t);
}

TEST_F(UpdationConfigTest, ProxyAccountIsScrambledOwnerOnlyAndClearedKeysGo) {
    TCUpdationConfig s;
    s.updationMode = 3;
    s.href = "http://u/l.sxml";
    s.proxy = "proxy.local:3128";
    s.proxyUser = "Іван Петренко";
    s.proxyPassword.assign("пароль 1");
    s.extCert = "ext.crt";
    s.write();
    struct stat st {};
    ASSERT_EQ(stat(ini_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string stored;
    ASSERT_TRUE(zrx::win::profileRead(ini_, "UpdApp", "proxy_id", stored));
    EXPECT_EQ(stored.find("Іван"), std::string::npos);

    TCUpdationConfig r;
    r.read();
    EXPECT_EQ(r.proxy, "proxy.local:3128");
    EXPECT_EQ(r.proxyUser, "Іван Петренко");
    EXPECT_EQ(r.proxyPassword, "пароль 1");
    EXPECT_EQ(r.extCert, "ext.crt");

    // Clearing the account, then the proxy and the certificate, removes them.
    r.proxyUser.clear();
    r.write();
    TCUpdationConfig a;
    a.read();
    EXPECT_EQ(a.proxy, "proxy.local:3128");
    EXPECT_TRUE(a.proxyUser.isEmpty());
    EXPECT_FALSE(zrx::win::profileRead(ini_, "UpdApp", "proxy_bp", stored));
    a.proxy.clear();
    a.extCert.clear();
    a.write();
    TCUpdationConfig b;
    b.read();
    EXPECT_TRUE(b.proxy.isEmpty());
    EXPECT_TRUE(b.extCert.isEmpty());
    for (const char* key : {"proxy", "proxy_id", "proxy_bp", "extCert"})
        EXPECT_FALSE(zrx::win::profileRead(ini_, "UpdApp", key, stored)) << key;
}

// The text in the encodings a reader of the file might try.
std::vector<std::string> encodingsOf(const std::string& utf8) {
    std::vector<std::string> out{utf8};
    for (const char* to : {"UTF-16LE", "UTF-16BE", "UTF-32LE", "CP1251"}) {
        iconv_t cd = iconv_open(to, "UTF-8");
        if (cd == reinterpret_cast<iconv_t>(-1)) continue;
        std::string in = utf8, buf(utf8.size() * 4 + 8, '\0');
        char* ip = in.data();
        char* op = buf.data();
        size_t il = in.size(), ol = buf.size();
        if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1)) out.push_back(buf.substr(0, buf.size() - ol));
        iconv_close(cd);
    }
    return out;
}

// The proxy password is sealed under the installation secret: the file holds
// it in no encoding, and what the file holds besides (the account and the
// proxy) does not turn it back; a copy of the file elsewhere gives no
// password. A file in the older scrambled form is read once and sealed.
TEST_F(UpdationConfigTest, ProxyPasswordIsSealedAndTheOlderFormIsResealed) {
    const std::string password = "Пароль-проксі 1";
    auto readable = [&](const std::string& bytes) {
        for (const std::string& e : encodingsOf(password))
            if (bytes.find(e) != std::string::npos) return true;
        // Turned back with what the file holds, as the scrambled form was.
        std::string id, bp;
        if (!zrx::win::profileRead(ini_, "UpdApp", "proxy_id", id) ||
            !zrx::win::profileRead(ini_, "UpdApp", "proxy_bp", bp))
            return false;
        TCString user, plain;
        enlp(user, "proxy.local:3128", id.c_str(), 0);
        enlp(plain, user.c_str(), bp.c_str(), 0);
        return plain.str() == password;
    };
    TCUpdationConfig s;
    s.updationMode = 3;
    s.proxy = "proxy.local:3128";
    s.proxyUser = "ivan";
    s.proxyPassword.assign(password.c_str());
    ASSERT_TRUE(s.write());
    EXPECT_FALSE(readable(zrxtest::readFile(ini_)));
    TCUpdationConfig r;
    r.read();
    EXPECT_TRUE(r.proxyPassword == password.c_str());
    struct stat st {};
    ASSERT_EQ(stat(updatesSecretFileName().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The older form: read as it was, then replaced by the sealed one.
    TCString user, legacy;
    enlp(user, "proxy.local:3128", "ivan", 1);
    enlp(legacy, "ivan", password.c_str(), 1);
    zrxtest::writeFile(ini_, "[UpdApp]\nupdationMode=3\nproxy=proxy.local:3128\nproxy_id=" + user.str() +
                                 "\nproxy_bp=" + legacy.str() + "\n");
    ASSERT_TRUE(readable(zrxtest::readFile(ini_)));
    TCUpdationConfig old;
    old.read();
    EXPECT_TRUE(old.proxyPassword == password.c_str());
    EXPECT_FALSE(readable(zrxtest::readFile(ini_)));
    TCUpdationConfig again;
    again.read();
    EXPECT_TRUE(again.proxyPassword == password.c_str());

    // The file alone, on an installation with another secret: no password.
    std::filesystem::remove(updatesSecretFileName().str());
    TCUpdationConfig elsewhere;
    elsewhere.read();
    EXPECT_EQ(elsewhere.proxyUser, "ivan");
    EXPECT_TRUE(elsewhere.proxyPassword.empty());
}

TEST_F(UpdationConfigTest, ExtraCertificateOnlyFromProtectedFiles) {
    const std::string certPath = std::filesystem::path(ini_).parent_path() / "ext.crt";
    zrxtest::writeFile(certPath, "cert");
    zrxtest::writeFile(ini_, "[UpdApp]\nextCert=ext.crt\n");
    chmod(certPath.c_str(), 0644);
    chmod(ini_.c_str(), 0644);
    struct Case {
        const char* name;
        mode_t certMode, iniMode;
        bool accepted;
    };
    const Case cases[] = {
        {"both protected", 0644, 0644, true},
        {"certificate group-writable", 0664, 0644, false},
        {"certificate writable by others", 0646, 0600, false},
        {"settings file group-writable", 0644, 0660, false},
    };
    for (const Case& c : cases) {
        chmod(certPath.c_str(), c.certMode);
        chmod(ini_.c_str(), c.iniMode);
        records().clear();
        TCUpdationConfig s;
        s.read();
        const TCString path = extCertFileName(s);
        EXPECT_EQ(path.isEmpty(), !c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(path, certPath) << c.name;
        } else {
            ASSERT_EQ(records().size(), 1u) << c.name;
            EXPECT_EQ(records()[0].first, 0xC0800002u) << c.name;
        }
    }
    // A named file that is not there cannot be read: that, not the rule for
    // files others may write, is what the record says.
    zrxtest::writeFile(ini_, "[UpdApp]\nextCert=absent.crt\n");
    chmod(ini_.c_str(), 0644);
    {
        records().clear();
        TCUpdationConfig s;
        s.read();
        EXPECT_TRUE(extCertFileName(s).isEmpty());
        ASSERT_EQ(records().size(), 1u);
        EXPECT_EQ(records()[0].first, 0xC0800002u);
        EXPECT_EQ(records()[0].second, "Ошибка чтения сертификата для проверки обновлений из файла '" +
                                           (std::filesystem::path(ini_).parent_path() / "absent.crt").string() + "'!");
    }
    // A name only in the versions file is taken from there and kept.
    chmod(certPath.c_str(), 0644);
    zrxtest::writeFile(ini_, "[UpdApp]\nhref=x\n");
    chmod(ini_.c_str(), 0644);
    zrxtest::writeFile(vers_, "extCert=ext.crt\n");
    chmod(vers_.c_str(), 0644);
    TCUpdationConfig s;
    s.read();
    EXPECT_EQ(extCertFileName(s), certPath);
    EXPECT_EQ(s.extCert, "ext.crt");
    std::filesystem::remove(vers_);
    // No name anywhere: no certificate, nothing recorded.
    TCUpdationConfig none;
    none.read();
    records().clear();
    EXPECT_TRUE(extCertFileName(none).isEmpty());
    EXPECT_TRUE(records().empty());
}

}  // namespace

namespace {

// What a save with the password typed again finds at the key file's place.
enum class KeyOnSave {
    Usable,      // used as it is (or made, where there was none)
    Replaced,    // a damaged file replaced by a fresh key
    MovedAside,  // what stood there moved to "<key>.damaged", a fresh key made
    Refused,     // left alone, the save refused
};

// What is done to the key file that seals the proxy password; false when
// that cannot be done here.
struct KeyDamage {
    const char* name;
    bool (*apply)(const std::string& key);
    KeyOnSave onSave;
};

const KeyDamage kKeyDamages[] = {
    {"deleted", [](const std::string& key) { return std::filesystem::remove(key); }, KeyOnSave::Usable},
    {"cut to 31 bytes, readable by all",
     [](const std::string& key) {
         std::filesystem::resize_file(key, 31);
         return chmod(key.c_str(), 0644) == 0;
     },
     KeyOnSave::Replaced},
    {"emptied",
     [](const std::string& key) {
         std::filesystem::resize_file(key, 0);
         return true;
     },
     KeyOnSave::Replaced},
    {"another installation's",
     [](const std::string& key) {
         std::string other = zrxtest::readFile(key);
         for (char& c : other) c = static_cast<char>(c ^ 0x5A);
         std::filesystem::remove(key);
         zrxtest::writeFile(key, other);
         return chmod(key.c_str(), 0600) == 0;
     },
     KeyOnSave::Usable},
    {"a folder holding a file",
     [](const std::string& key) {
         zrxtest::putFolderInPlaceOf(key);
         zrxtest::writeFile(key + "/kept.txt", "kept");
         return true;
     },
     KeyOnSave::MovedAside},
    {"a link to a key",
     [](const std::string& key) {
         zrxtest::putLinkInPlaceOf(key);
         return true;
     },
     KeyOnSave::Refused},
    {"another user's file", [](const std::string& key) { return chown(key.c_str(), 65534, 65534) == 0; },
     KeyOnSave::Refused},
};

bool logged(uint32_t code, const std::string& part) {
    for (const auto& [c, text] : records())
        if (c == code && text.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace

// A damaged key file: the stored proxy password reads as empty, but that is
// logged with the key file's name and marked, so the user is asked for it
// again (reading never makes or replaces a key). The password typed again
// is saved: a damaged key (it can open nothing) is replaced by a fresh one
// of the owner's, what was in its place logged, and a folder kept aside. A
// link or another user's file is left alone: the save writes nothing and
// says the key file is the user's to remove.
TEST_F(UpdationConfigTest, APasswordTypedAgainReplacesADamagedKeyFile) {
    namespace fs = std::filesystem;
    const std::string key = updatesSecretFileName().str();
    auto clear = [&] {
        for (const std::string& f : {key, key + ".real", key + ".damaged"}) fs::remove_all(f);
    };
    for (const KeyDamage& d : kKeyDamages) {
        SCOPED_TRACE(d.name);
        clear();
        TCUpdationConfig s;
        s.updationMode = 3;
        s.href = "http://upd/list.sxml";
        s.proxy = "proxy.local:3128";
        s.proxyUser = "ivan";
        s.proxyPassword.assign("Пароль-проксі");
        ASSERT_TRUE(s.write());
        const std::string oldKey = zrxtest::readFile(key);
        if (!d.apply(key)) {
            std::cout << "[  SKIPPED ] " << d.name << ": cannot be made here (needs root)\n";
            continue;
        }
        const bool present = fs::exists(fs::symlink_status(key));
        const bool link = fs::is_symlink(fs::symlink_status(key));

        records().clear();
        TCUpdationConfig r;
        r.read();
        EXPECT_TRUE(r.proxyPassword.empty());
        EXPECT_TRUE(r.proxyPasswordLost);
        EXPECT_EQ(r.proxyUser, "ivan");
        ASSERT_EQ(records().size(), 1u);
        EXPECT_EQ(records()[0].first, 0xC0800002u);
        EXPECT_NE(records()[0].second.find("'" + key + "'"), std::string::npos) << records()[0].second;
        EXPECT_EQ(present, fs::exists(fs::symlink_status(key))) << "reading made a key";

        const std::string before = zrxtest::readFile(ini_);
        records().clear();
        r.href = "http://upd/other.sxml";
        r.proxyPassword.assign("Новий-пароль");
        TCUpdationWriteFailure failure;
        const bool saved = r.write(&failure);
        if (d.onSave == KeyOnSave::Refused) {
            EXPECT_FALSE(saved);
            EXPECT_EQ(failure.file, key);
            EXPECT_TRUE(failure.keyFileRefused);
            // Another user's key is that user's to save under, never to remove.
            const struct passwd* other = link ? nullptr : ::getpwuid(65534);
            EXPECT_EQ(failure.owner.str(), other ? other->pw_name : "");
            EXPECT_EQ(before, zrxtest::readFile(ini_)) << "a failed save wrote part of the settings";
            EXPECT_TRUE(logged(0xC0800026u, "'" + key + "'"));
            // What stands there is the user's: untouched.
            EXPECT_EQ(link, fs::is_symlink(fs::symlink_status(key)));
            EXPECT_EQ(zrxtest::readFile(key), oldKey);
            continue;
        }
        ASSERT_TRUE(saved) << failure.file.str();
        struct stat st {};
        ASSERT_EQ(lstat(key.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, 32);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        const bool replaced = d.onSave != KeyOnSave::Usable;
        EXPECT_EQ(replaced, logged(0x80800026u, "'" + key + "'"));
        if (d.onSave == KeyOnSave::MovedAside) {
            EXPECT_TRUE(logged(0x80800026u, "'" + key + ".damaged'"));
            EXPECT_EQ(zrxtest::readFile(key + ".damaged/kept.txt"), "kept");
        }
        TCUpdationConfig back;
        back.read();
        EXPECT_FALSE(back.proxyPasswordLost);
        EXPECT_TRUE(back.proxyPassword == "Новий-пароль");
        EXPECT_EQ(back.href, "http://upd/other.sxml");
    }
    clear();
}

namespace {

// The folder of the update settings given to another owner for a scope,
// then back to root's.
class SettingsFolderOwner {
public:
    SettingsFolderOwner(const std::string& ini, uid_t uid, gid_t gid, mode_t mode)
        : folder_(std::filesystem::path(ini).parent_path().string()) {
        EXPECT_EQ(::chown(folder_.c_str(), uid, gid), 0);
        EXPECT_EQ(::chmod(folder_.c_str(), mode), 0);
    }
    ~SettingsFolderOwner() {
        EXPECT_EQ(::chown(folder_.c_str(), 0, 0), 0);
        EXPECT_EQ(::chmod(folder_.c_str(), 0755), 0);
    }

private:
    std::string folder_;
};

}  // namespace

// A settings file shared with a group (0660): a save that leaves a proxy
// account in it leaves it readable and writable by its owner only (its
// owner's save), or is refused naming the owner as the one to save (a
// member's, which could only leave it open to the group or make it the
// member's own); the file then stays as it was. Root's save in the folder
// the group may write is refused, naming the folder: the member could
// change what root's work there reaches.
TEST_F(UpdationConfigTest, AnAccountIsNeverLeftReadableByTheGroup) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "running as other users needs root";
    // Accounts, so that the group is known to hold the owner and the member.
    zrxtest::MadeAccounts accounts;
    const gid_t group = accounts.group();
    const uid_t owner = accounts.account(group).uid;
    const uid_t member = accounts.account(0, {group}).uid;
    const std::string ownerName = accountName(owner).str();
    SettingsFolderOwner folder(ini_, owner, group, 0770);
    const struct Case {
        const char* what;
        bool accountBefore;
        uid_t saver;
        std::vector<gid_t> groups;  // the first is the primary group
        const char* href;           // what the save changes
        bool saved;
    } cases[] = {
        {"a member adds an account", false, member, {member, group}, "http://upd/other.sxml", false},
        {"a member saves beside an account", true, member, {member, group}, "http://upd/other.sxml", false},
        {"the owner saves", true, owner, {group}, "http://upd/other.sxml", true},
        {"the owner saves it as it was", true, owner, {group}, "http://upd/list.sxml", true},
        {"root saves", true, 0, {0}, "http://upd/other.sxml", false},
    };
    const std::string shared = std::filesystem::path(ini_).parent_path().string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(ini_);
        TCUpdationConfig first;
        first.updationMode = 2;
        first.href = "http://upd/list.sxml";
        if (c.accountBefore) {
            first.proxy = "proxy.local:3128";
            first.proxyUser = "ivan";
        }
        ASSERT_EQ(zrxtest::runAs(owner, group, {group}, [&] { return first.write() ? 0 : 1; }), 0);
        ASSERT_EQ(::chown(ini_.c_str(), owner, group), 0);
        ASSERT_EQ(::chmod(ini_.c_str(), 0660), 0);
        const std::string before = zrxtest::readFile(ini_);
        // 0 saved, 1 refused naming the owner, 2 refused otherwise.
        const int rc = zrxtest::runAs(c.saver, c.groups[0], c.groups, [&] {
            TCUpdationConfig s;
            s.read();
            s.href = c.href;
            s.proxy = "proxy.local:3128";
            s.proxyUser = "ivan";
            TCUpdationWriteFailure failure;
            if (s.write(&failure)) return 0;
            const bool why = c.saver != 0 || failure.reason.pos(shared.c_str()) >= 0;
            return failure.file == ini_ && failure.owner == ownerName && why ? 1 : 2;
        });
        EXPECT_EQ(rc, c.saved ? 0 : 1);
        struct stat st {};
        ASSERT_EQ(::stat(ini_.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, owner);
        EXPECT_EQ(st.st_gid, group);
        EXPECT_EQ(st.st_mode & 07777, c.saved ? 0600u : 0660u);
        if (!c.saved) {
            EXPECT_EQ(zrxtest::readFile(ini_), before);
        }
    }
    std::filesystem::remove(ini_);
}

// Root running for a user (with the user's HOME, as sudo without -H leaves
// it) saves the user's update settings as the user's: it reads and uses the
// user's key file (one made now is the user's too), the settings file
// stays the user's, and the user then reads the password root
// saved and goes on saving.
TEST_F(UpdationConfigTest, RootSavesAUsersSettingsAsTheUsers) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "running as other users needs root";
    const uid_t user = zrxtest::unusedId(61000);
    const gid_t group = zrxtest::unusedId(user + 1);
    SettingsFolderOwner folder(ini_, user, group, 0700);
    const std::string key = updatesSecretFileName().str();
    auto saveAs = [](const char* password) {
        TCUpdationConfig s;
        s.read();
        s.updationMode = 3;
        s.href = "http://upd/list.sxml";
        s.proxy = "proxy.local:3128";
        s.proxyUser = "ivan";
        s.proxyPassword.assign(password);
        return s.write();
    };
    const struct Case {
        const char* what;
        const char* stored;  // the password found in the settings, or null
        std::function<void()> before;
    } cases[] = {
        {"the user's own key", "the user's",
         [&] { ASSERT_EQ(zrxtest::runAs(user, group, {group}, [&] { return saveAs("the user's") ? 0 : 1; }), 0); }},
        {"no key yet", nullptr, [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(ini_);
        std::filesystem::remove(key);
        c.before();
        TCUpdationConfig found;
        found.read();
        EXPECT_EQ(std::string(found.proxyPassword.c_str()), c.stored ? c.stored : "");
        EXPECT_FALSE(found.proxyPasswordLost);
        ASSERT_TRUE(saveAs("typed by root"));
        for (const std::string& f : {ini_, key}) {
            struct stat st {};
            ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
            EXPECT_EQ(st.st_uid, user) << f;
            EXPECT_EQ(st.st_gid, group) << f;
            EXPECT_EQ(st.st_mode & 07777, 0600u) << f;
        }
        // 0: the user read root's password and saved their own after it.
        const int rc = zrxtest::runAs(user, group, {group}, [&] {
            TCUpdationConfig s;
            s.read();
            if (!(s.proxyPassword == "typed by root")) return 1;
            if (!saveAs("the user's next")) return 2;
            TCUpdationConfig back;
            back.read();
            return back.proxyPassword == "the user's next" ? 0 : 3;
        });
        EXPECT_EQ(rc, 0) << "1: root's password not read, 2: the user's save refused, 3: not read back";
    }
    std::filesystem::remove(ini_);
    std::filesystem::remove(key);
}

// A settings file an older version's run as root left root's in the user's
// folder is left as it is: root's save there has the user's rights, so it
// is refused, and the file stays root's with its content.
TEST_F(UpdationConfigTest, RootsSaveLeavesWhatAnOlderRunLeftRootsAlone) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "running as other users needs root";
    const zrxtest::OtherUser user;
    SettingsFolderOwner folder(ini_, user.uid, user.gid, 0755);
    TCUpdationConfig old;
    old.href = "http://upd/old.sxml";
    ASSERT_TRUE(old.write());
    ASSERT_EQ(::chown(ini_.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(ini_.c_str(), 0600), 0);
    const std::string before = zrxtest::readFile(ini_);
    TCUpdationConfig s;
    s.href = "http://upd/list.sxml";
    EXPECT_FALSE(s.write());
    struct stat st {};
    ASSERT_EQ(::stat(ini_.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(zrxtest::readFile(ini_), before);
    std::filesystem::remove(ini_);
}

// Root saves a user's update settings while the user swaps their settings
// folder with a link to a folder of root's holding root's own key and
// settings files, as fast as they can: root's files there keep owner, mode
// and content, and nothing is added beside them. The user's next start then
// reads what root saved last, from files that are all the user's.
TEST_F(UpdationConfigTest, RootsSavesBesideASwappedFolderGiveNothingOfRoots) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "running as other users needs root";
    const zrxtest::OtherUser user;
    const std::string zoren = std::filesystem::path(ini_).parent_path().string();
    const std::string data = std::filesystem::path(zoren).parent_path().string();
    struct stat dataBefore {};
    ASSERT_EQ(::stat(data.c_str(), &dataBefore), 0);
    SettingsFolderOwner dataOwner(zoren + "/x", user.uid, user.gid, 0755);
    ASSERT_EQ(::chown(data.c_str(), user.uid, user.gid), 0);
    ASSERT_EQ(::chmod(dir_.str().c_str(), 0755), 0);
    const zrxtest::RootsFolder roots(dir_.file("roots"), {"ZrX509Updates.ini", "ZrX509Updates.key"});
    std::set<std::string> before;  // what other tests left there
    for (const auto& e : std::filesystem::directory_iterator(zoren)) before.insert(e.path().filename().string());
    const std::string swap = data + "/swap";
    ASSERT_EQ(::symlink(roots.path.c_str(), swap.c_str()), 0);
    ASSERT_EQ(::lchown(swap.c_str(), user.uid, user.gid), 0);
    auto save = [](const char* password) {
        TCUpdationConfig s;
        s.read();
        s.href = "http://upd/list.sxml";
        s.proxy = "proxy.local:3128";
        s.proxyUser = "ivan";
        s.proxyPassword.assign(password);
        return s.write();
    };
    {
        zrxtest::FolderSwapper swapper(user, zoren, swap);
        // ZRX_SWAP_ROUNDS sets a longer run by hand (docs/testing.md).
        const char* rounds = std::getenv("ZRX_SWAP_ROUNDS");
        for (int i = 0, n = rounds ? std::atoi(rounds) : 40; i < n; ++i) save("typed by root");
    }
    EXPECT_TRUE(roots.untouched());
    ASSERT_TRUE(save("root's last"));
    for (const auto& e : std::filesystem::directory_iterator(zoren)) {
        if (before.count(e.path().filename().string())) continue;
        struct stat st {};
        ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, user.uid) << e.path();
    }
    const int rc = zrxtest::runAs(user.uid, user.gid, {user.gid}, [] {
        TCUpdationConfig s;
        s.read();
        return s.proxyPassword == "root's last" && !s.proxyPasswordLost ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
    ::unlink(swap.c_str());
    EXPECT_EQ(::chown(data.c_str(), dataBefore.st_uid, dataBefore.st_gid), 0);
}

// A settings file the user cannot open (root's 0600, as an older version's
// run as root left it) is named with whose it is and the system's reason,
// when the user reads it and when the user's save is refused.
TEST_F(UpdationConfigTest, ASettingsFileTheUserCannotOpenIsNamedWithItsOwner) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "running as other users needs root";
    const zrxtest::OtherUser user;
    SettingsFolderOwner folder(ini_, user.uid, user.gid, 0755);
    zrxtest::writeFile(ini_, "[UpdApp]\nhref=http://upd/list.sxml\n");
    ASSERT_EQ(::chmod(ini_.c_str(), 0600), 0);
    for (const zrxtest::LanguageText& l : zrxtest::kPermissionDenied) {
        SCOPED_TRACE(l.text);
        // 0: named on reading and on saving, the reason in the interface language.
        const int rc = zrxtest::runAs(user.uid, user.gid, {user.gid}, [&] {
            zrxtest::ProgramLanguage language(l.language);
            TCUpdationConfig s;
            s.read();
            if (!logged(KR_E_READ, "'" + ini_ + "'") || !logged(KR_E_READ, "root") || !logged(KR_E_READ, l.text))
                return 1;
            TCUpdationWriteFailure failure;
            if (s.write(&failure)) return 2;
            return failure.owner == "root" && failure.reason.pos(l.text) >= 0 ? 0 : 3;
        });
        EXPECT_EQ(rc, 0) << "1: not named on reading, 2: saved, 3: not named on saving";
    }
}
