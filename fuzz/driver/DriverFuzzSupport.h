#pragma once

// What both driver fuzz targets share: one offscreen QApplication for the whole run, a private
// temporary folder for the presets file (the driver reads "presets.txt" from its current directory)
// and the settings, so nothing of the user's own configuration is read or written. The current
// directory stays where the run started except while the driver reads the presets file: libFuzzer
// reads its dictionary and corpus folders and writes new inputs and crash files relative to it.

#include "MainWindow.h"
#include "MyPlainTextEdit.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace driver_fuzz {

// Stops the run with a message: libFuzzer reports the abort as a crash and keeps the input.
[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "driver fuzz check failed: %s\n", what);
    std::abort();
}

inline void check(bool condition, const char* what)
{
    if (!condition)
        fail(what);
}

// The private folder, under the system's temporary folder; removed at exit.
inline const QTemporaryDir& workDir()
{
    static QTemporaryDir dir;
    check(dir.isValid(), "temporary directory");
    return dir;
}

// The private folder is the current directory while this lives; then the run's own is again.
class InWorkDir
{
public:
    InWorkDir()
        : start_(QDir::currentPath())
    {
        check(QDir::setCurrent(workDir().path()), "enter temporary directory");
    }
    ~InWorkDir() { QDir::setCurrent(start_); }
    InWorkDir(const InWorkDir&) = delete;
    InWorkDir& operator=(const InWorkDir&) = delete;

private:
    QString start_;
};

// A sanitizer report or a timeout while the presets file is read comes while the private folder is
// current, and libFuzzer writes the crash file relative to the current directory. So the arguments
// libFuzzer is about to parse get an absolute artifact prefix: the directory the run started in,
// or the user's own prefix made absolute against it.
inline void keepCrashFilesInStartDir(int* argc, char*** argv)
{
    static std::vector<std::string> arguments;
    static std::vector<char*> pointers;
    const std::filesystem::path start = std::filesystem::current_path();
    const std::string prefixFlag = "-artifact_prefix=";
    const std::string exactFlag = "-exact_artifact_path=";
    bool given = false;
    for (int i = 0; i < *argc; ++i) {
        std::string argument = (*argv)[i];
        for (const std::string& flag : { prefixFlag, exactFlag }) {
            if (i > 0 && argument.compare(0, flag.size(), flag) == 0) {
                given = true;
                const std::filesystem::path value = argument.substr(flag.size());
                if (value.is_relative())
                    argument = flag + (start / value).string();
            }
        }
        arguments.push_back(argument);
    }
    if (!given)
        arguments.push_back(prefixFlag + (start / "").string());
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    *argc = int(arguments.size());
    *argv = pointers.data();
}

// Makes the application once and points the settings into the private folder.
inline void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    // Qt wants a private runtime folder and warns without one; the temporary directory is private.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(workDir().path()));
    static int argc = 1;
    static char name[] = "Halvek";
    static char* argv[] = { name, nullptr };
    // Never destroyed: the window below outlives every input and goes with the process.
    new QApplication(argc, argv);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, workDir().path());
}

// The main window, made once; its constructor reads "presets.txt" from the current directory.
inline MainWindow* makeWindow()
{
    const InWorkDir presetsHere;
    return new MainWindow;
}

// Draws the info log once, so that the fonts are loaded (and fontconfig's one-time allocations are
// made) before the first input rather than inside it.
inline void warmUp(MainWindow& window)
{
    window.logMessage(QStringLiteral("warm-up"));
}

// Gives the window an empty info log. A cleared text edit keeps some memory for every paragraph it
// held, which would grow through a long run and set off libFuzzer's leak check on nearly every
// input; a new widget per input costs less than either.
inline void emptyInfoLog(MainWindow& window)
{
    MyPlainTextEdit* old = window.ptedit_InfoLog;
    window.ptedit_InfoLog = new MyPlainTextEdit(window.dock_InfoLog);
    window.ptedit_InfoLog->setMinimumSize(old->minimumSize());
    window.dock_InfoLog->setWidget(window.ptedit_InfoLog);
    delete old;
}

// Replaces "presets.txt" in the private folder with exactly these bytes.
inline void writePresets(const char* data, size_t size)
{
    QFile file(workDir().filePath(QStringLiteral("presets.txt")));
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "open presets.txt for writing");
    check(file.write(data, qint64(size)) == qint64(size), "write presets.txt");
    file.close();
}

inline bool angleInRange(float value, float lower, float upper)
{
    return value >= lower && value <= upper; // false for NaN
}

// The configuration keeps every angle inside its range whatever reached it.
inline void checkConfigAngles(const VZConfig& config)
{
    check(angleInRange(config.vStart(), VZConfig::vAngleMin, VZConfig::vAngleMax), "vStart in range");
    check(angleInRange(config.vStop(), VZConfig::vAngleMin, VZConfig::vAngleMax), "vStop in range");
    check(angleInRange(config.vIncr(), VZConfig::vIncrMin, VZConfig::vIncrMax), "vIncr in range");
    check(angleInRange(config.hStart(), VZConfig::hAngleMin, VZConfig::hAngleMax), "hStart in range");
    check(angleInRange(config.hStop(), VZConfig::hAngleMin, VZConfig::hAngleMax), "hStop in range");
    check(angleInRange(config.hIncr(), VZConfig::hIncrMin, VZConfig::hIncrMax), "hIncr in range");
}

} // namespace driver_fuzz
