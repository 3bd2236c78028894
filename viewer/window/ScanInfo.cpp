#include "ScanInfo.h"

#include <QFile>
#include <QIODevice>
#include <QTextCodec>
#include <QTextStream>
#include <cmath>
#include <locale>
#include <sstream>

namespace {

const QString tagProject = QStringLiteral("#VZ_PROJ");
const QString tagPath = QStringLiteral("#VZ_PATH");
const QString tagInclination = QStringLiteral("#VZ_INCL");

// The next line, or an empty one when the file has ended.
QString nextLine(QTextStream& in)
{
    return in.atEnd() ? QString() : in.readLine();
}

// A number as the C library's "%g" writes it in the C locale. Qt's own %g rounds exact halves up
// (4912345 would become 4.91235e+06); the C library rounds them to even (4.91234e+06).
QByteArray printfG(double value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(6);
    out << value;
    return QByteArray::fromStdString(out.str());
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
    // No text mode: the CR LF line ends are written as they are on every platform. Unbuffered, so
    // that a failed write is seen here and nothing is left to be written later by close().
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const qint64 before = log.size();
    QByteArray lines("#Filename,X,Y,Z,Roll,Pitch,Yaw,Level Status\r\n");
    lines += projectName.toLocal8Bit();
    for (int i = 0; i < 6; ++i)
        lines += ',' + printfG(values[i]);
    lines += ",L\r\n";
    const bool written = log.write(lines) == lines.size();
    if (!written)
        log.resize(before); // a full disk must not leave half an entry behind
    log.close();
    return written;
}
