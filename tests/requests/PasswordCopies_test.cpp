// The owner-parameter dialog keeps the typed password in wiped memory only:
// while it updates its accept button and validates, no copy of the password
// is freed without being overwritten first. This program's allocator looks
// at every block freed while a case watches it.
#include <gtest/gtest.h>

#include <string>

#include "locations/LocationTestSupport.h"
#include "platform/core/config/CfgMacros.h"
#include "platform/framework/QtTestApp.h"
#include "platform/x509api/ZrX509Csp.h"
#include "requests/DefaultProfiles.h"
#include "requests/EditUserParmsForm.h"
#include "requests/RequestParamMaker.h"
#include "support/FreedCopies.h"

namespace {

using zrxtest::CopyWatch;
using zrxtest::ScriptedWindows;

TEST(OwnerDialogPassword, NoUnwipedCopyOnIdleTicksOrValidation) {
    ensureQtApp();
    registerCFGMacro("APPLDATA", (std::string(ZRX_SOURCE_DIR) + "/app/data").c_str());
    ScriptedWindows windows;  // the validation's refusals answer themselves
    zrxtest::DefaultProfiles profiles;
    TZrX509Csp csp;
    csp.prepareUpdate();
    TCRequestParamMaker maker(profiles.byId(1), &csp);
    ASSERT_EQ(0u, maker.initCryptoPars(profiles.byId(1)));
    maker.flags().set(kRpmAskPassword);
    maker.nameList().addAttribute("CN", "", false);
    auto* f = CreateComponent<TEditUserParmsForm>(Application);
    ASSERT_TRUE(f->initFromMaker(&maker));
    // Long enough that no string keeps it inside itself.
    const std::string password = "  Секретний-пароль-для-перевірки  ";
    f->PasswordEdit->SetText(password);
    f->PasswordConfirm->SetText(password);
    const std::string core = password.substr(2, password.size() - 4);
    {
        CopyWatch watch(core);
        for (int tick = 0; tick < 3; ++tick) f->act1Update(f->act1);
        EXPECT_TRUE(f->act1->Enabled());
        EXPECT_FALSE(f->validate());  // refused further on: the owner's name is empty
        EXPECT_EQ(0, watch.copies());
    }
    f->Free();
    registerCFGMacro("APPLDATA", "");
    zrxtest::forgetStoredState({"ZrXForms", "ZI509", "ZrXCreator", "X509Editors"});
}

}  // namespace
