#include "ScanInfo.h"

#include <QFile>
#include <QIODevice>
#include <QTextCodec>
#include <QTextStream>
#include <cmath>

namespace {

const QString tagProject = QStringLiteral("#VZ_PROJ");
const QString tagPath = QStringLiteral("#VZ_PATH");
const QString tagInclination = QStringLiteral("#VZ_INCL");

// The next line, or an empty one when the file has ended.
QString nextLine(QTextStream& in)
{
    return in.atEnd() ? QString() : in.readLine();
}

} // namespace

ScanInfo readScanInfo(QIODevice& device)
{
    ScanInfo info;
    QTextStream in(&device);
    in.setCodec(QTextCodec::codecForLocale());
    while (!in.atEnd()) {
        // readLine drops LF and CR LF alike.
        const QString tag = in.readLine().trimmed();
        if (tag == tagProject) {
            info.hasProject = true;
            info.projectName = nextLine(in);
        } else if (tag == tagPath) {
            info.monitorPaths.append(nextLine(in));
        } else if (tag == tagInclination) {
            info.hasInclination = true;
            info.roll = parseScanInfoNumber(nextLine(in));
            info.pitch = parseScanInfoNumber(nextLine(in));
        }
    }
    return info;
}

double parseScanInfoNumber(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // "nan" and "inf" parse, but a spin box cannot hold them.
    return ok && std::isfinite(value) ? value : 0.0;
}

QString surveyLogName(const QString& projectName)
{
    if (projectName.contains(QLatin1Char('/')) || projectName.contains(QLatin1Char('\\'))
        || projectName.contains(QLatin1String("..")))
        return QString();
    return projectName + QStringLiteral(".csv");
}

bool appendSurveyLog(const QString& fileName, const QString& projectName, const double values[6])
{
    if (fileName.isEmpty())
        return false;
    QFile log(fileName);
    // No text mode: the CR LF line ends are written as they are on every platform.
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    QByteArray lines("#Filename,X,Y,Z,Roll,Pitch,Yaw,Level Status\r\n");
    lines += projectName.toLocal8Bit();
    for (int i = 0; i < 6; ++i)
        lines += QString::asprintf(",%g", values[i]).toLatin1();
    lines += ",L\r\n";
    const bool written = log.write(lines) == lines.size();
    log.close();
    return written;
}
