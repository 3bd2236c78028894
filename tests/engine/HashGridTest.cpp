#include "engine/HashGrid.h"

#include "engine/EngineThreads.h"
#include "engine/GridCell.h"
#include "engine/GridSearch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <tuple>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

PointCloud makeCloud(const std::vector<float>& xyz)
{
    PointCloud c;
    c.points = xyz;
    c.numPoints = int32_t(xyz.size() / 3);
    bool any = false;
    for (size_t p = 0; p + 2 < xyz.size(); p += 3) {
        if (!(std::isfinite(xyz[p]) && std::isfinite(xyz[p + 1]) && std::isfinite(xyz[p + 2])))
            continue;
        if (!any) {
            c.minX = c.maxX = xyz[p];
            c.minY = c.maxY = xyz[p + 1];
            c.minZ = c.maxZ = xyz[p + 2];
            any = true;
        }
        c.minX = std::min<double>(c.minX, xyz[p]);
        c.maxX = std::max<double>(c.maxX, xyz[p]);
        c.minY = std::min<double>(c.minY, xyz[p + 1]);
        c.maxY = std::max<double>(c.maxY, xyz[p + 1]);
        c.minZ = std::min<double>(c.minZ, xyz[p + 2]);
        c.maxZ = std::max<double>(c.maxZ, xyz[p + 2]);
    }
    return c;
}

std::unique_ptr<HashGrid> build(const PointCloud& c, float s, std::string& out)
{
    CaptureStdout();
    auto g = buildHashGrid(c, s);
    out = GetCapturedStdout();
    return g;
}

// ---- An independent, plain implementation of the search rules, over the base cloud itself. ----

struct Reference
{
    const PointCloud& base;
    double s;
    double lo[3];
    int64_t n[3];
    std::map<std::array<int64_t, 3>, std::vector<int>> cells; // base indices, newest first

    Reference(const PointCloud& cloud, float cellSize)
        : base(cloud)
        , s(cellSize)
    {
        const double hi[3] = { cloud.maxX, cloud.maxY, cloud.maxZ };
        lo[0] = cloud.minX, lo[1] = cloud.minY, lo[2] = cloud.minZ;
        for (int a = 0; a < 3; ++a)
            n[a] = int64_t((hi[a] - lo[a]) / s) + 1;
        for (int p = cloud.numPoints - 1; p >= 0; --p) {
            std::array<int64_t, 3> c;
            if (cellOf(&cloud.points[3 * size_t(p)], c))
                cells[c].push_back(p);
        }
    }

    bool cellOf(const float* p, std::array<int64_t, 3>& c) const
    {
        for (int a = 0; a < 3; ++a) {
            const double q = (double(p[a]) - lo[a]) / s;
            if (!(q > -1.0 && q < double(n[a])))
                return false;
            c[a] = int64_t(q);
        }
        return true;
    }

    double d2(const float* p, int b) const
    {
        double sum = 0;
        for (int a = 0; a < 3; ++a) {
            const double d = double(base.points[3 * size_t(b) + a]) - double(p[a]);
            sum += d * d;
        }
        return sum;
    }

    struct Result
    {
        int status = statusNone;
        float bestSq = noDistance;
        int index = -1;
    };

    Result find(const float* p, float minSq, float max) const
    {
        Result r;
        std::array<int64_t, 3> own;
        if (!cellOf(p, own)) {
            r.status = statusOutside;
            return r;
        }
        double best = 9999;
        // true = stop now
        auto visit = [&](const std::array<int64_t, 3>& c) {
            auto it = cells.find(c);
            if (it == cells.end())
                return false;
            for (int b : it->second) {
                const double d = d2(p, b);
                if (r.index < 0 || d < best) {
                    r.index = b;
                    best = d;
                }
                if (minSq > best)
                    return true;
            }
            return false;
        };
        int64_t from[3], to[3];
        if (cells.count(own)) {
            if (visit(own)) {
                r.status = statusFound;
                r.bestSq = float(best);
                return r;
            }
            const float rad = float(std::sqrt(best));
            for (int a = 0; a < 3; ++a) {
                const double rel = double(p[a]) - lo[a];
                from[a] = std::trunc((rel - rad) / s) < double(own[a]) ? own[a] - 1 : own[a];
                to[a] = std::trunc((rel + rad) / s) > double(own[a]) ? own[a] + 1 : own[a];
            }
        } else {
            const int64_t R = int64_t(std::ceil(max / float(s)));
            for (int a = 0; a < 3; ++a) {
                from[a] = own[a] - R;
                to[a] = own[a] + R;
            }
        }
        for (int64_t i = from[0]; i <= to[0]; ++i)
            for (int64_t j = from[1]; j <= to[1]; ++j)
                for (int64_t k = from[2]; k <= to[2]; ++k) {
                    const std::array<int64_t, 3> c = { i, j, k };
                    if (c == own || i < 0 || j < 0 || k < 0 || i >= n[0] || j >= n[1] || k >= n[2])
                        continue;
                    if (visit(c)) {
                        r.status = statusFound;
                        r.bestSq = float(best);
                        return r;
                    }
                }
        if (r.index >= 0) {
            r.status = statusFound;
            r.bestSq = float(best);
        }
        return r;
    }
};

int referenceClass(int status, float min, float max, float d)
{
    if (status < 0)
        return 258;
    if (status == 0)
        return 259;
    if (d > min && d < max)
        return std::clamp(int(std::floor(256.0 * (double(d) - min) / (double(max) - min))), 0, 255);
    return d <= min ? 256 : 257;
}

// ---- Building ----

