#pragma once
// Programs running side by side in a test: each is a child process that
// waits until all are started, runs its part and reports lines back. A
// process that has the PKCS#11 module open closes it before it starts them:
// a child starts a module of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace zrxtest {

class TestPrograms {
public:
    // Where a program writes its lines (one report each).
    class Report {
    public:
        explicit Report(int fd) : fd_(fd) {}
        void line(const std::string& text) {
            const std::string l = text + "\n";
            if (::write(fd_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) ::_exit(99);
        }

    private:
        int fd_;
    };

    TestPrograms() {
        if (::pipe(go_) != 0 || ::pipe(report_) != 0) ADD_FAILURE() << "no pipes";
    }
    ~TestPrograms() {
        for (int fd : {go_[0], go_[1], report_[0], report_[1]})
            if (fd >= 0) ::close(fd);
    }
    TestPrograms(const TestPrograms&) = delete;
    TestPrograms& operator=(const TestPrograms&) = delete;

    // Starts a program whose exit code is what body answers.
    void add(const std::function<int(Report&)>& body) {
        const pid_t child = ::fork();
        if (child < 0) {
            ADD_FAILURE() << "fork failed";
            return;
        }
        if (child == 0) {
            ::close(go_[1]);
            ::close(report_[0]);
            char c;
            if (::read(go_[0], &c, 1) != 0) ::_exit(98);  // all start once the pipe closes
            Report report(report_[1]);
            ::_exit(body(report));
        }
        children_.push_back(child);
    }

    // Lets the programs run, collects their lines and waits for their ends:
    // their exit codes in the order they were added (-1 for one killed).
    std::vector<int> run() {
        ::close(go_[0]);
        ::close(report_[1]);
        ::close(go_[1]);
        go_[0] = report_[1] = go_[1] = -1;
        std::string all;
        char buf[4096];
        for (ssize_t n; (n = ::read(report_[0], buf, sizeof buf)) > 0;) all.append(buf, static_cast<size_t>(n));
        std::istringstream in(all);
        for (std::string l; std::getline(in, l);) lines_.push_back(l);
        std::vector<int> codes;
        for (pid_t child : children_) {
            int status = 0;
            const bool ended = ::waitpid(child, &status, 0) == child && WIFEXITED(status);
            codes.push_back(ended ? WEXITSTATUS(status) : -1);
        }
        return codes;
    }

    const std::vector<std::string>& lines() const { return lines_; }

private:
    int go_[2] = {-1, -1};
    int report_[2] = {-1, -1};
    std::vector<pid_t> children_;
    std::vector<std::string> lines_;
};

}  // namespace zrxtest
