// The field cycle end to end: a real-time scan with the driver against the simulated instrument,
// the viewer's retrieval of the scan information file, the converter on the copied monitor file
// (as a real process), and the change analysis of the converted scan against a base with a known
// change. Nothing waits on a timer: the driver's poll ticks are called directly.

#include "InstrumentSim.h"
#include "MainWindow.h"
#include "MonitorFile.h"
#include "MyPlainTextEdit.h"
#include "Platform.h"
#include "ScanController.h"
#include "Settings.h"
#include "Ui_corvane.h"
#include "corvane.h"
#include "engine/HashGrid.h"
#include "engine/Placement.h"
#include "engine/PointCloud.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Opens the driver window's poll and scan slots to the test.
class DriverWindow : public MainWindow
{
public:
    using MainWindow::on_ScanBegin;
    using MainWindow::timer_ScanContinue;
};

// Far more poll ticks than any simulated scan needs; only a runaway poll reaches it.
constexpr int maxTicks = 100000;
// What the simulated instrument reports as roll and pitch (degrees).
constexpr double simRoll = 0.25;
constexpr double simPitch = -1.5;

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void appendLittleEndian(QByteArray& out, const void* value, int size)
{
    unsigned char bytes[8];
    std::memcpy(bytes, value, size_t(size));
    std::uint64_t bits = 0;
    for (int i = 0; i < size; ++i)
        bits |= std::uint64_t(bytes[i]) << (8 * i);
    for (int i = 0; i < size; ++i)
        out.append(char((bits >> (8 * i)) & 0xFF));
}

// The result of running the test build of the converter.
struct ConverterRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the converter that reads monitor files as a real process in `workDir`, answers its range
// question with "no filter" and its closing prompt with Enter, and waits for it to end.
ConverterRun runConverter(const QString& workDir, const QStringList& arguments)
{
    ConverterRun run;
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.start(QStringLiteral(PONTREL_SIMRXP), arguments);
    if (!process.waitForStarted(60000)) {
        ADD_FAILURE() << "converter did not start: " << process.errorString().toStdString();
        return run;
    }
    process.write("0\n\n\n");
    process.closeWriteChannel();
    // A bound for a hung converter only; a healthy run ends in well under a second.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "converter did not finish";
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

class FieldCycleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The driver's settings file lives in the temporary folder, never in the user's own.
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("settings"));
        QDir root(dir.path());
        ASSERT_TRUE(root.mkpath("share"));
        ASSERT_TRUE(root.mkpath("work"));
        previousDir = QDir::currentPath();
        // Driver and viewer share one current directory, as when the viewer starts the driver.
        ASSERT_TRUE(QDir::setCurrent(dir.filePath("work")));
        workDir = QDir::currentPath();
        baseLoaded = false;
        scanLoaded = false;
    }

    void TearDown() override
    {
        viewer.reset();
        driver.reset();
        if (instrument)
            instrument->stop();
        instrument.reset();
        QDir::setCurrent(previousDir);
    }

    QString driverLog() const { return driver ? driver->ptedit_InfoLog->toPlainText() : QString(); }

    // Steps 1 and 2 of the cycle: the instrument, the driver set up as a user does, one real-time
    // scan with the poll ticked to its end.
    void scanInRealTime()
    {
        instrument = std::make_unique<sim::InstrumentSim>(dir.filePath("share").toStdString());
        const unsigned short port = instrument->start(0);
        setInstrumentHost(QStringLiteral("127.0.0.1:%1").arg(port));
        setShareRoot(dir.filePath("share"));
        setCommunicationLogPath(dir.filePath("logfile.txt"));
        setDebugSampleFolder(dir.filePath("samples"));

        driver = std::make_unique<DriverWindow>();
        ASSERT_EQ(driver->controller->host, QStringLiteral("127.0.0.1:%1").arg(port));
        driver->combo_ProjectList->setEditText(QStringLiteral("Dam"));
        ASSERT_EQ(driver->config->projectName(), QStringLiteral("Dam"));
        driver->checkb_RealTime->click();
        ASSERT_TRUE(driver->config->isRealTime());

        QSignalSpy finished(driver->controller, &ScanController::sessionFinished);
        driver->pushb_Start->click(); // "Begin Scan"
        ASSERT_TRUE(finished.isEmpty()) << driverLog().toStdString();
        ASSERT_TRUE(driver->pollTimer->isActive());
        for (int tick = 0; tick < maxTicks && finished.isEmpty(); ++tick)
            driver->timer_ScanContinue();
        ASSERT_EQ(finished.count(), 1) << driverLog().toStdString();
        ASSERT_TRUE(finished.at(0).at(0).toBool()) << driverLog().toStdString();
        EXPECT_TRUE(QDir(dir.filePath("share/usb/Dam.riproject")).exists());
    }

    QTemporaryDir dir;
    QString previousDir;
    QString workDir;
    std::unique_ptr<sim::InstrumentSim> instrument;
    std::unique_ptr<DriverWindow> driver;
    std::unique_ptr<corvane> viewer;
};

