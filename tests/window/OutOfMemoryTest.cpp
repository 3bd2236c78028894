// Commands that run out of memory for a large scan: a warning box, and the window as it was.
#include "LargeAllocations.h"
#include "WindowFixture.h"

#include "engine/HashGrid.h"

#include <algorithm>
#include <functional>

namespace {

// The scan's 12-byte records make its point arrays (3.6 MB) and its distance and class arrays
// (1.2 MB each) the only allocations of a megabyte or more in these commands; the base is small.
constexpr int bigScanPoints = 300000;
constexpr size_t largeBytes = size_t(1) << 20;

std::vector<float> grid10x10()
{
    std::vector<float> xyz;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            xyz.insert(xyz.end(), { 0.5f * float(i), 0.5f * float(j), 0.0f });
    return xyz;
}

std::vector<float> bigScan()
{
    std::vector<float> xyz;
    xyz.reserve(3 * size_t(bigScanPoints));
    for (int p = 0; p < bigScanPoints; ++p)
        xyz.insert(xyz.end(), { 0.0045f * float(p % 1000), 0.015f * float(p / 1000), 0.1f });
    return xyz;
}

// What a command that fails for want of memory must leave exactly as it was.
struct Snapshot
{
    explicit Snapshot(const corvane& window)
        : base(window.base())
        , raw(window.rawScan())
        , placed(window.placedScan())
        , grid(window.baseGrid())
        , view(window.currentView())
        , rawCopy(*raw)
        , placedCopy(*placed)
        , gridCellSize(grid->builtCellSize)
        , analysisDone(window.isAnalysisDone())
    {
    }

    void expectSame(const corvane& window) const
    {
        EXPECT_EQ(window.baseGrid(), grid);
        EXPECT_EQ(window.baseGrid()->builtCellSize, gridCellSize);
        expectSameBesidesGrid(window);
    }

    void expectSameBesidesGrid(const corvane& window) const
    {
        EXPECT_EQ(window.base(), base);
        EXPECT_EQ(window.rawScan(), raw);
        EXPECT_EQ(window.placedScan(), placed);
        EXPECT_EQ(window.currentView(), view);
        EXPECT_EQ(window.isAnalysisDone(), analysisDone);
        EXPECT_TRUE(baseLoaded && scanLoaded);
        for (const auto& [now, before] : { std::pair { raw, &rawCopy }, std::pair { placed, &placedCopy } }) {
            EXPECT_EQ(now->numPoints, before->numPoints);
            EXPECT_EQ(now->points, before->points);
            EXPECT_EQ(now->dist, before->dist);
            EXPECT_EQ(now->cls, before->cls);
            EXPECT_EQ(now->tx, before->tx);
            EXPECT_EQ(now->minX, before->minX);
        }
    }

    const PointCloud* base;
    const PointCloud* raw;
    const PointCloud* placed;
    const HashGrid* grid;
    GLWidget* view;
    PointCloud rawCopy;
    PointCloud placedCopy;
    float gridCellSize;
    bool analysisDone;
};

// A base whose grid takes several megabytes: 600 x 500 points 5 cm apart, 400 to a cube of 1 m.
constexpr int bigBasePoints = 300000;

std::vector<float> bigBase()
{
    std::vector<float> xyz;
    xyz.reserve(3 * size_t(bigBasePoints));
    for (int p = 0; p < bigBasePoints; ++p)
        xyz.insert(xyz.end(), { 0.05f * float(p % 600), 0.05f * float(p / 600), 0.01f * float(p % 7) });
    return xyz;
}

// 200 points over that base, a few centimetres above it.
std::vector<float> smallScanOverBigBase()
{
    std::vector<float> xyz;
    for (int p = 0; p < 200; ++p)
        xyz.insert(xyz.end(), { 0.13f * float(p % 20) + 1, 0.11f * float(p / 20) + 1, 0.04f });
    return xyz;
}

void expectNoMemoryBox(const std::vector<Message>& messages, const char* title)
{
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, corvane::MessageKind::Warning);
    EXPECT_EQ(messages[0].title, QLatin1String(title));
    EXPECT_TRUE(
        messages[0].text.contains(QStringLiteral("not enough memory for %1 points").arg(bigScanPoints)))
        << messages[0].text.toStdString();
}

// A command that builds the grid over the base again.
struct GridCommand
{
    const char* name;
    std::function<void()> run;
    bool loadsBase; // Load Base Object: it also loads the points of another base
};

// The big base (base.bov and a copy, other.bov) and the small scan over it, with the four commands
// that build the grid again.
class GridRebuildTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        writeBov(path("base.bov"), bigBase());
        writeBov(path("other.bov"), bigBase());
        writeBov(path("scan.bov"), smallScanOverBigBase());
    }

    std::vector<GridCommand> gridCommands()
    {
        return {
            { "Auto-Correct Yaw", [this] { press(ui->cmdautocorrectyaw); }, false },
            { "Change Analysis", [this] { press(ui->cmd_compare); }, false },
            { "CalcRMS", [this] { ui->actionCalcRMS->trigger(); }, false },
            { "Load Base Object", [this] { loadBase(path("other.bov")); }, true },
        };
    }
};

} // namespace

