// Performance Test Run: the timing table's layout and the run's dialogs, messages and side effects.
#include "WindowFixture.h"

#include "TimingRun.h"
#include "engine/PointCloud.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

void writeTinyClouds(const QString& base, const QString& scan)
{
    // Three points per cloud; the scan's last point at (5, 5, 5) lies far from every base point.
    writeBov(base, { 0, 0, 0, 1, 1, 1, 2, 0.5f, 0 });
    writeBov(scan, { 0.05f, 0, 0, 1, 1.2f, 1, 5, 5, 5 });
}

// Checks the whole table: header, one line per maximum distance with its measured and empty cells.
void expectTimingTable(const QByteArray& table)
{
    const QList<QByteArray> lines = table.split('\n');
    // Splitting on the final line feed adds one empty part, so 20 lines give 21 parts.
    ASSERT_EQ(lines.size(), 21); // 20 lines, each ending in a line feed
    EXPECT_TRUE(lines[20].isEmpty());
    EXPECT_EQ(lines[0].toStdString(),
        "MaxDist,Min0.000,Min0.001,Min0.002,Min0.005,Min0.010,Min0.020,Min0.050,Min0.100,Min0.200,Min0.500,"
        "Min1.000");
    struct Row
    {
        const char* start;
        int emptyCells; // at the end of the line
    };
    // A cell is empty where its minimum exceeds the row's maximum: the 0.1 row leaves Min0.200,
    // Min0.500 and Min1.000 empty, while Min0.100 equal to 0.1 is still measured.
    const Row rows[19] = { { "0.100000", 3 }, { "0.200000", 2 }, { "0.300000", 2 }, { "0.400000", 2 },
        { "0.500000", 1 }, { "0.600000", 1 }, { "0.700000", 1 }, { "0.800000", 1 }, { "0.900000", 1 },
        { "1.000000", 0 }, { "2.000000", 0 }, { "3.000000", 0 }, { "4.000000", 0 }, { "5.000000", 0 },
        { "6.000000", 0 }, { "7.000000", 0 }, { "8.000000", 0 }, { "9.000000", 0 }, { "10.000000", 0 } };
    // A measured cell is a non-negative number with exactly six decimals.
    const QRegularExpression measured(QStringLiteral("^\\d+\\.\\d{6}$"));
    for (int r = 0; r < 19; ++r) {
        SCOPED_TRACE(rows[r].start);
        const QList<QByteArray> cells = lines[r + 1].split(',');
        ASSERT_EQ(cells.size(), 12);
        EXPECT_EQ(cells[0], QByteArray(rows[r].start));
        for (int c = 1; c <= 11; ++c) {
            // The last emptyCells of the eleven cells must be empty; all the others must be
            // measured.
            if (c > 11 - rows[r].emptyCells) {
                EXPECT_TRUE(cells[c].isEmpty()) << c;
            } else {
                EXPECT_TRUE(measured.match(QString::fromLatin1(cells[c])).hasMatch())
                    << cells[c].toStdString();
            }
        }
    }
}

} // namespace

TEST(WindowTimingTable, LayoutIsExact)
{
    QTemporaryDir dir;
    writeTinyClouds(dir.filePath("base.bov"), dir.filePath("scan.bov"));
    const auto base = loadBov(dir.filePath("base.bov").toStdString());
    const auto scan = loadBov(dir.filePath("scan.bov").toStdString());
    ASSERT_TRUE(base && scan);
    const QString table = dir.filePath("timingsms.csv");
    ASSERT_EQ(writeTimingTable(table, *base, *scan), TimingRunResult::Done);
    expectTimingTable(readBytes(table));

    // A cloud whose grid cannot be built for the small distances leaves no partial table.
    PointCloud wide;
    // Two points 1e9 apart on each axis, with bounds to match, so no grid can be built at the
    // small distances and no table file is left.
    wide.points = { 0, 0, 0, 1e9f, 1e9f, 1e9f };
    wide.numPoints = 2;
    wide.maxX = wide.maxY = wide.maxZ = 1e9;
    EXPECT_EQ(writeTimingTable(table, wide, *scan), TimingRunResult::NoGrid);
    EXPECT_FALSE(QFile::exists(table));
    // A table path inside a missing directory cannot be opened.
    EXPECT_EQ(writeTimingTable(dir.filePath("no/such/dir.csv"), *base, *scan), TimingRunResult::CannotOpen);

    // A full disk: the table is reported as not written, and the incomplete one (here the link to
    // the full device) is removed.
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), table));
        EXPECT_EQ(writeTimingTable(table, *base, *scan), TimingRunResult::WriteFailed);
        // Removing the incomplete table removes the link itself and leaves the device in place.
        EXPECT_FALSE(QFileInfo(table).isSymLink());
        EXPECT_TRUE(QFile::exists(QStringLiteral("/dev/full")));
    }
}

