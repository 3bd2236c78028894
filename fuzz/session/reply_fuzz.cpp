// Feeds arbitrary bytes to the reply reader as if they came from the instrument. The first byte
// picks the packet size; the rest is the byte stream. Also checks the line helpers' promises.
#include "line_protocol.h"

#include "byte_stream.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void checkHelpers(const std::string& line)
{
    std::string trimmed = line;
    instctl::trim_line(trimmed);
    if (trimmed.size() > line.size() || line.compare(0, trimmed.size(), trimmed) != 0)
        std::abort();
    if (!trimmed.empty() && static_cast<signed char>(trimmed.back()) < 32)
        std::abort();
    const int at = instctl::find_unquoted(trimmed, '=');
    if (at < -1 || at >= static_cast<int>(trimmed.size())
        || (at >= 0 && trimmed[static_cast<std::size_t>(at)] != '='))
        std::abort();
    char status = 0;
    std::string text;
    try {
        instctl::parse_reply_line(trimmed, status, text);
        if (text.size() >= trimmed.size() && !trimmed.empty())
            std::abort();
    } catch (const std::runtime_error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t chunk = 1 + data[0] % 64;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);

    std::size_t start = 0;
    while (start <= input.size()) {
        const std::size_t end = input.find('\n', start);
        checkHelpers(input.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }

    byte_stream stream(input, chunk);
    instctl::receive_buffer buffer;
    std::vector<std::string> lines;
    std::string prompt;
    instctl::comm_log log; // closed: the reader must behave the same without a log
    instctl::line_channel<byte_stream> channel(stream, buffer, lines, prompt, log);
    // Read replies up to the first failure (the end of the bytes, an error line, an unparsable line
    // or a bound), which must be a clean exception. Every reply read takes at least two bytes, so
    // the loop ends with the bytes.
    try {
        for (;;) {
            channel.read_reply();
            if (prompt.empty() || prompt.back() != '>')
                std::abort();
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
