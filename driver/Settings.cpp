/*
 * Keeps the driver's settings in a user-scope INI file and derives the file paths the driver
 * needs. Each getter and setter opens its own QSettings object, so reads always see the file as
 * last written, and setters flush at once with sync. On Windows the communication log has a fixed
 * path. Elsewhere the log and the sample folder fall back to a folder in the user's data location.
 * The share path is built from a configured mount root, or on Windows from the host name.
 */
#include "Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace driver_settings {
const char* const organisation = "Corvane";
const char* const application = "Halvek";
} // namespace driver_settings

namespace {

const char* const keyHost = "instrument/host";
const char* const keyShareRoot = "instrument/shareRoot";
const char* const keyCommunicationLog = "paths/communicationLog";
const char* const keyDebugSampleFolder = "paths/debugSampleFolder";

QVariant readSetting(const char* key)
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, driver_settings::organisation,
        driver_settings::application);
    // A missing key yields an invalid QVariant, whose toString is empty. The callers treat empty
    // as not set.
    return s.value(QLatin1String(key));
}

void writeSetting(const char* key, const QString& value)
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, driver_settings::organisation,
        driver_settings::application);
    s.setValue(QLatin1String(key), value);
    // sync writes the change to disk now, so a getter called right after sees it.
    s.sync();
}

// The user's own application-data folder of the driver; never a shared temporary folder.
QString appDataFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The standard location can be empty on unusual setups. The home folder then serves as the
    // base.
    if (base.isEmpty())
        base = QDir::homePath();
    return base + QLatin1Char('/') + QLatin1String(driver_settings::organisation) + QLatin1Char('/')
        + QLatin1String(driver_settings::application);
}

} // namespace

QString instrumentHost()
{
    // Trimmed, so a host of only spaces reads as not set.
    return readSetting(keyHost).toString().trimmed();
}

void setInstrumentHost(const QString& host)
{
    writeSetting(keyHost, host);
}

QString communicationLogPath()
{
#ifdef Q_OS_WIN
    return QStringLiteral("c://temp//logfile.txt");
#else
    QString path = readSetting(keyCommunicationLog).toString();
    if (path.isEmpty())
        path = appDataFolder() + QStringLiteral("/logfile.txt");
    // The session opens the file silently or not at all: make sure its folder exists.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
#endif
}

void setCommunicationLogPath(const QString& path)
{
    writeSetting(keyCommunicationLog, path);
}

QUrl communicationLogUrl()
{
#ifdef Q_OS_WIN
    return QUrl(QStringLiteral("file:///c:/temp/logfile.txt"));
#else
    // absoluteFilePath turns a relative log setting into an absolute file URL.
    return QUrl::fromLocalFile(QFileInfo(communicationLogPath()).absoluteFilePath());
#endif
}

QString shareRoot()
{
    return readSetting(keyShareRoot).toString();
}

void setShareRoot(const QString& root)
{
    writeSetting(keyShareRoot, root);
}

QString instrumentSharePath(const QString& host, const QString& relative)
{
    QString root = shareRoot();
    if (!root.isEmpty()) {
        // Trailing slashes are stripped, so "/mnt/vz//" with "usb" gives "/mnt/vz/usb". A lone "/"
        // stays as it is.
        while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
            root.chop(1);
        return root + QLatin1Char('/') + relative;
    }
#ifdef Q_OS_WIN
    // The host setting may carry the control port ("scanner:20002"); the share is on the host alone.
    QString shareHost = host;
    const int colon = shareHost.lastIndexOf(QLatin1Char(':'));
    // The suffix is stripped only when there is exactly one colon and the part after it parses as
    // an unsigned number. "scanner:20002" gives "//scanner/usb", while "fe80::1" stays whole.
    if (colon > 0 && shareHost.indexOf(QLatin1Char(':')) == colon) {
        bool isPort = false;
        shareHost.midRef(colon + 1).toUInt(&isPort);
        if (isPort)
            shareHost.truncate(colon);
    }
    return QStringLiteral("//%1/").arg(shareHost) + relative;
#else
    Q_UNUSED(host);
    // Without a share root, non-Windows systems have no share path, and callers get an empty
    // string.
    return QString();
#endif
}

QString debugSampleFolder()
{
    const QString folder = readSetting(keyDebugSampleFolder).toString();
    // A configured folder always wins over the platform default.
    if (!folder.isEmpty())
        return folder;
#ifdef Q_OS_WIN
    return QStringLiteral("C:/dev/programs/sampledata");
#else
    return appDataFolder() + QStringLiteral("/sampledata");
#endif
}

void setDebugSampleFolder(const QString& folder)
{
    writeSetting(keyDebugSampleFolder, folder);
}
