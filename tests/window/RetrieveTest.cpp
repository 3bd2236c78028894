// Launch Scanner Controls and Retrieve Scan Data: program starts, the scan information file, the
// roll and pitch boxes and the survey log.
#include "WindowFixture.h"

#include "ScanInfo.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QThread>

namespace {

// Each retrieval appends this CRLF-ended header and then one data line, so the log repeats the
// header once per entry.
const QByteArray header = "#Filename,X,Y,Z,Roll,Pitch,Yaw,Level Status\r\n";

} // namespace

TEST_F(WindowTest, RetrieveScanDataAsTheDriverWritesIt)
{
    // The info file uses CRLF line ends and blank lines between blocks; under #VZ_INCL the first
    // value is the roll and the second the pitch.
    writeBytes(path("rt_info.txt"),
        "#VZ_PROJ\r\nDam\r\n\r\n#VZ_PATH\r\nC:/rt/110728_101010.mon.rxp\r\n\r\n#VZ_INCL\r\n0.25\r\n-1.5\r\n");
    ui->dblSB_X->setValue(10.5);
    ui->dblSB_Y->setValue(20);
    ui->dblSB_Z->setValue(0.125);
    // Answers the next file dialog with this path.
    fileAnswers = { path("rt_info.txt") };
    press(ui->cmdFetchScan);

    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].caption, QLatin1String("Select File"));
    EXPECT_EQ(dialogs[0].filter, QLatin1String("text file (*.txt)"));
    ASSERT_EQ(detachedStarts.size(), 1u);
    EXPECT_EQ(detachedStarts[0].program, QLatin1String("bov/Pontrel"));
    // The converter is started detached, with the #VZ_PATH value as its only argument.
    EXPECT_EQ(detachedStarts[0].arguments, QStringList { QStringLiteral("C:/rt/110728_101010.mon.rxp") });
    EXPECT_EQ(ui->dblSB_roll->text(), QLatin1String("0.2500"));
    EXPECT_EQ(ui->dblSB_pitch->text(), QLatin1String("-1.5000"));
    // The data line holds the project name, X, Y and Z from the boxes, roll and pitch from the
    // file, then 0 and L; the log is named after the project and written in the test directory.
    const QByteArray once = header + "Dam,10.5,20,0.125,0.25,-1.5,0,L\r\n";
    EXPECT_EQ(readBytes(path("Dam.csv")), once);

    // A second retrieval appends header and data again.
    fileAnswers = { path("rt_info.txt") };
    press(ui->cmdFetchScan);
    EXPECT_EQ(readBytes(path("Dam.csv")), once + once);
    EXPECT_EQ(detachedStarts.size(), 2u);
}

