// Point streams over the simulated instrument's monitor files, in the shape of the scan interface
// library's four calls. Lets the real converter read what the simulated instrument wrote, so that
// the field cycle can be run end to end without the scanner maker's library.
//
// A monitor file is one ASCII line "SIMRXP 1 <count>" ended by a line feed, then <count> records
// of three little-endian IEEE 754 float32 values x, y, z in metres.
#pragma once

#include "ScanIfcTable.h"

namespace simrxp {

// The four calls over monitor files. Opening checks the header and that the file holds exactly
// <count> records; a file that does not fits is refused with a last-error text saying why.
// Single-threaded, like the converter: the last-error text is one process-wide value.
pontrel::ScanIfcTable scanIfcTable();

} // namespace simrxp
