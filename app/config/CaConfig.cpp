/*
 * Holds the certification authority's settings in one process-wide object and moves them between
 * it and the "Config" section of an ini file. load reads every value through readConfig, which
 * cuts texts to their limits, opens the sealed password blocks with a key file kept beside the
 * configuration file, registers path macros and global values, and answers whether the required
 * values were present. save first checks every value with invalidValue, then writes through
 * writeConfig inside one update of the file, sealing each password again. The file also gives the
 * request maker its folder and address, and maps the server's result codes to texts.
 */
#include "app/config/CaConfig.h"

#include <cstdlib>
#include <cstring>

#include "components/CfgFile.h"
#include "platform/core/config/CfgMacros.h"
#include "platform/core/crypto/SecretSeal.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Messages.h"
#include "platform/runtime/Translation.h"
#include "requests/RequestParamMaker.h"

namespace {

// Set by the first successful load in the process, so the success line is logged once however
// often the settings are reloaded.
bool g_loadedOnce = false;

// A text value of at most maxChars characters: true when present and not
// empty; missing gives the default.
bool readText(TCBaseCFGFile& s, const char* key, size_t maxChars, const char* def, TCString& out) {
    // The cut counts characters, not bytes, and happens silently, so a too-long value in the file
    // is shortened on read; a key present but empty answers false just as an empty default does.
    TCString t;
    s.readString(key, t, def);
    out = cutChars(t.c_str(), maxChars);
    return !out.isEmpty();
}

// Counts UTF-8 characters, so a limit of 64 admits 64 Cyrillic letters although they take 128
// bytes.
bool fitsChars(const TCString& text, size_t maxChars) { return zrx_utf8::charCount(text.view()) <= maxChars; }

bool readNum(TCBaseCFGFile& s, const char* key, uint32_t def, uint32_t& out) { return s.readInt(key, out, def); }

// The log translates the texts.
void logKeyFileFailure(const TCString& keyFile) {
    // The folder is the key file's path without its name; the two messages tell a missing folder
    // apart from a folder that exists but where the file could not be made or read.
    const TCString folder = extractFilePath(keyFile.c_str());
    if (!dirExists(folder.c_str()))
        KV_HLogFmtText(KR_E_IO, "Файл ключа защиты паролей '%s' не может быть создан: папка '%s' не существует",
                       keyFile.c_str(), folder.c_str());
    else KV_HLogFmtText(KR_E_IO, "Не удалось создать или прочитать файл ключа защиты паролей '%s'", keyFile.c_str());
}

}  // namespace

// readSecret in readConfig reads blocks of exactly these two sizes, so they must equal what
// sealSecret produces for a block to be read back whole.
static_assert(kProtectedBlockSize == zrx::crypto::kSealedSecretSize);

static_assert(kProtectedLongBlockSize == zrx::crypto::kSealedLongSecretSize);
// 32 characters of up to four bytes each fit in the longer block.
static_assert(TZrxCaConfig::kSecretMax * 4 <= zrx::crypto::kSealedLongSecretMax);

// With encrypt, value is sealed into block under keyName with the key in secretFile; without it,
// block is opened into value. A null keyName fails either way, and sealing refuses a text over
// kSecretMax UTF-8 characters before the key file is used.
bool protectConfigValue(const char* secretFile, const char* keyName, TCSecretString& value, std::string& block,
                        bool encrypt) {
    if (!keyName) return false;
    if (encrypt) {
        const std::string_view text(value.c_str(), value.length());
        if (zrx_utf8::charCount(text) > TZrxCaConfig::kSecretMax) return false;
        return zrx::crypto::sealSecret(secretFile, keyName, text, block);
    }
    return zrx::crypto::openSecret(secretFile, keyName, block, value);
}

// ---------------------------------------------------------------- the object

TZrxCaConfig::TZrxCaConfig() {
    resetDbRecord();
    setDefaults();
}

void TZrxCaConfig::resetDbRecord() {
    dbServerAddress.clear();
    dbFolder.clear();
    dbUser.clear();
    dbPassword.wipe();
}

