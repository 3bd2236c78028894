// The session against the simulated instrument over loopback.
#include "control_session.h"

#include "InstrumentSim.h"
#include "control_session_impl.h"
#include "temp_dir.h"

#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

#ifdef __linux__
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace instctl {
// Reaches the hidden implementation for the cancellable operations, which no public call uses.
struct control_session_access
{
    // Returns the session's implementation by reference, so it is only usable while that session
    // lives.
    static control_session::impl& impl(control_session& s) { return *s.pimpl; }
};
} // namespace instctl

using instctl::control_session;

namespace {

// The identification line the simulator greets with; opened() expects it logged twice, as received
// and as the instrument named.
const char* const kIdentLine = "VZ-400 control service (simulated)";

// Runs f and returns the message of an Exception it throws; other exception types propagate. A
// normal return gives "(no exception)", which matches no expected message, so the comparison
// fails.
template <class Exception> std::string failure(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.what();
    }
    return "(no exception)";
}

// A peer on loopback that greets like the instrument, answers the first request with the given
// bytes and then waits until the client closes the connection: replies the simulated instrument
// does not send.
class RawPeer
{
public:
    // The acceptor binds to loopback port 0 so the system picks a free port. Members are built in
    // declaration order (io, acceptor, port, server), so the port is known and the acceptor is
    // listening before the serving thread starts.
    RawPeer(std::string greeting, std::string reply)
        : acceptor(io, { boost::asio::ip::address_v4::loopback(), 0 })
        , port(acceptor.local_endpoint().port())
        , server([this, greeting = std::move(greeting), reply = std::move(reply)] { serve(greeting, reply); })
    {
    }
    // join waits for serve, which ends only when a read on the connection fails, normally when the
    // client closes it; a session still open at this point keeps the destructor waiting.
    ~RawPeer() { server.join(); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    std::string address() const { return "127.0.0.1:" + std::to_string(port); }

private:
    // One error_code is shared by every step and each call overwrites it, so a failed step does
    // not stop the later ones. The request is read up to its carriage return, which ends every
    // line the session sends.
    void serve(const std::string& greeting, const std::string& reply)
    {
        boost::asio::ip::tcp::socket socket(io);
        acceptor.accept(socket);
        boost::system::error_code error;
        boost::asio::write(socket, boost::asio::buffer(greeting), error);
        boost::asio::streambuf request;
        boost::asio::read_until(socket, request, '\r', error);
        boost::asio::write(socket, boost::asio::buffer(reply), error);
        char byte = 0;
        // Reads single bytes and throws them away until the read fails, which keeps the connection
        // open until the client closes it.
        while (!error)
            socket.read_some(boost::asio::buffer(&byte, 1), error);
    }

    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor;
    unsigned short port;
    std::thread server;
};

// Members are destroyed in reverse order, so the session goes first, then the simulator, then the
// folder that holds the simulator's share files.
class SessionOverSim : public ::testing::Test
{
protected:
    void SetUp() override { port = instrument.start(); }

    std::string address() const { return "tcp://127.0.0.1:" + std::to_string(port); }
    std::string logPath() const { return dir.file("comm.log"); }
    std::string logText() { return readFile(logPath()); }
    // Log text of a successful open: the connection, the received greeting, the named instrument,
    // and the prompt, which is logged without its closing '>'.
    std::string opened() const
    {
        return "i Connected to " + address() + "\n< " + kIdentLine + "\ni Instrument: " + kIdentLine
            + "\n< VZ-400\n";
    }

    TempDir dir;
    sim::InstrumentSim instrument { dir.file("share") };
    unsigned short port = 0;
    control_session session;
};

} // namespace

