#include "platform/runtime/PathControl.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/runtime/FileRights.h"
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

TOthersStep othersStepOf(const char* path) {
    TUserFolderRights::Walk w(WalkFor::Judging);
    if (w.start(path) == 0) {
        struct stat st {};
        // A folder anyone may make names in (a sticky folder of root's all
        // may write: /tmp) is no folder to look things up in.
        if (w.reachLast(LastLink::Follow, true, st) == 0 && S_ISDIR(st.st_mode) && w.enterLast() == 0 && w.open &&
            w.openAt.empty())
            w.openAt = w.dirPath;
    }
    TOthersStep r;
    if (!w.sharedAt.empty()) {
        r.kind = TOthersStep::Shared;
        r.folder = TCString(w.sharedAt);
    } else if (!w.userAt.empty()) {
        r.kind = TOthersStep::User;
        r.folder = TCString(w.userAt);
        r.uid = w.userUid;
    } else if (!w.systemLinkAt.empty()) {
        r.kind = TOthersStep::SystemLink;
        r.folder = TCString(w.systemLinkAt);
    } else if (!w.openAt.empty()) {
        r.kind = TOthersStep::Open;
        r.folder = TCString(w.openAt);
    }
    return r;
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
    return TCString::format(
        zrnTranslateString(
            "запущенная от имени root программа не берёт файл '%s' оттуда, где распоряжается не только root: %s")
            .c_str(),
        path, step.text().c_str());
}