TEST_F(WindowTest, RetrieveScanDataReadsTagsLinesAndNumbersAsWritten)
{
    struct Case
    {
        const char* name;
        QByteArray file;
        // One converter start per #VZ_PATH block, in file order.
        QStringList starts; // converter arguments, one start each
        double roll, pitch;
        const char* logName; // null: "error" on standard output and no log
        QByteArray logData; // the data line
    };
    // For example, the long-decimals case writes 50000 and 0.1234567: the roll box shows 180 and
    // the pitch box rounds to 0.1235, its four decimals, and both values reach the log.
    const Case cases[] = {
        { "tags with blanks; path keeps its own", "  #VZ_PATH  \n  /scans/a b.rxp \n",
            { "  /scans/a b.rxp " }, 5, 6, nullptr, {} },
        { "two blocks of each", "#VZ_PROJ\nFirst\n#VZ_PATH\n/a.rxp\n#VZ_PROJ\nSecond\n#VZ_PATH\n/b.rxp\n",
            { "/a.rxp", "/b.rxp" }, 5, 6, "Second.csv", "Second,4.91235e+06,0,0,5,6,0,L\r\n" },
        { "inclination on the last line", "#VZ_PROJ\nP\n#VZ_INCL\n", {}, 0, 0, "P.csv",
            "P,4.91235e+06,0,0,0,0,0,L\r\n" },
        { "no-inclination value and long decimals", "#VZ_PROJ\nP\n#VZ_INCL\n50000\n 0.1234567 \n", {}, 180,
            0.1235, "P.csv", "P,4.91235e+06,0,0,180,0.1235,0,L\r\n" },
        { "not numbers", "#VZ_PROJ\nP\n#VZ_INCL\nabc\nnan\n", {}, 0, 0, "P.csv",
            "P,4.91235e+06,0,0,0,0,0,L\r\n" },
        { "project on the last line", "#VZ_PROJ", {}, 5, 6, ".csv", ",4.91235e+06,0,0,5,6,0,L\r\n" },
        { "value lines are not tags", "#VZ_PROJ\n#VZ_PATH\nx\n", {}, 5, 6, "#VZ_PATH.csv",
            "#VZ_PATH,4.91235e+06,0,0,5,6,0,L\r\n" },
        { "name leaving the directory", "#VZ_PROJ\n../evil\n", {}, 5, 6, nullptr, {} },
        { "name with a separator", "#VZ_PROJ\nsub/evil\n", {}, 5, 6, nullptr, {} },
        { "name with a backslash", "#VZ_PROJ\nsub\\evil\n", {}, 5, 6, nullptr, {} },
        { "name of dots", "#VZ_PROJ\n..\n", {}, 5, 6, nullptr, {} },
    };
    // The sub directory exists, so a name containing a separator could land a log inside it; it is
    // checked to stay empty at the end.
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes earlier cases' logs, hidden ones included, because an empty project name
        // produces the hidden file ".csv".
        for (const QString& name :
            QDir(dir.path()).entryList({ QStringLiteral("*.csv") }, QDir::Files | QDir::Hidden))
            QFile::remove(path(name));
        detachedStarts.clear();
        // The roll and pitch boxes are reset to 5 and 6 each case, so a file without inclination
        // values leaves exactly these.
        ui->dblSB_X->setValue(4912345.5);
        ui->dblSB_roll->setValue(5);
        ui->dblSB_pitch->setValue(6);
        writeBytes(path("info.txt"), c.file);
        fileAnswers = { path("info.txt") };
        // Refused names print "error" on standard output instead of writing a log, so output is
        // captured for each case.
        testing::internal::CaptureStdout();
        press(ui->cmdFetchScan);
        const std::string out = testing::internal::GetCapturedStdout();

        QStringList started;
        for (const DetachedStart& start : detachedStarts) {
            EXPECT_EQ(start.program, QLatin1String("bov/Pontrel"));
            // Each start must carry exactly one argument, even a path containing spaces.
            ASSERT_EQ(start.arguments.size(), 1);
            started << start.arguments[0];
        }
        EXPECT_EQ(started, c.starts);
        EXPECT_DOUBLE_EQ(ui->dblSB_roll->value(), c.roll);
        EXPECT_DOUBLE_EQ(ui->dblSB_pitch->value(), c.pitch);
        const QStringList logs
            = QDir(dir.path()).entryList({ QStringLiteral("*.csv") }, QDir::Files | QDir::Hidden);
        // An accepted name gives empty output and exactly one log; a refused one gives "error" and
        // no log at all.
        if (c.logName) {
            EXPECT_EQ(out, "");
            EXPECT_EQ(logs, QStringList { QLatin1String(c.logName) });
            EXPECT_EQ(
                readBytes(path(QLatin1String(c.logName))).toStdString(), (header + c.logData).toStdString());
        } else {
            EXPECT_EQ(out, "error");
            EXPECT_TRUE(logs.isEmpty()) << logs.join(' ').toStdString();
        }
    }
    EXPECT_TRUE(QDir(path("sub")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The "../evil" case must not have written anything next to the test directory.
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).absoluteFilePath(QStringLiteral("../evil.csv"))));
}

