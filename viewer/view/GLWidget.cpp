#include "view/GLWidget.h"

#include "engine/HashGrid.h"
#include "scene/GLC_Factory.h"

#include <QElapsedTimer>
#include <QFont>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

int GLWidget::paintTimes[20] = {};
int GLWidget::paintTimeIndex = 0;

namespace {
// Points of `cloud` that are really stored, at most `count`.
int drawableCount(const PointCloud& cloud, int count)
{
    const size_t stored = cloud.points.size() / 3;
    return int(std::min<size_t>(size_t(std::max(count, 0)), stored));
}
}

GLWidget::GLWidget(QWidget* parent)
    : QGLWidget(parent)
    , light(Qt::white)
    , moverState(1)
    , leftMover(3)
    , widgetManager(&viewport)
    , viewport(this)
    , moverController()
    , zoomStepBasis(20)
    , ds1(nullptr)
    , ds2(nullptr)
    , pointCount(0)
    , frameRate(0)
    , sceneBox()
    , fontPixelSize(12)
    , draw_ds1(false)
    , draw_ds2(false)
    , showAxis(true)
    , dispOutBounds(false)
    , colorAbove(Qt::white)
    , colorBelow(Qt::gray)
    , colorStart(Qt::blue)
    , colorMid(Qt::green)
    , colorEnd(Qt::red)
    , lineWidth(3)
    , pointSize(1)
    , colorBackground(Qt::black)
    , material()
    , analysisDone(false)
    , minThreshold(0.0)
    , maxThreshold(0.0)
{
    const QColor moverColor = QColor::fromRgbF(1.0, 0.11372, 0.11372, 0.8);
    moverController = GLC_Factory::instance(context())->createDefaultMoverController(moverColor, &viewport);
    connect(&moverController, &GLC_MoverController::repaintNeeded, this, &GLWidget::updateGL);
}

GLWidget::~GLWidget() = default;

void GLWidget::initializeGL()
{
    glInitialized = true;
    glEnable(GL_POINT_SMOOTH);
    viewport.cameraHandle()->setDefaultUpVector(GLC_Vector3d(0.0, 0.0, 1.0));
    viewport.reframe(sceneBox);
    viewport.setDistMinAndMax(sceneBox);
    viewport.updatePointSize(double(pointSize));
    viewport.updateLineWidth(double(lineWidth));
    // The viewport holds colorBackground unless a colour was picked before this first paint; that
    // pick must not be lost.
    updateColor_bckgrnd(viewport.backgroundColor());
}

void GLWidget::resizeEvent(QResizeEvent* e)
{
    // Qt would make the context current and initialise it at the first resize, even of a hidden
    // view. Mesa's software rasteriser sizes the window's buffers when the context is first made
    // current on it and learns of a new size only at a buffer swap: a view first resized, say, to
    // its sub-window's start size and then tiled would paint its first frame into buffers of the
    // old size. Before the first paint the GL setup therefore waits for that paint, which
    // initialises at the view's real size.
    if (glInitialized)
        QGLWidget::resizeEvent(e);
    else
        QWidget::resizeEvent(e);
}

void GLWidget::resizeGL(int w, int h)
{
    viewport.setWinGLSize(w, h);
}

void GLWidget::paintGL()
{
    QElapsedTimer timer;
    timer.start();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    viewport.glExecuteCam();
    glLoadIdentity();
    glEnable(light.id());
    light.glExecute(GL_COMPILE_AND_EXECUTE);
    material.glExecute();
    viewport.glExecuteCam();
    if (draw_ds1 && ds1)
        drawCloud(ds1, ds1->numPoints, colorStart);
    if (draw_ds2 && ds2)
        drawCloud(ds2, ds2->numPoints, colorEnd);
    if (showAxis)
        drawAxis(0.0, 0.0, 0.0);
    glColor3f(0.0f, 1.0f, 1.0f);
    updateFrameRate(int(timer.elapsed()));

    // The overlay is not part of the measured time.
    QFont font;
    font.setPixelSize(12);
    const GLC_Point3d target = viewport.cameraHandle()->target();
    renderText(20, 20, frameRateLine(frameRate, pointCount), font);
    renderText(20, 40, lastClickLine(target.x(), target.y(), target.z()), font);
}

QString GLWidget::frameRateLine(int frameRate, int pointCount)
{
    return QString::number(frameRate) + " FPS for " + QString::number(static_cast<unsigned>(pointCount))
        + "Points";
}

QString GLWidget::lastClickLine(double x, double y, double z)
{
    return "Last Click:  X = " + QString::number(x, 'g', 6) + " Y = " + QString::number(y, 'g', 6)
        + " Z = " + QString::number(z, 'g', 6);
}

