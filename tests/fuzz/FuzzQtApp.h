// The Qt application of the targets that draw, made once as the program has
// it (offscreen here, whatever platform the caller chose: there may be no
// display), and the filter of Qt's messages. Qt's warnings about
// fonts (a size of zero from a page or a picture) and the missing runtime
// folder come with ordinary inputs, and so do the picture readers' about a
// broken file (the picture libraries' complaints, a data offset past the
// end of the file): they are kept out of the logs, which hold the targets'
// findings. Every other message goes to standard error, and a fatal one
// still ends the run.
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
            const auto category = [&](const char* name) {
                return context.category && qstrncmp(context.category, name, qstrlen(name)) == 0;
            };
            const bool noise = (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) &&
                               (text.startsWith(QLatin1String("QFont")) ||
                                text.startsWith(QLatin1String("QStandardPaths:")) || category("qt.qpa.fonts") ||
                                category("qt.gui.imageio") || text.startsWith(QLatin1String("QBuffer::seek:")));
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
