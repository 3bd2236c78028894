/*
 * Implements the viewer's main window: it loads a base and a new scan from .bov files, places the
 * scan from the pose spin boxes, fits its yaw to the base, runs change analysis and RMS checks,
 * starts outside programs and browses project folders. Every analysis first rebuilds the hash grid
 * over the base, then works on the placed scan (scanCloud), which transformCloud derives from the
 * loaded scan (scanRaw) under their shared pose. Commands that change what is shown end with
 * setupMainGLWidget, which builds a fresh view over the current point sets, and then
 * createSubWindows, which destroys the old MDI area with its view and installs the new one.
 * Dialogs, program starts and message boxes all go through the replaceable std::function members
 * set in the constructor.
 */
#include "corvane.h"

#include "Platform.h"
#include "ProjectBrowser.h"
#include "QtColorPicker.h"
#include "ScanInfo.h"
#include "TimingRun.h"
#include "Ui_corvane.h"
#include "engine/HashGrid.h"
#include "engine/Placement.h"
#include "engine/PointCloud.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QListWidgetItem>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProcess>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>

// Each flag turns true after its first successful load and is never reset, so every reader also
// checks that the matching point set is non-null.
bool baseLoaded = false;
bool scanLoaded = false;

namespace {

// Angles convert with pi as a single-precision value, as the view and the yaw fit do.
constexpr double piF = 3.1415927410125732;
// The yaw fit subtracts or adds this value to keep the yaw between -piF and piF.
constexpr double twoPiF = 6.2831854820251465;

double toRadians(double degrees)
{
    // For example, 90 degrees gives 90 * 3.1415927410125732 / 180 = 1.5707963705062866 radians.
    return degrees * piF / 180.0;
}

double toDegrees(double radians)
{
    // The inverse of toRadians, so piF radians gives exactly 180 degrees.
    return radians * 180.0 / piF;
}

// A point set's placement: translation in metres, angles in radians.
struct Pose
{
    double tx, ty, tz, roll, pitch, yaw;
};

// Together with setPose, this saves and restores a placement so a failed yaw fit can leave the
// scan where it was.
Pose poseOf(const PointCloud& cloud)
{
    return { cloud.tx, cloud.ty, cloud.tz, cloud.roll, cloud.pitch, cloud.yaw };
}

void setPose(PointCloud& cloud, const Pose& pose)
{
    cloud.tx = pose.tx;
    cloud.ty = pose.ty;
    cloud.tz = pose.tz;
    cloud.roll = pose.roll;
    cloud.pitch = pose.pitch;
    cloud.yaw = pose.yaw;
}

// The path as the loader takes it: the file system's own byte form of the name.
std::string loaderPath(const QString& path)
{
    // QFile::encodeName gives the locally encoded bytes, so non-ASCII names reach loadBov in the
    // form the file system uses.
    return QFile::encodeName(path).toStdString();
}

// The constructor installs this wrapper and the four after it as the window's outward calls.
QString defaultOpenFileName(
    QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString defaultOpenDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir, QFileDialog::ShowDirsOnly);
}

// No arguments are passed, and the call returns without waiting for the program.
void defaultStartAttached(QProcess& process, const QString& program)
{
    process.start(program, QStringList());
}

void defaultStartDetached(const QString& program, const QStringList& arguments)
{
    QProcess::startDetached(program, arguments);
}

// A Plain box ignores the title and shows only the text, with no title or icon set.
void defaultShowMessage(corvane::MessageKind kind, const QString& title, const QString& text)
{
    switch (kind) {
    case corvane::MessageKind::Information:
        QMessageBox::information(nullptr, title, text);
        break;
    case corvane::MessageKind::Warning:
        QMessageBox::warning(nullptr, title, text);
        break;
    case corvane::MessageKind::Plain: {
        QMessageBox box;
        box.setText(text);
        box.exec();
        break;
    }
    }
}

} // namespace

