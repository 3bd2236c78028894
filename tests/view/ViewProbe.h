#pragma once

#include "view/GLWidget.h"

#include <QTest>
#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <vector>

// Mesa unloads its GL driver when the last context goes; leaks inside it are then reported from an
// unknown module that no suppression can name. Pinning the loaded driver keeps them attributable.
inline void pinGlDriver()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

// A view that counts its paints and records the camera distance at each one, and opens the
// protected operations to the tests.
class ViewProbe : public GLWidget
{
public:
    ViewProbe()
        : GLWidget(nullptr)
    {
        pinGlDriver();
    }

    using GLWidget::frameRateLine;
    using GLWidget::lastClickLine;
    using GLWidget::updateFrameRate;

    int paints = 0;
    std::vector<double> paintDistances;

    // Shows the view at a fixed size and waits until its GL context has painted once.
    bool showAndWait(int w = 200, int h = 200)
    {
        setGeometry(0, 0, w, h);
        window()->resize(w, h);
        window()->show();
        if (!QTest::qWaitForWindowExposed(window()))
            return false;
        updateGL();
        pinGlDriver();
        return paints > 0;
    }

    QColor pixelAt(const QImage& frame, const GLC_Point3d& p)
    {
        double x = 0;
        double y = 0;
        if (!viewport.project(p, x, y))
            return {};
        const int px = std::clamp(int(x), 0, frame.width() - 1);
        const int py = std::clamp(int(y), 0, frame.height() - 1);
        return frame.pixelColor(px, py);
    }

protected:
    void paintGL() override
    {
        ++paints;
        paintDistances.push_back(viewport.cameraHandle()->distEyeTarget());
        GLWidget::paintGL();
    }
};

// Empties the paint-time ring shared by every view.
inline void resetPaintTimes()
{
    std::fill(std::begin(GLWidget::paintTimes), std::end(GLWidget::paintTimes), 0);
    GLWidget::paintTimeIndex = 0;
}

// A cloud of the given points.
inline PointCloud makeCloud(const std::vector<GLC_Point3d>& pts)
{
    PointCloud c;
    for (const auto& p : pts) {
        c.points.push_back(float(p.x()));
        c.points.push_back(float(p.y()));
        c.points.push_back(float(p.z()));
    }
    c.numPoints = int32_t(pts.size());
    return c;
}
