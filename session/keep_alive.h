// TCP keep-alive with short timings for the session's socket: an instrument that vanished (switched
// off, cable or Wi-Fi link lost) then fails a blocked read within about 30 s instead of never. An
// instrument that is alive answers the probes, so a slow reply is still waited for.
#pragma once

#include <boost/asio/ip/tcp.hpp>

namespace instctl {

// First probe after this many seconds without traffic.
constexpr int keep_alive_idle_seconds = 10;
// Then one probe every this many seconds.
constexpr int keep_alive_interval_seconds = 5;
// The peer counts as gone after this many unanswered probes.
constexpr int keep_alive_probes = 4;
// Also the limit for a sent request that the peer never acknowledges, where keep-alive does not
// probe: about the same time.
constexpr int unacknowledged_limit_ms
    = 1000 * (keep_alive_idle_seconds + keep_alive_interval_seconds * keep_alive_probes);

// Turns keep-alive on for a connected socket with the timings above, where the platform lets a
// program choose them (elsewhere with the system's own timings). Throws boost::system::system_error
// when an option cannot be set.
void enable_keep_alive(boost::asio::ip::tcp::socket& socket);

} // namespace instctl
