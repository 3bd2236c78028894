/*
 * Drives the view's public slots directly on a shown ViewProbe and checks the members, the scale,
 * the viewport and the paint counter that each slot leaves behind. SetUp builds the 260-entry
 * scale from the view's own colours so slots that rebuild it have a full scale to replace. The
 * reclassify fixture adds a six-point scan whose classes follow its distances for thresholds 0 and
 * 1, and points ds2 at it; the threshold slots re-grade those classes in place. The frame-rate
 * tests reset the shared ring of paint times first, because paintTimeIndex is static and outlives
 * any one view.
 */
#include "ViewProbe.h"

#include "engine/HashGrid.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class ViewDisplaySlotsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.colorScale = view.createColorScale(
            view.colorEnd, view.colorMid, view.colorStart, view.colorBelow, view.colorAbove, 256);
        ASSERT_TRUE(view.showAndWait());
    }
    ViewProbe view;
};

TEST_F(ViewDisplaySlotsTest, ConstructionDefaults)
{
    ViewProbe fresh;
    // The three ids checked below are the movers a fresh view registers; 3 is the one a left drag
    // activates.
    EXPECT_EQ(fresh.moverState, 1);
    EXPECT_EQ(fresh.leftMover, 3);
    EXPECT_EQ(fresh.zoomStepBasis, 20);
    EXPECT_EQ(fresh.ds1, nullptr);
    EXPECT_EQ(fresh.ds2, nullptr);
    EXPECT_EQ(fresh.pointCount, 0);
    EXPECT_TRUE(fresh.sceneBox.isEmpty());
    EXPECT_EQ(fresh.fontPixelSize, 12);
    EXPECT_FALSE(fresh.draw_ds1 || fresh.draw_ds2 || fresh.dispOutBounds || fresh.analysisDone);
    EXPECT_TRUE(fresh.showAxis);
    EXPECT_EQ(fresh.colorAbove, QColor(Qt::white));
    EXPECT_EQ(fresh.colorBelow, QColor(Qt::gray));
    EXPECT_EQ(fresh.colorStart, QColor(Qt::blue));
    EXPECT_EQ(fresh.colorMid, QColor(Qt::green));
    EXPECT_EQ(fresh.colorEnd, QColor(Qt::red));
    EXPECT_EQ(fresh.colorBackground, QColor(Qt::black));
    EXPECT_EQ(fresh.lineWidth, 3);
    EXPECT_EQ(fresh.pointSize, 1);
    EXPECT_EQ(fresh.minThreshold, 0.0);
    EXPECT_EQ(fresh.maxThreshold, 0.0);
    EXPECT_TRUE(fresh.colorScale.empty());
    for (int id : { 1, 3, 4 })
        EXPECT_TRUE(fresh.moverController.containsMover(id)) << id;
}

TEST_F(ViewDisplaySlotsTest, ClassColourSlotsRebuildTheScaleAndRepaint)
{
    struct Case
    {
        // Pointers to member slot and colour let one loop test each class-colour slot the same
        // way.
        void (GLWidget::*slot)(const QColor&);
        QColor GLWidget::*member;
        int index; // a scale entry that shows the new colour exactly
    };
    const Case cases[] = {
        { &GLWidget::updateColor_above, &GLWidget::colorAbove, 257 },
        { &GLWidget::updateColor_below, &GLWidget::colorBelow, 256 },
        { &GLWidget::updateColor_start, &GLWidget::colorStart, 0 },
        { &GLWidget::updateColor_mid, &GLWidget::colorMid, 128 },
    };
    const QColor picked(12, 34, 56);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Each slot must paint exactly once, so the count is taken fresh on every pass.
        const int before = view.paints;
        (view.*c.slot)(picked);
        EXPECT_EQ(view.*c.member, picked);
        ASSERT_EQ(view.colorScale.size(), 260u);
        EXPECT_EQ(view.colorScale[c.index][0], 12 * 0.003921569f);
        EXPECT_EQ(view.colorScale[c.index][2], 56 * 0.003921569f);
        EXPECT_EQ(view.paints, before + 1);
    }
    // The end colour shows one step short of itself at entry 255: mid + (end - mid) * 127 / 128.
    view.updateColor_end(QColor(255, 255, 255));
    EXPECT_EQ(view.colorEnd, QColor(255, 255, 255));
    // After the loop start and mid are both (12, 34, 56), so entry 255's red is 12 + (243 * 127) /
    // 128 = 12 + 241 = 253 steps.
    EXPECT_EQ(view.colorScale[255][0], (12 + (243 * 127) / 128) * 0.003921569f);
}

