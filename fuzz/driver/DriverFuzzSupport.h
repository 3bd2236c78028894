#pragma once

// What both driver fuzz targets share: one offscreen QApplication for the whole run, a private
// temporary working directory (the driver reads "presets.txt" from its current directory) and
// settings redirected into it, so nothing of the user's own configuration is read or written.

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

// Makes the application once and moves into a fresh temporary directory; removed at exit.
inline void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    static QTemporaryDir workDir;
    check(workDir.isValid(), "temporary directory");
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    // Qt wants a private runtime folder and warns without one; the temporary directory is private.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(workDir.path()));
    static int argc = 1;
    static char name[] = "Halvek";
    static char* argv[] = { name, nullptr };
    // Never destroyed: the window below outlives every input and goes with the process.
    new QApplication(argc, argv);
    check(QDir::setCurrent(workDir.path()), "enter temporary directory");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, workDir.path());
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

// Replaces "presets.txt" in the current directory with exactly these bytes.
inline void writePresets(const char* data, size_t size)
{
    QFile file(QStringLiteral("presets.txt"));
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