TEST_F(SessionOverSim, AddressFormsReachTheSameInstrument)
{
    const std::string p = std::to_string(port);
    const struct
    {
        std::string given, stored;
    } cases[] = {
        { "tcp://127.0.0.1:" + p, "tcp://127.0.0.1:" + p },
        { "//127.0.0.1:" + p, "tcp://127.0.0.1:" + p },
        { "127.0.0.1:" + p, "tcp://127.0.0.1:" + p },
        { "tcp:127.0.0.1:" + p, "tcp://127.0.0.1:" + p },
        // localhost may resolve to ::1 first, where nothing listens: the next endpoint is tried.
        { "localhost:" + p, "tcp://localhost:" + p },
    };
    for (const auto& c : cases) {
        session.open_log(logPath());
        session.open(c.given);
        session.close_log();
        // Only the first log line is compared: the connection line with the address in its stored
        // form.
        EXPECT_EQ(logText().substr(0, logText().find('\n')), "i Connected to " + c.stored) << c.given;
    }
}

// Needs the fixed port; if it is taken, start throws and the test is skipped instead of failing.
TEST(SessionOpen, DefaultPortIs20002)
{
    TempDir dir;
    sim::InstrumentSim instrument(dir.file("share"));
    try {
        instrument.start(20002);
    } catch (const boost::system::system_error&) {
        GTEST_SKIP() << "port 20002 is in use on this machine";
    }
    // None of these forms gives a port, so each one must connect to 20002.
    for (const std::string address : { "tcp://127.0.0.1", "//127.0.0.1", "127.0.0.1" }) {
        control_session session;
        session.open_log(dir.file("log.txt"));
        session.open(address);
        session.close_log();
        const std::string log = readFile(dir.file("log.txt"));
        EXPECT_EQ(log.substr(0, log.find('\n')), "i Connected to tcp://127.0.0.1:20002") << address;
    }
}

TEST_F(SessionOverSim, OpenFailuresAreSystemErrorsAndLogNothing)
{
    session.open_log(logPath());
    // Upper-case TCP is no prefix: the address splits at its first colon, leaving no port.
    const std::string upper = "TCP://127.0.0.1:" + std::to_string(port);
    // The reported port is everything after "TCP:", which is the address from its fifth character
    // on.
    EXPECT_EQ(failure<std::runtime_error>([&] { session.open(upper); }),
        "Invalid port \"" + upper.substr(4) + "\" in \"" + upper
            + "\": the port must be a number from 1 to 65535");
    // Names under .invalid never resolve, so the failure comes from name resolution.
    EXPECT_THROW(session.open("no-such-host.invalid:1234"), boost::system::system_error);

    // Starting and stopping a second simulator yields a port on which nothing is listening, so
    // connecting there is refused.
    sim::InstrumentSim gone(dir.file("share2"));
    const unsigned short freePort = gone.start();
    gone.stop();
    try {
        session.open("127.0.0.1:" + std::to_string(freePort));
        FAIL() << "connected to a closed port";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code(), boost::asio::error::connection_refused);
    }
    // No failed open writes any line to the log.
    EXPECT_EQ(logText(), "");
    // The failed attempt leaves its socket open but unconnected: requests fail at writing, and
    // close() still closes it.
    std::string value;
    EXPECT_EQ(failure<std::runtime_error>([&] { session.get_property("INST_IDENT", value); }),
        "Cannot write to socket");
    session.close();
    EXPECT_EQ(logText(), "i Get property INST_IDENT\n! Cannot write to socket\ni Connection closed\n");
    // None of the attempts reached the simulator.
    EXPECT_TRUE(instrument.requests().empty());
}

TEST_F(SessionOverSim, PortsOutsideTheirRangeAreRefusedBeforeConnecting)
{
    session.open_log(logPath());
    // 99999 would reach port 34463 through the resolver; the others are no ports at all.
    for (const std::string port :
        { "99999", "65536", "0", "", "-1", "+80", "8o", "http", "0x50", "1234567" }) {
        // Every port text fails the check before any socket is created, including empty, signed,
        // hexadecimal and out-of-range numbers.
        const std::string address = "127.0.0.1:" + port;
        EXPECT_EQ(failure<std::runtime_error>([&] { session.open(address); }),
            "Invalid port \"" + port + "\" in \"" + address
                + "\": the port must be a number from 1 to 65535");
    }
    // No socket was ever opened.
    std::string value;
    EXPECT_EQ(
        failure<std::runtime_error>([&] { session.get_property("INST_IDENT", value); }), "Not connected");
    // The refused request writes nothing to the log, unlike the earlier failure at writing, which
    // logged the request first.
    EXPECT_EQ(logText(), "");
}

