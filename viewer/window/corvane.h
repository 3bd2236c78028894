#pragma once

#include "view/GLWidget.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class QLayout;
class QListWidgetItem;
class QProcess;
class QVBoxLayout;
class QtColorPicker;
class Ui_corvane;
struct HashGrid;
struct PointCloud;

// Process-wide: set by the first successful Load Base Object / Load New Scan, never cleared.
extern bool baseLoaded;
extern bool scanLoaded;

// The viewer's main window: the form, the six colour pickers, the point sets and the grid over the
// base, the analysis commands, the program starts and the project browser. Every command that
// changes what is shown ends with a refresh (setupMainGLWidget, then createSubWindows), which
// replaces the view and its MDI area.
class corvane : public QMainWindow
{
    Q_OBJECT

public:
    explicit corvane(QWidget* parent = nullptr);
    ~corvane() override;

    // Replaceable outward calls, so that tests never open native dialogs or start programs.
    enum class MessageKind { Plain, Information, Warning };
    // Existing-file dialog: the chosen path, or empty when cancelled.
    std::function<QString(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)>
        openFileName;
    // Directory dialog: the chosen directory, or empty when cancelled.
    std::function<QString(QWidget* parent, const QString& caption, const QString& dir)> openDirectory;
    // Starts `program` (no arguments) in `process`, a child of this window; never waits.
    std::function<void(QProcess& process, const QString& program)> startAttached;
    // Starts `program` detached with `arguments`; the outcome is not looked at.
    std::function<void(const QString& program, const QStringList& arguments)> startDetached;
    // A modal message box without parent; an empty title for a plain box.
    std::function<void(MessageKind kind, const QString& title, const QString& text)> showMessage;

    // Read-only access for tests and tools.
    Ui_corvane* form() const { return ui; }
    GLWidget* currentView() const { return mainGLWidget; }
    QMdiArea* currentMdiArea() const { return mdiArea; }
    QMdiSubWindow* currentSubWindow() const { return subWindow; }
    const PointCloud* base() const { return baseCloud.get(); }
    const PointCloud* rawScan() const { return scanRaw.get(); }
    const PointCloud* placedScan() const { return scanCloud.get(); }
    const HashGrid* baseGrid() const { return grid.get(); }
    bool isAnalysisDone() const { return analysisDone; }

private slots:
    void on_cmd_compare_clicked();
    void on_cmdLoadBase_clicked();
    void on_cmdautocorrectyaw_clicked();
    void georef();
    void on_cmd_georeference_clicked();
    void on_cmdLoadScan_clicked();
    void on_listWidget_2_clicked(QModelIndex index);
    void on_listWidget_itemClicked(QListWidgetItem* item);
    void on_tbBrowse_3_clicked();
    void createSubWindows();
    void on_cmdLaunchScannerControls_clicked();
    void on_cmdFetchScan_clicked();
    void setupMainGLWidget();
    void on_actionCalcRMS_triggered();
    void on_actionPerformance_Test_Run_triggered();

private:
    QtColorPicker* makePicker(QVBoxLayout* layout, const QColor& color);
    void refresh();
    bool haveBaseAndScan() const;
    // Shows a message and answers false when no grid can be built with this cube size.
    bool cubeSizeUsable(double cubeSize);
    // Releases the grid, then builds it over `base` afresh: two grids of a large base need not fit
    // together, and no command uses the grid without building it again. False (after a message) when
    // no grid could be built; the window then holds none.
    bool rebuildGrid(const PointCloud& base, double cubeSize);
    // Performs `allocate`, the part of command `title` that takes memory per point. When memory runs
    // out, tells the user there is none for `points` points and answers false; `allocate` must change
    // nothing the window holds, so that the window stays as it was.
    template <class Allocate>
    bool allocatePerPoint(const QString& title, int64_t points, Allocate&& allocate);
    QString chooseFile(const QString& filter);

    Ui_corvane* ui;
    QtColorPicker* cp_AboveColor = nullptr;
    QtColorPicker* cp_BelowColor = nullptr;
    QtColorPicker* cp_StartColor = nullptr;
    QtColorPicker* cp_MidColor = nullptr;
    QtColorPicker* cp_EndColor = nullptr;
    QtColorPicker* cp_BgrndColor = nullptr;
    QLayout* viewLayout = nullptr;
    QPointer<QMdiArea> mdiArea;
    QPointer<QMdiSubWindow> subWindow;
    QPointer<GLWidget> mainGLWidget; // becomes null when the view is destroyed
    std::unique_ptr<PointCloud> baseCloud; // the base as loaded
    std::unique_ptr<PointCloud> scanRaw; // the new scan as loaded; carries the pose
    std::unique_ptr<PointCloud> scanCloud; // the placed copy of scanRaw; analysed and drawn
    std::unique_ptr<HashGrid> grid; // over baseCloud
    bool analysisDone;
    double rmsMaxDist; // metres
    int rmsMaxPoints;
};
