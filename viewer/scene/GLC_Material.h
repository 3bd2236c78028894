#pragma once

#include <QColor>

// A surface material for lit drawing: ambient, diffuse, specular colours and shininess.
class GLC_Material
{
public:
    GLC_Material();

    QColor diffuseColor() const { return m_diffuse; }
    void setDiffuseColor(const QColor& color) { m_diffuse = color; }
    // Sets the material of front and back faces for the following drawing.
    void glExecute();

private:
    QColor m_ambient;
    QColor m_diffuse;
    QColor m_specular;
    float m_shininess;
};
