/*
 * Writes the runtime library's log records into a text file per day and moves to a new file when
 * the day changes. openDailyLog sets the folder and opens the first file. Every record passes
 * through writeLogLine, which reopens the file when needed. resetDailyLog closes the file and
 * removes the output only while it is still the library's active one.
 */
#include "app/DailyLog.h"

#include <string>

#include "platform/core/config/CfgMacros.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Messages.h"
#include "platform/runtime/TimeUtils.h"
#include "platform/runtime/Translation.h"

TCString logDir;
FILE* logFile = nullptr;
int64_t lastRunDay = 0;
unsigned char debugSwitch = 0;

namespace {
// Installed once: reinstalling on every failed open would drop a log
// grabber that chained itself in front of the daily log.
bool g_outputInstalled = false;
}  // namespace

TCString currentLogFileName() { return fileNameFromDate("log", logDir.c_str(), "crt"); }

int openLogFile() {
    if (!g_outputInstalled) {
        csSetKV_HLogOutFunc(&writeLogLine);
        g_outputInstalled = true;
    }
    const int64_t day = today();
    if (logFile) {
        // When the file for today is already open, it is kept without being reopened.
        if (lastRunDay == day) return 0;
        closeLogFile();  // the day has changed
    }
    // The debug log is enabled each time a file is opened, also at a day change.
    if (debugSwitch == 1) {
        csSetDbgOutMask(0xB8014000u);
        enableDebugLog(logDir.c_str());
    }
    const TCString name = currentLogFileName();
    // The "a+" mode appends, so records from earlier runs on the same day stay in the file.
    logFile = openFileStream(name.c_str(), "a+");
    // After a failure lastRunDay keeps the day before, so the next record tries again.
    if (!logFile) return -1;
    lastRunDay = day;
    return 0;
}

int openDailyLog() {
    logDir = makePathName(getCFGMacroValue("APPLDATA").c_str(), "logs");
    makeDirectory(logDir.c_str());
    return openLogFile();
}

TCString logOpenFailureText(int err) {
    const TCString file = currentLogFileName();
    const TCString owner = fileOwnerName(file.c_str());
    if (owner.isEmpty())
        return TCString::format(zrnTranslateString("Ошибка открытия файла протокола в папке '%s': %s!").c_str(),
                                logDir.c_str(), rtlTextError(-err).c_str());
    return TCString::format(zrnTranslateString("Ошибка открытия файла протокола '%s' (владелец — %s): %s!").c_str(),
                            file.c_str(), owner.c_str(), rtlTextError(-err).c_str());
}

int writeLogLine(uint32_t code, const char* text) {
    // Opening at each record moves the output to the next day's file when the date changes.
    openLogFile();
    if (!logFile) return 0;
    // One record is one line, whatever the text holds.
    std::string t(text ? text : "");
    for (size_t i = 0; i < t.size(); ++i) {
        // "a\r\nb" becomes "a b": the '\n' of a pair is dropped, then the '\r' turns into a single
        // space.
        if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') t.erase(i + 1, 1);
        if (t[i] == '\r' || t[i] == '\n') t[i] = ' ';
    }
    std::fprintf(logFile, "%s | 0x%08X | %s\n", currentTime().c_str(), code, t.c_str());
    std::fflush(logFile);
    return 0;
}

void closeLogFile() {
    if (logFile) {
        std::fclose(logFile);
        logFile = nullptr;
    }
}

void resetDailyLog() {
    closeLogFile();
    // The output is removed only while it is still writeLogLine, so a grabber chained in front of
    // it stays installed.
    if (g_outputInstalled && csGetHLogOutFunc() == &writeLogLine) csSetKV_HLogOutFunc(nullptr);
    g_outputInstalled = false;
    lastRunDay = 0;
    debugSwitch = 0;
    logDir.clear();
}
