#pragma once

#include "scene/GLC_Mover.h"

#include <QObject>
#include <map>
#include <memory>

class QMouseEvent;

// A set of movers by id, at most one of them active. Copies clone the movers (still bound to the
// same viewport); the active mover is not copied.
class GLC_MoverController : public QObject
{
    Q_OBJECT
public:
    // Ids of the default set that GLC_Factory builds.
    enum MoverType { Pan = 1, Zoom = 2, TrackBall = 3, Target = 4 };

    GLC_MoverController() = default;
    GLC_MoverController(const GLC_MoverController& other);
    GLC_MoverController& operator=(const GLC_MoverController& other);
    ~GLC_MoverController() override = default;

    // Takes ownership of the mover and files it under id, replacing any mover of that id.
    void addMover(std::unique_ptr<GLC_Mover> mover, int id);
    bool containsMover(int id) const { return m_movers.count(id) != 0; }
    // Makes mover id the active one and starts it at e's position; an unknown id activates nothing.
    void setActiveMover(int id, QMouseEvent* e);
    void setNoMover() { m_activeId = 0; }
    bool hasActiveMover() const { return m_activeId != 0; }
    int activeMoverId() const { return m_activeId; }
    // Hands e to the active mover; true when the view changed. False with no active mover.
    bool move(QMouseEvent* e);

signals:
    void repaintNeeded();

private:
    std::map<int, std::unique_ptr<GLC_Mover>> m_movers;
    int m_activeId = 0;
};
