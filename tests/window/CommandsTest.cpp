// The analysis commands on small binary point files written by the tests.
#include "WindowFixture.h"

#include "engine/HashGrid.h"
#include "engine/Placement.h"

#include <QRegularExpression>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr double piF = 3.1415927410125732;

QByteArray offsets(double x, double y, double z)
{
    const double values[3] = { x, y, z };
    return QByteArray(reinterpret_cast<const char*>(values), sizeof values);
}

// A 10 x 10 patch with 0.5 m spacing and some relief, so that a yaw error shows in x and y.
std::vector<float> patch()
{
    std::vector<float> xyz;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            xyz.push_back(0.5f * float(i));
            xyz.push_back(0.5f * float(j));
            xyz.push_back(0.2f * float((i * 7 + j * 3) % 5));
        }
    return xyz;
}

} // namespace

TEST_F(WindowTest, LoadBaseHandlesCancelBadFilesAndReplacesTheBase)
{
    // Cancelled: nothing changes.
    press(ui->cmdLoadBase);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].parent, window.get());
    EXPECT_EQ(dialogs[0].caption, QLatin1String("Select File"));
    EXPECT_EQ(dialogs[0].start, QDir::currentPath());
    EXPECT_EQ(dialogs[0].filter, QLatin1String("BINARY (*.bov)"));
    EXPECT_EQ(window->base(), nullptr);
    EXPECT_EQ(window->currentView(), nullptr);

    // Refused by the loader: no point set, no flag, no view.
    writeBov(path("points.txt"), { 1, 2, 3 });
    loadBase(path("points.txt"));
    loadBase(path("missing.bov"));
    EXPECT_EQ(window->base(), nullptr);
    EXPECT_FALSE(baseLoaded);
    EXPECT_EQ(window->currentView(), nullptr);
    EXPECT_TRUE(messages.empty());

    writeBov(path("base.bov"), { 0, 0, 0, 2, 1, 3, -1, 4, 0.5f });
    writeBytes(path("base.boh"), offsets(100, 200, 10));
    loadBase(path("base.bov"));
    const PointCloud* base = window->base();
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(baseLoaded);
    EXPECT_TRUE(base->isBase);
    EXPECT_EQ(base->numPoints, 3);
    EXPECT_DOUBLE_EQ(base->offX, 100);
    ASSERT_NE(window->baseGrid(), nullptr);
    EXPECT_EQ(window->baseGrid()->cloud, base);
    GLWidget* view = window->currentView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->draw_ds1);
    EXPECT_FALSE(view->draw_ds2);
    EXPECT_EQ(view->ds1, base);
    EXPECT_EQ(view->pointCount, 3);
    EXPECT_EQ(view->sceneBox.lowerCorner(), GLC_Point3d(-1, 0, 0));
    EXPECT_EQ(view->sceneBox.upperCorner(), GLC_Point3d(2, 4, 3));

    // A second base replaces the first, with a grid over the new one.
    writeBov(path("other.bov"), { 5, 5, 5 });
    loadBase(path("other.bov"));
    ASSERT_NE(window->base(), nullptr);
    EXPECT_EQ(window->base()->numPoints, 1);
    EXPECT_EQ(window->baseGrid()->cloud, window->base());
    EXPECT_EQ(window->currentView()->ds1, window->base());
}

