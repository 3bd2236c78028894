// gtest entry for test binaries that need widgets: one QApplication per binary, but none when
// GoogleTest only lists the tests (discovery may run without a display).
#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QLibraryInfo>
#include <cstring>
#include <dlfcn.h>
#include <glob.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Mesa unloads its software GL driver when the last GL context goes away; leaks inside it are then
// reported from an unknown module that no suppression can name. Keeping the driver loaded for the
// whole run lets the sanitizer build attribute (and suppress) them.
void pinSoftwareGlDriver()
{
    glob_t found {};
    if (glob("/usr/lib/*/dri/*swrast_dri.so", 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i)
            dlopen(found.gl_pathv[i], RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
    globfree(&found);
}

// Qt unloads its image-format plugins at exit (icons load them); memory they still reach through
// their globals then looks leaked to LeakSanitizer. Keeping them loaded keeps the check exact.
void pinImagePlugins()
{
    const QDir plugins(QLibraryInfo::location(QLibraryInfo::PluginsPath) + QStringLiteral("/imageformats"));
    for (const QString& name : plugins.entryList(QDir::Files)) {
        QLibrary plugin(plugins.filePath(name));
        plugin.setLoadHints(QLibrary::PreventUnloadHint);
        plugin.load();
    }
}

} // namespace

int main(int argc, char** argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            listing = true;
    ::testing::InitGoogleMock(&argc, argv);
    std::unique_ptr<QApplication> app;
    if (!listing) {
        pinSoftwareGlDriver();
        app = std::make_unique<QApplication>(argc, argv);
        pinImagePlugins();
    }
    return RUN_ALL_TESTS();
}
