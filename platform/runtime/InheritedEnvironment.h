#pragma once
// The environment a run as root inherits, set aside before any library's
// constructor reads it. The C library runs the program's own
// pre-initialisation first, before the constructors of the shared libraries
// it loads (the OpenMP runtime under Qt's core reads ACC_PROFLIB and loads
// that library; others read OMP_*, G_DEBUG, G_SLICE, OPENSSL_ia32cap,
// QT_HASH_SEED ...): there the inherited variables are set aside and the
// environment every constructor, and then the program, sees is empty until
// the run's judgement (RootsFolders.h) sets what it keeps.
#include <map>
#include <string>

// The program's pre-initialisation entry, named in the executable's
// .preinit_array (app/main.cpp): where the effective user is root, sets the
// inherited entries aside and empties the environment in place (the array
// the constructors receive and `environ` then points to). Plain C library
// only: nothing of C++ is built yet.
void setInheritedEnvironmentAside(int argc, char** argv, char** envp);

// The environment the run inherited, by name (the first of a name counts,
// as getenv takes it), taken out of the run's own: the entries set aside
// before the libraries started, taken once; else (no pre-initialisation,
// or taken already) the live environment's, which is emptied. The caller
// sets what it keeps.
std::map<std::string, std::string> takeInheritedEnvironment();