TEST_F(WindowTest, LoadBaseRefusesAnOffsetFileThatIsNotANumberAndKeepsTheEarlierBase)
{
    writeBov(path("base.bov"), { 1, 1, 1 });
    writeBytes(path("base.boh"), offsets(100, 200, 10));
    loadBase(path("base.bov"));
    const PointCloud* base = window->base();
    ASSERT_NE(base, nullptr);
    GLWidget* view = window->currentView();

    writeBov(path("bad.bov"), { 5, 5, 5 });
    writeBytes(path("bad.boh"), offsets(100, std::nan(""), 10));
    testing::internal::CaptureStdout();
    loadBase(path("bad.bov"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("offset file " + path("bad.boh").toStdString()), std::string::npos) << out;
    EXPECT_EQ(window->base(), base);
    EXPECT_EQ(base->numPoints, 1);
    EXPECT_EQ(base->offY, 200);
    EXPECT_EQ(window->baseGrid()->cloud, base);
    EXPECT_EQ(window->currentView(), view);
    EXPECT_TRUE(messages.empty()); // the loader's message is the report, as for other damaged files
}

TEST_F(WindowTest, PathsBeyondAsciiReachTheLoader)
{
    writeBov(path(QStringLiteral("b\u00e4se.bov")), { 1, 1, 1 });
    loadBase(path(QStringLiteral("b\u00e4se.bov")));
    EXPECT_NE(window->base(), nullptr);
}

TEST_F(WindowTest, ZeroOrTooSmallCubeSizeBuildsNoGridAndChangesNothing)
{
    // A base so wide that cubes of 0.0001 m would need more indices per axis than an int holds.
    writeBov(path("base.bov"), { 0, 0, 0, 1e6f, 1e6f, 1e6f });
    writeBov(path("scan.bov"), { 0, 0, 0.5f, 3, 3, 3 });

    ui->dblSB_CubeSize->setValue(0);
    loadBase(path("base.bov"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, corvane::MessageKind::Warning);
    EXPECT_EQ(messages[0].title, QLatin1String("Cube Size"));
    EXPECT_TRUE(messages[0].text.contains(QLatin1String("greater than 0")));
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(window->base(), nullptr);
    EXPECT_FALSE(baseLoaded);

    // The engine refuses a grid whose cube indices would not fit: the base is not taken either.
    ui->dblSB_CubeSize->setValue(0.0001);
    loadBase(path("base.bov"));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[1].text.contains(QLatin1String("No search grid")));
    EXPECT_EQ(window->base(), nullptr);

    ui->dblSB_CubeSize->setValue(100 - 0.01);
    loadBase(path("base.bov"));
    loadScan(path("scan.bov"));
    ui->dblSB_minThresh->setValue(0);
    press(ui->cmd_compare);
    ASSERT_EQ(messages.size(), 3u);
    const std::vector<int32_t> classes = window->placedScan()->cls;
    ASSERT_EQ(classes.size(), 2u);
    GLWidget* view = window->currentView();

    // Each grid-building command refuses a cube size of 0 the same way and keeps the analysis.
    ui->dblSB_CubeSize->setValue(0);
    press(ui->cmd_compare);
    press(ui->cmdautocorrectyaw);
    ui->actionCalcRMS->trigger();
    ASSERT_EQ(messages.size(), 6u);
    for (size_t i = 3; i < 6; ++i)
        EXPECT_EQ(messages[i].title, QLatin1String("Cube Size"));
    EXPECT_EQ(window->placedScan()->cls, classes);
    EXPECT_EQ(window->currentView(), view);

    ui->dblSB_CubeSize->setValue(0.0001);
    press(ui->cmd_compare);
    ASSERT_EQ(messages.size(), 7u);
    EXPECT_TRUE(messages[6].text.contains(QLatin1String("No search grid")));
    EXPECT_EQ(window->placedScan()->cls, classes);
    EXPECT_EQ(window->currentView(), view);
}

TEST_F(WindowTest, LoadNewScanShowsTheScanUnplacedUntilGeoreference)
{
    writeBov(path("base.bov"), { 0, 0, 0, 1, 1, 1 });
    writeBytes(path("base.boh"), offsets(100, 200, 10));
    writeBov(path("scan.bov"), { 1, 0, 0, 2, 0.5f, -1 });
    ui->dblSB_X->setValue(101);
    ui->dblSB_Y->setValue(202);
    ui->dblSB_Z->setValue(10.5);
    ui->dblSB_Yaw->setValue(90);

    press(ui->cmdLoadScan);
    EXPECT_EQ(dialogs.back().filter, QLatin1String("BINARY XYZ(*.bov)"));
    EXPECT_EQ(window->rawScan(), nullptr);

    loadBase(path("base.bov"));
    loadScan(path("scan.bov"));
    const PointCloud* raw = window->rawScan();
    const PointCloud* placed = window->placedScan();
    ASSERT_NE(raw, nullptr);
    ASSERT_NE(placed, nullptr);
    EXPECT_TRUE(scanLoaded);
    EXPECT_FALSE(raw->isBase);
    EXPECT_FALSE(placed->isBase);
    EXPECT_EQ(placed->points, raw->points);
    EXPECT_EQ(placed->tx, 0);
    EXPECT_EQ(placed->yaw, 0);
    EXPECT_TRUE(placed->cls.empty());
    GLWidget* view = window->currentView();
    EXPECT_TRUE(view->draw_ds1);
    EXPECT_TRUE(view->draw_ds2);
    EXPECT_EQ(view->ds2, placed);
    // With both loaded the scene box is the scan's alone.
    EXPECT_EQ(view->sceneBox.lowerCorner(), GLC_Point3d(1, 0, -1));
    EXPECT_EQ(view->sceneBox.upperCorner(), GLC_Point3d(2, 0.5, 0));

    press(ui->cmd_georeference);
    for (const PointCloud* cloud : { window->rawScan(), window->placedScan() }) {
        EXPECT_DOUBLE_EQ(cloud->tx, 1);
        EXPECT_DOUBLE_EQ(cloud->ty, 2);
        EXPECT_DOUBLE_EQ(cloud->tz, 0.5);
        EXPECT_EQ(cloud->yaw, 90 * piF / 180);
        EXPECT_EQ(cloud->roll, 0);
    }
    // Yaw 90 degrees takes (1, 0, 0) to (0, 1, 0); then the translation.
    EXPECT_NEAR(window->placedScan()->points[0], 1, 1e-6);
    EXPECT_NEAR(window->placedScan()->points[1], 3, 1e-6);
    EXPECT_NEAR(window->placedScan()->points[2], 0.5, 1e-6);
    EXPECT_EQ(window->rawScan()->points[0], 1);
    EXPECT_NE(window->currentView(), view);
}

TEST_F(WindowTest, ChangeAnalysisClassifiesHidesTheBaseAndThresholdsReclassifyWithoutSearch)
{
    writeBov(path("base.bov"), { 0, 0, 0, 4, 4, 4 });
    // Distances 0, 0.5, 0.25, outside the grid, 1 (own cell empty, found one cell away).
    writeBov(path("scan.bov"), { 0, 0, 0, 0.5f, 0, 0, 0, 0.25f, 0, 10, 10, 10, 0, 0, 1 });
    ui->dblSB_minThresh->setValue(0);
    ui->dblSB_maxThresh->setValue(1);

    // Without a scan the command does nothing at all.
    loadBase(path("base.bov"));
    GLWidget* baseView = window->currentView();
    press(ui->cmd_compare);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(window->currentView(), baseView);
    EXPECT_FALSE(window->isAnalysisDone());

    loadScan(path("scan.bov"));
    ui->dblSB_X->setValue(7); // not applied: Change Analysis uses the last placement
    {
        BoxAnswerer answer;
        window->showMessage = realShowMessage;
        press(ui->cmd_compare);
        EXPECT_EQ(answer.answered, 1);
        EXPECT_EQ(answer.title, QLatin1String("Timer"));
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^Completed in \\d+ ms\\.$")).match(answer.text).hasMatch())
            << answer.text.toStdString();
        EXPECT_EQ(answer.buttons, 1);
    }
    const PointCloud* scan = window->placedScan();
    EXPECT_EQ(scan->tx, 0);
    EXPECT_EQ(scan->cls, (std::vector<int32_t> { 256, 128, 64, 258, 257 }));
    EXPECT_EQ(scan->dist[1], 0.5f);
    EXPECT_EQ(scan->dist[3], noDistance);
    EXPECT_TRUE(window->isAnalysisDone());
    GLWidget* view = window->currentView();
    EXPECT_FALSE(view->draw_ds1);
    EXPECT_TRUE(view->draw_ds2);
    EXPECT_TRUE(view->analysisDone);

    // A threshold change re-classifies the shown scan; no grid is built for it.
    const HashGrid* grid = window->baseGrid();
    ui->dblSB_maxThresh->setValue(2);
    EXPECT_EQ(scan->cls, (std::vector<int32_t> { 256, 64, 32, 258, 128 }));
    EXPECT_EQ(window->baseGrid(), grid);

    // Another base keeps the scan's classes and the analysis state.
    writeBov(path("base2.bov"), { 0, 0, 0, 9, 9, 9 });
    loadBase(path("base2.bov"));
    EXPECT_EQ(window->placedScan()->cls, (std::vector<int32_t> { 256, 64, 32, 258, 128 }));
    EXPECT_TRUE(window->currentView()->analysisDone);
    EXPECT_TRUE(window->currentView()->draw_ds1);

    // Another scan has no classes until the next analysis.
    loadScan(path("scan.bov"));
    EXPECT_TRUE(window->placedScan()->cls.empty());
    EXPECT_TRUE(window->isAnalysisDone());
}

TEST_F(WindowTest, CalcRmsUsesOneMetreForAZeroMaximumAndDoesNotRefresh)
{
    writeBov(path("base.bov"), { 0, 0, 0, 2, 2, 2 });
    writeBov(path("scan.bov"), { 0.5f, 0, 0 });
    ui->dblSB_CubeSize->setValue(0.1);

    ui->actionCalcRMS->trigger(); // nothing loaded: nothing at all
    EXPECT_TRUE(messages.empty());

    loadBase(path("base.bov"));
    loadScan(path("scan.bov"));
    GLWidget* view = window->currentView();
    struct Case
    {
        double maxThresh;
        const char* text;
    };
    // The own cell is empty: only a reach of 1 m (10 cubes) finds the base point 0.5 m away.
    const Case cases[] = { { 0, "RMS Value = 0.5 from 1 points " }, { 0.3, "RMS Value = 0 from 0 points " } };
    for (const Case& c : cases) {
        ui->dblSB_maxThresh->setValue(c.maxThresh);
        messages.clear();
        ui->actionCalcRMS->trigger();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].kind, corvane::MessageKind::Plain);
        EXPECT_TRUE(messages[0].title.isEmpty());
        EXPECT_EQ(messages[0].text, QLatin1String(c.text));
    }
    EXPECT_EQ(window->currentView(), view);

    // The real box: no title, one button.
    BoxAnswerer answer;
    window->showMessage = realShowMessage;
    ui->actionCalcRMS->trigger();
    EXPECT_EQ(answer.answered, 1);
    EXPECT_EQ(answer.text, QLatin1String("RMS Value = 0 from 0 points "));
    EXPECT_EQ(answer.buttons, 1);
}