#ifdef __linux__
TEST_F(SessionOverSim, ConnectionProbesAVanishedInstrumentWithinHalfAMinute)
{
    session.open(address());
    // The native handle is reached through the hidden implementation, because the options are read
    // with getsockopt, which is available only on Linux.
    const int fd = instctl::control_session_access::impl(session).socket.native_handle();
    const auto option = [fd](int level, int name) {
        // The value starts at -1 so that a failed getsockopt cannot pass as a match; its return
        // value is checked as well.
        int value = -1;
        socklen_t size = sizeof value;
        EXPECT_EQ(getsockopt(fd, level, name, &value, &size), 0) << name;
        return value;
    };
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    // Probing starts after 10 s idle and sends 4 probes 5 s apart, so a silent peer is declared
    // gone after 10 + 4 × 5 = 30 s, the half minute of the test name.
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 10);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 5);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 4);
    // A request the vanished instrument never acknowledged gives up just as soon.
    EXPECT_EQ(option(IPPROTO_TCP, TCP_USER_TIMEOUT), 30000);
}
#endif

TEST_F(SessionOverSim, EndlessLineFailsTheRequestWithBoundedMemory)
{
    sim::Faults faults;
    // The simulator answers INST_IDENT with a line that never ends.
    faults.endlessLineFor = "INST_IDENT";
    instrument.setFaults(faults);
    session.open_log(logPath());
    auto& impl = instctl::control_session_access::impl(session);
    // Expected message for a line that grows past its bound.
    const std::string tooLong = "Line from the instrument longer than 1048576 bytes";

    session.open(address());
    std::string value;
    EXPECT_EQ(failure<std::runtime_error>([&] { session.get_property("INST_IDENT", value); }), tooLong);
    // The receive buffer never grew past the line bound while the line was read.
    EXPECT_LE(impl.read_buffer.size(), instctl::max_line_bytes);
    // The rest of the line is never read: the session has closed the connection.
    EXPECT_FALSE(impl.socket.is_open());

    // The cancellable read keeps the same bound.
    session.open(address());
    // The raw write is not cancellable and logs only the "> " line, without an "i " request line.
    impl.write_line("INST_IDENT");
    std::string line;
    EXPECT_EQ(failure<std::runtime_error>([&] { impl.read_line_cancellable(line, '\n'); }), tooLong);
    EXPECT_LE(impl.read_buffer.size(), instctl::max_line_bytes);
    EXPECT_FALSE(impl.socket.is_open());

    // A new connection starts clean.
    instrument.setFaults({});
    session.open(address());
    session.get_property("CAM_DETECT", value);
    EXPECT_EQ(value, "1");
    session.close_log();
    // Neither endless line adds a "< " entry, because no complete line was received. Each
    // oversized failure logs "!" and then the close, and each reopen logs a full opened() block.
    EXPECT_EQ(logText(),
        opened() + "i Get property INST_IDENT\n> INST_IDENT\n! " + tooLong + "\ni Connection closed\n"
            + opened() + "> INST_IDENT\n! " + tooLong + "\ni Connection closed\n" + opened()
            + "i Get property CAM_DETECT\n> CAM_DETECT\n< *CAM_DETECT=1\n< VZ-400\n");
}

