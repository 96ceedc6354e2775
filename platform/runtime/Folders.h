#pragma once
// Making folders, one level at a time, each judged as the walk reaches it
// (FileRights.h).

// Creates the folder with its parents (those made get the mode, less the
// umask): 0, or a negative error number.
int makeDirectory(const char* path, unsigned mode = 0777);
// The same, each folder made taking the mode of the folder it is made in
// (its set-group-ID and sticky bits included, where its maker may set
// them); a folder that appeared at its name meanwhile is left as it is.
int makeDirectoryLikeParents(const char* path);
// 0 when the folder exists or (create != 0) was made; negative otherwise.
int checkDir(const char* path, int create = 1, int flags = 0);
