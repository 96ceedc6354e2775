// The update settings dialog offscreen, driven through the modal hook.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/config/CfgMacros.h"
#include "platform/framework/QtTestApp.h"
#include "platform/win/PrivateProfile.h"
#include "dialogs/MessageView.h"
#include "support/KeyFileDamage.h"
#include "support/TempDir.h"
#include "update/UpdateParsDlg.h"

namespace fs = std::filesystem;

namespace {

class UpdateParsDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureQtApp();
        registerCFGMacro("APPL", "DlgApp");
        registerCFGMacro("APPLDATA", dir_.file("appdata").c_str());
        registerCFGMacro("UPDATES", dir_.file("updates").c_str());
        ini_ = updatesIniFileName().str();
        fs::create_directories(fs::path(ini_).parent_path());
        fs::remove(ini_);
    }
    void TearDown() override {
        SetModalHook(nullptr);
        fs::remove(ini_);
        fs::remove_all(updatesSecretFileName().str());
        for (const char* m : {"APPL", "APPLDATA", "UPDATES"}) registerCFGMacro(m, "");
    }
    std::string stored(const char* key) const {
        std::string v;
        return zrx::win::profileRead(ini_, "DlgApp", key, v) ? v : std::string("<none>");
    }
    static void check(TEditUpdateParsFrm* f, int index, bool on) {
        f->chckbxs1->SetIsChecked(index, on);
        f->chckbxs1ChekBoxClick(f->chckbxs1->GetButtons(index), 0);
    }
    // Runs `firstRound` on the dialog's first showing, which then stays open,
    // and cancels the next; every message shown on the way lands in messages_.
    void onFirstRound(std::function<void(TCUpdateParsDlg*)> firstRound) {
        SetModalHook([this, firstRound](TObject* w) -> int {
            auto* dlg = dynamic_cast<TCUpdateParsDlg*>(w);
            if (!dlg) {
                if (auto* m = dynamic_cast<TMessageViewForm*>(w)) messages_.push_back(m->message());
                return mrOk;
            }
            if (rounds_++ > 0) return mrCancel;
            firstRound(dlg);
            return mrNone;
        });
    }
    zrxtest::TempDir dir_;
    std::string ini_;
    std::vector<std::string> messages_;
    int rounds_ = 0;
};

TEST_F(UpdateParsDlgTest, CouplingAndGreyControls) {
    TCUpdateParsDlg* dlg = CreateComponent<TCUpdateParsDlg>(nullptr);
    TEditUpdateParsFrm* f = dlg->frame;
    ASSERT_TRUE(dlg->load());
    f->chckbxs1ChekBoxClick(nullptr, 0);
    EXPECT_EQ(f->chckbxs1->GetChecked(), 0u);  // no settings at all: no mode
    for (TControl* c : std::initializer_list<TControl*>{f->lbl1, f->chedt1, f->edt1, f->ud1, f->grp1})
        EXPECT_FALSE(c->Enabled()) << c->Name();
    EXPECT_EQ(f->edt2->Color(), clBtnFace);
    EXPECT_EQ(f->chedt1->getColor(), clBtnFace);
    // "At start" brings "on command" along and enables everything.
    check(f, 0, true);
    EXPECT_EQ(f->chckbxs1->GetChecked(), 3u);
    EXPECT_TRUE(f->chedt1->Enabled());
    EXPECT_TRUE(f->grp1->Enabled());
    EXPECT_EQ(f->edt3->Color(), clWindow);
    // With no mode an empty address may be saved.
    check(f, 0, false);
    check(f, 1, false);
    f->chedt1->setTextValue("");
    EXPECT_TRUE(f->validateAndSave());
    EXPECT_EQ(stored("updationMode"), "0");
    dlg->Free();
}

