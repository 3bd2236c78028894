// The simulated instrument, driven over loopback through the session library.
#include "InstrumentSim.h"

#include "MonitorFile.h"
#include "control_session.h"
#include "temp_dir.h"

#include <array>
#include <boost/system/system_error.hpp>
#include <clocale>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace fs = std::filesystem;
using instctl::control_session;

namespace {

// Each test gets a fresh temporary folder, an instrument whose share is its "share" subfolder, and
// a session connected in SetUp. dir is declared before instrument, so the folder exists when the
// instrument is built from its path and outlives it.
class InstrumentSim : public ::testing::Test
{
protected:
    void SetUp() override { connect(); }

    // Also used to reconnect after the instrument has been stopped, since it starts the instrument
    // again and opens the session on the port that start returns.
    void connect()
    {
        port = instrument.start();
        session.open("127.0.0.1:" + std::to_string(port));
    }
    std::string get(const std::string& name)
    {
        std::string value;
        session.get_property(name, value);
        return value;
    }
    std::string exec(const std::string& name, const std::string& args = "")
    {
        std::string result, prompt;
        // Cleared first so lines holds only the output lines of this one command.
        lines.clear();
        session.execute(name, args, &result, &prompt, &lines);
        return result;
    }
    // Returns the message of a std::runtime_error, or "(no error)" so a missing refusal shows as a
    // mismatch. Other exception types propagate.
    std::string error(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "(no error)";
    }
    fs::path share() const { return dir.path() / "share"; }

    TempDir dir;
    sim::InstrumentSim instrument { (dir.path() / "share").string() };
    unsigned short port = 0;
    control_session session;
    std::vector<std::string> lines;
};

} // namespace

TEST_F(InstrumentSim, AnswersAScanStartInThePositionsTheDriverReads)
{
    EXPECT_EQ(get("INST_IDENT").substr(0, 7), "\"VZ-400");
    EXPECT_EQ(exec("MEAS_BUSY", "1"), "0");
    EXPECT_EQ(exec("CAM_BUSY", "1"), "0");
    EXPECT_EQ(get("CAM_DETECT"), "1");
    session.set_property("CAM_AUTOSTART", "\"OFF\"");
    session.set_property("ATMOS_TEMP", "-5");
    session.set_property("ATMOS_PRESSURE_SL", "1013");
    session.set_property("ATMOS_REL_HUMID", "40");
    session.set_property("STOR_MEDIA", "\"AUTO USB/INT\"");
    exec("MEAS_SET_PROG", "\"LONG RANGE\"");
    exec("SCN_SET_RECT_FOV", "30, 130, 0.09875, 0, 360, 0.4");
    ASSERT_EQ(lines.size(), 19u);
    const char* const window[] = { "30", "130", "0.09875", "0", "360", "0.4" };
    for (int i = 0; i < 6; ++i) {
        const std::string& line = lines[static_cast<std::size_t>(2 + i)];
        EXPECT_EQ(line.substr(line.find(" = ") + 3), window[i]) << line;
    }
    const std::string duration = lines[18].substr(lines[18].find(" = ") + 3);
    EXPECT_GT(std::stod(duration), 0.0);

    // With the medium "AUTO USB/INT", projects go to the usb folder of the share.
    EXPECT_EQ(exec("STOR_PROJECT_CREATE", "\"Dam\""), "\"USB/Dam.riproject\"");
    EXPECT_TRUE(fs::is_directory(share() / "usb" / "Dam.riproject"));
    const std::string position = exec("STOR_SCANPOS_CREATE", "\"\"");
    // The driver takes the last twelve characters without their last two as the position name.
    EXPECT_EQ(position.substr(position.size() - 12, 10), "ScanPos001");
    // Reuses the first reply's length, so both replies must have the same length for the slice to
    // line up.
    EXPECT_EQ(exec("STOR_SCANPOS_CREATE", "\"\"").substr(position.size() - 12, 10), "ScanPos002");
    EXPECT_EQ(exec("INCL_ACQUIRE", "\"AVERAGE_WITH_CONTINUOUS_ROTATION\""), "0.25,-1.5");

    const std::string monitor = exec("MEAS_START");
    ASSERT_GE(monitor.size(), 15u);
    EXPECT_EQ(monitor.front(), '"');
    // MEAS_START replies with a quoted name; without its quotes it names the monitor file on the
    // share.
    const std::string name = monitor.substr(1, monitor.size() - 2);
    const auto points = sim::readMonitorFile((share() / (name + ".mon.rxp")).string());
    ASSERT_FALSE(points.empty());
    for (const auto& p : points) {
        // Every point lies on a wall, the floor or the ceiling of the simulated room.
        const bool onWall = std::fabs(std::fabs(p.x) - 10) < 1e-3 || std::fabs(std::fabs(p.y) - 8) < 1e-3
            || std::fabs(p.z + 1.5) < 1e-3 || std::fabs(p.z - 6) < 1e-3;
        ASSERT_TRUE(onWall) << p.x << " " << p.y << " " << p.z;
    }

    // After a start the measurement reports busy for two polls, then idle.
    EXPECT_EQ(exec("MEAS_BUSY", "0"), "1");
    EXPECT_EQ(exec("MEAS_BUSY", "0"), "1");
    EXPECT_EQ(exec("MEAS_BUSY", "0"), "0");
    session.set_property("CAM_AUTOSTART", "\"AUTO\"");

    EXPECT_EQ(instrument.property("ATMOS_TEMP"), "-5");
    EXPECT_EQ(instrument.property("CAM_AUTOSTART"), "\"AUTO\"");
    EXPECT_EQ(instrument.property("MEAS_PROG"), "\"LONG RANGE\"");
    const auto requests = instrument.requests();
    // Every request is recorded: 20 in this test, with properties as their name, writes as
    // name=value and commands as name(args), including empty parentheses.
    ASSERT_EQ(requests.size(), 20u);
    EXPECT_EQ(requests[0], "INST_IDENT");
    EXPECT_EQ(requests[5], "ATMOS_TEMP=-5");
    EXPECT_EQ(requests[10], "SCN_SET_RECT_FOV(30, 130, 0.09875, 0, 360, 0.4)");
    EXPECT_EQ(requests[15], "MEAS_START()");
}

