/*
 * Tests the placement engine: transformCloud rotates and shifts a scan by its pose into a target
 * cloud and refits the box, rotationMatrix builds the rotation, calcRMS scores a scan against a
 * HashGrid built from a base cloud, and autoCalcYaw estimates a yaw correction. Helpers build
 * clouds from flat xyz arrays, and Scene builds a base lattice with its grid. The engine prints to
 * stdout, so each call sits between CaptureStdout and GetCapturedStdout. Several tests also check
 * that printed text exactly, including under a decimal-comma locale.
 */
#include "engine/Placement.h"

#include "DecimalCommaLocale.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Builds a cloud from flat x, y, z triples; numPoints is the size divided by 3, so any trailing
// one or two values are ignored.
PointCloud cloudOf(const std::vector<float>& xyz)
{
    PointCloud c;
    c.points = xyz;
    c.numPoints = int32_t(xyz.size() / 3);
    // The box as the loader takes it.
    for (size_t p = 0; p < xyz.size(); p += 3) {
        const double x = xyz[p], y = xyz[p + 1], z = xyz[p + 2];
        // The first point seeds both ends of every axis, so the min/max updates below never
        // compare against whatever the box held before.
        if (p == 0) {
            c.minX = c.maxX = x, c.minY = c.maxY = y, c.minZ = c.maxZ = z;
            continue;
        }
        c.minX = std::min(c.minX, x), c.maxX = std::max(c.maxX, x);
        c.minY = std::min(c.minY, y), c.maxY = std::max(c.maxY, y);
        c.minZ = std::min(c.minZ, z), c.maxZ = std::max(c.maxZ, z);
    }
    return c;
}

// Places the scan's single point (x, y, z) with the given pose and returns the placed point.
std::array<float, 3> place(std::array<float, 3> p, double roll, double pitch, double yaw)
{
    PointCloud src = cloudOf({ p[0], p[1], p[2] });
    src.roll = roll, src.pitch = pitch, src.yaw = yaw;
    auto dst = copyCloud(src);
    // transformCloud prints a line, and capturing it keeps test output quiet; the text is
    // discarded here.
    CaptureStdout();
    transformCloud(src, *dst);
    GetCapturedStdout();
    return { dst->points[0], dst->points[1], dst->points[2] };
}

TEST(EnginePlacement, EachAngleTurnsTheRightWay)
{
    // Each case turns a unit axis a quarter turn. Yaw q takes x to y, roll q takes y to z, and
    // pitch q takes x to -z and z to x, which fixes the sign convention of each angle.
    const double q = M_PI / 2;
    struct Case
    {
        std::array<float, 3> from;
        double roll, pitch, yaw;
        std::array<float, 3> to;
    } cases[] = {
        { { 1, 0, 0 }, 0, 0, q, { 0, 1, 0 } },
        { { 0, 1, 0 }, q, 0, 0, { 0, 0, 1 } },
        { { 1, 0, 0 }, 0, q, 0, { 0, 0, -1 } },
        { { 0, 0, 1 }, 0, q, 0, { 1, 0, 0 } },
    };
    for (const Case& c : cases) {
        const auto got = place(c.from, c.roll, c.pitch, c.yaw);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(got[size_t(a)], c.to[size_t(a)], 1e-7) << c.roll << " " << c.pitch << " " << c.yaw;
    }

    CaptureStdout();
    const RotationMatrix m = rotationMatrix(0.1, -0.2, 0.3);
    // rotationMatrix itself prints the same line that transformCloud prints.
    EXPECT_EQ(GetCapturedStdout(), "Rotation Matrix Calculated\n");
    // M is a rotation: M * M^T = I.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double dot = 0;
            for (int k = 0; k < 3; ++k)
                dot += m.m[r][k] * m.m[c][k];
            // Each row dotted with each row must give 1 on the diagonal and 0 elsewhere, to within
            // 1e-15.
            EXPECT_NEAR(dot, r == c ? 1.0 : 0.0, 1e-15);
        }
}

