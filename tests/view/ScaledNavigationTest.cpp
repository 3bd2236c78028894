// The view's navigation on a screen scaled by 2, where the GL buffer has twice the widget's pixels.
#include "ViewProbe.h"

#include <QMouseEvent>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Read when the application object is made, which is after every static initialiser.
const bool scaled = qputenv("QT_SCALE_FACTOR", "2");

class ScaledNavigationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scaled);
        std::vector<GLC_Point3d> pts;
        for (int i = 0; i <= 10; ++i)
            for (int j = 0; j <= 10; ++j)
                pts.emplace_back(i, j, 0.0);
        base = makeCloud(pts);
        base.isBase = true;
        view.ds1 = &base;
        view.draw_ds1 = true;
        view.sceneBox.combine(GLC_BoundingBox(GLC_Point3d(0, 0, 0), GLC_Point3d(10, 10, 0)));
        view.updatePointSize(5);
        ASSERT_TRUE(view.showAndWait());
        ASSERT_EQ(view.devicePixelRatioF(), 2.0);
        ASSERT_EQ(view.viewport.viewVSize(), 2 * view.height());
    }

    void send(QEvent::Type type, Qt::MouseButton b, QPoint pos)
    {
        QMouseEvent e(type, pos, b, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b),
            Qt::NoModifier);
        QApplication::sendEvent(&view, &e);
    }
    // The widget (mouse) position of a scene point.
    QPoint mousePos(const GLC_Point3d& p)
    {
        double x = 0;
        double y = 0;
        EXPECT_TRUE(view.viewport.project(p, x, y));
        return QPoint(int(x / 2), int(y / 2));
    }
    GLC_Camera* camera() { return view.viewport.cameraHandle(); }

    PointCloud base;
    ViewProbe view;
};

TEST_F(ScaledNavigationTest, MiddleClickTargetsThePointUnderTheMouse)
{
    const GLC_Point3d p(7, 3, 0);
    send(QEvent::MouseButtonPress, Qt::MiddleButton, mousePos(p));
    EXPECT_NEAR((camera()->target() - p).length(), 0.0, 0.1);
    send(QEvent::MouseButtonRelease, Qt::MiddleButton, mousePos(p));
}

TEST_F(ScaledNavigationTest, DragsFollowTheMouseAtTheSameRate)
{
    // Pan: the scene point under the mouse stays under it.
    const GLC_Point3d p(5, 5, 0);
    const QPoint start = mousePos(p);
    send(QEvent::MouseButtonPress, Qt::RightButton, start);
    send(QEvent::MouseMove, Qt::RightButton, start + QPoint(20, 0));
    send(QEvent::MouseButtonRelease, Qt::RightButton, start + QPoint(20, 0));
    EXPECT_NEAR(mousePos(p).x() - start.x(), 20, 1);

    // Rotation: half a turn per widget height, so a quarter of the height tilts the top view by 45°.
    const int quarter = view.height() / 4;
    send(QEvent::MouseButtonPress, Qt::LeftButton, { 100, 100 });
    send(QEvent::MouseMove, Qt::LeftButton, { 100, 100 - quarter });
    send(QEvent::MouseButtonRelease, Qt::LeftButton, { 100, 100 - quarter });
    EXPECT_NEAR(std::acos(-camera()->forward().z()), std::acos(-1.0) / 4, 1e-9);
}

} // namespace
