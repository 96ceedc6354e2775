// The update settings dialog keeps the proxy password in wiped memory only:
// shown from the stored settings, typed anew and saved, no copy of it is
// freed without being overwritten first, up to the dialog's end. This
// program's allocator looks at every block freed while a case watches it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/config/CfgMacros.h"
#include "platform/framework/QtTestApp.h"
#include "support/FreedCopies.h"
#include "support/TempDir.h"
#include "update/UpdateParsDlg.h"

namespace fs = std::filesystem;

namespace {

using zrxtest::CopyWatch;

class ProxyPasswordCopies : public ::testing::Test {
protected:
    void SetUp() override {
        ensureQtApp();
        registerCFGMacro("APPL", "CopyApp");
        registerCFGMacro("APPLDATA", dir_.file("appdata").c_str());
        fs::create_directories(fs::path(updatesIniFileName().str()).parent_path());
    }
    void TearDown() override {
        fs::remove(updatesIniFileName().str());
        fs::remove(updatesSecretFileName().str());
        for (const char* m : {"APPL", "APPLDATA"}) registerCFGMacro(m, "");
    }
    zrxtest::TempDir dir_;
};

TEST_F(ProxyPasswordCopies, NoUnwipedCopyWhenShownOrSaved) {
    const std::string stored = "Пароль-проксі#2024";
    const std::string typed = "Новий-пароль-проксі#2025";
    {
        TCUpdationConfig s;
        s.updationMode = 3;
        s.href = "http://updates.local/list.sxml";
        s.proxy = "proxy.local:3128";
        s.proxyUser = "ivan";
        s.proxyPassword.assign(stored.c_str());
        ASSERT_TRUE(s.write());
    }
    for (bool save : {false, true}) {
        SCOPED_TRACE(save ? "typed and saved" : "shown and closed");
        auto watch = std::make_unique<CopyWatch>(stored);
        auto* dlg = CreateComponent<TCUpdateParsDlg>(nullptr);
        ASSERT_TRUE(dlg->load());
        if (save) {
            dlg->frame->edt3->WipeText();
            EXPECT_EQ(0, watch->copies());
            dlg->frame->edt3->SetText(typed);
            watch = std::make_unique<CopyWatch>(typed);
            EXPECT_TRUE(dlg->frame->validateAndSave());
        }
        dlg->Free();
        EXPECT_EQ(0, watch->copies());
        watch.reset();
    }
    TCUpdationConfig back;
    back.read();
    EXPECT_TRUE(back.proxyPassword == typed.c_str());
}

}  // namespace
