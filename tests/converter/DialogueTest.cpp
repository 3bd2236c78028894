/*
 * Drives the whole console dialogue through runPontrel with scripted input, captured output
 * streams and a fake clock. Each test checks the exact transcript, the exit status and the input
 * left unread. runWith resets the shared clock state before every run, so no test depends on
 * another's readings. The file also pins down how readIntegerAnswer parses an answer, the way
 * scanf's %i does. Conversions write real files into a temporary directory, and their .bov
 * contents are compared record by record.
 */
#include "Dialogue.h"

#include "TestFiles.h"

#include <climits>
#include <gtest/gtest.h>
#include <vector>

using namespace pontrel;
using namespace testfiles;

namespace {

// A clock that moves by a fixed step at every reading.
long long clockNow = 0;
long long clockStep = 0;
// Returns the reading from before the advance. With a step of 1999, successive calls give 0, 1999,
// 3998 and so on, so every measured span is a whole number of steps.
long long fakeClock()
{
    const long long now = clockNow;
    clockNow += clockStep;
    return now;
}

const std::string kBanner = "RXP,txt,obj to binary object vertex file (.bov) converter\n"
                            "Version 1.2\n"
                            "   July 2011\n"
                            "\n"
                            "Do you want to filter scans....0 = no, 1 = yes";
const std::string kRangeQuestions = "Range Filter Parameters:  \n"
                                    "Enter minimum range from scanner\n"
                                    "Enter maximum range from scanner\n";
const std::string kClosing = "Finished!!!! Press Enter to close...";

// out and err hold the captured streams, unread is the input the dialogue never consumed, and
// status is runPontrel's return value.
struct Session
{
    std::string out;
    std::string err;
    std::string unread;
    int status;
};

// argv keeps pointers into the strings of args, which stay alive for the whole call. argv[0] is
// the program name, so the file arguments start at index 1.
Session runWith(const std::string& input, const std::vector<std::string>& args, long long step = 0)
{
    clockNow = 0;
    clockStep = step;
    Input in(input);
    Captured out, err;
    std::vector<const char*> argv { "Pontrel" };
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    const int status = runPontrel(
        static_cast<int>(argv.size()), argv.data(), ConsoleIo { in.get(), out.get(), err.get(), &fakeClock });
    return { out.text(), err.text(), in.rest(), status };
}

} // namespace

TEST(PontrelDialogue, NoArgumentsStillRunsTheWholeDialogue)
{
    // Answer 0 skips the range questions. With no file arguments, only the total time follows the
    // banner.
    const Session r = runWith("0\n\nmore", {});
    EXPECT_EQ(r.out, kBanner + "Total Time: 0 s\n" + kClosing);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The answer's line break and the Enter are the two characters read at the close.
    EXPECT_EQ(r.unread, "more");
}

TEST(PontrelDialogue, UnknownEndingsAreNotConvertedAndTimesAreTruncatedSeconds)
{
    // Each file's span is one step of 1999 and prints as 1 s, so readings are cut to whole
    // thousands rather than rounded. The total spans seven steps, 13993, and prints as 13 s.
    const Session r = runWith("0\n\n", { "scan.RXP", "ab", "pointstx" }, 1999);
    EXPECT_EQ(r.out,
        kBanner
            + "Cannot Convert file scan.RXP\n1 s to Convert scan.RXP:\n"
              "Cannot Convert file ab\n1 s to Convert ab:\n"
              "Cannot Convert file pointstx\n1 s to Convert pointstx:\n"
              "Total Time: 13 s\n"
            + kClosing);
    EXPECT_EQ(r.status, 0);
}

TEST(PontrelDialogue, FilterAnswerOneAsksForBoundsAndFilters)
{
    TempDir dir;
    const std::string src = dir / "pts.txt";
    writeFile(src, "50 0 0\n1.99 0 0\n0 0 2\n");
    // Bounds 2 and -50 keep the points at distances 50 and 2 and drop the one at 1.99. A negative
    // maximum acts as its size, since the bounds are compared squared. The answers and the closing
    // Enter consume the whole input.
    const Session r = runWith("1\n2\n-50\n\n", { src });
    EXPECT_EQ(r.out,
        kBanner + kRangeQuestions + "Data Structure Size = 12\nLoading file " + src
            + " \nCompleted converting 2 of 3 points in file " + src + "\n0 s to Convert " + src
            + ":\nTotal Time: 0 s\n" + kClosing);
    EXPECT_EQ(readFile(dir / "pts.bov"), records({ 50, 0, 0, 0, 0, 2 }));
    EXPECT_EQ(r.unread, "");
}

