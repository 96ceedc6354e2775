#pragma once
// Inside the file services: the one walk of a path every piece of work on
// files takes (FileRights.h says how each step is judged).
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/runtime/FileRights.h"
#include "platform/runtime/ThreadRights.h"

namespace zrx::files {

// Who controls a folder (PathControl.cpp). A folder more than one user may
// change: all may write it, or its group may and has a member besides the
// folder's owner; a sticky folder of root's is not one (an entry there is
// changed by its owner alone).
bool sharedFolder(const struct stat& st);
// A sticky folder of root's that others may write: anyone may make a name
// in it at any moment.
bool openFolderStat(const struct stat& st);

// Records the folder of the calling thread's refusal (refusedFolder()).
void setRefusedFolder(const char* folder);

inline constexpr int kMaxLinks = 40;
// Walk::follow and Walk::reachLast, for a walk that judges nothing (a
// process not root's, on its own paths): a link of the system's own at the
// last name, which the kernel follows (PathWalk.cpp). A judging walk never
// gives it: it takes such a link through its text, judged, or refuses it.
inline constexpr int kSystemsLink = 2;

// What a walk is for.
enum class WalkFor {
    // Work on the path: root's thread takes the rights of the first user's
    // step it reaches; other threads walk as the kernel would.
    Work,
    // Judging only, by any thread, whose steps the path has (othersStepOf):
    // the thread's rights stay as they are.
    Judging,
    // Work that makes the folders missing on the way (with the mode given,
    // less the umask) ...
    MakingFolders,
    // ... or each with the mode of the folder it is made in.
    MakingFoldersLikeParents,
};

// What the last-name step does with a link at the last name.
enum class LastLink {
    Follow,  // goes on to what it names, as the link owner's step
    Judge,   // the link itself is the name worked on, judged as any name
    Keep,    // the link itself is the name worked on, as it is (replaced)
};

}  // namespace zrx::files

// One walk of a path from "/" to the folder that holds its last name, one
// step at a time, each reached from a handle on the one before and judged
// as it is reached (by root's thread; other threads walk as the kernel
// would). The last name is then taken by reachLast, the one last-name step.
struct TUserFolderRights::Walk {
    zrx::files::ThreadRights rights;
    int dir = -1;         // O_PATH handle of the folder holding `name`
    std::string dirPath;  // its path as walked, for messages and hooks
    std::string name;     // the last name ("." where the path is a folder)
    bool open = false;    // anyone may make names in `dir`
    int refusal = 0;
    bool reached = false;  // the walk got to the folder of the last name
    // What othersStepOf reports: the first step of another user, the folder
    // refused, a missing name in an open folder, a link of the system's own
    // refused (its text no path to what it names).
    std::string userAt, sharedAt, openAt, systemLinkAt;
    uid_t userUid = 0;
    // What a kept path is judged by besides (keptPathOf): the first link of
    // the system's own walked through (its text a path to what it names),
    // and the name on the way the walk could not step into.
    std::string processAt, stoppedAt;

    explicit Walk(zrx::files::WalkFor purpose = zrx::files::WalkFor::Work, mode_t makeMode = 0777);
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
    ~Walk();

    // Walks to the folder holding the last name: 0 or a negative error.
    int start(const char* path);

    // What the last name is now: st filled by look (from the name, or from a
    // handle look opened on it; a link there may show as S_IFLNK alone), 0 or
    // a negative error; without look, lstat of the name.
    using Look = std::function<int(struct stat& st)>;
    // The last-name step: a link at the name treated as `link` says, and
    // (with judgeName) a name in an open folder judged as its owner's, the
    // look taken again where that changed the rights. 0 with st describing
    // the name, kSystemsLink (st: the link; only for a walk that judges
    // nothing, above), or a negative error (-ENOENT for a missing name).
    int reachLast(zrx::files::LastLink link, bool judgeName, struct stat& st, const Look& look = {});

    // Steps into the last name as into a folder on the way (through a link
    // there into what it names, to its end); folders made where the walk
    // makes them.
    int enterLast();

    // Whether reachLast judges a name here (an open folder, by root's thread
    // still with its own rights).
    bool judgesNames() const;

private:
    const bool judging_;
    const bool takeRights_;
    const bool make_;
    const bool parentsMode_;
    const mode_t makeMode_;
    std::vector<std::string> todo_;  // names still to walk, the next one last
    int links_ = 0;
    int systemsTexts_ = 0;  // texts of the system's links being walked

    int follow();
    int ownersName(const struct stat& st);
    void push(const std::string& p);
    int refuse(const std::string& folder);
    int judge(const struct stat& st, const std::string& at, bool folder);
    int restartAtRoot();
    int throughLink(int fd, const struct stat& st, const std::string& at);
    int takeLinkText(int fd);
    int walkFolders(size_t depth = 0);
    int walkInto(size_t depth);
    int stoppedOn(const std::string& part, int rc);
    int stepInto(const std::string& part);
    int takeParentsMode(const std::string& part);
    int stepTo(int fd, const struct stat& st, const std::string& at);
    bool amongSystemsLinks() const;
    int followSystemsLink(const std::string& part, const std::string& at);
    int throughSystemsLink(int fd, const struct stat& st, const std::string& part, const std::string& at,
                           bool onTheWay);
    int walkSystemsLink(int fd, const std::string& part, bool onTheWay);
};