TEST_F(FieldCycleTest, RealTimeScanToChangeClasses)
{
    // 1-2. Scan in real-time mode.
    scanInRealTime();
    ASSERT_FALSE(HasFatalFailure());

    // 3. The monitor file copied into the current directory and the scan information file.
    const QString local = driver->controller->localMonitorName;
    ASSERT_EQ(local.size(), 13);
    const QString monitor = workDir + "/" + local + ".mon.rxp";
    const QByteArray monitorBytes = readBytes(monitor);
    ASSERT_FALSE(monitorBytes.isEmpty()) << driverLog().toStdString();
    EXPECT_EQ(
        monitorBytes, readBytes(dir.filePath("share/" + driver->controller->remoteMonitorName + ".mon.rxp")));
    EXPECT_EQ(readBytes(workDir + "/rt_info.txt"),
        "#VZ_PROJ\r\nDam\r\n\r\n#VZ_PATH\r\n" + monitor.toLocal8Bit()
            + "\r\n\r\n#VZ_INCL\r\n0.25\r\n-1.5\r\n");
    const std::vector<sim::MonitorPoint> scanned = sim::readMonitorFile(monitor.toStdString());
    const int count = int(scanned.size());
    ASSERT_GT(count, 1000);

    // 4. Retrieve Scan Data in the viewer, with the surveyed position already entered.
    viewer = std::make_unique<corvane>();
    QStringList fileAnswers;
    viewer->openFileName = [&](QWidget*, const QString&, const QString&, const QString&) {
        return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
    };
    std::vector<std::pair<QString, QStringList>> starts;
    viewer->startDetached = [&](const QString& program, const QStringList& arguments) {
        starts.push_back({ program, arguments });
    };
    viewer->startAttached
        = [](QProcess&, const QString& program) { ADD_FAILURE() << "started " << program.toStdString(); };
    QStringList messages;
    viewer->showMessage = [&](corvane::MessageKind, const QString& title, const QString& text) {
        messages << title + ": " + text;
    };
    Ui_corvane* ui = viewer->form();
    // The base's offset file holds (1000, 2000, 0): the scanner stands at (5, -3, 1) in its
    // reduced coordinates.
    ui->dblSB_X->setValue(1005);
    ui->dblSB_Y->setValue(1997);
    ui->dblSB_Z->setValue(1);
    fileAnswers = QStringList { workDir + "/rt_info.txt" };
    ui->cmdFetchScan->click();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].first, platform::converterProgram());
    ASSERT_EQ(starts[0].second, QStringList { monitor });
    EXPECT_DOUBLE_EQ(ui->dblSB_roll->value(), simRoll);
    EXPECT_DOUBLE_EQ(ui->dblSB_pitch->value(), simPitch);
    EXPECT_EQ(readBytes(workDir + "/Dam.csv"),
        QByteArray("#Filename,X,Y,Z,Roll,Pitch,Yaw,Level Status\r\nDam,1005,1997,1,0.25,-1.5,0,L\r\n"));

    // 5. The converter on the monitor file, started as the viewer started it.
    const ConverterRun run = runConverter(workDir, starts[0].second);
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(
        QStringLiteral("Completed converting %1 of %1 points in file %2\n").arg(count).arg(monitor)))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.endsWith(QStringLiteral("Finished!!!! Press Enter to close...")))
        << run.out.toStdString();
    EXPECT_EQ(run.err, QString());
    const QString scanBov = workDir + "/" + local + ".mon.bov";
    // The points exactly as the instrument delivered them: the monitor file less its header line.
    EXPECT_EQ(readBytes(scanBov), monitorBytes.mid(monitorBytes.indexOf('\n') + 1));
    EXPECT_FALSE(QFile::exists(workDir + "/" + local + ".mon.boh"));

    // 6. A base of the same room as placed by the same pose, except that the wall at x = 10 m
    // (scanner frame) stood 0.25 m further out.
    const double piF = 3.1415927410125732;
    PointCloud room;
    std::vector<bool> onMovedWall(size_t(count), false);
    room.numPoints = count;
    for (int i = 0; i < count; ++i) {
        const sim::MonitorPoint& p = scanned[size_t(i)];
        onMovedWall[size_t(i)] = p.x > 9.99f;
        room.points.insert(room.points.end(), { onMovedWall[size_t(i)] ? p.x + 0.25f : p.x, p.y, p.z });
    }
    room.tx = 5;
    room.ty = -3;
    room.tz = 1;
    room.roll = simRoll * piF / 180.0;
    room.pitch = simPitch * piF / 180.0;
    std::unique_ptr<PointCloud> placedRoom = copyCloud(room);
    transformCloud(room, *placedRoom);
    QByteArray baseBytes;
    for (float v : placedRoom->points)
        appendLittleEndian(baseBytes, &v, 4);
    writeBytes(workDir + "/base.bov", baseBytes);
    QByteArray offsetBytes;
    for (double v : { 1000.0, 2000.0, 0.0 })
        appendLittleEndian(offsetBytes, &v, 8);
    writeBytes(workDir + "/base.boh", offsetBytes);

    // Load Base Object, Load New Scan, Georeference, Change Analysis, with the form's thresholds
    // (0.01 m and 1 m) and cube size (1 m).
    fileAnswers = QStringList { workDir + "/base.bov" };
    ui->cmdLoadBase->click();
    ASSERT_NE(viewer->base(), nullptr);
    EXPECT_EQ(viewer->base()->numPoints, count);
    EXPECT_EQ(viewer->base()->offY, 2000.0);
    fileAnswers = QStringList { scanBov };
    ui->cmdLoadScan->click();
    ASSERT_NE(viewer->rawScan(), nullptr);
    ASSERT_EQ(viewer->rawScan()->numPoints, count);
    ui->cmd_georeference->click();
    ui->cmd_compare->click();
    ASSERT_TRUE(viewer->isAnalysisDone());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Timer: Completed in ")) << messages[0].toStdString();

    const PointCloud* scan = viewer->placedScan();
    ASSERT_NE(scan, nullptr);
    EXPECT_DOUBLE_EQ(scan->tx, 5.0);
    EXPECT_DOUBLE_EQ(scan->ty, -3.0);
    EXPECT_DOUBLE_EQ(scan->tz, 1.0);
    ASSERT_EQ(scan->cls.size(), size_t(count));
    ASSERT_EQ(scan->dist.size(), size_t(count));
    // Unchanged points lie on their base points: "below" the minimum. Moved wall points away
    // from the wall's edges are 0.25 m from their base points: gradient class
    // trunc(256 * (0.25 - 0.01) / (1 - 0.01)) = 62. Near the edges another surface's base point
    // may be nearer, never farther.
    int unchanged = 0;
    int wallInside = 0;
    for (int i = 0; i < count; ++i) {
        const sim::MonitorPoint& p = scanned[size_t(i)];
        const float d = scan->dist[size_t(i)];
        const int c = scan->cls[size_t(i)];
        if (!onMovedWall[size_t(i)]) {
            ++unchanged;
            ASSERT_EQ(c, classBelow) << "point " << i << " distance " << d;
            ASSERT_LE(d, 0.01f) << "point " << i;
        } else if (std::fabs(p.y) < 7.5f && p.z > -1.0f && p.z < 5.5f) {
            ++wallInside;
            ASSERT_EQ(c, 62) << "point " << i << " distance " << d;
            ASSERT_NEAR(d, 0.25f, 1e-4f) << "point " << i;
        } else {
            ASSERT_LE(d, 0.2501f) << "point " << i;
            ASSERT_TRUE(c <= 62 || c == classBelow) << "point " << i << " class " << c;
        }
    }
    EXPECT_GT(unchanged, count / 2);
    EXPECT_GT(wallInside, 100);

    // The view shows the analysed scan alone.
    ASSERT_NE(viewer->currentView(), nullptr);
    EXPECT_EQ(viewer->currentView()->ds2, scan);
    EXPECT_FALSE(viewer->currentView()->draw_ds1);
}

