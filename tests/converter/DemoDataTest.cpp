// The demo-data tool: a base and a changed scan, the same bytes on every run, ready for Pontrel.
// The walk-through with these files is checked in the window's tests.
#include "Readers.h"

#include "TestFiles.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace testfiles;

TEST(PontrelDemoData, WritesTheSameBaseAndChangedScanEveryTime)
{
    TempDir dir;
    const std::string first = dir / "one";
    const std::string second = dir / "two";
    for (const std::string& folder : { first, second }) {
        const std::string command = std::string("'") + DEMO_DATA_PROGRAM + "' '" + folder + "' >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Small enough to stay a demo: a few hundred thousand points together.
    long total = 0;
    for (const char* name : { "/base.txt", "/scan.txt" }) {
        const std::string text = readFile(first + name);
        const auto lines = std::count(text.begin(), text.end(), '\n');
        EXPECT_GE(lines, 100000) << name;
        total += lines;
        EXPECT_EQ(text, readFile(second + name)) << name;
    }
    EXPECT_LE(total, 400000);
    EXPECT_NE(readFile(first + "/base.txt"), readFile(first + "/scan.txt"));

    // The base on the survey grid: the converter stores it with an offset of (1000, 2000, 0). The
    // scan in the scanner's own frame needs none.
    Captured out, err;
    pontrel::convertTxt((first + "/base.txt").c_str(), 0, 0, 0, out.get(), err.get());
    EXPECT_NE(out.text().find(" Offset by 1000.000000 2000.000000 0.000000\n"), std::string::npos);
    EXPECT_EQ(readFile(first + "/base.boh"), binary64({ 1000, 2000, 0 }));
    Captured scanOut, scanErr;
    pontrel::convertTxt((first + "/scan.txt").c_str(), 0, 0, 0, scanOut.get(), scanErr.get());
    EXPECT_EQ(scanOut.text().find("Offset"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(first + "/scan.boh"));
}
