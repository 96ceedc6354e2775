#pragma once
// Tests of root's start change the process's environment, working folder and
// root's home, and hold a display's handles: each case puts them back as
// they were when it ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/runtime/FileUtils.h"
#include "platform/runtime/RootsDisplay.h"
#include "platform/runtime/RootsFolders.h"

extern char** environ;

namespace zrxtest {

class SavedEnvironment {
public:
    SavedEnvironment() {
        for (char** e = environ; e && *e; ++e) saved_.emplace_back(*e);
    }
    ~SavedEnvironment() {
        ::clearenv();
        for (const std::string& v : saved_) {
            const size_t eq = v.find('=');
            ::setenv(v.substr(0, eq).c_str(), v.substr(eq + 1).c_str(), 1);
        }
        if (cwd_ >= 0 && ::fchdir(cwd_) != 0) ADD_FAILURE() << "the working folder is not back";
        if (cwd_ >= 0) ::close(cwd_);
        setOwnHomeDir(nullptr);
        resetLeftSettings();
        forgetRootsDisplay();
    }
    SavedEnvironment(const SavedEnvironment&) = delete;
    SavedEnvironment& operator=(const SavedEnvironment&) = delete;

private:
    std::vector<std::string> saved_;
    int cwd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
};

}  // namespace zrxtest
