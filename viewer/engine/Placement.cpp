/*
 * Places a scan by its pose and measures how well it fits a base grid. rotationMatrix gives the
 * pose matrix, and transformCloud writes the placed points into a copy of the scan and rebuilds
 * its box. calcRMS and autoCalcYaw then walk the scan's points through a GridSearch over the base
 * grid, which must be given the cell size the grid was built with. Both draw the same
 * one-in-a-hundred sample from rand and print the RMS in the C locale.
 */
#include "engine/Placement.h"

#include "engine/GridSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <locale>
#include <sstream>

RotationMatrix rotationMatrix(double roll, double pitch, double yaw)
{
    // With all three angles 0 each cosine is 1 and each sine 0, so M is the identity.
    const double cw = std::cos(roll), sw = std::sin(roll);
    const double cp = std::cos(pitch), sp = std::sin(pitch);
    const double ck = std::cos(yaw), sk = std::sin(yaw);
    RotationMatrix r;
    r.m[0][0] = cp * ck;
    r.m[0][1] = cw * sk + sw * sp * ck;
    r.m[0][2] = sw * sk - cw * sp * ck;
    r.m[1][0] = -cp * sk;
    r.m[1][1] = cw * ck - sw * sp * sk;
    r.m[1][2] = sw * ck + cw * sp * sk;
    r.m[2][0] = sp;
    r.m[2][1] = -sw * cp;
    r.m[2][2] = cw * cp;
    std::printf("Rotation Matrix Calculated\n");
    return r;
}

void transformCloud(const PointCloud& source, PointCloud& target)
{
    const int32_t n = cloudSize(source);
    // The check comes before any write, so a short target keeps its points and its box.
    if (target.points.size() < size_t(n) * 3) {
        std::printf("ERROR, target point set holds fewer points than the scan; nothing placed\n");
        return;
    }
    const RotationMatrix r = rotationMatrix(source.roll, source.pitch, source.yaw);
    const double(&m)[3][3] = r.m;
    const double tx = source.tx, ty = source.ty, tz = source.tz;
    // With no finite point the target box is left at these inverted start values.
    double lo[3] = { 1e21, 1e21, 1e21 };
    double hi[3] = { -1e21, -1e21, -1e21 };
    const float* in = source.points.data();
    float* out = target.points.data();
    for (int32_t p = 0; p < n; ++p, in += 3, out += 3) {
        const double x = in[0], y = in[1], z = in[2];
        // Output axis a is column a of M dotted with the point, that is row a of M^T, plus the
        // translation; it is computed in double and rounded only on store.
        const double v[3] = { m[0][0] * x + m[1][0] * y + m[2][0] * z + tx,
            m[0][1] * x + m[1][1] * y + m[2][1] * z + ty, m[0][2] * x + m[1][2] * y + m[2][2] * z + tz };
        out[0] = float(v[0]);
        out[1] = float(v[1]);
        out[2] = float(v[2]);
        // A point that is not finite as stored stays out of the box, as in the loader.
        if (!(std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2])))
            continue;
        // The box takes the unrounded double values, so it can differ from the stored floats by
        // rounding.
        for (int a = 0; a < 3; ++a) {
            if (v[a] < lo[a])
                lo[a] = v[a];
            if (v[a] > hi[a])
                hi[a] = v[a];
        }
    }
    target.minX = lo[0];
    target.minY = lo[1];
    target.minZ = lo[2];
    target.maxX = hi[0];
    target.maxY = hi[1];
    target.maxZ = hi[2];
}

namespace {

// Above 10000 points about one point in a hundred is taken, drawn from the process's one
// pseudo-random generator (never seeded, so samples differ from call to call).
inline bool takePoint(bool sampled)
{
    // Short-circuit: an unsampled cloud never calls rand, so the generator only advances for
    // sampled calls.
    return !sampled || std::rand() % 100 == 0;
}

// The RMS line as printf's "%lf" writes it in the C locale. The window's application object sets the
// process locale from the user's, and under many locales printf would write a decimal comma.
void printRms(double rms)
{
    std::ostringstream line;
    line.imbue(std::locale::classic());
    // Six fixed decimals match the default of %lf.
    line << std::fixed << std::setprecision(6) << "RMS = " << rms << " \n";
    std::fputs(line.str().c_str(), stdout);
}

} // namespace

