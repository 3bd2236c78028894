#include "PointFile.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace pontrel {

namespace {

    void putLittleEndian32(unsigned char* p, float f)
    {
        std::uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<unsigned char>(u >> (8 * i));
    }

    void putLittleEndian64(unsigned char* p, double d)
    {
        std::uint64_t u;
        std::memcpy(&u, &d, sizeof u);
        for (int i = 0; i < 8; ++i)
            p[i] = static_cast<unsigned char>(u >> (8 * i));
    }

} // namespace

std::string binaryPointPath(const std::string& sourcePath)
{
    return sourcePath.substr(0, sourcePath.size() - 3) + "bov";
}

std::string offsetPath(const std::string& binaryPointPath)
{
    return binaryPointPath.substr(0, binaryPointPath.size() - 1) + "h";
}

double axisOffset(double v)
{
    if (!std::isfinite(v) || !(v > 1000.0))
        return 0.0;
    // trunc and fmod are exact, so this equals 1000 * (int(v) / 1000) wherever that fits an int.
    const double whole = std::trunc(v);
    return whole - std::fmod(whole, 1000.0);
}

bool decideOffsets(double x, double y, double z, Offsets& offsets)
{
    offsets.x = axisOffset(x);
    offsets.y = axisOffset(y);
    offsets.z = axisOffset(z);
    return x > 1000.0 || y > 1000.0 || z > 1000.0;
}

float toBinary32(double v)
{
    // Halfway between FLT_MAX and the next power of two: from here on IEEE rounding gives infinity.
    constexpr double kOverflow = 0x1.ffffffp127;
    if (v >= kOverflow)
        return HUGE_VALF;
    if (v <= -kOverflow)
        return -HUGE_VALF;
    return static_cast<float>(v);
}

bool writePointRecord(std::FILE* bov, float x, float y, float z)
{
    unsigned char record[kRecordSize];
    putLittleEndian32(record, x);
    putLittleEndian32(record + 4, y);
    putLittleEndian32(record + 8, z);
    // The file must be complete up to the last point at any moment, hence one flush per record.
    return std::fwrite(record, 1, sizeof record, bov) == sizeof record && std::fflush(bov) == 0;
}

OffsetFileResult writeOffsetFile(const std::string& path, const Offsets& offsets)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return OffsetFileResult::CannotCreate;
    unsigned char bytes[kOffsetFileSize];
    putLittleEndian64(bytes, offsets.x);
    putLittleEndian64(bytes + 8, offsets.y);
    putLittleEndian64(bytes + 16, offsets.z);
    const bool written = std::fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
    const bool closed = std::fclose(f) == 0;
    if (written && closed)
        return OffsetFileResult::Written;
    std::remove(path.c_str());
    return OffsetFileResult::WriteFailed;
}

bool removeOffsetFile(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (status.type() == fs::file_type::not_found)
        return true;
    if (ec || status.type() == fs::file_type::directory)
        return false;
    fs::remove(path, ec);
    return !ec;
}

void cutToWholeRecords(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // Not for devices and other special files: only a regular file has a size to cut.
    const std::uintmax_t size = fs::file_size(path, ec);
    if (!ec && size % kRecordSize != 0)
        fs::resize_file(path, size - size % kRecordSize, ec);
}

} // namespace pontrel