TEST_F(WindowTest, LoadNewScanWithoutMemoryForThePlacedCopyKeepsTheWindowAsItWas)
{
    writeBov(path("base.bov"), grid10x10());
    writeBov(path("scan.bov"), { 1, 1, 0.1f, 2, 2, 0.3f });
    writeBov(path("big.bov"), bigScan());
    loadBase(path("base.bov"));
    loadScan(path("scan.bov"));
    press(ui->cmd_compare);
    const Snapshot before(*window);
    messages.clear();

    {
        // The loader's array is served; the placed copy of the scan is not.
        LargeAllocationsFail fail(largeBytes, 1);
        loadScan(path("big.bov"));
        EXPECT_EQ(fail.refused(), 1);
    }
    expectNoMemoryBox(messages, "Load New Scan");
    before.expectSame(*window);

    // With the memory there, the same scan loads.
    loadScan(path("big.bov"));
    ASSERT_NE(window->placedScan(), nullptr);
    EXPECT_EQ(window->placedScan()->numPoints, bigScanPoints);
    EXPECT_EQ(window->placedScan()->points, window->rawScan()->points);
}

TEST_F(WindowTest, ChangeAnalysisWithoutMemoryForDistancesAndClassesKeepsTheWindowAsItWas)
{
    writeBov(path("base.bov"), grid10x10());
    writeBov(path("scan.bov"), { 1, 1, 0.1f, 2, 2, 0.3f });
    writeBov(path("big.bov"), bigScan());
    ui->dblSB_CubeSize->setValue(0.5);
    loadBase(path("base.bov"));
    loadScan(path("scan.bov"));
    press(ui->cmd_compare);
    loadScan(path("big.bov"));
    const Snapshot before(*window);
    messages.clear();

    // Another cube size: a grid rebuilt before the arrays fail would show.
    ui->dblSB_CubeSize->setValue(0.25);
    {
        LargeAllocationsFail fail(largeBytes);
        press(ui->cmd_compare);
        EXPECT_GE(fail.refused(), 1);
    }
    expectNoMemoryBox(messages, "Change Analysis");
    before.expectSame(*window);

    // With the memory there, the analysis runs.
    messages.clear();
    press(ui->cmd_compare);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, QLatin1String("Timer"));
    EXPECT_EQ(window->placedScan()->cls.size(), size_t(bigScanPoints));
    EXPECT_EQ(window->baseGrid()->builtCellSize, 0.25f);
    EXPECT_NE(window->currentView(), before.view);
}

// Each command that builds the grid again releases the grid it replaces before it builds the new one,
// so that it never holds two: at no moment does it hold a quarter of one grid's node block more than
// it held when it started (holding two grids, it would hold more than a whole grid more). Load Base
// Object holds the new base besides.
TEST_F(GridRebuildTest, GridRebuildsHoldOneGridAtATime)
{
    loadBase(path("base.bov"));
    loadScan(path("scan.bov"));
    ASSERT_NE(window->baseGrid(), nullptr);
    const int64_t nodeBlock = int64_t(window->baseGrid()->numNodes * sizeof(GridNode));
    const int64_t baseBytes = int64_t(window->base()->points.size() * sizeof(float));

    for (const GridCommand& command : gridCommands()) {
        const int64_t kept = command.loadsBase ? baseBytes : 0; // what it holds on to besides a grid
        const HeldBytesPeak peak;
        testing::internal::CaptureStdout();
        command.run();
        testing::internal::GetCapturedStdout();
        ASSERT_NE(window->baseGrid(), nullptr) << command.name;
        EXPECT_EQ(window->baseGrid()->cloud, window->base()) << command.name;
        EXPECT_LT(peak.growth(), kept + nodeBlock / 4) << command.name;
    }
}

// A grid that cannot be built for want of memory: the box names both causes and the base's points;
// the window is left without a grid, but its base, scan, placement, boxes, classes and view stay as
// they were, and the next command that needs the grid builds it.
TEST_F(GridRebuildTest, FailedGridBuildChangesNothingElseAndTheNextCommandBuildsTheGrid)
{
    for (const GridCommand& command : gridCommands()) {
        loadBase(path("base.bov"));
        loadScan(path("scan.bov"));
        press(ui->cmd_compare);
        // Boxes changed but not applied: a command that went on would apply them.
        ui->dblSB_X->setValue(5);
        ui->dblSB_Yaw->setValue(30);
        ui->dblSB_maxThresh->setValue(0.5);
        const Snapshot before(*window);
        messages.clear();

        testing::internal::CaptureStdout();
        {
            // Served before the grid's: the loaded points of another base.
            LargeAllocationsFail fail(largeBytes, command.loadsBase ? 1 : 0);
            command.run();
            EXPECT_GE(fail.refused(), 1) << command.name;
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("ERROR, not enough memory for the hash table (300000 points)"), std::string::npos)
            << command.name << ": " << out;
        ASSERT_EQ(messages.size(), 1u) << command.name;
        EXPECT_EQ(messages[0].title, QLatin1String("Cube Size")) << command.name;
        EXPECT_TRUE(messages[0].text.contains(
            QStringLiteral("not enough memory for its %1 points").arg(bigBasePoints)))
            << command.name << ": " << messages[0].text.toStdString();
        EXPECT_EQ(window->baseGrid(), nullptr) << command.name;
        before.expectSameBesidesGrid(*window);
        EXPECT_EQ(ui->dblSB_Yaw->value(), 30) << command.name;
        EXPECT_EQ(window->placedScan()->tx, before.placedCopy.tx) << command.name;

        messages.clear();
        ui->dblSB_maxThresh->setValue(1);
        press(ui->cmd_compare);
        ASSERT_EQ(messages.size(), 1u) << command.name;
        EXPECT_EQ(messages[0].title, QLatin1String("Timer")) << command.name;
        ASSERT_NE(window->baseGrid(), nullptr) << command.name;
        EXPECT_EQ(window->baseGrid()->cloud, before.base) << command.name;
        const std::vector<float>& dist = window->placedScan()->dist;
        EXPECT_TRUE(std::all_of(dist.begin(), dist.end(), [](float d) { return d <= 0.05f; }))
            << command.name;
    }
}
