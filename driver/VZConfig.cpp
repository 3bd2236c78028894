/*
 * Holds one scan configuration: project name and new-project flag, atmosphere, storage medium,
 * measurement program, image mode, real-time flag, and a scan window of six angles. The angle
 * setters and copyTo pass every angle through clampAngle, which keeps it inside its limits. The
 * integer setters store values unchecked, and the string getters turn an out-of-range selection
 * into an error text. An integer preset copies a row of the built-in pattern table. copyTo gives
 * the scan controller an independent snapshot of every field.
 */
#include "VZConfig.h"

namespace {

// Lower limit first, so a value below a range is never compared with its upper limit. A value that
// is not a number takes the lower limit: it would otherwise pass both comparisons and break the
// ranges that every angle keeps.
float clampAngle(double value, float lower, float upper)
{
    if (double(lower) > value || value != value)
        return lower;
    // Example: clampAngle(400.0, 0, 360) returns 360, and clampAngle(-5.0, 0, 360) returns 0.
    if (value > double(upper))
        return upper;
    return float(value);
}

struct PatternRow
{
    float vStart, vStop, vIncr, hStart, hStop, hIncr;
};

// The columns are vertical start, stop and step, then horizontal start, stop and step. The last
// two rows cover only the 180–360 and 0–180 halves of the horizontal circle.
const PatternRow builtInPatterns[VZConfig::builtInPatternCount] = {
    { 30.0f, 130.0f, 0.09875f, 0.0f, 360.0f, 0.4f },
    { 30.0f, 130.0f, 0.05f, 0.0f, 360.0f, 0.05f },
    { 30.0f, 130.0f, 0.03f, 0.0f, 360.0f, 0.03f },
    { 30.0f, 130.0f, 0.02f, 0.0f, 360.0f, 0.02f },
    { 30.0f, 130.0f, 0.02f, 180.0f, 360.0f, 0.02f },
    { 30.0f, 130.0f, 0.02f, 0.0f, 180.0f, 0.02f },
};

} // namespace

VZConfig::VZConfig()
    : QObject(nullptr)
{
    setDefaults();
}

VZConfig::~VZConfig() = default;

float VZConfig::estimateScanTime(int program) const
{
    // Program 1 uses the lower rate. Every other value, including invalid ones, uses the higher
    // rate.
    const float pulseRate = program == 1 ? 120000.0f : 300000.0f; // points per second
    const float secondsPerLine
        = float((double(m_vStop) - double(m_vStart)) / double(m_vIncr) * 2.4 / pulseRate);
    return float((m_hStop - m_hStart) / m_hIncr * secondsPerLine);
}

QByteArray VZConfig::storageMediaString() const
{
    // 0, 1 and 2 map to the three media. Any other value produces the error text, which scanStart
    // sends unchanged.
    switch (m_storageMedia) {
    case 0:
        return QByteArrayLiteral("\"AUTO USB/INT\"");
    case 1:
        return QByteArrayLiteral("\"INTERN\"");
    case 2:
        return QByteArrayLiteral("\"NONE\"");
    default:
        return QByteArrayLiteral("\"ERROR: BAD STORAGE MEDIA SELECTION\"");
    }
}

QByteArray VZConfig::measurementProgramString() const
{
    switch (m_measurementProgram) {
    case 0:
        return QByteArrayLiteral("\"HIGH SPEED\"");
    case 1:
        return QByteArrayLiteral("\"LONG RANGE\"");
    default:
        return QByteArrayLiteral("\"ERROR: BAD MEASUREMENT PROGRAM SELECTION\"");
    }
}

QByteArray VZConfig::quotedProjectName() const
{
    // Wraps the name in double quotes. toLatin1 turns any character above U+00FF into '?'.
    return QStringLiteral("\"%1\"").arg(m_projectName).toLatin1();
}

