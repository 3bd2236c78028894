/*
 * Tests the naming, offset and encoding rules the readers share. These cover how the .bov and .boh
 * names derive from a source name, how axisOffset floors a first coordinate to thousands, and when
 * decideOffsets asks for an offset file. They also check how doubles round to binary32 and the
 * exact bytes that writePointRecord and writeOffsetFile produce.
 */
#include "PointFile.h"

#include "TestFiles.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace pontrel;
using namespace testfiles;

TEST(PontrelPointFile, NamesReplaceTheLastCharacters)
{
    struct Case
    {
        const char* source;
        const char* bov;
        const char* boh;
    };
    // The last three characters are replaced whatever they are, so a name without a dot such as
    // "pointstxt" becomes "pointsbov". A dot in a folder name plays no part.
    const Case cases[] = {
        { "scan.rxp", "scan.bov", "scan.boh" },
        { "points.txt", "points.bov", "points.boh" },
        { "dir.v2/model.obj", "dir.v2/model.bov", "dir.v2/model.boh" },
        { "pointstxt", "pointsbov", "pointsboh" },
        { "txt", "bov", "boh" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(binaryPointPath(c.source), c.bov) << c.source;
        EXPECT_EQ(offsetPath(binaryPointPath(c.source)), c.boh) << c.source;
    }
}

TEST(PontrelPointFile, OffsetIsTheFirstCoordinateRoundedDownToThousands)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double v;
        double offset;
    };
    // Only values above 1000 get an offset: 1000 gives 0, 1000.001 gives 1000, and negatives,
    // infinities and NaN give 0.
    const Case cases[] = {
        { 2500.75, 2000.0 },
        { 1000.0, 0.0 },
        { 1000.001, 1000.0 },
        { 999.999, 0.0 },
        { 80.5, 0.0 },
        { -5.0e9, 0.0 },
        { 2147483647.9, 2147483000.0 },
        // From 2^31 on the same rule holds, computed without any integer conversion.
        { 2147483648.0, 2147483000.0 },
        { 4.0e12 + 1999.5, 4.0e12 + 1000.0 },
        { 9007199254740991.0, 9007199254740000.0 },
        { inf, 0.0 },
        { -inf, 0.0 },
        { nan, 0.0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(axisOffset(c.v), c.offset) << c.v;

    // Far beyond 2^53 the offset stays a finite value not above the coordinate.
    const double huge = 1.0e300;
    EXPECT_TRUE(std::isfinite(axisOffset(huge)));
    EXPECT_LE(axisOffset(huge), huge);
    EXPECT_GT(axisOffset(huge), 0.999 * huge);
}

TEST(PontrelPointFile, OffsetFileIsDueWhenACoordinateIsBeyond1000)
{
    Offsets o;
    // 2500.75 is beyond 1000 on x only, so y and z get 0. 1000.0 on every axis is not beyond 1000
    // and needs no file.
    EXPECT_TRUE(decideOffsets(2500.75, 80.5, 1000.0, o));
    EXPECT_EQ(o.x, 2000.0);
    EXPECT_EQ(o.y, 0.0);
    EXPECT_EQ(o.z, 0.0);
    EXPECT_FALSE(decideOffsets(1000.0, 1000.0, 1000.0, o));
    EXPECT_FALSE(decideOffsets(-4.0e6, -7.0e6, 12.0, o));
    // A non-finite first coordinate gets no offset; +infinity is still beyond 1000, so the offset
    // file is written (all zero) and no stale one from an earlier conversion stays in force.
    EXPECT_TRUE(decideOffsets(std::numeric_limits<double>::infinity(), std::nan(""), 3.0, o));
    EXPECT_EQ(o.x, 0.0);
    EXPECT_EQ(o.y, 0.0);
    EXPECT_EQ(o.z, 0.0);
    EXPECT_FALSE(decideOffsets(-std::numeric_limits<double>::infinity(), std::nan(""), 3.0, o));
    // A finite axis still gets its own offset when another is infinite: 1500 gives 1000 on y.
    EXPECT_TRUE(decideOffsets(std::numeric_limits<double>::infinity(), 1500.0, 3.0, o));
    EXPECT_EQ(o.x, 0.0);
    EXPECT_EQ(o.y, 1000.0);
}

TEST(PontrelPointFile, Binary32RoundingSaturatesToInfinity)
{
    EXPECT_EQ(toBinary32(0.1), 0.1f);
    EXPECT_EQ(toBinary32(FLT_MAX), FLT_MAX);
    EXPECT_EQ(toBinary32(-FLT_MAX), -FLT_MAX);
    // 1.0e300 lies beyond the float range and becomes infinity of the same sign.
    EXPECT_EQ(toBinary32(1.0e300), std::numeric_limits<float>::infinity());
    EXPECT_EQ(toBinary32(-1.0e300), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(toBinary32(std::nan(""))));
}

TEST(PontrelPointFile, RecordsAndOffsetFileAreLittleEndian)
{
    TempDir dir;
    const std::string bovPath = dir / "p.bov";
    std::FILE* f = std::fopen(bovPath.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The three floats go out in x, y, z order as one 12-byte record.
    EXPECT_TRUE(writePointRecord(f, 1.0f, -2.5f, 500.75f));
    // Flushed at once: the record is in the file before it is closed.
    EXPECT_EQ(readFile(bovPath), std::string("\x00\x00\x80\x3f\x00\x00\x20\xc0\x00\x60\xfa\x43", 12));
    std::fclose(f);

    const std::string bohPath = dir / "p.boh";
    // The offsets go out as three doubles in x, y, z order.
    ASSERT_EQ(writeOffsetFile(bohPath, Offsets { 2000.0, 0.0, 1000.0 }), OffsetFileResult::Written);
    EXPECT_EQ(readFile(bohPath), binary64({ 2000.0, 0.0, 1000.0 }));
    EXPECT_EQ(readFile(bohPath).substr(0, 8), std::string("\x00\x00\x00\x00\x00\x40\x9f\x40", 8));

    // A missing parent folder makes writeOffsetFile return CannotCreate instead of Written.
    EXPECT_EQ(writeOffsetFile(dir / "missing/p.boh", Offsets {}), OffsetFileResult::CannotCreate);
}
