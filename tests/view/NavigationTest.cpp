/*
 * Sends synthetic mouse and wheel events to a shown view of an 11 by 11 grid of points and checks
 * the mover state, the active mover, the cursor, the viewChanged signal, the paint counter and the
 * camera. The fixture's helpers use sendEvent, so each event is fully handled before the next line
 * checks its effect. A left press enters state 2 with mover 3 (rotate), a right press state 3
 * (pan), a middle press retargets on the drawn point, and any release returns to state 1. The
 * wheel tests record the eye-target distance at each paint to check the zoom sub-steps, and two
 * tests drive a bare GLC_Camera.
 */
#include "ViewProbe.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// A view of a 10 m square of points, shown and painted once.
class ViewNavigationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::vector<GLC_Point3d> pts;
        for (int i = 0; i <= 10; ++i)
            for (int j = 0; j <= 10; ++j)
                pts.emplace_back(i, j, 0.0);
        base = makeCloud(pts);
        base.isBase = true;
        view.ds1 = &base;
        view.draw_ds1 = true;
        view.pointCount = base.numPoints;
        view.sceneBox.combine(GLC_BoundingBox(GLC_Point3d(0, 0, 0), GLC_Point3d(10, 10, 0)));
        // Points five pixels wide let a middle click one pixel off a point's centre still land on
        // it.
        view.updatePointSize(5);
        // The sub-window the view lives in shows a cross cursor.
        frame.setCursor(Qt::CrossCursor);
        // The view sets no cursor of its own when idle, so it shows the cross inherited from this
        // parent; the checks for CrossCursor after a release rely on that.
        view.setParent(&frame);
        ASSERT_TRUE(view.showAndWait());
    }

    void press(Qt::MouseButton b, QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(QEvent::MouseButtonPress, pos, b, b, mods);
        QApplication::sendEvent(&view, &e);
    }
    void move(QPoint pos, Qt::MouseButtons held, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(QEvent::MouseMove, pos, Qt::NoButton, held, mods);
        QApplication::sendEvent(&view, &e);
    }
    void release(Qt::MouseButton b, QPoint pos)
    {
        QMouseEvent e(QEvent::MouseButtonRelease, pos, b, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &e);
    }
    void wheel(int delta, bool horizontal = false)
    {
        const QPoint angle = horizontal ? QPoint(delta, 0) : QPoint(0, delta);
        // Only the angle delta matters here; the pixel delta stays empty and the position is
        // fixed.
        QWheelEvent e(QPointF(100, 100), QPointF(100, 100), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &e);
    }
    // The camera is read through the viewport each time, so checks see its state after the last
    // event.
    GLC_Camera* camera() { return view.viewport.cameraHandle(); }

    PointCloud base;
    QWidget frame;
    ViewProbe view;
};

TEST_F(ViewNavigationTest, PressWithModifierIsIgnoredAndMovesGoToTheWidgetManager)
{
    QSignalSpy changed(&view, &GLWidget::viewChanged);
    const GLC_Point3d eye = camera()->eye();
    const int before = view.paints;
    press(Qt::LeftButton, { 100, 100 }, Qt::ControlModifier);
    // A modified press does not start any mover; the following move and release go to the widget
    // manager instead.
    EXPECT_EQ(view.moverState, 1);
    EXPECT_FALSE(view.moverController.hasActiveMover());
    EXPECT_EQ(view.cursor().shape(), Qt::CrossCursor);
    move({ 150, 120 }, Qt::LeftButton, Qt::ControlModifier);
    release(Qt::LeftButton, { 150, 120 });
    // The manager holds no widgets and asks for nothing: no paint, no signal, no camera change.
    EXPECT_EQ(view.paints, before);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(camera()->eye(), eye);
    // Buttons other than left, right and middle start nothing either.
    press(Qt::BackButton, { 100, 100 });
    EXPECT_EQ(view.paints, before);
    EXPECT_EQ(view.moverState, 1);
}

TEST_F(ViewNavigationTest, LeftDragRotatesAboutTheTarget)
{
    QSignalSpy changed(&view, &GLWidget::viewChanged);
    const GLC_Point3d target = camera()->target();
    const double dist = camera()->distEyeTarget();
    const GLC_Point3d eye = camera()->eye();

    press(Qt::LeftButton, { 100, 100 });
    EXPECT_EQ(view.moverState, 2);
    EXPECT_EQ(view.moverController.activeMoverId(), 3);
    EXPECT_EQ(view.cursor().shape(), Qt::ClosedHandCursor);
    // The press alone emits viewChanged once, before any move.
    EXPECT_EQ(changed.count(), 1);

    const int before = view.paints;
    move({ 100, 60 }, Qt::LeftButton); // tilt away from the top view
    move({ 140, 60 }, Qt::LeftButton); // turn about +Z
    // Each move while dragging paints once and emits viewChanged once, giving two paints and three
    // signals with the press.
    EXPECT_EQ(view.paints, before + 2);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_NE(camera()->eye(), eye);
    EXPECT_NEAR((camera()->target() - target).length(), 0.0, 1e-9);
    // Rotation keeps the target fixed and the eye at the same distance from it, within rounding.
    EXPECT_NEAR(camera()->distEyeTarget(), dist, 1e-9 * dist);
    // +Z stays up on screen.
    EXPECT_GT(camera()->upVector().z(), 0.0);
    EXPECT_NEAR(camera()->sideVector().z(), 0.0, 1e-9);

    release(Qt::LeftButton, { 140, 60 });
    // Release returns the view to the idle state and drops the drag cursor.
    EXPECT_EQ(view.moverState, 1);
    EXPECT_EQ(view.cursor().shape(), Qt::CrossCursor);
}

