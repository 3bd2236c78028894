#pragma once

// A real driver window in a temporary world: settings, share folder, sample folder and the
// current directory all live in one temporary folder, restored afterwards.

#include "InstrumentSim.h"
#include "MainWindow.h"

#include <QByteArray>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Opens the window's protected slots to the tests.
class TestWindow : public MainWindow
{
public:
    using MainWindow::changeImageMode;
    using MainWindow::on_action_RetrieveProjectList_triggered;
    using MainWindow::on_bgroup_Pattern_buttonClicked;
    using MainWindow::on_combo_PresetSelect_currentIndexChanged;
    using MainWindow::on_combo_ProjectList_currentIndexChanged;
    using MainWindow::on_combo_ProjectList_editTextChanged;
    using MainWindow::on_floatingDock;
    using MainWindow::on_IsBusy;
    using MainWindow::on_pushb_CalcScanTime_clicked;
    using MainWindow::on_pushb_OpenLog_clicked;
    using MainWindow::on_ScanBegin;
    using MainWindow::on_SessionFinished;
    using MainWindow::timer_CamCancelled;
    using MainWindow::timer_CamContinue;
    using MainWindow::timer_CamFinished;
    using MainWindow::timer_CamStart;
    using MainWindow::timer_ScanCancelled;
    using MainWindow::timer_ScanContinue;
    using MainWindow::timer_ScanFinished;
    using MainWindow::timer_ScanStart;
};

class DriverTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes presets.txt into the current (temporary) directory.
    void writePresets(const QByteArray& bytes);
    // A new window, built as main() builds it (reads presets.txt from the current directory).
    TestWindow* makeWindow();
    // The application font's size for the windows made from now on; the test's end restores it.
    void setApplicationPointSize(int pointSize);
    // Every line of the info log.
    QStringList logLines() const;
    // Lines logged since the last mark().
    void mark();
    QStringList newLogLines() const;

    // Starts the simulated instrument on a free loopback port and points the controller at it.
    void startInstrument(const sim::Faults& faults = {});
    std::vector<std::string> requests() const;

    // A path inside the temporary folder.
    QString path(const QString& relative) const;
    // Creates a file (and its folders) with the given content.
    void writeFile(const QString& relative, const QByteArray& bytes) const;
    static QByteArray readAll(const QString& absolutePath);

    QTemporaryDir dir;
    QString workDir; // the current directory during the test
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<sim::InstrumentSim> instrument;

private:
    QString previousDir;
    QFont previousFont;
    int logMark = 0;
};

std::string joined(const QStringList& lines);