void TZrxCaConfig::setDefaults() {
    // Only CAF_MAIL is on by default; readConfig later replaces the whole flag word with the
    // file's flags value.
    flags = 0;
    flags.set(CAF_MAIL);
    ldapAddress = "127.0.0.1";
    ldapPort = 389;
    ldapLogin.clear();
    ldapPassword.wipe();
    ldapKeyFile.clear();
    ldapSecret2.wipe();
    ldapServerFile.clear();
    ldapBaseDN.clear();
    inputDir.clear();
    outputDir.clear();
    userEmail.clear();
    userID.clear();
    mailPassword.wipe();
    mailSubjPrefix.clear();
    resetDbRecord();
    smtpHost = "127.0.0.1";
    pop3Host = "127.0.0.1";
    smtpPort = 25;
    pop3Port = 110;
    mailTimeout = 15;
    serverPort = 831;
    clientCheckTimeout = 0;
    crlPreupdateTime = 0;
    msgPerseance = 0;
    extCrlRepository.clear();
    hsmAddress.clear();
    jcmpAddress.clear();
    jcmpTimeout = 0;
    rbMQAddress.clear();
    rbMQInQueue.clear();
    rbMQOutQueue.clear();
    autolockTime = 0;
    scanPeriod = 0;
    programFolder = cutText(getModulePath().c_str(), kPathMax - 1);
    // localData defaults to a folder named after the program file without its extension, inside a
    // fixed subfolder of the common data folder; a program file named zrxca gives that subfolder
    // plus "/zrxca".
    TCString f = makePathName(getCommonDataDir().c_str(), "Zoren");
    localData = makePathName(f.c_str(), changeFileExt(getModuleFileName().c_str(), "").c_str());
}

bool TZrxCaConfig::isConfigured() { return !ldapAddress.isEmpty(); }
TCString TZrxCaConfig::dataFolder() { return localDataFolder(); }
// Logs, keys, temporary mail, the bad folder and the list archive all hang off localData, so
// setLocalDataFolder moves them together.
TCString TZrxCaConfig::logFolder() { return makePathName(localData.c_str(), "Logs"); }
TCString TZrxCaConfig::fileName() { return TCString("ZrXCA.ini"); }
TCString TZrxCaConfig::serviceUrl() { return jcmpAddress; }
TCString TZrxCaConfig::keysFolder() { return makePathName(localData.c_str(), "CAKeys"); }
TCString TZrxCaConfig::databaseFolder() { return dbFolder; }
TCString TZrxCaConfig::localDataFolder() { return localData; }
TCString TZrxCaConfig::inputMasks() { return TCString("*.p7m,*.crl,*.ok?"); }
TCString TZrxCaConfig::crlMasks() { return TCString("*.crl,*.iz3,*.iz1"); }
void TZrxCaConfig::setLocalDataFolder(const char* folder) { localData = cutText(folder, kPathMax - 1); }
TCString TZrxCaConfig::tempFolder() { return makePathName(localData.c_str(), "Temp"); }
TCString TZrxCaConfig::mailInFolder() { return makePathName(tempFolder().c_str(), "mailIn"); }
TCString TZrxCaConfig::mailOutFolder() { return makePathName(tempFolder().c_str(), "mailOut"); }
TCString TZrxCaConfig::mailInBoxFolder() { return makePathName(mailInFolder().c_str(), "mailBox"); }
TCString TZrxCaConfig::mailOutBoxFolder() { return makePathName(mailOutFolder().c_str(), "mailBox"); }
TCString TZrxCaConfig::badFolder() { return makePathName(localData.c_str(), "bad"); }
TCString TZrxCaConfig::crlArchiveFolder() { return makePathName(localData.c_str(), "crlArch"); }

// The key file lies in the configuration file's folder; when neither a data folder nor a path
// override is set yet, prepareDataFolder runs first so filePath() is computed from a prepared
// folder.
TCString TZrxCaConfig::secretFile() {
    if (dataFolder_.isEmpty() && pathOverride_.isEmpty()) prepareDataFolder();
    return makePathName(extractFilePath(filePath().c_str()).c_str(), "ZrXCA.key");
}

