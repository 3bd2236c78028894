#pragma once

#include "scene/GLC_MoverController.h"

#include <QColor>

class GLC_Viewport;
class QGLContext;

// Builds the scene objects that need a GL context's defaults. One instance serves the process.
class GLC_Factory
{
public:
    static GLC_Factory* instance(const QGLContext* context = nullptr);

    // Movers: Pan (1) pan, Zoom (2) is not provided, TrackBall (3) rotation, Target (4) target pick.
    GLC_MoverController createDefaultMoverController(const QColor& color, GLC_Viewport* viewport) const;

private:
    GLC_Factory() = default;
};
