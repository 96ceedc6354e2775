// The files a PKCS#11 module is started from: root's run loads no module
// and no token configuration from where another user controls them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "SoftHsmFixture.h"
#include "platform/p11/P11Storage.h"
#include "platform/runtime/RootsFolders.h"
#include "support/OtherUsers.h"
#include "support/SavedEnvironment.h"
#include "support/TempDir.h"
#include "support/WaitingRootProcess.h"

namespace {

// Whether the process has the file mapped (a module loaded from it).
bool mapped(const std::string& file) { return zrxtest::readFile("/proc/self/maps").find(file) != std::string::npos; }

}  // namespace

// A module copied into a user's folder, or a token configuration there
// (SOFTHSM2_CONF), as root's environment may name them (sudo -E), directly
// or through the links of a process of root's holding them open (the
// user's own `su` waiting at its prompt, /proc/<pid>/fd/N): the module is
// neither found nor loaded, nor SoftHSM2's own in its place, and the
// message names the file and whose folder it is in; so too where the run's
// start left the variable naming it. The module and configuration of
// root's own load.
TEST(P11Module, RootLoadsNoModuleOrConfigurationAnotherUserControls) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    zrxtest::SoftHsm hsm;
    const std::string rootsConf = std::getenv("SOFTHSM2_CONF");
    TCP11Lib* lib = TCP11Lib::forMedia(P11_MEDIA_HSM);
    lib->close();
    TCP11Lib::setModulePath("");
    const std::string module = TCP11Lib::modulePath();
    const zrxtest::OtherUser user;
    zrxtest::TempDir dir;
    ASSERT_EQ(::chmod(dir.str().c_str(), 0755), 0);
    const std::string home = dir.file("home"), usersModule = home + "/module.so", usersConf = home + "/softhsm2.conf";
    ASSERT_TRUE(zrxtest::makeFolderOf(user, home, 0755));
    std::filesystem::copy_file(module, usersModule);
    std::filesystem::copy_file(rootsConf, usersConf);
    for (const std::string& f : {usersModule, usersConf}) ASSERT_EQ(::chown(f.c_str(), user.uid, user.gid), 0);
    struct Case {
        std::string module, conf, named;
    };
    const zrxtest::WaitingRootProcess su(home, {usersModule, usersConf});
    ASSERT_TRUE(su.ready());
    const Case refused[] = {{usersModule, rootsConf, usersModule},
                            {module, usersConf, usersConf},
                            {su.fd(0), rootsConf, su.fd(0)},
                            {module, su.fd(1), su.fd(1)}};
    for (const bool atStart : {false, true})
        for (const Case& c : refused) {
            SCOPED_TRACE(c.named + (atStart ? ", left at the start" : ", named later"));
            const zrxtest::SavedEnvironment saved;
            ::setenv("SOFTHSM2_CONF", c.conf.c_str(), 1);
            if (atStart) {
                ::setenv("ZRX_PKCS11_MODULE", c.module.c_str(), 1);
                keepToRootsOwnFolders();
                ASSERT_NE(leftSettingsText().pos(c.named.c_str()), -1) << leftSettingsText().c_str();
            } else {
                TCP11Lib::setModulePath(c.module);
            }
            EXPECT_EQ(lib->prepare(), P11_E_MODULE);
            EXPECT_EQ(lib->open(), P11_E_MODULE);
            EXPECT_FALSE(lib->isOpen());
            EXPECT_NE(lib->message().find("'" + c.named + "'"), std::string::npos) << lib->message();
            EXPECT_NE(lib->message().find(home), std::string::npos) << lib->message();
            TCP11Lib::setModulePath("");
        }
    EXPECT_FALSE(mapped(usersModule));
    TCP11Lib::setModulePath("");
    ::setenv("SOFTHSM2_CONF", rootsConf.c_str(), 1);
    EXPECT_EQ(lib->open(), 0u) << lib->message();
    lib->close();
}
