/*
 * Exercises the text and OBJ readers: first the line parsers parseTxtLine and parseObjLine alone,
 * then convertTxt and convertObj on files written into a temporary directory. Each conversion is
 * checked by its console transcript, its binary point file of 12-byte records and the offset file
 * beside it. The first point decides the per-axis offset that later points are stored relative to,
 * and whether a .boh file is written or an earlier one removed. Other tests cover 255-character
 * line chunks, the squared range filter, and failures to open, create or write. A randomized test
 * compares both parsers with sscanf using the same formats.
 */
#include "Readers.h"

#include "TestFiles.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>

using namespace pontrel;
using namespace testfiles;

namespace {

struct Outcome
{
    std::string out;
    std::string err;
};

// The helpers run one conversion with captured output and error streams and build the expected
// transcript pieces. minSq and maxSq are squared distance bounds, used only when filter is 1.
class PontrelLineReader : public ::testing::Test
{
protected:
    Outcome runTxt(const std::string& path, int filter = 0, double minSq = 0, double maxSq = 0)
    {
        Captured out, err;
        convertTxt(path.c_str(), filter, minSq, maxSq, out.get(), err.get());
        return { out.text(), err.text() };
    }
    Outcome runObj(const std::string& path, int filter = 0, double minSq = 0, double maxSq = 0)
    {
        Captured out, err;
        convertObj(path.c_str(), filter, minSq, maxSq, out.get(), err.get());
        return { out.text(), err.text() };
    }
    // Printed once the source is open. The size line alone comes first even when opening fails.
    static std::string loaded(const std::string& path)
    {
        return "Data Structure Size = 12\nLoading file " + path + " \n";
    }
    // written counts the records stored after filtering; read counts every line that parsed as a
    // point.
    static std::string completed(int written, int read, const std::string& path)
    {
        return "Completed converting " + std::to_string(written) + " of " + std::to_string(read)
            + " points in file " + path + "\n";
    }

    TempDir dir;
};

} // namespace

TEST(PontrelLineParse, TextLinesNeedThreeNumbersWithSingleSeparators)
{
    struct Case
    {
        const char* line;
        bool parses;
    };
    // The parser behaves like "%lf%c%lf%c%lf": each separator is exactly one character, and a
    // number's own leading white space is skipped. So "1 , 2 , 3" fails because the comma sits
    // where the second number should start. "1 2 \n" fails because the third number finds only
    // white space before the end.
    const Case cases[] = {
        { "1,2,3\n", true },
        { "1 2 3\n", true },
        { "1\t2\t3\n", true },
        { "1  2  3\n", true }, // the second blank is white space before the next number
        { "1;2;3\r\n", true },
        { "1 2 3 4\n", true }, // the fourth column is ignored
        { "  1e3 -2.5e-1 +3\n", true },
        { "inf nan 3\n", true },
        { "1 , 2 , 3\n", false },
        { "1,,2,3\n", false },
        { "1 2\n", false },
        { "1 2 \n", false },
        { " # 1 2 3\n", false },
        { "\n", false },
        { "", false },
        { "a b c\n", false },
    };
    for (const Case& c : cases) {
        double x = 0, y = 0, z = 0;
        EXPECT_EQ(parseTxtLine(c.line, x, y, z), c.parses) << '"' << c.line << '"';
    }
    double x, y, z;
    // Different single separators may be mixed on one line, and anything after the third number is
    // ignored.
    ASSERT_TRUE(parseTxtLine("1.5,-2 3e2 9", x, y, z));
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(y, -2.0);
    EXPECT_EQ(z, 300.0);
}

