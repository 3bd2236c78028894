// Writes base.txt and scan.txt into the folder given as the only argument: the same small site
// (terrain, a shed, a crate, a boulder, a pole and a wall) surveyed twice, with a few objects
// moved between the two surveys. Coordinates are on a local survey grid around (1000, 2000, 300)
// metres, so the converter's offsets come into play. The output is the same on every run.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Site extent on the survey grid (metres).
constexpr double kMinX = 1020.0, kMaxX = 1080.0;
constexpr double kMinY = 2030.0, kMaxY = 2080.0;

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

// The state of the site at one survey.
struct Site
{
    double shedX, shedY; // shed: 4 x 2.5 x 2.6 m box, corner with the smallest x and y
    double crateX, crateY; // crate: 1 x 1 x 0.8 m box
    double boulderX, boulderY; // boulder: sphere of radius 1.2 m
    double boulderSink; // how far the boulder sank into the ground
    double subsidence; // depth of the subsided patch near (1065, 2062)
};

double ground(const Site& site, double x, double y)
{
    double z = 300.0 + 0.03 * (x - kMinX) - 0.015 * (y - kMinY)
        + 0.35 * std::sin((x - kMinX) / 9.0) * std::cos((y - kMinY) / 7.0);
    const double d2 = (x - 1065.0) * (x - 1065.0) + (y - 2062.0) * (y - 2062.0);
    z -= site.subsidence * std::exp(-d2 / (2.0 * 2.0 * 2.0));
    return z;
}

class Writer
{
public:
    Writer(std::FILE* f, Random& random, double noise)
        : f_(f)
        , random_(random)
        , noise_(noise)
    {
    }
    void point(double x, double y, double z)
    {
        std::fprintf(f_, "%.3f %.3f %.3f\n", x + random_.gaussian(noise_), y + random_.gaussian(noise_),
            z + random_.gaussian(noise_));
        ++count_;
    }
    long count() const { return count_; }

private:
    std::FILE* f_;
    Random& random_;
    double noise_;
    long count_ = 0;
};

bool insideFootprint(double x, double y, double x0, double y0, double w, double d)
{
    return x >= x0 && x <= x0 + w && y >= y0 && y <= y0 + d;
}

// Top and four walls of an axis-aligned box standing on the ground at its corner.
void box(const Site& site, Writer& out, Random& random, double x0, double y0, double w, double d, double h,
    double density)
{
    const double base = ground(site, x0 + w / 2, y0 + d / 2);
    const auto face = [&](double area, auto at) {
        const long n = std::lround(area * density);
        for (long i = 0; i < n; ++i)
            at(random.uniform(), random.uniform());
    };
    face(w * d, [&](double u, double v) { out.point(x0 + u * w, y0 + v * d, base + h); });
    face(w * h, [&](double u, double v) { out.point(x0 + u * w, y0, base + v * h); });
    face(w * h, [&](double u, double v) { out.point(x0 + u * w, y0 + d, base + v * h); });
    face(d * h, [&](double u, double v) { out.point(x0, y0 + u * d, base + v * h); });
    face(d * h, [&](double u, double v) { out.point(x0 + w, y0 + u * d, base + v * h); });
}

void boulder(const Site& site, Writer& out, Random& random, double density)
{
    const double r = 1.2;
    const double cz = ground(site, site.boulderX, site.boulderY) + 0.6 * r - site.boulderSink;
    const long n = std::lround(4.0 * kPi * r * r * density);
    for (long i = 0; i < n; ++i) {
        // Uniform on the sphere; the part under the ground is not seen.
        const double z = random.uniform(-1.0, 1.0);
        const double a = random.uniform(0.0, 2.0 * kPi);
        const double s = std::sqrt(1.0 - z * z);
        const double px = site.boulderX + r * s * std::cos(a);
        const double py = site.boulderY + r * s * std::sin(a);
        const double pz = cz + r * z;
        if (pz >= ground(site, px, py))
            out.point(px, py, pz);
    }
}

void pole(const Site& site, Writer& out, Random& random, double density)
{
    const double x = 1030.0, y = 2065.0, r = 0.15, h = 5.0;
    const double base = ground(site, x, y);
    const long n = std::lround(2.0 * kPi * r * h * density);
    for (long i = 0; i < n; ++i) {
        const double a = random.uniform(0.0, 2.0 * kPi);
        out.point(x + r * std::cos(a), y + r * std::sin(a), base + random.uniform(0.0, h));
    }
}

bool writeSurvey(const std::string& path, const Site& site, std::uint64_t seed, bool gridded)
{
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "demo-data: cannot create %s\n", path.c_str());
        return false;
    }
    Random random(seed);
    Writer out(f, random, 0.003);
    const auto onTerrain = [&](double x, double y) {
        if (insideFootprint(x, y, site.shedX, site.shedY, 4.0, 2.5)
            || insideFootprint(x, y, site.crateX, site.crateY, 1.0, 1.0)
            || insideFootprint(x, y, 1045.0, 2075.0, 25.0, 0.3))
            return;
        out.point(x, y, ground(site, x, y));
    };
    const double spacing = 0.16;
    if (gridded) {
        // The base: a levelled survey on a jittered grid.
        for (double y = kMinY; y < kMaxY; y += spacing)
            for (double x = kMinX; x < kMaxX; x += spacing)
                onTerrain(x + random.uniform(-0.03, 0.03), y + random.uniform(-0.03, 0.03));
    } else {
        // The new scan: the same density, scattered as a scanner delivers it.
        const long n = std::lround((kMaxX - kMinX) * (kMaxY - kMinY) / (spacing * spacing));
        for (long i = 0; i < n; ++i)
            onTerrain(random.uniform(kMinX, kMaxX), random.uniform(kMinY, kMaxY));
    }
    const double density = 150.0; // points per square metre on objects
    box(site, out, random, site.shedX, site.shedY, 4.0, 2.5, 2.6, density);
    box(site, out, random, site.crateX, site.crateY, 1.0, 1.0, 0.8, density);
    box(site, out, random, 1045.0, 2075.0, 25.0, 0.3, 1.5, density);
    boulder(site, out, random, density);
    pole(site, out, random, density);

    const bool ok = !std::ferror(f);
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "demo-data: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s: %ld points\n", path.c_str(), out.count());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr,
            "usage: demo-data <folder>\n"
            "writes base.txt and scan.txt, a base and a changed scan of one site\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) {
        std::fprintf(stderr, "demo-data: %s is not a folder\n", argv[1]);
        return 1;
    }

    const Site base { 1040.0, 2050.0, 1050.0, 2035.0, 1060.0, 2040.0, 0.0, 0.0 };
    Site scan = base;
    scan.shedX += 0.05; // the shed was pushed 5 cm east
    scan.crateX -= 0.30; // the crate was carried 30 cm west and 40 cm north
    scan.crateY += 0.40;
    scan.boulderY += 0.20; // the boulder rolled 20 cm north
    scan.boulderSink = 0.03; // and settled 3 cm
    scan.subsidence = 0.08; // the ground near (1065, 2062) sank by up to 8 cm

    if (!writeSurvey((folder / "base.txt").string(), base, 1, true))
        return 1;
    if (!writeSurvey((folder / "scan.txt").string(), scan, 2, false))
        return 1;
    return 0;
}
