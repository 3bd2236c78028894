/*
 * Builds the driver's window and ties its widgets both to the VZConfig they edit and to the
 * ScanController that talks to the instrument. Widget change signals write straight into the
 * configuration, and updateFromConfig pushes the configuration back into the widgets, so a value
 * set elsewhere, such as from the command line, shows on screen. A scan runs from on_ScanBegin
 * through the controller, whose signals start a half-second scan poll and, for normal images, a
 * one-second camera poll. Both polls share one timer, one progress bar and one Stop button, and
 * each finishing step disconnects them before handing control back to the controller.
 */
#include "MainWindow.h"

#include "ButtonWidth.h"
#include "MyPlainTextEdit.h"
#include "ScanController.h"
#include "Settings.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegExp>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>

// Replaceable hook that opens the communication log; by default it hands the URL to the desktop,
// and on_pushb_OpenLog_clicked calls it only while it is set.
std::function<bool(const QUrl&)> MainWindow::openUrl
    = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

namespace {

// Text of the preset-combo entry that stands for the pattern given to setImportPattern; the preset
// slot compares the current text with it to choose importedPattern over presets.
const char* const importedPatternName = "Imported Pattern";

QDoubleSpinBox* makeAngleBox(double min, double max, double step, int decimals)
{
    auto* box = new QDoubleSpinBox;
    // Decimals first: the range is rounded to the decimals in force.
    box->setDecimals(decimals);
    box->setRange(min, max);
    box->setSingleStep(step);
    return box;
}

QLabel* makeLabel(const QString& text, Qt::Alignment alignment)
{
    auto* label = new QLabel(text);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

} // namespace

// Order matters here: the configuration must exist before createWidgets connects widgets to its
// slots, and the controller before the Inclination button connects to inclMeas.
MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    config = new VZConfig;
    controller = new ScanController(this);
    controller->host = instrumentHost();

    connect(controller, &ScanController::scanningStarted, this, &MainWindow::timer_ScanStart);
    connect(controller, &ScanController::cameraStarted, this, &MainWindow::timer_CamStart);
    connect(controller, &ScanController::sessionFinished, this, &MainWindow::on_SessionFinished);

    setWindowTitle(QStringLiteral("Halvek"));
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);

    widget_Central = new QWidget(this);
    setCentralWidget(widget_Central);

    // The preset combo is filled from presetNames, so the presets come first.
    loadPresets();
    createWidgets();

    // A direct connection runs on_IsBusy at once on emit, so the form is disabled and the wait
    // cursor shown before a blocking instrument call starts.
    connect(this, &MainWindow::busy, this, &MainWindow::on_IsBusy, Qt::DirectConnection);

    // Fill the widgets from the configuration, then apply the checked radio button (Use preset at
    // start), which disables the angle boxes and loads the selected preset into the configuration.
    updateFromConfig();
    on_bgroup_Pattern_buttonClicked(bgroup_Pattern->checkedButton());

    // Fetch starts as the default button, so Enter retrieves the project list until a session
    // moves the default to Open Logfile.
    pushb_Fetch->setFocus(Qt::OtherFocusReason);
    pushb_Fetch->setDefault(true);
}

MainWindow::~MainWindow()
{
    // The controller may still close its connection; it goes before the configuration it reads.
    delete controller;
    controller = nullptr;
    delete config;
    config = nullptr;
}

// Lines logged before createWidgets has made the info log wait in pendingLog; createWidgets
// appends them, in order, as soon as the log exists.
void MainWindow::logMessage(const QString& text)
{
    if (!ptedit_InfoLog) {
        pendingLog.append(text);
        return;
    }
    ptedit_InfoLog->appendPlainText(text);
    // Instrument calls block the event loop: show the line now, not when the slot returns.
    ptedit_InfoLog->viewport()->repaint();
}

