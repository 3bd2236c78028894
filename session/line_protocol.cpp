/*
 * Implements the communication log, the trimming and splitting of reply lines, the taking of one
 * line out of a receive buffer, and the mapping of read failures to exceptions. line_channel and
 * the session use these functions; each works only on the buffer or log passed to it.
 */
#include "line_protocol.h"

#include <cstring>

namespace instctl {

void comm_log::open(const std::string& path)
{
    if (file.is_open())
        file.close();
    // clear resets fail bits left by an earlier failed open or write, so the new file starts in a
    // good state.
    file.clear();
    file.open(path, std::ios::out | std::ios::trunc);
}

void comm_log::close()
{
    if (file.is_open())
        file.close();
}

void comm_log::write(const std::string& text)
{
    if (!file.is_open())
        return;
    file << text << '\n';
    file.flush();
    // A full disk must not silence later lines for good.
    file.clear();
}

void trim_line(std::string& text)
{
    std::size_t end = text.size();
    // Example: "*A=1\r" ends in byte 13, which is dropped, giving "*A=1".
    while (end > 0 && static_cast<signed char>(text[end - 1]) < 32)
        --end;
    text.erase(end);
}

int find_unquoted(const std::string& text, char c)
{
    bool inside = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The delimiter test comes before the quote toggle, so in *L="x=y" the '=' at index 2 is
        // found, and one inside quotes never could be.
        if (text[i] == c && !inside)
            return static_cast<int>(i);
        if (text[i] == '"')
            inside = !inside;
    }
    return -1;
}

void parse_reply_line(const std::string& line, char& status, std::string& text)
{
    // An empty line gets status 0, which falls to the default case and throws as well.
    status = line.empty() ? '\0' : line[0];
    switch (status) {
    case '*': {
        const int pos = find_unquoted(line, '=');
        text = pos >= 0 ? line.substr(static_cast<std::size_t>(pos) + 1) : std::string();
        break;
    }
    case '?':
    case '\\':
        text = line.substr(1);
        break;
    default:
        throw std::runtime_error("Unknown identifier");
    }
}

void take_line(boost::asio::streambuf& buffer, comm_log& log, std::string& line, char delimiter)
{
    // The stream buffer keeps its bytes in one piece, so memchr can search them; a byte-wise buffer
    // iterator is slow on lines of up to a megabyte.
    const auto data = buffer.data();
    const char* begin = static_cast<const char*>(data.data());
    const void* found = std::memchr(begin, delimiter, data.size());
    if (!found)
        log_and_throw(log, "Cannot read line from socket");
    const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(found) - begin);
    line.assign(begin, length);
    // Example: buffer "*A=1\r\nX>" searched for '\n' gives length 5. Consuming 6 bytes drops the
    // delimiter and leaves "X>" for the prompt read.
    buffer.consume(length + 1);
    trim_line(line);
    log.write("< " + line);
}

void log_and_throw(comm_log& log, const std::string& text)
{
    log.write("! " + text);
    throw std::runtime_error(text);
}

void log_and_throw_oversized(comm_log& log, const std::string& text)
{
    log.write("! " + text);
    throw oversized_reply(text);
}

void read_failed(comm_log& log, const boost::system::error_code& error)
{
    // log_and_throw_oversized never returns, so the tests below see only other errors, and those
    // are thrown without a log line.
    if (error == boost::asio::error::not_found)
        log_and_throw_oversized(
            log, "Line from the instrument longer than " + std::to_string(max_line_bytes) + " bytes");
    // What keep-alive reports for an instrument that was switched off or lost its link.
    if (error == boost::asio::error::timed_out || error == boost::asio::error::host_unreachable)
        throw boost::system::system_error(error, "The instrument stopped answering");
    throw boost::system::system_error(error, "read_until");
}

} // namespace instctl