TEST_F(FieldCycleTest, ConverterRefusesMalformedMonitorFiles)
{
    struct Case
    {
        const char* name;
        QByteArray bytes; // null: no file
        const char* reason; // part of the text the converter prints
    };
    QByteArray twoPoints(24, '\0');
    const Case cases[] = {
        { "missing.mon.rxp", QByteArray(), "cannot open monitor file" },
        { "text.mon.rxp", "1 2 3\n", "not a monitor file" },
        { "version.mon.rxp", "SIMRXP 2 2\n" + twoPoints, "not a monitor file" },
        { "negative.mon.rxp", "SIMRXP 1 -2\n" + twoPoints, "not a monitor file" },
        { "noline.mon.rxp", "SIMRXP 1 2", "not a monitor file" },
        { "short.mon.rxp", "SIMRXP 1 3\n" + twoPoints, "holds 24 bytes of points, its header says 3 points" },
        { "long.mon.rxp", "SIMRXP 1 1\n" + twoPoints, "holds 24 bytes of points, its header says 1 points" },
        { "huge.mon.rxp", "SIMRXP 1 99999999999999999999999\n", "not a monitor file" },
    };
    QStringList arguments;
    for (const Case& c : cases) {
        if (!c.bytes.isNull())
            writeBytes(workDir + "/" + c.name, c.bytes);
        arguments << QString::fromLatin1(c.name);
    }
    arguments << QStringLiteral("good.mon.rxp");
    QByteArray good = "SIMRXP 1 2\n";
    for (float v : { 1.5f, -2.0f, 3.25f, 1e-3f, 100.0f, -0.5f })
        appendLittleEndian(good, &v, 4);
    writeBytes(workDir + "/good.mon.rxp", good);

    const ConverterRun run = runConverter(workDir, arguments);
    ASSERT_EQ(run.exitCode, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(run.err.contains(QStringLiteral("Cannot open: %1\n").arg(QLatin1String(c.name))))
            << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QLatin1String(c.reason))) << run.out.toStdString();
        QString bov = QString::fromLatin1(c.name);
        bov.replace(QStringLiteral(".rxp"), QStringLiteral(".bov"));
        EXPECT_FALSE(QFile::exists(workDir + "/" + bov));
    }
    // A good file after the refused ones still converts.
    EXPECT_TRUE(run.out.contains(QStringLiteral("Completed converting 2 of 2 points in file good.mon.rxp\n")))
        << run.out.toStdString();
    EXPECT_EQ(readBytes(workDir + "/good.mon.bov"), good.mid(11));
}

} // namespace
