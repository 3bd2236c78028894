// Runs the staged Pontrel as its own process with answers piped to its standard input.
#include "TestFiles.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>

using namespace testfiles;

namespace {
// Replaces each run of digits followed by " s" with "N": whole seconds depend on the machine.
std::string withoutSeconds(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t j = i;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9')
            ++j;
        if (j > i && text.compare(j, 2, " s") == 0) {
            out += 'N';
            i = j;
        } else if (j > i) {
            out.append(text, i, j - i);
            i = j;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the program on `source` without the range filter; its output goes to "stdout" and "stderr"
// in `dir`. Returns the wait status.
int convert(const TempDir& dir, const std::string& source)
{
    const std::string command = quoted(PONTREL_PROGRAM) + " " + quoted(source) + " >" + quoted(dir / "stdout")
        + " 2>" + quoted(dir / "stderr");
    std::FILE* pipe = popen(command.c_str(), "w");
    if (!pipe)
        return -1;
    std::fputs("0\n\n", pipe);
    return pclose(pipe);
}
} // namespace

TEST(PontrelProgram, ConvertsATextFileWithPipedAnswers)
{
    TempDir dir;
    const std::string src = dir / "small.txt";
    writeFile(src, "X Y Z\n1500.25 2200.5 300.75\n1501 2201 301\n");
    const int status = convert(dir, src);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::string out = withoutSeconds(readFile(dir / "stdout"));
    EXPECT_EQ(out,
        "RXP,txt,obj to binary object vertex file (.bov) converter\nVersion 1.2\n   July 2011\n\n"
        "Do you want to filter scans....0 = no, 1 = yesData Structure Size = 12\nLoading file "
            + src
            + " \n Offset by 1000.000000 2000.000000 0.000000\nCompleted converting 2 of 2 points in file "
            + src + "\nN s to Convert " + src + ":\nTotal Time: N s\nFinished!!!! Press Enter to close...");
    EXPECT_EQ(readFile(dir / "stderr"), "");
    EXPECT_EQ(readFile(dir / "small.bov"), records({ 500.25f, 200.5f, 300.75f, 501, 201, 301 }));
    EXPECT_EQ(readFile(dir / "small.boh"), binary64({ 1000, 2000, 0 }));
}

TEST(PontrelProgram, ReconvertingWithoutOffsetDropsTheEarlierOffsetFile)
{
    TempDir dir;
    const std::string src = dir / "a.txt";
    writeFile(src, "5000 7000 300\n5001 7001 301\n");
    ASSERT_EQ(convert(dir, src), 0);
    ASSERT_EQ(readFile(dir / "a.boh"), binary64({ 5000, 7000, 0 }));

    writeFile(src, "1 2 3\n1.5 2.5 3.5\n");
    ASSERT_EQ(convert(dir, src), 0);
    EXPECT_EQ(readFile(dir / "a.bov"), records({ 1, 2, 3, 1.5f, 2.5f, 3.5f }));
    EXPECT_FALSE(exists(dir / "a.boh"));
}