TEST(PontrelDialogue, AnswersOtherThanOneConvertEverything)
{
    TempDir dir;
    const std::string src = dir / "pts.txt";
    writeFile(src, "50 0 0\n1.99 0 0\n");
    struct Case
    {
        const char* input;
        const char* unread;
    };
    // Not a number leaves the answer 0; the closing prompt then takes what was typed.
    const Case cases[] = { { "7\n2\n5\n", "\n5\n" }, { "0x\n\nz", "z" }, { "no\n\n", "\n\n" }, { "", "" } };
    for (const Case& c : cases) {
        // Answer 7 is a number but not 1, so no bounds are asked and the close takes "\n" and "2",
        // leaving "\n5\n". "no" is never consumed by the answer, so the close takes "n" and "o".
        const Session r = runWith(c.input, { src });
        EXPECT_EQ(r.out,
            kBanner + "Data Structure Size = 12\nLoading file " + src
                + " \nCompleted converting 2 of 2 points in file " + src + "\n0 s to Convert " + src
                + ":\nTotal Time: 0 s\n" + kClosing)
            << c.input;
        EXPECT_EQ(r.unread, c.unread) << c.input;
        EXPECT_EQ(r.status, 0);
    }
}

TEST(PontrelDialogue, BoundsThatAreNotNumbersStayZero)
{
    TempDir dir;
    const std::string src = dir / "pts.txt";
    writeFile(src, "0 0 0\n1 0 0\n");
    // Both bounds fail to parse and stay 0, so only the point at distance 0 passes the range [0,
    // 0].
    const Session r = runWith("1\nnear\nfar\n", { src });
    EXPECT_NE(r.out.find("Completed converting 1 of 2 points"), std::string::npos);
    EXPECT_EQ(readFile(dir / "pts.bov"), records({ 0, 0, 0 }));
}

TEST(PontrelDialogue, IntegerAnswerFollowsScanfPercentI)
{
    struct Case
    {
        const char* input;
        bool matched;
        int value;
        const char* unread;
    };
    // value starts at -5 so that a failed match, which must leave value untouched, shows. A
    // leading 0 reads octal, so "010" is 8 and "09" stops before the 9, while "0x" reads hex. Too
    // many digits saturate at INT_MAX or INT_MIN. A lone "-", or "0x" without a hex digit, is
    // consumed and still fails.
    const Case cases[] = {
        { "1\n", true, 1, "\n" },
        { "  \n\t 7 x", true, 7, " x" },
        { "+1", true, 1, "" },
        { "-12\n", true, -12, "\n" },
        { "010\n", true, 8, "\n" },
        { "0x1F\n", true, 31, "\n" },
        { "09", true, 0, "9" },
        { "0\n", true, 0, "\n" },
        { "2147483647\n", true, INT_MAX, "\n" },
        { "4294967297\n", true, INT_MAX, "\n" }, // saturates, never wraps to 1
        { "-2147483648\n", true, INT_MIN, "\n" },
        { "-99999999999999999999999\n", true, INT_MIN, "\n" },
        { "yes\n", false, -5, "yes\n" },
        { "-\n", false, -5, "\n" },
        { "0xg", false, -5, "g" },
        { "", false, -5, "" },
    };
    for (const Case& c : cases) {
        Input in(c.input);
        int value = -5;
        EXPECT_EQ(readIntegerAnswer(in.get(), value), c.matched) << c.input;
        EXPECT_EQ(value, c.value) << c.input;
        EXPECT_EQ(in.rest(), c.unread) << c.input;
    }
}

TEST(PontrelDialogue, EveryArgumentIsTriedInOrder)
{
    TempDir dir;
    const std::string a = dir / "a.txt";
    const std::string b = dir / "b.obj";
    const std::string missing = dir / "missing.txt";
    writeFile(a, "1 2 3\n");
    writeFile(b, "v 4 5 6\n");
    // A missing file and an unknown ending each get a report and a timing line, and the later
    // arguments are still converted in order.
    const Session r = runWith("0\n\n", { missing, a, "x", b });
    EXPECT_EQ(r.out,
        kBanner + "Data Structure Size = 12\nUnable to open data file at " + missing + " \n0 s to Convert "
            + missing + ":\nData Structure Size = 12\nLoading file " + a
            + " \nCompleted converting 1 of 1 points in file " + a + "\n0 s to Convert " + a
            + ":\nCannot Convert file x\n0 s to Convert x:\nData Structure Size = 12\nLoading file " + b
            + " \nCompleted converting 1 of 1 points in file " + b + "\n0 s to Convert " + b
            + ":\nTotal Time: 0 s\n" + kClosing);
    EXPECT_EQ(readFile(dir / "a.bov"), records({ 1, 2, 3 }));
    EXPECT_EQ(readFile(dir / "b.bov"), records({ 4, 5, 6 }));
}
