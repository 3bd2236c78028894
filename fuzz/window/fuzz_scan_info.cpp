// Feeds arbitrary bytes to the viewer's scan information file reader, through a QBuffer opened as
// text the way the window opens the chosen file. Checks the reader against a plain re-reading of the
// same text (split at line feeds, tags compared trimmed), that every number is finite, that no value
// spans a line end, and that a survey log name never leads out of the current directory.
#include "ScanInfo.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTextCodec>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The same rules, written the simple way over the whole decoded text.
ScanInfo reread(const QByteArray& bytes)
{
    // A stream decoder, like the reader's: an incomplete multi-byte sequence at the very end is
    // left undecoded rather than replaced. Text mode drops the carriage returns after decoding.
    QTextDecoder decoder(QTextCodec::codecForLocale());
    QString text = decoder.toUnicode(bytes);
    text.remove(QLatin1Char('\r'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.isEmpty() || text.endsWith(QLatin1Char('\n')))
        lines.removeLast(); // a final line end starts no further line
    ScanInfo info;
    int i = 0;
    const auto next = [&]() { return i < lines.size() ? lines[i++] : QString(); };
    while (i < lines.size()) {
        const QString tag = lines[i++].trimmed();
        if (tag == QLatin1String("#VZ_PROJ")) {
            info.hasProject = true;
            info.projectName = next();
        } else if (tag == QLatin1String("#VZ_PATH")) {
            info.monitorPaths.append(next());
        } else if (tag == QLatin1String("#VZ_INCL")) {
            info.hasInclination = true;
            info.roll = parseScanInfoNumber(next());
            info.pitch = parseScanInfoNumber(next());
        }
    }
    return info;
}

bool noLineEnd(const QString& value)
{
    return !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r'));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Multi-byte decoding is the interesting case; the machine's locale may be plain ASCII.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    check(buffer.open(QIODevice::ReadOnly | QIODevice::Text));
    const ScanInfo info = readScanInfo(buffer);

    check(info.hasProject || info.projectName.isEmpty());
    check(info.hasInclination || (info.roll == 0 && info.pitch == 0));
    check(std::isfinite(info.roll) && std::isfinite(info.pitch));
    check(noLineEnd(info.projectName));
    for (const QString& path : info.monitorPaths)
        check(noLineEnd(path));

    const QString logName = surveyLogName(info.projectName);
    if (!logName.isEmpty()) {
        check(logName == info.projectName + QLatin1String(".csv"));
        check(!logName.contains(QLatin1Char('/')) && !logName.contains(QLatin1Char('\\')));
        check(!info.projectName.contains(QLatin1String("..")));
    }
    check(std::isfinite(parseScanInfoNumber(QString::fromLatin1(bytes))));

    // A leading byte-order mark makes the stream switch to that Unicode form; the plain re-reading
    // does not follow it there.
    const unsigned char first = size ? data[0] : 0;
    if (first != 0x00 && first != 0xEF && first != 0xFE && first != 0xFF) {
        const ScanInfo expected = reread(bytes);
        check(info.hasProject == expected.hasProject);
        check(info.projectName == expected.projectName);
        check(info.monitorPaths == expected.monitorPaths);
        check(info.hasInclination == expected.hasInclination);
        check(info.roll == expected.roll && info.pitch == expected.pitch);
    }
    return 0;
}
