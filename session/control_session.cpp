/*
 * Implements the session as a public shell that forwards every call to impl, which owns the
 * socket, receive buffer, prompt, reply lines and log. impl::open parses the address, connects,
 * and reads the identification line and the first prompt. Each request then writes one line
 * through a line_channel built over impl's members and reads a whole reply. Read steps pass
 * through closing_when_oversized, which closes the connection on an oversized reply. The
 * cancellable variants run the io_context, so a handler posted by cancel can set the flag they
 * check afterwards.
 */
#include "control_session.h"

#include "control_session_impl.h"
#include "keep_alive.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <stdexcept>

namespace instctl {

namespace {

    // A port is a number from 1 to 65535: the resolver would cut a larger one to 16 bits and connect
    // to some other port, or look a name up as a service.
    bool is_port_number(const std::string& text)
    {
        // The length check keeps std::stol in range, so only digit strings of up to five
        // characters reach it: "070000" is refused by its length, and "70000" by the range test
        // below.
        if (text.empty() || text.size() > 5)
            return false;
        for (const char c : text) {
            if (c < '0' || c > '9')
                return false;
        }
        const long value = std::stol(text);
        return value >= 1 && value <= 65535;
    }

} // namespace

operation_cancelled::~operation_cancelled() = default;

const char* operation_cancelled::what() const noexcept
{
    return "Operation cancelled";
}

// ---- public shell ----

control_session::control_session()
    : pimpl(new impl)
{
}

control_session::~control_session()
{
    delete pimpl;
}

void control_session::open(const std::string& address)
{
    pimpl->open(address);
}

void control_session::close()
{
    pimpl->close();
}

void control_session::open_log(const std::string& path)
{
    pimpl->open_log(path);
}

void control_session::close_log()
{
    pimpl->close_log();
}

void control_session::get_property(
    const std::string& name, std::string& value, std::string* prompt, std::vector<std::string>* lines)
{
    pimpl->get_property(name, value, prompt, lines);
}

void control_session::set_property(
    const std::string& name, const std::string& value, std::string* prompt, std::vector<std::string>* lines)
{
    pimpl->set_property(name, value, prompt, lines);
}

void control_session::execute(const std::string& name, const std::string& arguments, std::string* result,
    std::string* prompt, std::vector<std::string>* lines)
{
    pimpl->execute(name, arguments, result, prompt, lines);
}

void control_session::cancel()
{
    pimpl->cancel();
}

// ---- implementation ----

control_session::impl::impl()
    : socket(io_service)
{
}

control_session::impl::~impl()
{
    // The log is closed before the socket, so no "i Connection closed" line is written here.
    // Socket errors are ignored because an exception leaving a destructor would end the program.
    log_file.close();
    boost::system::error_code ignored;
    socket.close(ignored);
    io_service.stop();
}

line_channel<boost::asio::ip::tcp::socket> control_session::impl::channel()
{
    // A channel only holds references, so a new one per call is cheap, and the buffer, prompt and
    // reply lines it updates persist in impl across exchanges.
    return line_channel<boost::asio::ip::tcp::socket>(socket, read_buffer, reply_lines, prompt, log_file);
}

void control_session::impl::open(const std::string& address_text)
{
    std::string rest = address_text;
    if (rest.compare(0, 4, "tcp:") == 0)
        rest.erase(0, 4);
    if (rest.compare(0, 2, "//") == 0)
        rest.erase(0, 2);
    std::string host = rest;
    std::string port = "20002";
    const auto colon = rest.find(':');
    if (colon != std::string::npos) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    if (!is_port_number(port))
        throw std::runtime_error("Invalid port \"" + port + "\" in \"" + address_text
            + "\": the port must be a number from 1 to 65535");

    boost::asio::ip::tcp::resolver resolver(io_service);
    const auto endpoints = resolver.resolve(host, port); // throws system_error

    // Starting from host_not_found makes an empty endpoint list fail with that error. A failed
    // connect leaves error set, so the loop goes on to the next endpoint.
    boost::system::error_code error = boost::asio::error::host_not_found;
    for (auto it = endpoints.begin(); error && it != endpoints.end(); ++it) {
        // Closing before each attempt drops an earlier connection without a log line, and also
        // drops a socket left by the previous failed attempt.
        socket.close(); // throws system_error
        socket.connect(it->endpoint(), error);
    }
    if (error)
        throw boost::system::system_error(error);
    enable_keep_alive(socket);

    // Bytes left over from an earlier connection never belong to this one.
    read_buffer.consume(read_buffer.size());

    address = "tcp://" + host + ":" + port;
    write_log("i Connected to " + address);
    read_line(instrument_id, '\n');
    write_log("i Instrument: " + instrument_id);
    read_prompt();
}

void control_session::impl::close()
{
    if (!socket.is_open())
        return;
    socket.close(); // throws system_error
    address.clear();
    instrument_id.clear();
    prompt.clear();
    write_log("i Connection closed");
}

void control_session::impl::open_log(const std::string& path)
{
    log_file.open(path);
}

void control_session::impl::close_log()
{
    log_file.close();
}

void control_session::impl::require_connected() const
{
    if (!socket.is_open())
        throw std::runtime_error("Not connected");
}

void control_session::impl::get_property(
    const std::string& name, std::string& value, std::string* prompt_out, std::vector<std::string>* lines)
{
    require_connected();
    write_log("i Get property " + name);
    write_line(name);
    // An error line makes read_reply throw, so lines and prompt are copied out only on success.
    // reply_lines is cleared at the start of every reply, so the copy holds only this reply's
    // lines.
    value = read_reply();
    if (lines)
        *lines = reply_lines;
    if (prompt_out)
        *prompt_out = prompt;
}

void control_session::impl::set_property(const std::string& name, const std::string& value,
    std::string* prompt_out, std::vector<std::string>* lines)
{
    require_connected();
    // Example: name "Gain" and value "5" give the request line "Gain=5"; a text value arrives
    // already quoted.
    const std::string request = name + "=" + value;
    write_log("i Set property " + request);
    write_line(request);
    read_reply();
    if (lines)
        *lines = reply_lines;
    if (prompt_out)
        *prompt_out = prompt;
}

void control_session::impl::execute(const std::string& name, const std::string& arguments,
    std::string* result, std::string* prompt_out, std::vector<std::string>* lines)
{
    require_connected();
    const std::string request = name + "(" + arguments + ")";
    write_log("i Execute " + request);
    write_line(request);
    // Read the reply even when the caller wants no value: left unread it would be taken for the
    // reply of the next request.
    std::string value = read_reply();
    if (result)
        *result = value;
    if (prompt_out)
        *prompt_out = prompt;
    if (lines)
        *lines = reply_lines;
}

void control_session::impl::cancel()
{
    // The flag is only set when handle_cancel runs inside run_service, during a cancellable read
    // or write. The blocking protocol steps never run io_service.
    boost::asio::post(io_service, [this] { handle_cancel(); });
}

void control_session::impl::write_line(const std::string& request)
{
    channel().write_line(request);
}

template <class Step> auto control_session::impl::closing_when_oversized(Step step) -> decltype(step())
{
    try {
        return step();
    } catch (const oversized_reply&) {
        // The rest of that line or reply is still to come, and a later read would take it for its
        // own answer: closed, the session refuses every later request at once ("Not connected").
        try {
            close();
        } catch (const boost::system::system_error&) {
            // The socket counts as closed all the same; the oversized reply is the error to report.
        }
        // Rethrowing after close keeps the oversized text as the caller's error; the log shows the
        // "! " line followed by "i Connection closed".
        throw;
    }
}

void control_session::impl::read_line(std::string& line, char delimiter)
{
    closing_when_oversized([&] { channel().read_line(line, delimiter); });
}

void control_session::impl::read_prompt()
{
    closing_when_oversized([&] { channel().read_prompt(); });
}

std::string control_session::impl::read_reply()
{
    return closing_when_oversized([&] { return channel().read_reply(); });
}

void control_session::impl::run_service()
{
    // run leaves the context stopped once it runs out of work, and without restart the next run
    // would return at once with no handler run. An exception thrown by a handler passes out of
    // run, and so out of this method.
    io_service.restart();
    boost::system::error_code error;
    io_service.run(error);
    if (error)
        throw boost::system::system_error(error);
}

void control_session::impl::read_line_cancellable(std::string& line, char delimiter)
{
    // The cast makes Asio treat the receive buffer as a streambuf, so its max_line_bytes limit
    // applies and a line with no delimiter ends in not_found.
    boost::asio::async_read_until(socket, static_cast<boost::asio::streambuf&>(read_buffer), delimiter,
        [this](const boost::system::error_code& error, std::size_t bytes) { handle_read(error, bytes); });
    closing_when_oversized([&] { run_service(); });
    // Resetting before the throw means one cancel request stops only one operation.
    if (cancelled) {
        cancelled = false;
        throw operation_cancelled();
    }
    take_line(read_buffer, log_file, line, delimiter);
}

void control_session::impl::write_line_cancellable(const std::string& request)
{
    // data stays in this frame until run_service returns, which is after the write completes, so
    // the buffer passed to async_write stays valid.
    std::string data = request;
    data += '\r';
    boost::asio::async_write(socket, boost::asio::buffer(data),
        [this](const boost::system::error_code& error, std::size_t bytes) { handle_write(error, bytes); });
    write_log("> " + request);
    run_service();
    if (cancelled) {
        cancelled = false;
        throw operation_cancelled();
    }
}

void control_session::impl::handle_read(const boost::system::error_code& error, std::size_t)
{
    // read_failed never returns, so a full buffer throws oversized_reply from the handler, which
    // reaches closing_when_oversized through run_service. Every other error becomes the generic
    // text below.
    if (error == boost::asio::error::not_found)
        read_failed(log_file, error); // the receive buffer is full: the line is too long
    if (error) {
        write_log("! Cannot read from socket");
        throw std::runtime_error("Cannot read from socket");
    }
}

void control_session::impl::handle_write(const boost::system::error_code& error, std::size_t)
{
    if (error) {
        write_log("! Cannot write to socket");
        throw std::runtime_error("Cannot write to socket");
    }
}

void control_session::impl::handle_cancel()
{
    cancelled = true;
}

} // namespace instctl