TEST_F(InstrumentSim, ProjectsLiveOnTheShareWhereTheStorageMediumSays)
{
    session.set_property("STOR_MEDIA", "\"INTERN\"");
    // With the "INTERN" medium, projects go under intern/projects on the share.
    EXPECT_EQ(exec("STOR_PROJECT_CREATE", "\"Bridge\""), "\"INTERN/projects/Bridge.riproject\"");
    EXPECT_TRUE(fs::is_directory(share() / "intern" / "projects" / "Bridge.riproject"));
    EXPECT_EQ(exec("STOR_PROJECT_LOAD", "\"Bridge\""), "\"INTERN/projects/Bridge.riproject\"");
    EXPECT_EQ(error([&] { exec("STOR_PROJECT_LOAD", "\"Nowhere\""); }), "Project Nowhere not found");
    // Parent steps, slashes, an empty name and ".." are all refused, and nothing appears beside or
    // above the share.
    for (const char* bad : { "\"../escape\"", "\"a/b\"", "\"\"", "\"..\"" })
        EXPECT_EQ(error([&] { exec("STOR_PROJECT_CREATE", bad); }), "Invalid project name") << bad;
    EXPECT_FALSE(fs::exists(dir.path() / "escape.riproject"));
    EXPECT_FALSE(fs::exists(share() / "escape.riproject"));

    control_session other; // a fresh instrument state is not needed: scan positions need a project
    // A second instrument on its own share, with no project created, so the fixture's project does
    // not affect it.
    sim::InstrumentSim fresh((dir.path() / "share2").string());
    other.open("127.0.0.1:" + std::to_string(fresh.start()));
    std::string result;
    EXPECT_EQ(error([&] { other.execute("STOR_SCANPOS_CREATE", "\"\"", &result); }), "No project loaded");
}

