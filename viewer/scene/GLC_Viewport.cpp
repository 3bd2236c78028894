#include "scene/GLC_Viewport.h"

#include <QGLWidget>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr double pi = 3.14159265358979323846;

// Radius used to frame and clip an empty box or a single point: the axis cross is 1 unit long.
constexpr double minimumRadius = 1.0;
}

GLC_Viewport::GLC_Viewport(QGLWidget* widget)
    : m_widget(widget)
{
}

bool GLC_Viewport::contextIsCurrent() const
{
    return m_widget && m_widget->context() && QGLContext::currentContext() == m_widget->context();
}

void GLC_Viewport::projectionMatrix(double m[16]) const
{
    const double aspect = double(m_width) / double(m_height);
    const double f = 1.0 / std::tan(m_fov * pi / 360.0);
    std::fill(m, m + 16, 0.0);
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (m_far + m_near) / (m_near - m_far);
    m[11] = -1.0;
    m[14] = 2.0 * m_far * m_near / (m_near - m_far);
}

void GLC_Viewport::modelViewMatrix(double m[16]) const
{
    const GLC_Vector3d f = m_camera.forward();
    const GLC_Vector3d s = m_camera.sideVector();
    const GLC_Vector3d u = s.cross(f);
    const GLC_Vector3d& e = m_camera.eye();
    std::fill(m, m + 16, 0.0);
    m[0] = s.x();
    m[4] = s.y();
    m[8] = s.z();
    m[1] = u.x();
    m[5] = u.y();
    m[9] = u.z();
    m[2] = -f.x();
    m[6] = -f.y();
    m[10] = -f.z();
    m[12] = -s.dot(e);
    m[13] = -u.dot(e);
    m[14] = f.dot(e);
    m[15] = 1.0;
}

void GLC_Viewport::glExecuteCam()
{
    // The movers turn and shift the camera between two calls of setDistMinAndMax; refitting the
    // planes to the camera of this frame keeps the box from being cut by them meanwhile.
    if (m_hasClipBox)
        fitClippingPlanes();
    double m[16];
    glMatrixMode(GL_PROJECTION);
    projectionMatrix(m);
    glLoadMatrixd(m);
    glMatrixMode(GL_MODELVIEW);
    modelViewMatrix(m);
    glLoadMatrixd(m);
    // Later drawing wins at equal depth, so a scan drawn over its base on the same surface shows.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glPointSize(GLfloat(m_pointSize));
    glLineWidth(GLfloat(m_lineWidth));
}

void GLC_Viewport::setWinGLSize(int width, int height)
{
    m_width = std::max(width, 1);
    m_height = std::max(height, 1);
    if (contextIsCurrent())
        glViewport(0, 0, m_width, m_height);
}

void GLC_Viewport::reframe(const GLC_BoundingBox& box)
{
    double radius = box.boundingSphereRadius();
    if (!(radius > 0.0) || !std::isfinite(radius))
        radius = minimumRadius;
    const GLC_Point3d center = box.center();
    // The narrower of the two fields of view decides the distance; the widget may not have had its
    // first resize yet, so take its size directly.
    double aspect = double(m_width) / double(m_height);
    if (m_widget && m_widget->width() > 0 && m_widget->height() > 0)
        aspect = double(m_widget->width()) / double(m_widget->height());
    double half = m_fov * pi / 360.0;
    if (aspect < 1.0)
        half = std::atan(std::tan(half) * aspect);
    const double dist = radius / std::sin(half);
    const GLC_Vector3d dir = m_camera.forward();
    m_camera.setCam(center - dir * dist, center, m_camera.upVector());
}

void GLC_Viewport::setDistMinAndMax(const GLC_BoundingBox& box)
{
    m_clipBox = box;
    m_hasClipBox = true;
    fitClippingPlanes();
}

void GLC_Viewport::fitClippingPlanes()
{
    const GLC_BoundingBox& box = m_clipBox;
    const double radius = std::max(box.boundingSphereRadius(), minimumRadius);
    const double depth = (box.center() - m_camera.eye()).dot(m_camera.forward());
    // A margin beyond the bounding sphere on both sides.
    double farDist = depth + 1.5 * radius;
    double nearDist = depth - 1.5 * radius;
    if (!std::isfinite(farDist) || !std::isfinite(nearDist))
        return;
    if (farDist <= 0.0)
        farDist = radius; // box behind the eye: nothing of it can show, keep a valid range
    // The depth buffer resolves a ratio of about 1e5 between far and near.
    nearDist = std::max(nearDist, farDist * 1e-5);
    m_near = nearDist;
    m_far = farDist;
}

