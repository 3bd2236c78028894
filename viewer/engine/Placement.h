#pragma once

#include "engine/HashGrid.h"
#include "engine/PointCloud.h"

#include <cstdint>

// Omega-phi-kappa rotation matrix M = R3(yaw) * R2(pitch) * R1(roll); m[row][column].
struct RotationMatrix
{
    double m[3][3];
};

// Builds M from radians; prints "Rotation Matrix Calculated" on standard output.
RotationMatrix rotationMatrix(double roll, double pitch, double yaw);

// Writes M^T * p + (tx, ty, tz) of the source's pose for every source point into the target's
// points and rewrites the target's box. The target must hold at least the source's points
// (a copyCloud of the source); otherwise it is left unchanged and a message is printed.
void transformCloud(const PointCloud& source, PointCloud& target);

// Root mean square distance in metres from (sampled) cloud points to their nearest base points,
// counting matches with a squared distance of at most cap^2; stops after maxPoints + 1 matches.
// count receives the number of matches. Prints "RMS = ..." on standard output, always with a decimal
// point, whatever locale the process has set.
double calcRMS(const PointCloud& cloud, const HashGrid& grid, double min, double max, float cellSize,
    double cap, int32_t& count, int32_t maxPoints);

// One least-squares yaw step about the vertical through (tx, ty): the correction in radians to add
// to yaw. rms receives the RMS distance of the matches in metres. Prints its results. When matches is
// given it receives the number of (sampled) points that found a base point: with none the correction
// is 0 and means nothing.
double autoCalcYaw(const PointCloud& cloud, const HashGrid& grid, double min, double max, double cellSize,
    double& rms, int32_t* matches = nullptr);