// A prefix "x" with the name "dbDir" gives "x_dbDir"; a null or empty prefix gives the name alone,
// which is what every call in this file passes.
TCString TZrxCaConfig::dbRecordKey(const char* prefix, const char* name) {
    if (prefix && *prefix) return TCString::format("%s_%s", prefix, name);
    return TCString(name);
}

bool TZrxCaConfig::checkFolders(bool withKeys) {
    // checkDir creates missing folders one level at a time: make the parents first.
    auto make = [](const TCString& f) {
        if (checkDir(f.c_str(), 0, 0) == 0) return true;
        const std::string& s = f.str();
        for (size_t i = 1; i <= s.size(); ++i)
            if (i == s.size() || s[i] == '/') {
                if (checkDir(s.substr(0, i).c_str(), 1, 0) != 0) return false;
            }
        return true;
    };
    // The log folder, both mail boxes and the bad folder are always required, keys only with
    // withKeys and the archive only with CAF_CRL_ARCHIVE; the first failure stops the rest.
    if (!make(logFolder()) || !make(mailInBoxFolder()) || !make(mailOutBoxFolder()) || !make(badFolder())) return false;
    if (withKeys && !make(keysFolder())) return false;
    if (flags.isSet(CAF_CRL_ARCHIVE) && !make(crlArchiveFolder())) return false;
    return true;
}

