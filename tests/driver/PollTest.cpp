// The scan and camera polls against the simulated instrument over loopback. The tick slots are
// called directly; nothing waits on a timer.

#include "DriverFixture.h"

#include "ScanController.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QRegExp>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>

namespace {

// Upper bound of ticks for one poll; the simulator's scans need far fewer.
constexpr int maxTicks = 1000;

// Fixture for the scan and camera polls. Each test builds its window through start(), then steps
// the poll by calling the tick slots by hand, so a test controls exactly how many ticks run.
class HalvekPollTest : public DriverTest
{
protected:
    // Builds the window and starts the simulator with the given faults; the default is none. The
    // project name is set here so that a click on Start has a project to scan into.
    TestWindow* start(const sim::Faults& faults = {})
    {
        TestWindow* w = makeWindow();
        startInstrument(faults);
        w->config->setProjectName("Dam");
        // The spy is made before any click, so it counts every sessionFinished of the test. It is
        // a member so that the run helpers below can stop as soon as it fires.
        finished = std::make_unique<QSignalSpy>(w->controller, &ScanController::sessionFinished);
        mark();
        return w;
    }

    // Ticks the scan poll while it runs; returns the ticks taken.
    int runScanPoll(int limit = maxTicks)
    {
        int ticks = 0;
        // The loop ends on the first of three events: the limit is reached, the session finishes,
        // or the scan poll stops running. It stops running, for instance, when a camera poll takes
        // over the timer at another interval with the session still open.
        while (ticks < limit && finished->isEmpty() && scanPollRunning()) {
            window->timer_ScanContinue();
            ++ticks;
        }
        return ticks;
    }
    int runCameraPoll()
    {
        int ticks = 0;
        // Unlike the scan helper, this one has no running check. A camera poll that never finishes
        // uses up all maxTicks ticks.
        while (ticks < maxTicks && finished->isEmpty()) {
            window->timer_CamContinue();
            ++ticks;
        }
        return ticks;
    }
    bool scanPollRunning() const
    {
        // The scan poll is recognised by its 500 ms interval. The camera poll runs the same timer
        // at 1000 ms, so an active timer at any other interval means the scan poll has handed
        // over.
        return window->pollTimer->isActive() && window->pollTimer->interval() == 500;
    }
    int countRequests(const std::string& name) const
    {
        const auto all = requests();
        // The match is on a substring, so a name also counts every recorded request that merely
        // contains it.
        return int(std::count_if(
            all.begin(), all.end(), [&](const std::string& r) { return r.find(name) != std::string::npos; }));
    }
    // Index of the first request naming name, or -1.
    int requestIndex(const std::string& name) const
    {
        const auto all = requests();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].find(name) != std::string::npos)
                return int(i);
        return -1;
    }

    // Each emission's first argument is the session's success flag, read in the tests as
    // at(0).at(0).toBool(). It stays null in tests that call makeWindow() without start().
    std::unique_ptr<QSignalSpy> finished;
};

