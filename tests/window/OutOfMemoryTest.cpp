// Commands that run out of memory for a large scan: a warning box, and the window as it was.
#include "LargeAllocations.h"
#include "WindowFixture.h"

#include "engine/HashGrid.h"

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
        EXPECT_EQ(window.base(), base);
        EXPECT_EQ(window.rawScan(), raw);
        EXPECT_EQ(window.placedScan(), placed);
        EXPECT_EQ(window.baseGrid(), grid);
        EXPECT_EQ(window.baseGrid()->builtCellSize, gridCellSize);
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

void expectNoMemoryBox(const std::vector<Message>& messages, const char* title)
{
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, corvane::MessageKind::Warning);
    EXPECT_EQ(messages[0].title, QLatin1String(title));
    EXPECT_TRUE(
        messages[0].text.contains(QStringLiteral("not enough memory for %1 points").arg(bigScanPoints)))
        << messages[0].text.toStdString();
}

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