// A line or reply over its bound closes the connection, so that its unread rest is never taken for
// the answer to a later request; that request fails at once, sending and reading nothing.
TEST(SessionOverBound, ClosesTheConnectionAndRefusesLaterRequests)
{
    // Identification line followed by a prompt; the session logs that prompt as "P".
    const std::string greeting = "Raw peer\r\nP>";
    // Three times the line bound with no line end, so only the bound can end the read.
    const std::string endless(3 * instctl::max_line_bytes, 'x');
    std::string manyLines;
    // Runs from 0 to max_reply_lines inclusive, which gives one intermediate line more than a
    // reply may have.
    for (std::size_t i = 0; i <= instctl::max_reply_lines; ++i)
        manyLines += "\\\r\n";
    // A backslash, max_line_bytes - 3 bytes and CR LF make exactly max_line_bytes, so each line
    // fits its own bound. Lines are added until the total passes max_reply_bytes, so only the byte
    // total of the reply trips.
    const std::string bigLine = "\\" + std::string(instctl::max_line_bytes - 3, 'b') + "\r\n";
    std::string bigReply;
    while (bigReply.size() <= instctl::max_reply_bytes)
        bigReply += bigLine;
    const std::string lineTooLong = "Line from the instrument longer than 1048576 bytes";
    // Final line and prompt, which would complete the reply if no bound had tripped first.
    const std::string end = "*A=1\r\nP>";

    const struct
    {
        const char* name;
        std::string greeting, reply, error;
    } cases[] = {
        { "identification line", endless, "", lineTooLong },
        { "reply line", greeting, endless, lineTooLong },
        { "reply lines", greeting, manyLines + end, "Reply from the instrument longer than 100000 lines" },
        { "reply bytes", greeting, bigReply + end, "Reply from the instrument longer than 16777216 bytes" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RawPeer peer(c.greeting, c.reply);
        // Declared after the peer, so it is destroyed first; its close lets serve end before the
        // peer's destructor joins the thread.
        control_session session; // closed before the peer is joined
        session.open_log(dir.file("log.txt"));
        std::string expectedLog = "i Connected to tcp://" + peer.address() + "\n";
        std::string value;
        // The greeting decides where the bound trips: with the ordinary greeting, open succeeds
        // and get_property fails; with the endless greeting, open itself fails while reading the
        // identification line.
        if (c.greeting == greeting) {
            session.open(peer.address());
            EXPECT_EQ(failure<std::runtime_error>([&] { session.get_property("A", value); }), c.error);
            expectedLog += "< Raw peer\ni Instrument: Raw peer\n< P\ni Get property A\n> A\n";
        } else {
            EXPECT_EQ(failure<std::runtime_error>([&] { session.open(peer.address()); }), c.error);
        }
        EXPECT_FALSE(instctl::control_session_access::impl(session).socket.is_open());
        EXPECT_EQ(failure<std::runtime_error>([&] { session.get_property("A", value); }), "Not connected");
        session.close_log();
        const std::string log = readFile(dir.file("log.txt"));
        // Matches the beginning of the log and then its tail from the last "! ", so the many
        // intermediate lines in between are not compared.
        EXPECT_EQ(log.substr(0, expectedLog.size()), expectedLog);
        EXPECT_EQ(log.substr(log.rfind("! ")), "! " + c.error + "\ni Connection closed\n");
    }
}

TEST_F(SessionOverSim, ExchangesLeaveTheLogLinesInOrder)
{
    session.open_log(logPath());
    session.open(address());
    std::string value, prompt;
    // Starts non-empty to show that get_property clears the lines when the reply has none.
    std::vector<std::string> lines { "stale" };
    session.get_property("INST_IDENT", value, &prompt, &lines);
    EXPECT_EQ(value, "\"VZ-400 (simulated), S/N 9990001\"");
    EXPECT_EQ(prompt, "VZ-400>");
    EXPECT_TRUE(lines.empty());

    // A '?' reply becomes a runtime_error carrying the text after '?'. Its prompt is still read,
    // which keeps the next request in step.
    EXPECT_EQ(failure<std::runtime_error>([&] { session.set_property("ATMOS_TEMP", "abc"); }),
        "Invalid value for ATMOS_TEMP: abc");
    session.set_property("ATMOS_TEMP", "-5");
    EXPECT_EQ(instrument.property("ATMOS_TEMP"), "-5");

    std::string result = "stale";
    // Empty arguments are sent as "MEAS_STOP()". The reply "*MEAS_STOP" has no '=', so result is
    // set to empty, replacing the preset "stale".
    session.execute("MEAS_STOP", "", &result, &prompt, &lines);
    EXPECT_EQ(result, "");
    session.close();
    session.close(); // closed already: nothing more in the log

    EXPECT_EQ(logText(),
        opened()
            + "i Get property INST_IDENT\n> INST_IDENT\n< *INST_IDENT=\"VZ-400 (simulated), S/N 9990001\"\n"
              "< VZ-400\n"
              "i Set property ATMOS_TEMP=abc\n> ATMOS_TEMP=abc\n< ?Invalid value for ATMOS_TEMP: abc\n< "
              "VZ-400\n"
              "i Set property ATMOS_TEMP=-5\n> ATMOS_TEMP=-5\n< *ATMOS_TEMP=-5\n< VZ-400\n"
              "i Execute MEAS_STOP()\n> MEAS_STOP()\n< *MEAS_STOP\n< VZ-400\n"
              "i Connection closed\n");
    // The simulator records every request it received, including the one it refused.
    EXPECT_EQ(instrument.requests(),
        (std::vector<std::string> { "INST_IDENT", "ATMOS_TEMP=abc", "ATMOS_TEMP=-5", "MEAS_STOP()" }));
}

TEST_F(SessionOverSim, ExecuteReturnsIntermediateLinesOfThisReplyOnly)
{
    session.open(address());
    std::string result, prompt;
    std::vector<std::string> lines;
    session.execute("SCN_SET_RECT_FOV", "30, 130, 0.09875, 0, 360, 0.4", &result, &prompt, &lines);
    // With at least 19 lines, index 18 exists; the indices below follow the order in which the
    // simulator reports the scan settings.
    ASSERT_GE(lines.size(), 19u);
    EXPECT_EQ(lines[2], "Line start = 30");
    EXPECT_EQ(lines[4], "Line increment = 0.09875");
    EXPECT_EQ(lines[5], "Frame start = 0");
    EXPECT_EQ(lines[6], "Frame stop = 360");
    EXPECT_EQ(lines[7], "Frame increment = 0.4");
    // rfind with a start position of 0 can only match at the beginning, so a result of 0 means the
    // line starts with that text.
    EXPECT_EQ(lines[18].rfind("Estimated duration = ", 0), 0u);

    session.execute("MEAS_BUSY", "1", &result, &prompt, &lines);
    EXPECT_EQ(result, "0");
    // The lines from the earlier scan reply were replaced, not kept.
    EXPECT_TRUE(lines.empty());

    // Without a result the reply is still read, so the next exchange gets its own reply.
    session.execute("SCN_PARK", "");
    std::string value;
    session.get_property("CAM_DETECT", value);
    EXPECT_EQ(value, "1");
    EXPECT_EQ(instrument.requests().back(), "CAM_DETECT");
    // Requests in order: SCN_SET_RECT_FOV, MEAS_BUSY(1), SCN_PARK(), CAM_DETECT.
    EXPECT_EQ(instrument.requests()[2], "SCN_PARK()");
}

TEST_F(SessionOverSim, RequestsOnAClosedSessionAreRefusedBeforeAnythingIsSent)
{
    session.open_log(logPath());
    std::string value;
    // One call of each kind; execute is given a result pointer so it would read a reply.
    const std::function<void()> calls[] = {
        [&] { session.get_property("INST_IDENT", value); },
        [&] { session.set_property("ATMOS_TEMP", "1"); },
        [&] { session.execute("MEAS_START", "", &value); },
    };
    for (const auto& call : calls)
        EXPECT_EQ(failure<std::runtime_error>(call), "Not connected");
    session.open(address());
    session.close();
    for (const auto& call : calls)
        EXPECT_EQ(failure<std::runtime_error>(call), "Not connected");
    // The refusals log nothing, not even their "i " request lines; only the open and the close
    // appear.
    EXPECT_EQ(logText(), opened() + "i Connection closed\n");
    EXPECT_TRUE(instrument.requests().empty());
}

TEST_F(SessionOverSim, ErrorAndGarbageLinesFromTheInstrument)
{
    sim::Faults faults;
    faults.errorFor["MEAS_START"] = "Scanner not ready";
    faults.garbageFor = "CAM_DETECT";
    instrument.setFaults(faults);
    session.open(address());
    // The prompt starts as "stale" so that the later check shows it was replaced.
    std::string value, prompt = "stale";
    std::vector<std::string> lines;
    EXPECT_EQ(
        failure<std::runtime_error>([&] { session.execute("MEAS_START", "", &value, &prompt, &lines); }),
        "Scanner not ready");
    // The error reply was read completely: the session stays in step.
    session.get_property("INST_IDENT", value, &prompt);
    EXPECT_EQ(prompt, "VZ-400>");
    // A line that starts with no known status byte is reported as "Unknown identifier".
    EXPECT_EQ(failure<std::runtime_error>([&] { session.get_property("CAM_DETECT", value); }),
        "Unknown identifier");

    // A new connection starts clean, whatever the old one left unread.
    instrument.setFaults({});
    // A fresh connection discards whatever the garbage reply left unread on the old one.
    session.open(address());
    session.get_property("CAM_DETECT", value);
    EXPECT_EQ(value, "1");
}

TEST_F(SessionOverSim, DroppedConnectionsReachTheCallerAsSystemErrors)
{
    sim::Faults faults;
    faults.dropMidReplyFor = "SCN_SET_RECT_FOV";
    instrument.setFaults(faults);
    session.open_log(logPath());
    session.open(address());
    std::string result, prompt;
    std::vector<std::string> lines;
    // A connection lost in the middle of the reply reaches the caller as a system_error, not as a
    // runtime_error message.
    EXPECT_THROW(session.execute("SCN_SET_RECT_FOV", "30, 130, 1, 0, 360, 1", &result, &prompt, &lines),
        boost::system::system_error);
    // The session stays open until the caller closes it; later requests fail as well.
    std::string value;
    // Only the failure itself is checked here, not its kind.
    EXPECT_ANY_THROW(session.get_property("INST_IDENT", value));
    session.close();

    faults = {};
    // The simulator answers one request and then drops the connection. The second request is still
    // written and logged, and reading its reply ends with eof.
    faults.dropAfterRequests = 1;
    instrument.setFaults(faults);
    session.open(address());
    session.get_property("INST_IDENT", value);
    try {
        session.get_property("CAM_DETECT", value);
        FAIL() << "reply from a closed connection";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code(), boost::asio::error::eof);
    }
    session.close_log();
    const std::string log = logText();
    // The intermediate line that arrived before the drop was logged with its backslash.
    EXPECT_NE(log.find("< \\Rectangular scan pattern\n"), std::string::npos);
    EXPECT_NE(log.find("> CAM_DETECT\n"), std::string::npos);
}

