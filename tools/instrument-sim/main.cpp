// instrument-sim: runs the simulated instrument until interrupted (Ctrl+C).
#include "InstrumentSim.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

namespace {

const char* const kUsage
    = "usage: instrument-sim [--port N] [--share FOLDER] [fault options]\n"
      "  --port N              TCP port on 127.0.0.1 (default 20002; 0 picks a free one)\n"
      "  --share FOLDER        folder playing the instrument's file share (default ./share)\n"
      "  --quiet               do not print the requests\n"
      "fault options:\n"
      "  --error NAME=TEXT     answer requests of NAME with the error TEXT (repeatable)\n"
      "  --garbage NAME        answer requests of NAME with an unparsable line\n"
      "  --drop-after N        close the connection instead of answering request N+1\n"
      "  --drop-mid-reply NAME cut the reply of NAME after its first line and close\n"
      "  --endless-line NAME   answer requests of NAME with a line that never ends\n"
      "  --delay MS            wait MS milliseconds before every reply\n"
      "  --no-camera           no camera is present\n"
      "  --ident TEXT          INST_IDENT value, sent verbatim (e.g. '\"VZ-1000\"')\n"
      "  --fov-lines N         intermediate lines of the SCN_SET_RECT_FOV reply (19)\n"
      "  --busy-polls N        MEAS_BUSY answers busy N times after MEAS_START (2)\n"
      "  --cam-busy-polls N    CAM_BUSY answers busy N times after CAM_START (0)\n";

// The whole text must be a base-10 number, so "12x" fails at 'x'. Leading white space is accepted
// by strtol. Both bounds are inclusive.
bool toInt(const std::string& text, long lo, long hi, long& out)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

} // namespace

// Exits with 0 after --help or a normal stop, 2 on a bad option or value, and 1 when the simulator
// cannot be created or cannot listen.
int main(int argc, char** argv)
{
    long port = 20002;
    std::string share = "share";
    bool quiet = false;
    sim::Faults faults;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        // Takes the next argument as the option's value and advances i past it, so the value is
        // never parsed as an option. Exits with 2 when no argument is left.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::cerr << "instrument-sim: " << opt << " needs a value\n" << kUsage;
                std::exit(2);
            }
            out = argv[++i];
        };
        // Exits with 2, naming the option and its range, when the value is not a whole number
        // within lo..hi.
        auto number = [&](long lo, long hi) {
            std::string text;
            value(text);
            long v = 0;
            if (!toInt(text, lo, hi, v)) {
                std::cerr << "instrument-sim: " << opt << " needs a whole number from " << lo << " to " << hi
                          << ", not \"" << text << "\"\n";
                std::exit(2);
            }
            return v;
        };
        std::string text;
        if (opt == "--help" || opt == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (opt == "--port") {
            // A port of 0 lets start pick a free one. The port printed below is the one start
            // returns.
            port = number(0, 65535);
        } else if (opt == "--share") {
            value(share);
        } else if (opt == "--quiet") {
            quiet = true;
        } else if (opt == "--error") {
            value(text);
            const auto eq = text.find('=');
            // Splits at the first '=', so TEXT may itself contain '='. An empty NAME is rejected
            // and an empty TEXT is allowed. A later --error for the same NAME replaces the earlier
            // one.
            if (eq == std::string::npos || eq == 0) {
                std::cerr << "instrument-sim: --error needs NAME=TEXT, not \"" << text << "\"\n";
                return 2;
            }
            faults.errorFor[text.substr(0, eq)] = text.substr(eq + 1);
        } else if (opt == "--garbage") {
            value(faults.garbageFor);
        } else if (opt == "--drop-after") {
            faults.dropAfterRequests = static_cast<int>(number(0, 1000000));
        } else if (opt == "--drop-mid-reply") {
            value(faults.dropMidReplyFor);
        } else if (opt == "--endless-line") {
            value(faults.endlessLineFor);
        } else if (opt == "--delay") {
            faults.replyDelayMs = static_cast<int>(number(0, 600000));
        } else if (opt == "--no-camera") {
            faults.noCamera = true;
        } else if (opt == "--ident") {
            value(faults.identification);
        } else if (opt == "--fov-lines") {
            faults.fovLines = static_cast<int>(number(0, 1000));
        } else if (opt == "--busy-polls") {
            faults.busyPolls = static_cast<int>(number(0, 1000000));
        } else if (opt == "--cam-busy-polls") {
            faults.camBusyPolls = static_cast<int>(number(0, 1000000));
        } else {
            std::cerr << "instrument-sim: unknown option \"" << opt << "\"\n" << kUsage;
            return 2;
        }
    }

    try {
        // Creating the simulator makes the share folders. Its errors and those of start end in the
        // catch below.
        sim::InstrumentSim instrument(share, faults);
        if (!quiet)
            instrument.setRequestListener(
                [](const std::string& line) { std::cout << "> " << line << std::endl; });
        const unsigned short listening = instrument.start(static_cast<unsigned short>(port));
        std::cout << "instrument-sim listening on 127.0.0.1:" << listening << ", share " << share
                  << " (Ctrl+C stops)" << std::endl;
        // This io_context exists only to wait for a signal. With its single wait pending, run
        // blocks until SIGINT or SIGTERM arrives and then returns, so stop follows.
        boost::asio::io_context io;
        boost::asio::signal_set signals(io, SIGINT, SIGTERM);
        signals.async_wait([](const boost::system::error_code&, int) {});
        io.run();
        instrument.stop();
        std::cout << "instrument-sim stopped" << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "instrument-sim: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