TEST_F(WindowTest, RetrieveScanDataDoesNothingWhenCancelledOrUnreadable)
{
    ui->dblSB_roll->setValue(3);
    testing::internal::CaptureStdout();
    // The first press has no answer queued; the second names a file that does not exist.
    press(ui->cmdFetchScan);
    fileAnswers = { path("missing.txt") };
    press(ui->cmdFetchScan);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(dialogs.size(), 2u);
    EXPECT_TRUE(detachedStarts.empty());
    EXPECT_DOUBLE_EQ(ui->dblSB_roll->value(), 3);
    // Nothing is printed, nothing started, the roll box keeps 3, and the test directory holds no
    // file at all.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(WindowSurveyLog, NumbersTakeTheShortestFormWithSixDigits)
{
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    // An empty file yields no project.
    EXPECT_FALSE(readScanInfo(empty).hasProject);

    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("Log.csv"));
    // The six values fill the X, Y, Z, Roll, Pitch and Yaw columns in that order.
    const double values[6] = { 4912345.5, 0.1234567, -20, 1e-5, 180, -0.5 };
    ASSERT_TRUE(appendSurveyLog(log, QStringLiteral("Log"), values));
    // Six significant digits, shortest form: 4912345.5 becomes 4.91235e+06, 0.1234567 becomes
    // 0.123457 and 1e-5 becomes 1e-05.
    const QByteArray first = header + "Log,4.91235e+06,0.123457,-20,1e-05,180,-0.5,L\r\n";
    EXPECT_EQ(readBytes(log), first);
    // Exact halves round to even, as the C library's %g does: an easting of 4912345 m is 4.91234e+06.
    const double halves[6] = { 4912345, 123.0625, -1234565, 0, 0, 0 };
    ASSERT_TRUE(appendSurveyLog(log, QStringLiteral("Log"), halves));
    // 123.0625 rounds to 123.062 and -1234565 to -1.23456e+06, both to even.
    EXPECT_EQ(readBytes(log), first + header + "Log,4.91234e+06,123.062,-1.23456e+06,0,0,0,L\r\n");
    // A disk that takes nothing is a failure, not a written entry.
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        EXPECT_FALSE(appendSurveyLog(QStringLiteral("/dev/full"), QStringLiteral("x"), values));
    }
    // A path inside a missing directory, and an empty path, both report failure.
    EXPECT_FALSE(
        appendSurveyLog(dir.filePath(QStringLiteral("no/such/dir.csv")), QStringLiteral("x"), values));
    EXPECT_FALSE(appendSurveyLog(QString(), QString(), values));
}

TEST_F(WindowTest, LaunchScannerControlsStartsOneDriverPerPress)
{
    press(ui->cmdLaunchScannerControls);
    press(ui->cmdLaunchScannerControls);
    ASSERT_EQ(attachedStarts.size(), 2u);
    // Each press starts its own process, and the window is the parent of each one.
    EXPECT_NE(attachedStarts[0].process, attachedStarts[1].process);
    for (const AttachedStart& start : attachedStarts) {
        EXPECT_EQ(start.program, QLatin1String("vz/Halvek"));
        EXPECT_EQ(start.process->parent(), window.get());
    }
    // Both process objects are still children of the window after starting.
    EXPECT_EQ(window->findChildren<QProcess*>().size(), 2);
}

TEST_F(WindowTest, ProgramsReallyStartFromTheCurrentDirectory)
{
#ifdef Q_OS_WIN
    // The programs below are shell scripts and cannot run here.
    GTEST_SKIP() << "the stand-in programs are shell scripts";
#endif
    // Stand-ins for the two programs: each notes where it ran and with what.
    QDir(dir.path()).mkpath(QStringLiteral("vz"));
    // The programs are run by these relative paths, so they are placed under the test directory,
    // which serves as the current directory.
    QDir(dir.path()).mkpath(QStringLiteral("bov"));
    writeBytes(path("vz/Halvek"), "#!/bin/sh\npwd > driver-ran\n");
    // The converter writes its argument count and first argument to a temporary file and then
    // renames it, so once converter-ran exists it is complete.
    writeBytes(path("bov/Pontrel"),
        "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > converter-ran.tmp\nmv converter-ran.tmp converter-ran\n");
    for (const char* program : { "vz/Halvek", "bov/Pontrel" })
        QFile::setPermissions(path(QLatin1String(program)), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // A new window replaces the fixture's; only its file dialog is answered here, so both programs
    // actually start.
    window = std::make_unique<corvane>();
    ui = window->form();
    window->openFileName
        = [this](QWidget*, const QString&, const QString&, const QString&) { return path("rt_info.txt"); };
    writeBytes(path("rt_info.txt"), "#VZ_PATH\n/data/scan one.mon.rxp\n");

    press(ui->cmdLaunchScannerControls);
    auto* process = window->findChild<QProcess*>();
    ASSERT_NE(process, nullptr);
    ASSERT_TRUE(process->waitForFinished(60000));
    // The canonical path is used so that a temporary directory reached through a symbolic link
    // still matches what pwd prints.
    EXPECT_EQ(readBytes(path("driver-ran")).trimmed(), QFileInfo(dir.path()).canonicalFilePath().toUtf8());

    testing::internal::CaptureStdout();
    press(ui->cmdFetchScan);
    testing::internal::GetCapturedStdout();
    // The converter runs on its own; wait for its note (bounded, not part of the check).
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(path("converter-ran")) && waited.elapsed() < 60000)
        QThread::msleep(10);
    // One argument, and the space in the path stays inside it.
    EXPECT_EQ(readBytes(path("converter-ran")), "1|/data/scan one.mon.rxp");
}
