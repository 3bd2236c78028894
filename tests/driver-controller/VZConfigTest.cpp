/*
 * Tests the scan configuration object: its starting values, the reset done by setDefaults, the
 * clamping of angle setters, the unchecked integer setters, the six built-in patterns, the
 * estimated scan time, the quoted texts sent to the instrument, and copying into another object.
 * Most tests build a fresh VZConfig, call setters in a set order and compare getters. The helper
 * expectAngles and the row row0 let several tests check all six angles in one call.
 */
#include "VZConfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// The six scan angles in getter order, so one brace list can state a whole expected pattern.
struct Angles
{
    float vStart, vStop, vIncr, hStart, hStop, hIncr;
};

// Uses exact float equality, so each expected value must be the exact float the config stores
// after clamping, not a nearby decimal.
void expectAngles(const VZConfig& c, const Angles& e)
{
    EXPECT_EQ(c.vStart(), e.vStart);
    EXPECT_EQ(c.vStop(), e.vStop);
    EXPECT_EQ(c.vIncr(), e.vIncr);
    EXPECT_EQ(c.hStart(), e.hStart);
    EXPECT_EQ(c.hStop(), e.hStop);
    EXPECT_EQ(c.hIncr(), e.hIncr);
}

// The angles of a new config, of setDefaults, and of preset 0 (rows[0] in BuiltInPatterns).
const Angles row0 { 30.0f, 130.0f, 0.09875f, 0.0f, 360.0f, 0.4f };

} // namespace

TEST(DriverControllerConfig, NewConfigurationHoldsTheInitialValues)
{
    VZConfig c;
    EXPECT_EQ(c.parent(), nullptr);
    EXPECT_EQ(c.temperature(), 12);
    EXPECT_EQ(c.pressure(), 1000);
    EXPECT_EQ(c.humidity(), 60);
    EXPECT_EQ(c.measurementProgram(), 0);
    EXPECT_EQ(c.storageMedia(), 0);
    EXPECT_TRUE(c.isNewProject());
    EXPECT_FALSE(c.isRealTime());
    EXPECT_EQ(c.imageMode(), 0);
    EXPECT_TRUE(c.projectName().isEmpty());
    // Preset 4 is selected before setDefaults below, so matching row0 again shows that the reset
    // restores the angles as well.
    expectAngles(c, row0);

    // setDefaults brings every value back.
    c.setTemperature(-5);
    c.setPressure(900);
    c.setHumidity(10);
    c.setMeasurementProgram(1);
    c.setStorageMedia(2);
    c.setIsNewProject(false);
    c.setIsRealTime(true);
    c.setImageMode(2);
    c.setProjectName("P");
    c.setPatternPreset(4);
    c.setDefaults();
    EXPECT_EQ(c.temperature(), 12);
    EXPECT_EQ(c.storageMedia(), 0);
    EXPECT_TRUE(c.isNewProject());
    EXPECT_FALSE(c.isRealTime());
    EXPECT_EQ(c.imageMode(), 0);
    EXPECT_TRUE(c.projectName().isEmpty());
    expectAngles(c, row0);
}