TEST_F(ViewDisplaySlotsTest, SizesRepaintSwitchesAndBackgroundDoNot)
{
    int before = view.paints;
    view.updatePointSize(7);
    EXPECT_EQ(view.pointSize, 7);
    EXPECT_EQ(view.viewport.pointSize(), 7.0);
    EXPECT_EQ(view.paints, before + 1);

    before = view.paints;
    view.updateLineWidth(5);
    EXPECT_EQ(view.lineWidth, 5);
    EXPECT_EQ(view.viewport.lineWidth(), 5.0);
    EXPECT_EQ(view.paints, before + 1);

    before = view.paints;
    view.updateDrawAxis(2);
    view.updateDispOutBounds(0);
    EXPECT_FALSE(view.showAxis); // inverted whatever the argument
    // Called with 0, the out-of-bounds switch still flips from its false default to true.
    EXPECT_TRUE(view.dispOutBounds);
    view.updateDrawAxis(0);
    EXPECT_TRUE(view.showAxis);
    view.updateColor_bckgrnd(Qt::darkBlue);
    EXPECT_EQ(view.viewport.backgroundColor(), QColor(Qt::darkBlue));
    // The background slot sets only the viewport's clear colour; colorBackground keeps its
    // default.
    EXPECT_EQ(view.colorBackground, QColor(Qt::black));
    EXPECT_EQ(view.paints, before);

    // The next paint clears to the new background.
    view.updateGL();
    // Bottom-right corner pixel is clear of the data, so it shows only the cleared background.
    const QImage frame = view.grabFrameBuffer();
    EXPECT_EQ(frame.pixelColor(frame.width() - 2, frame.height() - 2), QColor(Qt::darkBlue));
}

// A scan as the change analysis leaves it: distances and classes for thresholds 0 .. 1.
class ViewReclassifyTest : public ViewDisplaySlotsTest
{
protected:
    void SetUp() override
    {
        ViewDisplaySlotsTest::SetUp();
        scan = makeCloud({ { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 }, { 3, 0, 0 }, { 4, 0, 0 }, { 5, 0, 0 } });
        scan.dist = { 0.0f, 0.25f, 0.5f, 1.0f, 0.3f, noDistance };
        scan.cls.resize(6);
        for (int i = 0; i < 6; ++i)
            scan.cls[i] = classifyDistance(statusFound, 0.0f, 1.0f, scan.dist[i]);
        // Points 4 and 5 are forced to out-of-bounds and no-match; the threshold slots must leave
        // these two classes alone.
        scan.cls[4] = classOutOfBounds;
        scan.cls[5] = classNoMatch;
        view.ds2 = &scan;
        view.maxThreshold = 1.0;
    }
    PointCloud scan;
};

TEST_F(ViewReclassifyTest, ThresholdsRegradeFoundPointsOnly)
{
    // The starting classes match (d - min) / (max - min) * 256 truncated, with 0 at or below min
    // giving 256 and 1.0 at max giving 257: 0.25 gives 64 and 0.5 gives 128.
    EXPECT_EQ(scan.cls, (std::vector<int32_t> { 256, 64, 128, 257, 258, 259 }));
    view.analysisDone = true;
    const int before = view.paints;

    view.updateMaxThreshold(0.5);
    EXPECT_EQ(view.maxThreshold, 0.5);
    // With max 0.5, 0.25 now sits halfway (128) and both 0.5 and 1.0 reach max, so they become
    // above (257).
    EXPECT_EQ(scan.cls, (std::vector<int32_t> { 256, 128, 257, 257, 258, 259 }));

    view.updateMinThreshold(0.25);
    EXPECT_EQ(view.minThreshold, 0.25);
    EXPECT_EQ(scan.cls, (std::vector<int32_t> { 256, 256, 257, 257, 258, 259 }));

    view.updateMaxThreshold(2.0);
    // With min 0.25 and max 2, 0.5 gives 0.25 / 1.75 * 256 = 36.6, kept as 36, and 1.0 gives
    // 109.7, kept as 109.
    EXPECT_EQ(scan.cls, (std::vector<int32_t> { 256, 256, 36, 109, 258, 259 }));
    EXPECT_EQ(view.paints, before); // state only: shows at the next paint
}

