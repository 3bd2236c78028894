#pragma once

#include <QString>
#include <QStringList>

// Listings of the project browser: plain names, hidden entries and "." and ".." left out, sorted by
// name without regard to case. A folder that does not exist or cannot be read lists nothing.
QStringList listSubFolders(const QString& path);
QStringList listFiles(const QString& path);

// The browser's paths: the parts joined with the platform's separator.
QString joinBrowserPath(const QString& first, const QString& second);
