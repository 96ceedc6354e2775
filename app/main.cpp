// Program entry: the start-up order and the exit code live in Startup.
#include "app/Startup.h"
#include "platform/runtime/InheritedEnvironment.h"
#include "platform/runtime/VersionInfo.h"

ZRX_DECLARE_FILE_VERSION(ZRX_PROGRAM_VERSION);

// The C library runs the executable's pre-initialisation before the
// constructor of any shared library it loaded: a run as root sets the
// inherited environment aside there, for the start to judge.
__attribute__((section(".preinit_array"),
               used)) static void (*const g_setEnvironmentAside)(int, char**, char**) = setInheritedEnvironmentAside;

int main(int argc, char** argv) { return programEntry(argc, argv); }