TEST(EngineGrid, RefusesBadCellSizesBoxesAndCellCounts)
{
    const PointCloud ok = makeCloud({ 0, 0, 0, 1, 1, 1 });
    std::string out;
    for (float s : { 0.0f, -1.0f, nan, inf, -inf }) {
        EXPECT_EQ(build(ok, s, out), nullptr) << s;
        EXPECT_EQ(out, "ERROR, hash table cell size must be a finite number greater than 0\n") << s;
    }
    PointCloud badBox = ok;
    badBox.maxY = std::numeric_limits<double>::infinity();
    EXPECT_EQ(build(badBox, 1, out), nullptr);
    EXPECT_EQ(out, "ERROR, hash table bounding box is not finite\n");
    badBox.maxY = std::nan("");
    EXPECT_EQ(build(badBox, 1, out), nullptr);
    EXPECT_EQ(out, "ERROR, hash table bounding box is not finite\n");

    // The box of an empty placed scan: minimum 1e21, maximum -1e21.
    PointCloud inverted;
    inverted.minX = inverted.minY = inverted.minZ = 1e21;
    inverted.maxX = inverted.maxY = inverted.maxZ = -1e21;
    EXPECT_EQ(build(inverted, 1, out), nullptr);
    EXPECT_EQ(out, "ERROR, hash table bounding box is empty (minimum above maximum)\n");

    // Only a cell index beyond 32 bits is refused; a huge sparse box is not.
    EXPECT_EQ(build(ok, std::numeric_limits<float>::denorm_min(), out), nullptr);
    EXPECT_EQ(out,
        "ERROR, hash table would need 713623846352979940529142984724747568191373312 cells along one "
        "axis, more than 2147483647; use a larger cell size\n");
    PointCloud wide = makeCloud({ 0, 0, 0, 1000, 1000, 1000 });
    auto g = build(wide, 0.001f, out);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(out, "");
    EXPECT_EQ(g->nx, 1000000); // 0.001f is a little above 0.001
    EXPECT_EQ(g->numCells(), 2u);
}

TEST(EngineGrid, CellsHoldTheirPointsInReverseOrderUpToTheUpperFace)
{
    // Cell 1: three points; the point on the upper face x = maxX = 2 lands in the last cell (nx = 3).
    const PointCloud base = makeCloud({ 1.1f, 0, 0, 0, 0, 0, 1.5f, 0, 0, 2, 0, 0, 1.9f, 0, 0 });
    std::string out;
    auto g = build(base, 1, out);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(out, "");
    EXPECT_EQ(g->nx, 3);
    EXPECT_EQ(g->ny, 1);
    EXPECT_EQ(g->nz, 1);
    EXPECT_EQ(g->cloud, &base);
    EXPECT_EQ(g->minX, 0);
    EXPECT_EQ(g->maxX, 2);
    std::vector<float> cell1;
    for (const GridNode* n = g->head(1, 0, 0); n; n = n->next)
        cell1.push_back(n->x);
    EXPECT_EQ(cell1, (std::vector<float> { 1.9f, 1.5f, 1.1f }));
    ASSERT_NE(g->head(2, 0, 0), nullptr);
    EXPECT_EQ(g->head(2, 0, 0)->x, 2.0f);
    EXPECT_EQ(g->head(2, 0, 0)->next, nullptr);
    ASSERT_NE(g->head(0, 0, 0), nullptr);
    EXPECT_EQ(g->head(0, 0, 0)->next, nullptr);

    freeHashGrid(g);
    EXPECT_EQ(g, nullptr);
    freeHashGrid(g); // none: nothing happens
}

TEST(EngineGrid, LeavesOutPointsItCannotPlace)
{
    // Non-finite points, and points beyond a box that does not cover them (here a stale box).
    PointCloud base = makeCloud({ 0, 0, 0, nan, 1, 1, 1, 1, 1, 1, inf, 1, 5, 5, 5, 1e30f, 0, 0 });
    base.maxX = base.maxY = base.maxZ = 1;
    std::string out;
    auto g = build(base, 1, out);
    ASSERT_NE(g, nullptr);
    std::string expected;
    for (int n = 0; n < 4; ++n)
        expected += "ERROR, point fell outside hash table\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(g->numNodes, 2u);
    int status;
    float best;
    const float p[3] = { 0.9f, 0.9f, 0.9f };
    const GridNode* n = findNearest(p, *g, 0, 1, 1, status, best);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->x, 1.0f);
}

// ---- Searching ----

struct Search
{
    const GridNode* node;
    int status;
    float bestSq;
};

Search search(const HashGrid& g, std::array<float, 3> p, float minSq, float max, float s)
{
    Search r;
    r.node = findNearest(p.data(), g, minSq, max, s, r.status, r.bestSq);
    return r;
}

TEST(EngineSearch, CellOfTheQueryPoint)
{
    const PointCloud base = makeCloud({ 0, 0, 0, 2, 2, 2 });
    std::string out;
    auto g = build(base, 1, out);
    ASSERT_NE(g, nullptr); // 3 x 3 x 3
    struct Case
    {
        std::array<float, 3> p;
        int status;
    } cases[] = {
        { { -0.5f, 0, 0 }, statusFound }, // half a cell below: cell 0
        { { -1.0f, 0, 0 }, statusOutside }, // a whole cell below
        { { 0, -1.5f, 0 }, statusOutside }, //
        { { 3.0f, 0, 0 }, statusOutside }, // at min + nx * s
        { { 2.99f, 2, 2 }, statusFound }, //
        { { 0, 0, 1e30f }, statusOutside }, // index beyond any int
        { { 0, -1e30f, 0 }, statusOutside }, //
        { { nan, 0, 0 }, statusOutside }, //
        { { 0, 0, inf }, statusOutside }, //
        { { 0, -inf, 0 }, statusOutside }, //
    };
    for (const Case& c : cases) {
        const Search r = search(*g, c.p, 0, 1, 1);
        EXPECT_EQ(r.status, c.status) << c.p[0] << " " << c.p[1] << " " << c.p[2];
        EXPECT_EQ(r.node != nullptr, c.status == statusFound);
        if (c.status != statusFound) {
            EXPECT_EQ(r.bestSq, noDistance);
        }
    }
}