TEST_F(InstrumentSim, CameraCountsImagesOfNormalAndBracketCapture)
{
    exec("SCN_SET_RECT_FOV", "30, 130, 1, 0, 360, 1");
    session.set_property("CAM_OVERLAP", "0.2");
    const int n = std::stoi(exec("CAM_IMG_CALCNUM"));
    // Nine images for this window with an overlap of 0.2.
    EXPECT_EQ(n, 9);
    session.set_property("CAM_EXPOSURE_MODE", "\"AUTOMATIC\"");
    exec("CAM_START", "1");
    // During capture each read of the counter advances it by one, and once all n images are taken
    // it stays at n.
    for (int i = 1; i <= n; ++i)
        EXPECT_EQ(get("CAM_IMG_COUNTER"), std::to_string(i));
    EXPECT_EQ(get("CAM_IMG_COUNTER"), std::to_string(n));
    exec("CAM_STOP");

    // Bracket capture: the automatic exposure is an entry of the driver's exposure list.
    EXPECT_EQ(std::stof(get("CAM_EXPOSURE_TIME")), 0.01f);
    // Refused while the exposure mode is automatic; the write succeeds after switching to manual.
    EXPECT_EQ(error([&] { session.set_property("CAM_EXPOSURE_TIME", "0.05"); }),
        "CAM_EXPOSURE_TIME can only be set in manual exposure mode");
    const std::string aperture = get("CAM_LENS_APERTURE");
    session.set_property("CAM_EXPOSURE_MODE", "\"MANUAL\"");
    session.set_property("CAM_LENS_APERTURE", aperture);
    exec("SCN_ALIGN_PHI", "22.5, 0");
    session.set_property("CAM_EXPOSURE_TIME", "0.05");
    EXPECT_EQ(get("CAM_EXPOSURE_TIME"), "0.05");
    // A single capture in manual mode adds one image to the earlier n.
    exec("CAM_CAPTURE", "1");
    EXPECT_EQ(get("CAM_IMG_COUNTER"), std::to_string(n + 1));
    session.set_property("CAM_EXPOSURE_MODE", "\"AUTOMATIC\"");
    exec("SCN_PARK");
}

TEST_F(InstrumentSim, RefusesUnknownAndMalformedRequestsWithErrorLines)
{
    const struct
    {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        { [&] { get("NO_SUCH_PROPERTY"); }, "Unknown property NO_SUCH_PROPERTY" },
        { [&] { exec("NO_SUCH_COMMAND"); }, "Unknown command NO_SUCH_COMMAND" },
        { [&] { get("lower_case"); }, "Syntax error" },
        { [&] { session.set_property("INST_IDENT", "\"x\""); }, "Property INST_IDENT is read-only" },
        { [&] { session.set_property("STOR_MEDIA", "USB"); }, "Invalid value for STOR_MEDIA: USB" },
        { [&] { session.set_property("ATMOS_REL_HUMID", "150"); }, "Invalid value for ATMOS_REL_HUMID: 150" },
        { [&] { exec("MEAS_SET_PROG", "\"FAST\""); }, "Unknown measurement program \"FAST\"" },
        { [&] { exec("SCN_SET_RECT_FOV", "30, 130, 0, 0, 360, 1"); }, "Invalid field of view" },
        { [&] { exec("SCN_SET_RECT_FOV", "30, 130, 1"); }, "SCN_SET_RECT_FOV needs six numbers" },
        // Steps or spans that would make the reply's figures or the scan size endless.
        { [&] { exec("SCN_SET_RECT_FOV", "30, 130, 1e-300, 0, 360, 1"); }, "Invalid field of view" },
        { [&] { exec("SCN_SET_RECT_FOV", "30, 130, 1, 0, 1e300, 1"); }, "Invalid field of view" },
        { [&] { exec("MEAS_BUSY", "yes"); }, "Invalid argument for MEAS_BUSY: yes" },
    };
    // Each refusal reaches the client as a std::runtime_error carrying the instrument's error
    // text.
    for (const auto& c : cases)
        EXPECT_EQ(error(c.call), c.text);
    // Every refusal was a whole reply: the connection is still in step.
    EXPECT_EQ(get("CAM_DETECT"), "1");
}

