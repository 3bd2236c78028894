#pragma once

// The driver's settings and platform differences, kept in one place.
//
// Settings live in an INI file (QSettings::IniFormat, user scope, organisation "Corvane",
// application "Halvek"), e.g. ~/.config/Corvane/Halvek.ini:
//
//   [instrument]
//   host=192.168.0.125          ; control service address, optionally host:port; no default
//   shareRoot=/mnt/vz           ; folder where the instrument's file share is mounted
//   [paths]
//   communicationLog=...        ; communication log file (default: see communicationLogPath)
//   debugSampleFolder=...       ; sample projects listed when "Debug" is checked
//
// Every getter reads the file afresh, so a test may redirect it with QSettings::setPath.

#include <QString>
#include <QUrl>

namespace driver_settings {
// Organisation and application names under which the settings are stored.
extern const char* const organisation;
extern const char* const application;
} // namespace driver_settings

// Instrument host name, optionally followed by ":port"; empty when not set (there is no default).
QString instrumentHost();
void setInstrumentHost(const QString& host);

// Communication log file of the scan sessions. Windows: "c://temp//logfile.txt"; elsewhere the
// setting, else "logfile.txt" in the user's own application-data folder. The folder is created
// when missing so that the session can open the file.
QString communicationLogPath();
void setCommunicationLogPath(const QString& path);
// The URL under which "Open Logfile" opens that same file.
QUrl communicationLogUrl();

// Folder where the instrument's file share is mounted; empty when not set.
QString shareRoot();
void setShareRoot(const QString& root);

// A path on the instrument's file share: relative is e.g. "usb", "intern/projects" or
// "<name>.mon.rxp". With a share root set: "<shareRoot>/<relative>"; otherwise on Windows the
// network path "//<host>/<relative>", elsewhere an empty string (the share is not reachable).
QString instrumentSharePath(const QString& host, const QString& relative);

// Local folder of sample projects listed in debug mode. Windows default
// "C:/dev/programs/sampledata"; elsewhere the setting, else "sampledata" in the user's
// application-data folder.
QString debugSampleFolder();
void setDebugSampleFolder(const QString& folder);