TEST(EnginePlacement, TranslationAndIdentityKeepPointsAndBox)
{
    PointCloud src = cloudOf({ 1.5f, -2, 3, 0.1f, 0.2f, 0.3f, -7, 8, -9 });
    src.dist = { 1, 2, 3 };
    src.cls = { 4, 5, 6 };
    auto same = copyCloud(src);
    // isBase is set only on the target so the test can show the flag survives the transform.
    same->isBase = true;
    CaptureStdout();
    transformCloud(src, *same);
    EXPECT_EQ(GetCapturedStdout(), "Rotation Matrix Calculated\n");
    EXPECT_EQ(same->points, src.points);
    EXPECT_EQ(same->minX, src.minX);
    EXPECT_EQ(same->maxZ, src.maxZ);
    EXPECT_TRUE(same->isBase); // only points and box change

    src.tx = 1000, src.ty = -0.5, src.tz = 2;
    auto moved = copyCloud(src);
    CaptureStdout();
    transformCloud(src, *moved);
    GetCapturedStdout();
    for (int p = 0; p < 3; ++p) {
        // The expected value adds the offset in double and then rounds to float. For example, 1.5f
        // + 1000 gives 1001.5, which matches only if the engine does the same.
        EXPECT_EQ(moved->points[size_t(3 * p)], float(double(src.points[size_t(3 * p)]) + 1000));
        EXPECT_EQ(moved->points[size_t(3 * p + 1)], float(double(src.points[size_t(3 * p + 1)]) - 0.5));
        EXPECT_EQ(moved->points[size_t(3 * p + 2)], float(double(src.points[size_t(3 * p + 2)]) + 2));
    }
    EXPECT_EQ(moved->minX, src.minX + 1000);
    EXPECT_EQ(moved->maxX, src.maxX + 1000);
    EXPECT_EQ(moved->minY, src.minY - 0.5);
    EXPECT_EQ(moved->maxZ, src.maxZ + 2);
    // The source cloud must come out of transformCloud unchanged.
    EXPECT_EQ(src.points, cloudOf({ 1.5f, -2, 3, 0.1f, 0.2f, 0.3f, -7, 8, -9 }).points);
    EXPECT_EQ(src.dist.size(), 3u);
}

TEST(EnginePlacement, EmptyTooSmallAndNonFiniteSources)
{
    PointCloud empty;
    PointCloud target;
    CaptureStdout();
    transformCloud(empty, target);
    GetCapturedStdout();
    // With no source points, the target box keeps these sentinel extremes.
    EXPECT_EQ(target.minX, 1e21);
    EXPECT_EQ(target.maxZ, -1e21);

    // A target smaller than the source is left alone rather than overrun.
    PointCloud src = cloudOf({ 1, 2, 3, 4, 5, 6 });
    PointCloud small = cloudOf({ 9, 9, 9 });
    CaptureStdout();
    transformCloud(src, small);
    EXPECT_EQ(
        GetCapturedStdout(), "ERROR, target point set holds fewer points than the scan; nothing placed\n");
    // The size check runs before any write, so the target's points and box stay as they were.
    EXPECT_EQ(small.points, (std::vector<float> { 9, 9, 9 }));
    EXPECT_EQ(small.minX, 9);

    // A point that is not finite does not enter the box.
    PointCloud bad = cloudOf({ 1, 2, 3, std::nanf(""), 0, 0, 4, 5, 6 });
    auto placed = copyCloud(bad);
    CaptureStdout();
    transformCloud(bad, *placed);
    GetCapturedStdout();
    // The NaN point is still copied through; only the box skips it. The box therefore comes from
    // (1, 2, 3) and (4, 5, 6) alone.
    EXPECT_TRUE(std::isnan(placed->points[3]));
    EXPECT_EQ(placed->minX, 1);
    EXPECT_EQ(placed->minY, 2);
    EXPECT_EQ(placed->maxZ, 6);
}

// A base on a 0.5 m lattice around (5, 3, 0) and its grid.
struct Scene
{
    PointCloud base;
    std::unique_ptr<HashGrid> grid;
    // Builds a (2 * half + 1) squared lattice with 0.5 m spacing. Heights come from (i * j) % 7,
    // which is negative when i * j is negative, so z ranges from -0.6 to 0.6.
    explicit Scene(int half = 20, float cell = 1)
    {
        std::vector<float> pts;
        for (int i = -half; i <= half; ++i)
            for (int j = -half; j <= half; ++j)
                pts.insert(
                    pts.end(), { 5 + 0.5f * float(i), 3 + 0.5f * float(j), 0.1f * float((i * j) % 7) });
        base = cloudOf(pts);
        grid = buildHashGrid(base, cell);
    }
};