TEST(PontrelLineParse, ObjLinesNeedAVAndThreeNumbers)
{
    struct Case
    {
        const char* line;
        bool parses;
    };
    // Matches "%c%c%lf%c%lf%c%lf" with a lowercase 'v' first. The second character may be
    // anything, so "vn" and "vp" lines are points, while "vt" with two numbers is not.
    const Case cases[] = {
        { "v 1 2 3\n", true },
        { "v 1 2 3 1.0\n", true },
        { "vn 0 0 1\n", true },
        { "vp 1 2 3\n", true },
        { "v\t1,2,3\n", true },
        { "vt 0.5 0.5\n", false },
        { "f 1 2 3\n", false },
        { "f 1/1/1 2/2/2 3/3/3\n", false },
        { "V 1 2 3\n", false },
        { "v 1 2\n", false },
        { "v1 2 3\n", false }, // the '1' is taken as the second character, two numbers remain
        { "v", false },
        { "", false },
    };
    for (const Case& c : cases) {
        double x = 0, y = 0, z = 0;
        EXPECT_EQ(parseObjLine(c.line, x, y, z), c.parses) << '"' << c.line << '"';
    }
}

TEST_F(PontrelLineReader, TextFileWithOffsetBecomesRecordsAndOffsetFile)
{
    const std::string src = dir / "site.txt";
    writeFile(src,
        "X Y Z\n"
        "2500.75 80.5 1000.0\n"
        " # a comment after a blank is tried and skipped\n"
        "# comment\n"
        "x,y,z\n"
        "1500,10,5\n"
        "1 2\n"
        "2999.5\t-3\t7.25\n");
    // The first point, 2500.75 80.5 1000.0, fixes the offset: 2000 on x and nothing on y or z,
    // since neither is beyond 1000. Header, comment and short lines are skipped and not counted as
    // read.
    const Outcome r = runTxt(src);
    EXPECT_EQ(r.out, loaded(src) + " Offset by 2000.000000 0.000000 0.000000\n" + completed(3, 3, src));
    EXPECT_EQ(r.err, "");
    // A later point below the offset is stored negative.
    EXPECT_EQ(readFile(dir / "site.bov"),
        records({ 500.75f, 80.5f, 1000.0f, -500.0f, 10.0f, 5.0f, 999.5f, -3.0f, 7.25f }));
    EXPECT_EQ(readFile(dir / "site.boh"), binary64({ 2000.0, 0.0, 0.0 }));
}

TEST_F(PontrelLineReader, FirstCoordinatesBeyondTheIntRangeFollowTheSameRule)
{
    const std::string src = dir / "far.txt";
    writeFile(src, "3000000000.5 2147483648 -1e12\n3000000999 2147484000 5\n");
    // The offset is still floored to thousands above 2^31: 3000000000.5 leaves 0.5, 2147483648
    // leaves 648, and -1e12 gets no offset. The second point stores 999, 1000 and 5 against the
    // same offsets.
    const Outcome r = runTxt(src);
    EXPECT_EQ(r.out,
        loaded(src) + " Offset by 3000000000.000000 2147483000.000000 0.000000\n" + completed(2, 2, src));
    EXPECT_EQ(readFile(dir / "far.bov"), records({ 0.5f, 648, -1e12f, 999, 1000, 5 }));
    EXPECT_EQ(readFile(dir / "far.boh"), binary64({ 3000000000.0, 2147483000.0, 0.0 }));
}

TEST_F(PontrelLineReader, NoOffsetRemovesAnEarlierOffsetFile)
{
    // The earlier offset described the points just overwritten; kept, it would move these away.
    struct Case
    {
        const char* text;
        std::string records;
    };
    // No first point here has a coordinate beyond 1000: neither 1000 itself, nor large negatives,
    // nor -inf and nan. A file with no point writes no offset either. A later point beyond 1000,
    // such as 5000 6000 7000, is stored as read.
    const Case cases[] = {
        { "1000 1000 1000\n5000 6000 7000\n", records({ 1000, 1000, 1000, 5000, 6000, 7000 }) },
        { "-4000000.3 -7000000.6 12.25\n", records({ -4000000.3f, -7000000.6f, 12.25f }) },
        { "-inf 5 nan\n3000 1 1\n",
            records({ -std::numeric_limits<float>::infinity(), 5, std::nanf(""), 3000, 1, 1 }) },
        { "X Y Z\n1 2\n", "" },
    };
    for (const Case& c : cases) {
        const std::string src = dir / "keep.txt";
        writeFile(src, c.text);
        // A stale offset file is written before every run, so each case checks its removal anew.
        writeFile(dir / "keep.boh", binary64({ 5000, 7000, 0 }));
        const Outcome r = runTxt(src);
        EXPECT_EQ(r.out,
            loaded(src)
                + completed(
                    static_cast<int>(c.records.size() / 12), static_cast<int>(c.records.size() / 12), src))
            << c.text;
        EXPECT_EQ(readFile(dir / "keep.bov"), c.records) << c.text;
        EXPECT_FALSE(exists(dir / "keep.boh")) << c.text;
    }
}

