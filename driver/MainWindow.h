#pragma once

#include <QMainWindow>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <vector>

#include "VZConfig.h"

class QAbstractButton;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDockWidget;
class QDoubleSpinBox;
class QFormLayout;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;
class QVBoxLayout;
class MyPlainTextEdit;
class ScanController;

// The driver's only window: owns the scan configuration, the scan controller, the presets, the
// form and the info log, and runs the progress polls, the project-list retrieval and the
// real-time download.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Appends text as one paragraph to the info log and repaints it at once.
    void logMessage(const QString& text);
    // Copies the configuration into the form.
    void updateFromConfig();
    // Adds name (already carrying its " (imported)" mark) to the project list and selects it.
    void addImportedProject(const QString& name);
    // Reads "presets.txt" from the current directory into presetNames and presets.
    void loadPresets();
    // Builds every widget of the form and makes its connections.
    void createWidgets();
    // Copies the monitor file of the last scan into the current directory and writes rt_info.txt.
    void downloadRealTimeData();

    // Hands a URL to the desktop; tests replace it (there is no desktop handler on a test machine).
    static std::function<bool(const QUrl&)> openUrl;

signals:
    void busy(bool);

public slots:
    void setRunMode(int m);
    void setImportPattern(vzpat p);

protected slots:
    void changeImageMode();
    void on_IsBusy(bool busy);
    void on_floatingDock(bool isFloating);
    void on_ScanBegin();
    void on_SessionFinished(bool success);
    void on_action_RetrieveProjectList_triggered();
    void on_pushb_CalcScanTime_clicked();
    void on_pushb_OpenLog_clicked();
    void on_pushb_Start_clicked();
    void on_combo_ProjectList_currentIndexChanged(QString t);
    void on_combo_ProjectList_editTextChanged(QString t);
    void on_combo_PresetSelect_currentIndexChanged(int i);
    void on_bgroup_Pattern_buttonClicked(QAbstractButton* b);
    void timer_ScanStart();
    void timer_ScanContinue();
    void timer_ScanCancelled();
    void timer_ScanFinished(bool success);
    void timer_CamStart(int numPhotos);
    void timer_CamContinue();
    void timer_CamCancelled();
    void timer_CamFinished(bool success);

public:
    // Members are public so that the controller, the command line and the tests reach them.
    QAction* action_ScanBegin = nullptr; // child of the window; "Begin Scan" forwards to it
    QStringList presetNames; // preset names in file order; rows of combo_PresetSelect
    QWidget* widget_Central = nullptr; // carries the whole form; disabled while busy
    QVBoxLayout* layout_Main = nullptr;
    QFormLayout* layout_Form = nullptr;
    QHBoxLayout* layout_Project = nullptr;
    QComboBox* combo_ProjectList = nullptr;
    QPushButton* pushb_Fetch = nullptr;
    QCheckBox* checkb_Debug = nullptr;
    QComboBox* combo_StorageMedia = nullptr;
    QComboBox* combo_MeasProgram = nullptr;
    QHBoxLayout* layout_Atmos = nullptr;
    QLabel* label_Temp = nullptr;
    QSpinBox* spinb_Temp = nullptr;
    QLabel* label_Pressure = nullptr;
    QSpinBox* spinb_Pressure = nullptr;
    QLabel* label_Humidity = nullptr;
    QSpinBox* spinb_Humidity = nullptr;
    QFormLayout* layout_Pattern = nullptr;
    QGroupBox* groupb_Pattern = nullptr;
    QButtonGroup* bgroup_Pattern = nullptr;
    QRadioButton* radiob_UsePreset = nullptr;
    QComboBox* combo_PresetSelect = nullptr;
    QRadioButton* radiob_ManualEntry = nullptr;
    QGridLayout* layout_PatternGrid = nullptr;
    QLabel* label_Vertical = nullptr;
    QLabel* label_VFrom = nullptr;
    QLabel* label_VTo = nullptr;
    QLabel* label_VRes = nullptr;
    QLabel* label_Horizontal = nullptr;
    QLabel* label_HFrom = nullptr;
    QLabel* label_HTo = nullptr;
    QLabel* label_HRes = nullptr;
    QDoubleSpinBox* dspinb_VStart = nullptr; // degrees
    QDoubleSpinBox* dspinb_VStop = nullptr;
    QDoubleSpinBox* dspinb_VIncr = nullptr;
    QDoubleSpinBox* dspinb_HStart = nullptr;
    QDoubleSpinBox* dspinb_HStop = nullptr;
    QDoubleSpinBox* dspinb_HIncr = nullptr;
    QHBoxLayout* layout_Options = nullptr;
    QCheckBox* checkb_CaptureImages = nullptr;
    QCheckBox* checkb_HDRImages = nullptr;
    QCheckBox* checkb_RealTime = nullptr;
    QHBoxLayout* layout_Buttons = nullptr;
    QPushButton* pushb_Start = nullptr;
    QPushButton* pushb_Inclination = nullptr;
    QPushButton* pushb_CalcScanTime = nullptr;
    QPushButton* pushb_OpenLog = nullptr;
    QDockWidget* dock_InfoLog = nullptr;
    MyPlainTextEdit* ptedit_InfoLog = nullptr;
    QTimer* pollTimer = nullptr; // the one timer of the scan and camera polls
    QProgressBar* progb_Scan = nullptr; // status-bar progress bar; owned by the window
    QPushButton* pushb_Stop = nullptr; // status-bar "Stop" button; owned by the window
    ScanController* controller = nullptr; // owned
    VZConfig* config = nullptr; // owned; the form's configuration
    std::vector<vzpat> presets; // one per presetNames entry, same order
    vzpat importedPattern; // pattern from the command line ("Imported Pattern")
    QStringList projectNames; // entries of combo_ProjectList
    int runMode = 0; // operation mode from the command line

private:
    // Lines logged before the info log exists (the presets load before the form is built).
    QStringList pendingLog;
};