TEST(EnginePlacement, RmsCountsMatchesUpToTheCapAndTheLimit)
{
    // Scene(3) gives 49 points. The 25 points with even index are raised 0.2 m and the 24 odd ones
    // 0.1 m.
    Scene scene(3);
    ASSERT_NE(scene.grid, nullptr);
    // Every scan point sits 0.1 m or 0.2 m above a base point.
    PointCloud scan = scene.base;
    for (int p = 0; p < scan.numPoints; ++p)
        scan.points[size_t(3 * p + 2)] += p % 2 ? 0.1f : 0.2f;
    int32_t count = -1;
    CaptureStdout();
    const double all = calcRMS(scan, *scene.grid, 0, 1, 1, 1, count, 1000);
    const std::string line = GetCapturedStdout();
    EXPECT_EQ(count, scan.numPoints);
    // RMS is the root of the mean squared distance: sqrt((25 * 0.04 + 24 * 0.01) / 49).
    EXPECT_NEAR(all, std::sqrt((25 * 0.04 + 24 * 0.01) / 49), 1e-6);
    char expected[64];
    std::snprintf(expected, sizeof expected, "RMS = %lf \n", all);
    EXPECT_EQ(line, expected);

    // Cap: a match exactly at the cap counts, one beyond it does not.
    PointCloud one = cloudOf({ 5, 3, 0.5f }); // base point (5, 3, 0) at 0.5 m
    CaptureStdout();
    // The cap is inclusive: a distance of exactly 0.5 counts as a match.
    calcRMS(one, *scene.grid, 0, 1, 1, 0.5, count, 1000);
    EXPECT_EQ(count, 1);
    calcRMS(one, *scene.grid, 0, 1, 1, 0.4999999, count, 1000);
    EXPECT_EQ(count, 0);
    const double none = calcRMS(one, *scene.grid, 0, 1, 1, 0.3, count, 1000);
    EXPECT_EQ(GetCapturedStdout().substr(0, 6), "RMS = ");
    EXPECT_EQ(count, 0);
    // With no matches the result is 0.0, and the "RMS = " line is still printed.
    EXPECT_EQ(none, 0.0);

    // The limit: maxPoints 10 gives 11 matches.
    CaptureStdout();
    calcRMS(scan, *scene.grid, 0, 1, 1, 1, count, 10);
    GetCapturedStdout();
    // Counting stops only once the count exceeds maxPoints, so a limit of 10 yields 11 matches.
    EXPECT_EQ(count, 11);
}

TEST(EnginePlacement, RmsSamplesAboveTenThousandPoints)
{
    Scene scene(50); // 101 x 101 = 10201 base points
    ASSERT_NE(scene.grid, nullptr);
    PointCloud exact = scene.base;
    exact.points.resize(3 * 10000);
    exact.numPoints = 10000;
    PointCloud sampled = scene.base;
    sampled.points.resize(3 * 10001);
    sampled.numPoints = 10001;
    int32_t count = 0;
    CaptureStdout();
    // At 10000 points or fewer, every point is scored.
    calcRMS(exact, *scene.grid, 0, 1, 1, 1, count, 1 << 30);
    EXPECT_EQ(count, 10000);
    // At 10001 points the scan is sampled at about one point in a hundred. The expected count is
    // about 100, and the bounds leave wide room for chance.
    calcRMS(sampled, *scene.grid, 0, 1, 1, 1, count, 1 << 30);
    GetCapturedStdout();
    // About one in a hundred (a binomial with mean 100: far outside 40..200 never happens).
    EXPECT_GT(count, 40);
    EXPECT_LT(count, 200);
}

