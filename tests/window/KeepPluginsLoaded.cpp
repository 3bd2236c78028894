// Qt unloads its image-format plugins when the program ends (the colour buttons' icons load them).
// Memory those plugins still reach through their globals then looks leaked to LeakSanitizer, which
// no longer sees the unloaded globals. Keeping the plugins loaded keeps the check exact for our code.
#include <QDir>
#include <QLibrary>
#include <QLibraryInfo>
#include <gtest/gtest.h>

namespace {

class KeepImagePluginsLoaded : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const QDir plugins(
            QLibraryInfo::location(QLibraryInfo::PluginsPath) + QStringLiteral("/imageformats"));
        for (const QString& name : plugins.entryList(QDir::Files)) {
            QLibrary plugin(plugins.filePath(name));
            plugin.setLoadHints(QLibrary::PreventUnloadHint);
            plugin.load();
        }
    }
};

const ::testing::Environment* const keepPlugins
    = ::testing::AddGlobalTestEnvironment(new KeepImagePluginsLoaded);

} // namespace
