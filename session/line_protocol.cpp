#include "line_protocol.h"

#include <algorithm>

namespace instctl {

void comm_log::open(const std::string& path)
{
    if (file.is_open())
        file.close();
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
    while (end > 0 && static_cast<signed char>(text[end - 1]) < 32)
        --end;
    text.erase(end);
}

int find_unquoted(const std::string& text, char c)
{
    bool inside = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == c && !inside)
            return static_cast<int>(i);
        if (text[i] == '"')
            inside = !inside;
    }
    return -1;
}

void parse_reply_line(const std::string& line, char& status, std::string& text)
{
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
    const auto data = buffer.data();
    const auto begin = boost::asio::buffers_begin(data);
    const auto end = boost::asio::buffers_end(data);
    const auto found = std::find(begin, end, delimiter);
    if (found == end) {
        log.write("! Cannot read line from socket");
        throw std::runtime_error("Cannot read line from socket");
    }
    line.assign(begin, found);
    buffer.consume(static_cast<std::size_t>(found - begin) + 1);
    trim_line(line);
    log.write("< " + line);
}

} // namespace instctl
