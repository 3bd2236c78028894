#pragma once

#include <QString>
#include <QStringList>

class QIODevice;

// What a scan information file tells the viewer: the project, the monitor file path(s) and the
// inclination, each present only when its tag was met.
struct ScanInfo
{
    bool hasProject = false;
    QString projectName; // the line after the last "#VZ_PROJ", as read (not trimmed)
    QStringList monitorPaths; // the line after each "#VZ_PATH", in file order, as read
    bool hasInclination = false;
    double roll = 0; // degrees, from the last "#VZ_INCL" block
    double pitch = 0; // degrees
};

// Reads the tagged lines of a scan information file (lines end in LF or CR LF; text in the system's
// 8-bit encoding). Tags are compared after trimming white space; other lines are passed over.
ScanInfo readScanInfo(QIODevice& device);

// A number in C-locale decimal notation with white space around it allowed; 0 for anything else,
// including text that is not a finite number.
double parseScanInfoNumber(const QString& text);

// The survey log's file name for a project, or an empty string when the name would leave the
// current directory (a path separator or "..") and must not become a file name.
QString surveyLogName(const QString& projectName);

// Appends the header line and one data line (project name, then X, Y, Z, roll, pitch, yaw in %g form,
// then "L"), each ending in CR LF. False when the log cannot be opened or written; the log keeps
// its earlier entries only then.
bool appendSurveyLog(const QString& fileName, const QString& projectName, const double values[6]);