TEST_F(WindowTest, PerformanceTestRunWritesTheTableAndLeavesTheWindowAlone)
{
    writeTinyClouds(path("base.bov"), path("scan.bov"));
    loadBase(path("base.bov"));
    loadScan(path("scan.bov"));
    const PointCloud* base = window->base();
    const PointCloud* scan = window->placedScan();
    // A copy of the placed points, to show afterwards that the run did not move the scan.
    const std::vector<float> scanPoints = scan->points;
    GLWidget* view = window->currentView();
    // Clears the dialogs made by the two loads, so that only the run's two are counted.
    dialogs.clear();

    fileAnswers = { path("base.bov"), path("scan.bov") };
    ui->actionPerformance_Test_Run->trigger();
    ASSERT_EQ(dialogs.size(), 2u);
    // The two file dialogs use different filter strings, and both are checked as written.
    EXPECT_EQ(dialogs[0].filter, QLatin1String("BINARY (*.bov)"));
    EXPECT_EQ(dialogs[1].filter, QLatin1String("BINARY XYZ(*.bov)"));
    EXPECT_EQ(dialogs[1].caption, QLatin1String("Select File"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, corvane::MessageKind::Information);
    EXPECT_EQ(messages[0].title, QLatin1String("Notice"));
    EXPECT_EQ(messages[0].text, QLatin1String("Completed timed runs"));
    expectTimingTable(readBytes(path("timingsms.csv")));

    EXPECT_EQ(window->base(), base);
    EXPECT_EQ(window->placedScan(), scan);
    EXPECT_EQ(scan->points, scanPoints);
    EXPECT_EQ(window->currentView(), view);
}

TEST_F(WindowTest, PerformanceTestRunWritesNothingWhenADialogIsCancelledOrALoadFails)
{
    writeTinyClouds(path("base.bov"), path("scan.bov"));
    writeBytes(path("timingsms.csv"), "older table\n");
    // Each answer list feeds the run's two dialogs in order; an empty string cancels that dialog.
    const std::vector<std::vector<QString>> answers = {
        { path("base.bov") }, // the second dialog is cancelled
        { QString(), path("scan.bov") }, // the first is cancelled; the second still shows
        { path("base.bov"), path("missing.bov") },
        { path("scan.txt"), path("scan.bov") },
    };
    for (const auto& answer : answers) {
        dialogs.clear();
        fileAnswers = answer;
        ui->actionPerformance_Test_Run->trigger();
        // Both dialogs show every time, even when the first is cancelled or its file fails to
        // load.
        EXPECT_EQ(dialogs.size(), 2u);
    }
    EXPECT_TRUE(messages.empty());
    // With no run completed there is no notice, and the older table stays as it was.
    EXPECT_EQ(readBytes(path("timingsms.csv")), "older table\n");
}

TEST_F(WindowTest, PerformanceTestRunOnAFullDiskWarnsInsteadOfAnnouncingCompletion)
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no full device here";
    writeTinyClouds(path("base.bov"), path("scan.bov"));
    // The table path is a link to the full device, so every write fails.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), path("timingsms.csv")));
    fileAnswers = { path("base.bov"), path("scan.bov") };
    ui->actionPerformance_Test_Run->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, corvane::MessageKind::Warning);
    EXPECT_EQ(messages[0].title, QLatin1String("Performance Test Run"));
    // After the warning, the incomplete table, here the link, has been removed.
    EXPECT_FALSE(QFileInfo(path("timingsms.csv")).isSymLink());
}
