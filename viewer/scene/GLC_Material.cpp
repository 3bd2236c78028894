/*
 * Holds fixed ambient and specular colours, fixed shininess and a settable diffuse colour, and
 * writes all four to front and back faces when glExecute runs.
 */
#include "scene/GLC_Material.h"

#include <QtGui/qopengl.h>

namespace {
void toFloats(const QColor& c, GLfloat out[4])
{
    out[0] = float(c.redF());
    out[1] = float(c.greenF());
    out[2] = float(c.blueF());
    out[3] = float(c.alphaF());
}
}

GLC_Material::GLC_Material()
    : m_ambient(QColor::fromRgbF(0.2, 0.2, 0.2))
    , m_diffuse(QColor::fromRgbF(0.8, 0.8, 0.8))
    , m_specular(QColor::fromRgbF(0.5, 0.5, 0.5))
    , m_shininess(50.0f)
{
}

void GLC_Material::glExecute()
{
    // One buffer serves all three colours, because glMaterialfv reads its values during the call.
    GLfloat v[4];
    toFloats(m_ambient, v);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, v);
    toFloats(m_diffuse, v);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, v);
    toFloats(m_specular, v);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, v);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m_shininess);
}
