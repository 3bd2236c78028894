#pragma once

#include "engine/PointCloud.h"
#include "scene/GLC_3DWidgetManager.h"
#include "scene/GLC_BoundingBox.h"
#include "scene/GLC_Light.h"
#include "scene/GLC_Material.h"
#include "scene/GLC_MoverController.h"
#include "scene/GLC_Viewport.h"

#include <QColor>
#include <QGLWidget>
#include <array>
#include <vector>

class QMouseEvent;
class QResizeEvent;
class QWheelEvent;

// One RGB colour per class (channels 0..1): entries 0..ncolors-1 the gradient, then below, above,
// out of bounds and no match. The view's scale has 260 entries, indexed by class 0..259.
using ColorScale = std::vector<std::array<float, 3>>;

// The viewer's 3-D view: the base cloud and the placed scan as GL points (the scan coloured by its
// distance classes once analysed), an axis cross at the origin and two overlay lines. The main
// window fills the public members before showing the view; the clouds are not owned.
class GLWidget : public QGLWidget
{
    Q_OBJECT
public:
    explicit GLWidget(QWidget* parent);
    ~GLWidget() override;

    // Paint times in ms of the last 20 paints of any view of the process, and the next slot to write.
    static int paintTimes[20];
    static int paintTimeIndex;

    GLC_Light light;
    int moverState; // 1 idle, 2 left-button mover active, 3 right-button mover active
    int leftMover; // mover id of the left button (trackball rotation)
    GLC_3DWidgetManager widgetManager;
    GLC_Viewport viewport;
    GLC_MoverController moverController;
    int zoomStepBasis; // sets the wheel zoom's sub-step count; follows the frame rate
    PointCloud* ds1; // base cloud, not owned
    PointCloud* ds2; // placed scan, not owned
    int pointCount; // the base's point count, shown in the first overlay line
    int frameRate; // frames per second over the last 20 paints
    GLC_BoundingBox sceneBox; // the shown data, for reframing and clipping distances (metres)
    int fontPixelSize; // pixel size of the axis labels
    bool draw_ds1;
    bool draw_ds2;
    bool showAxis;
    bool dispOutBounds; // draw points of class 258 (outside the grid)
    QColor colorAbove; // class 257
    QColor colorBelow; // class 256
    QColor colorStart; // gradient start; the base's colour
    QColor colorMid; // gradient middle
    QColor colorEnd; // gradient end; the scan's colour before an analysis
    int lineWidth; // pixels
    int pointSize; // pixels
    QColor colorBackground;
    GLC_Material material;
    bool analysisDone; // ds2 carries distances and classes: draw it per class
    double minThreshold; // metres
    double maxThreshold; // metres
    ColorScale colorScale; // built by createColorScale; 260 entries once the window has set it

public slots:
    void updateColor_above(const QColor& color);
    void updateColor_below(const QColor& color);
    void updateColor_start(const QColor& color);
    void updateColor_mid(const QColor& color);
    void updateColor_end(const QColor& color);
    void updateColor_bckgrnd(const QColor& bkColor);
    void updatePointSize(int value);
    void updateLineWidth(int value);
    void updateDrawAxis(int);
    void updateDispOutBounds(int value);
    void updateMinThreshold(double val);
    void updateMaxThreshold(double val);
    // A new scale of ncolors + 4 entries (see ColorScale); the caller keeps it. ncolors must be at
    // least 2; smaller values give an empty scale.
    ColorScale createColorScale(
        QColor col_end, QColor col_mid, QColor col_start, QColor col_below, QColor col_above, int ncolors);

signals:
    // After a press that started a mover, and after each mover move that changed the view.
    void viewChanged();

protected:
    void initializeGL() override;
    void resizeEvent(QResizeEvent* e) override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

    // Draws count points of cloud: in `color`, or per class for an analysed scan.
    void drawCloud(const PointCloud* cloud, int count, const QColor& color);
    // Three 1 m axes from (x, y, z) in red, green and blue, with their labels.
    void drawAxis(double x, double y, double z);
    // Records a paint time and recomputes frameRate and zoomStepBasis.
    void updateFrameRate(int ms);
    // The two overlay lines: rate and base point count; the camera target with 6 significant digits.
    static QString frameRateLine(int frameRate, int pointCount);
    static QString lastClickLine(double x, double y, double z);
    void zoomIn();
    void zoomOut();

private:
    bool glInitialized = false; // initializeGL has run: the context has met the window
    void rebuildColorScale();
    void reclassify();
    void zoomBy(double lnFactor);
};