TEST(EngineSearch, OnlyOneNeighbourLayerWhenTheOwnCellHoldsAPoint)
{
    const PointCloud base = makeCloud({ 0, 0, 0, 2.01f, 0.5f, 0.5f, 3, 1, 1 });
    std::string out;
    auto g = build(base, 1, out);
    ASSERT_NE(g, nullptr);
    const Search r = search(*g, { 0.99f, 0.5f, 0.5f }, 0, 1, 1);
    ASSERT_EQ(r.status, statusFound);
    EXPECT_EQ(r.node->x, 0.0f); // (2.01, 0.5, 0.5) is nearer but two cells over
    EXPECT_FLOAT_EQ(r.bestSq, 0.99f * 0.99f + 0.5f);
}

TEST(EngineSearch, EmptyOwnCellSearchesReachOfMaximum)
{
    // Base points at the corners of a 7-cell box; the query sits in the middle, three cells away.
    const PointCloud base = makeCloud({ 0, 0, 0, 6.5f, 6.5f, 6.5f });
    std::string out;
    auto g = build(base, 1, out);
    ASSERT_NE(g, nullptr);
    const Search none = search(*g, { 3.5f, 3.5f, 3.5f }, 0, 1, 1);
    EXPECT_EQ(none.status, statusNone);
    EXPECT_EQ(none.node, nullptr);
    EXPECT_EQ(none.bestSq, noDistance);
    // R = ceil(3 / 1) = 3 reaches cell 0 from cell 3.
    const Search far = search(*g, { 3.25f, 3.25f, 3.25f }, 0, 3, 1);
    EXPECT_EQ(far.status, statusFound);
    EXPECT_EQ(far.node->x, 0.0f); // a tie with (6.5, 6.5, 6.5): the lower cell is met first
    // Infinite or NaN maximum: the reach is capped at the grid, or nothing beyond the own cell.
    EXPECT_EQ(search(*g, { 3.5f, 3.5f, 3.5f }, 0, inf, 1).status, statusFound);
    EXPECT_EQ(search(*g, { 3.5f, 3.5f, 3.5f }, 0, nan, 1).status, statusNone);
    EXPECT_EQ(search(*g, { 3.5f, 3.5f, 3.5f }, 0, -5, 1).status, statusNone);

    PointCloud scan = makeCloud({ 3.5f, 3.5f, 3.5f, 0.5f, 0, 0 });
    scan.dist.assign(2, 0);
    scan.cls.assign(2, 0);
    computeChange(scan, *g, 0, 1, 1);
    EXPECT_EQ(scan.dist, (std::vector<float> { noDistance, 0.5f }));
    EXPECT_EQ(scan.cls, (std::vector<int32_t> { classNoMatch, 128 }));
}

TEST(EngineSearch, StopsAtTheFirstPointBelowTheMinimum)
{
    // The own cell's list holds (0.52, ...) before (0.5, ...): the later base point comes first.
    const PointCloud base = makeCloud({ 0.5f, 0.5f, 0.5f, 0.52f, 0.5f, 0.5f, 0, 0, 0, 0.9f, 0.9f, 0.9f });
    std::string out;
    auto g = build(base, 1, out);
    ASSERT_NE(g, nullptr);
    const Search early = search(*g, { 0.5f, 0.5f, 0.5f }, 0.05f * 0.05f, 1, 1);
    ASSERT_EQ(early.status, statusFound);
    EXPECT_EQ(early.node->x, 0.52f);
    const Search exact = search(*g, { 0.5f, 0.5f, 0.5f }, 0, 1, 1);
    ASSERT_EQ(exact.status, statusFound);
    EXPECT_EQ(exact.node->x, 0.5f);
    EXPECT_EQ(exact.bestSq, 0.0f);
}

// computeChange searches crowded cells through finer per-cell grids; these cases would tell a
// result that differs from walking the lists.
TEST(EngineSearch, CrowdedCellsGiveTheListWalkResult)
{
    // 150 filler points in the cell's far corner region, well away from the query point.
    std::vector<float> pts;
    for (int f = 0; f < 150; ++f)
        pts.insert(pts.end(), { 0.9f + 0.0005f * float(f % 10), 0.95f, 0.05f + 0.005f * float(f / 10) });
    struct Case
    {
        const char* what;
        std::vector<float> extra;
        float wantX, wantZ;
    } cases[] = {
        // Two points equally near: the later base point comes first in its cell's list and wins.
        { "tie", { 0.25f, 0.5f, 0.5f, 0.75f, 0.5f, 0.5f }, 0.75f, 0.5f },
        { "tie reversed", { 0.75f, 0.5f, 0.5f, 0.25f, 0.5f, 0.5f }, 0.25f, 0.5f },
        // A far point close by in the sub-grid sense, a nearer one beyond it.
        { "nearer beyond", { 0.21f, 0.21f, 0.21f, 0.5f, 0.5f, 0.85f }, 0.5f, 0.85f },
    };
    for (const Case& c : cases) {
        std::vector<float> all = pts;
        all.insert(all.end(), c.extra.begin(), c.extra.end());
        all.insert(all.end(), { 0, 0, 0, 1, 1, 1 }); // box corners: one cell of 1 m (nx = 2)
        const PointCloud base = makeCloud(all);
        std::string out;
        auto g = build(base, 1, out);
        ASSERT_NE(g, nullptr);
        const Search plain = search(*g, { 0.5f, 0.5f, 0.5f }, 0, 1, 1);
        ASSERT_EQ(plain.status, statusFound) << c.what;
        EXPECT_EQ(plain.node->x, c.wantX) << c.what;
        EXPECT_EQ(plain.node->z, c.wantZ) << c.what;
        std::vector<float> queries;
        for (int q = 0; q < 300; ++q)
            queries.insert(queries.end(), { 0.5f, 0.5f, 0.5f });
        PointCloud scan = makeCloud(queries);
        computeChange(scan, *g, 0, 1, 1);
        for (int q = 0; q < 300; ++q)
            ASSERT_EQ(scan.dist[size_t(q)], std::sqrt(plain.bestSq)) << c.what;
        // The very same node.
        const GridSearch fast(*g, 1, true);
        int status;
        float best;
        const float p[3] = { 0.5f, 0.5f, 0.5f };
        EXPECT_EQ(fast.find(p, 0, 1, status, best), plain.node) << c.what;
        EXPECT_EQ(best, plain.bestSq) << c.what;
    }
}

