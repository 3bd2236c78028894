/*
 * Simulates a scanner's line-based control service over TCP on the loopback address, with its
 * storage share kept as folders under a root directory. A background thread runs one Asio loop
 * that accepts a single client at a time; each Connection reads request lines, hands them one by
 * one to Impl::answer, and writes the reply before reading the next. answer logs the line, applies
 * any configured Faults, and otherwise dispatches to property reads, property writes or commands,
 * all under the shared mutex. The public methods read that same state (log, properties) from other
 * threads, or change faults and the listener, under the same mutex.
 */
#include "InstrumentSim.h"

#include "MonitorFile.h"

#include <algorithm>
#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using boost::asio::ip::tcp;

namespace sim {

namespace {

    const char* const kIdentLine = "VZ-400 control service (simulated)";
    const char* const kPrompt = "VZ-400>";
    const char* const kDefaultIdent = "\"VZ-400 (simulated), S/N 9990001\"";
    const char* const kGarbage = "%% ~garbage~ %%";
    // A client that never ends its line must not make the service grow without bound.
    const std::size_t kMaxRequestBytes = 64 * 1024;

    // Numbers as the instrument prints them: at most six significant digits, no trailing zeros.
    std::string number(double v)
    {
        // Default stream precision is six significant digits in general format, so 0.0987500
        // prints as 0.09875 and 900.0 as 900.
        std::ostringstream out;
        out << v;
        return out.str();
    }

    std::optional<double> parseNumber(const std::string& text)
    {
        // Only spaces are trimmed; tabs or other whitespace stay in place and make the parse fail.
        std::size_t b = text.find_first_not_of(' ');
        std::size_t e = text.find_last_not_of(' ');
        if (b == std::string::npos)
            return std::nullopt;
        // Not strtod: inside a Qt program the C locale follows the user's, and a decimal comma
        // there would refuse every "0.4" the driver sends.
        const char* first = text.data() + b;
        const char* last = text.data() + e + 1;
        // from_chars does not accept a leading '+', so it is skipped: " +0.4 " parses as 0.4. A
        // lone "+" or "+-1" keeps it and is refused.
        if (*first == '+' && last - first > 1 && first[1] != '-')
            ++first;
        double v = 0;
        const auto [end, ec] = std::from_chars(first, last, v);
        // from_chars accepts "inf" and "nan", so non-finite results are refused here as well.
        if (ec != std::errc() || end != last || !std::isfinite(v))
            return std::nullopt;
        return v;
    }

