// The instrument's line protocol: request lines out, reply lines and prompts in, and the
// communication log. Written over any synchronous Boost.Asio stream so that the reply reading can be
// driven from in-memory bytes as well as from the TCP socket.
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>
#include <cstddef>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace instctl {

// Bounds on what the instrument may send, far above any real reply: without them a line that never
// ends (a broken instrument, or some other service at the address) or a reply that never finishes
// would take all memory.
// One line, its delimiter included.
constexpr std::size_t max_line_bytes = std::size_t(1) << 20;
// Intermediate lines of one reply.
constexpr std::size_t max_reply_lines = 100000;
// The texts of one reply's intermediate lines together.
constexpr std::size_t max_reply_bytes = std::size_t(16) << 20;

// A line or reply from the instrument over one of the bounds above. The rest of it stays unread, so
// whatever the connection delivers next cannot be told apart from it: the session closes the
// connection on this error.
class oversized_reply : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The receive buffer: grows as needed up to max_line_bytes, so that a read up to a delimiter fails
// with Boost.Asio's not_found error instead of growing for ever. Pass it to Boost.Asio's reads as a
// boost::asio::streambuf&: as itself it would be taken for a buffer of another kind.
class receive_buffer : public boost::asio::streambuf
{
public:
    receive_buffer()
        : boost::asio::streambuf(max_line_bytes)
    {
    }
};

// The communication log: one line per event, flushed at once; silent while closed.
class comm_log
{
public:
    // Closes an open log, then opens path truncated; a failure leaves the log closed, unreported.
    void open(const std::string& path);
    void close();
    bool is_open() const { return file.is_open(); }
    // Appends text and a newline and flushes, when open; write failures are ignored.
    void write(const std::string& text);

private:
    std::ofstream file;
};

// Drops trailing bytes whose value as a signed 8-bit number is below 32 (0x00-0x1F and 0x80-0xFF).
void trim_line(std::string& text);
// Index of the first c outside double quotes (a quote toggles, no escapes), or -1.
int find_unquoted(const std::string& text, char c);
// Splits a trimmed reply line into its status byte ('*', '?', '\\'; 0 for an empty line) and text.
// Throws std::runtime_error("Unknown identifier") for any other status byte.
void parse_reply_line(const std::string& line, char& status, std::string& text);
// Takes the bytes before the first delimiter out of buffer (the delimiter is consumed), trims and
// logs them as "< " lines. Throws std::runtime_error("Cannot read line from socket") when the buffer
// holds no delimiter.
void take_line(boost::asio::streambuf& buffer, comm_log& log, std::string& line, char delimiter);
// Logs "! " and text, then throws std::runtime_error(text).
[[noreturn]] void log_and_throw(comm_log& log, const std::string& text);
// Logs "! " and text, then throws oversized_reply(text).
[[noreturn]] void log_and_throw_oversized(comm_log& log, const std::string& text);
// The failure of a read up to a delimiter: a full receive buffer (not_found) fails as
// oversized_reply with the text "Line from the instrument longer than 1048576 bytes" (logged); a
// peer that stopped answering (time-out of the keep-alive probes, host unreachable) as
// boost::system::system_error with what() "The instrument stopped answering: " and the system's
// reason; any other error as boost::system::system_error with what() "read_until: " and the
// system's reason.
[[noreturn]] void read_failed(comm_log& log, const boost::system::error_code& error);

// One exchange layer over a stream and the session's protocol state (held by reference).
template <class Stream> class line_channel
{
public:
    line_channel(Stream& stream, receive_buffer& read_buffer, std::vector<std::string>& reply_lines,
        std::string& prompt, comm_log& log)
        : stream(stream)
        , read_buffer(read_buffer)
        , reply_lines(reply_lines)
        , prompt(prompt)
        , log(log)
    {
    }

    // Sends request and a carriage return; logs "> " and the request once all of it is written.
    void write_line(const std::string& request)
    {
        std::string data = request;
        data += '\r';
        boost::system::error_code ec;
        boost::asio::write(stream, boost::asio::buffer(data), ec);
        if (ec) {
            log.write("! Cannot write to socket");
            throw std::runtime_error("Cannot write to socket");
        }
        log.write("> " + request);
    }

    // Reads up to delimiter (the stream is not touched when the buffer already holds one); surplus
    // bytes stay buffered. Failures as read_failed.
    void read_line(std::string& line, char delimiter)
    {
        boost::system::error_code error;
        boost::asio::read_until(stream, read_buffer, delimiter, error);
        if (error)
            read_failed(log, error);
        take_line(read_buffer, log, line, delimiter);
    }

    // Reads the prompt up to ">" and stores it with ">" appended.
    void read_prompt()
    {
        read_line(prompt, '>');
        prompt += '>';
    }

    // Reads intermediate lines, the final line and the prompt; returns the final line's value.
    // An error line throws its text after the prompt has been read. More than max_reply_lines
    // intermediate lines, or more than max_reply_bytes of their texts, fail as oversized_reply with a
    // clear text (logged) and leave the rest of the reply unread.
    std::string read_reply()
    {
        reply_lines.clear();
        std::string line;
        char status = 0;
        std::string text;
        std::size_t reply_bytes = 0;
        read_line(line, '\n');
        parse_reply_line(line, status, text);
        while (status == '\\') {
            if (reply_lines.size() == max_reply_lines)
                log_and_throw_oversized(log,
                    "Reply from the instrument longer than " + std::to_string(max_reply_lines) + " lines");
            reply_bytes += text.size();
            if (reply_bytes > max_reply_bytes)
                log_and_throw_oversized(log,
                    "Reply from the instrument longer than " + std::to_string(max_reply_bytes) + " bytes");
            reply_lines.push_back(text);
            read_line(line, '\n');
            parse_reply_line(line, status, text);
        }
        read_prompt();
        if (status == '?')
            throw std::runtime_error(text);
        return text;
    }

private:
    Stream& stream;
    boost::asio::streambuf& read_buffer;
    std::vector<std::string>& reply_lines;
    std::string& prompt;
    comm_log& log;
};

} // namespace instctl
