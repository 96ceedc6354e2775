// The X resources of a display another user serves, to which root's run
// draws (RootsDisplay.h): they are that user's to write, and the X library
// reads every file a resource's "#include" line names when it first looks
// one up (the cursor library does, for its theme and size).
#pragma once

// Called once the windowing library has connected to its display, before
// any window shows: on a display another user serves, the X library's
// resource database becomes an empty one of the run's own, so that no
// resource of that user's is looked up and no file is read for one. On
// any other display, or none, nothing changes.
void keepAnotherUsersResourcesOut();
