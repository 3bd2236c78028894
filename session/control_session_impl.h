// The session's hidden implementation: connection, protocol state and communication log. Only the
// session's own sources and tests include this header.
#pragma once

#include "control_session.h"
#include "line_protocol.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/streambuf.hpp>
#include <string>
#include <vector>

namespace instctl {

class control_session::impl
{
public:
    impl();
    virtual ~impl();

    void open(const std::string& address);
    void close();
    void open_log(const std::string& path);
    void close_log();
    void get_property(
        const std::string& name, std::string& value, std::string* prompt, std::vector<std::string>* lines);
    void set_property(const std::string& name, const std::string& value, std::string* prompt,
        std::vector<std::string>* lines);
    void execute(const std::string& name, const std::string& arguments, std::string* result,
        std::string* prompt, std::vector<std::string>* lines);
    void cancel();

    // Protocol steps over the socket.
    void write_line(const std::string& request);
    void read_line(std::string& line, char delimiter);
    void read_prompt();
    std::string read_reply();
    void write_log(const std::string& text) { log_file.write(text); }

    // Variants that run the I/O service, so that a posted cancel request can take effect.
    void read_line_cancellable(std::string& line, char delimiter);
    void write_line_cancellable(const std::string& request);
    void handle_read(const boost::system::error_code& error, std::size_t bytes);
    void handle_write(const boost::system::error_code& error, std::size_t bytes);
    void handle_cancel();

    receive_buffer read_buffer;
    boost::asio::io_context io_service;
    boost::asio::ip::tcp::socket socket;
    std::string instrument_id;
    std::vector<std::string> reply_lines;
    std::string prompt;
    comm_log log_file;
    std::string address;
    bool cancelled = false;

private:
    line_channel<boost::asio::ip::tcp::socket> channel();
    void require_connected() const;
    void run_service();
    // Runs one read step; an oversized_reply closes the connection before it reaches the caller.
    template <class Step> auto closing_when_oversized(Step step) -> decltype(step());
};

} // namespace instctl
