// The new-password dialog keeps the typed password in wiped memory only:
// from the moment it is typed until the accepted password is wiped by its
// user, no copy of it is freed without being overwritten first, whether the
// dialog accepts it, refuses it as weak or is cancelled. This program's
// allocator looks at every block freed while a case watches it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dialogs/MessageView.h"
#include "dialogs/NewPasswordDlg.h"
#include "platform/framework/QtTestApp.h"
#include "platform/runtime/Passwords.h"
#include "support/FreedCopies.h"

namespace {

using zrxtest::CopyWatch;

TEST(NewPasswordCopies, NoUnwipedCopyOutlivesTheDialog) {
    ensureQtApp();
    int savedMin = 0, savedMax = 0;
    const std::string savedTest = getPassMinMax(&savedMin, &savedMax);
    setPassMinMax(8, 64, nullptr);
    const struct {
        const char* name;
        std::string typed;
        int press;
        int result;
    } cases[] = {
        {"accepted", "Новий-Пароль#2024-для-контейнера", mrOk, 0},
        {"weak, then cancelled", "ааааааааааааааааааааааа", mrOk, 1},
        {"cancelled", "Скасований-Пароль#2024-контейнера", mrCancel, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CopyWatch> watch;
        int rounds = 0;
        SetModalHook([&](TObject* w) -> int {
            if (dynamic_cast<TMessageViewForm*>(w)) return mrOk;  // the quality message
            auto* f = dynamic_cast<TMakePasswordForm*>(w);
            if (!f || ++rounds > 1) return mrCancel;
            f->PasswordEdit->SetText(c.typed);
            f->PasswordConfirm->SetText(c.typed);
            // Typed: from here on every copy must be wiped before it is freed.
            watch = std::make_unique<CopyWatch>(c.typed);
            for (int i = 0; i < 3; ++i) {
                f->PasswordChange(f->PasswordEdit);
                f->PasswordChange(f->PasswordConfirm);
            }
            EXPECT_TRUE(f->Button1->Enabled());
            return c.press;
        });
        TCSecretString password;
        EXPECT_EQ(c.result, execNewPassword(password, "Пароль контейнера"));
        EXPECT_EQ(c.result == 0, password == c.typed.c_str());
        password.wipe();
        ASSERT_TRUE(watch);
        EXPECT_EQ(0, watch->copies());
        watch.reset();
    }
    SetModalHook(nullptr);
    setPassMinMax(savedMin, savedMax, savedTest.empty() ? nullptr : savedTest.c_str());
}

}  // namespace
