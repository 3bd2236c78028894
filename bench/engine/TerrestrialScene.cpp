/*
 * Generates synthetic terrestrial laser scans of a fixed scene: boxes for buildings, cars and
 * walls, and vertical cylinders for poles, standing on rolling terrain. sweep casts rays on a grid
 * of azimuth and elevation from the scanner, keeps each ray's nearest hit within range and adds
 * normal noise, culling objects per column by the azimuth span they cover. generate runs a small
 * pilot sweep to estimate how many rays return, sizes the full sweep from that and thins the
 * result evenly to the requested count, keeping sweep order. toCloud wraps coordinates as a
 * PointCloud with bounds, and writeBov stores them as raw floats.
 */
#include "TerrestrialScene.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>

namespace terrestrial {
namespace {

    // none is infinity for "no hit", so a plain comparison such as tb < t keeps the nearest hit
    // without a special case, and !(t < maxRange) drops misses.
    constexpr double pi = 3.14159265358979323846;
    constexpr double none = std::numeric_limits<double>::infinity();

    struct Ray
    {
        // Origin and direction; sweep builds unit directions, so t is the distance along the ray.
        double o[3], d[3];
    };

    // A box turned about the vertical by `heading`, standing on z0.
    struct Block
    {
        double cx, cy, hx, hy, z0, z1, heading;
        double hit(const Ray& r) const
        {
            // The ray is turned by -heading about the box's centre, so the box becomes
            // axis-aligned and the slab method applies; z needs no turn. A ray parallel to an axis
            // misses unless its origin lies between that axis's faces, and then that axis sets no
            // limit.
            const double c = std::cos(heading), s = std::sin(heading);
            const double ox = r.o[0] - cx, oy = r.o[1] - cy;
            const double o[3] = { c * ox + s * oy, -s * ox + c * oy, r.o[2] };
            const double d[3] = { c * r.d[0] + s * r.d[1], -s * r.d[0] + c * r.d[1], r.d[2] };
            const double lo[3] = { -hx, -hy, z0 }, hi[3] = { hx, hy, z1 };
            // t0 starts at 0, so a box behind the origin is missed, and a ray starting inside the
            // box ends with t0 = 0 and counts as no hit.
            double t0 = 0, t1 = none;
            for (int a = 0; a < 3; ++a) {
                if (std::fabs(d[a]) < 1e-12) {
                    if (o[a] < lo[a] || o[a] > hi[a])
                        return none;
                    continue;
                }
                double ta = (lo[a] - o[a]) / d[a], tb = (hi[a] - o[a]) / d[a];
                if (ta > tb)
                    std::swap(ta, tb);
                t0 = std::max(t0, ta);
                t1 = std::min(t1, tb);
                if (t0 > t1)
                    return none;
            }
            return t0 > 0 ? t0 : none;
        }
        // Half the footprint's diagonal: a circle the box fits in at any heading, used for the
        // azimuth culling.
        double radius() const { return std::hypot(hx, hy); }
    };

    // A vertical cylinder.
    struct Pole
    {
        double cx, cy, r, z0, z1;
        double hit(const Ray& ray) const
        {
            const double ox = ray.o[0] - cx, oy = ray.o[1] - cy;
            // Only the horizontal part matters for an infinite cylinder; a vertical ray (a near 0)
            // never hits. With b half the linear term, disc = b^2 - ac and (-b - sqrt(disc)) / a
            // is the nearer crossing.
            const double a = ray.d[0] * ray.d[0] + ray.d[1] * ray.d[1];
            if (a < 1e-18)
                return none;
            const double b = ox * ray.d[0] + oy * ray.d[1];
            const double c = ox * ox + oy * oy - r * r;
            const double disc = b * b - a * c;
            if (disc < 0)
                return none;
            const double t = (-b - std::sqrt(disc)) / a;
            // A ray starting inside the pole, or leaving it behind, is a miss; the far wall is not
            // tried.
            if (t <= 0)
                return none;
            const double z = ray.o[2] + t * ray.d[2];
            // Height is checked at the entry point only; the flat ends are not modelled.
            return z >= z0 && z <= z1 ? t : none;
        }
    };