TEST(EnginePlacement, YawStepUndoesASmallYawError)
{
    Scene scene(30, 1);
    ASSERT_NE(scene.grid, nullptr);
    // The scan in the scanner's own coordinates: the base seen from (5, 3, 0) without rotation.
    PointCloud raw = scene.base;
    for (int p = 0; p < raw.numPoints; ++p) {
        raw.points[size_t(3 * p)] -= 5;
        raw.points[size_t(3 * p + 1)] -= 3;
    }
    const double delta = 0.002;
    raw.tx = 5, raw.ty = 3, raw.yaw = delta;
    auto placed = copyCloud(raw);
    CaptureStdout();
    transformCloud(raw, *placed);
    double rms = -1;
    int32_t matches = -1;
    const double angle = autoCalcYaw(*placed, *scene.grid, 0.0, 1.0, 1.0, rms, &matches);
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(matches, placed->numPoints);
    // The returned angle is the correction, so it has the opposite sign to the injected yaw error.
    EXPECT_NEAR(angle, -delta, 2e-5);
    EXPECT_GT(rms, 0.0);
    EXPECT_LT(rms, 0.05);
    std::ostringstream expected;
    expected << "Rotation Matrix Calculated\n";
    char line[64];
    std::snprintf(line, sizeof line, "RMS = %lf \n", rms);
    // The angle is printed in degrees using a float pi widened to double, so the expected text
    // converts the same way.
    expected << line << "Adjusting by angle " << angle * 180 / double(3.1415927f) << " degrees\n";
    EXPECT_EQ(out, expected.str());
}

TEST(EnginePlacement, YawStepWithNothingToTurn)
{
    Scene scene(3);
    ASSERT_NE(scene.grid, nullptr);
    double rms = -1;
    int32_t matches = -1;
    // Nothing matches (all points outside the grid); the caller learns it from the match count.
    PointCloud away = cloudOf({ 100, 100, 100, -50, 0, 0 });
    CaptureStdout();
    // With no matches the function returns 0 and reports a divide by zero. The caller tells this
    // case apart through the match count.
    EXPECT_EQ(autoCalcYaw(away, *scene.grid, 0, 1, 1, rms, &matches), 0.0);
    EXPECT_EQ(GetCapturedStdout(), "ERROR -- divide by zero in Autocalc Yaw\n");
    EXPECT_EQ(rms, 0.0);
    EXPECT_EQ(matches, 0);
    // Every match at the scanner's horizontal position: rms keeps the gathered sum.
    PointCloud centre = cloudOf({ 5, 3, 0.5f, 5, 3, 0.25f });
    // Both points sit at the scanner's x and y, so they give no leverage for a turn. The function
    // then returns 0 and leaves rms as the raw sum of squared distances, 0.5 squared plus 0.25
    // squared, rather than a root mean.
    centre.tx = 5, centre.ty = 3;
    CaptureStdout();
    EXPECT_EQ(autoCalcYaw(centre, *scene.grid, 0, 1, 1, rms, &matches), 0.0);
    EXPECT_EQ(GetCapturedStdout(), "ERROR -- divide by zero in Autocalc Yaw\n");
    EXPECT_DOUBLE_EQ(rms, 0.25 + 0.0625);
    EXPECT_EQ(matches, 2);
}

TEST(EnginePlacement, RmsLinesKeepTheDecimalPointUnderADecimalCommaLocale)
{
    Scene scene(3);
    ASSERT_NE(scene.grid, nullptr);
    DecimalCommaLocale comma;
    // Skips when the machine cannot switch to a locale that uses a decimal comma.
    if (!comma.active())
        GTEST_SKIP() << comma.reason();
    // Two scan points 0.5 m above base points, away from the scanner at the origin.
    PointCloud scan = cloudOf({ 5, 3, 0.5f, 4.5f, 3, 0.5f });
    int32_t count = 0;
    CaptureStdout();
    calcRMS(scan, *scene.grid, 0, 1, 1, 1, count, 1000);
    // Both points are 0.5 m from their base points. The printed value must still use a decimal
    // point while the comma locale is active.
    EXPECT_EQ(GetCapturedStdout(), "RMS = 0.500000 \n");
    double rms = 0;
    CaptureStdout();
    // This call omits the matches argument.
    autoCalcYaw(scan, *scene.grid, 0, 1, 1, rms);
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), "RMS = 0.500000 \n");
    // No line of the yaw output, including the angle in degrees, may contain a comma.
    EXPECT_EQ(out.find(','), std::string::npos) << out;
}

} // namespace