TEST_F(UpdateParsDlgTest, BlankAddressKeepsTheDialogOpenThenSaveAnswersTheBits) {
    int messages = 0, rounds = 0;
    SetModalHook([&](TObject* w) -> int {
        auto* dlg = dynamic_cast<TCUpdateParsDlg*>(w);
        if (!dlg) {
            ++messages;  // the message window
            return mrOk;
        }
        TEditUpdateParsFrm* f = dlg->frame;
        if (rounds++ == 0) {
            check(f, 0, true);
            f->chedt1->setTextValue("   ");
            f->edt2->SetText("  Іван  ");
            f->edt3->SetText("secret");
            f->chedt2->setTextValue(" proxy:3128 ");
            dlg->btn1->Click();
            EXPECT_EQ(dlg->ModalResult(), mrNone);
            return mrNone;
        }
        f->chedt1->setTextValue(" http://upd/list.sxml ");
        dlg->btn1->Click();
        return mrNone;
    });
    EXPECT_EQ(execUpdateParsDialog(true), 3u);
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(rounds, 2);
    EXPECT_EQ(stored("updationMode"), "3");
    EXPECT_EQ(stored("href"), "http://upd/list.sxml");
    EXPECT_EQ(stored("proxy"), "proxy:3128");
    TCUpdationConfig back;
    back.read();
    EXPECT_EQ(back.proxyUser, "Іван");
    EXPECT_EQ(back.proxyPassword, "secret");
}

// A settings file that cannot be written keeps the dialog open and says so.
TEST_F(UpdateParsDlgTest, AFailedSaveIsShownAndKeepsTheDialogOpen) {
    fs::create_directory(ini_);  // a folder where the file would be
    onFirstRound([](TCUpdateParsDlg* dlg) {
        check(dlg->frame, 0, true);
        dlg->frame->chedt1->setTextValue("http://upd/list.sxml");
        dlg->btn1->Click();
        EXPECT_EQ(dlg->ModalResult(), mrNone);
    });
    EXPECT_EQ(execUpdateParsDialog(true), 1001u);
    EXPECT_EQ(rounds_, 2);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("Не удалось сохранить настройки в файле"), std::string::npos) << messages_[0];
    EXPECT_NE(messages_[0].find("ZrX509Updates.ini"), std::string::npos) << messages_[0];
}

TEST_F(UpdateParsDlgTest, CancelWritesNothing) {
    zrxtest::writeFile(ini_, "[DlgApp]\nupdationMode=2\nhref=http://kept\n");
    const std::string before = zrxtest::readFile(ini_);
    SetModalHook([&](TObject* w) -> int {
        if (auto* dlg = dynamic_cast<TCUpdateParsDlg*>(w)) {
            EXPECT_EQ(dlg->frame->chckbxs1->GetChecked(), 2u);
            EXPECT_EQ(dlg->frame->chedt1->GetText(), "http://kept");
            dlg->frame->chedt1->setTextValue("http://changed");
        }
        return mrCancel;
    });
    EXPECT_EQ(execUpdateParsDialog(true), 1001u);
    EXPECT_EQ(zrxtest::readFile(ini_), before);
}