    double terrainHeight(double x, double y)
    {
        // A tilted mean plane, 0.015x - 0.01y, which sweep intersects, plus two sine terms that it
        // adds back onto ground points.
        return 0.015 * x - 0.01 * y + 0.35 * std::sin(x / 9.0) * std::cos(y / 13.0)
            + 0.05 * std::sin(x * 1.7 + y * 2.3);
    }

    struct Scene
    {
        std::vector<Block> blocks;
        std::vector<Pole> poles;
    };

    Scene buildScene(bool moved)
    {
        Scene s;
        // A fixed seed and a fixed draw order, so every call builds the same scene and the moved
        // one differs only by the edits below. Block indices: 0-17 buildings, 18-47 cars, 48-55
        // walls; poles 0-39.
        std::mt19937 rng(20240611);
        std::uniform_real_distribution<double> u(0, 1);
        // Puts each object's base 0.3 m under the terrain at its centre.
        auto ground = [](double x, double y) { return terrainHeight(x, y) - 0.3; };
        // Buildings in a ring 25-85 m out.
        for (int b = 0; b < 18; ++b) {
            // Each of the 18 buildings takes its own 20-degree slot, jittered by up to 0.3 of a
            // slot.
            const double a = 2 * pi * (b + 0.3 * u(rng)) / 18, dist = 25 + 60 * u(rng);
            const double x = dist * std::cos(a), y = dist * std::sin(a);
            s.blocks.push_back({ x, y, 4 + 8 * u(rng), 4 + 6 * u(rng), ground(x, y),
                ground(x, y) + 6 + 12 * u(rng), pi * u(rng) });
        }
        // Cars along two streets.
        for (int c = 0; c < 30; ++c) {
            // Even cars lie along x near y = 6, odd ones along y near x = -9, turned a quarter
            // turn so their long side follows that street.
            const bool east = c % 2 == 0;
            const double along = -70 + 140 * u(rng), across = (east ? 6 : -9) + 0.5 * u(rng);
            const double x = east ? along : across, y = east ? across : along;
            s.blocks.push_back(
                { x, y, 2.3, 0.9, ground(x, y) + 0.25, ground(x, y) + 1.5, east ? 0.0 : pi / 2 });
        }
        // Walls.
        for (int w = 0; w < 8; ++w) {
            const double a = 2 * pi * u(rng), dist = 12 + 50 * u(rng);
            const double x = dist * std::cos(a), y = dist * std::sin(a);
            // Heading a + pi/2 lays the long side across the direction from the origin, so each
            // wall faces the centre.
            s.blocks.push_back(
                { x, y, 6 + 10 * u(rng), 0.15, ground(x, y), ground(x, y) + 1.2 + 1.5 * u(rng), a + pi / 2 });
        }
        // Poles.
        for (int p = 0; p < 40; ++p) {
            const double a = 2 * pi * u(rng), dist = 5 + 70 * u(rng);
            const double x = dist * std::cos(a), y = dist * std::sin(a);
            s.poles.push_back({ x, y, 0.08 + 0.1 * u(rng), ground(x, y), ground(x, y) + 4 + 5 * u(rng) });
        }
        if (moved) {
            // The shifts come from movedBy so the amounts live in one place; index 18 is the first
            // car, 21 the fourth, 48 the first wall, and pole 3 the fourth pole.
            const std::vector<double> by = movedBy();
            s.blocks[18].cx += by[0]; // a car rolled forward
            s.blocks[21].cy -= by[1]; // another one moved sideways
            s.blocks[48].cx += by[2]; // a wall shifted
            s.blocks[48].cy += by[2];
            s.poles[3].cx -= by[3]; // a pole leaning out of place
        }
        return s;
    }

