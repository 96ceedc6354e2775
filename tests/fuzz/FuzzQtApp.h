// The Qt application of the targets that draw, made once as the program has
// it (offscreen here, whatever platform the caller chose: there may be no
// display), and the filter of Qt's messages. Qt's warnings about
// fonts (a size of zero from a page or a picture) and the missing runtime
// folder come with ordinary inputs: they are kept out of the logs, which
// hold the targets' findings. Every other message goes to standard error,
// and a fatal one still ends the run.
#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

#include "platform/framework/QtTestApp.h"

// Qt's noise kept out of standard error, every other message let through;
// for the targets that reach Qt without an application of their own too.
inline void fuzzQtMessages() {
    static const bool installed = [] {
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            const bool noise =
                (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) &&
                (text.startsWith(QLatin1String("QFont")) || text.startsWith(QLatin1String("QStandardPaths:")) ||
                 (context.category && qstrncmp(context.category, "qt.qpa.fonts", 12) == 0));
            if (!noise) std::fprintf(stderr, "%s\n", qPrintable(text));
        });
        return true;
    }();
    (void)installed;
}

inline void fuzzQtApp() {
    static const bool made = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        fuzzQtMessages();
        ensureQtApp();
        return true;
    }();
    (void)made;
}