// Each case sets one angle on a new config. Taken together they give the ranges: vIncr within
// 0.001 to 0.09875, hIncr within 0.001 to 0.499, hStart at least 0 (400 is kept), hStop at most
// 720, vStart at least 30, vStop at most 130, and NaN stored as 0.
TEST(DriverControllerConfig, AngleSettersClampToTheirRanges)
{
    using Setter = void (VZConfig::*)(double);
    using Getter = float (VZConfig::*)() const;
    struct Case
    {
        const char* what;
        Setter set;
        Getter get;
        double value;
        float expected;
    };
    const Case cases[] = {
        { "vIncr below", &VZConfig::setVIncr, &VZConfig::vIncr, 0.0005, 0.001f },
        { "vIncr above", &VZConfig::setVIncr, &VZConfig::vIncr, 0.2, 0.09875f },
        { "vIncr inside", &VZConfig::setVIncr, &VZConfig::vIncr, 0.05, 0.05f },
        { "vIncr just below the limit", &VZConfig::setVIncr, &VZConfig::vIncr, 0.00099999, 0.001f },
        { "hIncr above", &VZConfig::setHIncr, &VZConfig::hIncr, 0.6, 0.499f },
        { "hIncr below", &VZConfig::setHIncr, &VZConfig::hIncr, 0.0, 0.001f },
        { "hStart past a turn", &VZConfig::setHStart, &VZConfig::hStart, 400.0, 400.0f },
        { "hStart negative", &VZConfig::setHStart, &VZConfig::hStart, -1.0, 0.0f },
        { "hStop above", &VZConfig::setHStop, &VZConfig::hStop, 800.0, 720.0f },
        { "vStart below", &VZConfig::setVStart, &VZConfig::vStart, 10.0, 30.0f },
        { "vStop above", &VZConfig::setVStop, &VZConfig::vStop, 200.0, 130.0f },
        { "vStop inside", &VZConfig::setVStop, &VZConfig::vStop, 100.5, 100.5f },
        { "not a number", &VZConfig::setHStop, &VZConfig::hStop, std::nan(""), 0.0f },
    };
    for (const Case& c : cases) {
        VZConfig config;
        (config.*c.set)(c.value);
        EXPECT_EQ((config.*c.get)(), c.expected) << c.what;
    }
}

// Values outside the ranges the string getters know are kept as given. QuotedInstrumentTexts shows
// they later turn into error texts instead.
TEST(DriverControllerConfig, IntValuesAreStoredUnchecked)
{
    VZConfig c;
    c.setStorageMedia(7);
    c.setMeasurementProgram(-3);
    c.setImageMode(9);
    EXPECT_EQ(c.storageMedia(), 7);
    EXPECT_EQ(c.measurementProgram(), -3);
    EXPECT_EQ(c.imageMode(), 9);
}

TEST(DriverControllerConfig, BuiltInPatterns)
{
    const Angles rows[] = {
        row0,
        { 30, 130, 0.05f, 0, 360, 0.05f },
        { 30, 130, 0.03f, 0, 360, 0.03f },
        { 30, 130, 0.02f, 0, 360, 0.02f },
        { 30, 130, 0.02f, 180, 360, 0.02f },
        { 30, 130, 0.02f, 0, 180, 0.02f },
    };
    for (int p = 0; p < 6; ++p) {
        VZConfig c;
        // The value 3 - p % 2 is 3 for even p and 2 for odd p, so the previous row always differs
        // from row p. For p = 4, preset 3 comes first. A setter that did nothing would leave the
        // wrong row and fail.
        c.setPatternPreset(3 - p % 2); // start from another row
        c.setPatternPreset(p);
        SCOPED_TRACE(p);
        expectAngles(c, rows[p]);
    }
    // Indices outside 0 to 5 leave the angles of the earlier preset 4 unchanged.
    for (int p : { 6, -1, 100 }) {
        VZConfig c;
        c.setPatternPreset(4);
        c.setPatternPreset(p);
        SCOPED_TRACE(p);
        expectAngles(c, rows[4]);
    }
}

TEST(DriverControllerConfig, PatternRecordPassesThroughTheClamps)
{
    VZConfig c;
    vzpat p;
    p.vStart = 10;
    p.vStop = 120;
    p.vIncr = 0.5f;
    p.hStart = 15;
    p.hStop = 700;
    p.hIncr = 1;
    p.name = "ignored";
    p.aliases = QStringList { "x" };
    c.setPatternPreset(p);
    expectAngles(c, { 30, 120, 0.09875f, 15, 700, 0.499f });
}