TEST_F(InstrumentSim, ReadsNumbersWhateverTheProcessLocale)
{
    // Programs with a window adopt the user's locale, where a decimal comma is common.
    const char* const previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    bool comma = false;
    // Tries common locales until one uses a decimal comma; the test is skipped if none is
    // installed.
    for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8" })
        if (std::setlocale(LC_NUMERIC, name) && std::localeconv()->decimal_point[0] == ',') {
            comma = true;
            break;
        }
    if (!comma) {
        std::setlocale(LC_NUMERIC, saved.c_str());
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    }
    std::string failure;
    // The exception is caught so the locale is restored before any assertion can end the test.
    try {
        exec("SCN_SET_RECT_FOV", "30, 130, 0.09875, 0, 360, 0.4");
    } catch (const std::exception& e) {
        failure = e.what();
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(failure, "");
    ASSERT_EQ(lines.size(), 19u);
    // The step is echoed with a decimal point, so both parsing and formatting ignore the process
    // locale.
    EXPECT_EQ(lines[4], "Line increment = 0.09875");
}

TEST_F(InstrumentSim, InjectedFaults)
{
    sim::Faults faults;
    // noCamera makes CAM_DETECT report 0 and camera commands refuse; fovLines cuts the window
    // reply to 5 lines; busyPolls leaves one busy poll; errorFor makes that property's write fail.
    faults.noCamera = true;
    faults.identification = "\"VZ-1000 (simulated)\"";
    faults.fovLines = 5;
    faults.busyPolls = 1;
    faults.errorFor["STOR_MEDIA"] = "Medium not present";
    faults.replyDelayMs = 5;
    instrument.setFaults(faults);
    EXPECT_EQ(get("INST_IDENT"), "\"VZ-1000 (simulated)\"");
    EXPECT_EQ(get("CAM_DETECT"), "0");
    EXPECT_EQ(error([&] { exec("CAM_IMG_CALCNUM"); }), "No camera detected");
    session.set_property("CAM_AUTOSTART", "\"OFF\""); // needs no camera
    EXPECT_EQ(error([&] { session.set_property("STOR_MEDIA", "\"INTERN\""); }), "Medium not present");
    // The injected error leaves the stored medium at its default.
    EXPECT_EQ(instrument.property("STOR_MEDIA"), "\"AUTO USB/INT\"");
    exec("SCN_SET_RECT_FOV", "30, 130, 1, 0, 360, 1");
    EXPECT_EQ(lines.size(), 5u);
    exec("MEAS_START");
    EXPECT_EQ(exec("MEAS_BUSY", "0"), "1");
    EXPECT_EQ(exec("MEAS_BUSY", "0"), "0");
    // Stopping ends the measurement at once.
    exec("MEAS_START");
    exec("MEAS_STOP");
    EXPECT_EQ(exec("MEAS_BUSY", "0"), "0");

    // Resets every fault, then drops the connection once it has answered two requests.
    faults = {};
    faults.dropAfterRequests = 2;
    instrument.setFaults(faults);
    session.open("127.0.0.1:" + std::to_string(port)); // the counter counts this connection's requests
    get("CAM_DETECT");
    get("CAM_DETECT");
    // The third request is recorded but never answered, so the session sees a transport error
    // rather than an error line.
    EXPECT_THROW(get("INST_IDENT"), boost::system::system_error);
    EXPECT_EQ(instrument.requests().back(), "INST_IDENT"); // recorded, though not answered
}

TEST_F(InstrumentSim, StopsWithAClientConnectedAndStartsAgain)
{
    // Stopping with a client connected breaks that client's next request.
    instrument.stop();
    EXPECT_ANY_THROW(get("CAM_DETECT"));
    instrument.stop(); // twice is fine
    // Starts the instrument again and opens a new session to it.
    connect();
    EXPECT_EQ(get("CAM_DETECT"), "1");
}

TEST(InstrumentSimMonitorFile, RejectsMalformedFiles)
{
    TempDir dir;
    const std::string path = dir.file("x.mon.rxp");
    const struct
    {
        std::string bytes;
        const char* why;
    } cases[] = {
        { "", "empty" },
        { "SIMRXP 1 1", "no header line end" },
        { "SIMRXP 1 1\n" + std::string(11, '\0'), "short body" },
        { "SIMRXP 1 0\n" + std::string(12, '\0'), "long body" },
        { "SIMRXP 2 0\n", "unknown version" },
        { "OTHER 1 0\n", "wrong magic" },
        { "SIMRXP 1 -1\n", "negative count" },
        { "SIMRXP 1 768614336404564651\n", "count whose byte size overflows" },
        { std::string(100, 'S') + "\n", "header too long" },
    };
    for (const auto& c : cases) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_THROW(sim::readMonitorFile(path), std::runtime_error) << c.why;
    }
    EXPECT_THROW(sim::readMonitorFile(dir.file("missing.mon.rxp")), std::runtime_error);

    // A header with a zero count and no body is a valid, empty file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "SIMRXP 1 0\n";
    EXPECT_TRUE(sim::readMonitorFile(path).empty());
}

TEST(InstrumentSimMonitorFile, DegenerateWindowsGiveSmallFiles)
{
    TempDir dir;
    const std::string path = dir.file("x.mon.rxp");
    const struct
    {
        std::array<double, 6> window;
        std::size_t points;
    } cases[] = {
        { { 30, 130, 0, 0, 360, 0 }, 90 * 180 }, // zero steps: as dense as allowed
        { { 30, 130, 1e-300, 0, 1e300, 1e-300 }, 90 * 180 }, // endless sampling is capped
        { { 130, 30, 1, 360, 0, 1 }, 1 }, // reversed spans
    };
    for (const auto& c : cases) {
        // Each case overwrites the same path before it is read back.
        sim::writeMonitorFile(path, c.window);
        EXPECT_EQ(sim::readMonitorFile(path).size(), c.points);
    }
}
