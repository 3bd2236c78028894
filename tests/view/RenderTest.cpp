#include "ViewProbe.h"

#include "engine/HashGrid.h"

#include <gtest/gtest.h>

namespace {

// Channel-wise comparison with one step of rounding slack.
::testing::AssertionResult sameColour(const QColor& got, const QColor& want)
{
    if (std::abs(got.red() - want.red()) <= 1 && std::abs(got.green() - want.green()) <= 1
        && std::abs(got.blue() - want.blue()) <= 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
        << "got (" << got.red() << ", " << got.green() << ", " << got.blue() << "), want (" << want.red()
        << ", " << want.green() << ", " << want.blue() << ")";
}

const QColor darkGrey(51, 51, 51);

// The base on the left (x -4 .. -1), the scan on the right (x 1 .. 4), seen from above.
class ViewRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::vector<GLC_Point3d> left;
        std::vector<GLC_Point3d> right;
        for (int i = 1; i <= 4; ++i) {
            for (int j = -2; j <= 2; ++j) {
                left.emplace_back(-i, j, 0.0);
                right.emplace_back(i, j, 0.0);
            }
        }
        base = makeCloud(left);
        base.isBase = true;
        scan = makeCloud(right);
        view.ds1 = &base;
        view.ds2 = &scan;
        view.draw_ds1 = true;
        view.draw_ds2 = true;
        view.pointCount = base.numPoints;
        view.showAxis = false;
        view.sceneBox.combine(GLC_BoundingBox(GLC_Point3d(-4, -2, 0), GLC_Point3d(4, 2, 0)));
        view.colorScale = view.createColorScale(
            view.colorEnd, view.colorMid, view.colorStart, view.colorBelow, view.colorAbove, 256);
        view.updatePointSize(5);
    }

    QImage frame()
    {
        view.updateGL();
        return view.grabFrameBuffer();
    }
    QColor at(const QImage& f, double x, double y) { return view.pixelAt(f, GLC_Point3d(x, y, 0.0)); }
    int index(int x, int y) const { return (x - 1) * 5 + (y + 2); } // a point of the scan

    PointCloud base;
    PointCloud scan;
    ViewProbe view;
};

TEST_F(ViewRenderTest, BaseAndScanInTheirUniformColours)
{
    ASSERT_TRUE(view.showAndWait());
    const QImage f = frame();
    for (int j = -2; j <= 2; ++j) {
        SCOPED_TRACE(j);
        EXPECT_TRUE(sameColour(at(f, -1, j), Qt::blue));
        EXPECT_TRUE(sameColour(at(f, -4, j), Qt::blue));
        EXPECT_TRUE(sameColour(at(f, 1, j), Qt::red));
        EXPECT_TRUE(sameColour(at(f, 4, j), Qt::red));
    }
    EXPECT_TRUE(sameColour(at(f, 0, 0), Qt::black)); // no axis, nothing drawn between them
    EXPECT_TRUE(sameColour(at(f, -2.5, 0.5), Qt::black));

    // The scan stays uniform while no analysis is done, even when it carries classes.
    scan.cls.assign(size_t(scan.numPoints), 128);
    scan.dist.assign(size_t(scan.numPoints), 0.5f);
    EXPECT_TRUE(sameColour(at(frame(), 2, 0), Qt::red));
    view.updateColor_end(Qt::yellow);
    EXPECT_TRUE(sameColour(at(view.grabFrameBuffer(), 2, 0), Qt::yellow));
}

