#pragma once

#include "scene/GLC_BoundingBox.h"
#include "scene/GLC_Camera.h"

#include <QColor>
#include <QPoint>

class QGLWidget;

// The drawing surface of one GL widget: its camera, perspective projection, window size, point
// size, line width and background colour. GL calls are made only while the widget's context is
// current; values set at other times are applied by the next glExecuteCam.
class GLC_Viewport
{
public:
    explicit GLC_Viewport(QGLWidget* widget);
    GLC_Viewport(const GLC_Viewport&) = delete;
    GLC_Viewport& operator=(const GLC_Viewport&) = delete;

    QGLWidget* qGLWidgetHandle() const { return m_widget; }
    GLC_Camera* cameraHandle() { return &m_camera; }
    const GLC_Camera* cameraHandle() const { return &m_camera; }

    // Loads projection and view into OpenGL and leaves GL_MODELVIEW current. Also applies the point
    // size and line width and turns on depth testing, so later drawing is clipped and hidden correctly.
    void glExecuteCam();
    // New window size in pixels; sets the GL viewport when the context is current.
    void setWinGLSize(int width, int height);
    int viewHSize() const { return m_width; }
    int viewVSize() const { return m_height; }
    // GL pixels per widget pixel: the GL size is in device pixels, mouse positions are not.
    double devicePixelRatio() const;

    // Places the camera, keeping its direction, so that the whole box is in view. An empty box or a
    // single point is framed as a sphere of 1 unit around its centre.
    void reframe(const GLC_BoundingBox& box);
    // Near and far distances that keep the box (and a margin) visible from the current camera. The
    // box is kept: each later glExecuteCam refits the distances to the camera as it then is.
    void setDistMinAndMax(const GLC_BoundingBox& box);
    double nearClippingPlaneDist() const { return m_near; }
    double farClippingPlaneDist() const { return m_far; }
    // Full vertical field of view in degrees.
    double viewAngle() const { return m_fov; }

    void updatePointSize(double size);
    void updateLineWidth(double width);
    double pointSize() const { return m_pointSize; }
    double lineWidth() const { return m_lineWidth; }
    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return m_background; }

    // Column-major matrices, as OpenGL takes them.
    void projectionMatrix(double m[16]) const;
    void modelViewMatrix(double m[16]) const;
    // GL window position (device pixels from the top left) of a scene point; false when it is behind
    // the eye.
    bool project(const GLC_Point3d& point, double& winX, double& winY) const;
    // Scene point under a window position at a depth-buffer value in 0..1.
    GLC_Point3d unproject(double winX, double winY, double depth) const;
    // The drawn scene point nearest to the widget position (a mouse position) within `radius` widget
    // pixels, from the depth buffer of the last paint. Makes the widget's context current. False when
    // nothing is there.
    bool pickPoint(const QPoint& pos, GLC_Point3d& point, int radius = 4);

private:
    bool contextIsCurrent() const;
    void fitClippingPlanes();

    QGLWidget* m_widget;
    GLC_Camera m_camera;
    int m_width = 1;
    int m_height = 1;
    double m_fov = 35.0;
    double m_near = 0.1;
    double m_far = 100.0;
    double m_pointSize = 1.0;
    double m_lineWidth = 1.0;
    QColor m_background = Qt::black;
    GLC_BoundingBox m_clipBox; // the box of the last setDistMinAndMax
    bool m_hasClipBox = false;
};