TEST_F(SessionOverSim, ReopeningAConnectedSessionReplacesTheConnectionSilently)
{
    session.open_log(logPath());
    session.open(address());
    session.open(address());
    std::string value;
    session.get_property("CAM_DETECT", value);
    EXPECT_EQ(value, "1");
    // The second open closes the first connection without logging a close, and the session keeps
    // working on the new one.
    EXPECT_EQ(logText(),
        opened() + opened() + "i Get property CAM_DETECT\n> CAM_DETECT\n< *CAM_DETECT=1\n< VZ-400\n");
}

TEST_F(SessionOverSim, LogFollowsOpenLogAndCloseLog)
{
    // Points the log at a folder that does not exist; opening fails without an error.
    session.open_log(dir.file("no-folder/comm.log"));
    session.open(address());
    std::string value;
    session.get_property("CAM_DETECT", value); // no log open: works the same
    EXPECT_EQ(value, "1");
    session.open_log(logPath());
    session.get_property("CAM_DETECT", value);
    session.close_log();
    session.get_property("CAM_DETECT", value);
    // Only the exchange made while the log was open is in the file.
    EXPECT_EQ(logText(), "i Get property CAM_DETECT\n> CAM_DETECT\n< *CAM_DETECT=1\n< VZ-400\n");
    // A failed open_log does not create the missing folder.
    EXPECT_FALSE(std::filesystem::exists(dir.file("no-folder")));
}

