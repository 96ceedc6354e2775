// The Qt application of the targets that draw, made once as the program has
// it (offscreen here). Qt's warnings about fonts (a size of zero from a
// page or a picture) and the missing runtime folder come with ordinary
// inputs: they are kept out of the logs, which hold the targets' findings.
// Every other message goes to standard error, and a fatal one still ends
// the run.
#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

#include "platform/framework/QtTestApp.h"

inline void fuzzQtApp() {
    static const bool made = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            const bool noise =
                (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) &&
                (text.startsWith(QLatin1String("QFont")) || text.startsWith(QLatin1String("QStandardPaths:")) ||
                 (context.category && qstrncmp(context.category, "qt.qpa.fonts", 12) == 0));
            if (!noise) std::fprintf(stderr, "%s\n", qPrintable(text));
        });
        ensureQtApp();
        return true;
    }();
    (void)made;
}
