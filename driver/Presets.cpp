// Scan-pattern presets from "presets.txt" in the current directory.

#include "MainWindow.h"

#include <QFile>
#include <QList>
#include <QSet>
#include <cmath>

namespace {

// One line of the file as text: the bytes up to the line break (dropped), cut at a NUL byte.
QString readPresetLine(QFile& file)
{
    QByteArray bytes = file.readLine();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    return QString::fromLocal8Bit(bytes);
}

// Comment lines and lines without content are no presets and no errors: a blank line (or one of
// blanks only) is what an editor leaves behind, not a broken preset.
bool isSkipped(const QString& line)
{
    return line.startsWith(QLatin1Char('#')) || line.trimmed().isEmpty();
}

// A decimal number as QString::toFloat reads it (blanks around it allowed); "nan" and "inf" are
// no angles.
bool toAngle(const QString& text, float* value)
{
    bool ok = false;
    const float v = text.toFloat(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

// Splits a preset line into a pattern; false when it has fewer than six commas or an angle that
// does not convert.
bool parsePresetLine(const QString& line, vzpat* pattern)
{
    if (line.count(QLatin1Char(',')) < 6)
        return false;
    const QStringList sections = line.split(QLatin1Char(','));
    float angles[6];
    for (int i = 0; i < 6; ++i) {
        if (!toAngle(sections.at(i + 1), &angles[i]))
            return false;
    }
    pattern->name = sections.at(0);
    pattern->vStart = angles[0];
    pattern->vStop = angles[1];
    pattern->vIncr = angles[2];
    pattern->hStart = angles[3];
    pattern->hStop = angles[4];
    pattern->hIncr = angles[5];
    pattern->aliases = sections.mid(7);
    return true;
}

QString badLinesText(const QList<int>& bad)
{
    QString text = QStringLiteral("PRESET LOAD ERROR: Invalid pattern syntax in \"presets.txt\" at line");
    if (bad.size() == 1)
        return text + QStringLiteral(" %1.").arg(bad.at(0));
    if (bad.size() == 2)
        return text + QStringLiteral("s %1 and %2.").arg(bad.at(0)).arg(bad.at(1));
    text += QStringLiteral("s ");
    for (int i = 0; i + 1 < bad.size(); ++i)
        text += QStringLiteral("%1, ").arg(bad.at(i));
    return text + QStringLiteral("and %1.").arg(bad.last());
}

} // namespace

void MainWindow::loadPresets()
{
    QFile file(QStringLiteral("presets.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        logMessage(tr("PRESET LOAD ERROR: The preset pattern file failed to open."));
        return;
    }

    // First pass: check every line, remember the bad ones by number.
    QList<int> badLines;
    int validCount = 0;
    int lineNumber = 0;
    while (!file.atEnd()) {
        const QString line = readPresetLine(file);
        ++lineNumber;
        if (isSkipped(line))
            continue;
        vzpat probe;
        if (parsePresetLine(line, &probe))
            ++validCount;
        else
            badLines.append(lineNumber);
    }

    if (validCount == 0) {
        logMessage(tr("PRESET LOAD ERROR: No valid presets to load."));
        return;
    }
    if (!badLines.isEmpty())
        logMessage(badLinesText(badLines));

    // Second pass: read the valid lines; double quotes may enclose a name or an alias.
    const QSet<int> bad(badLines.begin(), badLines.end());
    presets.reserve(size_t(validCount));
    int readCount = 0;
    lineNumber = 0;
    file.seek(0);
    while (!file.atEnd()) {
        QString line = readPresetLine(file);
        ++lineNumber;
        if (isSkipped(line) || bad.contains(lineNumber))
            continue;
        line.remove(QLatin1Char('"'));
        vzpat pattern;
        // The file may have changed since the first pass: a line that no longer reads is not taken.
        if (!parsePresetLine(line, &pattern))
            continue;
        ++readCount;
        if (int(presets.size()) < validCount) {
            presets.push_back(pattern);
            presetNames.append(pattern.name);
        }
    }
    if (readCount != validCount)
        logMessage(tr("PRESET LOAD ERROR: Count mismatch."));
}