TEST_F(ViewReclassifyTest, BeforeAnAnalysisOrWithoutClassesOnlyTheThresholdIsStored)
{
    const std::vector<int32_t> original = scan.cls;
    // analysisDone is still false here, so only the threshold is stored.
    view.updateMaxThreshold(0.1);
    EXPECT_EQ(view.maxThreshold, 0.1);
    EXPECT_EQ(scan.cls, original);

    view.analysisDone = true;
    scan.cls.clear();
    view.updateMinThreshold(0.05);
    EXPECT_EQ(view.minThreshold, 0.05);
    EXPECT_TRUE(scan.cls.empty());

    // With no scan at all the slot must still store the threshold without touching ds2.
    view.ds2 = nullptr;
    view.updateMinThreshold(0.01);
    EXPECT_EQ(view.minThreshold, 0.01);
}

TEST_F(ViewReclassifyTest, ShortDistanceArrayIsNotOverrun)
{
    view.analysisDone = true;
    scan.dist.resize(2);
    // Only indices with a distance are re-graded: index 1 (0.25) becomes 128 against the new max.
    view.updateMaxThreshold(0.5);
    EXPECT_EQ(scan.cls[1], 128);
    EXPECT_EQ(scan.cls[3], 257); // beyond the distances: left as it was
}

TEST(ViewFrameRate, RingOfTwentyPaints)
{
    ViewProbe view;
    resetPaintTimes();
    view.updateFrameRate(50);
    // The rate is 20000 over the ring's sum: one slot of 50 ms and nineteen zeros give 20000 / 50
    // = 400.
    EXPECT_EQ(view.frameRate, 400); // the other 19 slots count as 0
    EXPECT_EQ(view.zoomStepBasis, 20);
    EXPECT_EQ(GLWidget::paintTimeIndex, 1);

    // A paint of 0 ms is not recorded but the rate is recomputed from the ring.
    view.frameRate = -1;
    view.updateFrameRate(0);
    EXPECT_EQ(GLWidget::paintTimeIndex, 1);
    EXPECT_EQ(view.frameRate, 400);

    for (int i = 0; i < 25; ++i)
        view.updateFrameRate(100);
    // Twenty-five more records wrap the ring: (1 + 25) % 20 = 6, and all twenty slots now hold
    // 100, so 20000 / 2000 = 10.
    EXPECT_EQ(GLWidget::paintTimeIndex, 6);
    EXPECT_EQ(view.frameRate, 10);
    EXPECT_EQ(view.zoomStepBasis, 3);
}

TEST(ViewFrameRate, ZoomStepBasisFollowsTheRate)
{
    struct Case
    {
        int sum; // one recorded paint holding the whole sum
        int frameRate;
        int zoomStepBasis;
    };
    // The rows fit 20000 / sum truncated for the rate and rate / 3 held between 1 and 20 for the
    // basis: 338 ms gives 59 and 19, 10000 ms gives 2 and 1.
    const Case cases[] = {
        { 327, 61, 20 },
        { 333, 60, 20 },
        { 338, 59, 19 },
        { 6666, 3, 1 },
        { 10000, 2, 1 },
        { 30000, 0, 1 },
    };
    ViewProbe view;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sum);
        resetPaintTimes();
        view.updateFrameRate(c.sum);
        EXPECT_EQ(view.frameRate, c.frameRate);
        EXPECT_EQ(view.zoomStepBasis, c.zoomStepBasis);
    }
}

TEST(ViewFrameRate, NoMeasurementKeepsTheLastValues)
{
    ViewProbe view;
    resetPaintTimes();
    // A ring of all zeros has no sum to divide by, so the rate stays 0 and the basis stays at 20.
    view.updateFrameRate(0);
    EXPECT_EQ(view.frameRate, 0);
    EXPECT_EQ(view.zoomStepBasis, 20);
}

TEST(ViewOverlay, LinesAreExact)
{
    EXPECT_EQ(ViewProbe::frameRateLine(400, 0), "400 FPS for 0Points");
    EXPECT_EQ(ViewProbe::frameRateLine(-3, 2000000), "-3 FPS for 2000000Points");
    // Coordinates are printed with six significant digits, so 1234567.5 appears in exponent form.
    EXPECT_EQ(ViewProbe::lastClickLine(0, 12.5, 1234567.5), "Last Click:  X = 0 Y = 12.5 Z = 1.23457e+06");
}

} // namespace