double calcRMS(const PointCloud& cloud, const HashGrid& grid, double min, double max, float cellSize,
    double cap, int32_t& count, int32_t maxPoints)
{
    count = 0;
    double sum = 0;
    const int32_t n = cloudSize(cloud);
    const bool sampled = n > 10000;
    const float minSq = float(min * min);
    const float maxF = float(max);
    const double capSq = cap * cap;
    const float* pts = cloud.points.data();
    const GridSearch search(grid, cellSize, true);
    for (int32_t p = 0; p < n; ++p) {
        if (!takePoint(sampled))
            continue;
        int status;
        float best;
        search.find(pts + 3 * size_t(p), minSq, maxF, status, best);
        // The negated test also drops a NaN distance; an infinite cap keeps every match.
        if (status != statusFound || !(double(best) <= capSq))
            continue;
        ++count;
        sum += best;
        // The match that makes count exceed maxPoints is already summed, so up to maxPoints + 1
        // matches enter the mean.
        if (count > maxPoints)
            break;
    }
    // With no match the RMS is 0 instead of a division by zero.
    const double rms = count > 0 ? std::sqrt(sum / count) : 0.0;
    printRms(rms);
    return rms;
}

double autoCalcYaw(const PointCloud& cloud, const HashGrid& grid, double min, double max, double cellSize,
    double& rms, int32_t* matches)
{
    rms = 0;
    int32_t n = 0;
    // Sums over the matches of scan (sx, sy), base (bx, by) and their cross products; z plays no
    // part.
    double Sx = 0, Sy = 0, Sxx = 0, Syy = 0, Bx = 0, By = 0, Sbxsy = 0, Sbysx = 0;
    const int32_t total = cloudSize(cloud);
    const bool sampled = total > 10000;
    const float minSq = float(min * min);
    const float maxF = float(max);
    const float cell = float(cellSize);
    const float* pts = cloud.points.data();
    const GridSearch search(grid, cell, true);
    for (int32_t p = 0; p < total; ++p) {
        if (!takePoint(sampled))
            continue;
        int status;
        float best;
        const float* sp = pts + 3 * size_t(p);
        const GridNode* b = search.find(sp, minSq, maxF, status, best);
        if (status != statusFound)
            continue;
        const double sx = sp[0], sy = sp[1], bx = b->x, by = b->y;
        ++n;
        Sx += sx;
        Sy += sy;
        Sxx += sx * sx;
        Syy += sy * sy;
        Bx += bx;
        By += by;
        Sbxsy += bx * sy;
        Sbysx += by * sx;
        rms += best;
    }
    if (matches)
        *matches = n;
    const double cx = cloud.tx, cy = cloud.ty;
    // Expanded form of the sum of (sx - cx)^2 + (sy - cy)^2, the squared horizontal distances of
    // the matched scan points from (cx, cy).
    const double g = Sxx + Syy - 2.0 * (cx * Sx + cy * Sy) + n * (cx * cx + cy * cy);
    // This happens with no match, or when every match lies on the vertical; rms is then left as
    // the raw sum of squares.
    if (g == 0.0) {
        std::printf("ERROR -- divide by zero in Autocalc Yaw\n");
        return 0.0;
    }
    rms = std::sqrt(rms / n);
    printRms(rms);
    // The numerator equals the sum of (bx - cx)(sy - cy) - (by - cy)(sx - cx). Example: at cx = cy
    // = 0, with s = (1, 0) and b = (1, 0.1), the angle is 0.1 / 1 = 0.1 rad.
    const double angle = -((Sbxsy - Sbysx) + cy * (Sx - Bx) + cx * (By - Sy)) / g;
    std::fflush(stdout);
    std::cout << "Adjusting by angle " << angle * 180.0 / double(3.1415927f) << " degrees" << std::endl;
    return angle;
}
