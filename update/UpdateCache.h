#pragma once
// The updates folder on the operator's request: emptying it (the update
// log stays), and the information page built from the versions file.
#include "platform/runtime/TCString.h"

// True when the folder was listed and everything in it deleted, sub-folders
// with their content (the update log at its top stays). Entries that could
// not be deleted are logged one by one, then their number with the folder;
// remaining (may be null) gets that number.
bool cleanUpdateCache(int* remaining = nullptr);
// The HTML page of the installed revisions; left as it was when the
// versions file has a date but no modules.
void updateInfoHtml(TCString& out);
