/*
 * Keeps each thread's last noted file-service error and turns it into a trailing message line.
 */
#include "platform/runtime/FileFailure.h"

#include "platform/runtime/Messages.h"

namespace {
thread_local int t_lastFailure = 0;
}  // namespace

// Any non-negative value clears the note.
void noteFileFailure(int negErr) { t_lastFailure = negErr < 0 ? negErr : 0; }

TCString lastFileFailureLine() {
    if (t_lastFailure == 0) return TCString();
    return TCString("\n") + rtlTextError(t_lastFailure);
}
