#include "scene/GLC_Camera.h"

#include <algorithm>

namespace {
// Eye-to-target distances the zoom keeps to, relative to the size of the target's coordinates.
constexpr double minZoomDistance = 1e-9;
constexpr double maxZoomDistance = 1e12;

// Any unit vector orthogonal to v (v not null).
GLC_Vector3d anyOrthogonal(const GLC_Vector3d& v)
{
    const GLC_Vector3d axis = std::abs(v.x()) < 0.9 ? GLC_Vector3d(1, 0, 0) : GLC_Vector3d(0, 1, 0);
    return v.cross(axis).normalized();
}

// Rotation of v about a unit axis through the origin (Rodrigues).
GLC_Vector3d rotated(const GLC_Vector3d& v, const GLC_Vector3d& k, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return v * c + k.cross(v) * s + k * (k.dot(v) * (1.0 - c));
}
}

GLC_Camera::GLC_Camera()
    : m_eye(0, 0, 1)
    , m_target(0, 0, 0)
    , m_up(0, 1, 0)
    , m_defaultUp(0, 0, 1)
{
}

GLC_Vector3d GLC_Camera::sideVector() const
{
    return forward().cross(m_up).normalized();
}

void GLC_Camera::setCam(const GLC_Point3d& eye, const GLC_Point3d& target, const GLC_Vector3d& up)
{
    GLC_Vector3d dir = target - eye;
    if (!(dir.length() > 0.0))
        return; // eye on the target: no direction to look in
    dir = dir.normalized();
    GLC_Vector3d u = up - dir * up.dot(dir);
    u = u.length() > 1e-12 ? u.normalized() : anyOrthogonal(dir);
    m_eye = eye;
    m_target = target;
    m_up = u;
}

void GLC_Camera::translateTargetTo(const GLC_Point3d& target)
{
    translate(target - m_target);
}

void GLC_Camera::translate(const GLC_Vector3d& delta)
{
    m_eye = m_eye + delta;
    m_target = m_target + delta;
}

void GLC_Camera::zoom(double factor)
{
    if (!(factor > 0.0) || !std::isfinite(factor))
        return;
    const GLC_Vector3d offset = (m_eye - m_target) / factor;
    // Closer, the eye would fall onto the target within the coordinates' precision and the view
    // direction would be lost for good; farther, the coordinates would overflow. Such a step is not
    // taken.
    const double scale
        = std::max({ 1.0, std::abs(m_target.x()), std::abs(m_target.y()), std::abs(m_target.z()) });
    const double dist = offset.length();
    if (!(dist >= minZoomDistance * scale) || !(dist <= maxZoomDistance * scale))
        return;
    m_eye = m_target + offset;
}

void GLC_Camera::rotateAroundTarget(const GLC_Vector3d& axis, double angle)
{
    const GLC_Vector3d k = axis.normalized();
    if (!(k.length() > 0.0))
        return;
    const GLC_Vector3d eye = m_target + rotated(m_eye - m_target, k, angle);
    setCam(eye, m_target, rotated(m_up, k, angle));
}

void GLC_Camera::setDefaultUpVector(const GLC_Vector3d& up)
{
    if (up.length() > 0.0)
        m_defaultUp = up.normalized();
}
