// Engine timings on generated terrestrial scans, with nanoflann's k-d tree and a plain file read
// measured in the same run as the yardsticks; the ratios are printed after the table. The change
// analysis and nanoflann's queries run at 1, 2, 4 and 8 threads and on every core (the last argument);
// run with --benchmark_repetitions=N for medians and spread, as the machine may be shared.
#include "PassiveWait.h"
#include "TerrestrialScene.h"
#include "engine/EngineThreads.h"
#include "engine/HashGrid.h"
#include "engine/Placement.h"
#include "engine/PointCloud.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <nanoflann.hpp>
#include <omp.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Points requested for each generated cloud; the final report divides each median by this count
// for its per-point figure, not by a cloud's actual size.
constexpr size_t pointsPerCloud = 2000000;

// The same points in random order: scans exported or merged by other tools are not in sweep order.
PointCloud shuffled(const PointCloud& cloud, uint32_t seed)
{
    // An identity order shuffled by a seeded mt19937, so with the same standard library every run
    // gets the same permutation; point p of the result is point order[p] of the source. Only
    // coordinates are carried over, and toCloud computes the bounds afresh, which come out the
    // same.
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

// Two scans of one generated scene: base from the default settings, scan from a scanner moved
// aside, with another seed and some objects moved. The base is also written as a .bov file for the
// load benchmarks.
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
        // Only these four fields change, so the scan asks for the same number of points as the
        // base.
        st.scannerX = 0.8, st.scannerY = -0.5, st.seed = 7, st.moveObjects = true;
        scan = terrestrial::toCloud(terrestrial::generate(st));
        // The process id in the folder name keeps concurrent runs apart; the destructor removes
        // the folder and swallows failures through the error code.
        dir = std::filesystem::temp_directory_path() / ("engine-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        bovPath = (dir / "base.bov").string();
        terrestrial::writeBov(bovPath, base.points);
    }
    ~Data()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// A function-local static, so the scans are generated on the first call, which each benchmark
// makes before its timing loop, and the folder is removed at program exit.
Data& data()
{
    static Data d;
    return d;
}

// Built only when a shuffled case first runs; the two seeds permute base and scan independently.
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

// Not const because BM_GridChange writes the scan's dist and cls, so the sweep-order and shuffled
// scans each keep their own results between runs.
PointCloud& scanOf(bool shuffle)
{
    return shuffle ? shuffledData().scan : data().scan;
}

// The engine reports on standard output; keep that out of the benchmark table while timing.
class Quiet
{
public:
    // Flushing first sends anything already buffered to the real output; fd 1 is then saved with
    // dup and pointed at /dev/null, and the extra descriptor closed.
    Quiet()
    {
        std::fflush(stdout);
        saved_ = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    // Flushes before restoring, so what the engine printed while quiet goes to /dev/null and not
    // into the table.
    ~Quiet()
    {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

private:
    int saved_;
};

// Cell size and the min and max passed on to computeChange; range(0) of the grid benchmarks
// indexes settings.
struct Setting
{
    float cell, min, max;
};
const Setting settings[] = { { 1.0f, 0.01f, 1.0f }, { 0.2f, 0.0f, 0.2f } };

void BM_LoadBov(benchmark::State& state)
{
    const std::string& path = data().bovPath;
    for (auto _ : state) {
        // The loaded cloud is freed at the end of each iteration; DoNotOptimize on its points
        // keeps the load from being dropped.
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
        // read may return fewer bytes than asked, so it loops until the file size is reached,
        // stopping early on end of file or error.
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
    // to_string gives six decimals, so substr(0, 3) turns 1.0f into "1.0" and 0.2f into "0.2".
    state.SetLabel("cell " + std::to_string(s.cell).substr(0, 3));
}

// The lowest and highest repetition beside the median, for the spread.
void spread(benchmark::internal::Benchmark* b)
{
    // Extra aggregates named "min" and "max" over the repetitions, which RatioReporter collects by
    // those names when only aggregates are reported.
    b->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->ComputeStatistics(
        "max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

// Thread counts of the scaling runs: 1, 2, 4, 8 up to the machine's cores, and all of them.
std::vector<int64_t> threadCounts()
{
    // hardware_concurrency may return 0, hence the floor of 1. With 6 cores the list is 1, 2, 4,
    // 6; with 8 it is 1, 2, 4, 8, as t < cores stops the doubling before a duplicate; with 16 it
    // is 1, 2, 4, 8, 16. The last entry is always the core count.
    const int64_t cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<int64_t> counts;
    for (int64_t t = 1; t < cores && t <= 8; t *= 2)
        counts.push_back(t);
    counts.push_back(cores);
    return counts;
}

// The engine's thread count for one benchmark run.
class EngineThreadCount
{
public:
    // Sets the engine's thread count for the benchmark's lifetime and puts 0 back at the end, so
    // later benchmarks do not inherit it.
    explicit EngineThreadCount(int64_t count) { setEngineThreads(int(count)); }
    ~EngineThreadCount() { setEngineThreads(0); }
};

// What the viewer's change analysis does: build the grid over the base, classify every scan point.
void BM_GridChange(benchmark::State& state)
{
    // range(0) picks the setting, range(1) sweep order or shuffled, range(2) the thread count.
    const Setting& s = settings[state.range(0)];
    const PointCloud& base = baseOf(state.range(1) != 0);
    PointCloud& scan = scanOf(state.range(1) != 0); // dist and cls are its own, as in the viewer
    // dist and cls are sized to the scan before computeChange writes them.
    scan.dist.assign(size_t(scan.numPoints), 0);
    scan.cls.assign(size_t(scan.numPoints), 0);
    EngineThreadCount threads(state.range(2));
    for (auto _ : state) {
        // The grid is rebuilt inside the loop, so each iteration times build and classification
        // together.
        auto grid = buildHashGrid(base, s.cell);
        computeChange(scan, *grid, s.min, s.max, s.cell);
        benchmark::DoNotOptimize(scan.dist.data());
    }
    // The share of points with a class at or below classAbove, taken from the last iteration's
    // results.
    size_t found = 0;
    for (int32_t c : scan.cls)
        found += c <= classAbove;
    state.counters["found%"] = 100.0 * double(found) / double(scan.numPoints);
    // Gives, for example, "cell 0.2 shuffled, 4 threads".
    state.SetLabel("cell " + std::to_string(s.cell).substr(0, 3) + (state.range(1) ? " shuffled" : "") + ", "
        + std::to_string(state.range(2)) + " threads");
}

void BM_ComputeChangeOnly(benchmark::State& state)
{
    const Setting& s = settings[state.range(0)];
    // A copy, so the shared scan's results are left alone; the grid is built once before the loop,
    // so only computeChange is timed, always on the sweep-order scan.
    PointCloud scan = data().scan;
    scan.dist.assign(size_t(scan.numPoints), 0);
    scan.cls.assign(size_t(scan.numPoints), 0);
    EngineThreadCount threads(state.range(1));
    auto grid = buildHashGrid(data().base, s.cell);
    for (auto _ : state) {
        computeChange(scan, *grid, s.min, s.max, s.cell);
        benchmark::DoNotOptimize(scan.dist.data());
    }
    state.SetLabel(
        "cell " + std::to_string(s.cell).substr(0, 3) + ", " + std::to_string(state.range(1)) + " threads");
}

// The accessors nanoflann calls on its dataset: the point count and one coordinate of point i from
// the flat xyz array. Returning false from kdtree_get_bbox makes nanoflann compute the bounds
// itself. It holds a reference, so the cloud must outlive the tree.
struct CloudAdaptor
{
    const PointCloud& c;
    size_t kdtree_get_point_count() const { return size_t(c.numPoints); }
    float kdtree_get_pt(size_t i, size_t dim) const { return c.points[3 * i + dim]; }
    template <class Box> bool kdtree_get_bbox(Box&) const { return false; }
};
using KdTree
    = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, CloudAdaptor>, CloudAdaptor, 3>;

// The same work with nanoflann: build its k-d tree once (its constructor builds it), then one
// nearest-neighbour query per scan point, the queries shared out over the given number of threads.
void BM_NanoflannChange(benchmark::State& state)
{
    const CloudAdaptor adaptor { baseOf(state.range(0) != 0) };
    const PointCloud& scan = scanOf(state.range(0) != 0);
    const int threads = int(state.range(1));
    std::vector<float> dist(size_t(scan.numPoints));
    for (auto _ : state) {
        // Leaf size 10; the constructor builds the tree, here inside the loop, so each iteration
        // times build and queries.
        KdTree tree(3, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(10));
        const float* pts = scan.points.data();
#pragma omp parallel for schedule(dynamic, 1024) num_threads(threads)
        for (int32_t p = 0; p < scan.numPoints; ++p) {
            uint32_t index;
            float d2;
            tree.knnSearch(&pts[3 * size_t(p)], 1, &index, &d2);
            dist[size_t(p)] = d2;
        }
        benchmark::DoNotOptimize(dist.data());
    }
    state.SetLabel(std::string(state.range(0) ? "shuffled, " : "") + std::to_string(threads) + " threads");
}

void BM_TransformCloud(benchmark::State& state)
{
    // A copy with a pose set on it; copyCloud makes the destination once, outside the timing, and
    // Quiet hides the engine's output.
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
    // count is written by calcRMS; the "matches" counter shows its value after the last iteration.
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

// Benchmarks run in registration order; BM_ReadFloor and BM_LoadBov are paired in the final
// ratios.
BENCHMARK(BM_ReadFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBov)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildHashGrid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(spread);
// 2 settings x 2 orders x the thread counts. Real time is reported because the default CPU time
// counts only the main thread and would miss the worker threads. Run names such as
// "BM_GridChange/1/0/4" are what RatioReporter looks up.
BENCHMARK(BM_GridChange)
    ->ArgsProduct({ { 0, 1 }, { 0, 1 }, threadCounts() })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(spread);
// Only one thread and every core, in sweep order and shuffled, giving names such as
// "BM_NanoflannChange/0/1".
BENCHMARK(BM_NanoflannChange)
    ->ArgsProduct({ { 0, 1 }, { 1, threadCounts().back() } })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(spread);
BENCHMARK(BM_ComputeChangeOnly)
    ->ArgsProduct({ { 0, 1 }, { 1, threadCounts().back() } })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(spread);
BENCHMARK(BM_TransformCloud)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalcRMS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoCalcYaw)->Unit(benchmark::kMillisecond);

// Console output as usual, plus the side-by-side ratios at the end: medians of the repetitions'
// wall-clock times, with the spread (lowest and highest) of each figure.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Each run is keyed by function name and argument string, for example "BM_GridChange/1/0/4";
    // failed runs are skipped, and the console table is then printed unchanged.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Each repetition when they are reported, else (--benchmark_report_aggregates_only) the
        // lowest, the median and the highest of them.
        for (const Run& r : runs) {
            const std::string name
                = r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
            // GetAdjustedRealTime is per iteration in the run's time unit; dividing by that unit's
            // multiplier gives seconds, for example 12.5 ms / 1000 = 0.0125 s.
            const double seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            if (r.error_occurred)
                continue;
            // RT_Iteration runs are the single repetitions; of the aggregates only min, median and
            // max are kept.
            if (r.run_type == Run::RT_Iteration)
                times_[name].push_back(seconds);
            else if (r.aggregate_name == "min" || r.aggregate_name == "median" || r.aggregate_name == "max")
                aggregates_[name][r.aggregate_name] = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // With aggregates only, a name gets the three values lowest, median, highest, whose middle
        // is the median and whose ends are the spread, so the code below treats both cases alike.
        // Names missing any of the three are left out.
        for (const auto& [name, a] : aggregates_)
            if (!times_.count(name) && a.size() == 3)
                times_[name] = { a.at("min"), a.at("median"), a.at("max") };
        const std::string all = std::to_string(threadCounts().back());
        std::printf("\nWall-clock seconds, median [lowest, highest] of the repetitions, and per point:\n");
        for (auto& [name, t] : times_) {
            // Sorting puts the lowest and highest at the ends and lets median() pick by index;
            // every entry is sorted here before ratio or the speed-up lines use it.
            std::sort(t.begin(), t.end());
            // Per point: median seconds x 1e9 / 2,000,000, so 0.05 s gives 25.0 ns.
            std::printf("%-44s %8.4f [%.4f, %.4f] s  %6.1f ns\n", name.c_str(), median(name), t.front(),
                t.back(), median(name) * 1e9 / double(pointsPerCloud));
        }
        // Skips pairs with a missing side, as when --benchmark_filter left one out. The bracket
        // pairs the extremes: with a in [2, 3] and b in [4, 5] it prints [0.4, 0.75].
        auto ratio = [this](const std::string& what, const std::string& a, const std::string& b) {
            if (!times_.count(a) || !times_.count(b))
                return;
            const auto &ta = times_[a], &tb = times_[b];
            std::printf("%-64s %.3f [%.3f, %.3f]\n", what.c_str(), median(a) / median(b),
                ta.front() / tb.back(), ta.back() / tb.front());
        };
        std::printf("\nRatios of medians [lowest, highest possible] (below 1: the first is faster):\n");
        // Padded to one width so the lines align; the index matches the order of settings.
        const char* cases[] = { "cell 1  ", "cell 0.2" };
        for (int shuffled = 0; shuffled < 2; ++shuffled)
            for (int c = 0; c < 2; ++c) {
                // Names are rebuilt in the argument order setting/order/threads, for example
                // "BM_GridChange/1/0/" followed by the thread count.
                const std::string grid
                    = "BM_GridChange/" + std::to_string(c) + "/" + std::to_string(shuffled) + "/";
                const std::string nano = "BM_NanoflannChange/" + std::to_string(shuffled) + "/";
                const std::string what = std::string(shuffled ? "shuffled, " : "sweep,    ") + cases[c];
                ratio(what + ": grid 1 thread / nanoflann 1 thread", grid + "1", nano + "1");
                ratio(what + ": grid " + all + " threads / nanoflann 1 thread", grid + all, nano + "1");
                ratio(what + ": grid " + all + " threads / nanoflann " + all + " threads", grid + all,
                    nano + all);
            }
        std::printf("\nSpeed-up of grid build + change over one thread (median times):\n");
        for (int shuffled = 0; shuffled < 2; ++shuffled)
            for (int c = 0; c < 2; ++c) {
                const std::string grid
                    = "BM_GridChange/" + std::to_string(c) + "/" + std::to_string(shuffled) + "/";
                std::printf("%s%s:", shuffled ? "shuffled, " : "sweep,    ", cases[c]);
                // Speed-up is the one-thread median over the t-thread median, so 2.00x means half
                // the time; counts without both runs are skipped.
                for (int64_t t : threadCounts())
                    if (times_.count(grid + "1") && times_.count(grid + std::to_string(t)))
                        std::printf("  %lld: %.2fx", (long long)t,
                            median(grid + "1") / median(grid + std::to_string(t)));
                std::printf("\n");
            }
        ratio("nanoflann " + all + " threads / 1 thread, sweep", "BM_NanoflannChange/0/" + all,
            "BM_NanoflannChange/0/1");
        ratio("computeChange alone, cell 1, " + all + " threads / 1 thread", "BM_ComputeChangeOnly/0/" + all,
            "BM_ComputeChangeOnly/0/1");
        ratio("computeChange alone, cell 0.2, " + all + " threads / 1 thread",
            "BM_ComputeChangeOnly/1/" + all, "BM_ComputeChangeOnly/1/1");
        // How far loadBov sits above one raw read of the same file.
        ratio("loadBov / plain read of the file", "BM_LoadBov", "BM_ReadFloor");
    }

private:
    // The middle value for an odd count, the mean of the two middle ones for an even count: {1, 2,
    // 4, 8} gives 3. Needs a sorted, non-empty list; callers check the name first, since
    // operator[] would otherwise insert an empty one.
    double median(const std::string& name)
    {
        const std::vector<double>& t = times_[name];
        return t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
    }
    // Wall-clock seconds per run name: one per repetition, or the lowest, median and highest.
    std::map<std::string, std::vector<double>> times_;
    // Per run name, the min, median and max aggregates keyed by aggregate name.
    std::map<std::string, std::map<std::string, double>> aggregates_;
};

} // namespace

int main(int argc, char** argv)
{
    // Done first: the process may be replaced by a fresh one with the wait policy set, and argv is
    // passed as is so the benchmark flags survive.
    restartWithPassiveWait(argv);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows; anything left is reported and ends the program with
    // 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Used as the display reporter, so its Finalize prints the summary after the table.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