// Reading goes on past a missing required value, so the fields hold what the file gave even when
// the answer is false; the key file name is computed once for every sealed block.
bool TZrxCaConfig::readConfig(TCBaseCFGFile& s) {
    uint32_t v = 0;
    TCString t;
    const TCString key = secretFile();
    s.readInt("flags", v, 1);
    flags = v;
    bool result = readText(s, "LdapAddress", 127, "127.0.0.1", ldapAddress);
    // The read is placed before && so it still runs after an earlier failure; the same order keeps
    // every later counted read going.
    result = readNum(s, "LdapPort", 389, ldapPort) && result;
    readText(s, "LdapLogin", 255, "", ldapLogin);

    // A block of either size; only ciphertext passes through these buffers.
    auto readSecret = [&](const char* name, TCSecretString& field) {
        // The first size whose read succeeds decides: a block that reads but cannot be opened is
        // not tried at the other size.
        for (const size_t size : {kProtectedBlockSize, kProtectedLongBlockSize}) {
            uint8_t buf[kProtectedLongBlockSize];
            if (!s.readBinary(name, buf, size)) continue;
            std::string block(reinterpret_cast<const char*>(buf), size);
            return protectConfigValue(key.c_str(), name, field, block, false);
        }
        return false;
    };
    // The answers of these three reads are ignored, so an unreadable LDAP or mail password never
    // makes the load fail.
    readSecret("caIniData1", ldapPassword);
    readSecret("caIniData2", ldapSecret2);
    readText(s, "LdapServerFile", 259, "", ldapServerFile);
    readText(s, "LdapKeyFile", 259, "", ldapKeyFile);
    readText(s, "LdapBaseDN", 259, "", ldapBaseDN);
    readText(s, "InputDir", 259, "", inputDir);
    readText(s, "OutputDir", 259, "", outputDir);
    readText(s, "rbMQAddress", 129, "", rbMQAddress);

    uint32_t useMail = 0;
    // A missing useEMail reads as the all-ones default and falls to the else branch. A value of 1
    // turns mail on and any other stored value turns it off; without a stored value, mail is on
    // exactly when no message-broker address was read.
    if (readNum(s, "useEMail", 0xFFFFFFFFu, useMail) && useMail != 0xFFFFFFFFu) flags.set(CAF_MAIL, useMail == 1);
    else flags.set(CAF_MAIL, rbMQAddress.isEmpty());
    bool mailResult = true;
    // UserEmail counts only with mail on; UserID and both hosts always count, and the hosts'
    // defaults make them fail only when the file holds them empty.
    if (flags.isSet(CAF_MAIL)) mailResult = readText(s, "UserEmail", 64, "", userEmail);
    mailResult = readText(s, "UserID", 64, "", userID) && mailResult;
    readSecret("caIniData3", mailPassword);
    mailResult = readText(s, "SmtpHost", 259, "127.0.0.1", smtpHost) && mailResult;
    readNum(s, "SmtpPort", 25, smtpPort);
    mailResult = readText(s, "Pop3Host", 259, "127.0.0.1", pop3Host) && mailResult;
    readNum(s, "Pop3Port", 110, pop3Port);
    // With CAF_MAIL_NOT_COUNTED the mail values are still read but cannot fail the load.
    if (!flags.isSet(CAF_MAIL_NOT_COUNTED)) result = result && mailResult;
    readNum(s, "ScanPeriod", 0, v);
    // Values below 20 are multiplied by 60 and larger ones are kept: 5 becomes 300, while 20 stays
    // 20.
    scanPeriod = v < 20 ? v * 60 : v;
    readNum(s, "MailTimeOut", 10, mailTimeout);
    readText(s, "MailSubjPrefix", 64, "", mailSubjPrefix);

    // localDataDir is required; when present it also becomes the DATA macro for the paths
    // registered afterwards, and when missing localData keeps its default.
    if (readText(s, "localDataDir", 259, "", t)) {
        setLocalDataFolder(t.c_str());
        registerCFGMacro("DATA", localData.c_str());
    } else {
        result = false;
    }

    // The database record.
    bool db = readText(s, dbRecordKey(nullptr, "DbServerAddress").c_str(), 259, "127.0.0.1", dbServerAddress);
    // The database folder is required only when an address is set; the address and user have
    // defaults, so they fail only when the file holds them empty.
    if (!dbServerAddress.isEmpty()) db = readText(s, dbRecordKey(nullptr, "dbDir").c_str(), 259, "", dbFolder) && db;
    db = readText(s, dbRecordKey(nullptr, "DbServerUser").c_str(), 63, "sysdba", dbUser) && db;
    // No built-in password: an unreadable block leaves the password empty.
    if (!readSecret(dbRecordKey(nullptr, "caIniData4").c_str(), dbPassword)) dbPassword.wipe();
    // The database record counts towards the answer as a whole.
    result = result && db;

    readNum(s, "ServerPort", 831, serverPort);
    readNum(s, "ClientCheckTimeout", 0, clientCheckTimeout);
    // A check timeout of 1 is stored as 0.
    if (clientCheckTimeout == 1) clientCheckTimeout = 0;
    readText(s, "extCrlRepository", 64, "", extCrlRepository);
    readNum(s, "msgPerseance", 100, v);
    msgPerseance = static_cast<uint16_t>(v);
    readNum(s, "autolockTime", 0, v);
    autolockTime = static_cast<int32_t>(v);
    readNum(s, "crlPreupdationTime", 0, v);
    crlPreupdateTime = static_cast<uint16_t>(v);

    // The time-check parameters live in a shared structure outside this object: the server name is
    // copied with its terminator, and CAF_NO_TIME_CHECK from the flags read above disables the
    // check.
    TSNTPParams& sntp = getSNTPParams();
    readText(s, "sntpServer", TSNTPParams::kServerNameChars, "", t);
    std::memcpy(sntp.serverName, t.c_str(), t.length() + 1);
    readNum(s, "sntpsntpPort", 123, v);
    sntp.port = static_cast<uint16_t>(v);
    readNum(s, "sntpDelta", 120, v);
    sntp.allowedDiff = static_cast<uint16_t>(v);
    sntp.disabled = flags.isSet(CAF_NO_TIME_CHECK) ? 1 : 0;

    // Without an HSM_addr value, the PKCS11_PROXY_SOCKET environment variable is used, cut to the
    // same 111 characters, and the HSM_URI macro is registered only for a non-empty address.
    if (!readText(s, "HSM_addr", 111, "", hsmAddress)) {
        const char* env = std::getenv("PKCS11_PROXY_SOCKET");
        hsmAddress = cutText(env ? env : "", 111);
    }
    if (!hsmAddress.isEmpty()) registerCFGMacro("HSM_URI", hsmAddress.c_str());
    // jCMP_URI is registered here only for a non-empty address, while writeConfig registers it
    // even when it is empty.
    if (readText(s, "jCMP_addr", 99, "", jcmpAddress)) registerCFGMacro("jCMP_URI", jcmpAddress.c_str());
    readNum(s, "jCMP_timeout", 1, v);
    jcmpTimeout = static_cast<uint16_t>(v);
    // HTTP_TIMEOUT follows jcmpTimeout, which is 1 when the file does not set it.
    registerGlobalIntValue("HTTP_TIMEOUT", jcmpTimeout);
    readText(s, "rbMQ_in_queieName", 259, "", rbMQInQueue);
    readText(s, "rbMQ_out_queieName", 259, "", rbMQOutQueue);
    return result;
}

