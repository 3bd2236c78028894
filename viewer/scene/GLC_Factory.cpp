#include "scene/GLC_Factory.h"

GLC_Factory* GLC_Factory::instance(const QGLContext*)
{
    // Nothing the factory builds depends on the context, so one instance serves every widget.
    static GLC_Factory factory;
    return &factory;
}

GLC_MoverController GLC_Factory::createDefaultMoverController(
    const QColor& color, GLC_Viewport* viewport) const
{
    GLC_MoverController controller;
    controller.addMover(std::make_unique<GLC_PanMover>(viewport, color), GLC_MoverController::Pan);
    controller.addMover(
        std::make_unique<GLC_TrackBallMover>(viewport, color), GLC_MoverController::TrackBall);
    controller.addMover(std::make_unique<GLC_SetTargetMover>(viewport, color), GLC_MoverController::Target);
    return controller;
}
