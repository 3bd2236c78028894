#include "scene/GLC_Mover.h"

#include "scene/GLC_Viewport.h"

#include <QMouseEvent>
#include <algorithm>
#include <cmath>

namespace {
constexpr double pi = 3.14159265358979323846;
}

void GLC_TrackBallMover::press(QMouseEvent* e)
{
    m_previous = e->pos();
}

bool GLC_TrackBallMover::move(QMouseEvent* e)
{
    const QPoint delta = e->pos() - m_previous;
    m_previous = e->pos();
    if (delta.isNull())
        return false;
    GLC_Camera* cam = m_viewport->cameraHandle();
    // Half a turn per window height, the same rate both ways (mouse moves come in widget pixels).
    const double perPixel = pi / std::max(m_viewport->viewVSize() / m_viewport->devicePixelRatio(), 1.0);
    const GLC_Vector3d up = cam->defaultUpVector();
    cam->rotateAroundTarget(up, -delta.x() * perPixel);

    // Tilt, unless it would carry the view over the up axis (the picture would turn upside down).
    const GLC_Point3d eye = cam->eye();
    const GLC_Point3d target = cam->target();
    const GLC_Vector3d camUp = cam->upVector();
    const double before = std::abs(cam->forward().dot(up));
    cam->rotateAroundTarget(cam->sideVector(), -delta.y() * perPixel);
    const double after = std::abs(cam->forward().dot(up));
    const bool flipped = cam->upVector().dot(up) < -1e-9;
    if ((after > 0.9999 && after > before) || flipped)
        cam->setCam(eye, target, camUp);
    return true;
}

void GLC_PanMover::press(QMouseEvent* e)
{
    m_previous = e->pos();
}

bool GLC_PanMover::move(QMouseEvent* e)
{
    const QPoint delta = e->pos() - m_previous;
    m_previous = e->pos();
    if (delta.isNull())
        return false;
    GLC_Camera* cam = m_viewport->cameraHandle();
    // Scene units per widget pixel in the plane through the target, so the target follows the mouse.
    const double perPixel = 2.0 * cam->distEyeTarget() * std::tan(m_viewport->viewAngle() * pi / 360.0)
        / std::max(m_viewport->viewVSize() / m_viewport->devicePixelRatio(), 1.0);
    const GLC_Vector3d side = cam->sideVector();
    const GLC_Vector3d up = side.cross(cam->forward());
    cam->translate(side * (-delta.x() * perPixel) + up * (delta.y() * perPixel));
    return true;
}

void GLC_SetTargetMover::press(QMouseEvent* e)
{
    m_previous = e->pos();
    GLC_Point3d picked;
    if (m_viewport->pickPoint(e->pos(), picked))
        m_viewport->cameraHandle()->translateTargetTo(picked);
}