TEST(EngineSearch, TieWithACrowdedNeighbourKeepsTheOwnCellsPoint)
{
    // Own cell (0, 0, 0) holds A at 0.5 from the query; the crowded cell (1, 0, 0) holds B at 0.5 too.
    std::vector<float> pts = { 0.75f, 0.5f, 0.0f }; // A
    for (int f = 0; f < 150; ++f)
        pts.insert(pts.end(), { 1.9f, 0.05f + 0.005f * float(f), 0.9f });
    pts.insert(pts.end(), { 1.25f, 0.5f, 0.5f, 0, 0, 0, 1.99f, 1, 1 }); // B, box corners
    const PointCloud base = makeCloud(pts);
    std::string out;
    auto g = build(base, 1, out);
    ASSERT_NE(g, nullptr);
    const float p[3] = { 0.75f, 0.5f, 0.5f };
    for (bool accelerate : { false, true }) {
        const GridSearch search(*g, 1, accelerate);
        int status;
        float best;
        const GridNode* n = search.find(p, 0, 1, status, best);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->x, 0.75f) << accelerate;
        EXPECT_EQ(best, 0.25f);
    }
}

TEST(EngineSearch, MatchesAPlainImplementationOfTheRules)
{
    std::mt19937 rng(12345);
    struct Setting
    {
        float s, min, max;
    } settings[] = { { 1, 0, 1 }, { 0.5f, 0.1f, 0.6f }, { 0.3f, 0.5f, 0.5f }, { 0.7f, 0.8f, 0.3f },
        { 0.5f, 0, 0.2f }, { 1, 0.25f, 2.5f }, { 0.25f, 0, 1 } };
    int compared = 0, outside = 0, none = 0, early = 0, crowded = 0;
    // Rounds 24 and up are dense: their cells hold up to thousands of points, searched through the
    // finer per-cell grids that computeChange builds.
    const int rounds = 40;
    for (int round = 0; round < rounds; ++round) {
        const bool dense = round >= 24;
        // Coordinates on a 1/8 lattice give many exact ties; clusters leave many cells empty.
        const bool lattice = round % 2 == 0;
        std::uniform_real_distribution<float> u(-3, 3);
        const float step = dense ? 32.0f : 8.0f;
        auto coord = [&](float v) { return lattice ? std::round(v * step) / step : v; };
        std::vector<float> basePts;
        const int clusters = 1 + round % 4;
        auto centres = std::vector<std::array<float, 3>>(size_t(clusters));
        for (auto& c : centres)
            c = { u(rng), u(rng), u(rng) };
        std::normal_distribution<float> spread(0, dense ? 0.2f : 0.4f + 0.1f * float(round % 3));
        const int nBase = dense ? 2000 + int(rng() % 4000) : 50 + int(rng() % 400);
        for (int p = 0; p < nBase; ++p) {
            const auto& c = centres[size_t(p % clusters)];
            for (int a = 0; a < 3; ++a)
                basePts.push_back(coord(c[size_t(a)] + spread(rng)));
        }
        for (int d = 0; d < 10; ++d) // duplicates
            for (int a = 0; a < 3; ++a)
                basePts.push_back(basePts[size_t(3 * (rng() % size_t(nBase)) + size_t(a))]);
        const PointCloud base = makeCloud(basePts);

        std::vector<float> scanPts;
        std::uniform_real_distribution<float> wide(-6, 6);
        for (int p = 0; p < 400; ++p)
            for (int a = 0; a < 3; ++a)
                scanPts.push_back(coord(
                    p % 3 == 0 ? wide(rng) : basePts[size_t(3 * (p % nBase) + a)] + spread(rng) * 0.3f));
        PointCloud scan = makeCloud(scanPts);

        const Setting& set = settings[size_t(round) % std::size(settings)];
        std::string out;
        auto g = build(base, set.s, out);
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(out, "");
        uint32_t most = 0;
        for (size_t c = 0; c < g->numCells(); ++c)
            most = std::max(most, g->cellBegin[c + 1] - g->cellBegin[c]);
        crowded += most >= 200;
        const Reference ref(base, set.s);
        const float minSq = set.min * set.min;

        scan.dist.assign(size_t(scan.numPoints), -1);
        scan.cls.assign(size_t(scan.numPoints), -1);
        computeChange(scan, *g, set.min, set.max, set.s);
        const GridSearch fast(*g, set.s, true);
        for (int p = 0; p < scan.numPoints; ++p) {
            const float* q = &scan.points[3 * size_t(p)];
            const Reference::Result want = ref.find(q, minSq, set.max);
            const Search got = search(*g, { q[0], q[1], q[2] }, minSq, set.max, set.s);
            ASSERT_EQ(got.status, want.status) << "round " << round << " point " << p;
            ASSERT_EQ(got.bestSq, want.bestSq) << "round " << round << " point " << p;
            if (want.index >= 0) {
                ASSERT_NE(got.node, nullptr);
                const float* b = &base.points[3 * size_t(want.index)];
                ASSERT_EQ(got.node->x, b[0]) << "round " << round << " point " << p;
                ASSERT_EQ(got.node->y, b[1]);
                ASSERT_EQ(got.node->z, b[2]);
                early += want.bestSq < minSq;
            } else {
                ASSERT_EQ(got.node, nullptr);
            }
            const float d = want.bestSq == noDistance ? noDistance : std::sqrt(want.bestSq);
            ASSERT_EQ(scan.dist[size_t(p)], d);
            ASSERT_EQ(scan.cls[size_t(p)], referenceClass(want.status, set.min, set.max, d));
            ++compared;
            outside += want.status == statusOutside;
            none += want.status == statusNone;
        }
    }
    // The random cases really cover every outcome.
    EXPECT_GT(outside, 100);
    EXPECT_GT(none, 20);
    EXPECT_GT(early, 100);
    EXPECT_GE(crowded, 12);
    EXPECT_EQ(compared, rounds * 400);
}

