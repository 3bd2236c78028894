/*
 * Keeps owned movers by id and routes presses and moves to the active one; id 0 means no mover, so
 * no mover is ever filed under it.
 */
#include "scene/GLC_MoverController.h"

GLC_MoverController::GLC_MoverController(const GLC_MoverController& other)
    : QObject()
{
    *this = other;
}

GLC_MoverController& GLC_MoverController::operator=(const GLC_MoverController& other)
{
    if (this == &other)
        return *this;
    m_movers.clear();
    for (const auto& entry : other.m_movers)
        m_movers[entry.first] = entry.second->clone();
    // The copy holds new cloned movers, so it starts with none active.
    m_activeId = 0;
    return *this;
}

void GLC_MoverController::addMover(std::unique_ptr<GLC_Mover> mover, int id)
{
    if (!mover || id == 0)
        return;
    // Replacing the active mover deactivates it, so the new mover is not moved before it has seen
    // a press.
    if (m_activeId == id)
        m_activeId = 0;
    m_movers[id] = std::move(mover);
}

void GLC_MoverController::setActiveMover(int id, QMouseEvent* e)
{
    const auto it = m_movers.find(id);
    if (it == m_movers.end()) {
        m_activeId = 0;
        return;
    }
    m_activeId = id;
    if (e)
        it->second->press(e);
}

bool GLC_MoverController::move(QMouseEvent* e)
{
    const auto it = m_movers.find(m_activeId);
    if (it == m_movers.end() || !e)
        return false;
    return it->second->move(e);
}