TEST_F(HalvekPollTest, ScanPollRunsToItsEnd)
{
    TestWindow* w = start();
    w->pushb_Start->click();
    ASSERT_TRUE(finished->isEmpty()) << joined(newLogLines());
    EXPECT_FALSE(w->pushb_Start->isEnabled());

    // The poll is running: bar and Stop at the right end of the status bar, timer at 500 ms.
    const int seconds = w->controller->estimatedSeconds;
    EXPECT_GT(seconds, 0);
    // The bar's range is derived from the estimate. With an estimate of 100 seconds it is 2 * 100
    // + 9 = 209, the same value the case table in BarRangesWithoutAnInstrument expects.
    EXPECT_EQ(w->progb_Scan->maximum(), 2 * seconds + 9);
    EXPECT_EQ(w->progb_Scan->value(), 0);
    EXPECT_EQ(w->progb_Scan->format(), QStringLiteral("%p%"));
    EXPECT_EQ(w->progb_Scan->parentWidget(), w->statusBar());
    EXPECT_EQ(w->pushb_Stop->parentWidget(), w->statusBar());
    EXPECT_TRUE(w->progb_Scan->isEnabled());
    EXPECT_TRUE(w->pushb_Stop->isEnabled());
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("Scanning in progress..."));
    EXPECT_TRUE(w->pollTimer->isActive());
    EXPECT_EQ(w->pollTimer->interval(), 500);

    // Until the bar is one step short of full nobody asks the instrument.
    const int busyBefore = countRequests("MEAS_BUSY");
    // Ticks up to one step short of a full bar only advance the bar. No MEAS_BUSY query is sent
    // before that point.
    for (int i = 0; i < 2 * seconds + 8; ++i)
        w->timer_ScanContinue();
    EXPECT_EQ(w->progb_Scan->value(), 2 * seconds + 8);
    EXPECT_EQ(countRequests("MEAS_BUSY"), busyBefore);
    // The simulator answers busy twice: the bar stays short of full meanwhile.
    w->timer_ScanContinue();
    w->timer_ScanContinue();
    EXPECT_EQ(w->progb_Scan->value(), 2 * seconds + 8);
    EXPECT_EQ(countRequests("MEAS_BUSY"), busyBefore + 2);
    EXPECT_TRUE(finished->isEmpty());
    w->timer_ScanContinue();

    ASSERT_EQ(finished->count(), 1);
    EXPECT_TRUE(finished->at(0).at(0).toBool());
    EXPECT_EQ(w->progb_Scan->value(), w->progb_Scan->maximum());
    EXPECT_TRUE(newLogLines().contains("Scan complete: " + w->controller->localMonitorName))
        << joined(newLogLines());
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("Scanning completed."));
    EXPECT_FALSE(w->pollTimer->isActive());
    EXPECT_FALSE(w->progb_Scan->isEnabled());
    EXPECT_FALSE(w->pushb_Stop->isEnabled());
    EXPECT_TRUE(w->pushb_Start->isEnabled());
    EXPECT_TRUE(w->pushb_OpenLog->isDefault());
    // The timer and the Stop button carry no slot any more: a late click does nothing.
    const int requestsAfter = int(requests().size());
    w->pushb_Stop->setEnabled(true);
    w->pushb_Stop->click();
    QMetaObject::invokeMethod(w->pollTimer, "timeout", Qt::DirectConnection);
    EXPECT_EQ(int(requests().size()), requestsAfter);
    EXPECT_EQ(finished->count(), 1);
    // Real-time mode is off: nothing downloaded.
    EXPECT_TRUE(QDir(workDir).entryList(QDir::Files).isEmpty());
}

TEST_F(HalvekPollTest, RealTimeSessionEndsWithTheDownload)
{
    TestWindow* w = start();
    w->config->setIsRealTime(true);
    w->pushb_Start->click();
    runScanPoll();
    ASSERT_EQ(finished->count(), 1) << joined(newLogLines());
    ASSERT_TRUE(finished->at(0).at(0).toBool()) << joined(newLogLines());
    const QString local = w->controller->localMonitorName;
    // Thirteen characters is the length of a local name such as "110728_101010", as used in the
    // real-time download tests.
    ASSERT_EQ(local.size(), 13);
    const QString dest = workDir + "/" + local + ".mon.rxp";
    EXPECT_TRUE(QFile::exists(dest));
    EXPECT_EQ(readAll(dest), readAll(path("share/" + w->controller->remoteMonitorName + ".mon.rxp")));
    // The information file has three CR LF sections: the project, the copied file's path, then
    // roll and pitch as reported by the simulator. Each section is followed by a blank line,
    // except the last.
    EXPECT_EQ(readAll(workDir + "/rt_info.txt"),
        "#VZ_PROJ\r\nDam\r\n\r\n#VZ_PATH\r\n" + dest.toLocal8Bit() + "\r\n\r\n#VZ_INCL\r\n0.25\r\n-1.5\r\n");
}

// Stop after one tick ends the session as a failure. MEAS_STOP must be sent before SCN_PARK.
TEST_F(HalvekPollTest, StopDuringTheScan)
{
    TestWindow* w = start();
    w->pushb_Start->click();
    w->timer_ScanContinue();
    mark();
    w->pushb_Stop->click();
    ASSERT_EQ(finished->count(), 1);
    EXPECT_FALSE(finished->at(0).at(0).toBool());
    EXPECT_EQ(newLogLines().value(0), QStringLiteral("Scan aborted by user!"));
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("Scanning completed."));
    EXPECT_GE(requestIndex("MEAS_STOP"), 0);
    EXPECT_GT(requestIndex("SCN_PARK"), requestIndex("MEAS_STOP"));
    EXPECT_FALSE(w->pollTimer->isActive());
    EXPECT_TRUE(w->pushb_Start->isEnabled());
}