// Crowded cells, exact duplicates, equal distances, a minimum that matches many nodes, points on
// cell faces and a huge sparse extent: every result equals the oracle's, node for node and bit for bit.
TEST(EngineSearch, StressedCloudsMatchThePlainImplementation)
{
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> lattice(0, 40);
    struct Case
    {
        const char* what;
        float s, min, max;
        std::vector<float> base, scan;
    };
    std::vector<Case> cases;
    {
        // One crowded cell of lattice points with many duplicates: equal distances everywhere.
        Case c { "crowded lattice", 1, 0, 1, {}, {} };
        for (int n = 0; n < 6000; ++n)
            c.base.insert(c.base.end(), { lattice(rng) / 40.0f, lattice(rng) / 40.0f, lattice(rng) / 80.0f });
        for (int n = 0; n < 600; ++n)
            c.scan.insert(c.scan.end(),
                { lattice(rng) / 40.0f + 0.0125f, lattice(rng) / 40.0f, lattice(rng) / 80.0f + 0.5f });
        cases.push_back(c);
        c.what = "crowded lattice, minimum matching many";
        c.min = 0.3f;
        cases.push_back(c);
        c.what = "points on cell faces";
        c.s = 0.25f;
        c.min = 0.01f;
        c.max = 0.25f;
        cases.push_back(c);
    }
    {
        // Two dense clusters 1 km apart at a 0.1 m cell: about 10^13 cells in the box.
        Case c { "two clusters 1 km apart", 0.1f, 0.002f, 0.1f, {}, {} };
        std::normal_distribution<float> spread(0, 0.05f);
        for (int n = 0; n < 8000; ++n) {
            const float o = n % 2 ? 1000.0f : 0.0f;
            c.base.insert(c.base.end(), { o + spread(rng), o + spread(rng), 0.01f * spread(rng) });
        }
        c.base.insert(c.base.end(), { 1000, 1000, 100 });
        for (int n = 0; n < 600; ++n) {
            const float o = n % 2 ? 1000.0f : 0.0f;
            c.scan.insert(c.scan.end(), { o + spread(rng), o + spread(rng), 0.05f * spread(rng) });
        }
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        const PointCloud base = makeCloud(c.base);
        std::string out;
        auto g = build(base, c.s, out);
        ASSERT_NE(g, nullptr) << c.what;
        const Reference ref(base, c.s);
        const GridSearch plain(*g, c.s, false);
        std::map<const GridNode*, int> indexOf;
        for (const auto& [key, list] : ref.cells) {
            const GridNode* n = g->head(int32_t(key[0]), int32_t(key[1]), int32_t(key[2]));
            for (int b : list) {
                ASSERT_NE(n, nullptr);
                indexOf[n] = b;
                n = n->next;
            }
            ASSERT_EQ(n, nullptr);
        }
        const float minSq = c.min * c.min;
        int early = 0;
        for (size_t p = 0; p + 2 < c.scan.size(); p += 3) {
            const float* q = &c.scan[p];
            const Reference::Result want = ref.find(q, minSq, c.max);
            const Search got = search(*g, { q[0], q[1], q[2] }, minSq, c.max, c.s);
            int status;
            float best;
            const GridNode* walked = plain.find(q, minSq, c.max, status, best);
            ASSERT_EQ(got.status, want.status) << c.what << " " << p;
            ASSERT_EQ(std::memcmp(&got.bestSq, &want.bestSq, sizeof(float)), 0) << c.what << " " << p;
            ASSERT_EQ(walked, got.node) << c.what << " " << p;
            ASSERT_EQ(status, got.status);
            if (want.index >= 0) {
                ASSERT_NE(got.node, nullptr);
                // The same node: duplicates are told apart by their place in the lists.
                ASSERT_EQ(indexOf.at(got.node), want.index) << c.what << " " << p;
                early += want.bestSq < minSq;
            }
        }
        if (c.min > 0.1f) {
            EXPECT_GT(early, 100) << c.what;
        }
        // computeChange over many points (searched in cell order) writes each point's own result.
        std::vector<float> many;
        for (int copy = 0; copy < 8; ++copy)
            for (size_t p = 0; p + 2 < c.scan.size(); p += 3)
                many.insert(many.end(), { c.scan[p] + 0.001f * float(copy), c.scan[p + 1], c.scan[p + 2] });
        PointCloud scan = makeCloud(many);
        ASSERT_GE(scan.numPoints, 4096);
        computeChange(scan, *g, c.min, c.max, c.s);
        for (int p = 0; p < scan.numPoints; ++p) {
            const Reference::Result want = ref.find(&scan.points[3 * size_t(p)], minSq, c.max);
            const float d = want.bestSq == noDistance ? noDistance : std::sqrt(want.bestSq);
            ASSERT_EQ(std::memcmp(&scan.dist[size_t(p)], &d, sizeof d), 0) << c.what << " " << p;
            ASSERT_EQ(scan.cls[size_t(p)], referenceClass(want.status, c.min, c.max, d))
                << c.what << " " << p;
        }
    }
}

