#include "keep_alive.h"

#include <boost/asio/socket_base.hpp>
#include <cstddef>

#ifndef _WIN32
#include <netinet/in.h>
#include <netinet/tcp.h>
#endif

namespace instctl {

namespace {

    // An integer option at the TCP level, in the form Boost.Asio's set_option takes.
    template <int Name> class tcp_option
    {
    public:
        explicit tcp_option(int value)
            : value(value)
        {
        }
        template <class Protocol> int level(const Protocol&) const { return IPPROTO_TCP; }
        template <class Protocol> int name(const Protocol&) const { return Name; }
        template <class Protocol> const int* data(const Protocol&) const { return &value; }
        template <class Protocol> std::size_t size(const Protocol&) const { return sizeof(value); }

    private:
        int value;
    };

} // namespace

void enable_keep_alive(boost::asio::ip::tcp::socket& socket)
{
    socket.set_option(boost::asio::socket_base::keep_alive(true));
    // Linux and recent Windows 10 take the timings per socket. Where these options
    // are missing (macOS names them differently) the system's defaults apply, which can mean hours.
#if defined(TCP_KEEPIDLE) && defined(TCP_KEEPINTVL) && defined(TCP_KEEPCNT)
    socket.set_option(tcp_option<TCP_KEEPIDLE>(keep_alive_idle_seconds));
    socket.set_option(tcp_option<TCP_KEEPINTVL>(keep_alive_interval_seconds));
    socket.set_option(tcp_option<TCP_KEEPCNT>(keep_alive_probes));
#endif
    // Linux only: without it a request sent just after the peer vanished is retransmitted for about
    // 15 minutes before the read fails, as keep-alive probes only an idle connection.
#ifdef TCP_USER_TIMEOUT
    socket.set_option(tcp_option<TCP_USER_TIMEOUT>(unacknowledged_limit_ms));
#endif
}

} // namespace instctl
