// The converter reaches the scan interface library only through this table, so that tests can put
// a fake point stream in its place.
#pragma once

#include "scanifc/scanifc_api.h"

namespace pontrel {

struct ScanIfcTable
{
    int (*open)(const char* uri, int flags, scanifc_stream_handle* stream);
    int (*read)(scanifc_stream_handle stream, std::uint32_t want, float* xyz, unsigned char* attributes,
        unsigned char* times, std::uint32_t* got, std::int32_t* end_of_frame);
    int (*close)(scanifc_stream_handle stream);
    int (*lastError)(char* message, std::uint32_t size, std::uint32_t* length);
};

// The table in use; initially the linked library's four functions.
const ScanIfcTable& scanIfc();

// Replaces the table in use and returns the previous one (tests restore it).
ScanIfcTable setScanIfc(const ScanIfcTable& table);

// The linked library's four functions.
ScanIfcTable linkedScanIfc();

} // namespace pontrel
