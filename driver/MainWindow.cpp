#include "MainWindow.h"

#include <QDesktopServices>

std::function<bool(const QUrl&)> MainWindow::openUrl
    = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    config = new VZConfig;
}
MainWindow::~MainWindow()
{
    delete config;
}
void MainWindow::logMessage(const QString&) { }
void MainWindow::updateFromConfig() { }
void MainWindow::addImportedProject(const QString&) { }
void MainWindow::loadPresets() { }
void MainWindow::createWidgets() { }
void MainWindow::downloadRealTimeData() { }
void MainWindow::setRunMode(int m)
{
    runMode = m;
}
void MainWindow::setImportPattern(vzpat) { }
void MainWindow::changeImageMode() { }
void MainWindow::on_IsBusy(bool) { }
void MainWindow::on_floatingDock(bool) { }
void MainWindow::on_ScanBegin() { }
void MainWindow::on_SessionFinished(bool) { }
void MainWindow::on_action_RetrieveProjectList_triggered() { }
void MainWindow::on_pushb_CalcScanTime_clicked() { }
void MainWindow::on_pushb_OpenLog_clicked() { }
void MainWindow::on_pushb_Start_clicked() { }
void MainWindow::on_combo_ProjectList_currentIndexChanged(QString) { }
void MainWindow::on_combo_ProjectList_editTextChanged(QString) { }
void MainWindow::on_combo_PresetSelect_currentIndexChanged(int) { }
void MainWindow::on_bgroup_Pattern_buttonClicked(QAbstractButton*) { }
void MainWindow::timer_ScanStart() { }
void MainWindow::timer_ScanContinue() { }
void MainWindow::timer_ScanCancelled() { }
void MainWindow::timer_ScanFinished(bool) { }
void MainWindow::timer_CamStart(int) { }
void MainWindow::timer_CamContinue() { }
void MainWindow::timer_CamCancelled() { }
void MainWindow::timer_CamFinished(bool) { }
