#include "DemoScene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace {

using demodata::Point;
using demodata::station;

constexpr double kPi = 3.14159265358979323846;

// Site extent on the survey grid (metres).
constexpr double kMinX = 1020.0, kMaxX = 1070.0;
constexpr double kMinY = 2030.0, kMaxY = 2070.0;

constexpr double kGroundSpacing = 0.12; // metres between the base's ground points
constexpr double kScanGroundDensity = 40.0; // the scan's ground points per square metre near the station
constexpr double kObjectDensity = 250.0; // points per square metre on objects
constexpr double kNoise = 0.003; // metres, per coordinate
// Beyond this range from the station the scan's ground thins out with the square of the range.
constexpr double kFullRange = 6.0;

// Our own generator and mappings: the standard distributions differ between library vendors.
class Random
{
public:
    explicit Random(std::uint64_t seed)
        : state_(seed)
    {
    }
    std::uint64_t next()
    {
        // splitmix64
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    double gaussian(double sigma)
    {
        const double u1 = 1.0 - uniform();
        const double u2 = uniform();
        return sigma * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
    }

private:
    std::uint64_t state_;
};

struct Box
{
    double x0, y0; // corner with the smallest x and y
    double w, d, h; // extent along x, y and z
};

// What changes between the two surveys.
struct Site
{
    bool pallet; // a pallet of bricks stands at kPallet
    double boulderX, boulderY; // centre of the boulder, horizontally
    double heapHeight; // the spoil heap's top above the ground
    double sink; // how deep the patch at kPatch has sunk
};

// Things that stay where they are.
constexpr Box kShed { 1026.0, 2058.0, 4.0, 2.5, 2.6 };
constexpr Box kGarage { 1024.0, 2033.0, 8.0, 5.0, 3.0 };
constexpr Box kWall { 1040.0, 2066.0, 18.0, 0.3, 1.5 };
constexpr double kTrees[][2] = { { 1035.0, 2040.0 }, { 1050.0, 2040.0 }, { 1064.0, 2062.0 },
    { 1030.0, 2050.0 }, { 1047.0, 2064.0 }, { 1066.0, 2036.0 }, { 1022.0, 2045.0 }, { 1022.5, 2052.0 },
    { 1023.0, 2059.0 }, { 1022.0, 2066.0 }, { 1068.0, 2045.0 }, { 1067.5, 2052.5 }, { 1068.0, 2068.0 },
    { 1040.0, 2032.0 }, { 1058.0, 2031.5 }, { 1030.0, 2068.0 } };
constexpr double kTrunkRadius = 0.3, kTrunkHeight = 5.0;

// The changing things.
constexpr Box kPallet { 1042.75, 2057.0, 1.0, 0.8, 0.8 };
constexpr double kBoulderRadius = 0.6;
constexpr double kHeapX = 1058.0, kHeapY = 2047.0, kHeapSlope = 0.7; // a cone of about 35 degrees
constexpr double kPatchX = 1050.0, kPatchY = 2036.0, kPatchRadius = 3.0, kPatchRim = 0.2;

double terrain(double x, double y)
{
    return 299.5 + 0.03 * (x - kMinX) + 0.025 * (y - kMinY)
        + 0.3 * std::sin((x - kMinX) / 6.0) * std::cos((y - kMinY) / 5.0);
}

double heapRadius(const Site& site)
{
    return site.heapHeight / kHeapSlope;
}

double distance(double x, double y, double cx, double cy)
{
    return std::hypot(x - cx, y - cy);
}

// The ground with the heap on it and the sunken patch in it.
double ground(const Site& site, double x, double y)
{
    const double heap = std::max(0.0, site.heapHeight - kHeapSlope * distance(x, y, kHeapX, kHeapY));
    const double r = distance(x, y, kPatchX, kPatchY);
    const double sink = site.sink * std::clamp((kPatchRadius + kPatchRim - r) / kPatchRim, 0.0, 1.0);
    return terrain(x, y) + heap - sink;
}

double boulderCentreZ(const Site& site)
{
    return terrain(site.boulderX, site.boulderY) + 0.6 * kBoulderRadius;
}

class Sampler
{
public:
    explicit Sampler(Random& random)
        : random_(random)
    {
    }
    void point(std::vector<Point>& out, double x, double y, double z)
    {
        out.push_back(
            { x + random_.gaussian(kNoise), y + random_.gaussian(kNoise), z + random_.gaussian(kNoise) });
    }
    Random& random() { return random_; }

private:
    Random& random_;
};

bool inside(const Box& b, double x, double y)
{
    return x >= b.x0 && x <= b.x0 + b.w && y >= b.y0 && y <= b.y0 + b.d;
}

bool covered(const Site& site, double x, double y)
{
    for (const Box& b : { kShed, kGarage, kWall })
        if (inside(b, x, y))
            return true;
    if (site.pallet && inside(kPallet, x, y))
        return true;
    const double dz = terrain(x, y) - boulderCentreZ(site);
    const double dxy = distance(x, y, site.boulderX, site.boulderY);
    return dxy * dxy + dz * dz < kBoulderRadius * kBoulderRadius;
}

// Top and four walls of a box standing on the terrain.
void box(Sampler& sampler, std::vector<Point>& out, const Box& b)
{
    Random& random = sampler.random();
    const double base = terrain(b.x0 + b.w / 2, b.y0 + b.d / 2);
    const auto face = [&](double area, auto at) {
        const long n = std::lround(area * kObjectDensity);
        for (long i = 0; i < n; ++i)
            at(random.uniform(), random.uniform());
    };
    const auto put = [&](double x, double y, double z) { sampler.point(out, x, y, z); };
    face(b.w * b.d, [&](double u, double v) { put(b.x0 + u * b.w, b.y0 + v * b.d, base + b.h); });
    face(b.w * b.h, [&](double u, double v) { put(b.x0 + u * b.w, b.y0, base + v * b.h); });
    face(b.w * b.h, [&](double u, double v) { put(b.x0 + u * b.w, b.y0 + b.d, base + v * b.h); });
    face(b.d * b.h, [&](double u, double v) { put(b.x0, b.y0 + u * b.d, base + v * b.h); });
    face(b.d * b.h, [&](double u, double v) { put(b.x0 + b.w, b.y0 + u * b.d, base + v * b.h); });
}

void boulder(Sampler& sampler, std::vector<Point>& out, const Site& site)
{
    Random& random = sampler.random();
    const double r = kBoulderRadius;
    const double cz = boulderCentreZ(site);
    const long n = std::lround(4.0 * kPi * r * r * kObjectDensity);
    for (long i = 0; i < n; ++i) {
        // Uniform on the sphere; the part under the ground is not seen.
        const double z = random.uniform(-1.0, 1.0);
        const double a = random.uniform(0.0, 2.0 * kPi);
        const double c = std::sqrt(1.0 - z * z);
        const double px = site.boulderX + r * c * std::cos(a);
        const double py = site.boulderY + r * c * std::sin(a);
        const double pz = cz + r * z;
        if (pz >= terrain(px, py))
            sampler.point(out, px, py, pz);
    }
}

void trunk(Sampler& sampler, std::vector<Point>& out, double x, double y)
{
    Random& random = sampler.random();
    const double base = terrain(x, y);
    const long n = std::lround(2.0 * kPi * kTrunkRadius * kTrunkHeight * kObjectDensity);
    for (long i = 0; i < n; ++i) {
        const double a = random.uniform(0.0, 2.0 * kPi);
        sampler.point(out, x + kTrunkRadius * std::cos(a), y + kTrunkRadius * std::sin(a),
            base + random.uniform(0.0, kTrunkHeight));
    }
}

struct Parts
{
    std::vector<Point> unchanged, heap, patch, pallet, boulder;
};

// One survey of the site on the survey grid. The base is levelled on a jittered grid; the new
// scan is scattered as a scanner delivers it, its ground thinning out with the range from the
// station as the scanner's beams meet it ever flatter.
Parts survey(const Site& site, std::uint64_t seed, bool gridded)
{
    Parts parts;
    Random random(seed);
    Sampler sampler(random);
    const auto onGround = [&](double x, double y) {
        if (covered(site, x, y))
            return;
        std::vector<Point>* out = &parts.unchanged;
        if (site.heapHeight > 0 && distance(x, y, kHeapX, kHeapY) < heapRadius(site))
            out = &parts.heap;
        else if (site.sink > 0 && distance(x, y, kPatchX, kPatchY) < kPatchRadius + kPatchRim)
            out = &parts.patch;
        sampler.point(*out, x, y, ground(site, x, y));
    };
    if (gridded) {
        for (double y = kMinY; y < kMaxY; y += kGroundSpacing)
            for (double x = kMinX; x < kMaxX; x += kGroundSpacing)
                onGround(x + random.uniform(-0.03, 0.03), y + random.uniform(-0.03, 0.03));
    } else {
        const long n = std::lround((kMaxX - kMinX) * (kMaxY - kMinY) * kScanGroundDensity);
        for (long i = 0; i < n; ++i) {
            const double x = random.uniform(kMinX, kMaxX), y = random.uniform(kMinY, kMaxY);
            const double r = distance(x, y, station.x, station.y);
            if (r <= kFullRange || random.uniform() < (kFullRange * kFullRange) / (r * r))
                onGround(x, y);
        }
    }
    for (const Box& b : { kShed, kGarage, kWall })
        box(sampler, parts.unchanged, b);
    for (const auto& t : kTrees)
        trunk(sampler, parts.unchanged, t[0], t[1]);
    if (site.pallet)
        box(sampler, parts.pallet, kPallet);
    boulder(sampler, parts.boulder, site);
    return parts;
}

// From the survey grid into the scanner's own frame: the scanner at the origin, the axes turned
// by the station's yaw.
void toScannerFrame(std::vector<Point>& points)
{
    const double yaw = station.yawDegrees * kPi / 180.0;
    const double c = std::cos(yaw), s = std::sin(yaw);
    for (Point& p : points) {
        const double dx = p.x - station.x, dy = p.y - station.y;
        p = { c * dx + s * dy, -s * dx + c * dy, p.z - station.z };
    }
}

} // namespace

