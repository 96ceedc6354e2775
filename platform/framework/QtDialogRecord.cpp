#include "platform/framework/QtDialogRecord.h"

#include <sys/stat.h>

#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>

namespace {
// A folder nothing can be made in: Qt finds no record there and its writes
// fail quietly, without waiting on anything.
const char kNoPlace[] = "/dev/null";
}  // namespace

void keepQtsDialogRecordToARegularFile() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Looked at without opening it: the look itself never waits.
    struct stat st {};
    bool regular = false;
    if (!folder.isEmpty()) {
        const QByteArray record = QFile::encodeName(folder + QStringLiteral("/QtProject.conf"));
        regular = ::lstat(record.constData(), &st) == 0 ? S_ISREG(st.st_mode) : errno == ENOENT;
    }
    // Set each time: the folder Qt took at its first record may since have
    // changed, and a record refused once may be a file again.
    const QString at = regular ? folder : QString::fromLatin1(kNoPlace);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, at);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, at);
}
