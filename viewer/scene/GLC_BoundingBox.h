#pragma once

#include "scene/GLC_Vector3d.h"

// Axis-aligned box in scene units (metres). A default box is empty: it encloses nothing, and
// combining it with another box makes it that box.
class GLC_BoundingBox
{
public:
    GLC_BoundingBox() = default;
    // The box spanned by two corners, in any order per axis.
    GLC_BoundingBox(const GLC_Vector3d& lower, const GLC_Vector3d& upper);

    bool isEmpty() const { return m_empty; }
    const GLC_Point3d& lowerCorner() const { return m_lower; }
    const GLC_Point3d& upperCorner() const { return m_upper; }
    // Centre of the box; the origin for an empty box.
    GLC_Point3d center() const;
    // Half the diagonal; 0 for an empty box or a single point.
    double boundingSphereRadius() const;

    // Grows this box to enclose `other` as well; an empty box becomes `other`.
    GLC_BoundingBox& combine(const GLC_BoundingBox& other);
    // Grows this box to enclose the point.
    GLC_BoundingBox& combine(const GLC_Point3d& point);

private:
    GLC_Point3d m_lower;
    GLC_Point3d m_upper;
    bool m_empty = true;
};