    // Azimuth interval [from, to] (radians, to may exceed 2 pi) an object covers seen from (x, y).
    struct Span
    {
        double from, to;
        bool all;
    };

    Span spanOf(double sx, double sy, double cx, double cy, double radius)
    {
        const double dist = std::hypot(cx - sx, cy - sy);
        // Within 1.01 radii of the centre the object can cover any azimuth, so it is never culled.
        if (dist <= radius * 1.01)
            return { 0, 0, true };
        double mid = std::atan2(cy - sy, cx - sx);
        if (mid < 0)
            mid += 2 * pi;
        // Half-width from the tangent angle plus a 1e-3 margin: r = 5 at d = 10 gives asin(0.5) +
        // 0.001, about 0.525. mid lies in [0, 2 pi), so from can be negative and to can exceed 2
        // pi.
        const double half = std::asin(std::min(1.0, radius / dist)) + 1e-3;
        return { mid - half, mid + half, false };
    }

    bool inSpan(const Span& s, double az)
    {
        if (s.all)
            return true;
        // The span can reach past 0 or 2 pi, so az is also tried shifted by a full turn: with span
        // [-0.1, 0.1], az = 6.25 gives 6.25 - 2 pi, about -0.033, inside.
        for (double a : { az - 2 * pi, az, az + 2 * pi })
            if (a >= s.from && a <= s.to)
                return true;
        return false;
    }