TEST_F(SessionOverSim, CancelTakesEffectInTheNextCancellableOperation)
{
    session.open_log(logPath());
    session.open(address());
    auto& impl = instctl::control_session_access::impl(session);

    impl.write_line("INST_IDENT");
    // With no cancellable operation running, the request waits in the cancelled flag.
    session.cancel(); // no cancellable operation runs: queued
    std::string line;
    EXPECT_THROW(impl.read_line_cancellable(line, '\n'), instctl::operation_cancelled);
    // Throwing the cancellation clears the flag, so the next cancellable call runs normally.
    EXPECT_FALSE(impl.cancelled);
    // The line that arrived stays buffered for the next read.
    impl.read_line(line, '\n');
    EXPECT_EQ(line, "*INST_IDENT=\"VZ-400 (simulated), S/N 9990001\"");
    // Takes the prompt of that reply so the next exchange starts in step.
    impl.read_prompt();

    // Without a cancel request the cancellable pair makes an ordinary exchange.
    impl.write_line_cancellable("CAM_DETECT");
    impl.read_line_cancellable(line, '\n');
    EXPECT_EQ(line, "*CAM_DETECT=1");
    // With '>' as delimiter the prompt arrives without its '>'.
    impl.read_line_cancellable(line, '>');
    EXPECT_EQ(line, "VZ-400");

    session.cancel();
    try {
        // A pending cancel lets the write finish and then throws afterward.
        impl.write_line_cancellable("MEAS_BUSY(0)");
        FAIL() << "cancel request ignored";
    } catch (const instctl::operation_cancelled& e) {
        EXPECT_STREQ(e.what(), "Operation cancelled");
    }
    EXPECT_FALSE(impl.cancelled);
    std::string value = impl.read_reply(); // the write itself went through
    EXPECT_EQ(value, "0");
    session.close_log();
    // The impl calls bypass the public ones, so the log has no "i " request lines.
    EXPECT_EQ(logText(),
        opened()
            + "> INST_IDENT\n< *INST_IDENT=\"VZ-400 (simulated), S/N 9990001\"\n< VZ-400\n"
              "> CAM_DETECT\n< *CAM_DETECT=1\n< VZ-400\n"
              "> MEAS_BUSY(0)\n< *MEAS_BUSY=0\n< VZ-400\n");
}

TEST_F(SessionOverSim, CancellableReadOfALostConnectionFails)
{
    sim::Faults faults;
    // The simulator drops the connection on the first request without answering it.
    faults.dropAfterRequests = 0;
    instrument.setFaults(faults);
    session.open_log(logPath());
    session.open(address());
    auto& impl = instctl::control_session_access::impl(session);
    impl.write_line("INST_IDENT");
    std::string line;
    // The cancellable read reports the lost connection as a runtime_error with a fixed message,
    // not as a system_error.
    EXPECT_EQ(failure<std::runtime_error>([&] { impl.read_line_cancellable(line, '\n'); }),
        "Cannot read from socket");
    session.close_log();
    // No "i Connection closed" follows, so this failure does not close the session.
    EXPECT_EQ(logText(), opened() + "> INST_IDENT\n! Cannot read from socket\n");
}
