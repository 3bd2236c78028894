/*
 * Builds a real MainWindow and its ScanController for each test inside a QTemporaryDir, with the
 * settings file, share root, communication log, sample folder and current folder all pointed
 * there. The controller is driven by calling the window's slots by name, never through timers.
 * SetUp swaps the static askNoCamera hook for a failing one and TearDown puts the saved hook back,
 * then destroys the spies, the window and finally the simulator. mark() records how many info-log
 * lines and simulator requests exist, so newLogLines() and newRequests() return only what came
 * after it. The poll helpers repeat a tick slot until a signal spy's count changes, or fail after
 * maxTicks.
 */
#include "ControllerFixture.h"

#include "MyPlainTextEdit.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Headless where there is no display and the caller chose no platform; set before the test binary's
// QApplication exists. Under a (virtual) X server the normal platform is used: the offscreen one
// leaves its screen objects behind at exit, which the leak checker reports.
const bool headless = [] {
    // Runs during static initialisation, before the test binary creates its QApplication, which is
    // when Qt reads QT_QPA_PLATFORM; a platform the caller set, or any DISPLAY, leaves the
    // environment as it is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The value itself carries no meaning; the variable only exists to run the lambda at load
    // time.
    return true;
}();

// Ticks a poll may take before the test gives up on it (a scan of the simulator needs far fewer).
constexpr int maxTicks = 2000;

// The slot runs synchronously, so its effects are visible when this returns. The ASSERT only
// leaves invoke itself, so an unknown slot name shows up as a failure tagged with that name while
// the calling helper goes on.
void invoke(MainWindow* window, const char* slot)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(window, slot, Qt::DirectConnection)) << slot;
}

} // namespace

void ControllerTest::SetUp()
{
    (void)headless;
    // Cleared on every SetUp, because several tests call TearDown and SetUp again within one test
    // body.
    questionTitle.clear();
    questionText.clear();
    questionsAnswered = 0;
    // Saved so that TearDown can restore it; otherwise the replacement lambda, which captures this
    // fixture, would outlive it.
    defaultQuestion = ScanController::askNoCamera;
    // No test may wait for a person: an unexpected question fails the test and is answered No.
    ScanController::askNoCamera = [this](QWidget*, const QString&, const QString& text) {
        ADD_FAILURE() << "unexpected question: " << text.toStdString();
        ++questionsAnswered;
        return QMessageBox::No;
    };
    ASSERT_TRUE(dir.isValid());
    // Sends QStandardPaths locations to test folders, so the user's own data is not read or
    // written.
    QStandardPaths::setTestModeEnabled(true);
    // A real-time session ends by copying into the current folder: keep that inside the test's own.
    previousDirectory = QDir::currentPath();
    QDir(dir.path()).mkpath("work");
    ASSERT_TRUE(QDir::setCurrent(dir.filePath("work")));
    // Ini settings for the user scope go into the temporary folder, so they never reach the real
    // settings.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("settings"));
    QDir(dir.path()).mkpath("share");
    // The saved settings start with no instrument host, and with the share, communication log and
    // debug samples under the temporary folder.
    setInstrumentHost(QString());
    setShareRoot(dir.filePath("share"));
    setCommunicationLogPath(dir.filePath("logfile.txt"));
    setDebugSampleFolder(dir.filePath("samples"));

    // Created only after the settings and the current folder are redirected, so whatever the
    // window reads while it is built comes from the test's folder.
    window = std::make_unique<MainWindow>();
    controller = window->controller;
    ASSERT_NE(controller, nullptr);
    // The host is cleared on the controller too, so a test that never calls startInstrument has no
    // host, whatever the window loaded.
    controller->host.clear();
    // The spies watch the controller the window owns, which is why TearDown destroys them before
    // the window.
    finishedSpy = std::make_unique<QSignalSpy>(controller, &ScanController::sessionFinished);
    scanningSpy = std::make_unique<QSignalSpy>(controller, &ScanController::scanningStarted);
    cameraSpy = std::make_unique<QSignalSpy>(controller, &ScanController::cameraStarted);
    // No instrument exists yet, because TearDown reset it, so requestMark starts at 0.
    mark();
}

