// The scan-pattern presets file: both passes and every message.

#include "DriverFixture.h"

#include <QComboBox>

namespace {

// Adds nothing to the driver fixture. Each test writes the presets file before makeWindow(),
// because the window reads the file as it is built.
class HalvekPresetsTest : public DriverTest
{
};

// Bytes of a literal, NUL bytes included.
template <std::size_t N> QByteArray raw(const char (&text)[N])
{
    // N counts the terminating NUL, so N - 1 bytes keeps every embedded NUL that a plain const
    // char* conversion would cut at.
    return QByteArray(text, int(N - 1));
}

// The tests complete this prefix: " 3." for one line, "s 2 and 9." for two, and "s 2, 4, and 6."
// for three or more.
const QString badPrefix = "PRESET LOAD ERROR: Invalid pattern syntax in \"presets.txt\" at line";

struct FileCase
{
    const char* what;
    QByteArray file;
    QStringList log; // the whole info log after construction
    QStringList names;
};

TEST_F(HalvekPresetsTest, MessagesAndLoadedNames)
{
    const QString ok = "A,30,130,0.05,0,360,0.05\n";
    const FileCase cases[] = {
        { "comments only", "# one\n#two\n", { "PRESET LOAD ERROR: No valid presets to load." }, {} },
        { "empty file", "", { "PRESET LOAD ERROR: No valid presets to load." }, {} },
        { "bad lines only: not reported", "x,1,2\ny,1,2,3,4,5,z\n",
            { "PRESET LOAD ERROR: No valid presets to load." }, {} },
        { "one bad line", "#c\nA,30,130,0.05,0,360,0.05\nB,30,130,0.05,0,360\n", { badPrefix + " 3." },
            { "A" } },
        { "two bad lines",
            "A,1,2,3,4,5,6\nB,1\nC,1,2,3,4,5,6\nD,1,2,3,4,5,6\nE,1,2,3,4,5,6\nF,1,2,3,4,5,6\n"
            "G,1,2,3,4,5,6\nH,1,2,3,4,5,6\nI,1,2,3,x,5,6\n",
            { badPrefix + "s 2 and 9." }, { "A", "C", "D", "E", "F", "G", "H" } },
        { "three bad lines and one valid",
            "A,1,2,3,4,5,6\nB\nC,1,2,3,4,5,6\nD,,,,,,\nE,1,2,3,4,5,6\n"
            "F,\"1\",2,3,4,5,6\n",
            { badPrefix + "s 2, 4, and 6." }, { "A", "C", "E" } },
        { "fourth section not a number, later lines load",
            "A,30,130,zz,0,360,0.05\nB,30,130,0.05,0,360,0.05\n", { badPrefix + " 1." }, { "B" } },
        { "not-a-number words are no angles",
            "A,nan,130,0.05,0,360,0.05\nB,30,130,0.05,0,inf,0.05\n" + ok.toLatin1(),
            { badPrefix + "s 1 and 2." }, { "A" } },
        { "blank lines are skipped silently", "\n   \nA,30,130,0.05,0,360,0.05\n\r\n\nB,1,2,3,4,5,6\n", {},
            { "A", "B" } },
        { "CR LF line ends", "A,30,130,0.05,0,360,0.05\r\nB,30,130,0.05,0,360,0.05,al\r\n", {},
            { "A", "B" } },
        { "no line break at the end", "A,30,130,0.05,0,360,0.05", {}, { "A" } },
    };
    // Each case writes its file, builds a fresh window, and resets it again before the next case
    // writes a new file.
    for (const FileCase& c : cases) {
        writePresets(c.file);
        TestWindow* w = makeWindow();
        EXPECT_EQ(logLines(), c.log) << c.what << ": " << joined(logLines());
        EXPECT_EQ(w->presetNames, c.names) << c.what;
        // The parsed presets, their names and the combo box entries must all have the same count.
        EXPECT_EQ(int(w->presets.size()), w->presetNames.size()) << c.what;
        EXPECT_EQ(w->combo_PresetSelect->count(), c.names.size()) << c.what;
        window.reset();
    }
}

TEST_F(HalvekPresetsTest, MissingFile)
{
    TestWindow* w = makeWindow();
    EXPECT_EQ(logLines(), QStringList { "PRESET LOAD ERROR: The preset pattern file failed to open." });
    EXPECT_TRUE(w->presets.empty());
    EXPECT_EQ(w->combo_PresetSelect->count(), 0);
}

TEST_F(HalvekPresetsTest, FieldsAliasesAndQuotes)
{
    // The first entry is quoted with spaces around its numbers. The name "Plain" appears twice and
    // both entries are kept. An alias stops at the embedded NUL, and "1e3" stays alias text rather
    // than being read as a number.
    writePresets(raw("# name, angles, aliases\n"
                     "\"Quoted Name\", 10 , 130,0.05,0,360,0.5,ov, spaced,\n"
                     "Plain,30,130,0.05,0,360,0.05\n"
                     "Plain,40,120,0.05,0,360,0.05,second\n"
                     "Nul,30,130,0.05,0,360,0.05,a\0ignored\n"
                     "Big,30,130,0.05,0,360,0.05,1e3\n"));
    TestWindow* w = makeWindow();
    EXPECT_TRUE(logLines().isEmpty()) << joined(logLines());
    ASSERT_EQ(w->presets.size(), 5u);
    const vzpat& q = w->presets[0];
    EXPECT_EQ(q.name, QStringLiteral("Quoted Name"));
    // Read as written: the clamps apply only when a preset is applied.
    EXPECT_FLOAT_EQ(q.vStart, 10.0f);
    EXPECT_FLOAT_EQ(q.vStop, 130.0f);
    EXPECT_FLOAT_EQ(q.vIncr, 0.05f);
    EXPECT_FLOAT_EQ(q.hIncr, 0.5f);
    // A blank after a comma stays part of the alias; a trailing comma gives an empty alias.
    EXPECT_EQ(q.aliases, QStringList({ "ov", " spaced", "" }));
    EXPECT_TRUE(w->presets[1].aliases.isEmpty());
    EXPECT_EQ(w->presets[2].name, QStringLiteral("Plain"));
    EXPECT_EQ(w->presets[3].aliases, QStringList { "a" });
    EXPECT_EQ(w->presets[4].aliases, QStringList { "1e3" });
    // The first preset is applied at start, clamped.
    EXPECT_FLOAT_EQ(w->config->vStart(), 30.0f);
    EXPECT_FLOAT_EQ(w->config->hIncr(), 0.499f);
}

} // namespace
