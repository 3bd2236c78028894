// Engine timings on generated terrestrial scans, with nanoflann's k-d tree and a plain file read
// measured in the same run as the yardsticks; the ratios are printed after the table.
#include "TerrestrialScene.h"
#include "engine/HashGrid.h"
#include "engine/Placement.h"
#include "engine/PointCloud.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nanoflann.hpp>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t pointsPerCloud = 2000000;

// The same points in random order: scans exported or merged by other tools are not in sweep order.
PointCloud shuffled(const PointCloud& cloud, uint32_t seed)
{
    std::vector<uint32_t> order(size_t(cloud.numPoints));
    for (size_t p = 0; p < order.size(); ++p)
        order[p] = uint32_t(p);
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    std::vector<float> xyz(cloud.points.size());
    for (size_t p = 0; p < order.size(); ++p)
        for (size_t a = 0; a < 3; ++a)
            xyz[3 * p + a] = cloud.points[3 * size_t(order[p]) + a];
    return terrestrial::toCloud(std::move(xyz));
}

struct Data
{
    PointCloud base, scan;
    std::filesystem::path dir;
    std::string bovPath;

    Data()
    {
        terrestrial::ScanSettings st;
        st.points = pointsPerCloud;
        base = terrestrial::toCloud(terrestrial::generate(st));
        st.scannerX = 0.8, st.scannerY = -0.5, st.seed = 7, st.moveObjects = true;
        scan = terrestrial::toCloud(terrestrial::generate(st));
        dir = std::filesystem::temp_directory_path() / ("engine-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        bovPath = (dir / "base.bov").string();
        std::ofstream(bovPath, std::ios::binary)
            .write(
                reinterpret_cast<const char*>(base.points.data()), std::streamsize(base.points.size() * 4));
    }
    ~Data()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Data& data()
{
    static Data d;
    return d;
}

struct Shuffled
{
    PointCloud base = shuffled(data().base, 11), scan = shuffled(data().scan, 12);
};

Shuffled& shuffledData()
{
    static Shuffled d;
    return d;
}

const PointCloud& baseOf(bool shuffle)
{
    return shuffle ? shuffledData().base : data().base;
}

PointCloud& scanOf(bool shuffle)
{
    return shuffle ? shuffledData().scan : data().scan;
}

// The engine reports on standard output; keep that out of the benchmark table while timing.
class Quiet
{
public:
    Quiet()
    {
        std::fflush(stdout);
        saved_ = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~Quiet()
    {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

private:
    int saved_;
};

struct Setting
{
    float cell, min, max;
};
const Setting settings[] = { { 1.0f, 0.01f, 1.0f }, { 0.2f, 0.0f, 0.2f } };

void BM_LoadBov(benchmark::State& state)
{
    const std::string& path = data().bovPath;
    for (auto _ : state) {
        auto cloud = loadBov(path);
        benchmark::DoNotOptimize(cloud->points.data());
    }
}

// The floor for loading: one read of the whole file into a fresh buffer of its size.
void BM_ReadFloor(benchmark::State& state)
{
    const std::string& path = data().bovPath;
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY);
        struct stat st;
        fstat(fd, &st);
        std::unique_ptr<char[]> buffer(new char[size_t(st.st_size)]);
        size_t done = 0;
        while (done < size_t(st.st_size)) {
            const ssize_t got = read(fd, buffer.get() + done, size_t(st.st_size) - done);
            if (got <= 0)
                break;
            done += size_t(got);
        }
        close(fd);
        benchmark::DoNotOptimize(buffer.get());
    }
}

void BM_BuildHashGrid(benchmark::State& state)
{
    const Setting& s = settings[state.range(0)];
    const PointCloud& base = data().base;
    for (auto _ : state) {
        auto grid = buildHashGrid(base, s.cell);
        benchmark::DoNotOptimize(grid.get());
    }
    state.SetLabel("cell " + std::to_string(s.cell).substr(0, 3));
}

// What the viewer's change analysis does: build the grid over the base, classify every scan point.
void BM_GridChange(benchmark::State& state)
{
    const Setting& s = settings[state.range(0)];
    const PointCloud& base = baseOf(state.range(1) != 0);
    PointCloud& scan = scanOf(state.range(1) != 0); // dist and cls are its own, as in the viewer
    scan.dist.assign(size_t(scan.numPoints), 0);
    scan.cls.assign(size_t(scan.numPoints), 0);
    for (auto _ : state) {
        auto grid = buildHashGrid(base, s.cell);
        computeChange(scan, *grid, s.min, s.max, s.cell);
        benchmark::DoNotOptimize(scan.dist.data());
    }
    size_t found = 0;
    for (int32_t c : scan.cls)
        found += c <= classAbove;
    state.counters["found%"] = 100.0 * double(found) / double(scan.numPoints);
    state.SetLabel("cell " + std::to_string(s.cell).substr(0, 3) + (state.range(1) ? " shuffled" : ""));
}

void BM_ComputeChangeOnly(benchmark::State& state)
{
    const Setting& s = settings[state.range(0)];
    PointCloud scan = data().scan;
    scan.dist.assign(size_t(scan.numPoints), 0);
    scan.cls.assign(size_t(scan.numPoints), 0);
    auto grid = buildHashGrid(data().base, s.cell);
    for (auto _ : state) {
        computeChange(scan, *grid, s.min, s.max, s.cell);
        benchmark::DoNotOptimize(scan.dist.data());
    }
    state.SetLabel("cell " + std::to_string(s.cell).substr(0, 3));
}

struct CloudAdaptor
{
    const PointCloud& c;
    size_t kdtree_get_point_count() const { return size_t(c.numPoints); }
    float kdtree_get_pt(size_t i, size_t dim) const { return c.points[3 * i + dim]; }
    template <class Box> bool kdtree_get_bbox(Box&) const { return false; }
};
using KdTree
    = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, CloudAdaptor>, CloudAdaptor, 3>;

// The same work with nanoflann: build its k-d tree, one nearest-neighbour query per scan point.
void BM_NanoflannChange(benchmark::State& state)
{
    const CloudAdaptor adaptor { baseOf(state.range(0) != 0) };
    const PointCloud& scan = scanOf(state.range(0) != 0);
    std::vector<float> dist(size_t(scan.numPoints));
    for (auto _ : state) {
        KdTree tree(3, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(10));
        for (int32_t p = 0; p < scan.numPoints; ++p) {
            uint32_t index;
            float d2;
            tree.knnSearch(&scan.points[3 * size_t(p)], 1, &index, &d2);
            dist[size_t(p)] = d2;
        }
        benchmark::DoNotOptimize(dist.data());
    }
    state.SetLabel(state.range(0) ? "shuffled" : "");
}

void BM_TransformCloud(benchmark::State& state)
{
    PointCloud scan = data().scan;
    scan.roll = 0.01, scan.pitch = -0.02, scan.yaw = 1.2, scan.tx = 3, scan.ty = -2, scan.tz = 0.5;
    auto placed = copyCloud(scan);
    Quiet quiet;
    for (auto _ : state) {
        transformCloud(scan, *placed);
        benchmark::DoNotOptimize(placed->points.data());
    }
}

void BM_CalcRMS(benchmark::State& state)
{
    const PointCloud& scan = data().scan;
    auto grid = buildHashGrid(data().base, 1.0f);
    int32_t count = 0;
    Quiet quiet;
    for (auto _ : state)
        benchmark::DoNotOptimize(calcRMS(scan, *grid, 0.01, 1.0, 1.0f, 1.0, count, 1 << 30));
    state.counters["matches"] = count;
}

void BM_AutoCalcYaw(benchmark::State& state)
{
    const PointCloud& scan = data().scan;
    auto grid = buildHashGrid(data().base, 1.0f);
    double rms = 0;
    Quiet quiet;
    for (auto _ : state)
        benchmark::DoNotOptimize(autoCalcYaw(scan, *grid, 0.01, 1.0, 1.0, rms));
}

BENCHMARK(BM_ReadFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBov)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildHashGrid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridChange)
    ->Args({ 0, 0 })
    ->Args({ 1, 0 })
    ->Args({ 0, 1 })
    ->Args({ 1, 1 })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NanoflannChange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeChangeOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformCloud)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalcRMS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoCalcYaw)->Unit(benchmark::kMillisecond);

