/*
 * Hands out OpenGL light numbers from a shared bitmask so that live lights hold distinct numbers,
 * and frees the number on destruction; glExecute loads fixed colours and a directional position
 * into that light.
 */
#include "scene/GLC_Light.h"

namespace {
// Light numbers held by live lights, one bit per GL_LIGHT0 + n.
unsigned lightsInUse = 0;
}

GLC_Light::GLC_Light(const QColor& diffuse)
    : m_diffuse(diffuse)
    , m_id(GL_LIGHT7)
{
    // When all eight bits are taken, no bit is set and the light keeps the GL_LIGHT7 given above.
    for (unsigned n = 0; n < 8; ++n) {
        if (!(lightsInUse & (1u << n))) {
            lightsInUse |= 1u << n;
            m_id = GL_LIGHT0 + n;
            break;
        }
    }
}

GLC_Light::~GLC_Light()
{
    // Clears only this light's bit so that a later light can reuse the number.
    lightsInUse &= ~(1u << (m_id - GL_LIGHT0));
}

void GLC_Light::glExecute(GLenum)
{
    const GLfloat ambient[4] = { 0.2f, 0.2f, 0.2f, 1.0f };
    const GLfloat diffuse[4] = { float(m_diffuse.redF()), float(m_diffuse.greenF()), float(m_diffuse.blueF()),
        float(m_diffuse.alphaF()) };
    const GLfloat specular[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    const GLfloat position[4] = { 0.0f, 0.0f, 1.0f, 0.0f }; // directional, from the viewer's side
    glLightfv(m_id, GL_AMBIENT, ambient);
    glLightfv(m_id, GL_DIFFUSE, diffuse);
    glLightfv(m_id, GL_SPECULAR, specular);
    glLightfv(m_id, GL_POSITION, position);
}