TEST_F(WindowTest, CalcRmsSearchesWithMinimumZeroWhateverTheMinimumBoxHolds)
{
    // Two base points straight above the scan point, in its cell; the grid lists them in reverse
    // file order, so the search meets the farther one (0.2 m) first. A minimum above 0.2 m would stop
    // the search there; minimum 0 goes on to the nearer one (0.1 m).
    writeBov(path("base.bov"), { 0.5f, 0.5f, 0.6f, 0.5f, 0.5f, 0.7f });
    writeBov(path("scan.bov"), { 0.5f, 0.5f, 0.5f });
    loadBase(path("base.bov"));
    loadScan(path("scan.bov"));
    for (double minThresh : { 0.0, 0.3, 99.99 }) {
        ui->dblSB_minThresh->setValue(minThresh);
        messages.clear();
        ui->actionCalcRMS->trigger();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, QLatin1String("RMS Value = 0.1 from 1 points ")) << minThresh;
    }
}

TEST_F(WindowTest, AutoCorrectYawUsesFiveMillimetresForAZeroMinimumAndOneMetreForAZeroMaximum)
{
    // Every base point found lies straight above or below its scan point, so the fit turns nothing
    // and stops at once; the RMS shows which base point each search returned.
    struct Case
    {
        const char* what;
        double minThresh, maxThresh, cubeSize;
        std::vector<float> base;
        double rms;
    };
    const Case cases[] = {
        // Listed first in the scan point's cell: the point 4 mm above it, closer than 5 mm, ends the
        // search; with a minimum of 0 the one 1 mm above would be returned.
        { "minimum 0 becomes 0.005", 0, 1, 1, { 1, 1, 1.001f, 1, 1, 1.004f }, 0.004 },
        // The scan point's own cube is empty: a reach of 1 m (10 cubes) finds the base point 0.5 m
        // above it; a reach of 0 would find nothing.
        { "maximum 0 becomes 1.0", 0.01, 0, 0.1, { 0, 0, 0, 1, 1, 1.5f, 2, 2, 2 }, 0.5 },
    };
    writeBov(path("scan.bov"), { 1, 1, 1 });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBov(path("base.bov"), c.base);
        ui->dblSB_minThresh->setValue(c.minThresh);
        ui->dblSB_maxThresh->setValue(c.maxThresh);
        ui->dblSB_CubeSize->setValue(c.cubeSize);
        loadBase(path("base.bov"));
        loadScan(path("scan.bov"));
        messages.clear();
        testing::internal::CaptureStdout();
        press(ui->cmdautocorrectyaw);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Num its: 0"), std::string::npos) << out;
        ASSERT_EQ(messages.size(), 1u);
        ASSERT_TRUE(messages[0].text.startsWith(QLatin1String("RMS Value = ")))
            << messages[0].text.toStdString();
        EXPECT_NEAR(messages[0].text.mid(12).toDouble(), c.rms, 1e-6) << messages[0].text.toStdString();
        EXPECT_EQ(ui->dblSB_Yaw->value(), 0);
    }
}