TEST_F(PontrelLineReader, EarlierOffsetFileStaysWhileItsPointFileDoes)
{
    // Stopped before the binary point file is overwritten: the earlier pair stays together.
    const std::string earlier = binary64({ 5000, 7000, 0 });
    writeFile(dir / "gone.boh", earlier);
    // gone.txt does not exist, so nothing is converted and the earlier offset file stays.
    runTxt(dir / "gone.txt");
    EXPECT_EQ(readFile(dir / "gone.boh"), earlier);

    writeFile(dir / "taken.txt", "1 2 3\n");
    // A folder named taken.bov stops the point file from being created, and the earlier offset
    // file then stays too.
    testfiles::fs::create_directory(dir / "taken.bov");
    writeFile(dir / "taken.boh", earlier);
    runTxt(dir / "taken.txt");
    EXPECT_EQ(readFile(dir / "taken.boh"), earlier);

    // A name that cannot be removed is reported; the points are still converted.
    const std::string src = dir / "stuck.obj";
    writeFile(src, "v 1 2 3\n");
    // A folder with content inside cannot be removed as a file.
    testfiles::fs::create_directories(dir / "stuck.boh/inside");
    const Outcome r = runObj(src);
    EXPECT_EQ(r.out,
        loaded(src) + "Cannot remove earlier offset file " + (dir / "stuck.boh") + "\n"
            + completed(1, 1, src));
    EXPECT_EQ(readFile(dir / "stuck.bov"), records({ 1, 2, 3 }));
}

TEST_F(PontrelLineReader, InfiniteFirstCoordinateReplacesAnEarlierOffsetFile)
{
    // Beyond 1000, so an offset file is due; the axis itself gets no offset. The earlier file's
    // offset would otherwise be added to these points when they are loaded.
    const std::string src = dir / "inf.txt";
    // 1e400 overflows to infinity when parsed, and nan on y gets no offset.
    writeFile(src, "1e400 5 nan\n3000 1 1\n");
    writeFile(dir / "inf.boh", binary64({ 7000, 8000, 9000 }));
    const Outcome r = runTxt(src);
    EXPECT_EQ(r.out, loaded(src) + " Offset by 0.000000 0.000000 0.000000\n" + completed(2, 2, src));
    EXPECT_EQ(readFile(dir / "inf.bov"),
        records({ std::numeric_limits<float>::infinity(), 5, std::nanf(""), 3000, 1, 1 }));
    EXPECT_EQ(readFile(dir / "inf.boh"), binary64({ 0, 0, 0 }));
}

TEST_F(PontrelLineReader, SourceWithoutPointsGivesAnEmptyFile)
{
    // Even without points the .bov is created and left empty, and no .boh is written.
    for (const char* text : { "", "X Y Z\n# nothing\n\n1 2\n", "\0\0\0\n" }) {
        const std::string src = dir / "none.txt";
        writeFile(src, text);
        const Outcome r = runTxt(src);
        EXPECT_EQ(r.out, loaded(src) + completed(0, 0, src));
        ASSERT_TRUE(exists(dir / "none.bov"));
        EXPECT_EQ(readFile(dir / "none.bov"), "");
        EXPECT_FALSE(exists(dir / "none.boh"));
    }
}