TEST_F(HalvekPollTest, CameraPollCountsImages)
{
    TestWindow* w = start();
    // Image mode 1 ends the scan poll with a camera poll instead of a finished session.
    // cameraStarted carries the number of photos.
    w->config->setImageMode(1);
    QSignalSpy camera(w->controller, &ScanController::cameraStarted);
    w->pushb_Start->click();
    runScanPoll();
    ASSERT_EQ(camera.count(), 1) << joined(newLogLines());
    const int photos = camera.at(0).at(0).toInt();
    ASSERT_GT(photos, 1);
    EXPECT_TRUE(finished->isEmpty());
    EXPECT_EQ(w->progb_Scan->value(), 1);
    EXPECT_EQ(w->progb_Scan->maximum(), photos);
    EXPECT_EQ(w->progb_Scan->format(), QStringLiteral("%v of %m"));
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("Image capture in progress..."));
    EXPECT_TRUE(w->pollTimer->isActive());
    EXPECT_EQ(w->pollTimer->interval(), 1000);
    EXPECT_TRUE(w->pushb_Stop->isEnabled());

    // The simulator takes one image per counter query: the bar shows the image in progress.
    w->timer_CamContinue();
    EXPECT_EQ(w->progb_Scan->value(), 2);
    mark();
    const int ticks = runCameraPoll();
    // Worked example for 5 photos: the tick above brings the bar to 2. Three more ticks reach 5,
    // and one more sees the camera done, for 4 = photos - 1 ticks.
    EXPECT_EQ(ticks, photos - 1); // photos - 2 ticks to fill the bar, one to see the camera done
    ASSERT_EQ(finished->count(), 1);
    EXPECT_TRUE(finished->at(0).at(0).toBool());
    EXPECT_TRUE(newLogLines().contains("Image capture complete!")) << joined(newLogLines());
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("Image capture completed."));
    EXPECT_FALSE(w->pollTimer->isActive());
    EXPECT_FALSE(w->pushb_Stop->isEnabled());
    // A capture that ends on its own sends no CAM_STOP.
    EXPECT_EQ(requestIndex("CAM_STOP"), -1);
}

TEST_F(HalvekPollTest, HdrCaptureRunsWithoutACameraPoll)
{
    TestWindow* w = start();
    // Image mode 2 captures without handing over to a camera poll. The session finishes inside the
    // scan poll, yet CAM_CAPTURE requests are still sent.
    w->config->setImageMode(2);
    QSignalSpy camera(w->controller, &ScanController::cameraStarted);
    w->pushb_Start->click();
    runScanPoll();
    ASSERT_EQ(finished->count(), 1) << joined(newLogLines());
    EXPECT_TRUE(finished->at(0).at(0).toBool());
    EXPECT_EQ(camera.count(), 0);
    EXPECT_GT(countRequests("CAM_CAPTURE"), 0);
    EXPECT_FALSE(w->pollTimer->isActive());
    EXPECT_TRUE(w->pushb_Start->isEnabled());
}

TEST_F(HalvekPollTest, StopDuringNormalCapture)
{
    TestWindow* w = start();
    w->config->setImageMode(1);
    w->pushb_Start->click();
    runScanPoll();
    ASSERT_TRUE(finished->isEmpty());
    w->timer_CamContinue();
    mark();
    // Stop during the camera poll must send CAM_STOP before SCN_PARK and end the session as a
    // failure.
    w->pushb_Stop->click();
    ASSERT_EQ(finished->count(), 1);
    EXPECT_FALSE(finished->at(0).at(0).toBool());
    EXPECT_EQ(newLogLines().value(0), QStringLiteral("Image capture aborted by user!"));
    EXPECT_GE(requestIndex("CAM_STOP"), 0);
    EXPECT_GT(requestIndex("SCN_PARK"), requestIndex("CAM_STOP"));
    EXPECT_FALSE(w->pollTimer->isActive());
    EXPECT_TRUE(w->pushb_Start->isEnabled());
}