// ---- Threads ----

// Sets the engine's thread count for one scope and puts back "every core" after it.
class ThreadCount
{
public:
    explicit ThreadCount(int count) { setEngineThreads(count); }
    ~ThreadCount() { setEngineThreads(0); }
};

// Every field of two grids over the same cloud, nodes by their place in the block.
void expectSameGrid(const HashGrid& a, const HashGrid& b, const std::string& what)
{
    ASSERT_EQ(std::tie(a.nx, a.ny, a.nz, a.numNodes, a.slotMask),
        std::tie(b.nx, b.ny, b.nz, b.numNodes, b.slotMask))
        << what;
    for (size_t t = 0; t < a.numNodes; ++t) {
        const GridNode &x = a.nodes[t], &y = b.nodes[t];
        ASSERT_EQ(std::memcmp(&x, &y, 3 * sizeof(float)), 0) << what << " node " << t;
        ASSERT_EQ(x.next ? x.next - a.nodes.get() : -1, y.next ? y.next - b.nodes.get() : -1)
            << what << " " << t;
    }
    ASSERT_EQ(a.cellBegin, b.cellBegin) << what;
    ASSERT_EQ(a.cellSub, b.cellSub) << what;
    ASSERT_EQ(a.cellKey, b.cellKey) << what;
    for (size_t t = 0; t <= a.slotMask; ++t) {
        const HashGrid::Slot &x = a.cellTable[t], &y = b.cellTable[t];
        ASSERT_EQ(x.cell, y.cell) << what << " slot " << t;
        if (x.cell != HashGrid::none) {
            ASSERT_EQ(std::tie(x.i, x.j, x.k), std::tie(y.i, y.j, y.k)) << what << " slot " << t;
        }
    }
    ASSERT_EQ(a.subs.size(), b.subs.size()) << what;
    for (size_t u = 0; u < a.subs.size(); ++u)
        ASSERT_EQ(std::memcmp(&a.subs[u], &b.subs[u], sizeof(SubGrid)), 0) << what << " sub " << u;
    size_t entries = 0;
    for (const SubGrid& sg : a.subs)
        entries += sg.count;
    ASSERT_TRUE(std::equal(a.nodeRank.get(), a.nodeRank.get() + entries, b.nodeRank.get())) << what;
    ASSERT_EQ(a.splitValue.size(), b.splitValue.size()) << what;
    ASSERT_EQ(std::memcmp(a.splitValue.data(), b.splitValue.data(), a.splitValue.size() * sizeof(float)), 0)
        << what;
    ASSERT_EQ(a.splitAxis, b.splitAxis) << what;
    ASSERT_EQ(a.subtreeRank, b.subtreeRank) << what;
}

