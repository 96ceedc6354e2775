// A process of root's whose working folder is in a user's folder and which
// holds files of that user's open: what a user's own `su` is while it waits
// at its password prompt. Its links under /proc/<pid> (cwd, fd/N) lead into
// the user's folder, though the process and its links are root's.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/WaitingChild.h"

namespace zrxtest {

class WaitingRootProcess {
public:
    // Stands in `folder`, holding `files` open for reading; it waits until
    // the object ends.
    WaitingRootProcess(const std::string& folder, const std::vector<std::string>& files)
        : child_([&folder, &files](int reply) {
              int ok = ::chdir(folder.c_str()) == 0 ? 1 : 0;
              for (const std::string& f : files) {
                  const int fd = ok ? ::open(f.c_str(), O_RDONLY | O_NOFOLLOW) : -1;
                  if (fd < 0) ok = 0;
                  if (::write(reply, &fd, sizeof fd) != sizeof fd) ::_exit(1);
              }
              if (::write(reply, &ok, sizeof ok) != sizeof ok) ::_exit(1);
          }) {
        for (size_t i = 0; i < files.size(); ++i) {
            int fd = -1;
            if (child_.read(&fd, sizeof fd)) fds_.push_back(fd);
        }
        int ok = 0;
        ready_ = child_.read(&ok, sizeof ok) && ok == 1 && fds_.size() == files.size();
    }

    // Stands in the folder with every file open.
    bool ready() const { return ready_; }
    pid_t pid() const { return child_.pid(); }
    std::string proc() const { return "/proc/" + std::to_string(pid()); }
    std::string cwd() const { return proc() + "/cwd"; }
    // The link of the i-th file it holds.
    std::string fd(size_t i) const { return proc() + "/fd/" + std::to_string(i < fds_.size() ? fds_[i] : -1); }

private:
    WaitingChild child_;
    std::vector<int> fds_;
    bool ready_ = false;
};

}  // namespace zrxtest
