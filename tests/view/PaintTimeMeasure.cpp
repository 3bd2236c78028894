// Not a test: how long one paint of 2,000,000 points takes. Run on purpose with
//   view_tests --gtest_also_run_disabled_tests --gtest_filter='*PaintTwoMillion*'
#include "ViewProbe.h"

#include "engine/HashGrid.h"

#include <QElapsedTimer>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>

namespace {

// Shows the view at 400 by 400 and times five forced repaints, printing the mean and the view's
// own frame-rate estimate taken from its paint-time ring.
void measure(ViewProbe& view, const char* what)
{
    ASSERT_TRUE(view.showAndWait(400, 400));
    const int paints = 5;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < paints; ++i)
        view.updateGL(); // paints and swaps, so the rasteriser has finished
    // QElapsedTimer counts whole milliseconds, so the mean is the total over five.
    const double perPaint = double(timer.elapsed()) / paints;
    std::printf(
        "%s: %.1f ms per paint (%d FPS by the view's own estimate)\n", what, perPaint, view.frameRate);
}

TEST(ViewPaintTime, DISABLED_PaintTwoMillionPoints)
{
    const int n = 2000000;
    // A fixed seed gives the same two million points on every run, so timings compare across runs.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> xy(0.0f, 100.0f);
    std::uniform_real_distribution<float> z(0.0f, 10.0f);
    PointCloud cloud;
    cloud.points.resize(size_t(n) * 3);
    for (int i = 0; i < n; ++i) {
        cloud.points[size_t(i) * 3] = xy(rng);
        cloud.points[size_t(i) * 3 + 1] = xy(rng);
        cloud.points[size_t(i) * 3 + 2] = z(rng);
    }
    cloud.numPoints = n;
    const GLC_BoundingBox box(GLC_Point3d(0, 0, 0), GLC_Point3d(100, 100, 10));

    {
        cloud.isBase = true;
        // Each view lives in its own block, so the first is destroyed before the second is
        // created; both borrow the same cloud.
        ViewProbe view;
        view.ds1 = &cloud;
        view.draw_ds1 = true;
        view.pointCount = n;
        view.sceneBox.combine(box);
        measure(view, "base, one colour");
    }
    {
        cloud.isBase = false;
        cloud.cls.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            cloud.cls[size_t(i)] = i % 260;
        ViewProbe view;
        view.ds2 = &cloud;
        view.draw_ds2 = true;
        view.analysisDone = true;
        // With out-of-bounds points shown, every class is drawn and none is skipped.
        view.dispOutBounds = true;
        view.sceneBox.combine(box);
        view.colorScale = view.createColorScale(Qt::red, Qt::green, Qt::blue, Qt::gray, Qt::white, 256);
        measure(view, "analysed scan, per class");
    }
}

} // namespace
