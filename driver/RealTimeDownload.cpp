// After a successful real-time session: the monitor file of the scan is copied from the
// instrument's file share into the current directory, and rt_info.txt tells the viewer about it.

#include "MainWindow.h"
#include "ScanController.h"
#include "Settings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The local monitor name comes from the instrument and becomes a file name in the current
// directory: it must be a plain name, not a path and nothing a file name cannot hold.
bool isSafeLocalName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
        if (QStringLiteral("/\\:*?\"<>|").contains(c))
            return false;
    }
    return true;
}

// The remote name is a path below the share; it may name sub-folders but never climb out of it.
bool isSafeRemoteName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char(':'))
            return false;
    }
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

// printf's %g: six significant digits, shorter of fixed and exponent form, "." as decimal point
// whatever the user's locale.
QByteArray numberText(float value)
{
    return QString::asprintf("%g", double(value)).toLatin1();
}

// Copies source to destination, which must not exist yet: the copy never replaces a file. Returns an
// empty text on success, else what failed with the system's reason. A partly written destination is
// removed, so that no cut monitor file is left under the scan's name.
QString copyToNewFile(const QString& source, const QString& destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return MainWindow::tr("Cannot read %1: %2").arg(source, in.errorString());
    QFile out(destination);
    // Unbuffered, so that a failed write reports its reason at once.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return MainWindow::tr("Cannot create %1: %2").arg(destination, out.errorString());
    QString problem;
    QByteArray block(1 << 16, Qt::Uninitialized);
    while (problem.isEmpty()) {
        const qint64 n = in.read(block.data(), block.size());
        if (n < 0)
            problem = MainWindow::tr("Cannot read %1: %2").arg(source, in.errorString());
        if (n <= 0)
            break;
        // A write cut short (full disk) is tried again for the rest: only the failing call itself
        // carries the system's reason.
        for (qint64 done = 0; done < n && problem.isEmpty();) {
            const qint64 written = out.write(block.constData() + done, n - done);
            if (written <= 0)
                problem = MainWindow::tr("Cannot write %1: %2").arg(destination, out.errorString());
            done += written;
        }
    }
    out.close();
    if (problem.isEmpty() && out.error() != QFileDevice::NoError)
        problem = MainWindow::tr("Cannot write %1: %2").arg(destination, out.errorString());
    if (!problem.isEmpty())
        out.remove();
    return problem;
}

} // namespace

void MainWindow::downloadRealTimeData()
{
    const QString remoteName = controller->remoteMonitorName;
    const QString localName = controller->localMonitorName;
    if (!isSafeLocalName(localName) || !isSafeRemoteName(remoteName)) {
        logMessage(
            tr("Error: Monitor file name \"%1\" from the scanner is not a plain file name; nothing was "
               "downloaded and no scan information file written.")
                .arg(remoteName));
        return;
    }

    const QString source = instrumentSharePath(controller->host, remoteName + QStringLiteral(".mon.rxp"));
    // Both placeholders at once, so that a "%2" in the directory's name stays as it is.
    const QString destination = QStringLiteral("%1/%2.mon.rxp").arg(QDir::currentPath(), localName);

    logMessage(QStringLiteral("Downloading monitor file to %1...").arg(destination));
    if (source.isEmpty()) {
        logMessage(tr("Error: Scan download failed. The instrument's file share is not set: give its "
                      "folder as shareRoot in the [instrument] section of the settings."));
    } else if (QFileInfo::exists(destination)) {
        // The copy never overwrites: the file of an earlier scan of that name stays.
        logMessage(tr("Error: Scan download failed. File already exists?"));
    } else {
        const QString problem = copyToNewFile(source, destination);
        if (problem.isEmpty())
            logMessage(tr("Scan download successful."));
        else
            logMessage(tr("Error: Scan download failed. %1").arg(problem));
    }

    QFile info(QStringLiteral("rt_info.txt"));
    if (!info.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        logMessage(tr("Error: Output file failed to open."));
        return;
    }
    const QByteArray crlf("\r\n");
    QByteArray text;
    text += "#VZ_PROJ" + crlf;
    text += config->projectName().toLocal8Bit() + crlf;
    text += crlf;
    text += "#VZ_PATH" + crlf;
    text += destination.toLocal8Bit() + crlf;
    text += crlf;
    text += "#VZ_INCL" + crlf;
    text += numberText(controller->roll) + crlf;
    text += numberText(controller->pitch) + crlf;
    // A short write (a full disk) must not pass unnoticed: the viewer would read a cut file.
    const bool written = info.write(text) == text.size() && info.flush();
    info.close();
    if (!written)
        logMessage(tr("Error: The scan information file could not be written completely."));
}
