// Image capture after a scan and the inclination measurement, against the simulated instrument.
#include "ControllerFixture.h"

#include "VZConfig.h"

#include <QStatusBar>

#include <algorithm>
#include <cstring>

namespace {

using Lines = std::vector<std::string>;

// The degree sign that follows each angle in the inclination log line.
const QString degree = QString(QChar(0x00B0));

// Requests from the camera set-up on, after the scan end's CAM_AUTOSTART.
Lines afterScanEnd(const Lines& requests)
{
    // Finds the first scan-end autostart request. Without one the result is empty, so a session
    // that never reached the scan end compares as having sent no camera requests.
    const auto end = std::find(requests.begin(), requests.end(), "CAM_AUTOSTART=\"AUTO\"");
    return end == requests.end() ? Lines() : Lines(end + 1, requests.end());
}

} // namespace

// Every image test runs on the common fixture with the project named Dam.
class DriverControllerImages : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        window->config->setProjectName("Dam");
    }
};

TEST_F(DriverControllerImages, NormalImagesRunUnderTheCameraPoll)
{
    window->config->setImageMode(1);
    startInstrument();
    beginScan();
    runScanPoll();
    ASSERT_EQ(cameraSpy->count(), 1) << joined(newLogLines());
    // The count of 9 is carried as the first argument of cameraStarted.
    EXPECT_EQ(cameraSpy->last().at(0).toInt(), 9); // 360 degrees at 40 degrees per image
    EXPECT_EQ(finishedCount(), 0);
    EXPECT_TRUE(controller->connected);
    const Lines setUp { "CAM_IMG_CALCNUM()", "CAM_OVERLAP=0.2", "CAM_EXPOSURE_MODE=\"AUTOMATIC\"",
        "CAM_START(1)" };
    // Only the requests after the scan end are compared, so the start sequence does not matter
    // here.
    EXPECT_EQ(afterScanEnd(newRequests()), setUp) << joined(newRequests());
    QStringList log = newLogLines();
    const int overlapLine = log.indexOf("Camera overlap set to 20%");
    ASSERT_GE(overlapLine, 0) << joined(log);
    // The capture line must come directly after the overlap line.
    EXPECT_EQ(log.value(overlapLine + 1), QString("Capturing images..."));

    // From here on, only the camera poll's own log lines and requests are checked.
    mark();
    runCameraPoll();
    ASSERT_EQ(finishedCount(), 1);
    EXPECT_TRUE(lastFinishedValue());
    // The simulated camera has one more image at every counter query.
    Lines expected(9, "CAM_IMG_COUNTER");
    // Once the ninth counter query is answered, the poll sends the two busy queries that end the
    // session.
    expected.insert(expected.end(), { "MEAS_BUSY(0)", "CAM_BUSY(0)" });
    EXPECT_EQ(newRequests(), expected) << joined(newRequests());
    EXPECT_EQ(window->statusBar()->currentMessage(), QString("Image capture completed."));
    // A finished session drops its configuration snapshot and closes the connection.
    EXPECT_EQ(controller->sessionConfig, nullptr);
    EXPECT_FALSE(controller->connected);
}

TEST_F(DriverControllerImages, StopDuringNormalImagesStopsTheCameraAndParks)
{
    window->config->setImageMode(1);
    startInstrument();
    beginScan();
    runScanPoll();
    ASSERT_EQ(cameraSpy->count(), 1) << joined(newLogLines());
    mark();
    stopCamera();
    ASSERT_EQ(finishedCount(), 1);
    EXPECT_FALSE(lastFinishedValue());
    // A stop sends only the camera stop and the park: no counter or busy queries, and no scan-end
    // requests.
    EXPECT_EQ(newRequests(), (Lines { "CAM_STOP()", "SCN_PARK()" })) << joined(newRequests());
    // The status message is the same as after a completed capture; only the finished value tells
    // the two apart.
    EXPECT_EQ(window->statusBar()->currentMessage(), QString("Image capture completed."));
    EXPECT_FALSE(controller->connected);
}