// Clouds large enough for the build and the change loop to share out their work: at one thread, two
// and every core, in sweep-like and shuffled order, the grid is the same and every point's distance
// and class equal the plain implementation's, bit for bit. Crowded cells, lattice ties, duplicates,
// base points the stale box leaves out and scan points outside the grid are all there.
TEST(EngineThreads, SameGridAndResultsAtEveryThreadCount)
{
    std::vector<int> counts = { 1, 2 };
    {
        ThreadCount all(0);
        counts.push_back(engineThreads());
    }
    struct Setting
    {
        const char* what;
        float s, min, max;
        bool lattice;
    } settings[] = { { "cell 1, min 0.01, max 1", 1, 0.01f, 1, false },
        { "cell 0.25 lattice, min 0, max 0.25", 0.25f, 0, 0.25f, true } };
    std::mt19937 rng(2024);
    for (const Setting& set : settings)
        for (bool shuffle : { false, true }) {
            const std::string what = std::string(set.what) + (shuffle ? ", shuffled" : "");
            auto coord = [&](float v) { return set.lattice ? std::round(v * 32) / 32 : v; };
            // Points along lines, as a scanner sweeps them, around a few dense clusters.
            std::normal_distribution<float> spread(0, 0.3f);
            std::uniform_real_distribution<float> wide(-8, 8);
            std::vector<float> basePts;
            for (int p = 0; p < 90000; ++p) {
                const float t = float(p % 700) / 700.0f, line = float(p / 700);
                const float cx = float(p / 22500) * 2.5f - 4;
                basePts.insert(basePts.end(),
                    { coord(cx + spread(rng)), coord(line * 0.04f - 2 + 0.2f * spread(rng)),
                        coord(t * 2 + spread(rng)) });
            }
            for (int d = 0; d < 2000; ++d) // duplicates
                for (int a = 0; a < 3; ++a)
                    basePts.push_back(basePts[size_t(3 * (rng() % 90000) + size_t(a))]);
            basePts.insert(basePts.end(), { nan, 0, 0, 0, inf, 0 });
            std::vector<float> scanPts;
            for (int p = 0; p < 30000; ++p)
                for (int a = 0; a < 3; ++a)
                    scanPts.push_back(p % 5 == 0
                            ? wide(rng)
                            : coord(basePts[size_t(3 * (p * 2 % 90000) + a)] + 0.1f * spread(rng)));
            if (shuffle) {
                auto permute = [&](std::vector<float>& xyz) {
                    std::vector<std::array<float, 3>> pts(xyz.size() / 3);
                    std::memcpy(pts.data(), xyz.data(), xyz.size() * sizeof(float));
                    std::shuffle(pts.begin(), pts.end(), rng);
                    std::memcpy(xyz.data(), pts.data(), xyz.size() * sizeof(float));
                };
                permute(basePts);
                permute(scanPts);
            }
            PointCloud base = makeCloud(basePts);
            base.maxX -= 1; // a stale box: the base points beyond it are left out
            const Reference ref(base, set.s);
            size_t leftOut = 0;
            for (size_t p = 0; p < basePts.size(); p += 3) {
                std::array<int64_t, 3> cell;
                leftOut += !ref.cellOf(&basePts[p], cell);
            }
            const float minSq = set.min * set.min;
            std::vector<Reference::Result> want(scanPts.size() / 3);
            for (size_t p = 0; p < want.size(); ++p)
                want[p] = ref.find(&scanPts[3 * p], minSq, set.max);

            std::unique_ptr<HashGrid> first;
            int crowded = 0, outside = 0, early = 0;
            for (int threads : counts) {
                ThreadCount count(threads);
                const std::string at = what + ", " + std::to_string(threads) + " threads";
                std::string out;
                auto g = build(base, set.s, out);
                ASSERT_NE(g, nullptr) << at;
                EXPECT_EQ(out.size(), leftOut * std::strlen("ERROR, point fell outside hash table\n")) << at;
                if (first)
                    expectSameGrid(*first, *g, at);
                PointCloud scan = makeCloud(scanPts);
                computeChange(scan, *g, set.min, set.max, set.s);
                for (size_t p = 0; p < want.size(); ++p) {
                    const float d = want[p].bestSq == noDistance ? noDistance : std::sqrt(want[p].bestSq);
                    ASSERT_EQ(std::memcmp(&scan.dist[p], &d, sizeof d), 0) << at << " point " << p;
                    ASSERT_EQ(scan.cls[p], referenceClass(want[p].status, set.min, set.max, d))
                        << at << " point " << p;
                    outside += want[p].status == statusOutside;
                    early += want[p].status == statusFound && want[p].bestSq < minSq;
                }
                crowded = int(g->subs.size());
                if (!first)
                    first = std::move(g);
            }
            EXPECT_GT(leftOut, 100u) << what;
            EXPECT_GT(crowded, 20) << what;
            EXPECT_GT(outside, 100) << what;
            if (set.min > 0) {
                EXPECT_GT(early, 100) << what;
            }
        }
}

// Grids of 2^54 + 1 and 2^55 + 2 cells, counts that a product of doubles rounds down to a power of two:
// the corner cell's number needs one bit more than that power gives, and a sort key one bit short
// would file the corner cell's points with a cell at the origin and split the corner cell in two.
// Every scan point that equals a base point must find it, at every thread count.
TEST(EngineGrid, CellCountsJustAboveAPowerOfTwoKeepEveryCellWhole)
{
    struct Case
    {
        const char* what;
        float s;
        // The corner, a point in the cell a short key files the corner with, the corner's neighbour.
        std::vector<float> pts;
        int32_t nx, ny, nz;
    } cases[] = {
        { "2^54 + 1 cells of 1", 1,
            { 262144.875f, 246240.875f, 279072.875f, 0, 0, 0, 262144.875f, 246240.875f, 279072.625f }, 262145,
            246241, 279073 },
        { "2^55 + 2 cells of 0.5", 0.5f,
            { 139536.4375f, 262144.75f, 123120.375f, 0, 0, 0.75f, 139536.4375f, 262144.625f, 123120.375f, 0,
                0, 0 },
            279073, 524290, 246241 },
    };
    std::vector<int> counts = { 1, 2 };
    {
        ThreadCount all(0);
        counts.push_back(engineThreads());
    }
    std::mt19937 rng(54);
    for (const Case& c : cases) {
        std::vector<float> basePts = c.pts;
        std::uniform_real_distribution<float> unit(0, 1);
        for (int p = 0; p < 200; ++p) // few enough that the build sorts whole cell numbers with point numbers
            for (int a = 0; a < 3; ++a)
                basePts.push_back(unit(rng) * c.pts[size_t(a)]);
        const PointCloud base = makeCloud(basePts);
        std::vector<float> scanPts; // enough for the change loop to run on several threads
        for (size_t p = 0; scanPts.size() < 3 * 24000; p = (p + 3) % basePts.size())
            scanPts.insert(scanPts.end(), &basePts[p], &basePts[p] + 3);
        for (int threads : counts) {
            ThreadCount count(threads);
            const std::string at = std::string(c.what) + ", " + std::to_string(threads) + " threads";
            std::string out;
            auto g = build(base, c.s, out);
            ASSERT_NE(g, nullptr) << at;
            EXPECT_EQ(out, "") << at;
            ASSERT_EQ(std::tie(g->nx, g->ny, g->nz), std::tie(c.nx, c.ny, c.nz)) << at;
            for (size_t cell = 1; cell < g->numCells(); ++cell)
                ASSERT_LT(std::make_tuple(
                              g->cellKey[3 * cell - 3], g->cellKey[3 * cell - 2], g->cellKey[3 * cell - 1]),
                    std::make_tuple(g->cellKey[3 * cell], g->cellKey[3 * cell + 1], g->cellKey[3 * cell + 2]))
                    << at << " cell " << cell;
            PointCloud scan = makeCloud(scanPts);
            computeChange(scan, *g, 0, 1, c.s);
            for (size_t p = 0; p < scan.dist.size(); ++p) {
                ASSERT_EQ(scan.dist[p], 0.0f) << at << " point " << p;
                ASSERT_EQ(scan.cls[p], classBelow) << at << " point " << p;
            }
        }
    }
}