bool TZrxCaConfig::writeConfig(TCBaseCFGFile& s) {
    // The time-check flag is taken from the shared time parameters first, so the flags written
    // below match them.
    flags.set(CAF_NO_TIME_CHECK, getSNTPParams().disabled != 0);
    const TCString key = secretFile();
    // Every save seals its passwords: a damaged key file is replaced first
    // (it could open none of them), one that is refused was logged.
    const auto keyState = zrx::crypto::prepareInstallSecret(key.c_str());
    // sealed turns false when any password cannot be sealed; writeSecret then also answers false,
    // so r fails and save cancels the whole update.
    bool sealed = true;
    auto writeSecret = [&](const char* name, TCSecretString& field) {
        std::string block;
        if (!protectConfigValue(key.c_str(), name, field, block, true)) {
            sealed = false;
            return false;
        }
        return s.writeBinary(name, block.data(), block.size());
    };
    bool r = true;
    // Each counted write comes before && so a failure does not skip the writes after it; writes
    // kept out of r, such as the server and key file names or the ports, cannot fail the save.
    s.writeInt("flags", flags.value());
    r = s.writeString("LdapAddress", ldapAddress.c_str()) && r;
    r = s.writeInt("LdapPort", ldapPort) && r;
    r = s.writeString("LdapLogin", ldapLogin.c_str()) && r;
    r = writeSecret("caIniData2", ldapSecret2) && r;
    r = writeSecret("caIniData1", ldapPassword) && r;
    s.writeString("LdapServerFile", ldapServerFile.c_str());
    s.writeString("LdapKeyFile", ldapKeyFile.c_str());
    s.writeString("LdapBaseDN", ldapBaseDN.c_str());
    r = s.writeString("InputDir", inputDir.c_str()) && r;
    r = s.writeString("OutputDir", outputDir.c_str()) && r;
    s.writeString("rbMQAddress", rbMQAddress.c_str());
    // useEMail is written as 1 or 0, so a later readConfig sets CAF_MAIL from it rather than from
    // the message-broker address.
    s.writeInt("useEMail", flags.isSet(CAF_MAIL) ? 1 : 0);
    r = s.writeString("UserEmail", userEmail.c_str()) && r;
    r = s.writeString("UserID", userID.c_str()) && r;
    r = writeSecret("caIniData3", mailPassword) && r;
    r = s.writeString("SmtpHost", smtpHost.c_str()) && r;
    s.writeInt("SmtpPort", smtpPort);
    r = s.writeString("Pop3Host", pop3Host.c_str()) && r;
    s.writeInt("Pop3Port", pop3Port);
    s.writeInt("ScanPeriod", scanPeriod);
    s.writeInt("MailTimeOut", mailTimeout);
    s.writeString("MailSubjPrefix", mailSubjPrefix.c_str());
    r = s.writeString("localDataDir", localData.c_str()) && r;
    r = s.writeString(dbRecordKey(nullptr, "DbServerAddress").c_str(), dbServerAddress.c_str()) && r;
    r = s.writeString(dbRecordKey(nullptr, "dbDir").c_str(), dbFolder.c_str()) && r;
    r = s.writeString(dbRecordKey(nullptr, "DbServerUser").c_str(), dbUser.c_str()) && r;
    r = writeSecret(dbRecordKey(nullptr, "caIniData4").c_str(), dbPassword) && r;
    s.writeInt("ServerPort", serverPort);
    s.writeInt("ClientCheckTimeout", clientCheckTimeout);
    s.writeString("extCrlRepository", extCrlRepository.c_str());
    s.writeInt("msgPerseance", msgPerseance);
    s.writeInt("autolockTime", static_cast<uint32_t>(autolockTime));
    s.writeInt("crlPreupdationTime", crlPreupdateTime);
    const TSNTPParams& sntp = getSNTPParams();
    s.writeString("sntpServer", sntp.serverName);
    s.writeInt("sntpsntpPort", sntp.port);
    s.writeInt("sntpDelta", sntp.allowedDiff);
    s.writeString("HSM_addr", hsmAddress.c_str());
    s.writeString("jCMP_addr", jcmpAddress.c_str());
    s.writeInt("jCMP_timeout", jcmpTimeout);
    s.writeString("rbMQ_in_queieName", rbMQInQueue.c_str());
    s.writeString("rbMQ_out_queieName", rbMQOutQueue.c_str());
    // The macros and the global timeout are refreshed from the values just written, even if the
    // file's update is cancelled afterwards.
    registerCFGMacro("jCMP_URI", jcmpAddress.c_str());
    registerGlobalIntValue("HTTP_TIMEOUT", jcmpTimeout);
    // The passwords' lengths were checked before: a password that could not
    // be sealed means the key file could not be made or read.
    if (!sealed && keyState != zrx::crypto::InstallSecretState::Refused) logKeyFileFailure(key);
    return r;
}

