// The four calls of the scanner maker's scan interface library that the converter uses, declared
// from what the converter relies on. Linked either to our stand-in (default build) or to the
// maker's shared library scanifc-mt (CORVANE_WITH_SCANIFC=ON).
#pragma once

#include <cstdint>

extern "C" {

// Opaque handle of an open 3-D point stream.
typedef void* scanifc_stream_handle;

// Opens the point stream of a scan file. `uri` is the path as the user gave it; `flags` is 0.
// Returns 0 and sets *stream on success; any other value is a failure.
int scanifc_point3dstream_open(const char* uri, int flags, scanifc_stream_handle* stream);

// Reads up to `want` points. `xyz` holds want x, y, z binary32 triples; `attributes` want records
// of 16 bytes and `times` want values of 8 bytes (both filled by the library, unused by us).
// Returns 0 on success; *got is the number of points delivered (0: stream exhausted).
int scanifc_point3dstream_read(scanifc_stream_handle stream, std::uint32_t want, float* xyz,
    unsigned char* attributes, unsigned char* times, std::uint32_t* got, std::int32_t* end_of_frame);

// Closes the stream. Returns 0 on success.
int scanifc_point3dstream_close(scanifc_stream_handle stream);

// Copies the text of the last failure, zero-terminated, into `message` of `size` bytes.
int scanifc_get_last_error(char* message, std::uint32_t size, std::uint32_t* length);
}
