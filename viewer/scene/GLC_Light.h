#pragma once

#include <QColor>
#include <QtGui/qopengl.h>

// One OpenGL light source. It sets the parameters of its light number when executed; switching
// that light (and lighting as a whole) on is left to the caller.
class GLC_Light
{
public:
    explicit GLC_Light(const QColor& diffuse = Qt::white);
    ~GLC_Light();
    GLC_Light(const GLC_Light&) = delete;
    GLC_Light& operator=(const GLC_Light&) = delete;

    // GL_LIGHT0 + n, a number that no other live light holds (while fewer than eight exist).
    GLenum id() const { return m_id; }
    QColor diffuseColor() const { return m_diffuse; }
    // Sets the light's colours and position (in eye space, above and behind the viewer). The mode is
    // accepted for display-list use and otherwise has no effect.
    void glExecute(GLenum mode = GL_COMPILE_AND_EXECUTE);

private:
    QColor m_diffuse;
    GLenum m_id;
};
