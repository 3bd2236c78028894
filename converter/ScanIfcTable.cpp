/*
 * Keeps one function table in a function-local static, filled from the linked library on first
 * use; scanIfc reads it, and setScanIfc overwrites it and returns the table it replaced.
 */
#include "ScanIfcTable.h"

namespace pontrel {

namespace {
    ScanIfcTable& current()
    {
        static ScanIfcTable table = linkedScanIfc();
        return table;
    }
} // namespace

ScanIfcTable linkedScanIfc()
{
    return ScanIfcTable { &scanifc_point3dstream_open, &scanifc_point3dstream_read,
        &scanifc_point3dstream_close, &scanifc_get_last_error };
}

const ScanIfcTable& scanIfc()
{
    return current();
}

ScanIfcTable setScanIfc(const ScanIfcTable& table)
{
    const ScanIfcTable previous = current();
    current() = table;
    return previous;
}

} // namespace pontrel
