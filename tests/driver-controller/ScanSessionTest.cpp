// Scan sessions from "Begin Scan" to the end of the scan, against the simulated instrument.
#include "ControllerFixture.h"

#include "VZConfig.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace {

using Lines = std::vector<std::string>;

// The degree sign used in the expected temperature and angle log lines.
const QString degree = QString(QChar(0x00B0));

// What the default configuration sends from the identification to the measurement start.
Lines startRequests(const std::string& project = "STOR_PROJECT_CREATE(\"Dam\")")
{
    // The default form's start: a rectangular field of view from 30 to 130 by 0.09875 vertically
    // and from 0 to 360 by 0.4 horizontally. The project argument chooses between creating and
    // loading the project.
    return {
        "INST_IDENT",
        "MEAS_BUSY(1)",
        "CAM_BUSY(1)",
        "CAM_AUTOSTART=\"OFF\"",
        "ATMOS_TEMP=12",
        "ATMOS_PRESSURE_SL=1000",
        "ATMOS_REL_HUMID=60",
        "STOR_MEDIA=\"AUTO USB/INT\"",
        "MEAS_SET_PROG(\"HIGH SPEED\")",
        "SCN_SET_RECT_FOV(30, 130, 0.09875, 0, 360, 0.4)",
        project,
        "STOR_SCANPOS_CREATE(\"\")",
        "MEAS_START()",
    };
}

// The end of a completed scan: the poll's busy queries (the instrument is busy for two of them),
// then the scan end.
const Lines pollAndEndRequests {
    "MEAS_BUSY(0)",
    "MEAS_BUSY(0)",
    "MEAS_BUSY(0)",
    "CAM_BUSY(0)",
    "MEAS_BUSY(1)",
    "CAM_BUSY(1)",
    "CAM_AUTOSTART=\"AUTO\"",
};

