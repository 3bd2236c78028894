#include "Readers.h"

#include "PointFile.h"
#include "ScanIfcTable.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace pontrel {

namespace {

    // Points asked for in one block read of the point stream.
    constexpr std::uint32_t kBlockPoints = 1024;
    // Line buffer of the text readers: at most 255 characters a read, longer lines come in chunks.
    constexpr int kLineBuffer = 256;

    enum class LineFormat { Text, Obj };

    // Owns one C stream; close() reports whether the last buffered bytes reached the file.
    class CFile
    {
    public:
        explicit CFile(std::FILE* f)
            : f_(f)
        {
        }
        CFile(const CFile&) = delete;
        CFile& operator=(const CFile&) = delete;
        ~CFile()
        {
            if (f_)
                std::fclose(f_);
        }
        std::FILE* get() const { return f_; }
        bool close()
        {
            std::FILE* f = f_;
            f_ = nullptr;
            return f && std::fclose(f) == 0;
        }

    private:
        std::FILE* f_;
    };

    bool isDirectory(const char* path)
    {
        std::error_code ec;
        return std::filesystem::is_directory(path, ec);
    }

    // Messages on the error stream follow what was printed on the output stream so far.
    void reportError(std::FILE* out, std::FILE* err, const char* format, const char* path)
    {
        std::fflush(out);
        std::fprintf(err, format, path);
        std::fflush(err);
    }

    // The binary point file was just overwritten by points that need no offset; an offset file
    // beside it described the earlier points and would misplace these in the viewer.
    void removeEarlierOffsetFile(const std::string& bovPath, std::FILE* out)
    {
        const std::string bohPath = offsetPath(bovPath);
        if (!removeOffsetFile(bohPath))
            std::fprintf(out, "Cannot remove earlier offset file %s\n", bohPath.c_str());
    }

    // A write that failed may have left part of a record behind: close the file first (so no
    // buffered bytes follow later), then cut it back to whole records.
    void closeAfterFailedWrite(CFile& bov, const std::string& bovPath, std::FILE* out)
    {
        bov.close();
        cutToWholeRecords(bovPath);
        std::fprintf(out, "Error writing %s\n", bovPath.c_str());
    }

    void printCompletion(
        std::FILE* out, unsigned long long written, unsigned long long read, const char* path)
    {
        std::fprintf(out, "Completed converting %llu of %llu points in file %s\n", written, read, path);
    }

    // Shortcut for the common line of plain decimal numbers; scanf stays the authority. Returns true
    // only when the number is certain to be what "%lf" reads at `p` (white space, sign, at most 15
    // digits with an optional point, and nothing after it that scanf could take as part of the number);
    // then `p` moves past it. Such a number is exact as a 53-bit integer over a power of ten that is
    // itself exact, so one IEEE division rounds it exactly as strtod does.
    bool plainDecimal(const char*& p, double& value)
    {
        static constexpr double kPow10[]
            = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };
        const char* s = p;
        while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
            ++s;
        const bool negative = *s == '-';
        if (*s == '+' || *s == '-')
            ++s;
        std::uint64_t mantissa = 0;
        int digits = 0;
        int fraction = 0;
        for (; *s >= '0' && *s <= '9' && digits <= 15; ++s, ++digits)
            mantissa = mantissa * 10 + static_cast<unsigned>(*s - '0');
        if (*s == '.') {
            for (++s; *s >= '0' && *s <= '9' && digits <= 15; ++s, ++digits, ++fraction)
                mantissa = mantissa * 10 + static_cast<unsigned>(*s - '0');
        }
        if (digits == 0 || digits > 15)
            return false;
        // An exponent, a hexadecimal form, a second point or any letter: leave it to scanf.
        const char c = *s;
        if (c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            return false;
        const double magnitude = static_cast<double>(mantissa) / kPow10[fraction];
        value = negative ? -magnitude : magnitude;
        p = s;
        return true;
    }

    // Three plain numbers, each followed by one separator character of any kind but the last.
    bool plainTriple(const char* p, double& x, double& y, double& z)
    {
        if (!plainDecimal(p, x) || *p == '\0')
            return false;
        ++p;
        if (!plainDecimal(p, y) || *p == '\0')
            return false;
        ++p;
        return plainDecimal(p, z);
    }