TEST_F(WindowTest, AutoCorrectYawWrapsPastHalfTurnAndKeepsFourDecimals)
{
    // The scan is the base seen from (2.25, 2.25, 0) with a yaw of 181 degrees; the box starts at 179.
    const std::vector<float> base = patch();
    writeBov(path("base.bov"), base);
    const double trueYaw = 181 * piF / 180;
    const RotationMatrix m = rotationMatrix(0, 0, trueYaw);
    std::vector<float> scan;
    for (size_t i = 0; i < base.size(); i += 3) {
        const double p[3] = { base[i] - 2.25, base[i + 1] - 2.25, base[i + 2] };
        for (int r = 0; r < 3; ++r)
            scan.push_back(float(m.m[r][0] * p[0] + m.m[r][1] * p[1] + m.m[r][2] * p[2]));
    }
    writeBov(path("scan.bov"), scan);
    loadBase(path("base.bov"));
    loadScan(path("scan.bov"));
    ui->dblSB_X->setValue(2.25);
    ui->dblSB_Y->setValue(2.25);
    ui->dblSB_Yaw->setValue(179);
    ui->dblSB_minThresh->setValue(0);
    ui->dblSB_maxThresh->setValue(0);
    GLWidget* view = window->currentView();

    testing::internal::CaptureStdout();
    press(ui->cmdautocorrectyaw);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Num its: "), std::string::npos) << out;

    const double yaw = ui->dblSB_Yaw->value();
    EXPECT_NEAR(yaw, -179, 0.01);
    EXPECT_EQ(yaw, std::round(yaw * 10000) / 10000);
    // The pose used is the box's value, in both point sets.
    EXPECT_EQ(window->placedScan()->yaw, yaw * piF / 180);
    EXPECT_EQ(window->rawScan()->yaw, yaw * piF / 180);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, corvane::MessageKind::Plain);
    EXPECT_TRUE(messages[0].title.isEmpty());
    EXPECT_TRUE(messages[0].text.startsWith(QLatin1String("RMS Value = "))) << messages[0].text.toStdString();
    EXPECT_LT(messages[0].text.mid(12).toDouble(), 0.01);
    EXPECT_NE(window->currentView(), view);
}