// The search's truncation must give whole numbers up to 2^52, where doubles still hold halves; the
// sort keys of the build (cell numbers of the grid) and of the change loop (one more for points
// outside it) must each have the width their largest cell number needs.
TEST(EngineGrid, CellArithmeticAtItsLimits)
{
    for (double x :
        { 2.5, -2.5, 4.5e15 + 0.5, -(4.5e15 + 0.5), 4503599627370495.5, 4503599627370496.0, 1e300 })
        EXPECT_EQ(gridcell::truncate(x), std::trunc(x)) << std::to_string(x);
    EXPECT_TRUE(std::isnan(gridcell::truncate(std::nan(""))));

    struct Case
    {
        int32_t nx, ny, nz;
        uint64_t items, extraCells;
        bool fits;
        int cellBits, itemBits;
    } cases[] = {
        { 1 << 20, 1 << 20, 1 << 4, uint64_t(1) << 20, 0, true, 44, 20 }, // 2^44 cells: 0 .. 2^44 - 1
        { 1 << 20, 1 << 20, 1 << 4, uint64_t(1) << 19, 1, true, 45, 19 }, // and 2^44 for the outside
        { 1 << 20, 1 << 20, 1 << 4, uint64_t(1) << 20, 1, false, 45, 20 },
        { 1 << 20, 1 << 20, 1 << 4, (uint64_t(1) << 20) + 1, 0, false, 44, 21 },
        { 1, 1, 1, 1, 0, true, 0, 0 }, { 1, 1, 1, 2, 1, true, 1, 1 },
        { 2147483647, 2147483647, 2147483647, 2, 0, false, -1, -1 }, // the count does not fit in 64 bits
    };
    for (const Case& c : cases) {
        HashGrid g;
        g.nx = c.nx;
        g.ny = c.ny;
        g.nz = c.nz;
        int cellBits = -1, itemBits = -1;
        const std::string at = std::to_string(c.nx) + "x" + std::to_string(c.ny) + "x" + std::to_string(c.nz)
            + ", " + std::to_string(c.items) + " items, " + std::to_string(c.extraCells) + " extra";
        ASSERT_EQ(gridcell::sortKeyBits(g, c.items, c.extraCells, cellBits, itemBits), c.fits) << at;
        EXPECT_EQ(std::make_pair(cellBits, itemBits), std::make_pair(c.cellBits, c.itemBits)) << at;
    }
}

// ---- Classes ----

TEST(EngineClasses, ClassOfEveryOutcome)
{
    struct Case
    {
        int status;
        float min, max, d;
        int cls;
    } cases[] = {
        { statusOutside, 0, 1, 0.5f, 258 },
        { statusNone, 0, 1, 9999, 259 },
        { statusFound, 0, 1, 0, 256 },
        { statusFound, 0, 1, 1, 257 },
        { statusFound, 0, 1, 0.25f, 64 },
        { statusFound, 0, 1, 0.5f, 128 },
        { statusFound, 0, 1, 0.999f, 255 },
        { statusFound, 0, 1, 9999, 257 },
        { statusFound, 0.5f, 0.5f, 0.5f, 256 },
        { statusFound, 0.5f, 0.5f, 0.6f, 257 },
        { statusFound, 0.8f, 0.3f, 0.5f, 256 },
        { statusFound, 0.8f, 0.3f, 0.9f, 257 },
        { statusFound, 0.01f, 1, 0.01f, 256 },
        { statusFound, 0.01f, 1, 0.0100001f, 0 },
        { statusFound, 0, 1, nan, 257 },
        { statusFound, -inf, 1, 0.5f, 0 },
        { statusFound, 0, inf, 0.5f, 0 },
        { statusFound, -inf, inf, 0, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(classifyDistance(c.status, c.min, c.max, c.d), c.cls)
            << c.status << " " << c.min << " " << c.max << " " << c.d;
}

TEST(EngineClasses, ComputeChangeKeepsNoDistanceAndSizesItsArrays)
{
    // A scan point whose nearest base point lies at squared distance exactly 9999 (as float32)
    // keeps the distance 9999.
    const float x = 99.99f;
    float y = float(std::sqrt(9999.0 - double(x) * double(x)));
    auto sq = [&] { return float(double(x) * double(x) + double(y) * double(y)); };
    while (sq() < noDistance)
        y = std::nextafter(y, 2.0f);
    while (sq() > noDistance)
        y = std::nextafter(y, 0.0f);
    ASSERT_EQ(sq(), noDistance);
    const PointCloud base = makeCloud({ 0, 0, 0, -100, -100, 0 });
    std::string out;
    auto g = build(base, 200, out);
    ASSERT_NE(g, nullptr);
    // The caller allocated no arrays: computeChange sizes them rather than writing past them.
    PointCloud scan = makeCloud({ 0.5f, 0, 0, x, y, 0 });
    computeChange(scan, *g, 0, 1, 200);
    ASSERT_EQ(scan.dist.size(), 2u);
    ASSERT_EQ(scan.cls.size(), 2u);
    EXPECT_EQ(scan.dist[0], 0.5f);
    EXPECT_EQ(scan.cls[0], 128);
    EXPECT_EQ(scan.dist[1], noDistance);
    EXPECT_EQ(scan.cls[1], classAbove);
}

} // namespace