TEST_F(ViewRenderTest, AnalysedScanIsDrawnPerClass)
{
    scan.dist.assign(size_t(scan.numPoints), 0.5f);
    scan.cls.assign(size_t(scan.numPoints), 0);
    scan.cls[index(2, -2)] = 128;
    scan.cls[index(2, -1)] = classBelow;
    scan.cls[index(2, 0)] = classAbove;
    scan.cls[index(2, 1)] = classOutOfBounds;
    scan.cls[index(2, 2)] = classNoMatch;
    scan.cls[index(3, 0)] = 255;
    view.analysisDone = true;
    ASSERT_TRUE(view.showAndWait());

    QImage f = frame();
    EXPECT_TRUE(sameColour(at(f, 1, 0), Qt::blue)); // class 0: the gradient start
    EXPECT_TRUE(sameColour(at(f, 2, -2), Qt::green)); // class 128: exactly the middle
    EXPECT_TRUE(sameColour(at(f, 2, -1), QColor(160, 160, 164))); // below
    EXPECT_TRUE(sameColour(at(f, 2, 0), Qt::white)); // above
    EXPECT_TRUE(sameColour(at(f, 2, 1), Qt::black)); // out of bounds: not drawn
    EXPECT_TRUE(sameColour(at(f, 2, 2), darkGrey)); // no match: always drawn
    EXPECT_TRUE(sameColour(at(f, 3, 0), QColor(253, 2, 0))); // the gradient's last entry
    EXPECT_TRUE(sameColour(at(f, -1, 0), Qt::blue)); // the base keeps its colour

    // The switch shows at the next paint, not before.
    view.updateDispOutBounds(Qt::Checked);
    EXPECT_TRUE(sameColour(at(view.grabFrameBuffer(), 2, 1), Qt::black));
    EXPECT_TRUE(sameColour(at(frame(), 2, 1), darkGrey));

    // New thresholds re-grade the found points at once; 258 and 259 keep their grey.
    view.updateMinThreshold(0.0);
    view.updateMaxThreshold(0.4);
    f = frame();
    EXPECT_TRUE(sameColour(at(f, 1, 0), Qt::white));
    EXPECT_TRUE(sameColour(at(f, 2, 1), darkGrey));
    EXPECT_TRUE(sameColour(at(f, 2, 2), darkGrey));

    // The base stays in the start colour when it is drawn beside an analysed scan.
    view.updateColor_start(Qt::magenta);
    EXPECT_TRUE(sameColour(at(view.grabFrameBuffer(), -3, 1), Qt::magenta));
}

TEST_F(ViewRenderTest, EmptyViewShowsTheAxisOnItsBackgroundAndTheOverlay)
{
    PointCloud none;
    view.ds1 = nullptr;
    view.ds2 = nullptr;
    view.draw_ds1 = false;
    view.draw_ds2 = false;
    view.pointCount = 0;
    view.sceneBox = GLC_BoundingBox();
    view.sceneBox.combine(GLC_BoundingBox(GLC_Point3d(0, 0, 0), GLC_Point3d(0, 0, 0)));
    view.showAxis = true;
    const QColor background(0, 0, 80);
    view.colorBackground = background;
    view.viewport.setBackgroundColor(background);
    ASSERT_TRUE(view.showAndWait());

    QImage f = frame();
    EXPECT_TRUE(sameColour(at(f, 0.5, 0), Qt::red));
    EXPECT_TRUE(sameColour(at(f, 0, 0.5), Qt::green));
    EXPECT_TRUE(sameColour(at(f, -0.5, -0.5), background));
    EXPECT_TRUE(sameColour(f.pixelColor(f.width() - 3, f.height() - 3), background));

    int cyan = 0;
    for (int y = 5; y < 45; ++y)
        for (int x = 15; x < f.width(); ++x)
            cyan += sameColour(f.pixelColor(x, y), Qt::cyan) ? 1 : 0;
    EXPECT_GT(cyan, 30);

    view.updateDrawAxis(0);
    EXPECT_TRUE(sameColour(at(view.grabFrameBuffer(), 0.5, 0), Qt::red)); // not yet repainted
    EXPECT_TRUE(sameColour(at(frame(), 0.5, 0), background));
}

TEST_F(ViewRenderTest, BackgroundPickedBeforeTheFirstPaintIsKept)
{
    const QColor picked(0, 90, 40);
    view.updateColor_bckgrnd(picked); // the view has no GL context yet
    ASSERT_TRUE(view.showAndWait());
    const QImage f = frame();
    EXPECT_TRUE(sameColour(at(f, 0, 0), picked));
    EXPECT_TRUE(sameColour(f.pixelColor(f.width() - 3, f.height() - 3), picked));
}

TEST_F(ViewRenderTest, CorruptCountsDrawOnlyStoredPoints)
{
    // A count beyond the stored points and a class array of the wrong length must not be overrun.
    scan.numPoints = 1000;
    scan.cls.assign(3, 128);
    view.analysisDone = true;
    view.colorScale.clear();
    ASSERT_TRUE(view.showAndWait());
    const QImage f = frame();
    EXPECT_TRUE(sameColour(at(f, 4, 2), Qt::red));
}

} // namespace

namespace {

TEST_F(ViewRenderTest, ScanOnTheBaseSurfaceIsDrawnOverIt)
{
    // The scan repeats the base's points: drawn after it at equal depth, it shows.
    scan = base;
    scan.isBase = false;
    ASSERT_TRUE(view.showAndWait());
    const QImage f = frame();
    EXPECT_TRUE(sameColour(at(f, -2, 1), Qt::red));
    EXPECT_TRUE(sameColour(at(f, -4, -2), Qt::red));
}

} // namespace