Lines concat(Lines a, const Lines& b)
{
    // a is taken by value, so the caller's list is left unchanged.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool contains(const Lines& lines, const std::string& line)
{
    // True if any element is exactly equal to line.
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

class DriverControllerScan : public ControllerTest
{
protected:
    // Each scan test starts with a new project named Dam.
    void SetUp() override
    {
        ControllerTest::SetUp();
        window->config->setProjectName("Dam");
        window->config->setIsNewProject(true);
    }

    QStringList startLog(const QString& projectLine) const
    {
        // The expected lines of a default start, up to the scan position, in order. Only the
        // project line differs between a created and a loaded project.
        const QString host = controller->host;
        return {
            "Attempting connection to " + host + "...",
            "Connection to " + host + " successful!",
            "Instrument is a \"VZ-400 (simulated), S/N 9990001\"",
            "Ensuring the instrument isn't already busy...",
            "Atmospheric temperature set to 12" + degree + "C",
            "Atmospheric pressure set to 1000mbar",
            "Relative humidity set to 60%",
            "Storage media set to \"AUTO USB/INT\"",
            "Measurement Program is now \"HIGH SPEED\"",
            "Scan Pattern set to the following:",
            "...Vertical:\tFrom 30 to 130, by 0.09875.",
            "...Horizontal:\tFrom 0 to 360, by 0.4.",
            "Scan will take approximately 10 seconds.",
            projectLine,
            "Scan position ScanPos001 created.",
        };
    }

    void expectIdle() const
    {
        // After a session, the controller holds no configuration snapshot and no connection.
        EXPECT_EQ(controller->sessionConfig, nullptr);
        EXPECT_FALSE(controller->connected);
    }

    // A fresh instrument with these faults and "Begin Scan", which must end the session as failed
    // without starting the scan; the log lines and requests of this start stay for newLogLines() and
    // newRequests().
    void beginFailingScan(const sim::Faults& faults)
    {
        // The old simulator is freed first, and the new one starts with no requests of its own.
        instrument.reset();
        // Each failing start begins as a new project again, because an earlier start may have
        // turned the form's project into an existing one.
        window->config->setIsNewProject(true);
        startInstrument(faults);
        mark();
        // Counting from the current total lets this be called many times in one test.
        const int finishedBefore = finishedCount();
        beginScan();
        EXPECT_EQ(scanningSpy->count(), 0);
        ASSERT_EQ(finishedCount(), finishedBefore + 1);
        EXPECT_FALSE(lastFinishedValue());
    }
};

TEST_F(DriverControllerScan, WholeSessionWithoutImages)
{
    startInstrument();
    beginScan();
    ASSERT_EQ(scanningSpy->count(), 1) << joined(newLogLines());
    EXPECT_EQ(newRequests(), startRequests()) << joined(newRequests());
    EXPECT_TRUE(controller->connected);
    ASSERT_NE(controller->sessionConfig, nullptr);
    // Matches the "approximately 10 seconds" line of startLog.
    EXPECT_EQ(controller->estimatedSeconds, 10);
    EXPECT_EQ(controller->actualHStart, 0.0f);
    EXPECT_EQ(controller->actualHStop, 360.0f);
    // Roll and pitch keep the value the scan start sets, because this session measures no
    // inclination.
    EXPECT_EQ(controller->roll, 50000.0f);
    EXPECT_EQ(controller->pitch, 50000.0f);
    EXPECT_TRUE(controller->remoteMonitorName.startsWith("SCAN_"))
        << controller->remoteMonitorName.toStdString();
    // The local monitor name is the last 13 characters of the remote one, which starts with
    // "SCAN_".
    EXPECT_EQ(controller->localMonitorName, controller->remoteMonitorName.right(13));
    // The monitor file the scan creates exists in the share under the remote name.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("share/" + controller->remoteMonitorName + ".mon.rxp")));

    // The session works on its snapshot: later edits of the form do not reach it.
    window->config->setImageMode(1);
    window->config->setProjectName("Other");

    runScanPoll();
    ASSERT_EQ(finishedCount(), 1);
    EXPECT_TRUE(lastFinishedValue());
    EXPECT_EQ(cameraSpy->count(), 0);
    // The full request list is the start plus the poll and the scan end. This shows that the later
    // image mode added no camera requests.
    EXPECT_EQ(newRequests(), concat(startRequests(), pollAndEndRequests)) << joined(newRequests());

    QStringList expectedLog = startLog("...STOR_PROJECT_CREATE returned: \"USB/Dam.riproject\"");
    expectedLog << "Scanning in progress..."
                << "Scan complete: " + controller->localMonitorName;
    // Compared as a prefix only, because lines may follow the completion line.
    EXPECT_EQ(newLogLines().mid(0, expectedLog.size()), expectedLog) << joined(newLogLines());
    expectIdle();

    // The communication log of the session was written where the settings say.
    const QString communication = communicationLog();
    // Lines starting with "> " are the requests that were sent.
    EXPECT_TRUE(communication.contains("> SCN_SET_RECT_FOV(30, 130, 0.09875, 0, 360, 0.4)"))
        << communication.toStdString();
    EXPECT_TRUE(communication.contains("> CAM_AUTOSTART=\"AUTO\""));
}

TEST_F(DriverControllerScan, ExistingProjectInRealTimeModeMeasuresInclination)
{
    startInstrument();
    beginScan(); // creates the project Dam on the simulated share
    // The first scan creates Dam, which turns the second one into a load.
    runScanPoll();
    ASSERT_TRUE(lastFinishedValue()) << joined(newLogLines());
    // The created project counts as existing for the next scan of the same, untouched project.
    EXPECT_FALSE(window->config->isNewProject());

    // Real-time mode adds the inclination measurement to the start.
    window->config->setIsRealTime(true);
    mark();
    beginScan();
    ASSERT_EQ(scanningSpy->count(), 2) << joined(newLogLines());
    Lines expected = startRequests("STOR_PROJECT_LOAD(\"Dam\")");
    // The inclination request goes just before MEAS_START, the last start request.
    expected.insert(expected.end() - 1, "INCL_ACQUIRE(\"AVERAGE_WITH_CONTINUOUS_ROTATION\")");
    EXPECT_EQ(newRequests(), expected) << joined(newRequests());

    QStringList expectedLog = startLog("Loaded project Dam from USB drive.");
    // The second scan in the same project gets the next scan position number.
    expectedLog.last() = "Scan position ScanPos002 created.";
    expectedLog << "Measuring inclination data..."
                << "Roll,Pitch = 0.25,-1.5"
                << "Scanning in progress...";
    EXPECT_EQ(newLogLines(), expectedLog) << joined(newLogLines());
    EXPECT_EQ(controller->roll, 0.25f);
    EXPECT_EQ(controller->pitch, -1.5f);

    // Two scans in a row: the communication log holds only the second one.
    const QString communication = communicationLog();
    // Each session starts a new communication log, so the first scan's project creation is gone.
    EXPECT_FALSE(communication.contains("STOR_PROJECT_CREATE")) << communication.toStdString();
    EXPECT_TRUE(communication.contains("> STOR_PROJECT_LOAD(\"Dam\")"));

    runScanPoll();
    EXPECT_TRUE(lastFinishedValue());
    expectIdle();
    // The window then fetched the scan for the viewer, into its current folder.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("work/rt_info.txt")));
}

TEST_F(DriverControllerScan, StopDuringTheScanStopsAndParksWithoutImages)
{
    // Image mode is set, but a stop during the scan takes no images.
    window->config->setImageMode(1);
    startInstrument();
    beginScan();
    ASSERT_EQ(scanningSpy->count(), 1) << joined(newLogLines());
    mark();
    stopScan();
    ASSERT_EQ(finishedCount(), 1);
    EXPECT_FALSE(lastFinishedValue());
    EXPECT_EQ(cameraSpy->count(), 0);
    // Stop and park come first, then the same three scan-end requests as after a completed scan.
    const Lines expected { "MEAS_STOP()", "SCN_PARK()", "MEAS_BUSY(1)", "CAM_BUSY(1)",
        "CAM_AUTOSTART=\"AUTO\"" };
    EXPECT_EQ(newRequests(), expected) << joined(newRequests());
    EXPECT_EQ(newLogLines().value(0), QString("Scan aborted by user!"));
    expectIdle();
}

TEST_F(DriverControllerScan, NoCameraQuestion)
{
    struct Case
    {
        QMessageBox::StandardButton answer;
        bool scans;
    };
    // Two fresh sessions, one answered Yes and one No.
    for (const Case& c : { Case { QMessageBox::Yes, true }, Case { QMessageBox::No, false } }) {
        SCOPED_TRACE(c.scans ? "Yes" : "No");
        TearDown();
        SetUp();
        window->config->setImageMode(2);
        sim::Faults faults;
        faults.noCamera = true;
        startInstrument(faults);
        answerNextQuestion(c.answer);
        beginScan();
        EXPECT_EQ(questionsAnswered, 1);
        // The question uses the window title as its title; the hook also checks that the window is
        // the parent.
        EXPECT_EQ(questionTitle, window->windowTitle());
        EXPECT_EQ(questionText, QString("No camera was detected.\nProceed with scan anyway?"));
        const Lines requests = newRequests();
        ASSERT_GE(requests.size(), 4u) << joined(requests);
        // With an image mode set, CAM_DETECT follows the two busy queries, right after INST_IDENT.
        EXPECT_EQ(requests[3], "CAM_DETECT");
        const QStringList log = newLogLines();
        if (c.scans) {
            ASSERT_EQ(scanningSpy->count(), 1) << joined(log);
            EXPECT_TRUE(log.contains("No camera was detected. Scan will proceed without capturing images."));
            // Only the session's snapshot loses its images; the form's mode stays 2.
            EXPECT_EQ(controller->sessionConfig->imageMode(), 0);
            EXPECT_EQ(window->config->imageMode(), 2); // the form keeps its setting
            runScanPoll();
            EXPECT_TRUE(lastFinishedValue());
            EXPECT_EQ(cameraSpy->count(), 0);
            EXPECT_FALSE(contains(newRequests(), "CAM_IMG_CALCNUM()"));
        } else {
            EXPECT_EQ(scanningSpy->count(), 0);
            ASSERT_EQ(finishedCount(), 1);
            EXPECT_FALSE(lastFinishedValue());
            EXPECT_EQ(log.last(),
                QString("An error has occurred: No camera was detected. User aborted the operation."));
            // After No, nothing is sent once the camera check is done.
            EXPECT_EQ(requests.size(), 4u) << joined(requests); // nothing after the camera check
        }
        expectIdle();
    }
}

TEST_F(DriverControllerScan, ModelCheck)
{
    struct Case
    {
        const char* ident;
        bool passes;
    };
    // The identification must start with a double quote followed by exactly VZ-400,
    // case-sensitive; anything after that does not matter. So "VZ-4000" passes, while a missing
    // quote, lower case, VZ-1000 and the cut-off "\"VZ-40" fail.
    const Case cases[] = {
        { "\"VZ-400i with more text\"", true },
        { "\"VZ-4000\"", true }, // only six characters are compared
        { "VZ-400 without a quote", false },
        { "\"VZ-1000\"", false },
        { "\"vz-400\"", false },
        { "\"VZ-40", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ident);
        TearDown();
        SetUp();
        sim::Faults faults;
        faults.identification = c.ident;
        startInstrument(faults);
        beginScan();
        EXPECT_EQ(scanningSpy->count(), c.passes ? 1 : 0);
        // The identification is logged as received, even when it fails the check.
        EXPECT_TRUE(newLogLines().contains(QString("Instrument is a ") + c.ident));
        if (!c.passes) {
            EXPECT_EQ(newLogLines().last(), QString("An error has occurred: VZ-400 instrument required."));
            // A failed model check ends the start right after INST_IDENT.
            EXPECT_EQ(newRequests(), Lines { "INST_IDENT" });
            EXPECT_FALSE(lastFinishedValue());
            expectIdle();
        }
    }
}

TEST_F(DriverControllerScan, ErrorLineAtEachStageEndsTheStart)
{
    // Image mode and real-time mode are both set, so the camera check, the autostart and the
    // inclination request are all sent and every stage can be refused.
    window->config->setImageMode(1);
    window->config->setIsRealTime(true);
    const char* stages[] = { "INST_IDENT", "CAM_DETECT", "CAM_AUTOSTART", "ATMOS_TEMP", "ATMOS_PRESSURE_SL",
        "ATMOS_REL_HUMID", "STOR_MEDIA", "MEAS_SET_PROG", "SCN_SET_RECT_FOV", "STOR_PROJECT_CREATE",
        "STOR_SCANPOS_CREATE", "INCL_ACQUIRE", "MEAS_START" };
    for (const char* stage : stages) {
        SCOPED_TRACE(stage);
        sim::Faults faults;
        faults.errorFor[stage] = "Refused by the test";
        // An ASSERT inside the helper only leaves the helper; this wrapper turns it into the end
        // of the test.
        ASSERT_NO_FATAL_FAILURE(beginFailingScan(faults));
        EXPECT_EQ(newLogLines().last(), QString("An error has occurred: Refused by the test"));
        const Lines requests = newRequests();
        ASSERT_FALSE(requests.empty());
        // Nothing is sent after the refused request.
        EXPECT_EQ(requests.back().compare(0, std::strlen(stage), stage), 0) << joined(requests);
        expectIdle();
    }
}

TEST_F(DriverControllerScan, BusyQueryFailuresAreLoggedAndCountAsBusy)
{
    // A failing busy query during the start is logged and the start goes on.
    sim::Faults faults;
    faults.errorFor["MEAS_BUSY"] = "Busy query refused";
    startInstrument(faults);
    beginScan();
    EXPECT_EQ(scanningSpy->count(), 1);
    EXPECT_TRUE(newLogLines().contains("An error has occurred: Busy query refused"));
    // A failed busy query counts as busy.
    EXPECT_TRUE(controller->isBusy(false));

    // A measurement busy answer needs no camera question.
    instrument->setFaults({});
    mark();
    EXPECT_TRUE(controller->isBusy(false));
    // The false argument asks only for MEAS_BUSY(0); with the measurement busy, the camera is not
    // queried.
    EXPECT_EQ(newRequests(), Lines { "MEAS_BUSY(0)" });

    // A lost connection: logged, still busy.
    instrument->stop();
    mark();
    // A lost connection is logged too, and still counts as busy.
    EXPECT_TRUE(controller->isBusy(false));
    EXPECT_TRUE(newLogLines().value(0).startsWith("An error has occurred: ")) << joined(newLogLines());

    // The scan end on a lost connection still ends the session, as stopped.
    mark();
    stopScan();
    ASSERT_EQ(finishedCount(), 1);
    EXPECT_FALSE(lastFinishedValue());
    expectIdle();
}

TEST_F(DriverControllerScan, ScanEndFailureStillEndsACompletedScanAsCompleted)
{
    startInstrument();
    beginScan();
    ASSERT_EQ(scanningSpy->count(), 1);
    sim::Faults faults;
    // Set after the start, so only the scan end's autostart request fails.
    faults.errorFor["CAM_AUTOSTART"] = "Autostart refused";
    instrument->setFaults(faults);
    runScanPoll();
    ASSERT_EQ(finishedCount(), 1);
    // The failing scan end is logged, but the completed scan still finishes as true.
    EXPECT_TRUE(lastFinishedValue());
    EXPECT_TRUE(newLogLines().contains("An error has occurred: Autostart refused"));
    expectIdle();
}

TEST_F(DriverControllerScan, ShortScanPatternReplyEndsTheStart)
{
    sim::Faults faults;
    // The simulator answers the scan pattern request with only 18 lines, which the start does not
    // accept.
    faults.fovLines = 18;
    startInstrument(faults);
    beginScan();
    EXPECT_EQ(scanningSpy->count(), 0);
    ASSERT_EQ(finishedCount(), 1);
    EXPECT_FALSE(lastFinishedValue());
    EXPECT_TRUE(newLogLines().last().startsWith("An error has occurred: ")) << joined(newLogLines());
    // The start ends right after the scan pattern request.
    EXPECT_EQ(newRequests().back(), "SCN_SET_RECT_FOV(30, 130, 0.09875, 0, 360, 0.4)");
    expectIdle();
}

TEST_F(DriverControllerScan, UnsafeProjectNameIsRefusedBeforeAnythingIsSent)
{
    // A double quote, CR, LF followed by a command, a tab, a control character and U+0085 (NEL)
    // are each refused.
    const QString names[] = { "Da\"m", "Dam\r", "Dam\nMEAS_START()", "Da\tm", QString("Da") + QChar(1) + "m",
        QString("Da") + QChar(0x85) + "m" };
    startInstrument();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        mark();
        window->config->setProjectName(name);
        const int finishedBefore = finishedCount();
        beginScan();
        ASSERT_EQ(finishedCount(), finishedBefore + 1);
        EXPECT_FALSE(lastFinishedValue());
        EXPECT_EQ(scanningSpy->count(), 0);
        const QStringList log = newLogLines();
        // Only the error line is logged: not even a connection attempt comes before it.
        ASSERT_EQ(log.size(), 1) << joined(log);
        EXPECT_TRUE(log[0].startsWith("An error has occurred: The project name contains")) << joined(log);
        EXPECT_TRUE(newRequests().empty()) << joined(newRequests());
        expectIdle();
    }
}

TEST_F(DriverControllerScan, MissingHostFailsWithAClearLine)
{
    beginScan();
    ASSERT_EQ(finishedCount(), 1);
    EXPECT_FALSE(lastFinishedValue());
    const QStringList log = newLogLines();
    ASSERT_EQ(log.size(), 1) << joined(log);
    // Without a host, nothing is attempted and the error is the only line.
    EXPECT_TRUE(log[0].startsWith("An error has occurred: No instrument host is set.")) << joined(log);
    expectIdle();
}

TEST_F(DriverControllerScan, UnreachableInstrumentEndsTheStart)
{
    startInstrument();
    instrument->stop(); // nobody listens on the port any more
    beginScan();
    ASSERT_EQ(finishedCount(), 1);
    EXPECT_FALSE(lastFinishedValue());
    const QStringList log = newLogLines();
    // The connection attempt is logged, and the failure follows it as the second line.
    ASSERT_EQ(log.size(), 2) << joined(log);
    EXPECT_TRUE(log[1].startsWith("An error has occurred: ")) << joined(log);
    expectIdle();
}

TEST_F(DriverControllerScan, PortOutsideItsRangeIsRefusedBeforeConnecting)
{
    // 99999 cut to 16 bits is 34463: an instrument listening there must hear nothing.
    sim::InstrumentSim wrongPort(dir.filePath("share2").toStdString());
    try {
        // start can throw if the port is taken; the test then relies on the log and request checks
        // alone.
        wrongPort.start(34463);
    } catch (const std::exception&) {
        // Taken by something else: the log below still shows any connection made.
    }
    // The text after the colon must be a whole number from 1 to 65535. Out of range, zero,
    // negative, empty and non-numeric ports are all refused after the attempt line.
    const std::pair<QString, QString> cases[] = { { "127.0.0.1:99999", "99999" }, { "127.0.0.1:0", "0" },
        { "127.0.0.1:-5", "-5" }, { "127.0.0.1:", "" }, { "127.0.0.1:x1", "x1" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first.toStdString());
        mark();
        controller->host = c.first;
        const int finishedBefore = finishedCount();
        beginScan();
        ASSERT_EQ(finishedCount(), finishedBefore + 1);
        EXPECT_FALSE(lastFinishedValue());
        EXPECT_EQ(newLogLines(),
            QStringList({ "Attempting connection to " + c.first + "...",
                "An error has occurred: Invalid port \"" + c.second + "\" in \"" + c.first
                    + "\": the port must be a number from 1 to 65535" }));
        expectIdle();
    }
    // The listener on the truncated port received no request.
    EXPECT_TRUE(wrongPort.requests().empty());
}

TEST_F(DriverControllerScan, OversizedRepliesEndTheStart)
{
    const std::string fov = "SCN_SET_RECT_FOV";
    sim::Faults endless;
    endless.endlessLineFor = fov;
    sim::Faults manyLines;
    // One line more than the 100000-line limit named in the message.
    manyLines.fovLines = 100001;
    const std::pair<sim::Faults, QString> cases[] = {
        { endless, "Line from the instrument longer than 1048576 bytes" },
        { manyLines, "Reply from the instrument longer than 100000 lines" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second.toStdString());
        // Each oversized reply ends the start at the scan pattern request, with its limit in the
        // log.
        ASSERT_NO_FATAL_FAILURE(beginFailingScan(c.first));
        EXPECT_EQ(newLogLines().last(), "An error has occurred: " + c.second) << joined(newLogLines());
        EXPECT_EQ(newRequests().back().compare(0, fov.size(), fov), 0) << joined(newRequests());
        expectIdle();
    }
}

TEST_F(DriverControllerScan, OversizedBusyReplyFailsLaterRequestsAtOnceUntilTheNextScan)
{
    // The scan the stop cannot reach is over at once, so that the next one may start.
    sim::Faults quick;
    // With no busy polls, the instrument answers not busy.
    quick.busyPolls = 0;
    startInstrument(quick);
    beginScan();
    ASSERT_EQ(scanningSpy->count(), 1) << joined(newLogLines());
    // The copy keeps busyPolls at 0 and adds the endless busy reply.
    sim::Faults endless = quick;
    endless.endlessLineFor = "MEAS_BUSY";
    instrument->setFaults(endless);
    mark();
    // Two poll ticks: the second sends and reads nothing, the connection is closed.
    EXPECT_TRUE(controller->isBusy(false));
    EXPECT_TRUE(controller->isBusy(false));
    EXPECT_EQ(newLogLines(),
        QStringList({ "An error has occurred: Line from the instrument longer than 1048576 bytes",
            "An error has occurred: Not connected" }))
        << joined(newLogLines());
    // Only the first tick sent a request.
    EXPECT_EQ(newRequests(), Lines { "MEAS_BUSY(0)" }) << joined(newRequests());
    // In the communication log, "> " marks the request sent, "! " the error and "i " the closing
    // of the connection.
    EXPECT_TRUE(communicationLog().endsWith(
        "> MEAS_BUSY(0)\n! Line from the instrument longer than 1048576 bytes\ni Connection closed\n"))
        << communicationLog().right(300).toStdString();

    // Stop ends the session as after a lost connection.
    stopScan();
    ASSERT_EQ(finishedCount(), 1);
    EXPECT_FALSE(lastFinishedValue());
    // Nothing more is sent: the stop finds no open connection.
    EXPECT_EQ(newRequests(), Lines { "MEAS_BUSY(0)" });
    expectIdle();

    // The next scan opens a fresh connection and runs.
    instrument->setFaults(quick);
    mark();
    beginScan();
    EXPECT_EQ(scanningSpy->count(), 2) << joined(newLogLines());
    // The first scan created Dam, so this one loads it.
    EXPECT_EQ(newRequests(), startRequests("STOR_PROJECT_LOAD(\"Dam\")")) << joined(newRequests());
}

TEST(DriverControllerReply, ScanPatternValueTextsAndDuration)
{
    // The value is the text after the first " = ", up to any later " = ": "12.1 = seconds" gives
    // 12.1, and "a=b = c" gives c because "a=b" has no spaced separator. A missing separator, or
    // nothing after it, gives an empty value.
    const std::pair<std::string, QString> texts[] = {
        { "Line start = 30", "30" },
        { "Estimated duration = 12.1 = seconds", "12.1" },
        { "No separator here", "" },
        { "Ends in its separator = ", "" },
        { "a=b = c", "c" },
    };
    for (const auto& t : texts)
        EXPECT_EQ(ScanController::patternValueText(t.first), t.second) << t.first;

    // Durations round up to whole seconds: 12.1 gives 13, and 12 stays 12. Negative, non-numeric,
    // empty and NaN texts give 0, and huge values stop at INT_MAX / 4.
    const std::pair<QString, int> durations[] = {
        { "12.1", 13 },
        { "12", 12 },
        { "-0.5", 0 },
        { "seconds", 0 },
        { "", 0 },
        { "nan", 0 },
        { "1e30", std::numeric_limits<int>::max() / 4 },
    };
    for (const auto& d : durations)
        EXPECT_EQ(ScanController::durationSeconds(d.first), d.second) << d.first.toStdString();
}
