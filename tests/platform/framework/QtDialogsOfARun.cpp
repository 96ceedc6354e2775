// Started by the dialogs' tests: the framework's dialogs as Qt shows them
// (no modal hook), each answered at once by a timer, in a process of its
// own so that a dialog that waits on a file cannot hold the test's run.
//   file-dialog          a save dialog, cancelled
//   print-chooser        the print dialog, printing to a file chosen, its
//                        file chooser ("…") opened and cancelled, then the
//                        print dialog cancelled
//   print-dialog <file> [yes|no]
//                        the print dialog, printing to <file> chosen and
//                        accepted; a question before the file is replaced
//                        is printed ("asked <text>") and answered (no when
//                        not given); prints "accepted <name>" or "cancelled"
//   print <file> [yes|no]
//                        the same, then one page printed through the
//                        global printer; prints "printed" or the failure
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/framework/Dialogs.h"
#include "platform/framework/Printers.h"

namespace {

// Calls `act` once with the first modal dialog of type D shown.
template <class D, class Act> void whenShown(Act act) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!dialog) return;
        timer->stop();
        act(dialog);
    });
    timer->start(0);
}

void chooseToPrintToAFile(QPrintDialog* dialog) {
    if (auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers")))
        printers->setCurrentIndex(printers->count() - 1);
}

// Answers every question of the run over the print dialog (before a file
// is replaced) as told, saying what was asked; a window of another kind is
// said and closed.
void answerQuestions(QMessageBox::StandardButton answer) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [answer] {
        QWidget* shown = QApplication::activeModalWidget();
        if (!shown || qobject_cast<QPrintDialog*>(shown)) return;
        if (auto* box = qobject_cast<QMessageBox*>(shown)) {
            const QString text = box->text().replace(QLatin1Char('\n'), QLatin1Char(' '));
            std::printf("asked %s\n", text.toStdString().c_str());
            box->button(answer)->click();
        } else {
            std::printf("another window: %s\n", shown->windowTitle().toStdString().c_str());
            shown->close();
        }
    });
    timer->start(0);
}

// Answers the print dialog as a user who prints to the file would.
void printToFileWhenShown(const std::string& file) {
    whenShown<QPrintDialog>([file](QPrintDialog* dialog) {
        chooseToPrintToAFile(dialog);
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename")))
            name->setText(QString::fromStdString(file));
        // OK, as the user presses it.
        for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
            if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->click();
        if (dialog->isVisible()) dialog->reject();  // the name was refused
    });
}

// Opens the print dialog's own file chooser ("…"), as a user who looks for
// a file to print to would, and cancels both.
void chooseAFileWhenShown() {
    whenShown<QPrintDialog>([](QPrintDialog* dialog) {
        chooseToPrintToAFile(dialog);
        whenShown<QFileDialog>([](QFileDialog* chooser) {
            std::printf("chooser shown\n");
            chooser->reject();
        });
        if (auto* browse = dialog->findChild<QToolButton*>(QStringLiteral("fileBrowser"))) browse->click();
        dialog->reject();
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    EnsureApplication();
    const std::string what = argv[1];
    if (what == "file-dialog") {
        TSaveDialog dialog(nullptr);
        whenShown<QDialog>([](QDialog* shown) { shown->reject(); });
        std::printf("%s\n", dialog.Execute() ? "chosen" : "cancelled");
        return 0;
    }
    Printer()->SetPrinterIndex(-1);
    TPrintDialog dialog(nullptr);
    if (what == "print-chooser") {
        chooseAFileWhenShown();
        std::printf("%s\n", dialog.Execute() ? "accepted" : "cancelled");
        return 0;
    }
    if ((what != "print-dialog" && what != "print") || argc < 3) return 2;
    printToFileWhenShown(argv[2]);
    answerQuestions(argc > 3 && !std::strcmp(argv[3], "yes") ? QMessageBox::Yes : QMessageBox::No);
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