void GLC_Viewport::updatePointSize(double size)
{
    m_pointSize = size;
    if (contextIsCurrent())
        glPointSize(GLfloat(size));
}

void GLC_Viewport::updateLineWidth(double width)
{
    m_lineWidth = width;
    if (contextIsCurrent())
        glLineWidth(GLfloat(width));
}

void GLC_Viewport::setBackgroundColor(const QColor& color)
{
    m_background = color;
}

bool GLC_Viewport::project(const GLC_Point3d& p, double& winX, double& winY) const
{
    double mv[16];
    double pr[16];
    modelViewMatrix(mv);
    projectionMatrix(pr);
    const double in[4] = { p.x(), p.y(), p.z(), 1.0 };
    double eye[4];
    for (int r = 0; r < 4; ++r)
        eye[r] = mv[r] * in[0] + mv[4 + r] * in[1] + mv[8 + r] * in[2] + mv[12 + r] * in[3];
    double clip[4];
    for (int r = 0; r < 4; ++r)
        clip[r] = pr[r] * eye[0] + pr[4 + r] * eye[1] + pr[8 + r] * eye[2] + pr[12 + r] * eye[3];
    if (!(clip[3] > 0.0))
        return false;
    winX = (clip[0] / clip[3] + 1.0) * 0.5 * m_width;
    winY = (1.0 - clip[1] / clip[3]) * 0.5 * m_height;
    return true;
}

GLC_Point3d GLC_Viewport::unproject(double winX, double winY, double depth) const
{
    const double aspect = double(m_width) / double(m_height);
    const double f = 1.0 / std::tan(m_fov * pi / 360.0);
    const double a = (m_far + m_near) / (m_near - m_far);
    const double b = 2.0 * m_far * m_near / (m_near - m_far);
    const double xn = 2.0 * winX / m_width - 1.0;
    const double yn = 1.0 - 2.0 * winY / m_height;
    const double zn = 2.0 * depth - 1.0;
    const double ze = -b / (zn + a); // negative: in front of the eye
    const double xe = xn * -ze * aspect / f;
    const double ye = yn * -ze / f;
    const GLC_Vector3d fw = m_camera.forward();
    const GLC_Vector3d s = m_camera.sideVector();
    const GLC_Vector3d u = s.cross(fw);
    return m_camera.eye() + s * xe + u * ye + fw * -ze;
}

double GLC_Viewport::devicePixelRatio() const
{
    return m_widget ? m_widget->devicePixelRatioF() : 1.0;
}

bool GLC_Viewport::pickPoint(const QPoint& pos, GLC_Point3d& point, int radius)
{
    if (!m_widget)
        return false;
    m_widget->makeCurrent();
    if (!contextIsCurrent())
        return false;
    // The depth buffer has device pixels; the centre of the widget pixel under the mouse. GL rows
    // count from the bottom.
    const double dpr = devicePixelRatio();
    radius = int(std::ceil(radius * dpr));
    const int cx = int(std::floor((pos.x() + 0.5) * dpr));
    const int cy = m_height - 1 - int(std::floor((pos.y() + 0.5) * dpr));
    const int x0 = std::max(cx - radius, 0);
    const int y0 = std::max(cy - radius, 0);
    const int x1 = std::min(cx + radius, m_width - 1);
    const int y1 = std::min(cy + radius, m_height - 1);
    if (x0 > x1 || y0 > y1)
        return false;
    const int w = x1 - x0 + 1;
    const int h = y1 - y0 + 1;
    std::vector<GLfloat> depth(size_t(w) * size_t(h), 1.0f);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x0, y0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    int best = -1;
    int bestD2 = 0;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const GLfloat d = depth[size_t(j) * size_t(w) + size_t(i)];
            if (!(d < 1.0f))
                continue; // background
            const int dx = x0 + i - cx;
            const int dy = y0 + j - cy;
            const int d2 = dx * dx + dy * dy;
            const int index = j * w + i;
            if (best < 0 || d2 < bestD2 || (d2 == bestD2 && d < depth[size_t(best)])) {
                best = index;
                bestD2 = d2;
            }
        }
    }
    if (best < 0)
        return false;
    const int px = x0 + best % w;
    const int py = y0 + best / w;
    point = unproject(px + 0.5, double(m_height - 1 - py) + 0.5, depth[size_t(best)]);
    return true;
}
