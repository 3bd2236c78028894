// Random bytes as "presets.txt" through the driver's presets loader, then every loaded preset
// through the preset combo into the configuration. One window serves every input: the loader only
// appends, so the lists, the combo and the info log are emptied before each run.

#include "DriverFuzzSupport.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

using driver_fuzz::check;

// Applying a preset touches every spin box; a few hundred rows cover the path without slowing
// the run down on inputs of many short lines.
constexpr int maxPresetsApplied = 256;

MainWindow& window()
{
    static MainWindow* w = [] {
        driver_fuzz::setUpOnce();
        MainWindow* created = driver_fuzz::makeWindow();
        driver_fuzz::warmUp(*created);
        return created;
    }();
    return *w;
}

bool isFinite(float v)
{
    return std::isfinite(v);
}

void checkLoaded(const MainWindow& w, const char* data, size_t size)
{
    check(w.presets.size() == size_t(w.presetNames.size()), "presets and presetNames have equal length");
    size_t lineCount = 1;
    for (size_t i = 0; i < size; ++i)
        lineCount += data[i] == '\n' ? 1 : 0;
    check(w.presets.size() <= lineCount, "at most one preset per line");

    for (size_t i = 0; i < w.presets.size(); ++i) {
        const vzpat& p = w.presets[i];
        check(p.name == w.presetNames.at(int(i)), "presetNames follows presets");
        check(isFinite(p.vStart) && isFinite(p.vStop) && isFinite(p.vIncr) && isFinite(p.hStart)
                && isFinite(p.hStop) && isFinite(p.hIncr),
            "angles are numbers");
        check(!p.name.contains(QLatin1Char('"')) && !p.name.contains(QLatin1Char('\n')),
            "name without double quotes or line breaks");
        for (const QString& alias : p.aliases)
            check(!alias.contains(QLatin1Char('"')) && !alias.contains(QLatin1Char('\n'))
                    && !alias.contains(QLatin1Char(',')),
                "alias without double quotes, line breaks or commas");
    }

    const QString log = w.ptedit_InfoLog->toPlainText();
    // The file does not change between the two passes, so they must agree.
    check(!log.contains(QStringLiteral("Count mismatch")), "both passes agree on the count");
    check(!log.contains(QStringLiteral("failed to open")), "an existing file opens");
    const bool noneMessage = log.contains(QStringLiteral("PRESET LOAD ERROR: No valid presets to load."));
    check(noneMessage == w.presets.empty(), "no-valid-presets message exactly when nothing loaded");
}

// What the preset combo does with the loaded rows: each choice reaches the configuration through
// its clamps.
void applyPresets(MainWindow& w)
{
    {
        const QSignalBlocker blocker(w.combo_PresetSelect);
        w.combo_PresetSelect->clear();
        w.combo_PresetSelect->addItems(w.presetNames);
    }
    const int rows = std::min(w.combo_PresetSelect->count(), maxPresetsApplied);
    for (int row = 0; row < rows; ++row) {
        w.combo_PresetSelect->setCurrentIndex(row);
        driver_fuzz::checkConfigAngles(*w.config);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    driver_fuzz::keepCrashFilesInStartDir(argc, argv);
    window();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MainWindow& w = window();
    w.presets.clear();
    w.presetNames.clear();
    driver_fuzz::emptyInfoLog(w);

    const char* bytes = reinterpret_cast<const char*>(data);
    driver_fuzz::writePresets(bytes, size);
    {
        const driver_fuzz::InWorkDir presetsHere;
        w.loadPresets();
    }
    checkLoaded(w, bytes, size);
    applyPresets(w);
    return 0;
}