// Program 1 gives 2.5 times the program 0 time (7.29114 × 2.5 = 18.22785). Preset 3 gives 720.
// Setting hStop to 0 with hStart 0 leaves no range and gives negative zero.
TEST(DriverControllerConfig, EstimatedScanTime)
{
    struct Case
    {
        int preset;
        int program;
        float hStop; // < 0: keep the preset's
        float expected;
    };
    const Case cases[] = {
        { 0, 0, -1, 7.29114f }, { 0, 1, -1, 18.2278f },
        { 0, 5, -1, 7.29114f }, // every other program counts as high speed
        { 0, -1, -1, 7.29114f }, { 3, 0, -1, 720.0f }, { 0, 0, 0, -0.0f }, // no horizontal range
    };
    for (const Case& c : cases) {
        VZConfig config;
        config.setPatternPreset(c.preset);
        if (c.hStop >= 0)
            config.setHStop(c.hStop);
        // Relative tolerance 1e-5 plus 1e-6 absolute. For 720 that allows about 0.0072. The 1e-6
        // part lets the zero case pass.
        EXPECT_NEAR(config.estimateScanTime(c.program), c.expected, std::abs(c.expected) * 1e-5 + 1e-6)
            << c.preset << "/" << c.program;
    }
    // A range that runs backwards, start 360 and stop 0, gives a negative time instead of being
    // clamped.
    VZConfig reversed;
    reversed.setHStart(360);
    reversed.setHStop(0);
    EXPECT_LT(reversed.estimateScanTime(0), 0.0f);
    // The defaults equal preset 0, so the truncated times are 7 (from 7.29) and 18 (from 18.23).
    EXPECT_EQ(int(VZConfig().estimateScanTime(0)), 7);
    EXPECT_EQ(int(VZConfig().estimateScanTime(1)), 18);
}

// Each text includes its surrounding double quotes. Storage media accepts 0 to 2 and the program
// accepts 0 to 1. Any other value, negative ones included, gives a quoted error text.
TEST(DriverControllerConfig, QuotedInstrumentTexts)
{
    struct Case
    {
        int value;
        const char* media;
        const char* program;
    };
    const Case cases[] = {
        { 0, "\"AUTO USB/INT\"", "\"HIGH SPEED\"" },
        { 1, "\"INTERN\"", "\"LONG RANGE\"" },
        { 2, "\"NONE\"", "\"ERROR: BAD MEASUREMENT PROGRAM SELECTION\"" },
        { 3, "\"ERROR: BAD STORAGE MEDIA SELECTION\"", "\"ERROR: BAD MEASUREMENT PROGRAM SELECTION\"" },
        { -1, "\"ERROR: BAD STORAGE MEDIA SELECTION\"", "\"ERROR: BAD MEASUREMENT PROGRAM SELECTION\"" },
    };
    for (const Case& c : cases) {
        VZConfig config;
        config.setStorageMedia(c.value);
        config.setMeasurementProgram(c.value);
        EXPECT_EQ(config.storageMediaString(), QByteArray(c.media)) << c.value;
        EXPECT_EQ(config.measurementProgramString(), QByteArray(c.program)) << c.value;
    }
    VZConfig config;
    // An empty project name still gives the two quote characters.
    EXPECT_EQ(config.quotedProjectName(), QByteArray("\"\""));
    config.setProjectName("Scan 01");
    EXPECT_EQ(config.quotedProjectName(), QByteArray("\"Scan 01\""));
}

// Every field is changed before copyTo. The source is then reset and renamed, so each value the
// target reports must have come from the copy.
TEST(DriverControllerConfig, CopyIsIndependentOfItsSource)
{
    VZConfig source;
    source.setTemperature(-5);
    source.setPressure(1013);
    source.setHumidity(80);
    source.setMeasurementProgram(1);
    source.setStorageMedia(1);
    source.setIsNewProject(false);
    source.setIsRealTime(true);
    source.setImageMode(2);
    source.setProjectName("Dam");
    source.setPatternPreset(5);

    VZConfig target;
    source.copyTo(&target);
    source.setDefaults();
    source.setProjectName("Other");

    EXPECT_EQ(target.temperature(), -5);
    EXPECT_EQ(target.pressure(), 1013);
    EXPECT_EQ(target.humidity(), 80);
    EXPECT_EQ(target.measurementProgram(), 1);
    EXPECT_EQ(target.storageMedia(), 1);
    EXPECT_FALSE(target.isNewProject());
    EXPECT_TRUE(target.isRealTime());
    EXPECT_EQ(target.imageMode(), 2);
    EXPECT_EQ(target.projectName(), QString("Dam"));
    // These are the preset 5 angles selected on the source.
    expectAngles(target, { 30, 130, 0.02f, 0, 180, 0.02f });
}
