/*
 * Component-wise arithmetic, exact equality, dot and cross products and length over three doubles.
 * Each operation returns a new value and leaves its operands unchanged, so vectors pass freely by
 * value.
 */
#pragma once

#include <cmath>

// A 3-D vector of doubles (metres when it is a position).
class GLC_Vector3d
{
public:
    GLC_Vector3d() = default;
    GLC_Vector3d(double x, double y, double z)
        : m_x(x)
        , m_y(y)
        , m_z(z)
    {
    }

    double x() const { return m_x; }
    double y() const { return m_y; }
    double z() const { return m_z; }

    GLC_Vector3d operator+(const GLC_Vector3d& o) const { return { m_x + o.m_x, m_y + o.m_y, m_z + o.m_z }; }
    GLC_Vector3d operator-(const GLC_Vector3d& o) const { return { m_x - o.m_x, m_y - o.m_y, m_z - o.m_z }; }
    GLC_Vector3d operator-() const { return { -m_x, -m_y, -m_z }; }
    GLC_Vector3d operator*(double s) const { return { m_x * s, m_y * s, m_z * s }; }
    GLC_Vector3d operator/(double s) const { return { m_x / s, m_y / s, m_z / s }; }
    // Compares the components exactly, with no tolerance, so 0.1 + 0.2 is not equal to 0.3.
    bool operator==(const GLC_Vector3d& o) const { return m_x == o.m_x && m_y == o.m_y && m_z == o.m_z; }
    bool operator!=(const GLC_Vector3d& o) const { return !(*this == o); }

    double dot(const GLC_Vector3d& o) const { return m_x * o.m_x + m_y * o.m_y + m_z * o.m_z; }
    GLC_Vector3d cross(const GLC_Vector3d& o) const
    {
        // Right-handed: (1,0,0) crossed with (0,1,0) gives (0,0,1).
        return { m_y * o.m_z - m_z * o.m_y, m_z * o.m_x - m_x * o.m_z, m_x * o.m_y - m_y * o.m_x };
    }
    double length() const { return std::sqrt(dot(*this)); }
    // Unit vector in the same direction; the null vector stays null.
    GLC_Vector3d normalized() const
    {
        const double l = length();
        // A NaN length also fails l > 0.0, so a vector with NaN components comes back unchanged.
        return l > 0.0 ? *this / l : *this;
    }

private:
    // Zero defaults make a default-constructed vector the origin.
    double m_x = 0.0;
    double m_y = 0.0;
    double m_z = 0.0;
};

// Positions and directions share one type.
using GLC_Point3d = GLC_Vector3d;
