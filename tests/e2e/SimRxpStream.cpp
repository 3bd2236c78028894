/*
 * Implements the four scan-interface calls over monitor files. open checks the header line and
 * that the body is exactly count times the 12-byte record, then returns a heap Stream that holds
 * the FILE and the number of records still to deliver. read decodes up to the requested number of
 * records into xyz and zeroes the attribute and time buffers. close frees the stream. Each failing
 * call stores its text in one static string and returns 1, and getLastError copies that text out.
 */
#include "SimRxpStream.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace simrxp {

namespace {

    // sizeof counts the terminating NUL, so parseHeader subtracts one; the trailing blank belongs
    // to the prefix.
    const char kMagic[] = "SIMRXP 1 ";
    // The header line is short; anything longer is not a monitor file.
    const std::size_t kMaxHeader = 64;
    // Three float32 values of 4 bytes each.
    const std::uint64_t kRecordSize = 12;

    struct Stream
    {
        std::FILE* file = nullptr;
        // Drives how many records each read hands out and when it reports the end of frame.
        std::uint64_t remaining = 0; // records not yet delivered
    };

    std::string& lastError()
    {
        static std::string text = "no error";
        return text;
    }

    int fail(const std::string& text)
    {
        lastError() = text;
        return 1;
    }

    // Assembles the bytes least significant first, so the value is little-endian whatever the host
    // order; memcpy then reinterprets the bits as a float.
    float getFloat(const unsigned char* p)
    {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<std::uint32_t>(p[i]) << (8 * i);
        float v = 0;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    // The count of a header line "SIMRXP 1 <count>": decimal digits only, no sign, no blanks after.
    bool parseHeader(const std::string& header, std::uint64_t& count)
    {
        const std::size_t magicLength = sizeof kMagic - 1;
        // A header that is only the prefix has no digits and is refused, so an empty count never
        // parses as zero.
        if (header.compare(0, magicLength, kMagic) != 0 || header.size() == magicLength)
            return false;
        count = 0;
        for (std::size_t i = magicLength; i < header.size(); ++i) {
            const char c = header[i];
            if (c < '0' || c > '9')
                return false;
            // The header is at most 64 characters, but a count must still fit a file size.
            if (count > (UINT64_MAX / kRecordSize - 9) / 10)
                return false;
            // The bound keeps count * 10 + 9 at most UINT64_MAX / 12, so count * kRecordSize in
            // open cannot overflow.
            count = count * 10 + static_cast<std::uint64_t>(c - '0');
        }
        return true;
    }

    int open(const char* uri, int, scanifc_stream_handle* handle)
    {
        if (handle)
            *handle = nullptr;
        if (!uri || !handle)
            return fail("no monitor file or no handle given");
        const std::string path = uri;
        std::FILE* file = std::fopen(uri, "rb");
        if (!file)
            return fail("cannot open monitor file " + path + ": " + std::strerror(errno));

        std::string header;
        int c = 0;
        while ((c = std::fgetc(file)) != EOF && c != '\n' && header.size() <= kMaxHeader)
            header += static_cast<char>(c);
        std::uint64_t count = 0;
        // A line that ends without a line feed is refused here, whether it hit end of file or the
        // length limit.
        if (c != '\n' || !parseHeader(header, count)) {
            std::fclose(file);
            return fail("not a monitor file (no \"SIMRXP 1 <count>\" header line): " + path);
        }
        // The body is measured by seeking to the end and back; an ftell failure returns -1 and is
        // caught by end < bodyStart.
        const long bodyStart = std::ftell(file);
        long end = -1;
        if (bodyStart >= 0 && std::fseek(file, 0, SEEK_END) == 0)
            end = std::ftell(file);
        if (end < bodyStart || std::fseek(file, bodyStart, SEEK_SET) != 0) {
            std::fclose(file);
            return fail("cannot read monitor file " + path);
        }
        const std::uint64_t bodySize = static_cast<std::uint64_t>(end - bodyStart);
        // For example, a header count of 2 needs exactly 24 body bytes; extra bytes or a short
        // body refuse the file.
        if (bodySize != count * kRecordSize) {
            std::fclose(file);
            return fail("monitor file " + path + " holds " + std::to_string(bodySize)
                + " bytes of points, its header says " + std::to_string(count) + " points");
        }
        *handle = new Stream { file, count };
        return 0;
    }

    int read(scanifc_stream_handle handle, std::uint32_t want, float* xyz, unsigned char* attributes,
        unsigned char* times, std::uint32_t* got, std::int32_t* endOfFrame)
    {
        if (got)
            *got = 0;
        auto* stream = static_cast<Stream*>(handle);
        if (!stream || !got || (want > 0 && !xyz))
            return fail("read without an open stream or without buffers");
        // n is the smaller of remaining and want; once remaining is 0, each read delivers 0 points
        // and sets endOfFrame to 1.
        const std::uint32_t n
            = stream->remaining < want ? static_cast<std::uint32_t>(stream->remaining) : want;
        std::vector<unsigned char> bytes(static_cast<std::size_t>(n) * kRecordSize);
        if (n > 0 && std::fread(bytes.data(), 1, bytes.size(), stream->file) != bytes.size())
            return fail("monitor file ended before its last point");
        // Each record is three consecutive floats, so 3n values are read at 4-byte offsets.
        for (std::uint32_t i = 0; i < 3 * n; ++i)
            xyz[i] = getFloat(bytes.data() + 4 * static_cast<std::size_t>(i));
        // The monitor file carries no attributes or times: the delivered entries read as zero.
        if (attributes)
            std::memset(attributes, 0, static_cast<std::size_t>(n) * 16);
        if (times)
            std::memset(times, 0, static_cast<std::size_t>(n) * 8);
        stream->remaining -= n;
        *got = n;
        if (endOfFrame)
            *endOfFrame = stream->remaining == 0 ? 1 : 0;
        return 0;
    }

    int close(scanifc_stream_handle handle)
    {
        auto* stream = static_cast<Stream*>(handle);
        if (!stream)
            return fail("close without an open stream");
        // The stream is freed even when fclose fails, so the handle must not be closed again.
        const bool closed = std::fclose(stream->file) == 0;
        delete stream;
        return closed ? 0 : fail("closing the monitor file failed");
    }

    int getLastError(char* message, std::uint32_t size, std::uint32_t* length)
    {
        const std::string& text = lastError();
        if (length)
            *length = static_cast<std::uint32_t>(text.size());
        if (!message || size == 0)
            return 1;
        // At most size - 1 characters plus a NUL are copied, while length still reports the full
        // text; for example, size 3 turns "no error" into "no".
        const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
        std::memcpy(message, text.data(), n);
        message[n] = '\0';
        return 0;
    }

} // namespace

pontrel::ScanIfcTable scanIfcTable()
{
    // Aggregate initialisation fills the table's fields in declaration order.
    return pontrel::ScanIfcTable { &open, &read, &close, &getLastError };
}

} // namespace simrxp