TEST_F(PontrelLineReader, LongLinesArriveInChunksOf255Characters)
{
    const std::string src = dir / "long.txt";
    // Chunk one is a comment; chunk two is a line of its own and parses.
    const std::string commentThenPoint = "#" + std::string(254, 'a') + "7 8 9\n";
    // Exactly 255 characters: the line break arrives alone and is no point.
    const std::string full = "1 2 3" + std::string(250, ' ') + "\n";
    // A very long run of digits never parses as three numbers.
    const std::string digits = std::string(100000, '1') + "\n";
    // The 100000 digits arrive as 392 chunks of 255 and a last chunk of 40 digits with the line
    // break. Each chunk holds one number only, so none counts as read, and the following line
    // still parses.
    writeFile(src, commentThenPoint + full + digits + "4 5 6\n");
    const Outcome r = runTxt(src);
    EXPECT_EQ(r.out, loaded(src) + completed(3, 3, src));
    EXPECT_EQ(readFile(dir / "long.bov"), records({ 7, 8, 9, 1, 2, 3, 4, 5, 6 }));
}

TEST_F(PontrelLineReader, RangeFilterUsesSourceCoordinatesAndIncludesBothBounds)
{
    const std::string src = dir / "range.txt";
    // Distances from the source origin: 2000.5, 50, 2, 1.99, 50 (3-4-5 triangle), 50.01.
    writeFile(src, "2000.5 0 0\n50 0 0\n0 2 0\n0 0 1.99\n30 40 0\n50.01 0 0\n");
    // Every x is stored less the 2000 offset fixed by the first point, 2000.5, so 50 becomes -1950
    // and 50.01 becomes -1949.99.
    const std::string all
        = records({ 0.5f, 0, 0, -1950, 0, 0, -2000, 2, 0, -2000, 0, 1.99f, -1970, 40, 0, -1949.99f, 0, 0 });
    struct Case
    {
        int answer;
        double min;
        double max;
        std::string kept;
    };
    // Bounds are passed squared, 4 and 2500 in the first case: distances 2 and 50 pass, including
    // the 3-4-5 point's 50, while 1.99, 50.01 and 2000.5 do not. Negative bounds square to the
    // same values. A minimum above the maximum keeps nothing, and answers other than 1 keep all
    // six.
    const Case cases[] = {
        { 1, 2, 50, records({ -1950, 0, 0, -2000, 2, 0, -1970, 40, 0 }) },
        { 1, -2, -50, records({ -1950, 0, 0, -2000, 2, 0, -1970, 40, 0 }) },
        // Measured before the offset is subtracted: the point 2000.5 away is stored as 0.5.
        { 1, 2000, 2001, records({ 0.5f, 0, 0 }) },
        { 1, 50, 2, "" },
        { 7, 50, 2, all },
        { 0, 50, 2, all },
    };
    for (const Case& c : cases) {
        const Outcome r = runTxt(src, c.answer, c.min * c.min, c.max * c.max);
        EXPECT_EQ(r.out,
            loaded(src) + " Offset by 2000.000000 0.000000 0.000000\n"
                + completed(static_cast<int>(c.kept.size() / 12), 6, src))
            << c.answer << " " << c.min << " " << c.max;
        EXPECT_EQ(readFile(dir / "range.bov"), c.kept) << c.answer << " " << c.min << " " << c.max;
    }
}

TEST_F(PontrelLineReader, ObjVertexAndNormalLinesBecomePoints)
{
    const std::string src = dir / "model.obj";
    // Only "v" and "vn" lines become points: "vt" has two numbers and the "f" lines start with
    // another letter, and none of them count as read. No coordinate is beyond 1000, so no offset
    // file appears.
    writeFile(src,
        "# exported\n"
        "o thing\n"
        "v 1 2 3\n"
        "v 4.5 5 6 1.0\n"
        "vt 0.5 0.25\n"
        "vn 0 0 1\n"
        "f 1 2 3\n"
        "f 1/1/1 2/1/1 3/1/1\n");
    const Outcome r = runObj(src);
    EXPECT_EQ(r.out, loaded(src) + completed(3, 3, src));
    EXPECT_EQ(readFile(dir / "model.bov"), records({ 1, 2, 3, 4.5f, 5, 6, 0, 0, 1 }));
    EXPECT_FALSE(exists(dir / "model.boh"));
}