bool TZrxCaConfig::load() {
    prepareDataFolder();
    const TCString path = filePath();
    registerCFGMacro("CONFIG", path.c_str());
    // The ini file at filePath(), section "Config"; a failed readConfig leaves the fields it had
    // already read changed.
    TCIniFile ini(path.c_str(), "Config");
    if (!readConfig(ini)) {
        csLogFmtText(static_cast<int32_t>(KR_E_IO), "Ошибка загрузки настроек программы из файла '%s'", path.c_str());
        return false;
    }
    if (!g_loadedOnce) {
        g_loadedOnce = true;
        csLogFmtText(0, "Настройки программы успешно загружены из файла '%s'", path.c_str());
    }
    return true;
}

// Answers the file key of the first value that save would refuse, or an empty text when all pass.
// The limits are the same character counts readConfig cuts to, and texts holding a carriage return
// or a line feed are refused as well.
TCString TZrxCaConfig::invalidValue() {
    const struct {
        const char* key;
        const TCString& text;
        size_t maxChars;
    } texts[] = {
        {"LdapAddress", ldapAddress, 127},
        {"LdapLogin", ldapLogin, 255},
        {"LdapServerFile", ldapServerFile, 259},
        {"LdapKeyFile", ldapKeyFile, 259},
        {"LdapBaseDN", ldapBaseDN, 259},
        {"InputDir", inputDir, 259},
        {"OutputDir", outputDir, 259},
        {"rbMQAddress", rbMQAddress, 129},
        {"UserEmail", userEmail, 64},
        {"UserID", userID, 64},
        {"SmtpHost", smtpHost, 259},
        {"Pop3Host", pop3Host, 259},
        {"MailSubjPrefix", mailSubjPrefix, 64},
        {"localDataDir", localData, 259},
        {"DbServerAddress", dbServerAddress, 259},
        {"dbDir", dbFolder, 259},
        {"DbServerUser", dbUser, 63},
        {"extCrlRepository", extCrlRepository, 64},
        {"HSM_addr", hsmAddress, 111},
        {"jCMP_addr", jcmpAddress, 99},
        {"rbMQ_in_queieName", rbMQInQueue, 259},
        {"rbMQ_out_queieName", rbMQOutQueue, 259},
    };
    for (const auto& t : texts)
        if (!fitsChars(t.text, t.maxChars) || t.text.view().find_first_of("\r\n") != std::string_view::npos)
            return TCString(t.key);
    // The time server name is checked against its own limit, in the shared structure rather than
    // in this object.
    if (!fitsChars(TCString(getSNTPParams().serverName), TSNTPParams::kServerNameChars)) return TCString("sntpServer");
    const struct {
        const char* key;
        const TCSecretString& secret;
    } secrets[] = {
        {"caIniData1", ldapPassword},
        {"caIniData2", ldapSecret2},
        {"caIniData3", mailPassword},
        {"caIniData4", dbPassword},
    };
    // Passwords are refused over kSecretMax characters, the same limit protectConfigValue applies
    // when sealing.
    for (const auto& t : secrets)
        if (zrx_utf8::charCount(std::string_view(t.secret.c_str(), t.secret.length())) > kSecretMax)
            return TCString(t.key);
    return TCString();
}

