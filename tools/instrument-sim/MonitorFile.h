// The simulated instrument's monitor file ("<name>.mon.rxp"): a stand-in for the scan data the real
// instrument streams while it measures. Layout (see README.md):
//   one ASCII header line "SIMRXP 1 <count>\n", then <count> records of three little-endian IEEE 754
//   float32 values x, y, z in metres, in the scanner's own frame.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace sim {

struct MonitorPoint
{
    float x, y, z;
};

// Writes a scan of a simple room (a box around the scanner) over the window
// {lineStart, lineStop, lineIncrement, frameStart, frameStop, frameIncrement} in degrees, sampled
// coarsely enough to stay small. Throws std::runtime_error when the file cannot be written.
void writeMonitorFile(const std::string& path, const std::array<double, 6>& window);

// Reads a monitor file. Throws std::runtime_error with a clear text on any malformed content.
std::vector<MonitorPoint> readMonitorFile(const std::string& path);

} // namespace sim