// Each fitting step of a scan above 10 000 points draws a fresh 1 % sample. With 150 of 20 000 points
// over the base, about one step in five samples none of them: such a step after one that matched
// ends the fit with the yaw found so far and the RMS of the last step that matched, without a warning.
TEST_F(WindowTest, AutoCorrectYawKeepsTheYawFoundWhenALaterStepMatchesNoPoint)
{
    std::vector<float> base;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j)
            base.insert(base.end(), { 0.25f * float(i), 0.25f * float(j), 0.0f });
    writeBov(path("base.bov"), base);
    // 150 base points turned by half a degree about the scanner at the origin; the rest far off the base.
    const RotationMatrix m = rotationMatrix(0, 0, 0.5 * piF / 180);
    std::vector<float> scan;
    for (int p = 0; p < 20000; ++p) {
        if (p % 133 == 0 && p / 133 < 150) {
            const size_t b = 3 * size_t((p / 133) * 37 % 1600);
            for (int r = 0; r < 3; ++r)
                scan.push_back(
                    float(m.m[r][0] * base[b] + m.m[r][1] * base[b + 1] + m.m[r][2] * base[b + 2]));
        } else {
            scan.insert(scan.end(), { 500.0f + 0.01f * float(p), 500.0f, 0.0f });
        }
    }
    writeBov(path("scan.bov"), scan);
    loadBase(path("base.bov"));
    loadScan(path("scan.bov"));

    // Placed off the base, the first step's sample matches nothing, and the warning names the sample.
    ui->dblSB_X->setValue(1000);
    testing::internal::CaptureStdout();
    press(ui->cmdautocorrectyaw);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, corvane::MessageKind::Warning);
    EXPECT_TRUE(
        messages[0].text.startsWith(QLatin1String("The first step looked at a random one in a hundred of the "
                                                  "20000 scan points and found a base point")))
        << messages[0].text.toStdString();
    ui->dblSB_X->setValue(0);

    // The samples are random: press until a fit whose first step matched meets a step that matched none.
    std::srand(7);
    bool seen = false;
    for (int attempt = 0; attempt < 100 && !seen; ++attempt) {
        ui->dblSB_Yaw->setValue(0);
        messages.clear();
        testing::internal::CaptureStdout();
        press(ui->cmdautocorrectyaw);
        const std::string out = testing::internal::GetCapturedStdout();
        const size_t noMatch = out.find("ERROR -- divide by zero in Autocalc Yaw");
        const size_t firstRms = out.find("RMS = ");
        if (noMatch == std::string::npos || firstRms == std::string::npos || firstRms > noMatch)
            continue;
        seen = true;
        const size_t lastRms = out.rfind("RMS = ", noMatch);
        EXPECT_EQ(out.find("RMS = ", noMatch), std::string::npos) << out; // the fit ended there
        EXPECT_NE(out.find("Num its: ", noMatch), std::string::npos) << out;
        ASSERT_EQ(messages.size(), 1u) << out;
        EXPECT_EQ(messages[0].kind, corvane::MessageKind::Plain);
        ASSERT_TRUE(messages[0].text.startsWith(QLatin1String("RMS Value = ")))
            << messages[0].text.toStdString();
        const double shown = messages[0].text.mid(12).toDouble();
        EXPECT_GT(shown, 0);
        EXPECT_NEAR(shown, std::stod(out.substr(lastRms + 6)), 1e-6) << out;
        // The yaw found is kept, in the box and in both point sets.
        const double yaw = ui->dblSB_Yaw->value();
        EXPECT_NE(yaw, 0) << out;
        EXPECT_EQ(window->placedScan()->yaw, yaw * piF / 180);
        EXPECT_EQ(window->rawScan()->yaw, yaw * piF / 180);
    }
    EXPECT_TRUE(seen);
}

