/*
 * Tests the point-file loader and the cloud copy through what they return and print. Each test
 * writes raw float bytes into a TempDir, loads them through a helper that captures standard
 * output, and checks points, counts, bounding box, offsets and pose fields against values traced
 * by hand. Every refusal is checked twice: the loader returns null and prints exactly one line of
 * text. Offsets come from a second file beside the point file, and the cases show which names pair
 * up and how short or non-finite contents are handled.
 */
#include "engine/PointCloud.h"

#include "TempDir.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Runs loadBov with standard output captured so tests can compare the exact message. out is
// overwritten on every call, so a load that prints nothing leaves it empty.
std::unique_ptr<PointCloud> load(const std::string& path, std::string& out)
{
    CaptureStdout();
    auto cloud = loadBov(path);
    out = GetCapturedStdout();
    return cloud;
}

// Exact equality on doubles: -0.0 compares equal to 0.0 here, which is why the large-file test
// checks the sign bit separately.
void expectBox(const PointCloud& c, double x0, double y0, double z0, double x1, double y1, double z1)
{
    EXPECT_EQ(c.minX, x0);
    EXPECT_EQ(c.minY, y0);
    EXPECT_EQ(c.minZ, z0);
    EXPECT_EQ(c.maxX, x1);
    EXPECT_EQ(c.maxY, y1);
    EXPECT_EQ(c.maxZ, z1);
}

TEST(EngineLoad, RefusesPathsWithoutTheExtensionAndUnopenableFiles)
{
    TempDir dir;
    std::string out;
    // Each file holds one valid record, so only the name can cause the refusal: wrong case, a
    // foreign extension, no dot, and a truncated extension all get the same message.
    for (const char* name : { "scan.BOV", "scan.txt", "bov", "scan.bo" }) {
        const std::string p = dir.writePoints(name, { 1, 2, 3 });
        EXPECT_EQ(load(p, out), nullptr) << name;
        EXPECT_EQ(out, "Error, unrecognized file type.\n") << name;
    }
    const std::string missing = dir.file("missing.bov");
    EXPECT_EQ(load(missing, out), nullptr);
    EXPECT_EQ(out, "Failed to open file " + missing + "\n");

    // A folder opens for reading on some systems but is no point file.
    const std::string folder = dir.file("folder.bov");
    // The folder carries the accepted extension, so it gets past the name check and must be
    // refused when opened.
    std::filesystem::create_directory(folder);
    EXPECT_EQ(load(folder, out), nullptr);
    EXPECT_EQ(out, "Failed to open file " + folder + "\n");
}

TEST(EngineLoad, ReadsWholeRecordsInOrderWithBoxAndNoOffsetFile)
{
    TempDir dir;
    const std::vector<float> pts = { 1.5f, -2.0f, 3.0f, -4.0f, 5.0f, 0.25f };
    // 25 bytes: two whole 12-byte records plus one stray 0xAB byte, which is dropped, so numPoints
    // is 2. Box trace: x from 1.5 and -4, y from -2 and 5, z from 3 and 0.25.
    std::vector<unsigned char> bytes(25, 0xAB);
    std::memcpy(bytes.data(), pts.data(), 24);
    std::string out;
    auto c = load(dir.write("two.bov", bytes.data(), bytes.size()), out);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(out, "");
    EXPECT_EQ(c->numPoints, 2);
    EXPECT_EQ(c->points, pts);
    expectBox(*c, -4.0, -2.0, 0.25, 1.5, 5.0, 3.0);
    // No offset file was written, so offsets stay zero; per-point arrays stay empty and isBase
    // stays false.
    EXPECT_TRUE(c->dist.empty());
    EXPECT_TRUE(c->cls.empty());
    EXPECT_FALSE(c->isBase);
    EXPECT_EQ(c->offX, 0.0);
    EXPECT_EQ(c->offY, 0.0);
    EXPECT_EQ(c->offZ, 0.0);
    // The six pose fields are checked together through their sum.
    EXPECT_EQ(c->tx + c->ty + c->tz + c->roll + c->pitch + c->yaw, 0.0);

    // A zero-byte file is a valid cloud with no points and an all-zero box, not a failure.
    auto empty = load(dir.write("empty.bov", "", 0), out);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->numPoints, 0);
    EXPECT_TRUE(empty->points.empty());
    expectBox(*empty, 0, 0, 0, 0, 0, 0);

    // Three identical points give a box of zero extent at that point.
    auto same = load(dir.writePoints("same.bov", { 7, 8, 9, 7, 8, 9, 7, 8, 9 }), out);
    ASSERT_NE(same, nullptr);
    expectBox(*same, 7, 8, 9, 7, 8, 9);
}