void GLWidget::updateFrameRate(int ms)
{
    if (ms > 0) {
        paintTimeIndex = ((paintTimeIndex % 20) + 20) % 20;
        paintTimes[paintTimeIndex] = ms;
        paintTimeIndex = (paintTimeIndex + 1) % 20;
    }
    long long sum = 0;
    for (int t : paintTimes)
        sum += t;
    // Until some paint has taken a millisecond there is no estimate: keep the last values (a new
    // view keeps 0 FPS and the full number of zoom sub-steps).
    if (sum <= 0)
        return;
    frameRate = int(1000.0 / (double(sum) / 20.0));
    if (frameRate > 60) {
        zoomStepBasis = 20;
    } else {
        zoomStepBasis = frameRate / 3;
        if (zoomStepBasis == 0)
            zoomStepBasis = 1;
    }
}

void GLWidget::drawCloud(const PointCloud* cloud, int count, const QColor& color)
{
    if (!cloud)
        return;
    const int n = drawableCount(*cloud, count);
    const bool perClass
        = analysisDone && !cloud->isBase && !cloud->cls.empty() && cloud->cls.size() >= size_t(n);
    const float* p = cloud->points.data();
    glColor4ub(GLubyte(color.red()), GLubyte(color.green()), GLubyte(color.blue()), GLubyte(color.alpha()));
    glBegin(GL_POINTS);
    for (int i = 0; i < n; ++i, p += 3) {
        if (perClass) {
            const int32_t c = cloud->cls[size_t(i)];
            if (c == classOutOfBounds && !dispOutBounds)
                continue;
            if (c >= 0 && size_t(c) < colorScale.size()) {
                const auto& rgb = colorScale[size_t(c)];
                glColor3f(rgb[0], rgb[1], rgb[2]);
            } else {
                // A class the scale does not hold (no scale built yet): the uniform colour.
                glColor4ub(GLubyte(color.red()), GLubyte(color.green()), GLubyte(color.blue()),
                    GLubyte(color.alpha()));
            }
        }
        glVertex3d(double(p[0]), double(p[1]), double(p[2]));
    }
    glEnd();
}

void GLWidget::drawAxis(double x, double y, double z)
{
    QFont font;
    font.setPixelSize(fontPixelSize);
    const float fx = float(x);
    const float fy = float(y);
    const float fz = float(z);

    glColor3f(1.0f, 0.0f, 0.0f);
    glBegin(GL_LINES);
    glVertex3f(fx, fy, fz);
    glVertex3f(float(x + 1.0), fy, fz);
    glEnd();
    renderText(x + 1.1, y, z, "X", font);

    glColor3f(0.0f, 1.0f, 0.0f);
    glBegin(GL_LINES);
    glVertex3f(fx, fy, fz);
    glVertex3f(fx, float(y + 1.0), fz);
    glEnd();
    renderText(x, y + 1.1, z, "Y", font);

    glColor3f(0.0f, 0.0f, 1.0f);
    glBegin(GL_LINES);
    glVertex3f(fx, fy, fz);
    glVertex3f(fx, fy, float(z + 1.0));
    glEnd();
    renderText(x, y, z + 1.1, "Z", font);
}

ColorScale GLWidget::createColorScale(
    QColor col_end, QColor col_mid, QColor col_start, QColor col_below, QColor col_above, int ncolors)
{
    if (ncolors < 2)
        return {};
    const int h = ncolors / 2;
    const float scale = 0.003921569f;
    const auto channel = [scale](int v) { return float(v) * scale; };
    const auto toFloats = [&](int r, int g, int b) {
        return std::array<float, 3> { channel(r), channel(g), channel(b) };
    };

    ColorScale result(size_t(ncolors) + 4);
    for (int i = 0; i < h; ++i) {
        result[size_t(i)] = toFloats(col_start.red() + ((col_mid.red() - col_start.red()) * i) / h,
            col_start.green() + ((col_mid.green() - col_start.green()) * i) / h,
            col_start.blue() + ((col_mid.blue() - col_start.blue()) * i) / h);
    }
    for (int j = 0; j < ncolors - h; ++j) {
        result[size_t(h + j)] = toFloats(col_mid.red() + ((col_end.red() - col_mid.red()) * j) / h,
            col_mid.green() + ((col_end.green() - col_mid.green()) * j) / h,
            col_mid.blue() + ((col_end.blue() - col_mid.blue()) * j) / h);
    }
    result[size_t(ncolors)] = toFloats(col_below.red(), col_below.green(), col_below.blue());
    result[size_t(ncolors) + 1] = toFloats(col_above.red(), col_above.green(), col_above.blue());
    result[size_t(ncolors) + 2] = { 0.2f, 0.2f, 0.2f };
    result[size_t(ncolors) + 3] = { 0.2f, 0.2f, 0.2f };
    return result;
}