void ControllerTest::TearDown()
{
    ScanController::askNoCamera = defaultQuestion;
    finishedSpy.reset();
    scanningSpy.reset();
    cameraSpy.reset();
    window.reset();
    if (instrument)
        instrument->stop();
    instrument.reset();
    // Puts the current folder back, so the temporary folder no longer holds the process's working
    // directory when it is removed.
    if (!previousDirectory.isEmpty())
        QDir::setCurrent(previousDirectory);
}

void ControllerTest::startInstrument(const sim::Faults& faults)
{
    // Uses the same share folder that SetUp gave the settings, so files the simulator writes are
    // where the window looks for them.
    instrument = std::make_unique<sim::InstrumentSim>(dir.filePath("share").toStdString(), faults);
    // The port that start returns becomes the controller's loopback host address.
    const unsigned short port = instrument->start(0);
    controller->host = QStringLiteral("127.0.0.1:%1").arg(port);
}

QStringList ControllerTest::allLogLines() const
{
    const QString text = window->ptedit_InfoLog->toPlainText();
    // An empty log gives no lines rather than one empty line, so counts taken by mark() start at
    // 0.
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char('\n'));
}

void ControllerTest::mark()
{
    logMark = allLogLines().size();
    requestMark = instrument ? instrument->requests().size() : 0;
}

QStringList ControllerTest::newLogLines() const
{
    // A mark beyond the end gives an empty list.
    return allLogLines().mid(logMark);
}

std::vector<std::string> ControllerTest::newRequests() const
{
    if (!instrument)
        return {};
    const std::vector<std::string> all = instrument->requests();
    // std::min covers a request list shorter than the mark. That happens when startInstrument
    // replaced the simulator after mark(), and the result is then empty instead of an invalid
    // range.
    return std::vector<std::string>(all.begin() + std::min(requestMark, all.size()), all.end());
}

void ControllerTest::beginScan()
{
    invoke(window.get(), "on_ScanBegin");
}

void ControllerTest::runScanPoll()
{
    const int finishedBefore = finishedCount();
    const int cameraBefore = cameraSpy->count();
    // The signal counts are checked before every tick, so a session that is already over takes no
    // tick at all; 2000 ticks with no change counts as a failure.
    for (int i = 0; i < maxTicks; ++i) {
        // The scan poll also ends when cameraStarted is emitted, because from that point the
        // session goes on under the camera poll.
        if (finishedCount() != finishedBefore || cameraSpy->count() != cameraBefore)
            return;
        invoke(window.get(), "timer_ScanContinue");
    }
    FAIL() << "the scan poll did not end";
}

void ControllerTest::runCameraPoll()
{
    const int finishedBefore = finishedCount();
    for (int i = 0; i < maxTicks; ++i) {
        // Only sessionFinished ends the camera poll.
        if (finishedCount() != finishedBefore)
            return;
        invoke(window.get(), "timer_CamContinue");
    }
    FAIL() << "the camera poll did not end";
}

void ControllerTest::stopScan()
{
    invoke(window.get(), "timer_ScanCancelled");
}

void ControllerTest::stopCamera()
{
    invoke(window.get(), "timer_CamCancelled");
}

void ControllerTest::answerNextQuestion(QMessageBox::StandardButton button)
{
    // Replaces the hook for every later question, not just the next one. Each question's parent
    // must be the window; its title and text are kept and it is counted.
    ScanController::askNoCamera = [this, button](QWidget* parent, const QString& title, const QString& text) {
        EXPECT_EQ(parent, window.get());
        questionTitle = title;
        questionText = text;
        ++questionsAnswered;
        return button;
    };
}

bool ControllerTest::lastFinishedValue() const
{
    // False both before any sessionFinished and when the last one carried false.
    return !finishedSpy->isEmpty() && finishedSpy->last().at(0).toBool();
}

QString ControllerTest::communicationLog() const
{
    QFile file(dir.filePath("logfile.txt"));
    // A missing log file reads as empty text.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The bytes are decoded as Latin-1.
    return QString::fromLatin1(file.readAll());
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    // Each line gets its own indented row after a newline; an empty list gives an empty string.
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

std::string joined(const QStringList& lines)
{
    // Unlike the vector overload, an empty list still gives one newline and indent.
    return ("\n  " + lines.join("\n  ")).toStdString();
}