TEST(EngineLoad, OffsetFileBesideThePointFile)
{
    TempDir dir;
    // The offset file holds three doubles, 24 bytes in all.
    const double off[3] = { 2000.0, 1000.5, -3000.25 };
    struct Case
    {
        const char* bov;
        const char* boh;
        size_t bytes;
        double x, y, z;
    } cases[] = {
        { "a.bov", "a.boh", 24, 2000.0, 1000.5, -3000.25 },
        { "scan.bov.old", "scan.bov.olh", 24, 2000.0, 1000.5, -3000.25 },
        { "short.bov", "short.boh", 20, 2000.0, 1000.5, 0.0 }, // only whole values count
        { "tiny.bov", "tiny.boh", 7, 0.0, 0.0, 0.0 },
        { "none.bov", "other.boh", 24, 0.0, 0.0, 0.0 },
    };
    // Traces: 20 bytes hold two whole doubles, so z stays 0; 7 bytes hold none, so all stay 0;
    // other.boh does not match the point file's name and is ignored. None of these prints
    // anything.
    for (const Case& c : cases) {
        dir.writePoints(c.bov, { 1, 1, 1 });
        dir.write(c.boh, off, c.bytes);
        std::string out;
        auto cloud = load(dir.file(c.bov), out);
        ASSERT_NE(cloud, nullptr) << c.bov;
        EXPECT_EQ(out, "") << c.bov;
        EXPECT_EQ(cloud->offX, c.x) << c.bov;
        EXPECT_EQ(cloud->offY, c.y) << c.bov;
        EXPECT_EQ(cloud->offZ, c.z) << c.bov;
    }
}

TEST(EngineLoad, RefusesAnOffsetFileHoldingAValueThatIsNotFinite)
{
    TempDir dir;
    const std::string bov = dir.writePoints("scan.bov", { 1, 1, 1 });
    const std::string boh = dir.file("scan.boh");
    // Each non-finite value is tried at each of the three positions, and every case refuses the
    // whole load, not just that offset.
    for (const double bad : { std::numeric_limits<double>::quiet_NaN(),
             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() }) {
        for (int at = 0; at < 3; ++at) {
            double off[3] = { 2000.0, 1000.5, -3000.25 };
            off[at] = bad;
            dir.write("scan.boh", off, sizeof off);
            std::string out;
            EXPECT_EQ(load(bov, out), nullptr) << bad << " at " << at;
            EXPECT_EQ(out, "Error, offset file " + boh + " holds a value that is not a finite number.\n");
        }
    }
}

TEST(EngineLoad, NonFinitePointsStayOutOfTheBox)
{
    TempDir dir;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::string out;
    // The first record is not finite: it must not seed the box, and the infinity must not widen it.
    auto c = load(dir.writePoints("bad.bov", { nan, 0, 0, 1, 2, 3, 4, -inf, 0, -1, 5, 6 }), out);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->numPoints, 4);
    EXPECT_TRUE(std::isnan(c->points[0]));
    expectBox(*c, -1, 2, 3, 1, 5, 6);

    // With no finite record the box falls back to all zeros, while both records still count.
    auto all = load(dir.writePoints("allbad.bov", { nan, nan, nan, inf, 1, 1 }), out);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->numPoints, 2);
    expectBox(*all, 0, 0, 0, 0, 0, 0);
}