TEST_F(ViewNavigationTest, RightDragPansAndSwitchingButtonsEndsOnAnyRelease)
{
    const GLC_Point3d target = camera()->target();
    press(Qt::RightButton, { 100, 100 });
    EXPECT_EQ(view.moverState, 3);
    EXPECT_EQ(view.cursor().shape(), Qt::SizeAllCursor);
    move({ 120, 100 }, Qt::RightButton);
    const GLC_Vector3d shift = camera()->target() - target;
    // Panning moves the target opposite to the mouse, so dragging right lowers its x.
    EXPECT_LT(shift.x(), 0.0); // the scene follows the mouse to the right
    EXPECT_NEAR(shift.y(), 0.0, 1e-9);

    // Left during the right drag switches to rotation; releasing the right button ends it.
    press(Qt::LeftButton, { 120, 100 });
    EXPECT_EQ(view.moverState, 2);
    EXPECT_EQ(view.moverController.activeMoverId(), 3);
    const int before = view.paints;
    // Releasing the right button ends the rotation started by the left press, even though the left
    // button is still held.
    release(Qt::RightButton, { 120, 100 });
    EXPECT_EQ(view.moverState, 1);
    EXPECT_FALSE(view.moverController.hasActiveMover());
    EXPECT_EQ(view.cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(view.paints, before + 1);

    // Idle moves change nothing.
    const GLC_Point3d eye = camera()->eye();
    move({ 10, 10 }, Qt::NoButton);
    EXPECT_EQ(camera()->eye(), eye);
}

TEST_F(ViewNavigationTest, MiddleClickTargetsTheDrawnPoint)
{
    const GLC_Point3d p(7, 3, 0);
    double x = 0;
    double y = 0;
    ASSERT_TRUE(view.viewport.project(p, x, y));
    QSignalSpy changed(&view, &GLWidget::viewChanged);
    // The click is one pixel right of the projected point; the wide points still cover it.
    press(Qt::MiddleButton, QPoint(int(x) + 1, int(y)));
    EXPECT_EQ(view.moverState, 1);
    EXPECT_EQ(view.cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(changed.count(), 1);
    // The target lands within 0.1 of the grid point, close to but not exactly on it.
    EXPECT_NEAR((camera()->target() - p).length(), 0.0, 0.1);
    release(Qt::MiddleButton, QPoint(int(x), int(y)));
    EXPECT_FALSE(view.moverController.hasActiveMover());

    // Empty background: the target stays.
    const GLC_Point3d target = camera()->target();
    // Nothing is drawn under this position, so the press leaves the target where it was.
    press(Qt::MiddleButton, { 197, 197 }); // right of and below the points
    EXPECT_EQ(camera()->target(), target);
}

TEST_F(ViewNavigationTest, NavigationNeverClipsTheData)
{
    // Tilt the view, make a far corner the target and turn about it: every corner of the data must
    // stay between the near and far planes of the next paint, without a wheel zoom in between.
    press(Qt::LeftButton, { 100, 100 });
    move({ 100, 40 }, Qt::LeftButton);
    release(Qt::LeftButton, { 100, 40 });
    const GLC_Point3d far(10, 10, 0);
    double x = 0;
    double y = 0;
    ASSERT_TRUE(view.viewport.project(far, x, y));
    // The far corner is now the pivot, so the following turn swings the rest of the data around
    // it.
    press(Qt::MiddleButton, QPoint(int(x), int(y)));
    release(Qt::MiddleButton, QPoint(int(x), int(y)));
    ASSERT_NEAR((camera()->target() - far).length(), 0.0, 0.2);
    press(Qt::LeftButton, { 100, 100 });
    move({ 160, 100 }, Qt::LeftButton);
    release(Qt::LeftButton, { 160, 100 });
    view.updateGL();
    for (const GLC_Point3d& c : { GLC_Point3d(0, 0, 0), GLC_Point3d(10, 0, 0), GLC_Point3d(0, 10, 0), far }) {
        // Depth is measured along the view direction, the same axis the near and far plane
        // distances use.
        const double depth = (c - camera()->eye()).dot(camera()->forward());
        EXPECT_GT(depth, view.viewport.nearClippingPlaneDist()) << c.x() << " " << c.y();
        EXPECT_LT(depth, view.viewport.farClippingPlaneDist()) << c.x() << " " << c.y();
    }
}

TEST_F(ViewNavigationTest, WheelZoomsByOneAndAHalfInSubSteps)
{
    struct Case
    {
        int basis;
        int steps;
    };
    // The rows fit basis / 4 sub-steps, at least one: basis 19 gives 4, 11 gives 2, 7 and below
    // give 1.
    const Case cases[] = { { 20, 5 }, { 19, 4 }, { 16, 4 }, { 15, 3 }, { 12, 3 }, { 11, 2 }, { 8, 2 },
        { 7, 1 }, { 3, 1 }, { 1, 1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.basis);
        for (int delta : { 120, 1, -120, 0 }) {
            const double dist = camera()->distEyeTarget();
            view.zoomStepBasis = c.basis;
            view.paintDistances.clear();
            wheel(delta);
            ASSERT_EQ(int(view.paintDistances.size()), c.steps);
            // Any positive delta zooms in by 1.5 and zero or negative zooms out by 1.5, so delta 1
            // gives a full step and delta 0 a full step out.
            const double ratio = delta > 0 ? 1.0 / 1.5 : 1.5;
            EXPECT_NEAR(camera()->distEyeTarget() / dist, ratio, 1e-12);
            // Equal sub-steps, each painted at once.
            const double step = std::exp((delta > 0 ? -1 : 1) * std::log(1.5) / c.steps);
            double expected = dist;
            for (double d : view.paintDistances) {
                expected *= step;
                EXPECT_NEAR(d / expected, 1.0, 1e-12);
            }
        }
    }
}

TEST_F(ViewNavigationTest, WheelIsIgnoredDuringADragAndReadsEitherAxis)
{
    press(Qt::RightButton, { 100, 100 });
    const double dist = camera()->distEyeTarget();
    wheel(120);
    // During the right drag the wheel changes nothing, the distance is compared exactly.
    EXPECT_EQ(camera()->distEyeTarget(), dist);
    release(Qt::RightButton, { 100, 100 });

    view.zoomStepBasis = 20;
    wheel(120, true);
    // A purely horizontal angle delta zooms in just as a vertical one does.
    EXPECT_NEAR(camera()->distEyeTarget() / dist, 1.0 / 1.5, 1e-12);
}

TEST(ViewZoomFactor, FiveSubStepsOfTheDocumentedFactor)
{
    GLC_Camera cam;
    cam.setCam({ 0, 0, 10 }, { 0, 0, 0 }, { 0, 1, 0 });
    // 0.0810930216 is ln 1.5 / 5, so this factor is one of the five sub-steps at basis 20; zoom
    // divides the distance by it, 10 / 1.0844718.
    cam.zoom(std::exp(0.0810930216));
    EXPECT_NEAR(10.0 / cam.distEyeTarget(), 1.0844718, 1e-7);
    cam.zoom(std::exp(-0.0810930216));
    EXPECT_NEAR(cam.distEyeTarget(), 10.0, 1e-12);
    EXPECT_NEAR(std::exp(-0.0810930216), 0.9221079, 1e-7);
    // A zero or negative factor leaves the distance as it was.
    cam.zoom(0.0); // not a scale: ignored
    cam.zoom(-2.0);
    EXPECT_NEAR(cam.distEyeTarget(), 10.0, 1e-12);
}

TEST(ViewZoomFactor, EndlessWheelingKeepsTheViewUsable)
{
    // However far one zooms in or out, the eye never lands on the target (the view direction would
    // be lost for good) nor leaves the range of finite coordinates, and zooming back still works.
    GLC_Camera cam;
    cam.setCam({ 5, 5, 13 }, { 5, 5, 3 }, { 0, 1, 0 });
    // Five hundred zoom-ins shrink the distance by 1.5 each time; the checks require it to stay
    // positive with the view still looking down -Z.
    for (int i = 0; i < 500; ++i)
        cam.zoom(1.5);
    EXPECT_GT(cam.distEyeTarget(), 0.0);
    EXPECT_NEAR(cam.forward().z(), -1.0, 1e-9);
    const double closest = cam.distEyeTarget();
    cam.zoom(1.0 / 1.5);
    // Zooming back out must still scale the distance by 1.5, so the tiny distance is not stuck.
    EXPECT_NEAR(cam.distEyeTarget() / closest, 1.5, 1e-6);
    for (int i = 0; i < 5000; ++i)
        cam.zoom(1.0 / 1.5);
    // Five thousand zoom-outs must leave the distance finite and the direction intact.
    EXPECT_TRUE(std::isfinite(cam.distEyeTarget()));
    EXPECT_NEAR(cam.forward().z(), -1.0, 1e-9);
    const double farthest = cam.distEyeTarget();
    cam.zoom(1.5);
    EXPECT_NEAR(farthest / cam.distEyeTarget(), 1.5, 1e-6);
}

} // namespace
