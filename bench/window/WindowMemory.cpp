// The viewer's main window, shown, on a generated base and a second survey of the same scene with
// moved objects (3,000,000 points each unless the argument says otherwise): for each command, the
// resident memory before it, its own peak, and how far it raises the highest peak so far. Needs an
// X server, as the views need GL (e.g. under Xvfb). Linux only: it reads and resets the peak in /proc.
#include "TerrestrialScene.h"
#include "Ui_corvane.h"
#include "corvane.h"
#include "engine/MemoryHints.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace {

double statusMiB(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::atof(line.c_str() + key.size() + 1) / 1024.0;
    return 0;
}

// Lets the peak start again from the resident memory of the moment.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace

int main(int argc, char** argv)
{
    returnLargeBlocksToSystem(); // as Corvane's main does
    QApplication app(argc, argv);
    const long points = argc > 1 ? std::atol(argv[1]) : 3000000;
    if (points < 1) {
        std::fprintf(stderr, "usage: %s [points >= 1]\n", argv[0]);
        return 2;
    }
    QTemporaryDir dir;
    const QString basePath = dir.filePath("base.bov"), scanPath = dir.filePath("scan.bov");
    {
        terrestrial::ScanSettings settings;
        settings.points = size_t(points);
        if (!terrestrial::writeBov(basePath.toStdString(), terrestrial::generate(settings)))
            return 1;
        settings.moveObjects = true;
        settings.seed = 2;
        if (!terrestrial::writeBov(scanPath.toStdString(), terrestrial::generate(settings)))
            return 1;
    }

    corvane window;
    QString answer;
    window.openFileName = [&](QWidget*, const QString&, const QString&, const QString&) { return answer; };
    window.openDirectory = [](QWidget*, const QString&, const QString&) { return QString(); };
    window.startAttached = [](QProcess&, const QString&) {};
    window.startDetached = [](const QString&, const QStringList&) {};
    window.showMessage = [](corvane::MessageKind, const QString& title, const QString& text) {
        std::fprintf(stderr, "box: %s %s\n", qPrintable(title), qPrintable(text));
    };
    window.resize(1200, 900);
    window.show();
    Ui_corvane* ui = window.form();
    auto load = [&](QAbstractButton* button, const QString& path) {
        answer = path;
        button->click();
    };
    const struct
    {
        const char* name;
        std::function<void()> run;
    } steps[] = {
        { "Load Base Object", [&] { load(ui->cmdLoadBase, basePath); } },
        { "Load New Scan", [&] { load(ui->cmdLoadScan, scanPath); } },
        { "Georeference", [&] { ui->cmd_georeference->click(); } },
        { "Auto-Correct Yaw", [&] { ui->cmdautocorrectyaw->click(); } },
        { "CalcRMS", [&] { ui->actionCalcRMS->trigger(); } },
        { "Change Analysis", [&] { ui->cmd_compare->click(); } },
        { "Change Analysis again", [&] { ui->cmd_compare->click(); } },
        { "Load Base Object again", [&] { load(ui->cmdLoadBase, basePath); } },
    };
    QTest::qWait(200);
    std::printf("%-24s %12s %12s %12s %16s %10s\n", "command (MiB)", "RSS before", "own peak", "RSS after",
        "raises peak by", "ms");
    double highest = statusMiB("VmHWM:");
    for (const auto& step : steps) {
        const double before = statusMiB("VmRSS:");
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        step.run();
        const qint64 ms = timer.elapsed();
        QTest::qWait(200); // the new view paints
        const double peak = statusMiB("VmHWM:");
        std::printf("%-24s %12.1f %12.1f %12.1f %16.1f %10lld\n", step.name, before, peak,
            statusMiB("VmRSS:"), peak > highest ? peak - highest : 0.0, static_cast<long long>(ms));
        if (peak > highest)
            highest = peak;
    }
    return 0;
}
