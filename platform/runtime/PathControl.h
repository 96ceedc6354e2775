#pragma once
// Who besides root controls what a path names, judged without working on it.
#include "platform/runtime/TCString.h"

// Who besides root may change what a path names, judged as the file services
// walk it (FileRights.h) without working on it: the folder or link on the
// way of another user, a folder more than one user may change, a sticky
// folder of root's that others may write (/tmp) which the path names itself
// or in which its next name is still missing (anyone may make names there),
// or a link of the system's own (/proc/<pid>/fd/N, /proc/self/cwd) whose
// text is no path to what it names, so that no step to it can be judged;
// an entry of root's in such a folder stays root's. Empty folder: only root
// may.
//
// A path root's run keeps for later (keptPathOf) is judged by two more
// steps: one its walk could not take (a missing name with more after it,
// or one that is no folder: Unwalked, naming where it stopped), and a name
// of the system's file system of processes (Process, naming the first such
// name): /proc/<pid>, /proc/self, /dev/fd lead to another process's
// folders once the number is another's.
struct TOthersStep {
    enum Kind { None, User, Shared, Open, SystemLink, Unwalked, Process } kind = None;
    TCString folder;   // the link, for SystemLink; the name, for Unwalked and Process
    unsigned uid = 0;  // the user, for User
    explicit operator bool() const { return kind != None; }
    // Whose it is, in words of the interface language.
    TCString text() const;
};
TOthersStep othersStepOf(const char* path);

// A path as root's run keeps it for later: the path its walk reached, each
// step root's own, with no "..", no link and no name of the file system of
// processes left in it (a missing last name is kept: it is made later, in
// a folder of root's); empty, with the step that says why, where the walk
// did not reach its end, named a process or passed another's step. Nothing
// is made on the way.
struct TKeptPath {
    TCString path;
    TOthersStep step;
};
TKeptPath keptPathOf(const char* path);
// Root's run loads no code or configuration from where another user
// controls it (a PKCS#11 module, its token configuration): the text naming
// the file and why, in the interface language; empty where only root
// controls the file or the run is not root's.
TCString refusedToRoot(const char* path);
// That text for a file judged already (a variable root's run left at start).
TCString notTakenByRoot(const char* path, const TOthersStep& step);
// True for an existing file owned by the current user or by root that no one
// else (group or others) may write: what a trust anchor's file must be.
bool isFileProtected(const char* path);