    // One sweep: columns x rows rays, hits appended in order.
    void sweep(
        const Scene& scene, const ScanSettings& st, size_t columns, size_t rows, std::vector<float>& out)
    {
        // Seeded per sweep, so the pilot and the full sweep draw the same phases and the same
        // noise sequence.
        std::mt19937 rng(st.seed);
        std::normal_distribution<double> noise(0, 0.003);
        std::uniform_real_distribution<double> phase(0, 1);
        const double colStep = 2 * pi / double(columns);
        const double elevLo = -65 * pi / 180, elevHi = 40 * pi / 180;
        const double rowStep = (elevHi - elevLo) / double(rows);
        // Random offsets under one step shift the whole grid of rays, so other seeds sample other
        // directions.
        const double p0 = phase(rng), p1 = phase(rng);

        // Spans are computed once per sweep; each column then tests only the objects whose span
        // holds its azimuth, which saves hit tests without changing which hit is nearest.
        std::vector<Span> blockSpans, poleSpans;
        for (const Block& b : scene.blocks)
            blockSpans.push_back(spanOf(st.scannerX, st.scannerY, b.cx, b.cy, b.radius()));
        for (const Pole& p : scene.poles)
            poleSpans.push_back(spanOf(st.scannerX, st.scannerY, p.cx, p.cy, p.r));
        std::vector<const Block*> blocks;
        std::vector<const Pole*> poles;

        for (size_t c = 0; c < columns; ++c) {
            const double az = (double(c) + p0) * colStep;
            blocks.clear();
            poles.clear();
            for (size_t b = 0; b < scene.blocks.size(); ++b)
                if (inSpan(blockSpans[b], az))
                    blocks.push_back(&scene.blocks[b]);
            for (size_t p = 0; p < scene.poles.size(); ++p)
                if (inSpan(poleSpans[p], az))
                    poles.push_back(&scene.poles[p]);
            const double ca = std::cos(az), sa = std::sin(az);
            for (size_t r = 0; r < rows; ++r) {
                const double el = elevLo + (double(r) + p1) * rowStep;
                const Ray ray { { st.scannerX, st.scannerY, st.scannerZ },
                    { std::cos(el) * ca, std::cos(el) * sa, std::sin(el) } };
                double t = none;
                bool onGround = false;
                // The terrain as its mean plane, the point then set onto the rolling surface.
                const double denom = ray.d[2] - 0.015 * ray.d[0] + 0.01 * ray.d[1];
                if (denom < -1e-9) {
                    const double tg = (0.015 * ray.o[0] - 0.01 * ray.o[1] - ray.o[2]) / denom;
                    if (tg > 0) {
                        t = tg;
                        onGround = true;
                    }
                }
                for (const Block* b : blocks) {
                    const double tb = b->hit(ray);
                    // The nearest hit wins; an object in front of the ground clears onGround.
                    if (tb < t)
                        t = tb, onGround = false;
                }
                for (const Pole* p : poles) {
                    const double tp = p->hit(ray);
                    if (tp < t)
                        t = tp, onGround = false;
                }
                // Misses are infinity and fail this test, as do hits beyond range, so those rays
                // add no point and the count per sweep varies.
                if (!(t < st.maxRange))
                    continue;
                // Range noise along the ray; a ground point then has its z replaced by the rolling
                // surface plus its own noise.
                t += noise(rng);
                double x = ray.o[0] + t * ray.d[0], y = ray.o[1] + t * ray.d[1], z = ray.o[2] + t * ray.d[2];
                if (onGround)
                    z = terrainHeight(x, y) + noise(rng);
                out.push_back(float(x));
                out.push_back(float(y));
                out.push_back(float(z));
            }
        }
    }

} // namespace

std::vector<double> movedBy()
{
    // In buildScene's order: the first car's x shift, the fourth car's y shift, the wall's shift
    // on both x and y, and the pole's x shift.
    return { 0.5, 0.2, 0.05, 0.12 };
}

std::vector<float> generate(const ScanSettings& settings)
{
    const Scene scene = buildScene(settings.moveObjects);
    // A coarse pilot sweep tells what share of rays return, which sets the resolution.
    std::vector<float> pilot;
    // 200 x 100 = 20,000 rays, hence the division below; share is floored at 0.05.
    sweep(scene, settings, 200, 100, pilot);
    const double share = std::max(0.05, double(pilot.size() / 3) / 20000.0);
    // 8% plus 1000 rays over the estimate, laid out with about twice as many columns as rows:
    // 2,000,000 points at share 0.5 give 4,321,000 rays, 2940 columns and 1470 rows.
    const double rays = double(settings.points) / share * 1.08 + 1000;
    const size_t columns = size_t(std::ceil(std::sqrt(rays * 2)));
    const size_t rows = size_t(std::ceil(rays / double(columns)));
    std::vector<float> all;
    all.reserve(size_t(rays * share * 3 * 1.1));
    sweep(scene, settings, columns, rows, all);
    const size_t have = all.size() / 3;
    // If the sweep returns no more than asked, it is returned as is, possibly short of
    // settings.points.
    if (have <= settings.points)
        return all;
    // Thin evenly to the exact count; order stays the sweep order.
    std::vector<float> out(settings.points * 3);
    for (size_t p = 0; p < settings.points; ++p) {
        // have > points here, so from grows strictly and no point is taken twice: have 5 and
        // points 4 pick 0, 1, 2, 3.
        const size_t from = size_t(double(p) * double(have) / double(settings.points));
        std::copy_n(&all[from * 3], 3, &out[p * 3]);
    }
    return out;
}

PointCloud toCloud(std::vector<float> xyz)
{
    PointCloud c;
    // The count is the float count over 3, as int32_t; bounds start at the first point, and with
    // no points they stay as a default PointCloud has them.
    c.numPoints = int32_t(xyz.size() / 3);
    c.points = std::move(xyz);
    for (int32_t p = 0; p < c.numPoints; ++p) {
        const double x = c.points[size_t(3 * p)], y = c.points[size_t(3 * p + 1)],
                     z = c.points[size_t(3 * p + 2)];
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

bool writeBov(const std::string& path, const std::vector<float>& xyz)
{
    std::ofstream file(path, std::ios::binary);
    // Only the raw floats in native byte order, with no header or count; the result is false when
    // opening or writing failed.
    file.write(reinterpret_cast<const char*>(xyz.data()), std::streamsize(xyz.size() * sizeof(float)));
    return bool(file);
}

} // namespace terrestrial
