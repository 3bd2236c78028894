#pragma once

#include <QColor>
#include <QPoint>
#include <memory>

class GLC_Viewport;
class QMouseEvent;

// A mouse navigation tool bound to a viewport: press starts it at a position, each move updates the
// camera. Movers draw nothing; the colour is kept for callers that ask for it.
class GLC_Mover
{
public:
    GLC_Mover(GLC_Viewport* viewport, const QColor& color)
        : m_viewport(viewport)
        , m_color(color)
    {
    }
    virtual ~GLC_Mover() = default;

    virtual std::unique_ptr<GLC_Mover> clone() const = 0;
    // Starts the mover at the event's position.
    virtual void press(QMouseEvent* e) = 0;
    // Follows the mouse; true when the view changed and needs a repaint.
    virtual bool move(QMouseEvent* e) = 0;

    GLC_Viewport* viewport() const { return m_viewport; }
    QColor color() const { return m_color; }

protected:
    GLC_Viewport* m_viewport;
    QColor m_color;
    QPoint m_previous;
};

// Rotation about the camera target: a horizontal drag turns about the camera's default up
// vector, a vertical drag tilts about the screen's horizontal axis, so the up direction stays up.
class GLC_TrackBallMover : public GLC_Mover
{
public:
    using GLC_Mover::GLC_Mover;
    std::unique_ptr<GLC_Mover> clone() const override { return std::make_unique<GLC_TrackBallMover>(*this); }
    void press(QMouseEvent* e) override;
    bool move(QMouseEvent* e) override;
};

// Pan: eye and target follow the mouse in the screen plane through the target.
class GLC_PanMover : public GLC_Mover
{
public:
    using GLC_Mover::GLC_Mover;
    std::unique_ptr<GLC_Mover> clone() const override { return std::make_unique<GLC_PanMover>(*this); }
    void press(QMouseEvent* e) override;
    bool move(QMouseEvent* e) override;
};

// Target: on press the drawn point under the mouse becomes the camera's target (the camera moves
// with it, keeping direction and distance). Nothing under the mouse leaves the camera as it is.
class GLC_SetTargetMover : public GLC_Mover
{
public:
    using GLC_Mover::GLC_Mover;
    std::unique_ptr<GLC_Mover> clone() const override { return std::make_unique<GLC_SetTargetMover>(*this); }
    void press(QMouseEvent* e) override;
    bool move(QMouseEvent*) override { return false; }
};
