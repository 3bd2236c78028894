// Stand-in for the scan interface library in builds without the maker's library: no stream ever
// opens, and the last-error text tells the user what is missing.
#include "scanifc_api.h"

#include <cstring>

namespace {
const char kNoLibrary[] = "RXP files need the scanner maker's scan interface library (scanifc-mt), "
                          "which this build of Pontrel does not include";
}

extern "C" {

int scanifc_point3dstream_open(const char*, int, scanifc_stream_handle* stream)
{
    if (stream)
        *stream = nullptr;
    return 1;
}

int scanifc_point3dstream_read(scanifc_stream_handle, std::uint32_t, float*, unsigned char*, unsigned char*,
    std::uint32_t* got, std::int32_t* end_of_frame)
{
    if (got)
        *got = 0;
    if (end_of_frame)
        *end_of_frame = 1;
    return 1;
}

int scanifc_point3dstream_close(scanifc_stream_handle)
{
    return 1;
}

int scanifc_get_last_error(char* message, std::uint32_t size, std::uint32_t* length)
{
    const std::uint32_t textLength = sizeof(kNoLibrary) - 1;
    if (length)
        *length = textLength;
    if (!message || size == 0)
        return 1;
    const std::uint32_t n = textLength < size - 1 ? textLength : size - 1;
    std::memcpy(message, kNoLibrary, n);
    message[n] = '\0';
    return 0;
}
}
