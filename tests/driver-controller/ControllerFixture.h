#pragma once

// A real driver window and its scan controller, talking to the simulated instrument over loopback.
// Settings point into a temporary folder; the poll slots are called directly, never by timers.

#include "InstrumentSim.h"
#include "MainWindow.h"
#include "ScanController.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ControllerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the simulated instrument and points the controller at it.
    void startInstrument(const sim::Faults& faults = {});

    // Forgets the log lines and requests so far; later calls see only what follows.
    void mark();
    // Info-log lines written since mark().
    QStringList newLogLines() const;
    // Request lines the instrument received since mark().
    std::vector<std::string> newRequests() const;

    // "Begin Scan", as the window runs it.
    void beginScan();
    // Calls the scan poll's tick until the session is over or the camera poll has begun.
    void runScanPoll();
    // Calls the camera poll's tick until the session is over.
    void runCameraPoll();
    // "Stop" during the scan poll and during the camera poll.
    void stopScan();
    void stopCamera();

    // Answers the missing-camera question with button; its title and text are kept.
    void answerNextQuestion(QMessageBox::StandardButton button);

    int finishedCount() const { return finishedSpy->count(); }
    // The value of the last sessionFinished(bool).
    bool lastFinishedValue() const;

    QString communicationLog() const;

    QTemporaryDir dir;
    std::unique_ptr<sim::InstrumentSim> instrument;
    std::unique_ptr<MainWindow> window;
    ScanController* controller = nullptr;
    std::unique_ptr<QSignalSpy> finishedSpy;
    std::unique_ptr<QSignalSpy> scanningSpy;
    std::unique_ptr<QSignalSpy> cameraSpy;
    QString questionTitle;
    QString questionText;
    int questionsAnswered = 0;
    std::function<QMessageBox::StandardButton(QWidget*, const QString&, const QString&)> defaultQuestion;

private:
    QString previousDirectory;
    int logMark = 0;
    std::size_t requestMark = 0;
    QStringList allLogLines() const;
};

// Joins a list of lines for readable failure messages.
std::string joined(const std::vector<std::string>& lines);
std::string joined(const QStringList& lines);
