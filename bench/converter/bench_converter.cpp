// Pontrel's readers on a generated 1,000,000-point text file and the matching OBJ file, filter off
// and on, beside the floor that the per-record flush sets: 1,000,000 writes of 12 bytes, each
// followed by a flush, to a file in the same folder. "vs_floor" is a run's time over the floor's.
#include "Readers.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
constexpr long kPoints = 1000000;

// The generated sources, in a private temporary folder removed at exit.
class Data
{
public:
    Data()
    {
        std::string pattern = (fs::temp_directory_path() / "pontrel-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        dir_ = pattern;
        std::FILE* txt = std::fopen(txtPath().c_str(), "w");
        std::FILE* obj = std::fopen(objPath().c_str(), "w");
        if (!txt || !obj) {
            std::perror("bench data");
            std::exit(1);
        }
        std::uint64_t state = 12345;
        const auto next = [&state] {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            return static_cast<double>(state >> 11) * 0x1.0p-53;
        };
        std::fputs("X Y Z\n", txt);
        std::fputs("# generated\n", obj);
        for (long i = 0; i < kPoints; ++i) {
            // A scan around a station at (1500, 2500, 300): ranges up to 100 m.
            const double x = 1500.0 + 200.0 * (next() - 0.5);
            const double y = 2500.0 + 200.0 * (next() - 0.5);
            const double z = 300.0 + 20.0 * next();
            std::fprintf(txt, "%.3f %.3f %.3f\n", x, y, z);
            std::fprintf(obj, "v %.3f %.3f %.3f\n", x, y, z);
        }
        std::fclose(txt);
        std::fclose(obj);
        sink_ = std::fopen("/dev/null", "w");
    }
    ~Data()
    {
        if (sink_)
            std::fclose(sink_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string txtPath() const { return (dir_ / "points.txt").string(); }
    std::string objPath() const { return (dir_ / "points.obj").string(); }
    std::string floorPath() const { return (dir_ / "floor.bov").string(); }
    std::FILE* sink() const { return sink_; }

private:
    fs::path dir_;
    std::FILE* sink_ = nullptr;
};

Data& data()
{
    static Data d;
    return d;
}

double floorSeconds = 0.0;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FlushFloor(benchmark::State& state)
{
    const std::string path = data().floorPath();
    const unsigned char record[12] = {};
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        for (long i = 0; i < kPoints; ++i) {
            std::fwrite(record, 1, sizeof record, f);
            std::fflush(f);
        }
        std::fclose(f);
        total += secondsSince(start);
    }
    floorSeconds = total / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kPoints);
}

template <void (*Convert)(const char*, int, double, double, std::FILE*, std::FILE*)>
void runConverter(benchmark::State& state, const std::string& path)
{
    // With the filter on, the points 2900 m to 3000 m from the source's origin are kept (about 40%).
    const int filter = static_cast<int>(state.range(0));
    const double minSq = 2900.0 * 2900.0;
    const double maxSq = 3000.0 * 3000.0;
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Convert(path.c_str(), filter, minSq, maxSq, data().sink(), data().sink());
        total += secondsSince(start);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    if (floorSeconds > 0.0)
        state.counters["vs_floor"] = total / static_cast<double>(state.iterations()) / floorSeconds;
}

void BM_ConvertTxt(benchmark::State& state)
{
    runConverter<pontrel::convertTxt>(state, data().txtPath());
}
void BM_ConvertObj(benchmark::State& state)
{
    runConverter<pontrel::convertObj>(state, data().objPath());
}

BENCHMARK(BM_FlushFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConvertTxt)->ArgName("filter")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConvertObj)->ArgName("filter")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