TEST_F(HalvekPollTest, DroppedConnectionKeepsThePollUntilStop)
{
    TestWindow* w = start();
    w->pushb_Start->click();
    ASSERT_TRUE(finished->isEmpty());
    // The simulator is stopped while the scan poll runs, so every later busy query fails.
    instrument->stop();
    mark();
    // The limit is passed in because this poll never ends by itself. With 2 * seconds + 8 ticks
    // the bar is one step short of full, and the remaining 4 ticks are all failing busy queries.
    const int ticks = runScanPoll(2 * w->controller->estimatedSeconds + 12);
    // Busy queries fail, are logged and count as busy: the poll goes on.
    EXPECT_EQ(ticks, 2 * w->controller->estimatedSeconds + 12);
    EXPECT_TRUE(finished->isEmpty());
    EXPECT_TRUE(w->pollTimer->isActive());
    EXPECT_EQ(w->progb_Scan->value(), w->progb_Scan->maximum() - 1);
    const QStringList lines = newLogLines();
    // At least three of those four failed queries must each leave an error line in the log.
    EXPECT_GE(lines.filter(QRegExp("^An error has occurred: ")).size(), 3) << joined(lines);

    // Stop still ends a poll whose connection has dropped, reporting failure.
    w->pushb_Stop->click();
    ASSERT_EQ(finished->count(), 1);
    EXPECT_FALSE(finished->at(0).at(0).toBool());
    EXPECT_TRUE(w->pushb_Start->isEnabled());
    EXPECT_FALSE(w->pollTimer->isActive());
}

TEST_F(HalvekPollTest, InclinationButtonMeasures)
{
    TestWindow* w = start();
    w->pushb_Inclination->click();
    // These are the same values the simulator reports for the information file: roll 0.25 and
    // pitch -1.5. Measuring them starts no session.
    EXPECT_FLOAT_EQ(w->controller->roll, 0.25f);
    EXPECT_FLOAT_EQ(w->controller->pitch, -1.5f);
    EXPECT_GE(requestIndex("INCL_ACQUIRE"), 0);
    EXPECT_TRUE(finished->isEmpty());
}

TEST_F(HalvekPollTest, BarRangesWithoutAnInstrument)
{
    // No instrument is started; the start slots are called directly to check only the bar's range
    // and value.
    TestWindow* w = makeWindow();
    struct Case
    {
        int seconds, maximum;
    };
    // An estimate of 0 gives 9, 100 gives 209, and -5 gives 9 as well. A negative estimate is
    // treated like 0.
    for (const Case& c : { Case { 0, 9 }, Case { 100, 209 }, Case { -5, 9 } }) {
        w->controller->estimatedSeconds = c.seconds;
        w->timer_ScanStart();
        EXPECT_EQ(w->progb_Scan->maximum(), c.maximum) << c.seconds;
        EXPECT_EQ(w->progb_Scan->value(), 0) << c.seconds;
        w->pollTimer->stop();
        // Stopping the timer and cutting every connection of the timer and the Stop button lets
        // the next start slot begin as if nothing had run before it.
        QObject::disconnect(w->pollTimer, nullptr, nullptr, nullptr);
        QObject::disconnect(w->pushb_Stop, nullptr, nullptr, nullptr);
    }
    // Camera bar: one photo is full at once, none as well (so the first tick asks the camera).
    for (int photos : { 1, 0 }) {
        w->timer_CamStart(photos);
        EXPECT_EQ(w->progb_Scan->value(), w->progb_Scan->maximum()) << photos;
        w->pollTimer->stop();
        QObject::disconnect(w->pollTimer, nullptr, nullptr, nullptr);
        QObject::disconnect(w->pushb_Stop, nullptr, nullptr, nullptr);
    }
    w->timer_CamStart(5);
    EXPECT_EQ(w->progb_Scan->value(), 1);
    // With 5 photos the bar starts at 1 and reads "1 of 5" in the camera format.
    EXPECT_EQ(w->progb_Scan->text(), QStringLiteral("1 of 5"));
    w->pollTimer->stop();
    QObject::disconnect(w->pollTimer, nullptr, nullptr, nullptr);
    QObject::disconnect(w->pushb_Stop, nullptr, nullptr, nullptr);

    // A negative count from the instrument fills the bar too, and leaves its minimum at 0 for the
    // next scan poll.
    w->timer_CamStart(-3);
    EXPECT_EQ(w->progb_Scan->minimum(), 0);
    EXPECT_EQ(w->progb_Scan->value(), w->progb_Scan->maximum());
    w->pollTimer->stop();
    QObject::disconnect(w->pollTimer, nullptr, nullptr, nullptr);
    QObject::disconnect(w->pushb_Stop, nullptr, nullptr, nullptr);
    w->controller->estimatedSeconds = 0;
    w->timer_ScanStart();
    EXPECT_EQ(w->progb_Scan->minimum(), 0);
    EXPECT_EQ(w->progb_Scan->value(), 0);
    EXPECT_EQ(w->progb_Scan->maximum(), 9);
    w->pollTimer->stop();
}

} // namespace
