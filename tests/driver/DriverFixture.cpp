/*
 * Gives each driver-window test its own temporary folder. SetUp points the settings, the share
 * root, the communication log and the sample folder into that folder, and makes its work subfolder
 * the current directory. TearDown destroys the window before stopping the simulated instrument,
 * then restores the directory and the font. makeWindow must come before the log helpers and
 * startInstrument, which all read the window.
 */
#include "DriverFixture.h"

#include "MyPlainTextEdit.h"
#include "ScanController.h"
#include "Settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Without a display (and without a chosen platform) the window runs offscreen; under Xvfb it
// uses the display. Set before the binary's QApplication exists.
const bool headless = [] {
    // Only when neither is set; an explicitly chosen platform or an X display is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

} // namespace

void DriverTest::SetUp()
{
    (void)headless;
    // Saved so TearDown can undo setApplicationPointSize for later tests in the same binary.
    previousFont = QApplication::font();
    ASSERT_TRUE(dir.isValid());
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("settings"));
    QDir root(dir.path());
    ASSERT_TRUE(root.mkpath("share/usb"));
    ASSERT_TRUE(root.mkpath("share/intern/projects"));
    ASSERT_TRUE(root.mkpath("work"));
    setInstrumentHost(QString());
    setShareRoot(dir.filePath("share"));
    setCommunicationLogPath(dir.filePath("logfile.txt"));
    setDebugSampleFolder(dir.filePath("samples"));

    previousDir = QDir::currentPath();
    // The window reads presets.txt from here, which is why writePresets writes under work/.
    ASSERT_TRUE(QDir::setCurrent(dir.filePath("work")));
    workDir = QDir::currentPath();
}

void DriverTest::TearDown()
{
    window.reset();
    if (instrument)
        instrument->stop();
    instrument.reset();
    QDir::setCurrent(previousDir);
    QApplication::setFont(previousFont);
}

void DriverTest::setApplicationPointSize(int pointSize)
{
    QFont font = QApplication::font();
    font.setPointSize(pointSize);
    QApplication::setFont(font);
}

void DriverTest::writePresets(const QByteArray& bytes)
{
    writeFile("work/presets.txt", bytes);
}

TestWindow* DriverTest::makeWindow()
{
    window = std::make_unique<TestWindow>();
    // A new window's log starts empty, so a mark taken on an earlier window would slice the wrong
    // lines.
    logMark = 0;
    return window.get();
}

QStringList DriverTest::logLines() const
{
    const QString text = window->ptedit_InfoLog->toPlainText();
    // Splitting an empty text would give one empty line; returning none keeps an empty log at zero
    // for mark().
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char('\n'));
}

void DriverTest::mark()
{
    logMark = logLines().size();
}

QStringList DriverTest::newLogLines() const
{
    return logLines().mid(logMark);
}

void DriverTest::startInstrument(const sim::Faults& faults)
{
    instrument = std::make_unique<sim::InstrumentSim>(dir.filePath("share").toStdString(), faults);
    const unsigned short port = instrument->start(0);
    window->controller->host = QStringLiteral("127.0.0.1:%1").arg(port);
}

std::vector<std::string> DriverTest::requests() const
{
    return instrument->requests();
}

QString DriverTest::path(const QString& relative) const
{
    return dir.filePath(relative);
}

void DriverTest::writeFile(const QString& relative, const QByteArray& bytes) const
{
    const QString file = dir.filePath(relative);
    // A failing ASSERT here returns only from this helper, not from the calling test.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray DriverTest::readAll(const QString& absolutePath)
{
    QFile f(absolutePath);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

std::string joined(const QStringList& lines)
{
    return lines.join(QLatin1String(" | ")).toStdString();
}