TEST_F(WindowTest, AutoCorrectYawWarnsAndChangesNothingWhenNoScanPointMatches)
{
    // The base carries an offset, as converted field data does: with X, Y, Z left at 0 the scan lands
    // kilometres away from it.
    writeBov(path("base.bov"), patch());
    writeBytes(path("base.boh"), offsets(4000, 5000, 300));
    writeBov(path("scan.bov"), patch());
    loadBase(path("base.bov"));
    loadScan(path("scan.bov"));
    ui->dblSB_X->setValue(4000);
    ui->dblSB_Y->setValue(5000);
    ui->dblSB_Z->setValue(300.1);
    ui->dblSB_Yaw->setValue(12.5);
    press(ui->cmd_georeference);
    const PointCloud placedBefore = *window->placedScan();
    const PointCloud rawBefore = *window->rawScan();
    GLWidget* view = window->currentView();

    for (QDoubleSpinBox* box : { ui->dblSB_X, ui->dblSB_Y, ui->dblSB_Z })
        box->setValue(0);
    testing::internal::CaptureStdout();
    press(ui->cmdautocorrectyaw);
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_NE(out.find("ERROR -- divide by zero in Autocalc Yaw"), std::string::npos) << out;
    EXPECT_EQ(out.find("Num its"), std::string::npos) << out;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, corvane::MessageKind::Warning);
    EXPECT_EQ(messages[0].title, QLatin1String("Auto-Correct Yaw"));
    // The box says what the step looked at and what counts as found.
    EXPECT_TRUE(messages[0].text.startsWith(
        QLatin1String("The first step looked at all 100 scan points and found a base point for none")))
        << messages[0].text.toStdString();
    EXPECT_TRUE(messages[0].text.contains(QLatin1String("out to the maximum threshold (1 m)")));
    EXPECT_TRUE(messages[0].text.contains(QLatin1String("counts even beyond the threshold")));
    EXPECT_TRUE(messages[0].text.contains(QLatin1String("X, Y and Z")));
    EXPECT_FALSE(messages[0].text.contains(QLatin1String("RMS")));

    // The yaw box, both poses, the placed points and box, and the view are as they were; the boxes
    // keep what the user typed.
    EXPECT_EQ(ui->dblSB_Yaw->value(), 12.5);
    EXPECT_EQ(ui->dblSB_X->value(), 0);
    for (const auto& [now, before] :
        { std::pair { window->placedScan(), &placedBefore }, std::pair { window->rawScan(), &rawBefore } }) {
        EXPECT_EQ(now->points, before->points);
        EXPECT_EQ(now->tx, before->tx);
        EXPECT_EQ(now->ty, before->ty);
        EXPECT_EQ(now->tz, before->tz);
        EXPECT_EQ(now->yaw, before->yaw);
        EXPECT_EQ(now->minX, before->minX);
        EXPECT_EQ(now->maxZ, before->maxZ);
    }
    EXPECT_DOUBLE_EQ(window->placedScan()->tx, 0);
    EXPECT_EQ(window->currentView(), view);

    // Placed over the base, the same command fits and reports its RMS.
    ui->dblSB_X->setValue(4000);
    ui->dblSB_Y->setValue(5000);
    ui->dblSB_Z->setValue(300.1);
    testing::internal::CaptureStdout();
    press(ui->cmdautocorrectyaw);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].kind, corvane::MessageKind::Plain);
    EXPECT_TRUE(messages[1].text.startsWith(QLatin1String("RMS Value = "))) << messages[1].text.toStdString();
}