    void convertLines(
        const char* path, LineFormat format, const RangeFilter& filter, std::FILE* out, std::FILE* err)
    {
        std::fprintf(out, "Data Structure Size = %i\n", kRecordSize);
        // A directory opens as a stream on some systems but holds no lines.
        CFile source(isDirectory(path) ? nullptr : std::fopen(path, "r"));
        if (!source.get()) {
            std::fprintf(out, "Unable to open data file at %s \n", path);
            return;
        }
        std::fprintf(out, "Loading file %s \n", path);
        const std::string bovPath = binaryPointPath(path);
        CFile bov(std::fopen(bovPath.c_str(), "wb"));
        if (!bov.get()) {
            std::fprintf(out, "Cannot create output file %s\n", bovPath.c_str());
            return;
        }

        const auto parse = format == LineFormat::Text ? &parseTxtLine : &parseObjLine;
        char line[kLineBuffer];
        bool firstPoint = true;
        Offsets offsets;
        unsigned long long read = 0;
        unsigned long long written = 0;
        bool failed = false;
        while (std::fgets(line, sizeof line, source.get())) {
            if (line[0] == '#' || line[0] == 'X' || line[0] == 'x')
                continue;
            double x, y, z;
            if (!parse(line, x, y, z))
                continue;
            if (firstPoint) {
                firstPoint = false;
                if (decideOffsets(x, y, z, offsets)) {
                    const std::string bohPath = offsetPath(bovPath);
                    const OffsetFileResult result = writeOffsetFile(bohPath, offsets);
                    if (result != OffsetFileResult::Written) {
                        // Points without their offset would be misplaced: stop, and drop the still empty
                        // binary point file so that no one loads it as a finished conversion.
                        std::fprintf(out,
                            result == OffsetFileResult::CannotCreate ? "Cannot create output file %s\n"
                                                                     : "Error writing %s\n",
                            bohPath.c_str());
                        bov.close();
                        std::remove(bovPath.c_str());
                        return;
                    }
                    std::fprintf(out, " Offset by %lf %lf %lf\n", offsets.x, offsets.y, offsets.z);
                } else {
                    removeEarlierOffsetFile(bovPath, out);
                }
            }
            ++read;
            if (!filter.keeps(x, y, z))
                continue;
            if (!writePointRecord(bov.get(), toBinary32(x - offsets.x), toBinary32(y - offsets.y),
                    toBinary32(z - offsets.z))) {
                closeAfterFailedWrite(bov, bovPath, out);
                failed = true;
                break;
            }
            ++written;
        }
        // No point decided the offset: the file now holds none, whatever its earlier offset was.
        if (firstPoint)
            removeEarlierOffsetFile(bovPath, out);
        if (!failed && std::ferror(source.get())) {
            reportError(out, err, "Error reading %s\n", path);
            failed = true;
        }
        source.close();
        if (!bov.close() && !failed) {
            closeAfterFailedWrite(bov, bovPath, out);
            failed = true;
        }
        if (!failed)
            printCompletion(out, written, read, path);
    }

} // namespace

bool RangeFilter::keeps(double x, double y, double z) const
{
    if (answer != 1)
        return true;
    const double r2 = x * x + y * y + z * z;
    return minSq <= r2 && r2 <= maxSq;
}

bool parseTxtLine(const char* line, double& x, double& y, double& z)
{
    if (plainTriple(line, x, y, z))
        return true;
    char separator1, separator2;
    return std::sscanf(line, "%lf%c%lf%c%lf", &x, &separator1, &y, &separator2, &z) == 5;
}

bool parseObjLine(const char* line, double& x, double& y, double& z)
{
    if (line[0] != 'v' || line[1] == '\0')
        return false;
    if (plainTriple(line + 2, x, y, z))
        return true;
    char kind, second, separator1, separator2;
    return std::sscanf(line, "%c%c%lf%c%lf%c%lf", &kind, &second, &x, &separator1, &y, &separator2, &z) == 7;
}

void convertTxt(const char* path, int filter, double minSq, double maxSq, std::FILE* out, std::FILE* err)
{
    convertLines(path, LineFormat::Text, RangeFilter { filter, minSq, maxSq }, out, err);
}

void convertObj(const char* path, int filter, double minSq, double maxSq, std::FILE* out, std::FILE* err)
{
    convertLines(path, LineFormat::Obj, RangeFilter { filter, minSq, maxSq }, out, err);
}

void convertRxp(const char* path, int filter, double minSq, double maxSq, std::FILE* out, std::FILE* err)
{
    const RangeFilter range { filter, minSq, maxSq };
    const ScanIfcTable& ifc = scanIfc();
    std::fprintf(out, "Data Structure Size = %i\n", kRecordSize);

    scanifc_stream_handle stream = nullptr;
    if (ifc.open(path, 0, &stream) != 0) {
        reportError(out, err, "Cannot open: %s\n", path);
        char message[512] = {};
        std::uint32_t length = 0;
        ifc.lastError(message, sizeof message, &length);
        message[sizeof message - 1] = '\0';
        std::fprintf(out, "%s\n", message);
        return;
    }

    const std::string bovPath = binaryPointPath(path);
    CFile bov(std::fopen(bovPath.c_str(), "wb"));
    bool failed = false;
    unsigned long long read = 0;
    unsigned long long written = 0;
    if (!bov.get()) {
        std::fprintf(out, "Cannot create output file %s\n", bovPath.c_str());
        failed = true;
    } else {
        removeEarlierOffsetFile(bovPath, out);
        std::vector<float> xyz(3 * kBlockPoints);
        std::vector<unsigned char> attributes(16 * kBlockPoints);
        std::vector<unsigned char> times(8 * kBlockPoints);
        for (;;) {
            std::uint32_t got = 0;
            std::int32_t endOfFrame = 0;
            if (ifc.read(stream, kBlockPoints, xyz.data(), attributes.data(), times.data(), &got, &endOfFrame)
                != 0) {
                reportError(out, err, "Error reading %s\n", path);
                failed = true;
                break;
            }
            // Never look past our buffer, whatever count the library reports.
            if (got > kBlockPoints)
                got = kBlockPoints;
            read += got;
            if (got == 0)
                break;
            for (std::uint32_t i = 0; i < got && !failed; ++i) {
                const float x = xyz[3 * i];
                const float y = xyz[3 * i + 1];
                const float z = xyz[3 * i + 2];
                if (!range.keeps(x, y, z))
                    continue;
                if (!writePointRecord(bov.get(), x, y, z)) {
                    closeAfterFailedWrite(bov, bovPath, out);
                    failed = true;
                } else {
                    ++written;
                }
            }
            if (failed)
                break;
        }
        if (!bov.close() && !failed) {
            closeAfterFailedWrite(bov, bovPath, out);
            failed = true;
        }
    }

    if (ifc.close(stream) != 0) {
        reportError(out, err, "Error, closing %s\n", path);
        return;
    }
    if (!failed)
        printCompletion(out, written, read, path);
}

} // namespace pontrel
