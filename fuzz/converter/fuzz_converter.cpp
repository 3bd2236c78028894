// Feeds random bytes to Pontrel's line parsers (checked against scanf, which defines them) and,
// as a whole file, through the text and OBJ readers. The readers write into a private temporary
// folder that is removed at exit.
#include "Readers.h"
#include "TempFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// One per process: a private temporary folder and a write stream on /dev/null that takes both of
// the readers' output streams; folder is declared first so it is built before dir copies its path.
struct Workspace
{
    Workspace()
        : folder("pontrel-fuzz")
        , dir(folder.path())
        , sink(std::fopen("/dev/null", "w"))
    {
        if (!sink)
            std::abort();
    }
    ~Workspace() { std::fclose(sink); }
    fuzz_support::TempFolder folder;
    fs::path dir;
    std::FILE* sink;
};

// A function-local static, made on the first input and destroyed at normal exit, which removes the
// folder and everything in it.
Workspace& workspace()
{
    static Workspace w;
    return w;
}

// Compares bit patterns, so identical NaNs match and 0.0 differs from -0.0: the parsers must
// reproduce sscanf's result exactly.
bool same(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void checkParsers(const char* line)
{
    double x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0;
    char a, b, c, d;
    const bool txt = pontrel::parseTxtLine(line, x, y, z);
    // The text parser must succeed exactly when sscanf fills all five fields, that is three
    // numbers each followed by one separator character.
    if (txt != (std::sscanf(line, "%lf%c%lf%c%lf", &rx, &a, &ry, &b, &rz) == 5))
        std::abort();
    if (txt && !(same(x, rx) && same(y, ry) && same(z, rz)))
        std::abort();
    const bool obj = pontrel::parseObjLine(line, x, y, z);
    // E.g. "v 1 2 3" gives c='v' and d=' '; any other first character must be rejected.
    if (obj != (std::sscanf(line, "%c%c%lf%c%lf%c%lf", &c, &d, &rx, &a, &ry, &b, &rz) == 7 && c == 'v'))
        std::abort();
    if (obj && !(same(x, rx) && same(y, ry) && same(z, rz)))
        std::abort();
}

void convertFile(const std::string& source, const std::string& bov, const std::uint8_t* data,
    std::size_t size, void (*convert)(const char*, int, double, double, std::FILE*, std::FILE*), int filter)
{
    std::FILE* f = std::fopen(source.c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    convert(source.c_str(), filter, 4.0, 2500.0, workspace().sink, workspace().sink);
    std::error_code ec;
    // The written point file must hold whole 12-byte records; on error file_size returns -1 as
    // unsigned, which leaves 3 and aborts.
    if (fs::file_size(bov, ec) % 12 != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Each line the readers see is at most 255 characters.
    char line[256];
    // Bytes past 255 are dropped and a NUL ends the string early.
    const std::size_t n = size < 255 ? size : 255;
    std::memcpy(line, data, n);
    line[n] = '\0';
    checkParsers(line);

    const Workspace& w = workspace();
    // The first byte picks filter 0, 1 or 2; empty input uses 0.
    const int filter = size > 0 ? data[0] % 3 : 0;
    convertFile(
        (w.dir / "in.txt").string(), (w.dir / "in.bov").string(), data, size, pontrel::convertTxt, filter);
    convertFile(
        (w.dir / "in.obj").string(), (w.dir / "in.bov").string(), data, size, pontrel::convertObj, filter);
    return 0;
}
