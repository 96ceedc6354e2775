#pragma once
// The file services' reason behind a layer's own failure code. A layer that
// answers a code of its own for a failed file (a file that cannot be read or
// written, one that is no regular file, a folder that cannot be opened) notes
// the reason the file services gave, so that the box on the failure can
// name it. Each thread has its own; every noting call replaces the last.
#include "platform/runtime/TCString.h"

// Notes the file services' negative error number (0: the last call failed
// for no reason of theirs, or did not fail).
void noteFileFailure(int negErr);
// A line break and the noted reason in the interface language (as
// rtlTextError gives it), to follow the box's own text; empty when none.
TCString lastFileFailureLine();