void VZConfig::copyTo(VZConfig* target) const
{
    // Every field is copied, and the angles are clamped again. Values that came from the preset
    // table or the defaults reach the snapshot inside their limits too.
    target->m_projectName = m_projectName;
    target->m_temperature = m_temperature;
    target->m_pressure = m_pressure;
    target->m_humidity = m_humidity;
    target->m_storageMedia = m_storageMedia;
    target->m_measurementProgram = m_measurementProgram;
    target->m_isNewProject = m_isNewProject;
    target->m_imageMode = m_imageMode;
    target->m_isRealTime = m_isRealTime;
    target->m_vStart = clampAngle(m_vStart, vAngleMin, vAngleMax);
    target->m_vStop = clampAngle(m_vStop, vAngleMin, vAngleMax);
    target->m_vIncr = clampAngle(m_vIncr, vIncrMin, vIncrMax);
    target->m_hStart = clampAngle(m_hStart, hAngleMin, hAngleMax);
    target->m_hStop = clampAngle(m_hStop, hAngleMin, hAngleMax);
    target->m_hIncr = clampAngle(m_hIncr, hIncrMin, hIncrMax);
}

void VZConfig::setDefaults()
{
    // Defaults are an empty name, a new project, no images, not real-time and pattern preset 0.
    m_projectName = QString();
    m_temperature = 12;
    m_pressure = 1000;
    m_humidity = 60;
    m_storageMedia = 0;
    m_measurementProgram = 0;
    m_isNewProject = true;
    m_imageMode = 0;
    m_isRealTime = false;
    setPatternPreset(0);
}

void VZConfig::setTemperature(int val)
{
    m_temperature = val;
}

void VZConfig::setPressure(int val)
{
    m_pressure = val;
}

void VZConfig::setHumidity(int val)
{
    m_humidity = val;
}

void VZConfig::setMeasurementProgram(int val)
{
    m_measurementProgram = val;
}

void VZConfig::setStorageMedia(int val)
{
    m_storageMedia = val;
}

void VZConfig::setPatternPreset(int p)
{
    // An index outside the table is ignored, and the current angles stay unchanged.
    if (p < 0 || p >= builtInPatternCount)
        return;
    const PatternRow& row = builtInPatterns[p];
    m_vStart = row.vStart;
    m_vStop = row.vStop;
    m_vIncr = row.vIncr;
    m_hStart = row.hStart;
    m_hStop = row.hStop;
    m_hIncr = row.hIncr;
}

void VZConfig::setPatternPreset(vzpat p)
{
    // Each angle is clamped on its own. Nothing makes start lie below stop.
    m_vStart = clampAngle(p.vStart, vAngleMin, vAngleMax);
    m_vStop = clampAngle(p.vStop, vAngleMin, vAngleMax);
    m_vIncr = clampAngle(p.vIncr, vIncrMin, vIncrMax);
    m_hStart = clampAngle(p.hStart, hAngleMin, hAngleMax);
    m_hStop = clampAngle(p.hStop, hAngleMin, hAngleMax);
    m_hIncr = clampAngle(p.hIncr, hIncrMin, hIncrMax);
}

void VZConfig::setHIncr(double val)
{
    // The value is clamped as a double and only then narrowed to float. A NaN becomes the lower
    // limit.
    m_hIncr = clampAngle(val, hIncrMin, hIncrMax);
}

void VZConfig::setHStart(double val)
{
    m_hStart = clampAngle(val, hAngleMin, hAngleMax);
}

void VZConfig::setHStop(double val)
{
    m_hStop = clampAngle(val, hAngleMin, hAngleMax);
}

void VZConfig::setVIncr(double val)
{
    m_vIncr = clampAngle(val, vIncrMin, vIncrMax);
}

void VZConfig::setVStart(double val)
{
    m_vStart = clampAngle(val, vAngleMin, vAngleMax);
}

void VZConfig::setVStop(double val)
{
    m_vStop = clampAngle(val, vAngleMin, vAngleMax);
}

void VZConfig::setImageMode(int val)
{
    // Stored unchecked. scanStart treats any nonzero mode as a request for the camera.
    m_imageMode = val;
}

void VZConfig::setIsNewProject(bool val)
{
    m_isNewProject = val;
}

void VZConfig::setIsRealTime(bool val)
{
    m_isRealTime = val;
}

void VZConfig::setProjectName(QString qstr)
{
    m_projectName = qstr;
}
