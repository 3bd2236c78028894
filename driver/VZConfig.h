#pragma once

// The values of one scan and the scan patterns.

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

// A named scan pattern: the six angles of the rectangular field of view (degrees) with the name and
// the further names under which the command line finds it. A plain value, copied freely.
struct vzpat
{
    float vStart = 30.0f; // vertical start angle
    float vStop = 130.0f; // vertical stop angle
    float vIncr = 0.09875f; // vertical angle step
    float hStart = 0.0f; // horizontal start angle
    float hStop = 360.0f; // horizontal stop angle
    float hIncr = 0.4f; // horizontal angle step
    QString name; // e.g. the first field of a presets line, "Imported Pattern" from the command line
    QStringList aliases;
};
Q_DECLARE_METATYPE(vzpat)

// Every value of one scan. Angles always lie inside their ranges (see the setters); the int values
// are stored unchanged. The main window owns one for the form; each scan session works on a copy.
class VZConfig : public QObject
{
    Q_OBJECT
public:
    // Angle ranges, degrees (both horizontal angles may go up to 720).
    static constexpr float vAngleMin = 30.0f;
    static constexpr float vAngleMax = 130.0f;
    static constexpr float vIncrMin = 0.001f;
    static constexpr float vIncrMax = 0.09875f;
    static constexpr float hAngleMin = 0.0f;
    static constexpr float hAngleMax = 720.0f;
    static constexpr float hIncrMin = 0.001f;
    static constexpr float hIncrMax = 0.499f;

    // No parent; all values at their defaults (setDefaults).
    VZConfig();
    ~VZConfig() override;

    int temperature() const { return m_temperature; } // degrees Celsius
    int pressure() const { return m_pressure; } // mbar at sea level
    int humidity() const { return m_humidity; } // relative humidity, percent
    int measurementProgram() const { return m_measurementProgram; } // 0 high speed, 1 long range
    int storageMedia() const { return m_storageMedia; } // 0 USB/internal automatic, 1 internal, 2 none
    int imageMode() const { return m_imageMode; } // 0 no images, 1 normal images, 2 HDR images
    float vStart() const { return m_vStart; }
    float vStop() const { return m_vStop; }
    float vIncr() const { return m_vIncr; }
    float hStart() const { return m_hStart; }
    float hStop() const { return m_hStop; }
    float hIncr() const { return m_hIncr; }
    bool isNewProject() const { return m_isNewProject; } // true: created at scan start, else loaded
    bool isRealTime() const { return m_isRealTime; }
    QString projectName() const { return m_projectName; }

    // Estimated duration in seconds of a scan of the current pattern with measurement program
    // `program` (1 long range; every other value counts as high speed). Negative when a stop lies
    // below its start.
    float estimateScanTime(int program) const;
    // Value of the instrument's storage medium property, double quotes included.
    QByteArray storageMediaString() const;
    // Argument of the measurement program command, double quotes included.
    QByteArray measurementProgramString() const;
    // The project name between two double quotes, as 8-bit text.
    QByteArray quotedProjectName() const;

    // Copies every value into target (angles through their clamps); nothing is shared afterwards.
    void copyTo(VZConfig* target) const;
    // Puts every value back to its initial value, the pattern to built-in row 0.
    void setDefaults();

    // Number of built-in scan patterns (rows 0 .. builtInPatternCount - 1 of setPatternPreset(int)).
    static constexpr int builtInPatternCount = 6;

public slots:
    void setTemperature(int val);
    void setPressure(int val);
    void setHumidity(int val);
    void setMeasurementProgram(int val);
    void setStorageMedia(int val);
    // The six angles of built-in row p (0 .. 5); any other p changes nothing.
    void setPatternPreset(int p);
    // The six angles of p, each through its clamp; name and aliases are ignored.
    void setPatternPreset(vzpat p);
    void setHIncr(double val);
    void setHStart(double val);
    void setHStop(double val);
    void setVIncr(double val);
    void setVStart(double val);
    void setVStop(double val);
    void setImageMode(int val);
    void setIsNewProject(bool val);
    void setIsRealTime(bool val);
    void setProjectName(QString qstr);

private:
    int m_temperature = 12;
    int m_pressure = 1000;
    int m_humidity = 60;
    int m_measurementProgram = 0;
    int m_storageMedia = 0;
    bool m_isNewProject = true;
    bool m_isRealTime = false;
    QString m_projectName;
    float m_vStart = 30.0f;
    float m_vStop = 130.0f;
    float m_vIncr = 0.09875f;
    float m_hStart = 0.0f;
    float m_hStop = 360.0f;
    float m_hIncr = 0.4f;
    int m_imageMode = 0;
};
