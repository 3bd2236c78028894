// An in-memory synchronous stream for the reply reader: hands out its bytes in chunks of a chosen
// size, then its end error (end of file unless set otherwise); records what is written and can
// refuse writes.
#pragma once

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <string>

// In-memory stream whose fields are public, so a test can set the end error or refuse writes
// before a call and read pos, reads and written after it.
class byte_stream
{
public:
    byte_stream(std::string input, std::size_t chunk)
        : input(std::move(input))
        , chunk(chunk)
    {
    }

    // Every call adds to reads, including calls that report the end. Once pos reaches the end of
    // input, each call returns 0 with endError, so an empty input ends on the first read.
    template <class MutableBuffers>
    std::size_t read_some(const MutableBuffers& buffers, boost::system::error_code& ec)
    {
        ++reads;
        if (pos == input.size()) {
            ec = endError;
            return 0;
        }
        // One read hands out at most chunk bytes, capped by what is left and by the caller's room:
        // with chunk 7, 10 bytes left and 4096 bytes of room, n is 7.
        const std::size_t n = std::min({ chunk, input.size() - pos, boost::asio::buffer_size(buffers) });
        boost::asio::buffer_copy(buffers, boost::asio::buffer(input.data() + pos, n));
        pos += n;
        ec = {};
        return n;
    }

    template <class MutableBuffers> std::size_t read_some(const MutableBuffers& buffers)
    {
        boost::system::error_code ec;
        const std::size_t n = read_some(buffers, ec);
        if (ec)
            throw boost::system::system_error(ec);
        return n;
    }

    // With refuseWrites set, nothing is recorded and broken_pipe is returned. Otherwise all bytes
    // of all buffers are appended to written, so a write never comes up short.
    template <class ConstBuffers>
    std::size_t write_some(const ConstBuffers& buffers, boost::system::error_code& ec)
    {
        if (refuseWrites) {
            ec = boost::asio::error::broken_pipe;
            return 0;
        }
        const std::size_t n = boost::asio::buffer_size(buffers);
        std::string bytes(n, '\0');
        boost::asio::buffer_copy(boost::asio::buffer(&bytes[0], n), buffers);
        written += bytes;
        ec = {};
        return n;
    }

    template <class ConstBuffers> std::size_t write_some(const ConstBuffers& buffers)
    {
        boost::system::error_code ec;
        const std::size_t n = write_some(buffers, ec);
        if (ec)
            throw boost::system::system_error(ec);
        return n;
    }

    std::string input;
    std::size_t chunk;
    // Offset of the next byte to hand out; input.substr(pos) is the part no read has taken yet.
    std::size_t pos = 0;
    int reads = 0;
    boost::system::error_code endError = boost::asio::error::eof;
    bool refuseWrites = false;
    std::string written;
};