// Console output as usual, plus the side-by-side ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration) {
                cpu_[r.benchmark_name()] = r.GetAdjustedCPUTime();
                unit_[r.benchmark_name()] = 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
            }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto ratio = [this](const char* what, const std::string& a, const std::string& b) {
            if (cpu_.count(a) && cpu_.count(b))
                std::printf("%-56s %.3f\n", what, cpu_[a] / cpu_[b]);
        };
        std::printf("\nPer point (CPU time / %zu points):\n", pointsPerCloud);
        for (const auto& [name, ns] : cpu_)
            std::printf("%-52s %.1f ns\n", name.c_str(), ns * unit_[name] / double(pointsPerCloud));
        std::printf("\nRatios (CPU time, one thread; below 1 means the first is faster):\n");
        ratio("grid build + change, cell 1   / nanoflann", "BM_GridChange/0/0", "BM_NanoflannChange/0");
        ratio("grid build + change, cell 0.2 / nanoflann", "BM_GridChange/1/0", "BM_NanoflannChange/0");
        ratio("shuffled: grid build + change, cell 1   / nanoflann", "BM_GridChange/0/1",
            "BM_NanoflannChange/1");
        ratio("shuffled: grid build + change, cell 0.2 / nanoflann", "BM_GridChange/1/1",
            "BM_NanoflannChange/1");
        ratio("loadBov / plain read of the file", "BM_LoadBov", "BM_ReadFloor");
    }

private:
    std::map<std::string, double> cpu_, unit_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