// Large files take the wide passes of the box; the extremes sit at every place of a step of eight,
// and a zero extreme or a non-finite value anywhere makes the exact rule decide.
TEST(EngineLoad, BoxOfLargeFilesMatchesThePointByPointRule)
{
    TempDir dir;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(1, 2);
    for (int place = 0; place < 10; ++place) {
        for (const char* twist : { "plain", "zero", "nan", "inf" }) {
            // 4099 is 8*512+3, so every count leaves records for the scalar tail after the
            // eight-wide passes.
            std::vector<float> pts(3 * (4099 + size_t(place)));
            for (float& v : pts)
                v = u(rng);
            // The -5 lands at point index 16*place + place%8, whose position within a step of
            // eight is place%8, covering every position as place runs 0..9.
            const size_t at = 3 * (16 * size_t(place) + size_t(place) % 8);
            pts[at] = -5;
            pts[at + 4] = 9; // y of the next point
            pts[pts.size() - 1] = 0.5f; // the last z, in the scalar tail
            if (std::string(twist) == "zero")
                pts[at + 8]
                    = -0.0f; // z of the point after: the box's upper z stays 2 at most, lower becomes -0
            if (std::string(twist) == "nan")
                pts[at + 2] = std::numeric_limits<float>::quiet_NaN(); // its point stays out of the box
            if (std::string(twist) == "inf")
                pts[at + 1] = std::numeric_limits<float>::infinity();
            std::string out;
            auto c = load(dir.writePoints("big.bov", pts), out);
            ASSERT_NE(c, nullptr);
            // A reference box built with the same skip rule in double; there are always finite
            // points, so the ±1e30 seeds are always replaced.
            double lo[3] = { 1e30, 1e30, 1e30 }, hi[3] = { -1e30, -1e30, -1e30 };
            for (size_t p = 0; p < pts.size(); p += 3) {
                if (!(std::isfinite(pts[p]) && std::isfinite(pts[p + 1]) && std::isfinite(pts[p + 2])))
                    continue;
                for (int a = 0; a < 3; ++a) {
                    lo[a] = std::min<double>(lo[a], pts[p + size_t(a)]);
                    hi[a] = std::max<double>(hi[a], pts[p + size_t(a)]);
                }
            }
            expectBox(*c, lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
            // Only the zero twist makes -0 the smallest z, because every other z is at least 0.5,
            // so the sign bit must be set exactly then.
            EXPECT_EQ(std::signbit(c->minZ), std::string(twist) == "zero") << place << twist;
            ASSERT_EQ(c->points.size(), pts.size());
            // Compared bytewise because a NaN never compares equal, so vector equality would fail
            // in the nan twist.
            EXPECT_EQ(std::memcmp(c->points.data(), pts.data(), pts.size() * sizeof(float)), 0)
                << place << twist;
        }
    }
}

TEST(EngineLoad, RefusesMoreRecordsThanACountCanHold)
{
    TempDir dir;
    const std::string p = dir.file("huge.bov");
    {
        std::ofstream(p, std::ios::binary);
    }
    // A sparse file: its size says 2^31 records without taking the space.
    std::error_code ec;
    // 12 bytes per record times 2^31 is one record more than 2147483647, the largest count
    // accepted.
    std::filesystem::resize_file(p, std::uintmax_t(12) * (std::uintmax_t(1) << 31), ec);
    // Skipped where the filesystem cannot make a file this large.
    if (ec)
        GTEST_SKIP() << "no sparse file here: " << ec.message();
    std::string out;
    EXPECT_EQ(load(p, out), nullptr);
    EXPECT_EQ(out, "Error, file " + p + " holds 2147483648 points, more than 2147483647.\n");
}

TEST(EngineLoad, CopyIsDeepAndDropsPerPointArrays)
{
    PointCloud src;
    src.points = { 1, 2, 3, 4, 5, 6 };
    src.numPoints = 2;
    src.dist = { 0.5f, 1.0f };
    src.cls = { 3, 4 };
    src.minX = 1, src.minY = 2, src.minZ = 3, src.maxX = 4, src.maxY = 5, src.maxZ = 6;
    src.tx = 7, src.ty = 8, src.tz = 9, src.pitch = 0.1, src.yaw = 0.2, src.roll = 0.3;
    src.offX = 1000, src.offY = 2000, src.offZ = 3000;
    src.isBase = true;
    // copyCloud copies points into a new buffer, along with the count, box, pose and offsets. It
    // leaves dist and cls empty, clears isBase, and leaves the source unchanged.
    auto c = copyCloud(src);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->points, src.points);
    EXPECT_NE(c->points.data(), src.points.data());
    EXPECT_EQ(c->numPoints, 2);
    expectBox(*c, 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(c->tx, 7);
    EXPECT_EQ(c->ty, 8);
    EXPECT_EQ(c->tz, 9);
    EXPECT_EQ(c->pitch, 0.1);
    EXPECT_EQ(c->yaw, 0.2);
    EXPECT_EQ(c->roll, 0.3);
    EXPECT_EQ(c->offX, 1000);
    EXPECT_EQ(c->offY, 2000);
    EXPECT_EQ(c->offZ, 3000);
    EXPECT_TRUE(c->dist.empty());
    EXPECT_TRUE(c->cls.empty());
    EXPECT_FALSE(c->isBase);
    EXPECT_EQ(src.dist.size(), 2u);
    EXPECT_TRUE(src.isBase);
}

} // namespace