TEST_F(PontrelLineReader, UnreadableSourcesWriteNothing)
{
    // A missing source and a folder both stop before any output file is created.
    const std::string missing = dir / "missing.txt";
    EXPECT_EQ(
        runTxt(missing).out, "Data Structure Size = 12\nUnable to open data file at " + missing + " \n");
    EXPECT_FALSE(exists(dir / "missing.bov"));

    const std::string folder = dir / "folder.obj";
    testfiles::fs::create_directory(folder);
    EXPECT_EQ(runObj(folder).out, "Data Structure Size = 12\nUnable to open data file at " + folder + " \n");
    EXPECT_FALSE(exists(dir / "folder.bov"));
}

TEST_F(PontrelLineReader, OutputThatCannotBeCreatedIsReportedAndNothingIsWritten)
{
    // The binary point file's name is taken by a folder.
    const std::string src = dir / "a.txt";
    // 2500 would need an offset, yet no .boh appears once the .bov cannot be created.
    writeFile(src, "2500 1 1\n");
    testfiles::fs::create_directory(dir / "a.bov");
    Outcome r = runTxt(src);
    EXPECT_EQ(r.out, loaded(src) + "Cannot create output file " + (dir / "a.bov") + "\n");
    EXPECT_FALSE(exists(dir / "a.boh"));

    // The offset file's name is taken by a folder: no point may be stored without its offset.
    const std::string src2 = dir / "b.txt";
    // The earlier b.bov is gone afterwards, so no point file stays behind without the offset it
    // needs.
    writeFile(dir / "b.bov", "earlier conversion");
    testfiles::fs::create_directory(dir / "b.boh");
    writeFile(src2, "2500 1 1\n2600 1 1\n");
    r = runTxt(src2);
    EXPECT_EQ(r.out, loaded(src2) + "Cannot create output file " + (dir / "b.boh") + "\n");
    EXPECT_FALSE(exists(dir / "b.bov"));
}

