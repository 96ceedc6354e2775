#pragma once
// Starting programs: the stand-in for CreateProcess as the updater uses it,
// and the start of the desktop's opener. A started program runs without
// being waited for (it is collected once it ends) and begins with the
// caller's environment and no handle of the caller's but the standard
// three, as a start without handle inheritance gives, and the handles
// root's run keeps for its display (RootsDisplay.h), which its XAUTHORITY
// and its connection need. In a run as root it begins in root's home (or
// "/" where that cannot be entered), never in the folder the run was
// started in, which may be another user's; a user's own run's programs
// begin in its working folder, as the caller's.
#include <string>
#include <vector>

#include "platform/runtime/TCString.h"

// Starts the program (or "#!" script) that the open file holds: what runs is
// what the handle holds, never what a name leads to by then. name is the
// program's name in its argument list. 0 once it runs, else the system's
// error number with its text in errorText.
int startDetachedProcess(int fd, const char* name, TCString& errorText);

// Starts the program found by its name in PATH (a name with a '/' as it
// is), with the arguments given (its name first). 0 once it runs, else the
// system's error number.
int startDetachedCommand(const char* name, const std::vector<std::string>& args);
