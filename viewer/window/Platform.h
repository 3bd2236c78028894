#pragma once

#include <QString>

// The viewer's platform differences, all in one place.
namespace platform {

#ifdef Q_OS_WIN
// Programs the viewer starts, relative to its current directory.
inline QString driverProgram()
{
    return QStringLiteral("vz/Halvek.exe");
}
inline QString converterProgram()
{
    return QStringLiteral("bov/Pontrel.exe");
}
// The project browser joins its paths with the native separator.
constexpr QChar browserSeparator()
{
    return QChar(u'\\');
}
#else
inline QString driverProgram()
{
    return QStringLiteral("vz/Halvek");
}
inline QString converterProgram()
{
    return QStringLiteral("bov/Pontrel");
}
// The backslash is an ordinary file-name character here, so the browser joins with "/".
constexpr QChar browserSeparator()
{
    return QChar(u'/');
}
#endif

} // namespace platform
