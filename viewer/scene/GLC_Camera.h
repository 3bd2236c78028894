#pragma once

#include "scene/GLC_Vector3d.h"

// A look-at camera: eye, target and up direction, in scene units. It starts above the origin
// looking down the -Z axis with +Y up on screen.
class GLC_Camera
{
public:
    GLC_Camera();

    const GLC_Point3d& eye() const { return m_eye; }
    const GLC_Point3d& target() const { return m_target; }
    const GLC_Vector3d& upVector() const { return m_up; }
    // Unit vector from the eye toward the target.
    GLC_Vector3d forward() const { return (m_target - m_eye).normalized(); }
    // Unit vector pointing to the right of the screen.
    GLC_Vector3d sideVector() const;
    double distEyeTarget() const { return (m_target - m_eye).length(); }

    // Sets eye, target and up at once; up is made orthogonal to the view direction.
    void setCam(const GLC_Point3d& eye, const GLC_Point3d& target, const GLC_Vector3d& up);
    // Moves eye and target together so that the target lands on `target`.
    void translateTargetTo(const GLC_Point3d& target);
    // Moves eye and target by `delta`.
    void translate(const GLC_Vector3d& delta);
    // Scales the view about the target: a factor above 1 moves the eye closer, below 1 farther.
    // Factors of 0 or less, or not finite, are ignored, and so is a step that would bring the eye
    // within 1e-9 of the target or farther than 1e12 from it (both relative to the target's largest
    // coordinate, at least 1): the view stays usable however long one zooms.
    void zoom(double factor);
    // Rotates eye and up about the axis through the target (angle in radians, right-handed).
    void rotateAroundTarget(const GLC_Vector3d& axis, double angle);

    // The direction that rotations keep pointing up on screen.
    const GLC_Vector3d& defaultUpVector() const { return m_defaultUp; }
    void setDefaultUpVector(const GLC_Vector3d& up);

private:
    GLC_Point3d m_eye;
    GLC_Point3d m_target;
    GLC_Vector3d m_up;
    GLC_Vector3d m_defaultUp;
};
