#pragma once

// Runs one scan session against the instrument at a time: start, busy queries, end, image capture
// and inclination. Every step is reported as a line of the main window's info log.

#include "control_session.h"

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>

#include <array>
#include <exception>
#include <functional>
#include <string>
#include <vector>

class MainWindow;
class VZConfig;

class ScanController : public QObject
{
    Q_OBJECT
public:
    // Not a QObject child; mainWindow is not owned and must outlive the controller. Sends nothing.
    explicit ScanController(MainWindow* mainWindow);
    // Closes the connection when one is open; the communication log closes with the session.
    ~ScanController() override;

    // Instrument host, optionally "host:port" (port 20002 when omitted). Set by the main window
    // from the settings; no default, and a scan without one fails.
    QString host;
    // The last 13 characters of remoteMonitorName (all of it when shorter); empty until the first
    // measurement start.
    QString localMonitorName;
    // The measurement start's result without its double quotes.
    QString remoteMonitorName;
    // Inclination in degrees; 50000 from every scan start until measured.
    float roll = 50000.0f;
    float pitch = 50000.0f;
    // Scan duration reported by the instrument, seconds, rounded up.
    int estimatedSeconds = 0;
    // The connection and the communication log, for the controller's whole life.
    instctl::control_session session;
    // Target of every log line, emitter of busy(bool), parent of the dialogs, holder of `config`.
    MainWindow* mainWindow;
    // Owned snapshot of the form's configuration while a session runs; null when idle.
    VZConfig* sessionConfig = nullptr;
    // True from a successful connection in scanStart until sessionExit.
    bool connected = false;
    // The 53 camera exposure times in seconds, ascending (index 0 is 0.0001, index 52 is 30).
    QList<float> exposureTimes;
    // Horizontal scan range in degrees as reported by the instrument when the pattern was set.
    float actualHStart = 0.0f;
    float actualHStop = 0.0f;

    // True when a measurement or the camera is busy, and after any failure of the query (which is
    // logged). wait: sends "1" with each busy request, else "0".
    bool isBusy(bool wait);
    // Images taken so far in the running capture; -1 after a failure (logged).
    int imageCounter();

    // Indices into times of the three exposures of one HDR position: the automatic exposure, seven
    // entries longer and six entries shorter, each kept inside the list. An automatic exposure
    // that is not in the list exactly is taken as its nearest entry. times must not be empty.
    static std::array<int, 3> exposureBracket(const QList<float>& times, float automatic);
    // The value text of a scan-pattern reply line: between its first " = " and the next " = " or
    // the end of the line; empty without " = ".
    static QString patternValueText(const std::string& line);
    // Whole seconds from a reported duration text, rounded up; 0 when it is not a number. Kept
    // inside +-(INT_MAX / 4) so that the progress poll can double it safely.
    static int durationSeconds(const QString& valueText);

    // Asks the user the modal Yes/No question of a missing camera (Yes the default) and returns the
    // answer; tests replace it, as a modal box needs a person or a display.
    static std::function<QMessageBox::StandardButton(
        QWidget* parent, const QString& title, const QString& text)>
        askNoCamera;

signals:
    void sessionFinished(bool);
    void scanningStarted();
    void cameraStarted(int);

public slots:
    // Sets the camera up and starts the capture of the session's image mode (1 normal, 2 HDR).
    // Mode 1 emits cameraStarted(n) and leaves the session open; mode 2 runs the whole bracket
    // series and ends the session.
    void camStart();
    // Ends the image capture (success false: stops the camera and parks) and then the session.
    void camFinalize(bool success);
    // Measures roll and pitch, on the session's connection or on one of its own; false on failure.
    bool inclMeas();
    // Snapshots the form's configuration, connects, configures the instrument and starts the
    // measurement; emits scanningStarted() on success, else ends the session as failed.
    void scanStart();
    // Ends every session: drops the snapshot, closes the log and the connection, emits
    // sessionFinished(success).
    void sessionExit(bool success);
    // Finishes the scan on the instrument (success false: stops and parks it), then starts image
    // capture or ends the session.
    void scanFinalize(bool success);

private:
    // One line of the main window's info log.
    void logMessage(const QString& text);
    // The failure lines of every guarded step: "An error has occurred: " and the text, or the
    // line for a failure without one.
    void logException(const std::exception& e);
    void logUnknownException();
    // An execute whose reply is always read (result, prompt and intermediate lines).
    std::string executeRead(
        const std::string& name, const std::string& arguments, std::vector<std::string>* lines = nullptr);

    // Reply values read as numbers: 0 when the text is not a number.
    static int intValue(const std::string& text);
    static float floatValue(const QString& text);
    // A float in the general format, at most six significant digits, no trailing zeros.
    static QString number(float value);
    // QString to the 8-bit text sent to the instrument, and back.
    static std::string toBytes(const QString& text);
    static QString fromBytes(const std::string& bytes);
    // Why a project name cannot be sent inside the quoted project argument; empty when it can.
    static QString projectNameProblem(const QString& name);
    // Splits an inclination result "roll,pitch" into roll and pitch (0 for a missing section).
    void readInclination(const std::string& result);
};
