/*
 * Writes and reads the simulated monitor file. The writer casts rays from the origin over a grid
 * of directions in the given angle window, stops each one at the walls of a fixed box, and stores
 * the hit points as float32 triples after a text header. The reader accepts a file only when the
 * header has exactly the magic, version 1 and a non-negative count, and the body is exactly count
 * times 12 bytes. putFloat and getFloat fix the byte order to little-endian whatever the host's
 * order, so the two functions agree on any machine.
 */
#include "MonitorFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace sim {

namespace {

    const char* const kMagic = "SIMRXP";
    // Caps the header read, so a file without a line feed near its start is rejected after 64
    // bytes instead of being read whole.
    const std::size_t kMaxHeader = 64;

    void putFloat(std::string& out, float v)
    {
        // The float's bits go through memcpy into an integer and are emitted least significant
        // byte first.
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>((bits >> (8 * i)) & 0xFF);
    }

    float getFloat(const unsigned char* p)
    {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<std::uint32_t>(p[i]) << (8 * i);
        float v = 0;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    // Distance along a unit direction from the origin to the inside of the room's walls.
    double hitRoom(double dx, double dy, double dz)
    {
        // The room spans x from -10 to 10, y from -8 to 8 and z from -1.5 to 6 metres, with the
        // scanner at the origin inside it.
        const double lo[3] = { -10, -8, -1.5 };
        const double hi[3] = { 10, 8, 6 };
        const double d[3] = { dx, dy, dz };
        // Each axis the ray moves along gives the distance to the wall it heads for, and the
        // nearest wall wins. Example: direction (0, 0, -1) gives -1.5 / -1 = 1.5, so the point is
        // (0, 0, -1.5).
        double t = 1e9;
        for (int a = 0; a < 3; ++a) {
            if (d[a] > 1e-12)
                t = std::min(t, hi[a] / d[a]);
            else if (d[a] < -1e-12)
                t = std::min(t, lo[a] / d[a]);
        }
        return t;
    }

    // Steps across a span, 1 to most; limited in floating point so that a zero step or a huge span
    // never reaches the conversion to int.
    int samples(double span, double step, int most)
    {
        // Example: a span of 90 and a step of 1 give 90. A zero or negative span, and 0/0 (NaN),
        // fail n >= 1 and give 1. A zero step with a positive span gives infinity, which is capped
        // at most.
        const double n = std::ceil(span / step);
        if (!(n >= 1))
            return 1;
        return n >= most ? most : static_cast<int>(n);
    }

} // namespace

void writeMonitorFile(const std::string& path, const std::array<double, 6>& w)
{
    const double pi = std::acos(-1.0);
    // Capped at 90 lines and 180 frames, so a file holds at most 16200 points.
    const int lines = samples(w[1] - w[0], w[2], 90);
    const int frames = samples(w[4] - w[3], w[5], 180);
    std::string body;
    body.reserve(static_cast<std::size_t>(lines) * frames * 12);
    for (int j = 0; j < frames; ++j) {
        // Each sample sits in the middle of its share of the window. Example: a frame window from
        // 0 to 360 in 180 frames puts frame 0 at 1 degree.
        const double phi = (w[3] + (j + 0.5) * (w[4] - w[3]) / frames) * pi / 180;
        for (int i = 0; i < lines; ++i) {
            // Line angles count from the zenith, as the instrument's vertical window does.
            const double theta = (w[0] + (i + 0.5) * (w[1] - w[0]) / lines) * pi / 180;
            const double dx = std::sin(theta) * std::cos(phi);
            const double dy = std::sin(theta) * std::sin(phi);
            const double dz = std::cos(theta);
            const double t = hitRoom(dx, dy, dz);
            putFloat(body, static_cast<float>(t * dx));
            putFloat(body, static_cast<float>(t * dy));
            putFloat(body, static_cast<float>(t * dz));
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The count equals lines times frames, since each point adds 12 bytes.
    out << kMagic << " 1 " << (body.size() / 12) << "\n";
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    out.close();
    // Checking after close also catches a failed open, a failed write or a failed final flush.
    if (!out)
        throw std::runtime_error("cannot write monitor file " + path);
}

std::vector<MonitorPoint> readMonitorFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open monitor file " + path);
    std::string header;
    char c = 0;
    while (in.get(c) && c != '\n') {
        if (header.size() >= kMaxHeader)
            throw std::runtime_error("not a monitor file: header too long");
        header += c;
    }
    // When the input ends before a line feed, c still holds the last byte read, or 0 for an empty
    // file.
    if (c != '\n')
        throw std::runtime_error("not a monitor file: no header line");
    std::istringstream fields(header);
    std::string magic;
    int version = 0;
    long long count = -1;
    std::string extra;
    // Any field after the count also rejects the header.
    if (!(fields >> magic >> version >> count) || magic != kMagic || version != 1 || count < 0
        || (fields >> extra))
        throw std::runtime_error("not a monitor file: bad header \"" + header + "\"");
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (body.size() % 12 != 0 || body.size() / 12 != static_cast<unsigned long long>(count))
        throw std::runtime_error("monitor file size does not match its point count");
    std::vector<MonitorPoint> points(static_cast<std::size_t>(count));
    // Records are decoded in file order, 12 bytes each, as x, y, z.
    const auto* p = reinterpret_cast<const unsigned char*>(body.data());
    for (auto& pt : points) {
        pt.x = getFloat(p);
        pt.y = getFloat(p + 4);
        pt.z = getFloat(p + 8);
        p += 12;
    }
    return points;
}

} // namespace sim