bool TZrxCaConfig::save() {
    prepareDataFolder();
    const TCString path = filePath();
    registerCFGMacro("CONFIG", path.c_str());
    // Everything is checked, then gathered and written in one replacement
    // of the file: a failure leaves the old file whole.
    const TCString invalid = invalidValue();
    TCIniFile ini(path.c_str(), "Config");
    ini.beginUpdate();
    // With an invalid value, writeConfig does not run at all, so no key file is prepared and no
    // password is sealed.
    const bool written = invalid.isEmpty() && writeConfig(ini) && ini.commitUpdate();
    if (!written) {
        ini.cancelUpdate();
        // The offending key is logged before the general save error, so the log names which value
        // was refused.
        if (!invalid.isEmpty()) csLogFmtText(static_cast<int32_t>(KR_E_INVALIDARG), "%s", invalid.c_str());
        KV_HLogFmtText(KR_E_IO, "Ошибка сохранения настроек программы в файле '%s'", path.c_str());
        return false;
    }
    KV_HLogFmtText(0x4090000Eu, "Настройки программы успешно сохранены из файла '%s'", path.c_str());
    return true;
}

// Built on the first call; every caller shares this one object.
TZrxCaConfig& getCaConfig() {
    static TZrxCaConfig config;
    return config;
}

namespace {
// The request maker reads its folder and the owner's address from here.
TCMakerCaValues caValuesForMaker() { return TCMakerCaValues{getCaConfig().programFolder, getCaConfig().userEmail}; }
// Runs during static initialisation and registers only the function; caValuesForMaker reads the
// configuration at each call, so the maker sees the values current at that time.
const bool gMakerCaValuesSet = (setMakerCaValues(caValuesForMaker), true);
}  // namespace

// ---------------------------------------------------------------- messages