// String-based SIGNAL/SLOT connections are checked only at run time, so a misspelt signature here
// fails with a runtime warning and the connection is simply missing.
void MainWindow::createWidgets()
{
    action_ScanBegin = new QAction(this);
    // pushb_Start re-emits this action's triggered signal, so a click on Begin Scan ends in
    // on_ScanBegin.
    connect(action_ScanBegin, SIGNAL(triggered()), this, SLOT(on_ScanBegin())); // 1

    const QStringList storageEntries = { QStringLiteral("USB/Internal (auto)"), QStringLiteral("Internal"),
        QStringLiteral("None (for testing only)") };
    const QStringList programEntries = { QStringLiteral("High Speed"), QStringLiteral("Long Range") };

    layout_Main = new QVBoxLayout;
    layout_Form = new QFormLayout;
    layout_Project = new QHBoxLayout;

    // Project row.
    combo_ProjectList = new QComboBox;
    combo_ProjectList->setEditable(true);
    // Choosing a list entry marks the project as existing and typing a name marks it new; both
    // slots set the project name in the configuration.
    connect(combo_ProjectList, SIGNAL(currentIndexChanged(QString)), this,
        SLOT(on_combo_ProjectList_currentIndexChanged(QString))); // 2
    connect(combo_ProjectList, SIGNAL(editTextChanged(QString)), this,
        SLOT(on_combo_ProjectList_editTextChanged(QString))); // 3
    pushb_Fetch = new QPushButton(tr("Fetch"));
    // 40 pixels is kept unless the caption needs more in the current font.
    setFixedWidthForText(pushb_Fetch, 40);
    pushb_Fetch->setToolTip(
        tr("Retrieve the project list from the scanner.\nA connection to the scanner is required."));
    connect(pushb_Fetch, SIGNAL(clicked()), this, SLOT(on_action_RetrieveProjectList_triggered())); // 4
    checkb_Debug = new QCheckBox(tr("&Debug"));
    checkb_Debug->setChecked(false);
    // A Maximum policy keeps the checkbox at its size hint, leaving the spare row width to the
    // project combo.
    checkb_Debug->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    layout_Project->addWidget(combo_ProjectList);
    layout_Project->addWidget(pushb_Fetch);
    layout_Project->addWidget(checkb_Debug);
    layout_Form->addRow(tr("Project:"), layout_Project);

    // Scan settings: each combo is filled before it is connected, so filling sets nothing.
    combo_StorageMedia = new QComboBox;
    combo_StorageMedia->addItems(storageEntries);
    // The slot gets the combo index itself, so the order of storageEntries is the value the
    // configuration stores, and updateFromConfig selects by that same index.
    connect(combo_StorageMedia, SIGNAL(currentIndexChanged(int)), config, SLOT(setStorageMedia(int))); // 5
    layout_Form->addRow(tr("Storage Media:"), combo_StorageMedia);
    combo_MeasProgram = new QComboBox;
    combo_MeasProgram->addItems(programEntries);
    connect(
        combo_MeasProgram, SIGNAL(currentIndexChanged(int)), config, SLOT(setMeasurementProgram(int))); // 6
    layout_Form->addRow(tr("Measurement Program:"), combo_MeasProgram);

    // Atmospheric row. Ranges are set before connecting: the clipping of the initial 0 must not
    // reach the configuration.
    layout_Atmos = new QHBoxLayout;
    label_Temp = new QLabel(tr("Temp:"));
    label_Temp->setToolTip(tr("Current temperature."));
    spinb_Temp = new QSpinBox;
    spinb_Temp->setRange(-50, 100);
    spinb_Temp->setSuffix(QString(QChar(0x00B0)) + QLatin1Char('C'));
    spinb_Temp->setToolTip(tr("Current temperature."));
    connect(spinb_Temp, SIGNAL(valueChanged(int)), config, SLOT(setTemperature(int))); // 7
    label_Pressure = new QLabel(tr("Pr:"));
    label_Pressure->setToolTip(tr("Current atmospheric pressure\n(at sea level)."));
    spinb_Pressure = new QSpinBox;
    spinb_Pressure->setRange(600, 1200);
    spinb_Pressure->setSuffix(QStringLiteral("mbar"));
    spinb_Pressure->setToolTip(tr("Current atmospheric pressure\n(at sea level)."));
    connect(spinb_Pressure, SIGNAL(valueChanged(int)), config, SLOT(setPressure(int))); // 8
    label_Humidity = new QLabel(tr("RH:"));
    label_Humidity->setToolTip(tr("Current relative humidity."));
    spinb_Humidity = new QSpinBox;
    spinb_Humidity->setRange(0, 100);
    spinb_Humidity->setSuffix(QStringLiteral("%"));
    spinb_Humidity->setToolTip(tr("Current relative humidity."));
    connect(spinb_Humidity, SIGNAL(valueChanged(int)), config, SLOT(setHumidity(int))); // 9
    layout_Atmos->addWidget(label_Temp);
    layout_Atmos->addWidget(spinb_Temp);
    layout_Atmos->addWidget(label_Pressure);
    layout_Atmos->addWidget(spinb_Pressure);
    layout_Atmos->addWidget(label_Humidity);
    layout_Atmos->addWidget(spinb_Humidity);
    layout_Form->addRow(tr("Atmospheric Conditions:"), layout_Atmos);
    layout_Main->addLayout(layout_Form, 0);

    // Scan-pattern group.
    groupb_Pattern = new QGroupBox(QStringLiteral("Scan Pattern settings."));
    layout_Pattern = new QFormLayout;
    // In the exclusive group exactly one radio button stays checked; buttonClicked hands the
    // clicked one to on_bgroup_Pattern_buttonClicked.
    bgroup_Pattern = new QButtonGroup(this);
    bgroup_Pattern->setExclusive(true);
    radiob_UsePreset = new QRadioButton(tr("Use preset."));
    radiob_UsePreset->setChecked(true);
    radiob_ManualEntry = new QRadioButton(tr("Manually enter."));
    bgroup_Pattern->addButton(radiob_UsePreset);
    bgroup_Pattern->addButton(radiob_ManualEntry);
    connect(bgroup_Pattern, SIGNAL(buttonClicked(QAbstractButton*)), this,
        SLOT(on_bgroup_Pattern_buttonClicked(QAbstractButton*))); // 10
    combo_PresetSelect = new QComboBox;
    // Filled before it is connected, so filling applies no preset; the constructor applies the
    // first one through on_bgroup_Pattern_buttonClicked.
    combo_PresetSelect->addItems(presetNames);
    connect(combo_PresetSelect, SIGNAL(currentIndexChanged(int)), this,
        SLOT(on_combo_PresetSelect_currentIndexChanged(int))); // 11
    layout_Pattern->addRow(radiob_UsePreset, combo_PresetSelect);
    layout_Pattern->addRow(radiob_ManualEntry);

    layout_PatternGrid = new QGridLayout;
    label_Vertical = makeLabel(QStringLiteral("Vertical"), Qt::AlignRight);
    label_VFrom = makeLabel(QStringLiteral("From:"), Qt::AlignHCenter);
    dspinb_VStart = makeAngleBox(30, 130, 5, 3);
    connect(dspinb_VStart, SIGNAL(valueChanged(double)), config, SLOT(setVStart(double))); // 12
    label_VTo = makeLabel(QStringLiteral("To:"), Qt::AlignHCenter);
    dspinb_VStop = makeAngleBox(30, 130, 5, 3);
    connect(dspinb_VStop, SIGNAL(valueChanged(double)), config, SLOT(setVStop(double))); // 13
    label_VRes = makeLabel(QStringLiteral("Res:"), Qt::AlignHCenter);
    // Five decimals hold the maximum 0.09875 exactly; with three it would be rounded to 0.099.
    dspinb_VIncr = makeAngleBox(0.001, 0.09875, 0.001, 5);
    connect(dspinb_VIncr, SIGNAL(valueChanged(double)), config, SLOT(setVIncr(double))); // 14
    layout_PatternGrid->addWidget(label_Vertical, 0, 0);
    layout_PatternGrid->addWidget(label_VFrom, 0, 1);
    layout_PatternGrid->addWidget(dspinb_VStart, 0, 2);
    layout_PatternGrid->addWidget(label_VTo, 0, 3);
    layout_PatternGrid->addWidget(dspinb_VStop, 0, 4);
    layout_PatternGrid->addWidget(label_VRes, 0, 5);
    layout_PatternGrid->addWidget(dspinb_VIncr, 0, 6);
    label_Horizontal = makeLabel(QStringLiteral("Horizontal"), Qt::AlignRight);
    label_HFrom = makeLabel(QStringLiteral("From:"), Qt::AlignHCenter);
    dspinb_HStart = makeAngleBox(0, 360, 5, 3);
    connect(dspinb_HStart, SIGNAL(valueChanged(double)), config, SLOT(setHStart(double))); // 15
    label_HTo = makeLabel(QStringLiteral("To:"), Qt::AlignHCenter);
    // HStop reaches 720 while HStart ends at 360, so a stop angle beyond one full turn can be
    // entered.
    dspinb_HStop = makeAngleBox(0, 720, 5, 3);
    connect(dspinb_HStop, SIGNAL(valueChanged(double)), config, SLOT(setHStop(double))); // 16
    label_HRes = makeLabel(QStringLiteral("Res:"), Qt::AlignHCenter);
    dspinb_HIncr = makeAngleBox(0.001, 0.499, 0.001, 5);
    connect(dspinb_HIncr, SIGNAL(valueChanged(double)), config, SLOT(setHIncr(double))); // 17
    layout_PatternGrid->addWidget(label_Horizontal, 1, 0);
    layout_PatternGrid->addWidget(label_HFrom, 1, 1);
    layout_PatternGrid->addWidget(dspinb_HStart, 1, 2);
    layout_PatternGrid->addWidget(label_HTo, 1, 3);
    layout_PatternGrid->addWidget(dspinb_HStop, 1, 4);
    layout_PatternGrid->addWidget(label_HRes, 1, 5);
    layout_PatternGrid->addWidget(dspinb_HIncr, 1, 6);
    layout_PatternGrid->setColumnMinimumWidth(0, 70);
    layout_Pattern->addRow(layout_PatternGrid);
    groupb_Pattern->setLayout(layout_Pattern);
    layout_Main->addWidget(groupb_Pattern, 0);

    // Options.
    layout_Options = new QHBoxLayout;
    checkb_CaptureImages = new QCheckBox(tr("Capture Images"));
    checkb_CaptureImages->setChecked(false);
    checkb_CaptureImages->setToolTip(
        tr("Checking this will force image capture after scanning.\nThis lengthens "
           "scan time required significantly."));
    checkb_HDRImages = new QCheckBox(tr("HDR Images"));
    checkb_HDRImages->setChecked(false);
    checkb_HDRImages->setToolTip(tr("Checking this will record HDR images instead of normal images.\nThis "
                                    "takes long than normal images."));
    checkb_RealTime = new QCheckBox(tr("Real-Time Mode"));
    checkb_RealTime->setChecked(false);
    checkb_RealTime->setToolTip(
        tr("Checking this will download the monitor RXP file\nand output an informational "
           "text file to be parsed\nfor pseudo-realtime analysis."));
    // clicked fires only on user clicks, not on the setChecked calls in updateFromConfig, so
    // refreshing these boxes never writes the image mode or real-time flag back.
    connect(checkb_CaptureImages, SIGNAL(clicked()), this, SLOT(changeImageMode())); // 18
    connect(checkb_HDRImages, SIGNAL(clicked()), this, SLOT(changeImageMode())); // 19
    // Unchecking Capture Images disables HDR but leaves its check mark, which changeImageMode
    // ignores while capture is off.
    connect(checkb_CaptureImages, SIGNAL(clicked(bool)), checkb_HDRImages, SLOT(setEnabled(bool))); // 20
    connect(checkb_RealTime, SIGNAL(clicked(bool)), config, SLOT(setIsRealTime(bool))); // 21
    layout_Options->addWidget(checkb_CaptureImages);
    layout_Options->addWidget(checkb_HDRImages);
    layout_Options->addWidget(checkb_RealTime);
    layout_Main->addLayout(layout_Options, 0);

    // Command buttons.
    layout_Buttons = new QHBoxLayout;
    pushb_Start = new QPushButton(tr("Begin Scan"));
    setFixedWidthForText(pushb_Start, 80);
    pushb_Start->setToolTip(tr("Saves the current configuration and sends\nit to the scanner to begin a new "
                               "scan.\nA connection to the scanner is required."));
    connect(pushb_Start, SIGNAL(clicked()), this, SLOT(on_pushb_Start_clicked())); // 22
    connect(pushb_Start, SIGNAL(clicked()), action_ScanBegin, SIGNAL(triggered())); // 23
    pushb_CalcScanTime = new QPushButton(tr("Calc Duration"));
    setFixedWidthForText(pushb_CalcScanTime, 80);
    pushb_CalcScanTime->setToolTip(tr("Estimates the scan duration in seconds."));
    connect(pushb_CalcScanTime, SIGNAL(clicked()), this, SLOT(on_pushb_CalcScanTime_clicked())); // 24
    pushb_Inclination = new QPushButton(tr("Inclination"));
    setFixedWidthForText(pushb_Inclination, 80);
    pushb_Inclination->setToolTip(tr("Measures inclination data (roll and pitch)\nusing the continuous "
                                     "method.\nA connection to the scanner is required."));
    // The bool that inclMeas returns is dropped by this connection; the measurement reports only
    // through the info log.
    connect(pushb_Inclination, SIGNAL(clicked()), controller, SLOT(inclMeas())); // 25
    pushb_OpenLog = new QPushButton(tr("Open Logfile"));
    setFixedWidthForText(pushb_OpenLog, 80);
    pushb_OpenLog->setToolTip(
        tr("Opens the communication log with the scanner,\nprimarily for troubleshooting."));
    connect(pushb_OpenLog, SIGNAL(clicked()), this, SLOT(on_pushb_OpenLog_clicked())); // 26
    layout_Buttons->addWidget(pushb_Start);
    layout_Buttons->addWidget(pushb_CalcScanTime);
    layout_Buttons->addWidget(pushb_Inclination);
    layout_Buttons->addWidget(pushb_OpenLog);
    layout_Main->addLayout(layout_Buttons, 0);

    widget_Central->setLayout(layout_Main);

    // Info-log dock.
    dock_InfoLog = new QDockWidget(this);
    dock_InfoLog->setAllowedAreas(Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
    // Floatable is the only feature, so the dock has no close button and can be neither closed nor
    // moved to another area.
    dock_InfoLog->setFeatures(QDockWidget::DockWidgetFloatable);
    // Sets the docked title before the dock is shown.
    on_floatingDock(false);
    // From here on logMessage writes to the log directly; the lines held so far are flushed below.
    ptedit_InfoLog = new MyPlainTextEdit(dock_InfoLog);
    ptedit_InfoLog->setMinimumSize(200, 160);
    dock_InfoLog->setWidget(ptedit_InfoLog);
    connect(dock_InfoLog, SIGNAL(topLevelChanged(bool)), this, SLOT(on_floatingDock(bool))); // 27
    addDockWidget(Qt::BottomDockWidgetArea, dock_InfoLog);
    for (const QString& line : qAsConst(pendingLog))
        ptedit_InfoLog->appendPlainText(line);
    pendingLog.clear();

    // Status bar; the bar and the Stop button join it with the first scan poll. Until then they are
    // hidden children of the window, so that they are owned but never drawn over the form.
    statusBar();
    progb_Scan = new QProgressBar(this);
    // A placeholder range; timer_ScanStart and timer_CamStart set the real maximum for each phase.
    progb_Scan->setRange(0, 500);
    progb_Scan->setValue(0);
    progb_Scan->setToolTip(tr("Current scan progress."));
    progb_Scan->hide();
    pushb_Stop = new QPushButton(QStringLiteral("Stop"), this);
    setFixedWidthForText(pushb_Stop, 40);
    pushb_Stop->setToolTip(tr("Aborts the current scan\nand finishes downloading\nany queued data."));
    pushb_Stop->hide();

    // One timer serves both polls; each phase connects its own timeout slot and its finishing step
    // disconnects it.
    pollTimer = new QTimer(this);
}

// Setting a combo or box emits its change signal, which writes the possibly clipped value back
// into the configuration. HDR is enabled only in mode 2, so in mode 1 it stays greyed until
// Capture Images is clicked.
void MainWindow::updateFromConfig()
{
    combo_StorageMedia->setCurrentIndex(config->storageMedia());
    combo_MeasProgram->setCurrentIndex(config->measurementProgram());
    spinb_Temp->setValue(config->temperature());
    spinb_Pressure->setValue(config->pressure());
    spinb_Humidity->setValue(config->humidity());
    // A box clips a value outside its range, and its change signal hands the clipped value back.
    dspinb_VStart->setValue(double(config->vStart()));
    dspinb_VStop->setValue(double(config->vStop()));
    dspinb_VIncr->setValue(double(config->vIncr()));
    dspinb_HStart->setValue(double(config->hStart()));
    dspinb_HStop->setValue(double(config->hStop()));
    dspinb_HIncr->setValue(double(config->hIncr()));
    checkb_CaptureImages->setChecked(config->imageMode() != 0);
    checkb_HDRImages->setChecked(config->imageMode() == 2);
    checkb_HDRImages->setEnabled(config->imageMode() == 2);
    checkb_RealTime->setChecked(config->isRealTime());
}

// Selecting the new entry runs the project slot, which turns "Scan01 (imported)" into "Scan01" and
// marks the project as existing; parseArguments marks it new again afterwards.
void MainWindow::addImportedProject(const QString& name)
{
    projectNames.append(name);
    combo_ProjectList->addItem(name);
    combo_ProjectList->setCurrentIndex(combo_ProjectList->count() - 1);
    updateFromConfig();
}

void MainWindow::setRunMode(int m)
{
    runMode = m;
}

// Only the six angles and the name are set; any other field of importedPattern keeps what it held.
// Each call appends another entry of the same name, and selecting it runs the preset slot, which
// loads importedPattern into the configuration.
void MainWindow::setImportPattern(vzpat p)
{
    importedPattern.vStart = p.vStart;
    importedPattern.vStop = p.vStop;
    importedPattern.vIncr = p.vIncr;
    importedPattern.hStart = p.hStart;
    importedPattern.hStop = p.hStop;
    importedPattern.hIncr = p.hIncr;
    importedPattern.name = QLatin1String(importedPatternName);

    combo_PresetSelect->addItem(QLatin1String(importedPatternName));
    combo_PresetSelect->setCurrentIndex(combo_PresetSelect->count() - 1);
    updateFromConfig();
}

// Capture unchecked gives 0 whatever HDR shows, capture alone gives 1, and capture with HDR gives
// 2.
void MainWindow::changeImageMode()
{
    int mode = 0;
    if (checkb_CaptureImages->isChecked())
        mode = checkb_HDRImages->isChecked() ? 2 : 1;
    config->setImageMode(mode);
}

// Override cursors stack in Qt, so every busy(true) needs its busy(false) or the wait cursor
// stays.
void MainWindow::on_IsBusy(bool busy)
{
    if (busy) {
        widget_Central->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        widget_Central->setEnabled(true);
        QApplication::restoreOverrideCursor();
    }
}

// adjustSize shrinks the main window once the dock has left it.
void MainWindow::on_floatingDock(bool isFloating)
{
    if (isFloating) {
        adjustSize();
        dock_InfoLog->setWindowTitle(tr("Info Log (doubleclick here to re-dock)"));
    } else {
        dock_InfoLog->setWindowTitle(tr("Info Log"));
    }
}

// scanStart runs between busy(true) and busy(false); a poll it starts ticks only after control
// returns to the event loop. Start stays disabled until on_SessionFinished.
void MainWindow::on_ScanBegin()
{
    emit busy(true);
    pushb_Start->setDefault(false);
    pushb_Start->setEnabled(false);
    controller->scanStart();
    emit busy(false);
}

// Real-time data is downloaded only after a session that succeeded; focus and the default button
// move to Open Logfile either way.
void MainWindow::on_SessionFinished(bool success)
{
    if (success && config->isRealTime())
        downloadRealTimeData();
    pushb_Start->setEnabled(true);
    pushb_OpenLog->setFocus(Qt::OtherFocusReason);
    pushb_OpenLog->setDefault(true);
}

void MainWindow::on_pushb_CalcScanTime_clicked()
{
    const float estimate = config->estimateScanTime(combo_MeasProgram->currentIndex());
    // Truncate toward zero; the clamped angles keep the estimate far inside int, but never cast
    // a value that int cannot hold.
    int seconds = 0;
    // A NaN or infinite estimate logs 0 seconds; 12.9 logs 12.
    if (std::isfinite(estimate))
        seconds = static_cast<int>(std::max(std::min(double(estimate), double(INT_MAX)), double(INT_MIN)));
    logMessage(tr("Scan will take approximately %1 seconds.").arg(seconds));
}

void MainWindow::on_pushb_OpenLog_clicked()
{
    // The result is not checked: there is nothing the driver could do about it.
    if (openUrl)
        openUrl(communicationLogUrl());
}

void MainWindow::on_pushb_Start_clicked() { }

void MainWindow::on_combo_ProjectList_currentIndexChanged(QString t)
{
    // An entry of the list is an existing project: drop its source mark, e.g. "Scan01 (usb)".
    const QRegExp mark(QStringLiteral(" \\(.{0,256}$"), Qt::CaseSensitive, QRegExp::RegExp);
    // The earliest " (" with at most 256 characters after it starts the mark, so "A (b) (c)"
    // becomes "A".
    const int at = mark.indexIn(t);
    if (at >= 0)
        t.remove(at, mark.matchedLength());
    config->setProjectName(t);
    if (config->isNewProject())
        config->setIsNewProject(false);
}

void MainWindow::on_combo_ProjectList_editTextChanged(QString t)
{
    // A typed name is a project to be created.
    config->setProjectName(t);
    if (!config->isNewProject())
        config->setIsNewProject(true);
}

void MainWindow::on_combo_PresetSelect_currentIndexChanged(int i)
{
    // The imported entry is matched by text because it sits after the presets; every imported
    // entry loads the same latest importedPattern, and an index outside presets, such as -1 from
    // an empty combo, leaves the configuration unchanged.
    if (combo_PresetSelect->currentText() == QLatin1String(importedPatternName))
        config->setPatternPreset(importedPattern);
    else if (i >= 0 && i < int(presets.size()))
        config->setPatternPreset(presets[size_t(i)]);
    updateFromConfig();
}

void MainWindow::on_bgroup_Pattern_buttonClicked(QAbstractButton* b)
{
    const QList<QDoubleSpinBox*> boxes
        = { dspinb_VStart, dspinb_VStop, dspinb_VIncr, dspinb_HStart, dspinb_HStop, dspinb_HIncr };
    // Use preset re-applies the selected preset through the preset slot and refreshes the boxes; a
    // null or any other button changes nothing.
    if (b && b == radiob_UsePreset) {
        for (QDoubleSpinBox* box : boxes)
            box->setEnabled(false);
        combo_PresetSelect->setEnabled(true);
        on_combo_PresetSelect_currentIndexChanged(combo_PresetSelect->currentIndex());
        updateFromConfig();
    } else if (b && b == radiob_ManualEntry) {
        for (QDoubleSpinBox* box : boxes)
            box->setEnabled(true);
        combo_PresetSelect->setEnabled(false);
    }
}

// ---- Progress polls: one timer, a bar and a Stop button in the status bar -------------------------

void MainWindow::timer_ScanStart()
{
    // Two steps per second of the estimate, plus a margin of about four seconds. A negative
    // estimate counts as none, and the sum is kept inside int.
    const qint64 seconds = std::max(controller->estimatedSeconds, 0);
    // An estimate of 100 s gives a maximum of 209 ticks, about 104.5 s at 500 ms a tick.
    const int maximum = int(std::min<qint64>(2 * seconds + 9, INT_MAX));
    progb_Scan->setValue(progb_Scan->minimum());
    progb_Scan->setMaximum(maximum);
    progb_Scan->setFormat(QStringLiteral("%p%"));

    // addPermanentWidget reparents both widgets to the status bar, so they are added only on the
    // first scan and reused by later ones.
    if (progb_Scan->parentWidget() != statusBar()) {
        statusBar()->addPermanentWidget(progb_Scan, 0);
        statusBar()->addPermanentWidget(pushb_Stop, 0);
    }
    statusBar()->showMessage(QStringLiteral("Scanning in progress..."));
    progb_Scan->show();
    pushb_Stop->show();
    progb_Scan->setEnabled(true);
    pushb_Stop->setEnabled(true);

    // Connected per scan and removed in timer_ScanFinished, so repeated scans never stack slots on
    // the timer or the button.
    connect(pollTimer, &QTimer::timeout, this, &MainWindow::timer_ScanContinue);
    connect(pushb_Stop, &QPushButton::clicked, this, &MainWindow::timer_ScanCancelled);
    pollTimer->start(500);
}

void MainWindow::timer_ScanContinue()
{
    // With a maximum of 209, ticks fill the bar up to 208; the bar then holds there while each
    // tick asks the instrument.
    const int next = progb_Scan->value() + 1;
    if (next != progb_Scan->maximum()) {
        progb_Scan->setValue(next);
        return;
    }
    // The estimate has run out: from now on every tick asks the instrument.
    if (controller->isBusy(false))
        return;
    progb_Scan->setValue(progb_Scan->maximum());
    // localMonitorName is the controller's name for the scan's monitor file.
    logMessage(QStringLiteral("Scan complete: %1").arg(controller->localMonitorName));
    timer_ScanFinished(true);
}

void MainWindow::timer_ScanCancelled()
{
    logMessage(tr("Scan aborted by user!"));
    timer_ScanFinished(false);
}

void MainWindow::timer_ScanFinished(bool success)
{
    pollTimer->stop();
    // Null receiver and slot remove every connection of the signal, so the camera phase starts
    // from none.
    disconnect(pollTimer, &QTimer::timeout, nullptr, nullptr);
    disconnect(pushb_Stop, &QPushButton::clicked, nullptr, nullptr);
    progb_Scan->setEnabled(false);
    pushb_Stop->setEnabled(false);
    statusBar()->showMessage(QStringLiteral("Scanning completed."));
    // With normal images to take this starts the camera poll before it returns.
    controller->scanFinalize(success);
}

void MainWindow::timer_CamStart(int numPhotos)
{
    // The bar shows the image in progress, starting at 1, and the format reads e.g. "1 of 12".
    progb_Scan->setValue(1);
    // A negative count from the instrument would drag the bar's minimum below 0, and the next
    // scan poll would start from there.
    progb_Scan->setMaximum(std::max(numPhotos, 0));
    // Without images to take the bar is full at once, so the first tick asks whether the camera
    // is done instead of waiting for an image that never comes.
    if (numPhotos < 1)
        progb_Scan->setValue(progb_Scan->maximum());
    progb_Scan->setFormat(QStringLiteral("%v of %m"));
    statusBar()->showMessage(QStringLiteral("Image capture in progress..."));
    progb_Scan->setEnabled(true);
    pushb_Stop->setEnabled(true);

    connect(pollTimer, &QTimer::timeout, this, &MainWindow::timer_CamContinue);
    connect(pushb_Stop, &QPushButton::clicked, this, &MainWindow::timer_CamCancelled);
    // The camera is polled once a second through imageCounter.
    pollTimer->start(1000);
}

void MainWindow::timer_CamContinue()
{
    // imageCounter returns -1 on failure, which never reaches the bar's value and so leaves the
    // bar where it is. With 12 images, a counter of 3 shows 4, and a counter of 20 shows 12.
    const int counter = controller->imageCounter();
    if (progb_Scan->value() == progb_Scan->maximum()) {
        if (controller->isBusy(false))
            return;
        logMessage(tr("Image capture complete!"));
        timer_CamFinished(true);
        return;
    }
    // The bar shows the image in progress. A counter that jumped past the last image fills the
    // bar, so the poll still ends when the camera is done.
    if (counter >= progb_Scan->value())
        progb_Scan->setValue(int(std::min<qint64>(qint64(counter) + 1, progb_Scan->maximum())));
}

void MainWindow::timer_CamCancelled()
{
    logMessage(tr("Image capture aborted by user!"));
    timer_CamFinished(false);
}

void MainWindow::timer_CamFinished(bool success)
{
    pollTimer->stop();
    disconnect(pollTimer, &QTimer::timeout, nullptr, nullptr);
    disconnect(pushb_Stop, &QPushButton::clicked, nullptr, nullptr);
    progb_Scan->setEnabled(false);
    pushb_Stop->setEnabled(false);
    // On failure camFinalize stops the camera and parks the scanner before the session ends.
    controller->camFinalize(success);
}
