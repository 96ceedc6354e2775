// Started by the dialogs' tests: the framework's dialogs as Qt shows them
// (no modal hook), each answered at once by a timer, in a process of its
// own so that a dialog that waits on a file cannot hold the test's run.
//   file-dialog          a save dialog, cancelled
//   print-dialog <file>  the print dialog, printing to <file> chosen and
//                        accepted; prints "accepted <name>" or "cancelled"
//   print <file>         the same, then one page printed through the
//                        global printer; prints "printed" or the failure
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/framework/Dialogs.h"
#include "platform/framework/Printers.h"

namespace {

// Answers the print dialog as a user who prints to the file would.
void printToFileWhenShown(const std::string& file) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, file] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        timer->stop();
        if (auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers")))
            printers->setCurrentIndex(printers->count() - 1);  // printing to a file
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename")))
            name->setText(QString::fromStdString(file));
        // OK, as the user presses it.
        for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
            if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->click();
        if (dialog->isVisible()) dialog->reject();  // the name was refused
    });
    timer->start(0);
}

void cancelWhenShown() {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        timer->stop();
        dialog->reject();
    });
    timer->start(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    EnsureApplication();
    const std::string what = argv[1];
    if (what == "file-dialog") {
        TSaveDialog dialog(nullptr);
        cancelWhenShown();
        std::printf("%s\n", dialog.Execute() ? "chosen" : "cancelled");
        return 0;
    }
    if ((what != "print-dialog" && what != "print") || argc < 3) return 2;
    Printer()->SetPrinterIndex(-1);
    TPrintDialog dialog(nullptr);
    printToFileWhenShown(argv[2]);
    if (!dialog.Execute()) {
        std::printf("cancelled\n");
        return 0;
    }
    std::printf("accepted %s\n", Printer()->OutputFileName().c_str());
    if (what == "print") {
        try {
            Printer()->BeginDoc();
            Printer()->Canvas()->TextOut(10, 10, "Printed");
            Printer()->EndDoc();
            std::printf("printed\n");
        } catch (const EPrinter& e) {
            std::printf("failed: %s\n", e.what());
        }
    }
    return 0;
}