    // Always yields at least one part: "" gives one empty part, and "1,,2" gives three with an
    // empty middle, which parseNumber later refuses.
    std::vector<std::string> splitCommas(const std::string& text)
    {
        std::vector<std::string> parts;
        std::string cur;
        for (char c : text) {
            if (c == ',') {
                parts.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        parts.push_back(cur);
        return parts;
    }

    bool isQuoted(const std::string& v)
    {
        return v.size() >= 2 && v.front() == '"' && v.back() == '"';
    }

    std::string unquote(const std::string& v)
    {
        return isQuoted(v) ? v.substr(1, v.size() - 2) : v;
    }

    bool validName(const std::string& name)
    {
        if (name.empty())
            return false;
        return std::all_of(name.begin(), name.end(),
            [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
    }

    // Project names become folder names on the share: nothing that could leave it or confuse a listing.
    bool validProjectName(const std::string& name)
    {
        if (name.empty() || name.size() > 100 || name == "." || name == "..")
            return false;
        for (unsigned char c : name)
            if (c < 32 || c == 127 || c == '/' || c == '\\' || c == ':' || c == '"' || c == '*' || c == '?'
                || c == '<' || c == '>' || c == '|')
                return false;
        return true;
    }

    struct Request
    {
        // A request is a command when a '(' comes before any '=' and the line ends in ')', a set
        // when it has an '=', and a get otherwise.
        enum Kind { Get, Set, Exec } kind = Get;
        std::string name;
        std::string argument; // value of a set, arguments of a command
    };

    Request parseRequest(const std::string& line)
    {
        Request r;
        const auto paren = line.find('(');
        const auto eq = line.find('=');
        // line is never empty here because nextLine drops empty lines. "CAM_START()" is a command
        // with an empty argument; "A=B(1)" is a set because '=' comes first; "X(1" is a get named
        // "X(1", which validName then refuses.
        if (paren != std::string::npos && (eq == std::string::npos || paren < eq) && line.back() == ')') {
            r.kind = Request::Exec;
            r.name = line.substr(0, paren);
            r.argument = line.substr(paren + 1, line.size() - paren - 2);
        } else if (eq != std::string::npos) {
            r.kind = Request::Set;
            r.name = line.substr(0, eq);
            r.argument = line.substr(eq + 1);
        } else {
            r.name = line;
        }
        return r;
    }

    // What the service does with one request.
    struct Outcome
    {
        std::string reply; // bytes to send (lines and prompt)
        // Used by the dropAfterRequests fault.
        bool closeNow = false; // close without sending anything
        // Close once the reply has been written; used by the dropMidReplyFor fault.
        bool closeAfter = false;
        bool endless = false; // send a line that never ends instead of a reply
    };

} // namespace

struct InstrumentSim::Impl
{
    class Connection;

    Impl(std::string root, Faults f)
        : root(std::move(root))
        , faults(std::move(f))
    {
        // create_directories throws on failure, so construction fails if the share root cannot be
        // prepared.
        fs::create_directories(fs::path(this->root) / "usb");
        fs::create_directories(fs::path(this->root) / "intern" / "projects");
        props["ATMOS_TEMP"] = "15";
        props["ATMOS_PRESSURE_SL"] = "1013";
        props["ATMOS_REL_HUMID"] = "50";
        props["STOR_MEDIA"] = "\"AUTO USB/INT\"";
        props["CAM_AUTOSTART"] = "\"AUTO\"";
        props["CAM_OVERLAP"] = "0.2";
        props["CAM_EXPOSURE_MODE"] = "\"AUTOMATIC\"";
        // autoExposure is declared after props, but in-class initialisers run before the
        // constructor body, so it is already set here.
        props["CAM_EXPOSURE_TIME"] = autoExposure;
        props["CAM_LENS_APERTURE"] = "\"F/5.6\"";
        props["CAM_IMG_COUNTER"] = "0";
        props["MEAS_PROG"] = "\"HIGH SPEED\"";
    }

    // ---- instrument state (guarded by mutex) ----
    std::string root;
    mutable std::mutex mutex;
    Faults faults;
    std::vector<std::string> log;
    std::map<std::string, std::string> props;
    std::function<void(const std::string&)> listener;
    const std::string autoExposure = "0.01";
    // Number of MEAS_BUSY polls that will still report busy; set from faults.busyPolls when a
    // measurement starts.
    int busyLeft = 0;
    // The same countdown for CAM_BUSY, set by CAM_START and CAM_CAPTURE.
    int camBusyLeft = 0;
    bool capturing = false;
    // Image count that automatic capture climbs towards while capturing is set.
    int imageTarget = 0;
    // Line start, stop and increment, then frame start, stop and increment, in the order fovReply
    // prints them.
    std::array<double, 6> fov { { 30, 130, 0.09875, 0, 360, 0.4 } };
    fs::path projectDir; // current project folder; empty when none is loaded
    std::string projectText; // the project's path as the instrument reports it, without quotes

    // ---- network (used on the server thread only, except start/stop) ----
    boost::asio::io_context io;
    std::unique_ptr<tcp::acceptor> acceptor;
    // Only one Connection at a time; cleared in connectionEnded before the next accept.
    std::shared_ptr<Connection> client;
    std::thread thread;
    bool stopping = false;
    unsigned short port = 0;

    void doAccept();
    void connectionEnded();

    Outcome answer(const std::string& line, int index);
    std::string dispatch(const Request& r); // the reply lines without the prompt
    std::string getProperty(const Request& r);
    std::string setProperty(const Request& r);
    std::string execute(const Request& r);
    std::string fovReply();
    int imagesNeeded() const;
    std::string createProject(const std::string& name);
    std::string loadProject(const std::string& name);
    std::string createScanPosition();
    std::string startMeasurement();
};

namespace {

    std::string ok(const std::string& name, const std::string& value)
    {
        return "*" + name + "=" + value + "\r\n";
    }

    std::string okPlain(const std::string& name)
    {
        return "*" + name + "\r\n";
    }

    std::string error(const std::string& text)
    {
        return "?" + text + "\r\n";
    }

} // namespace

// One client connection: reads request lines (ended by CR or LF), answers them one at a time.
class InstrumentSim::Impl::Connection : public std::enable_shared_from_this<Connection>
{
public:
    Connection(Impl& owner, tcp::socket socket)
        : owner(owner)
        , socket(std::move(socket))
        , timer(owner.io)
    {
    }

    // The greeting ends in the prompt with no line break; send then starts reading the first
    // request.
    void start() { send(std::string(kIdentLine) + "\r\n" + kPrompt, false); }

    void close()
    {
        boost::system::error_code ignored;
        // Cancelling the timer aborts a pending delayed reply; its handler sees an error and sends
        // nothing.
        timer.cancel();
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    }

private:
    void readMore()
    {
        if (owner.stopping)
            return;
        // Requests already buffered are served before more bytes are read, so pipelined lines are
        // answered one after another, each after the previous reply has been written.
        if (auto line = nextLine()) {
            handle(*line);
            return;
        }
        if (pending.size() > kMaxRequestBytes) {
            end();
            return;
        }
        auto self = shared_from_this();
        socket.async_read_some(
            boost::asio::buffer(chunk), [self](const boost::system::error_code& ec, std::size_t n) {
                if (ec) {
                    self->end();
                    return;
                }
                // chunk is reused for every read; the bytes are copied into pending before the
                // next read is issued.
                self->pending.append(self->chunk.data(), n);
                self->readMore();
            });
    }

    std::optional<std::string> nextLine()
    {
        for (;;) {
            const auto pos = pending.find_first_of("\r\n");
            if (pos == std::string::npos)
                return std::nullopt;
            std::string line = pending.substr(0, pos);
            // CR and LF each end a line, so "GET\r\n" yields "GET" and then an empty line, which
            // the loop skips.
            pending.erase(0, pos + 1);
            // A CR LF pair from a terminal leaves an empty line behind: not a request.
            if (!line.empty())
                return line;
        }
    }

    void handle(const std::string& line)
    {
        // requestCount counts every non-empty line, including ones whose answer is a fault, and
        // starts at zero.
        const Outcome outcome = owner.answer(line, requestCount++);
        if (outcome.closeNow) {
            end();
            return;
        }
        if (outcome.endless) {
            sendEndless();
            return;
        }
        int delay = 0;
        {
            // Faults can be replaced from another thread through setFaults, so the delay is read
            // under the mutex for each request.
            std::lock_guard<std::mutex> lock(owner.mutex);
            delay = owner.faults.replyDelayMs;
        }
        if (delay <= 0) {
            send(outcome.reply, outcome.closeAfter);
            return;
        }
        auto self = shared_from_this();
        timer.expires_after(std::chrono::milliseconds(delay));
        // The outcome is captured by value because the timer fires after handle has returned; self
        // keeps the connection alive until then.
        timer.async_wait([self, outcome](const boost::system::error_code& ec) {
            if (ec || self->owner.stopping)
                return;
            self->send(outcome.reply, outcome.closeAfter);
        });
    }

    void send(std::string bytes, bool closeAfter)
    {
        auto self = shared_from_this();
        // The buffer must outlive the asynchronous write, so it is held in a shared pointer that
        // the completion handler captures.
        auto data = std::make_shared<std::string>(std::move(bytes));
        boost::asio::async_write(socket, boost::asio::buffer(*data),
            [self, data, closeAfter](const boost::system::error_code& ec, std::size_t) {
                // After a successful write the next request is read, which keeps each client to
                // one outstanding request.
                if (ec || closeAfter) {
                    self->end();
                    return;
                }
                self->readMore();
            });
    }

    // One block after the other, for as long as the client takes them.
    void sendEndless()
    {
        if (owner.stopping)
            return;
        auto self = shared_from_this();
        // The filler never contains a line break, so the client sees one line that never ends;
        // incoming bytes are no longer read while this runs.
        boost::asio::async_write(
            socket, boost::asio::buffer(filler), [self](const boost::system::error_code& ec, std::size_t) {
                if (ec) {
                    self->end();
                    return;
                }
                self->sendEndless();
            });
    }

    void end()
    {
        // Read, write and timer handlers can all reach end; the flag makes sure connectionEnded
        // runs only once per connection.
        if (ended)
            return;
        ended = true;
        close();
        owner.connectionEnded();
    }

    Impl& owner;
    tcp::socket socket;
    boost::asio::steady_timer timer;
    std::array<char, 4096> chunk {};
    std::string pending;
    const std::string filler = std::string(64 * 1024, 'x');
    int requestCount = 0;
    bool ended = false;
};

void InstrumentSim::Impl::doAccept()
{
    if (stopping || !acceptor)
        return;
    // Handlers run on the server thread, which is the only thread that touches client and acceptor
    // while the loop runs.
    acceptor->async_accept([this](const boost::system::error_code& ec, tcp::socket socket) {
        if (stopping)
            return;
        // A failed accept is retried rather than ending the service, unless stopping was set
        // meanwhile.
        if (ec) {
            doAccept();
            return;
        }
        client = std::make_shared<Connection>(*this, std::move(socket));
        client->start();
    });
}

// One client at a time: the next is accepted only when this one is gone.
void InstrumentSim::Impl::connectionEnded()
{
    // Posting defers the reset and the next accept until the current handler has returned;
    // doAccept does nothing once stopping is set.
    boost::asio::post(io, [this] {
        client.reset();
        doAccept();
    });
}

Outcome InstrumentSim::Impl::answer(const std::string& line, int index)
{
    std::function<void(const std::string&)> notify;
    Outcome out;
    {
        // The request is logged before any fault is applied, so requests() also lists lines that
        // were dropped or answered with garbage.
        std::lock_guard<std::mutex> lock(mutex);
        log.push_back(line);
        // The listener is copied under the lock and called after it is released, so a listener may
        // call requests() or property() without deadlocking on the non-recursive mutex.
        notify = listener;
        const Request r = parseRequest(line);
        // Faults are checked in a fixed order: drop, forced error, endless line, garbage, then a
        // normal answer. With dropAfterRequests = 2, indices 0 and 1 are answered and the third
        // request closes the connection; a negative value turns this off.
        if (faults.dropAfterRequests >= 0 && index >= faults.dropAfterRequests) {
            out.closeNow = true;
        } else if (faults.errorFor.count(r.name)) {
            out.reply = error(faults.errorFor.at(r.name)) + kPrompt;
        } else if (!faults.endlessLineFor.empty() && faults.endlessLineFor == r.name) {
            out.endless = true;
        } else if (!faults.garbageFor.empty() && faults.garbageFor == r.name) {
            out.reply = std::string(kGarbage) + "\r\n" + kPrompt;
        } else {
            std::string lines;
            try {
                lines = dispatch(r);
            } catch (const std::exception& e) {
                // The share folder can fail under us (full disk, permissions): a clear error line.
                lines = error(std::string("Storage error: ") + e.what());
            }
            if (!faults.dropMidReplyFor.empty() && faults.dropMidReplyFor == r.name) {
                // Keeps the reply up to and including its first line break and omits the prompt.
                // When the reply has no line break, npos + 1 wraps to zero and nothing is sent
                // before the close.
                out.reply = lines.substr(0, lines.find('\n') + 1);
                out.closeAfter = true;
            } else {
                out.reply = lines + kPrompt;
            }
        }
    }
    if (notify)
        notify(line);
    return out;
}

std::string InstrumentSim::Impl::dispatch(const Request& r)
{
    // Names may hold only capital letters, digits and underscores, so lowercase or malformed
    // requests end up here.
    if (!validName(r.name))
        return error("Syntax error");
    switch (r.kind) {
    case Request::Get:
        return getProperty(r);
    case Request::Set:
        return setProperty(r);
    case Request::Exec:
        return execute(r);
    }
    return error("Syntax error");
}

std::string InstrumentSim::Impl::getProperty(const Request& r)
{
    const std::string& n = r.name;
    if (n == "INST_IDENT")
        return ok(n, faults.identification.empty() ? kDefaultIdent : faults.identification);
    if (n == "CAM_DETECT")
        return ok(n, faults.noCamera ? "0" : "1");
    // In automatic mode the fixed automatic value is reported even when a manual value was stored
    // earlier; that stored value shows again once the mode is manual.
    if (n == "CAM_EXPOSURE_TIME" && props["CAM_EXPOSURE_MODE"] == "\"AUTOMATIC\"")
        return ok(n, autoExposure);
    if (n == "CAM_IMG_COUNTER" && capturing) {
        // Normal capture runs on its own: every poll finds one more image, up to the number needed.
        int count = std::atoi(props[n].c_str());
        // With a target of 3, successive polls report 1, 2, 3, 3.
        if (count < imageTarget)
            props[n] = std::to_string(++count);
    }
    // MEAS_PROG is kept in props for fovReply, but reading it is refused like an unknown property.
    if (n == "MEAS_PROG")
        return error("Unknown property " + n);
    const auto it = props.find(n);
    if (it == props.end())
        return error("Unknown property " + n);
    return ok(n, it->second);
}

std::string InstrumentSim::Impl::setProperty(const Request& r)
{
    const std::string& n = r.name;
    const std::string& v = r.argument;
    auto numeric = [&](double lo, double hi) -> std::string {
        const auto x = parseNumber(v);
        if (!x || *x < lo || *x > hi)
            return error("Invalid value for " + n + ": " + v);
        // The text is stored as sent, not as parsed, so "+0.4" is echoed back as "+0.4".
        props[n] = v;
        return ok(n, v);
    };
    auto choice = [&](std::initializer_list<const char*> allowed) -> std::string {
        // Choices must match exactly, including their double quotes.
        for (const char* a : allowed)
            if (v == a) {
                props[n] = v;
                return ok(n, v);
            }
        return error("Invalid value for " + n + ": " + v);
    };
    // Read before any change, so switching to manual and setting the exposure need two separate
    // requests.
    const bool manual = props["CAM_EXPOSURE_MODE"] == "\"MANUAL\"";
    if (n == "ATMOS_TEMP")
        return numeric(-100, 100);
    if (n == "ATMOS_PRESSURE_SL")
        return numeric(0, 2000);
    if (n == "ATMOS_REL_HUMID")
        return numeric(0, 100);
    if (n == "STOR_MEDIA")
        return choice({ "\"AUTO USB/INT\"", "\"INTERN\"", "\"NONE\"" });
    if (n == "CAM_AUTOSTART")
        return choice({ "\"OFF\"", "\"AUTO\"" });
    if (n == "CAM_EXPOSURE_MODE")
        return choice({ "\"AUTOMATIC\"", "\"MANUAL\"" });
    if (n == "CAM_OVERLAP")
        return numeric(0, 0.9);
    if (n == "CAM_EXPOSURE_TIME") {
        if (!manual)
            return error("CAM_EXPOSURE_TIME can only be set in manual exposure mode");
        return numeric(0.00001, 60);
    }
    if (n == "CAM_LENS_APERTURE") {
        if (!manual)
            return error("CAM_LENS_APERTURE can only be set in manual exposure mode");
        if (v.empty())
            return error("Invalid value for " + n + ": " + v);
        props[n] = v;
        return ok(n, v);
    }
    if (n == "INST_IDENT" || n == "CAM_DETECT" || n == "CAM_IMG_COUNTER")
        return error("Property " + n + " is read-only");
    // Setting MEAS_PROG as a property also lands here; it can only be changed with MEAS_SET_PROG.
    return error("Unknown property " + n);
}

std::string InstrumentSim::Impl::execute(const Request& r)
{
    const std::string& n = r.name;
    const std::string& a = r.argument;
    auto busyQuery = [&](int& left) -> std::string {
        // The argument must be 0 or 1 but has no other effect. Each busy poll uses up one count:
        // with busyPolls = 2 the replies are 1, 1, 0.
        if (a != "0" && a != "1")
            return error("Invalid argument for " + n + ": " + a);
        const bool busy = left > 0;
        if (busy)
            --left;
        return ok(n, busy ? "1" : "0");
    };
    auto needCamera = [&]() -> std::optional<std::string> {
        if (faults.noCamera)
            return error("No camera detected");
        return std::nullopt;
    };

    if (n == "MEAS_BUSY")
        return busyQuery(busyLeft);
    if (n == "CAM_BUSY")
        return busyQuery(camBusyLeft);
    if (n == "MEAS_SET_PROG") {
        if (a != "\"HIGH SPEED\"" && a != "\"LONG RANGE\"")
            return error("Unknown measurement program " + a);
        props["MEAS_PROG"] = a;
        return okPlain(n);
    }
    if (n == "SCN_SET_RECT_FOV") {
        const auto parts = splitCommas(a);
        std::array<double, 6> v {};
        if (parts.size() != 6)
            return error("SCN_SET_RECT_FOV needs six numbers");
        for (std::size_t i = 0; i < 6; ++i) {
            const auto x = parseNumber(parts[i]);
            if (!x)
                return error("SCN_SET_RECT_FOV needs six numbers");
            v[i] = *x;
        }
        // Bounded angles and steps keep every figure of the reply (duration included) finite.
        const bool anglesOk = std::all_of(v.begin(), v.end(), [](double x) { return std::fabs(x) <= 720; });
        // Both increments must be positive and each stop must lie above its start. With all values
        // bounded by 720 and steps of at least 0.0001, the largest count is 14.4 million per axis,
        // so every figure stays finite. fov is replaced only when every check passes.
        if (!anglesOk || v[2] < 0.0001 || v[5] < 0.0001 || v[1] <= v[0] || v[4] <= v[3])
            return error("Invalid field of view");
        fov = v;
        return fovReply();
    }
    if (n == "STOR_PROJECT_CREATE")
        return createProject(unquote(a));
    if (n == "STOR_PROJECT_LOAD")
        return loadProject(unquote(a));
    if (n == "STOR_SCANPOS_CREATE")
        return createScanPosition();
    if (n == "INCL_ACQUIRE")
        return ok(n, "0.25,-1.5");
    if (n == "MEAS_START") {
        // A new measurement is refused until MEAS_BUSY polls have counted busyLeft down to zero or
        // MEAS_STOP has cleared it.
        if (busyLeft > 0)
            return error("Measurement already running");
        return startMeasurement();
    }
    if (n == "MEAS_STOP") {
        busyLeft = 0;
        return okPlain(n);
    }
    if (n == "SCN_PARK")
        return okPlain(n);
    if (n == "SCN_ALIGN_PHI") {
        const auto parts = splitCommas(a);
        if (parts.size() != 2 || !parseNumber(parts[0]) || !parseNumber(parts[1]))
            return error("SCN_ALIGN_PHI needs two numbers");
        return okPlain(n);
    }
    if (n == "CAM_IMG_CALCNUM") {
        if (auto e = needCamera())
            return *e;
        return ok(n, std::to_string(imagesNeeded()));
    }
    if (n == "CAM_START") {
        if (auto e = needCamera())
            return *e;
        // Resets the counter to 0 and fixes the target for the current field of view; the counter
        // then climbs as CAM_IMG_COUNTER is polled.
        capturing = true;
        imageTarget = imagesNeeded();
        props["CAM_IMG_COUNTER"] = "0";
        camBusyLeft = faults.camBusyPolls;
        return okPlain(n);
    }
    if (n == "CAM_CAPTURE") {
        if (auto e = needCamera())
            return *e;
        // Each manual capture adds one image, whether or not automatic capture is running.
        props["CAM_IMG_COUNTER"] = std::to_string(std::atoi(props["CAM_IMG_COUNTER"].c_str()) + 1);
        camBusyLeft = faults.camBusyPolls;
        return okPlain(n);
    }
    if (n == "CAM_STOP") {
        capturing = false;
        camBusyLeft = 0;
        return okPlain(n);
    }
    return error("Unknown command " + n);
}

// The instrument echoes the window it will scan, then figures about the scan; the driver reads
// lines 2 to 7 (the window) and 18 (duration in seconds) as "label = value".
std::string InstrumentSim::Impl::fovReply()
{
    // For the default line window of 30 to 130 in steps of 0.09875, this is ceil(1012.66) = 1013.
    const double lines = std::ceil((fov[1] - fov[0]) / fov[2]);
    const double frames = std::ceil((fov[4] - fov[3]) / fov[5]);
    const double points = lines * frames;
    const bool longRange = props["MEAS_PROG"] == "\"LONG RANGE\"";
    const double rate = longRange ? 42000 : 122000;
    // Rounded to tenths, with a fixed 2 s added: 122000 points in the high-speed program give 1 +
    // 2 = 3.0 s.
    const double seconds = std::round((points / rate + 2.0) * 10) / 10;
    std::vector<std::string> text = {
        "Rectangular scan pattern",
        "Measurement program = " + unquote(props["MEAS_PROG"]),
        "Line start = " + number(fov[0]),
        "Line stop = " + number(fov[1]),
        "Line increment = " + number(fov[2]),
        "Frame start = " + number(fov[3]),
        "Frame stop = " + number(fov[4]),
        "Frame increment = " + number(fov[5]),
        "Measurements per line = " + number(lines),
        "Lines = " + number(frames),
        "Total measurements = " + number(points),
        "Pulse repetition rate = " + std::string(longRange ? "100" : "300"),
        "Effective measurement rate = " + number(rate),
        "Line scan speed = " + number(rate / lines),
        "Frame scan speed = " + number(fov[5] * rate / lines),
        "Minimum range = 1.5",
        "Maximum range = " + std::string(longRange ? "600" : "350"),
        "Laser class = 1",
        "Estimated duration = " + number(seconds),
    };
    // The reply has 19 lines (indices 0 to 18). A larger fovLines adds filler lines numbered from
    // 19, and a smaller one cuts the list short.
    for (int i = 19; i < faults.fovLines; ++i)
        text.push_back("Reserved " + std::to_string(i) + " = 0");
    std::string out;
    const int count = std::max(0, std::min<int>(faults.fovLines, static_cast<int>(text.size())));
    for (int i = 0; i < count; ++i)
        out += "\\" + text[static_cast<std::size_t>(i)] + "\r\n";
    return out + okPlain("SCN_SET_RECT_FOV");
}

int InstrumentSim::Impl::imagesNeeded() const
{
    // The camera covers about 50 degrees across; neighbouring images overlap by CAM_OVERLAP.
    const auto it = props.find("CAM_OVERLAP");
    // A stored overlap that cannot be parsed falls back to 0.2; set requests limit it to 0 through
    // 0.9, so the step is at least 5 degrees.
    const double overlap = it != props.end() ? parseNumber(it->second).value_or(0.2) : 0.2;
    const double step = 50.0 * (1.0 - overlap);
    // With overlap 0.2 the step is 40 degrees, and a 360-degree frame needs 9 images. The small
    // epsilon stops a quotient that lands just above a whole number from adding one more image,
    // and at least one image is always reported.
    return std::max(1, static_cast<int>(std::ceil((fov[4] - fov[3]) / step - 1e-9)));
}

std::string InstrumentSim::Impl::createProject(const std::string& name)
{
    if (!validProjectName(name))
        return error("Invalid project name");
    // Only "AUTO USB/INT" stores on the USB folder; any other medium setting stores on the
    // internal one.
    const bool usb = props["STOR_MEDIA"] == "\"AUTO USB/INT\"";
    const fs::path dir = usb ? fs::path(root) / "usb" / (name + ".riproject")
                             : fs::path(root) / "intern" / "projects" / (name + ".riproject");
    // Creating a project that exists opens it, so that repeated scans into one project work.
    fs::create_directories(dir / "SCANS");
    projectDir = dir;
    projectText = usb ? "USB/" + name + ".riproject" : "INTERN/projects/" + name + ".riproject";
    return ok("STOR_PROJECT_CREATE", "\"" + projectText + "\"");
}

std::string InstrumentSim::Impl::loadProject(const std::string& name)
{
    if (!validProjectName(name))
        return error("Invalid project name");
    const fs::path usbDir = fs::path(root) / "usb" / (name + ".riproject");
    const fs::path internDir = fs::path(root) / "intern" / "projects" / (name + ".riproject");
    // When both media hold the project, the USB copy is the one loaded.
    if (fs::is_directory(usbDir)) {
        projectDir = usbDir;
        projectText = "USB/" + name + ".riproject";
    } else if (fs::is_directory(internDir)) {
        projectDir = internDir;
        projectText = "INTERN/projects/" + name + ".riproject";
    } else {
        return error("Project " + name + " not found");
    }
    return ok("STOR_PROJECT_LOAD", "\"" + projectText + "\"");
}

std::string InstrumentSim::Impl::createScanPosition()
{
    if (projectDir.empty())
        return error("No project loaded");
    fs::create_directories(projectDir / "SCANS");
    int number = 1;
    char name[32];
    for (;; ++number) {
        // Picks the first free number: with ScanPos001 and ScanPos002 present, ScanPos003 is
        // created. %03d simply widens past 999.
        std::snprintf(name, sizeof name, "ScanPos%03d", number);
        if (!fs::exists(projectDir / "SCANS" / name))
            break;
    }
    fs::create_directories(projectDir / "SCANS" / name);
    return ok("STOR_SCANPOS_CREATE", "\"" + projectText + "/SCANS/" + name + "/\"");
}

std::string InstrumentSim::Impl::startMeasurement()
{
    // Monitor names end in a 13-character time stamp YYMMDD_hhmmss; a repeat within one second
    // moves on to the next free second so that no monitor file is overwritten.
    std::time_t now = std::time(nullptr);
    std::string name;
    for (int i = 0; i < 100000; ++i) {
        const std::time_t t = now + i;
        std::tm tm {};
#ifdef _WIN32
        gmtime_s(&tm, &t);
#else
        // Time stamps are in UTC, so names do not depend on the host's time zone.
        gmtime_r(&t, &tm);
#endif
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%y%m%d_%H%M%S", &tm);
        name = std::string("SCAN_") + stamp;
        if (!fs::exists(fs::path(root) / (name + ".mon.rxp")))
            break;
    }
    // The monitor file goes to the share root, not the project folder, and records the current
    // field of view.
    writeMonitorFile((fs::path(root) / (name + ".mon.rxp")).string(), fov);
    busyLeft = faults.busyPolls;
    return ok("MEAS_START", "\"" + name + "\"");
}

// ---- public interface ----

InstrumentSim::InstrumentSim(std::string shareRoot, Faults faults)
    : d(new Impl(std::move(shareRoot), std::move(faults)))
{
}

InstrumentSim::~InstrumentSim()
{
    stop();
}

unsigned short InstrumentSim::start(unsigned short port)
{
    // Calling start again while it is running binds nothing new and returns the port already in
    // use.
    if (d->thread.joinable())
        return d->port;
    auto acceptor = std::make_unique<tcp::acceptor>(d->io);
    // Listens on loopback only; port 0 lets the system choose, and the chosen port is read back
    // from the bound endpoint.
    const tcp::endpoint endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), port);
    acceptor->open(endpoint.protocol());
    acceptor->set_option(tcp::acceptor::reuse_address(true));
    // Asio's throwing overloads are used here, so a port in use makes start throw before any
    // thread is created.
    acceptor->bind(endpoint);
    acceptor->listen();
    d->port = acceptor->local_endpoint().port();
    d->acceptor = std::move(acceptor);
    d->stopping = false;
    // A loop that has run out of work stays stopped until restarted, so this lets start work again
    // after stop.
    d->io.restart();
    d->doAccept();
    d->thread = std::thread([this] {
        try {
            d->io.run();
        } catch (const std::exception& e) {
            // An exception from a handler ends the loop and the thread; it is only reported on the
            // error stream.
            std::cerr << "instrument-sim: " << e.what() << std::endl;
        }
    });
    return d->port;
}

void InstrumentSim::stop()
{
    if (!d->thread.joinable())
        return;
    // The acceptor and client are closed on the server thread, where all other network work
    // happens, instead of from the calling thread.
    boost::asio::post(d->io, [this] {
        d->stopping = true;
        boost::system::error_code ignored;
        if (d->acceptor)
            d->acceptor->close(ignored);
        if (d->client)
            d->client->close();
    });
    // Nothing re-arms once stopping is set, so the run ends when the aborted operations are done.
    d->thread.join();
    // Safe to clear only after the join, once no handler can touch these members.
    d->client.reset();
    d->acceptor.reset();
}

std::vector<std::string> InstrumentSim::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Returns a copy, so callers can iterate it while the service keeps logging.
    return d->log;
}

std::string InstrumentSim::property(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const auto it = d->props.find(name);
    // An unknown property and a property whose value is empty both give an empty string.
    return it == d->props.end() ? std::string() : it->second;
}

void InstrumentSim::setFaults(const Faults& f)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // The new faults apply from the next request on; a delayed reply already waiting keeps the
    // delay it was scheduled with.
    d->faults = f;
}

std::string InstrumentSim::shareRoot() const
{
    // root is set only in the constructor, so it is read without the lock.
    return d->root;
}

void InstrumentSim::setRequestListener(std::function<void(const std::string&)> listener)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // The listener runs on the server thread after each request has changed the state but before
    // the reply is written.
    d->listener = std::move(listener);
}

} // namespace sim
