/*
 * Keeps an axis-aligned box as two corners and an empty flag; combining grows the corners by
 * per-axis min and max, and an empty box takes the other's extent.
 */
#include "scene/GLC_BoundingBox.h"

#include <algorithm>

// Each axis is sorted separately, e.g. corners (1,5,0) and (3,2,4) give lower (1,2,0) and upper
// (3,5,4).
GLC_BoundingBox::GLC_BoundingBox(const GLC_Vector3d& lower, const GLC_Vector3d& upper)
    : m_lower(std::min(lower.x(), upper.x()), std::min(lower.y(), upper.y()), std::min(lower.z(), upper.z()))
    , m_upper(std::max(lower.x(), upper.x()), std::max(lower.y(), upper.y()), std::max(lower.z(), upper.z()))
    , m_empty(false)
{
}

GLC_Point3d GLC_BoundingBox::center() const
{
    if (m_empty)
        return {};
    return (m_lower + m_upper) * 0.5;
}

double GLC_BoundingBox::boundingSphereRadius() const
{
    if (m_empty)
        return 0.0;
    return (m_upper - m_lower).length() * 0.5;
}

GLC_BoundingBox& GLC_BoundingBox::combine(const GLC_BoundingBox& other)
{
    if (other.m_empty)
        return *this;
    if (m_empty) {
        *this = other;
        return *this;
    }
    // A non-empty box lies between its two corners, so enclosing both corners encloses it all.
    combine(other.m_lower);
    return combine(other.m_upper);
}

GLC_BoundingBox& GLC_BoundingBox::combine(const GLC_Point3d& p)
{
    if (m_empty) {
        // The first point gives a zero-size box, whose radius is 0.
        m_lower = m_upper = p;
        m_empty = false;
        return *this;
    }
    m_lower = { std::min(m_lower.x(), p.x()), std::min(m_lower.y(), p.y()), std::min(m_lower.z(), p.z()) };
    m_upper = { std::max(m_upper.x(), p.x()), std::max(m_upper.y(), p.y()), std::max(m_upper.z(), p.z()) };
    return *this;
}
