/*
 * Lists the direct sub-folders or files of a browser path, sorted by name ignoring case, and joins
 * two path parts with the platform's browser separator.
 */
#include "ProjectBrowser.h"

#include "Platform.h"

#include <QDir>

namespace {

QStringList listEntries(const QString& path, QDir::Filters kind)
{
    // An empty path would otherwise make QDir open the current directory.
    if (path.isEmpty())
        return {};
    const QDir dir(path);
    if (!dir.exists())
        return {};
    return dir.entryList(kind | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

} // namespace

QStringList listSubFolders(const QString& path)
{
    return listEntries(path, QDir::Dirs);
}

QStringList listFiles(const QString& path)
{
    return listEntries(path, QDir::Files);
}

QString joinBrowserPath(const QString& first, const QString& second)
{
    return first + platform::browserSeparator() + second;
}
