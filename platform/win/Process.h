#pragma once
// Starting programs: the stand-in for CreateProcess as the updater uses it.
#include "platform/runtime/TCString.h"

// Starts the program (or "#!" script) that the open file holds, with the
// caller's environment and folder, without waiting for it: what runs is
// what the handle holds, never what a name leads to by then. name is the
// program's name in its argument list. 0 once it runs, else the system's
// error number with its text in errorText.
int startDetachedProcess(int fd, const char* name, TCString& errorText);
