// A simulated instrument control service and file share, for tests and for trying the driver
// without an instrument. It listens on 127.0.0.1, serves one client connection at a time, speaks the
// instrument's line protocol, keeps instrument state and records every request line it receives.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sim {

// Faults to inject; the defaults give a healthy VZ-400 with a camera.
struct Faults
{
    std::map<std::string, std::string> errorFor; // request name -> error text returned for it
    std::string garbageFor; // request name answered with a garbage (unparsable) line
    int dropAfterRequests = -1; // close the connection after this many requests (-1: never)
    int replyDelayMs = 0; // delay before every reply
    bool noCamera = false; // CAM_DETECT answers that no camera is present
    std::string identification; // INST_IDENT value; empty = a VZ-400 model text
    int fovLines = 19; // intermediate lines of the SCN_SET_RECT_FOV reply
    int busyPolls = 2; // MEAS_BUSY answers busy this many times after MEAS_START
    int camBusyPolls = 0; // CAM_BUSY likewise
};

class InstrumentSim
{
public:
    // shareRoot: the folder that plays the instrument's file share; usb/ and intern/projects/ are
    // created in it when missing.
    explicit InstrumentSim(std::string shareRoot, Faults faults = {});
    ~InstrumentSim(); // stops

    InstrumentSim(const InstrumentSim&) = delete;
    InstrumentSim& operator=(const InstrumentSim&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port) and serves on its own thread; returns the port.
    // Throws std::system_error-like exceptions (boost::system::system_error) when it cannot listen.
    unsigned short start(unsigned short port = 0);
    // Stops listening, drops the client and joins the thread; safe to call twice.
    void stop();

    // Every request line received, in order, without its line end.
    std::vector<std::string> requests() const;
    // Current value of a property set or kept, exactly as it would be sent (text values quoted);
    // empty when unknown.
    std::string property(const std::string& name) const;
    // Replaces the faults; takes effect with the next request (the drop counter restarts with the
    // next connection).
    void setFaults(const Faults& f);

    // The folder that plays the file share.
    std::string shareRoot() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace sim
