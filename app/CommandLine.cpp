/*
 * Collects the program's arguments, reads the switches from them, and supplies the usage text and
 * program name. main stores the arguments with setCommandLineArgs before parseCommandLine reads
 * them. Parsing sets the no-restore state and debugSwitch, and leaves the last plain argument in
 * cmdLineCtxName. A help switch shows the usage through the installed display function, or on
 * stdout when none is installed.
 */
#include "app/CommandLine.h"

#include <cstdio>

#include "app/DailyLog.h"
#include "components/CCompStorage.h"
#include "locations/ContainerPrompt.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Translation.h"

namespace {
std::vector<std::string> g_args;
std::string g_programName;
UsageShowFunc g_showUsage = nullptr;
bool g_noRestore = false;

// The usage text goes through translation before its "%s" gets the program name; an installed
// display function takes the place of stdout.
void showUsage() {
    const TCString text =
        TCString::format(zrnTranslateString(commandLineUsageText().c_str()).c_str(), commandLineProgramName().c_str());
    if (g_showUsage) {
        g_showUsage(text.c_str());
        return;
    }
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
}  // namespace

void setCommandLineArgs(int argc, char** argv) {
    g_programName.clear();
    if (argc > 0 && argv && argv[0]) {
        const std::string started = argv[0];
        // With no '/', find_last_of gives npos and npos + 1 wraps to 0, so the whole string is
        // kept; "/usr/bin/app" gives "app".
        g_programName = started.substr(started.find_last_of('/') + 1);
    }
    g_args.clear();
    for (int i = 1; i < argc; ++i) g_args.emplace_back(argv[i] ? argv[i] : "");
}

// This overload keeps whatever program name was stored before.
void setCommandLineArgs(const std::vector<std::string>& args) { g_args = args; }

UsageShowFunc setUsageShowFunc(UsageShowFunc fn) {
    const UsageShowFunc old = g_showUsage;
    g_showUsage = fn;
    return old;
}

bool commandLineNoRestore() { return g_noRestore; }

// The match is exact and case-sensitive, unlike parseCommandLine, so "/test-autoclose" or
// "-TEST-AUTOCLOSE" does not count.
bool commandLineTestAutoClose() {
    for (const std::string& arg : g_args)
        if (arg == "-test-autoclose") return true;
    return false;
}

TCString commandLineProgramName() {
    if (!g_programName.empty()) return TCString(g_programName);
    const TCString module = getModuleFileName();
    // pos answers a negative value when there is no '/', and then the whole module name is used.
    return module.pos("/") >= 0 ? module.afterLast('/') : module;
}

TCString commandLineUsageText() {
    TCString t(
        "Командная строка:\n"
        "%s <имя контейнера личных ключей [-norest] [-?]  где:\n"
        "    имя контейнера личных ключей - полный путь к файлу или имя ностителя\n");
    // The continuation line of the container-name description starts after 58 spaces of padding.
    t += std::string(58, ' ');
    t += "c контейнером  личных ключей;\n"
         "    -norest - не восстанавливать сохраненные размеры и позицию\n";
    t += std::string(14, ' ');
    t += "окон и элементов управления в процессе работы программы;\n"
         "    -?, или -h, или -help - вывод данного окна справки.";
    return t;
}

bool parseCommandLine() {
    for (const std::string& arg : g_args) {
        TCString a(arg);
        // Switches are compared lowercased, so "-NoRest" counts as "-norest"; the plain argument
        // keeps its case because it is taken from arg.
        a.lower();
        // "/" stands for "-", but here it also opens every absolute path: a
        // "/" argument that names no switch is a plain argument.
        if (a.at(0) == '/') {
            a.data()[0] = '-';
            if (a != "-norest" && a != "-dbg" && a != "-?" && a != "-h" && a != "-help") a.clear();
        }
        if (a.at(0) == '-') {
            if (a == "-norest") {
                g_noRestore = true;
                cstNoRestoreComponens();
            } else if (a == "-dbg") {
                debugSwitch = 1;
            } else if (a == "-?" || a == "-h" || a == "-help") {
                // The arguments after a help switch are never read.
                showUsage();
                return false;
            }
            continue;  // other switches are ignored
        }
        // Arguments are UTF-8 already, the program's 8-bit code page.
        cmdLineCtxName = arg;
    }
    return true;
}
