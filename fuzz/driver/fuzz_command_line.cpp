// Random bytes as the driver's command line: split at every NUL byte and every line feed into
// arguments (decoded as UTF-8, as Qt decodes argv), after the program path, through
// parseArguments. A fixed presets file is loaded so that p=<word> meets names and aliases. One
// window serves every input; it is put back to the same state before each run.

#include "CommandLine.h"
#include "DriverFuzzSupport.h"

#include <QComboBox>
#include <QMetaObject>
#include <QSignalBlocker>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using driver_fuzz::check;

// Names and aliases that exercise the lookup: duplicates, quotes, an empty alias, a blank-led
// alias, the combo's own "Imported Pattern" text and angles outside their ranges.
const char presetsFixture[] = "# fixture\n"
                              "Overview,30,130,0.05,0,360,0.05,ov,OVR\n"
                              "\"Quoted Name\",10,140,0.5,-5,800,1,\"q\", blank,\n"
                              "Overview,31,129,0.04,1,359,0.04,second\n"
                              "Imported Pattern,40,120,0.02,10,350,0.02,imp\n"
                              "Tiny,30,130,1e-30,0,720,-1e30,t\n";

MainWindow& window()
{
    static MainWindow* w = [] {
        driver_fuzz::setUpOnce();
        driver_fuzz::writePresets(presetsFixture, sizeof presetsFixture - 1);
        MainWindow* created = driver_fuzz::makeWindow();
        driver_fuzz::check(created->presets.size() == 5, "fixture presets load");
        driver_fuzz::warmUp(*created);
        return created;
    }();
    return *w;
}

// The state a fresh window has after construction: default configuration with the first preset
// applied, combos holding only the loaded names, an empty info log.
void reset(MainWindow& w)
{
    {
        const QSignalBlocker projects(w.combo_ProjectList);
        const QSignalBlocker patterns(w.combo_PresetSelect);
        w.combo_ProjectList->clear();
        w.combo_ProjectList->clearEditText();
        w.combo_PresetSelect->clear();
        w.combo_PresetSelect->addItems(w.presetNames);
    }
    w.projectNames.clear();
    w.importedPattern = vzpat();
    w.runMode = 0;
    w.config->setDefaults();
    QMetaObject::invokeMethod(
        &w, "on_combo_PresetSelect_currentIndexChanged", Qt::DirectConnection, Q_ARG(int, 0));
    driver_fuzz::emptyInfoLog(w);
}

QStringList splitArguments(const uint8_t* data, size_t size)
{
    QStringList arguments { QStringLiteral("Halvek") };
    const char* bytes = reinterpret_cast<const char*>(data);
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || bytes[i] == '\0' || bytes[i] == '\n') {
            arguments.append(QString::fromUtf8(bytes + start, int(i - start)));
            start = i + 1;
        }
    }
    return arguments;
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
    reset(w);
    const std::vector<vzpat> presetsBefore = w.presets;

    const int mode = parseArguments(splitArguments(data, size), &w);

    check(mode >= 0 && mode <= 2, "operation mode 0, 1 or 2");
    driver_fuzz::checkConfigAngles(*w.config);
    const int imageMode = w.config->imageMode();
    check(imageMode >= 0 && imageMode <= 2, "image mode 0, 1 or 2");
    check(w.presets.size() == presetsBefore.size() && w.presetNames.size() == int(presetsBefore.size()),
        "the command line leaves the loaded presets alone");
    // A mode other than 0 is only returned after the last argument, with the closing message.
    const QString log = w.ptedit_InfoLog->toPlainText();
    if (mode != 0)
        check(log.endsWith(QStringLiteral("Processing complete!")),
            "mode 1 or 2 ends with the closing message");
    check(w.combo_ProjectList->count() == w.projectNames.size(), "project combo follows projectNames");
    return 0;
}
