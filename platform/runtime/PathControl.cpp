#include "platform/runtime/PathControl.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/runtime/ControlEscape.h"
#include "platform/runtime/FileRights.h"
#include "platform/runtime/PathNames.h"
#include "platform/runtime/PathWalk.h"
#include "platform/runtime/Translation.h"

using namespace zrx::files;

namespace zrx::files {

// The account database is asked only for folders a group may write.
bool sharedFolder(const struct stat& st) {
    if (st.st_uid == 0 && (st.st_mode & S_ISVTX)) return false;
    if (st.st_mode & S_IWOTH) return true;
    return (st.st_mode & S_IWGRP) && groupHasOtherMember(st.st_gid, st.st_uid);
}

// A sticky folder of root's that others may write: anyone may make a name
// in it at any moment.
bool openFolderStat(const struct stat& st) {
    return st.st_uid == 0 && (st.st_mode & S_ISVTX) && (st.st_mode & (S_IWGRP | S_IWOTH));
}

}  // namespace zrx::files

namespace {

bool onProcesses(int dir) {
    struct statfs fs {};
    return dir >= 0 && ::fstatfs(dir, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// Walks the whole path as a judgement: the last name too (through a link
// there), into it where it is a folder. 0 with the path reached, or the
// error where the walk stopped (noted in w.stoppedAt).
int judgingWalk(TUserFolderRights::Walk& w, const char* path, std::string& reached) {
    if (const int rc = w.start(path)) return rc;
    struct stat st {};
    int rc = w.reachLast(LastLink::Follow, true, st);
    if (rc == 0 && S_ISDIR(st.st_mode)) {
        rc = w.enterLast();
        // A folder anyone may make names in (a sticky folder of root's all
        // may write: /tmp) is no folder to look things up in.
        if (rc == 0 && w.open && w.openAt.empty()) w.openAt = w.dirPath;
        if (rc == 0) reached = w.dirPath;
        return rc;
    }
    // A missing last name is one still to be made in the folder reached.
    if (rc == 0 || rc == -ENOENT) {
        reached = stepPathName(w.dirPath.c_str(), w.name.c_str()).str();
        return 0;
    }
    if (w.stoppedAt.empty()) w.stoppedAt = stepPathName(w.dirPath.c_str(), w.name.c_str()).str();
    return rc;
}

TOthersStep stepOf(TOthersStep::Kind kind, const std::string& folder, unsigned uid = 0) {
    TOthersStep r;
    r.kind = kind;
    r.folder = TCString(folder);
    r.uid = uid;
    return r;
}

// Who else controls what the walk passed: the first of these it noted.
TOthersStep othersStepOfWalk(const TUserFolderRights::Walk& w) {
    if (!w.sharedAt.empty()) return stepOf(TOthersStep::Shared, w.sharedAt);
    if (!w.userAt.empty()) return stepOf(TOthersStep::User, w.userAt, w.userUid);
    if (!w.systemLinkAt.empty()) return stepOf(TOthersStep::SystemLink, w.systemLinkAt);
    if (!w.openAt.empty()) return stepOf(TOthersStep::Open, w.openAt);
    return TOthersStep();
}

}  // namespace

TOthersStep othersStepOf(const char* path) {
    TUserFolderRights::Walk w(WalkFor::Judging);
    std::string reached;
    judgingWalk(w, path, reached);
    return othersStepOfWalk(w);
}

TKeptPath keptPathOf(const char* path) {
    TUserFolderRights::Walk w(WalkFor::Judging);
    std::string reached;
    const int rc = judgingWalk(w, path, reached);
    TKeptPath kept;
    kept.step = othersStepOfWalk(w);
    if (kept.step) return kept;
    // A name of the file system of processes on the way, or where the walk
    // ended (/proc/<pid>, a missing pid too).
    if (w.processAt.empty() && onProcesses(w.dir)) w.processAt = rc == 0 ? reached : w.stoppedAt;
    if (!w.processAt.empty()) kept.step = stepOf(TOthersStep::Process, w.processAt);
    else if (rc != 0) kept.step = stepOf(TOthersStep::Unwalked, w.stoppedAt.empty() ? w.dirPath : w.stoppedAt);
    else kept.path = TCString(reached);
    return kept;
}

bool isFileProtected(const char* path) {
    struct stat st {};
    if (!path || !*path || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

TCString TOthersStep::text() const {
    switch (kind) {
    case User:
        return TCString::format(zrnTranslateString("папкой '%s' распоряжается пользователь %s").c_str(), folder.c_str(),
                                accountName(uid).c_str());
    case Shared:
        return TCString::format(zrnTranslateString("папку '%s' могут изменять несколько пользователей").c_str(),
                                folder.c_str());
    case Open:
        return TCString::format(zrnTranslateString("имя в папке '%s' может создать любой пользователь").c_str(),
                                folder.c_str());
    case SystemLink:
        return TCString::format(
            zrnTranslateString("ссылку '%s' нельзя проверить по пути, который она называет").c_str(), folder.c_str());
    case Unwalked:
        return TCString::format(zrnTranslateString("путь не пройден до конца: он остановился на '%s'").c_str(),
                                folder.c_str());
    case Process:
        return TCString::format(
            zrnTranslateString("'%s' называет процесс: то же имя позже может вести в папки другого процесса").c_str(),
            folder.c_str());
    default: return TCString();
    }
}

TCString refusedToRoot(const char* path) {
    if (::geteuid() != 0 || !path || !*path) return TCString();
    const TOthersStep step = othersStepOf(path);
    if (!step) return TCString();
    return notTakenByRoot(path, step);
}

TCString notTakenByRoot(const char* path, const TOthersStep& step) {
    // The path as it was given (from the environment, a setting): shown
    // without its control characters acting.
    return TCString(escapeControls(
        TCString::format(
            zrnTranslateString(
                "запущенная от имени root программа не берёт файл '%s' оттуда, где распоряжается не только root: %s")
                .c_str(),
            path, step.text().c_str())
            .str()));
}