// rmsMaxDist and rmsMaxPoints are passed unchanged to calcRMS on every Calc RMS run. The QPointer
// members start null, and the pickers are built after setupUi because they go into layouts that
// the form creates.
corvane::corvane(QWidget* parent)
    : QMainWindow(parent, Qt::WindowFlags())
    , openFileName(defaultOpenFileName)
    , openDirectory(defaultOpenDirectory)
    , startAttached(defaultStartAttached)
    , startDetached(defaultStartDetached)
    , showMessage(defaultShowMessage)
    , ui(new Ui_corvane)
    , mainGLWidget(nullptr)
    , analysisDone(false)
    , rmsMaxDist(1.0)
    , rmsMaxPoints(1000)
{
    ui->setupUi(this);
    // The input dock starts hidden.
    ui->dockWidget_Input->hide();

    // setupMainGLWidget reads each picker's current colour, so these defaults are the view's first
    // colours.
    cp_AboveColor = makePicker(ui->vlay_AboveColor, Qt::white);
    cp_BelowColor = makePicker(ui->vlay_BelowColor, Qt::gray);
    cp_StartColor = makePicker(ui->vlay_StartColor, Qt::blue);
    cp_MidColor = makePicker(ui->vlay_MidColor, Qt::green);
    cp_EndColor = makePicker(ui->vlay_EndColor, Qt::red);
    cp_BgrndColor = makePicker(ui->vlay_BgrndColor, Qt::black);
}

corvane::~corvane()
{
    // The views show the point sets without owning them, so they go before the point sets.
    delete mdiArea;
    // mainGLWidget is a QPointer, so if the view died with the MDI area above, this deletes null.
    delete mainGLWidget;
    delete ui;
    baseCloud.reset();
    scanRaw.reset();
    scanCloud.reset();
    freeHashGrid(grid);
}

QtColorPicker* corvane::makePicker(QVBoxLayout* layout, const QColor& color)
{
    // The picker is parented to the window, so Qt destroys it with the window.
    QtColorPicker* picker = new QtColorPicker(this, -1, true);
    picker->setStandardColors();
    layout->addWidget(picker);
    picker->setCurrentColor(color);
    return picker;
}

void corvane::setupMainGLWidget()
{
    // Each refresh makes a new view. The previous one lives on until createSubWindows deletes the
    // MDI area that holds it.
    GLWidget* view = new GLWidget(this);
    mainGLWidget = view;

    GLC_Vector3d lower(0.0, 0.0, 0.0);
    GLC_Vector3d upper(0.0, 0.0, 0.0);
    // When both sets are loaded, the scan's bounds overwrite the base's, so the scene box spans
    // the scan alone. When neither is loaded, the box is the single point at the origin.
    if (baseLoaded && baseCloud) {
        view->pointCount = baseCloud->numPoints;
        view->ds1 = baseCloud.get();
        view->draw_ds1 = true;
        lower = GLC_Vector3d(baseCloud->minX, baseCloud->minY, baseCloud->minZ);
        upper = GLC_Vector3d(baseCloud->maxX, baseCloud->maxY, baseCloud->maxZ);
    } else {
        view->draw_ds1 = false;
    }
    if (scanLoaded && scanCloud) {
        view->ds2 = scanCloud.get();
        view->draw_ds2 = true;
        lower = GLC_Vector3d(scanCloud->minX, scanCloud->minY, scanCloud->minZ);
        upper = GLC_Vector3d(scanCloud->maxX, scanCloud->maxY, scanCloud->maxZ);
    } else {
        view->draw_ds2 = false;
    }
    view->sceneBox.combine(GLC_BoundingBox(lower, upper));
    view->analysisDone = analysisDone;

    // The new view gets its own connections; those of the old view go away when it is destroyed.
    connect(cp_AboveColor, &QtColorPicker::colorChanged, view, &GLWidget::updateColor_above);
    connect(cp_BelowColor, &QtColorPicker::colorChanged, view, &GLWidget::updateColor_below);
    connect(cp_StartColor, &QtColorPicker::colorChanged, view, &GLWidget::updateColor_start);
    connect(cp_MidColor, &QtColorPicker::colorChanged, view, &GLWidget::updateColor_mid);
    connect(cp_EndColor, &QtColorPicker::colorChanged, view, &GLWidget::updateColor_end);
    connect(cp_BgrndColor, &QtColorPicker::colorChanged, view, &GLWidget::updateColor_bckgrnd);
    connect(ui->hSlide_PointSize, &QSlider::valueChanged, view, &GLWidget::updatePointSize);
    connect(ui->cb_OutBounds, &QCheckBox::stateChanged, view, &GLWidget::updateDispOutBounds);
    connect(ui->cb_ShowAxis, &QCheckBox::stateChanged, view, &GLWidget::updateDrawAxis);
    connect(ui->dblSB_maxThresh, qOverload<double>(&QDoubleSpinBox::valueChanged), view,
        &GLWidget::updateMaxThreshold);
    connect(ui->dblSB_minThresh, qOverload<double>(&QDoubleSpinBox::valueChanged), view,
        &GLWidget::updateMinThreshold);

    // These signals fire only on later changes, so the view copies the controls' present state
    // here.
    view->dispOutBounds = ui->cb_OutBounds->isChecked();
    view->showAxis = ui->cb_ShowAxis->isChecked();
    view->maxThreshold = ui->dblSB_maxThresh->value();
    view->minThreshold = ui->dblSB_minThresh->value();

    view->colorBackground = cp_BgrndColor->currentColor();
    view->viewport.setBackgroundColor(view->colorBackground);
    view->colorEnd = cp_EndColor->currentColor();
    view->colorMid = cp_MidColor->currentColor();
    view->colorStart = cp_StartColor->currentColor();
    view->colorBelow = cp_BelowColor->currentColor();
    view->colorAbove = cp_AboveColor->currentColor();
    // Builds a 256-entry colour table from the start, mid and end colours, plus the colours for
    // below and above the thresholds.
    view->colorScale = view->createColorScale(
        view->colorEnd, view->colorMid, view->colorStart, view->colorBelow, view->colorAbove, 256);
}