namespace {

struct CodeText {
    uint32_t code;
    const char* text;
};

const CodeText kTexts[] = {
    {0x80900001u, "СОС не содержит информации об отозванных сертификатах"},
    {0x80900006u, "Отсутствует сертификат издателя"},
    {0xC0900001u, "Недопустимое количество администраторов"},
    {0xC0900002u, "Недопустимая комбинация ключей администраторов"},
    {0xC0900007u, "Принимаемый объект уже зарегистрирован в базе данных"},
    {0xC0900008u, "Неподдерживаемый тип объекта"},
    {0xC0900009u, "В сертификате получателя отсутствует адрес эл. почты"},
    {0xC090000Cu, "Информация об объекте отсутствует в БД"},
    {0xC090000Du, "Неоднозначность: найдено более одного объектов, соответствующих заданному критеритю"},
    {0xC090000Eu, "Не совместимые причины отзыва"},
    {0xC090000Fu, "Отрытый ключ в регистрируемом сертификате не является уникальным"},
    {0xC0900010u, "Неподдерживаемый тип сообщения Зорен-X.509"},
    {0xC0900011u, "Вырабатываемый сертификат имеет неуникальные атрибуты"},
    {0xC0900018u, "База данных занята"},
    {0xC0900019u, "Запрос на сертификат отклонен"},
    {0xC090001Au, "Не удалось получить доступ к разделяемым данным"},
    {0xC090001Bu, "Ошибка модификации первичной базы данных. Обслуживание будет остановлено."},
    {0xC090001Cu, "Ошибка модификации вторичной базы данных"},
    {0xC090001Fu, "Объект не найден"},
    {0xC0900020u, "Недопустимые полномочия сертификата"},
    {0xC0900021u, "Параметр задан неверно"},
    {0xC890001Du, "Ошибка издания СОС"},
    {0xC890001Eu, "В процессе работы ЦСК возникла критическая ошибка, приведшая к остановке работы"},
    {0xC09000C9u, "Ошибка приема эл.почты"},
    {0xC09000CAu, "Ошибка передачи эл.почты"},
    {0xC09000CBu, "Ошибка выполения операций приема-передачи эл.почты "},
    {0xC09000CCu, "Ошибка подключения к POP3-серверу"},
    {0xC09000CDu, "Ошибка подключения к SMTP-серверу"},
    {0xC09000CEu, "Почтовый ящик заблокировн другой программой"},
    {0xC09000CFu, "Ошибка подключения к брокеру сообщений RabbitMQ"},
};

const CodeText kHttp[] = {
    {400, "Неверный запрос"},
    {401, "Неавторизованный запрос"},
    {402, "Необходима оплата за запрос"},
    {403, "Доступ к ресурсу запрещен"},
    {404, "Ресурс не найден"},
    {405, "Недопустимый метод"},
    {406, "Неприемлемый запрос"},
    {407, "Требуется идентификация прокси, файервола"},
    {408, "Время запроса истекло"},
    {409, "Конфликт запроса на сервере"},
    {410, "Ресурс недоступен"},
    {411, "Необходимо указать длину"},
    {412, "Сбой при обработке предварительного условия"},
    {413, "Тело запроса превышает допустимый размер"},
    {414, "Недопустимая длина URI запроса"},
    {415, "Неподдерживаемый MIME-тип"},
    {416, "Диапазон не может быть обработан"},
    {417, "Сбой при ожидании"},
    {422, "Необрабатываемый элемент"},
    {423, "Требуемый ресурс сервера заблокирован"},
    {424, "Неверная зависимость"},
    {426, "Требуется обновление клиента"},
    {500, "Внутренняя ошибка сервера"},
    {501, "Метод не поддерживается"},
    {502, "Ошибка шлюза"},
    {503, "Служба недоступна"},
    {504, "Время прохождения через межсетевой шлюз истекло"},
    {505, "Версия НТТР не поддерживается"},
    {507, "Недостаточно места"},
    {510, "Отсутствуют расширения"},
};

}  // namespace

// The exact table is searched first, so codes in it never reach the HTTP range. Otherwise a code
// whose upper half is 0xC090 and whose low 16 bits are at least 200 is looked up in the HTTP table
// after subtracting 200: 0xC090025C has low bits 604 and gives the text for 404. Anything else
// gives the unknown-code text.
TCString caMessageText(uint32_t code) {
    for (const auto& t : kTexts)
        if (t.code == code) return zrnTranslateString(t.text);
    if ((code & 0xFFFF0000u) == 0xC0900000u && (code & 0xFFFFu) >= 200) {
        const uint32_t status = (code & 0xFFFFu) - 200;
        for (const auto& t : kHttp)
            if (t.code == status) return zrnTranslateString(t.text);
    }
    return zrnTranslateString("Неизвестный код");
}

void registerCaMessages() {
    // Both registrations use the same lookup, which matches full codes, so the facility only
    // decides which codes reach it.
    KRTL_AddFacilityMessages(0x900000u, caMessageText, "CA", "Сервер");
    // 0xC890001D and 0xC890001E carry bit 27 in their facility bits (0x890).
    KRTL_AddFacilityMessages(0x890u, caMessageText, "CA", "Сервер");
}