TEST_F(PontrelLineReader, FailedWritesAreNeverReportedAsComplete)
{
    // /dev/full opens but fails every write, so the converter must report the failure instead of
    // the completion line.
    if (!exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const std::string src = dir / "full.txt";
    writeFile(src, "1 2 3\n4 5 6\n");
    testfiles::fs::create_symlink("/dev/full", dir / "full.bov");
    const Outcome r = runTxt(src);
    EXPECT_EQ(r.out, loaded(src) + "Error writing " + (dir / "full.bov") + "\n");
}

TEST_F(PontrelLineReader, DiskFullMidRecordLeavesWholeRecordsOnly)
{
    const std::string src = dir / "big.txt";
    std::string text;
    std::string stored;
    // The values 0 to 399 stay below 1000, so no offset applies and each record holds the line's
    // values unchanged.
    for (int i = 0; i < 400; ++i) {
        text += std::to_string(i) + " 1 2\n";
        stored += records({ float(i), 1, 2 });
    }
    writeFile(src, text);
    struct Case
    {
        rlim_t limit;
        std::size_t wholeRecords;
    };
    // The disk fills 4 bytes into record 342, inside the first record, and right after record 2.
    for (const Case c : { Case { 4096, 341 }, Case { 5, 0 }, Case { 24, 2 } }) {
        // Output and error share the one stream o, whose text is returned. With 12-byte records,
        // 4096 bytes are 341 records plus 4 bytes, 5 bytes fall inside the first record, and 24
        // bytes end right after the second; only whole records may remain.
        const std::string out
            = withFileSizeLimit(c.limit, [&](std::FILE* o) { convertTxt(src.c_str(), 0, 0, 0, o, o); });
        EXPECT_EQ(out, loaded(src) + "Error writing " + (dir / "big.bov") + "\n") << c.limit;
        EXPECT_EQ(readFile(dir / "big.bov"), stored.substr(0, 12 * c.wholeRecords)) << c.limit;
    }
}

TEST_F(PontrelLineReader, BinaryGarbageNeitherCrashesNorHangs)
{
    // A fixed seed makes the noise the same on every run.
    std::mt19937 random(20110701);
    std::string bytes(200000, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    // Some real points among the noise, one of them far away.
    bytes += "\n1 2 3\n\x01\xff 4 5 6\n2e9 3e9 4e9\n";
    for (const char* name : { "junk.txt", "junk.obj" }) {
        const std::string src = dir / name;
        writeFile(src, bytes);
        Captured out, err;
        if (std::string(name).back() == 't')
            convertTxt(src.c_str(), 0, 0, 0, out.get(), err.get());
        else
            convertObj(src.c_str(), 0, 0, 0, out.get(), err.get());
        const std::string text = out.text();
        EXPECT_NE(text.find("Completed converting"), std::string::npos) << name;
        // Whatever the noise, the point file holds whole 12-byte records only.
        EXPECT_EQ(readFile(dir / "junk.bov").size() % 12, 0u);
    }
}

TEST(PontrelLineParse, AgreesWithScanfOnTrickyNumbers)
{
    // The readers take a shortcut for plain numbers; what they read must be exactly what the
    // formats "%lf%c%lf%c%lf" and "%c%c%lf%c%lf%c%lf" read.
    const char* tokens[] = { "1", "-0", "+0.5", ".5", "5.", "-.", "1e3", "1E-2", "1e", "1e+", "0x1p3", "0x",
        "inf", "-nan", "Infinity", "1.2.3", "123456789012345", "1234567890123456", "0.1234567890123456789",
        "000000000000001.5", "1a", "7_", "\xb5", "", "-", "2500.75", "999999999999999", "0.000000000000001" };
    const char* separators[] = { " ", ",", "\t", "  ", " , ", "", "\n", "e" };
    std::mt19937 random(1102);
    const auto pick
        = [&random](const auto& array) { return array[random() % (sizeof(array) / sizeof(array[0]))]; };
    // Compares bit patterns, where == would treat -0 and 0 as equal and any NaN as unequal.
    const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int i = 0; i < 20000; ++i) {
        const std::string numbers = std::string(pick(tokens)) + pick(separators) + pick(tokens)
            + pick(separators) + pick(tokens) + pick(separators) + pick(tokens);
        // Each random line is tried bare, after "v " and glued to "vn", so both parsers also see
        // text that only one of them accepts.
        for (const std::string& line : { numbers, "v " + numbers, "vn" + numbers }) {
            double x = 1, y = 2, z = 3, rx = 1, ry = 2, rz = 3;
            char a, b, c, d;
            const bool txt = parseTxtLine(line.c_str(), x, y, z);
            const bool txtRef = std::sscanf(line.c_str(), "%lf%c%lf%c%lf", &rx, &a, &ry, &b, &rz) == 5;
            ASSERT_EQ(txt, txtRef) << line;
            if (txt) {
                ASSERT_TRUE(same(x, rx) && same(y, ry) && same(z, rz)) << line;
            }
            const bool obj = parseObjLine(line.c_str(), x, y, z);
            const bool objRef
                = std::sscanf(line.c_str(), "%c%c%lf%c%lf%c%lf", &c, &d, &rx, &a, &ry, &b, &rz) == 7
                && c == 'v';
            ASSERT_EQ(obj, objRef) << line;
            if (obj) {
                ASSERT_TRUE(same(x, rx) && same(y, ry) && same(z, rz)) << line;
            }
        }
    }
}