// A damaged key file: the dialog says the stored proxy password could not
// be read and names the key file, so it is typed again. Saving then replaces
// a key file cut short and the settings are saved with the password; a link
// in its place is refused with a message that names it for the user to
// remove, and another user's key file with one that names that user as the
// one to save (removing it would lose what was sealed under it). The
// settings file and the key file then stay as they were.
TEST_F(UpdateParsDlgTest, APasswordTypedAgainOverADamagedKeyFileIsSavedOrTheLinkNamed) {
    const std::string key = updatesSecretFileName().str();
    const struct passwd* nobody = ::getpwuid(65534);
    const zrxtest::KeyFileDamage anotherUsers = {
        "another user's", [](const std::string& k) { ASSERT_EQ(::chown(k.c_str(), 65534, 65534), 0); }, false};
    const std::string refusals[] = {
        "",
        "Не удалось сохранить настройки: на месте файла ключа \"" + key + "\" находится ссылка. Удалите ссылку \"" +
            key + "\" и сохраните настройки ещё раз.",
        "Не удалось сохранить настройки: файл ключа \"" + key + "\" принадлежит пользователю " +
            (nobody ? nobody->pw_name : "65534") + ". Сохраните настройки от имени этого пользователя.",
    };
    const zrxtest::KeyFileDamage cases[] = {zrxtest::kKeyCutShort, zrxtest::kKeyALink, anotherUsers};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        if (c.damage == anotherUsers.damage && ::geteuid() != 0) {
            std::cout << "[  SKIPPED ] " << c.name << ": giving a file away needs root\n";
            continue;
        }
        fs::remove_all(key);
        fs::remove(key + ".real");
        fs::remove(ini_);
        messages_.clear();
        rounds_ = 0;
        {
            TCUpdationConfig s;
            s.updationMode = 3;
            s.href = "http://upd/list.sxml";
            s.proxy = "proxy:3128";
            s.proxyUser = "ivan";
            s.proxyPassword.assign("secret");
            ASSERT_TRUE(s.write());
        }
        c.damage(key);
        struct stat damaged {};
        ASSERT_EQ(::lstat(key.c_str(), &damaged), 0);
        const std::string before = zrxtest::readFile(ini_);
        onFirstRound([this, &c](TCUpdateParsDlg* dlg) {
            EXPECT_EQ(messages_.size(), 1u) << "the lost password was not shown before the dialog";
            EXPECT_TRUE(dlg->frame->edt3->Secret().empty());
            EXPECT_EQ(dlg->frame->edt2->GetText(), "ivan");
            dlg->frame->edt3->SetText("typed-again");
            dlg->frame->chedt1->setTextValue("http://upd/other.sxml");
            dlg->btn1->Click();
            EXPECT_EQ(dlg->ModalResult(), c.saved ? mrOk : mrNone);
        });
        EXPECT_EQ(execUpdateParsDialog(true), c.saved ? 3u : 1001u);
        ASSERT_EQ(messages_.size(), c.saved ? 1u : 2u);
        EXPECT_NE(messages_[0].find(key), std::string::npos) << messages_[0];
        EXPECT_NE(messages_[0].find("Введите пароль заново"), std::string::npos) << messages_[0];
        if (c.saved) {
            TCUpdationConfig back;
            back.read();
            EXPECT_FALSE(back.proxyPasswordLost);
            EXPECT_TRUE(back.proxyPassword == "typed-again");
            EXPECT_EQ(back.href, "http://upd/other.sxml");
            continue;
        }
        EXPECT_EQ(messages_[1], refusals[i]);
        struct stat after {};
        ASSERT_EQ(::lstat(key.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, damaged.st_ino);
        EXPECT_EQ(after.st_uid, damaged.st_uid);
        EXPECT_EQ(zrxtest::readFile(ini_), before);
    }
    fs::remove(key + ".real");
}

// "Очистить кеш" over files that cannot be deleted says so, with the folder
// and what remains (run in a child process as another user when the tests
// run as root, who deletes anything).
TEST_F(UpdateParsDlgTest, ACacheCleanUpThatLeavesFilesSaysSo) {
    std::string cache = "/tmp/zrx-cache-XXXXXX";
    ASSERT_TRUE(::mkdtemp(cache.data()));
    for (const char* f : {"a.bin", "updateLog.txt"}) zrxtest::writeFile(cache + "/" + f, "x");
    ASSERT_EQ(::chmod(cache.c_str(), 0555), 0);
    registerCFGMacro("UPDATES", cache.c_str());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
        std::vector<std::string> messages;
        SetModalHook([&](TObject* w) -> int {
            if (auto* m = dynamic_cast<TMessageViewForm*>(w)) messages.push_back(m->message());
            return mrOk;
        });
        TCUpdateParsDlg* dlg = CreateComponent<TCUpdateParsDlg>(nullptr);
        dlg->btn3->Click();
        dlg->Free();
        const bool told = messages.size() == 1 && messages[0].find(cache) != std::string::npos &&
                          messages[0].find("не удалено файлов: 1") != std::string::npos;
        ::_exit(told ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(cache.c_str(), 0755);
    fs::remove_all(cache);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the clean-up's failure was not shown";

    // One that empties the folder says nothing.
    int shown = 0;
    SetModalHook([&](TObject*) -> int {
        ++shown;
        return mrOk;
    });
    zrxtest::writeFile(dir_.file("updates") + "/a.bin", "x");
    registerCFGMacro("UPDATES", dir_.file("updates").c_str());
    TCUpdateParsDlg* dlg = CreateComponent<TCUpdateParsDlg>(nullptr);
    dlg->btn3->Click();
    dlg->Free();
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(fs::exists(dir_.file("updates") + "/a.bin"));
}

}  // namespace