TEST_F(DriverControllerImages, HdrImagesAlignAndBracketEachPosition)
{
    struct Case
    {
        int preset;
        int positions;
        float firstAngle;
        float step;
    };
    // Alignment starts half a step after 0 whatever the scan's horizontal start is.
    const Case cases[] = { { 0, 9, 20, 40 }, { 4, 5, 18, 36 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        // TearDown then SetUp gives each case a fresh window, controller and simulator inside the
        // one test.
        TearDown();
        SetUp();
        window->config->setImageMode(2);
        window->config->setPatternPreset(c.preset);
        startInstrument();
        beginScan();
        runScanPoll();
        ASSERT_EQ(finishedCount(), 1) << joined(newLogLines());
        EXPECT_TRUE(lastFinishedValue());
        // The bracketed capture runs inside the scan poll, so cameraStarted is never emitted and
        // the poll itself ends the session.
        EXPECT_EQ(cameraSpy->count(), 0);

        Lines expected { "CAM_IMG_CALCNUM()", "CAM_OVERLAP=0.2", "CAM_EXPOSURE_MODE=\"AUTOMATIC\"",
            "CAM_EXPOSURE_TIME", "CAM_LENS_APERTURE", "CAM_EXPOSURE_MODE=\"MANUAL\"",
            "CAM_LENS_APERTURE=\"F/5.6\"" };
        for (int i = 0; i < c.positions; ++i) {
            expected.push_back(
                "SCN_ALIGN_PHI(" + QString::number(c.firstAngle + i * c.step).toStdString() + ", 0)");
            // The automatic 0.01 s, seven entries longer and six entries shorter.
            for (const char* time : { "0.01", "0.05", "0.0025" }) {
                expected.push_back(std::string("CAM_EXPOSURE_TIME=") + time);
                expected.push_back("CAM_CAPTURE(1)");
            }
        }
        // After the last position the camera goes back to automatic exposure and the scanner
        // parks.
        expected.insert(expected.end(), { "CAM_EXPOSURE_MODE=\"AUTOMATIC\"", "SCN_PARK()" });
        EXPECT_EQ(afterScanEnd(newRequests()), expected) << joined(newRequests());
        // Three exposures per position: 27 image lines for preset 0 and 15 for preset 4.
        EXPECT_EQ(newLogLines().count("Taking image "), 3 * c.positions);
        EXPECT_EQ(window->statusBar()->currentMessage(), QString("Image capture completed."));
        // The simulator's stored property shows that the camera was left in automatic mode.
        EXPECT_EQ(instrument->property("CAM_EXPOSURE_MODE"), "\"AUTOMATIC\"");
        EXPECT_FALSE(controller->connected);
    }
}

TEST_F(DriverControllerImages, ExposureBracket)
{
    ScanController* c = controller;
    struct Case
    {
        float automatic;
        std::array<int, 3> expected;
    };
    // Each triple is {index of the nearest entry, that index + 7, that index − 6}, clamped to
    // 0..52. For example, 0.01 is entry 17, giving 24 and 11. 20 is entry 50, giving 57 → 52 and
    // 44. 0.0001 is entry 0, giving 7 and −6 → 0. Times outside the list, such as 100 and 0, take
    // the end entries.
    const Case cases[] = {
        { 0.01f, { 17, 24, 11 } },
        { 20.0f, { 50, 52, 44 } },
        { 0.0001f, { 0, 7, 0 } },
        { 30.0f, { 52, 52, 46 } },
        { 0.0102f, { 17, 24, 11 } }, // not in the list: the nearest entry
        { 100.0f, { 52, 52, 46 } },
        { 0.0f, { 0, 7, 0 } },
    };
    // The indices in the cases assume this list of 53 ascending entries from 0.0001 to 30 s.
    ASSERT_EQ(c->exposureTimes.size(), 53);
    EXPECT_EQ(c->exposureTimes.first(), 0.0001f);
    EXPECT_EQ(c->exposureTimes.last(), 30.0f);
    EXPECT_TRUE(std::is_sorted(c->exposureTimes.begin(), c->exposureTimes.end()));
    for (const Case& t : cases)
        EXPECT_EQ(ScanController::exposureBracket(c->exposureTimes, t.automatic), t.expected) << t.automatic;
}

TEST_F(DriverControllerImages, CameraFailureEndsTheSessionAsFailed)
{
    for (int mode : { 1, 2 }) {
        // Each camera set-up request is refused in turn, in both image modes, which gives six
        // fresh sessions.
        for (const char* stage : { "CAM_IMG_CALCNUM", "CAM_OVERLAP", "CAM_EXPOSURE_MODE" }) {
            SCOPED_TRACE(std::to_string(mode) + stage);
            TearDown();
            SetUp();
            window->config->setImageMode(mode);
            startInstrument();
            beginScan();
            ASSERT_EQ(scanningSpy->count(), 1);
            sim::Faults faults;
            faults.errorFor[stage] = "Camera refused";
            // The fault is set after the start succeeded, so the refusal hits only the camera
            // set-up at the scan end.
            instrument->setFaults(faults);
            runScanPoll();
            ASSERT_EQ(finishedCount(), 1);
            EXPECT_FALSE(lastFinishedValue());
            EXPECT_EQ(cameraSpy->count(), 0);
            EXPECT_EQ(newLogLines().last(), QString("An error has occurred: Camera refused"));
            // The refused request must be the last one sent. It is matched by its prefix, because
            // requests carry arguments or a value.
            EXPECT_EQ(newRequests().back().compare(0, std::strlen(stage), stage), 0) << joined(newRequests());
            EXPECT_FALSE(controller->connected);
        }
    }
}

TEST_F(DriverControllerImages, ImageCounterFailureAnswersMinusOne)
{
    window->config->setImageMode(1);
    startInstrument();
    beginScan();
    runScanPoll();
    ASSERT_EQ(cameraSpy->count(), 1);
    mark();
    // The first counter query answers 1, because the simulator adds one image per query.
    EXPECT_EQ(controller->imageCounter(), 1);
    // With the simulator stopped, the next query cannot be answered.
    instrument->stop();
    EXPECT_EQ(controller->imageCounter(), -1);
    EXPECT_TRUE(newLogLines().last().startsWith("An error has occurred: ")) << joined(newLogLines());
    stopCamera(); // the failing stop still ends the session
    ASSERT_EQ(finishedCount(), 1);
    EXPECT_FALSE(lastFinishedValue());
}

TEST_F(DriverControllerImages, InclinationOnItsOwnConnection)
{
    startInstrument();
    // Without a session, inclMeas opens a connection of its own, logs the attempt and the success,
    // and closes it again.
    EXPECT_TRUE(controller->inclMeas());
    const QString host = controller->host;
    const QStringList expectedLog { "Attempting connection to " + host + "...",
        "Connection to " + host + " successful!", "Measuring inclination data...",
        "Roll,Pitch = 0.25" + degree + ",-1.5" + degree };
    EXPECT_EQ(newLogLines(), expectedLog) << joined(newLogLines());
    // That connection sends only the inclination request.
    EXPECT_EQ(newRequests(), Lines { "INCL_ACQUIRE(\"AVERAGE_WITH_CONTINUOUS_ROTATION\")" });
    EXPECT_EQ(controller->roll, 0.25f);
    EXPECT_EQ(controller->pitch, -1.5f);
    EXPECT_FALSE(controller->connected);
    // The connection was closed: the simulated instrument serves one client at a time, and a scan
    // can connect again.
    beginScan();
    EXPECT_EQ(scanningSpy->count(), 1) << joined(newLogLines());
    EXPECT_EQ(controller->roll, 50000.0f); // every scan start resets it
}

TEST_F(DriverControllerImages, InclinationDuringASessionUsesItsConnection)
{
    startInstrument();
    beginScan();
    ASSERT_EQ(scanningSpy->count(), 1);
    mark();
    // Inside a session there are no connection lines, and the session's connection stays open
    // afterwards.
    EXPECT_TRUE(controller->inclMeas());
    EXPECT_EQ(newLogLines(),
        (QStringList { "Measuring inclination data...", "Roll,Pitch = 0.25" + degree + ",-1.5" + degree }));
    EXPECT_TRUE(controller->connected);
    EXPECT_EQ(controller->roll, 0.25f);
    runScanPoll();
    EXPECT_TRUE(lastFinishedValue());
}

TEST_F(DriverControllerImages, InclinationFailures)
{
    // Without a host.
    EXPECT_FALSE(controller->inclMeas());
    // value(0) gives an empty string when nothing was logged, so the check fails without reading
    // past the list.
    EXPECT_TRUE(newLogLines().value(0).startsWith("An error has occurred: No instrument host is set."))
        << joined(newLogLines());

    // An instrument error line, and an unreachable instrument.
    sim::Faults faults;
    faults.errorFor["INCL_ACQUIRE"] = "Inclination sensor failure";
    startInstrument(faults);
    mark();
    // An error reply from the instrument is logged with its text and makes inclMeas return false.
    EXPECT_FALSE(controller->inclMeas());
    EXPECT_EQ(newLogLines().last(), QString("An error has occurred: Inclination sensor failure"));
    instrument->stop();
    mark();
    // With the simulator stopped, the connection fails; the line starts with the usual prefix.
    EXPECT_FALSE(controller->inclMeas());
    EXPECT_TRUE(newLogLines().last().startsWith("An error has occurred: ")) << joined(newLogLines());
    EXPECT_FALSE(controller->connected);
}