void corvane::createSubWindows()
{
    // The group's layout is reused if it exists and is created on the first call.
    viewLayout = ui->testOpenglGroup->layout();
    if (!viewLayout)
        viewLayout = new QVBoxLayout(ui->testOpenglGroup);

    // Deleting the old area also deletes the old view through its sub-window. That is why callers
    // release replaced point sets only after this call.
    if (mdiArea) {
        viewLayout->removeWidget(mdiArea);
        // Destroys the previous sub-window and view with it, at once: the point set the old view
        // showed may be released right after this refresh.
        delete mdiArea;
    }
    mdiArea = new QMdiArea;
    viewLayout->addWidget(mdiArea);

    // mainGLWidget is null only if no view was built or the view was already destroyed; then an
    // empty area stays.
    if (!mainGLWidget)
        return;
    subWindow = mdiArea->addSubWindow(mainGLWidget, Qt::WindowFlags());
    // Closing the sub-window destroys the view, and mainGLWidget then turns null through QPointer.
    subWindow->setAttribute(Qt::WA_DeleteOnClose);
    subWindow->resize(400, 400);
    subWindow->setWindowTitle(tr("Data Viewer"));
    subWindow->setCursor(Qt::CrossCursor);
    subWindow->show();
    mdiArea->tileSubWindows();
}

void corvane::refresh()
{
    // The order matters: createSubWindows installs the view that setupMainGLWidget has just built.
    setupMainGLWidget();
    createSubWindows();
}

bool corvane::haveBaseAndScan() const
{
    // Both flags and all three point sets are required, so a failed later load cannot leave a
    // command working on null.
    return baseLoaded && scanLoaded && baseCloud && scanRaw && scanCloud;
}

bool corvane::cubeSizeUsable(double cubeSize)
{
    // Zero, negative values and NaN all fail this test.
    if (cubeSize > 0.0)
        return true;
    showMessage(MessageKind::Warning, tr("Cube Size"),
        tr("The cube size is 0 m. Enter a cube size greater than 0 m: the search grid over the base cannot "
           "be built with cubes of size 0."));
    return false;
}

bool corvane::rebuildGrid(const PointCloud& base, double cubeSize)
{
    // Freeing first means two grids are never held together. If the build fails, grid stays null
    // until the next successful build.
    freeHashGrid(grid);
    // The cube size is narrowed to float for the grid.
    grid = buildHashGrid(base, float(cubeSize));
    if (grid)
        return true;
    showMessage(MessageKind::Warning, tr("Cube Size"),
        tr("No search grid could be built over the base with a cube size of %1 m: either the base would "
           "need too many cubes (enter a larger cube size) or there is not enough memory for its %2 "
           "points (close other programs).")
            .arg(cubeSize)
            .arg(base.numPoints));
    return false;
}

