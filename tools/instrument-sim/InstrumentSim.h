// A simulated instrument control service and file share, for tests and for trying the driver
// without an instrument. It listens on 127.0.0.1, serves one client connection at a time, speaks the
// instrument's line protocol, keeps instrument state and records every request line it receives.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sim {

// Faults to inject; the defaults give a healthy VZ-400 with a camera. "Request name" is the
// property or command name of a request line (the text before "=" or "(").
struct Faults
{
    // request name -> error text returned for it (as "?" and the text); the request has no effect
    std::map<std::string, std::string> errorFor;
    // request name answered with a garbage (unparsable) line and a prompt; no effect
    std::string garbageFor;
    // the first N requests of a connection are answered; request N+1 is recorded, not answered, and
    // the connection is closed (-1: never)
    int dropAfterRequests = -1;
    int replyDelayMs = 0; // delay before every reply
    bool noCamera = false; // CAM_DETECT answers 0; camera commands answer an error line
    std::string identification; // INST_IDENT value sent verbatim; empty = "\"VZ-400 ...\""
    int fovLines = 19; // intermediate lines of the SCN_SET_RECT_FOV reply
    int busyPolls = 2; // MEAS_BUSY answers busy this many times after MEAS_START
    int camBusyPolls = 0; // CAM_BUSY likewise after CAM_START or CAM_CAPTURE
    std::string dropMidReplyFor; // request name whose reply is cut after its first line; then the
                                 // connection is closed
    // request name answered with a line that never ends: bytes without a line feed are sent until
    // the client closes the connection
    std::string endlessLineFor;
};

class InstrumentSim
{
public:
    // shareRoot: the folder that plays the instrument's file share; it and its usb/ and
    // intern/projects/ are created when missing (throws std::filesystem::filesystem_error if not).
    explicit InstrumentSim(std::string shareRoot, Faults faults = {});
    ~InstrumentSim(); // stops

    InstrumentSim(const InstrumentSim&) = delete;
    InstrumentSim& operator=(const InstrumentSim&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port) and serves on its own thread; returns the port
    // listened on (the running one when already started). Throws boost::system::system_error when
    // it cannot listen.
    unsigned short start(unsigned short port = 0);
    // Stops listening, drops the client and joins the thread; safe to call twice.
    void stop();

    // Every request line received, in order, without its line end.
    std::vector<std::string> requests() const;
    // Current value of a property set or kept, exactly as sent on the wire (text values quoted);
    // empty when unknown.
    std::string property(const std::string& name) const;
    // Replaces the faults; takes effect with the next request (the drop counter counts the requests
    // of the current connection).
    void setFaults(const Faults& f);

    // The folder that plays the file share.
    std::string shareRoot() const;
    // Called on the server thread with every request line as it arrives (e.g. to print it).
    void setRequestListener(std::function<void(const std::string&)> listener);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace sim