namespace demodata {

Demo makeDemo()
{
    const Site before { false, 1036.70, 2060.85, 2.0, 0.0 };
    Site after = before;
    after.pallet = true; // a pallet of bricks was set down
    after.boulderX += 0.845; // the boulder rolled 2 m down the slope, toward the station
    after.boulderY -= 1.813;
    after.heapHeight = 2.4; // the spoil heap grew by 40 cm
    after.sink = 0.3; // a patch of ground sank by 30 cm

    Demo demo;
    Parts base = survey(before, 1, true);
    demo.base = std::move(base.unchanged);
    for (auto* part : { &base.heap, &base.patch, &base.pallet, &base.boulder })
        demo.base.insert(demo.base.end(), part->begin(), part->end());

    Parts scan = survey(after, 2, false);
    demo.scan = std::move(scan.unchanged);
    const std::pair<const char*, const std::vector<Point>*> changes[] = { { "pallet", &scan.pallet },
        { "boulder", &scan.boulder }, { "heap", &scan.heap }, { "patch", &scan.patch } };
    for (const auto& [name, part] : changes) {
        demo.changes.push_back({ name, demo.scan.size(), demo.scan.size() + part->size() });
        demo.scan.insert(demo.scan.end(), part->begin(), part->end());
    }
    toScannerFrame(demo.scan);
    return demo;
}

bool writePoints(const std::string& path, const std::vector<Point>& points)
{
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "demo-data: cannot create %s\n", path.c_str());
        return false;
    }
    for (const Point& p : points)
        std::fprintf(f, "%.3f %.3f %.3f\n", p.x, p.y, p.z);
    const bool ok = !std::ferror(f);
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "demo-data: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace demodata