void GLWidget::rebuildColorScale()
{
    colorScale = createColorScale(colorEnd, colorMid, colorStart, colorBelow, colorAbove, 256);
}

void GLWidget::updateColor_above(const QColor& color)
{
    colorAbove = color;
    rebuildColorScale();
    updateGL();
}

void GLWidget::updateColor_below(const QColor& color)
{
    colorBelow = color;
    rebuildColorScale();
    updateGL();
}

void GLWidget::updateColor_start(const QColor& color)
{
    colorStart = color;
    rebuildColorScale();
    updateGL();
}

void GLWidget::updateColor_mid(const QColor& color)
{
    colorMid = color;
    rebuildColorScale();
    updateGL();
}

void GLWidget::updateColor_end(const QColor& color)
{
    colorEnd = color;
    rebuildColorScale();
    updateGL();
}

void GLWidget::updateColor_bckgrnd(const QColor& bkColor)
{
    viewport.setBackgroundColor(bkColor);
    // The clear colour belongs to this widget's context, which need not be current outside a paint.
    // Before the first paint initializeGL sets it, and making the context current now would size
    // the window's buffers too early (see resizeEvent).
    if (!isValid() || !glInitialized)
        return;
    makeCurrent();
    qglClearColor(bkColor);
}

void GLWidget::updatePointSize(int value)
{
    pointSize = value;
    viewport.updatePointSize(double(value));
    updateGL();
}

void GLWidget::updateLineWidth(int value)
{
    lineWidth = value;
    viewport.updateLineWidth(double(value));
    updateGL();
}

void GLWidget::updateDrawAxis(int)
{
    showAxis = !showAxis;
}

void GLWidget::updateDispOutBounds(int)
{
    dispOutBounds = !dispOutBounds;
}

void GLWidget::updateMinThreshold(double val)
{
    minThreshold = val;
    reclassify();
}

void GLWidget::updateMaxThreshold(double val)
{
    maxThreshold = val;
    reclassify();
}

void GLWidget::reclassify()
{
    if (!analysisDone || !ds2 || ds2->cls.empty())
        return;
    const float minT = float(minThreshold);
    const float maxT = float(maxThreshold);
    const size_t n = std::min({ size_t(std::max(ds2->numPoints, 0)), ds2->cls.size(), ds2->dist.size() });
    for (size_t i = 0; i < n; ++i) {
        // Points outside the grid or without a neighbour had no search result to re-grade.
        if (ds2->cls[i] <= classAbove)
            ds2->cls[i] = classifyDistance(statusFound, minT, maxT, ds2->dist[i]);
    }
}

void GLWidget::mousePressEvent(QMouseEvent* e)
{
    if (e->modifiers() != Qt::NoModifier)
        return;
    switch (e->button()) {
    case Qt::LeftButton:
        moverController.setActiveMover(leftMover, e);
        setCursor(Qt::ClosedHandCursor);
        moverState = 2;
        break;
    case Qt::RightButton:
        moverController.setActiveMover(GLC_MoverController::Pan, e);
        setCursor(Qt::SizeAllCursor);
        moverState = 3;
        break;
    case Qt::MiddleButton:
        moverController.setActiveMover(GLC_MoverController::Target, e);
        break;
    default:
        return;
    }
    updateGL();
    emit viewChanged();
}

void GLWidget::mouseMoveEvent(QMouseEvent* e)
{
    if (moverState == 2 || moverState == 3) {
        if (moverController.move(e)) {
            updateGL();
            emit viewChanged();
        }
        return;
    }
    if (widgetManager.mouseMoveEvent(e) != glc::IgnoreEvent)
        updateGL();
}

void GLWidget::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && moverState == 1) {
        if (widgetManager.mouseReleaseEvent(e) == glc::BlockedEvent)
            updateGL();
        return;
    }
    moverController.setNoMover();
    unsetCursor();
    moverState = 1;
    updateGL();
}

void GLWidget::wheelEvent(QWheelEvent* e)
{
    if (moverState != 1)
        return;
    // Only the sign counts, of whichever axis the wheel turned.
    const QPoint angle = e->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta > 0)
        zoomIn();
    else
        zoomOut();
}

void GLWidget::zoomIn()
{
    zoomBy(std::log(1.5));
}

void GLWidget::zoomOut()
{
    zoomBy(-std::log(1.5));
}

void GLWidget::zoomBy(double lnFactor)
{
    int n = int(float(zoomStepBasis) * 0.25f);
    if (n < 1)
        n = 1;
    const double f = std::exp(lnFactor / n);
    for (int i = 0; i < n; ++i) {
        viewport.cameraHandle()->zoom(f);
        const GLC_BoundingBox box(sceneBox);
        viewport.setDistMinAndMax(box);
        updateGL();
    }
}
