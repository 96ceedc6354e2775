// Started by the file dialog's test, as root with a user's folders in its
// environment: first what the program does first of all, then Qt's own
// file dialog (the one the print dialog's "…" shows), closed at once.
#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include "platform/runtime/RootsFolders.h"

int main(int argc, char** argv) {
    keepToRootsOwnFolders();
    QApplication app(argc, argv);
    {
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        QTimer::singleShot(0, &dialog, &QFileDialog::reject);
        dialog.exec();
    }
    return 0;
}
