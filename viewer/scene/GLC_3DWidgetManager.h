#pragma once

class GLC_Viewport;
class QMouseEvent;

namespace glc {
// Answer of a 3-D widget manager to a mouse event.
enum WidgetEventFlag {
    AcceptEvent = 0, // a widget took the event and changed
    IgnoreEvent = 1, // no widget is concerned
    BlockedEvent = 2, // a widget took the event; the view must be redrawn
};
}

// Routes mouse events to the interactive 3-D widgets of a viewport. This system places no such
// widgets, so every event is ignored.
class GLC_3DWidgetManagerHandle
{
public:
    explicit GLC_3DWidgetManagerHandle(GLC_Viewport* viewport)
        : m_viewport(viewport)
    {
    }

    glc::WidgetEventFlag mouseMoveEvent(QMouseEvent*) { return glc::IgnoreEvent; }
    glc::WidgetEventFlag mousePressEvent(QMouseEvent*) { return glc::IgnoreEvent; }
    glc::WidgetEventFlag mouseReleaseEvent(QMouseEvent*) { return glc::IgnoreEvent; }
    GLC_Viewport* viewport() const { return m_viewport; }

private:
    GLC_Viewport* m_viewport;
};

class GLC_3DWidgetManager : public GLC_3DWidgetManagerHandle
{
public:
    // Keeps the address only: the viewport may be built after the manager.
    explicit GLC_3DWidgetManager(GLC_Viewport* viewport)
        : GLC_3DWidgetManagerHandle(viewport)
    {
    }
};