template <class Allocate>
bool corvane::allocatePerPoint(const QString& title, int64_t points, Allocate&& allocate)
{
    // Only out-of-memory and oversize-length failures are turned into a message; any other
    // exception passes on to the caller.
    try {
        allocate();
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    showMessage(MessageKind::Warning, title,
        tr("There is not enough memory for %1 points. Nothing was changed; close other programs or use a "
           "smaller point set, then try again.")
            .arg(qlonglong(points)));
    return false;
}

QString corvane::chooseFile(const QString& filter)
{
    // The dialog opens in the process's current working directory.
    return openFileName(this, tr("Select File"), QDir::currentPath(), filter);
}

void corvane::on_cmdLoadBase_clicked()
{
    // The cube size is checked before the dialog, so a zero size never asks for a file.
    const double cubeSize = ui->dblSB_CubeSize->value();
    if (!cubeSizeUsable(cubeSize))
        return;
    const QString file = chooseFile(QStringLiteral("BINARY (*.bov)"));
    if (file.isEmpty())
        return;
    // A failed load returns silently and leaves the current base in place.
    std::unique_ptr<PointCloud> loaded = loadBov(loaderPath(file));
    if (!loaded)
        return;
    loaded->isBase = true;
    // The earlier base stays until the new one has its grid: without one, the window keeps it.
    if (!rebuildGrid(*loaded, cubeSize))
        return;

    // The old base is released only after refresh, because until then the old view still points at
    // it.
    std::unique_ptr<PointCloud> previous = std::move(baseCloud);
    baseCloud = std::move(loaded);
    baseLoaded = true;
    refresh();
    previous.reset();
}

void corvane::on_cmdLoadScan_clicked()
{
    const QString file = chooseFile(QStringLiteral("BINARY XYZ(*.bov)"));
    if (file.isEmpty())
        return;
    std::unique_ptr<PointCloud> loaded = loadBov(loaderPath(file));
    if (!loaded)
        return;
    // With a zero pose, the placed copy starts identical to the loaded points.
    loaded->tx = loaded->ty = loaded->tz = 0.0;
    loaded->pitch = loaded->yaw = loaded->roll = 0.0;
    // The scan is held twice (as loaded and placed): the copy is where memory may run out.
    std::unique_ptr<PointCloud> placed;
    // If memory runs out here, the new scan is dropped and the previous scan pair stays in place.
    if (!allocatePerPoint(tr("Load New Scan"), loaded->numPoints, [&] { placed = copyCloud(*loaded); }))
        return;
    // Fills the placed copy from the loaded scan under its pose, which is all zero here.
    transformCloud(*loaded, *placed);
    loaded->isBase = false;
    placed->isBase = false;

    // As with the base, the replaced pair is freed only after refresh has removed the view that
    // drew it.
    std::unique_ptr<PointCloud> previousRaw = std::move(scanRaw);
    std::unique_ptr<PointCloud> previousPlaced = std::move(scanCloud);
    scanRaw = std::move(loaded);
    scanCloud = std::move(placed);
    scanLoaded = true;
    refresh();
    previousRaw.reset();
    previousPlaced.reset();
}

void corvane::georef()
{
    if (!haveBaseAndScan())
        return;
    // Both copies carry the same pose, so later code may read it from either one.
    for (PointCloud* cloud : { scanCloud.get(), scanRaw.get() }) {
        // The base's offset is taken off, so the scan lands in the base's reduced coordinates.
        cloud->tx = ui->dblSB_X->value() - baseCloud->offX;
        // For example, an X box of 1000.5 with offX 1000 gives tx = 0.5.
        cloud->ty = ui->dblSB_Y->value() - baseCloud->offY;
        cloud->tz = ui->dblSB_Z->value() - baseCloud->offZ;
        // The boxes hold degrees, but the pose is kept in radians.
        cloud->roll = toRadians(ui->dblSB_roll->value());
        cloud->pitch = toRadians(ui->dblSB_pitch->value());
        cloud->yaw = toRadians(ui->dblSB_Yaw->value());
    }
    transformCloud(*scanRaw, *scanCloud);
}

void corvane::on_cmd_georeference_clicked()
{
    georef();
    refresh();
}

void corvane::on_cmdautocorrectyaw_clicked()
{
    if (!haveBaseAndScan())
        return;
    // A threshold that is zero or below falls back to 0.005 m or 1.0 m for this fit only; the
    // view's thresholds stay unchanged.
    double minThresh = ui->dblSB_minThresh->value();
    if (minThresh <= 0.0)
        minThresh = 0.005;
    double maxThresh = ui->dblSB_maxThresh->value();
    if (maxThresh <= 0.0)
        maxThresh = 1.0;
    const double cubeSize = ui->dblSB_CubeSize->value();
    // The grid is rebuilt with the current cube size before any step searches it.
    if (!cubeSizeUsable(cubeSize) || !rebuildGrid(*baseCloud, cubeSize))
        return;
    // A run whose first step finds no base point for any scan point has nothing to fit: it puts the
    // yaw box and the placement back as they were, since its zero correction and zero RMS would read
    // as a perfect fit. Each step draws a fresh sample, so a later step may match none after earlier
    // ones did; that step ends the fit with the yaw found so far and the RMS of the step before.
    const double yawBefore = ui->dblSB_Yaw->value();
    // The pose is saved before georef overwrites it from the boxes, so a first step with no match
    // can restore it.
    const Pose poseBefore = poseOf(*scanRaw);
    georef();

    double rms = 0.0;
    // The fit runs at most 10 steps. Each step adds its angle to the yaw and places the scan again
    // before the next step.
    for (int iteration = 0; iteration < 10; ++iteration) {
        int32_t matches = 0;
        double stepRms = 0.0;
        // autoCalcYaw returns a correction angle in radians and fills stepRms and matches.
        const double angle
            = autoCalcYaw(*scanCloud, *grid, minThresh, maxThresh, cubeSize, stepRms, &matches);
        if (matches == 0) {
            if (iteration > 0) {
                // The printed count is the zero-based index of the step that found no match.
                std::printf("Num its: %i", iteration);
                std::fflush(stdout);
                break;
            }
            ui->dblSB_Yaw->setValue(yawBefore);
            for (PointCloud* cloud : { scanCloud.get(), scanRaw.get() })
                setPose(*cloud, poseBefore);
            transformCloud(*scanRaw, *scanCloud);
            // Say what the step looked at: above 10 000 points only its random sample. Any base point
            // the search returns counts, even one beyond the maximum threshold, so this is a check
            // that the scan lies over the base at all, not that it lies within the threshold.
            const int32_t points = cloudSize(*scanCloud);
            // Above 10 000 points, the message describes only the step's sample.
            const QString looked = points > 10000
                ? tr("a random one in a hundred of the %1 scan points").arg(points)
                : tr("all %1 scan points").arg(points);
            showMessage(MessageKind::Warning, tr("Auto-Correct Yaw"),
                tr("The first step looked at %1 and found a base point for none of them: none in the "
                   "point's own cube or, when that cube is empty, in the cubes around it out to the maximum "
                   "threshold (%2 m). So the yaw cannot be corrected. A base point found there counts even "
                   "beyond the threshold, so the scan must lie over the base: enter the scanner's position "
                   "in X, Y and Z, then run Auto-Correct Yaw again.")
                    .arg(looked, QString::number(maxThresh)));
            return;
        }
        // Only steps that matched update rms, so it is always the RMS of the last step that
        // matched.
        rms = stepRms;
        double yaw = scanCloud->yaw + angle;
        // For example, yaw 3.1 plus angle 0.1 gives 3.2, which is above piF, so 3.2 -
        // 6.2831854820251465 = -3.0831854820251465.
        if (yaw > piF)
            yaw -= twoPiF;
        else if (yaw < -piF)
            yaw += twoPiF;
        scanCloud->yaw = yaw;
        scanRaw->yaw = yaw;
        ui->dblSB_Yaw->setValue(toDegrees(yaw));
        // The yaw used next is the one the box holds, at its 4 decimals.
        georef();
        // 0.00000175 rad is about 0.0001 degrees, the box's last decimal, so a smaller correction
        // would no longer change the box.
        if (std::fabs(angle) < 0.00000175) {
            std::printf("Num its: %i", iteration);
            std::fflush(stdout);
            break;
        }
    }
    // After ten steps without convergence, the RMS of the tenth step is shown all the same.
    showMessage(MessageKind::Plain, QString(), QStringLiteral("RMS Value = ") + QString::number(rms, 'g', 6));
    refresh();
}

void corvane::on_cmd_compare_clicked()
{
    if (!haveBaseAndScan())
        return;
    // Unlike the yaw fit and Calc RMS, these thresholds are passed on even when they are zero or
    // below.
    const double minThresh = ui->dblSB_minThresh->value();
    const double maxThresh = ui->dblSB_maxThresh->value();
    const double cubeSize = ui->dblSB_CubeSize->value();
    if (!cubeSizeUsable(cubeSize))
        return;
    // The arrays are made aside and the grid rebuilt before the arrays replace anything: without
    // them, the scan keeps the classes it has. Arrays of an earlier analysis are reused, as the search
    // writes every entry.
    const size_t count = size_t(std::max(scanCloud->numPoints, 0));
    // For example, a scan of 5 points whose arrays hold 0 entries needs new arrays, while a rerun
    // on the same scan reuses them.
    const bool fresh = scanCloud->dist.size() != count || scanCloud->cls.size() != count;
    std::vector<float> dist;
    std::vector<int32_t> cls;
    if (fresh && !allocatePerPoint(tr("Change Analysis"), int64_t(count), [&] {
            dist.assign(count, 0.0f);
            cls.assign(count, 0);
        }))
        return;
    // A grid failure here returns before the swap, so the new arrays are freed and the scan's old
    // classes stay.
    if (!rebuildGrid(*baseCloud, cubeSize))
        return;
    // The swap moves the old arrays into the locals, which free them on return.
    if (fresh) {
        scanCloud->dist.swap(dist);
        scanCloud->cls.swap(cls);
    }

    QElapsedTimer timer;
    timer.start();
    // Only computeChange is timed, not the grid build or the allocation.
    computeChange(*scanCloud, *grid, float(minThresh), float(maxThresh), float(cubeSize));
    const qint64 ms = timer.elapsed();
    showMessage(MessageKind::Information, QStringLiteral("Timer"),
        QStringLiteral("Completed in ") + QString::number(ms) + QStringLiteral(" ms."));
    // analysisDone is never cleared, and every later view is built with it set.
    analysisDone = true;

    // The base is hidden only in this view; any later refresh draws it again because
    // setupMainGLWidget sets draw_ds1.
    setupMainGLWidget();
    if (mainGLWidget)
        mainGLWidget->draw_ds1 = false;
    createSubWindows();
}

void corvane::on_actionCalcRMS_triggered()
{
    if (!haveBaseAndScan())
        return;
    // The minimum distance is always 0 here; only the maximum falls back to 1.0 m.
    double maxThresh = ui->dblSB_maxThresh->value();
    if (maxThresh <= 0.0)
        maxThresh = 1.0;
    const double cubeSize = ui->dblSB_CubeSize->value();
    if (!cubeSizeUsable(cubeSize) || !rebuildGrid(*baseCloud, cubeSize))
        return;
    int32_t count = 0;
    // count receives the number of points the RMS is taken from.
    const double rms
        = calcRMS(*scanCloud, *grid, 0.0, maxThresh, float(cubeSize), rmsMaxDist, count, rmsMaxPoints);
    showMessage(MessageKind::Plain, QString(),
        QStringLiteral("RMS Value = ") + QString::number(rms, 'g', 6) + QStringLiteral(" from ")
            + QString::number(count) + QStringLiteral(" points "));
}

void corvane::on_cmdLaunchScannerControls_clicked()
{
    // The process object stays a child of the window; destroying it ends a driver still running.
    QProcess* process = new QProcess(this);
    // Each click makes a new process object, and the window keeps every one until it is destroyed.
    startAttached(*process, platform::driverProgram());
}

void corvane::on_cmdFetchScan_clicked()
{
    const QString file = chooseFile(QStringLiteral("text file (*.txt)"));
    if (file.isEmpty())
        return;
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    // Each monitor path starts its own detached converter with that path as its only argument.
    const ScanInfo info = readScanInfo(input);
    for (const QString& monitorPath : info.monitorPaths)
        startDetached(platform::converterProgram(), QStringList { monitorPath });
    // The inclination only fills the roll and pitch boxes; the scan is not placed until
    // Georeference or the yaw fit.
    if (info.hasInclination) {
        ui->dblSB_roll->setValue(info.roll);
        ui->dblSB_pitch->setValue(info.pitch);
    }

    // A project name that would lead out of the current directory gets no log.
    const QString logName = info.hasProject ? surveyLogName(info.projectName) : QString();
    // The log gets the boxes' present values, with roll and pitch already updated and the angles
    // in degrees.
    const double values[6] = { ui->dblSB_X->value(), ui->dblSB_Y->value(), ui->dblSB_Z->value(),
        ui->dblSB_roll->value(), ui->dblSB_pitch->value(), ui->dblSB_Yaw->value() };
    if (!appendSurveyLog(logName, info.projectName, values)) {
        // A failed append writes only "error" to standard output; the user sees no message.
        std::fputs("error", stdout);
        std::fflush(stdout);
    }
    input.close();
}

void corvane::on_actionPerformance_Test_Run_triggered()
{
    // Both dialogs open before either answer is checked, so cancelling the first still opens the
    // second.
    const QString basePath = chooseFile(QStringLiteral("BINARY (*.bov)"));
    const QString scanPath = chooseFile(QStringLiteral("BINARY XYZ(*.bov)"));
    if (basePath.isEmpty() || scanPath.isEmpty())
        return;
    // These sets are local: the window's point sets, grid and view stay unchanged, and the sets
    // are freed on return.
    std::unique_ptr<PointCloud> base = loadBov(loaderPath(basePath));
    if (!base)
        return;
    base->isBase = true;
    std::unique_ptr<PointCloud> scan = loadBov(loaderPath(scanPath));
    if (!scan)
        return;
    scan->tx = scan->ty = scan->tz = 0.0;
    scan->pitch = scan->yaw = scan->roll = 0.0;
    scan->isBase = false;

    // The table goes to a relative name, so it lands in the current working directory; CannotOpen
    // returns without a message.
    switch (writeTimingTable(QStringLiteral("timingsms.csv"), *base, *scan)) {
    case TimingRunResult::CannotOpen:
        return;
    case TimingRunResult::NoGrid:
        showMessage(MessageKind::Warning, tr("Performance Test Run"),
            tr("The timed runs stopped: no search grid could be built over the base for one of the "
               "maximum distances. Either the base spans too many cubes or there is not enough memory for "
               "its %1 points; no timing table was written.")
                .arg(base->numPoints));
        return;
    case TimingRunResult::WriteFailed:
        showMessage(MessageKind::Warning, tr("Performance Test Run"),
            tr("The timing table timingsms.csv could not be written completely (is the disk full?); "
               "the incomplete table was removed."));
        return;
    case TimingRunResult::Done:
        break;
    }
    showMessage(MessageKind::Information, QStringLiteral("Notice"), QStringLiteral("Completed timed runs"));
}

void corvane::on_tbBrowse_3_clicked()
{
    // All three lists are cleared before the dialog, so cancelling leaves them empty.
    ui->listWidget->clear();
    ui->listWidget_2->clear();
    ui->listWidget_3->clear();
    const QString dir = openDirectory(this, tr("Open Directory"), QDir::currentPath());
    if (dir.isEmpty())
        return;
    // Each chosen folder is appended to the combo box, even if it is already there, and becomes
    // the current entry.
    ui->cboInFile_3->addItem(dir);
    ui->cboInFile_3->setCurrentIndex(ui->cboInFile_3->count() - 1);
    ui->listWidget->addItems(listSubFolders(dir));
}

void corvane::on_listWidget_itemClicked(QListWidgetItem* /*item*/)
{
    ui->listWidget_2->clear();
    ui->listWidget_3->clear();
    // The path comes from the list's selection rather than the clicked item, and only the first
    // selected project is used.
    const QList<QListWidgetItem*> projects = ui->listWidget->selectedItems();
    if (projects.isEmpty())
        return;
    const QString path = joinBrowserPath(ui->cboInFile_3->currentText(), projects.first()->text());
    ui->listWidget_2->addItems(listSubFolders(path));
}

void corvane::on_listWidget_2_clicked(QModelIndex /*index*/)
{
    ui->listWidget_3->clear();
    const QList<QListWidgetItem*> projects = ui->listWidget->selectedItems();
    const QList<QListWidgetItem*> locations = ui->listWidget_2->selectedItems();
    if (projects.isEmpty() || locations.isEmpty())
        return;
    // Root, project and location are joined in that order, and the third list shows the files of
    // that folder.
    const QString path = joinBrowserPath(
        joinBrowserPath(ui->cboInFile_3->currentText(), projects.first()->text()), locations.first()->text());
    ui->listWidget_3->addItems(listFiles(path));
}
