// The driver's command line: every option, message and early return.

#include "DriverFixture.h"

#include "CommandLine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <functional>

namespace {

// Adds nothing to DriverTest. The fixture supplies makeWindow, writePresets, mark, newLogLines,
// joined and window.
class HalvekCommandLineTest : public DriverTest
{
};

// The last log line when parsing runs through every argument. It is missing when m=0 or a bad mode
// ends the parse early.
const QString done = "Processing complete!";
// n is the failing argument's position in the full list, with the program path at 0. So "i=x" as
// the second argument after the path reports 2.
QString wrongType(int n)
{
    return QStringLiteral("Error: Wrong data type with argument %1.").arg(n);
}

// mode is the expected return value of parseArguments, log is the expected lines written since
// mark(), and check inspects the window afterwards.
struct Case
{
    const char* what;
    QStringList args; // after the program path
    int mode;
    QStringList log;
    std::function<void(TestWindow*)> check;
};

TEST_F(HalvekCommandLineTest, OptionsMessagesAndEarlyReturns)
{
    // Cases to note: a non-numeric i or r resets the value, and r=7 after that leaves real-time
    // off. m=0 stops without a log line and keeps earlier values without refreshing the form. An
    // out-of-range or non-numeric mode logs its own message, returns 0 and skips later arguments.
    // Letters are accepted in upper case.
    const Case cases[] = {
        { "image and real-time", { "i=2", "r=1" }, 0, { done },
            [](TestWindow* w) {
                EXPECT_EQ(w->config->imageMode(), 2);
                EXPECT_TRUE(w->config->isRealTime());
                // The form was refreshed.
                EXPECT_TRUE(w->checkb_HDRImages->isChecked());
                EXPECT_TRUE(w->checkb_HDRImages->isEnabled());
                EXPECT_TRUE(w->checkb_RealTime->isChecked());
            } },
        { "image mode out of range is ignored silently", { "i=1", "i=5", "i=-1" }, 0, { done },
            [](TestWindow* w) { EXPECT_EQ(w->config->imageMode(), 1); } },
        { "image mode not a number sets 0 and reports", { "i=1", "i=x" }, 0, { wrongType(2), done },
            [](TestWindow* w) { EXPECT_EQ(w->config->imageMode(), 0); } },
        { "real-time not a number switches it off", { "r=1", "r=x", "r=7" }, 0, { wrongType(2), done },
            [](TestWindow* w) { EXPECT_FALSE(w->config->isRealTime()); } },
        { "m=0 ends at once", { "m=0", "a=20,1000,50" }, 0, {},
            [](TestWindow* w) { EXPECT_EQ(w->config->temperature(), 12); } },
        { "m=0 keeps what came before, form not refreshed", { "a=20,990,50", "m=0" }, 0, {},
            [](TestWindow* w) {
                EXPECT_EQ(w->config->temperature(), 20);
                EXPECT_EQ(w->config->pressure(), 990);
                EXPECT_EQ(w->config->humidity(), 50);
                EXPECT_EQ(w->spinb_Temp->value(), 12);
            } },
        { "mode out of range", { "m=3", "i=1" }, 0,
            { "Operation mode outside acceptable range. Running in basic mode." },
            [](TestWindow* w) { EXPECT_EQ(w->config->imageMode(), 0); } },
        { "mode not a number", { "i=1", "m=x" }, 0,
            { "Error: wrong data type with argument 2. Running in basic mode." },
            [](TestWindow* w) { EXPECT_EQ(w->config->imageMode(), 1); } },
        { "mode 2 and more options", { "M=2", "I=1" }, 2, { done },
            [](TestWindow* w) { EXPECT_EQ(w->config->imageMode(), 1); } },
        { "anything between letter and equals sign", { "image=2", "realtime=1=x" }, 0, { done },
            [](TestWindow* w) {
                EXPECT_EQ(w->config->imageMode(), 2);
                EXPECT_TRUE(w->config->isRealTime());
            } },
        { "other letters and empty arguments", { "x=1", "", "zzz" }, 0, { done }, [](TestWindow*) {} },
        { "atmosphere", { "a=20,1000,50" }, 0, { done },
            [](TestWindow* w) {
                EXPECT_EQ(w->config->temperature(), 20);
                EXPECT_EQ(w->spinb_Temp->value(), 20);
                EXPECT_EQ(w->config->humidity(), 50);
            } },
        { "atmosphere with a failed first field", { "atmos=20,990,55" }, 0, { wrongType(1), done },
            [](TestWindow* w) {
                EXPECT_EQ(w->config->temperature(), 12);
                EXPECT_EQ(w->config->pressure(), 990);
                EXPECT_EQ(w->config->humidity(), 55);
            } },
        { "atmosphere with a missing field", { "A=15,990" }, 0, { wrongType(1), done },
            [](TestWindow* w) {
                EXPECT_EQ(w->config->temperature(), 15);
                EXPECT_EQ(w->config->humidity(), 60);
            } },
        { "new project", { "n=Bridge" }, 0, { done },
            [](TestWindow* w) {
                EXPECT_EQ(w->config->projectName(), QStringLiteral("Bridge"));
                EXPECT_TRUE(w->config->isNewProject());
                EXPECT_EQ(w->combo_ProjectList->currentText(), QStringLiteral("Bridge (imported)"));
                EXPECT_EQ(w->projectNames, QStringList { "Bridge (imported)" });
            } },
        { "n without equals sign", { "n" }, 0, { done },
            [](TestWindow* w) {
                EXPECT_EQ(w->config->projectName(), QString());
                EXPECT_EQ(w->combo_ProjectList->currentText(), QStringLiteral(" (imported)"));
            } },
        { "six numbers, upper-case letter", { "P=35,125,0.05,5,355,0.05" }, 0, { done },
            [](TestWindow* w) {
                EXPECT_FLOAT_EQ(w->importedPattern.vStart, 35.0f);
                EXPECT_FLOAT_EQ(w->config->hStart(), 5.0f);
                EXPECT_DOUBLE_EQ(w->dspinb_HStop->value(), 355.0);
                EXPECT_EQ(w->combo_PresetSelect->currentText(), QStringLiteral("Imported Pattern"));
            } },
        { "imported angles are clamped when applied", { "p=10,130,0.05,0,360,0.05" }, 0, { done },
            [](TestWindow* w) {
                EXPECT_FLOAT_EQ(w->importedPattern.vStart, 10.0f);
                EXPECT_FLOAT_EQ(w->config->vStart(), 30.0f);
            } },
        { "a field that does not convert keeps the current angle", { "p=35,125,x,5,355" }, 0,
            { wrongType(1), done },
            [](TestWindow* w) {
                EXPECT_FLOAT_EQ(w->config->vStart(), 35.0f);
                EXPECT_FLOAT_EQ(w->config->vIncr(), 0.05f); // from the first preset, applied at start
                EXPECT_FLOAT_EQ(w->config->hStop(), 355.0f);
                EXPECT_FLOAT_EQ(w->config->hIncr(), 0.05f);
            } },
        { "the largest float numbers convert", { "p=3.3e38,125,0.05,5,355,0.05" }, 0, { done },
            [](TestWindow* w) { EXPECT_FLOAT_EQ(w->config->vStart(), 130.0f); } },
        { "nan is no angle", { "p=nan,125,0.05,5,355,0.05" }, 0, { wrongType(1), done },
            [](TestWindow* w) { EXPECT_FLOAT_EQ(w->config->vStart(), 40.0f); } },
        { "preset by name and by alias", { "p=Overview", "p=OV" }, 0, { done },
            [](TestWindow* w) {
                EXPECT_FLOAT_EQ(w->importedPattern.vStart, 40.0f);
                EXPECT_EQ(w->combo_PresetSelect->count(), 4);
            } },
        { "name compared with case", { "p=overview" }, 0, { wrongType(1), done }, [](TestWindow*) {} },
        { "first preset in file order wins", { "p=twin" }, 0, { done },
            [](TestWindow* w) { EXPECT_FLOAT_EQ(w->config->hStop(), 350.0f); } },
        { "two patterns give two entries, both the last one", { "p=Half", "p=31,129,0.05,1,359,0.05" }, 0,
            { done },
            [](TestWindow* w) {
                EXPECT_EQ(w->combo_PresetSelect->count(), 4);
                w->combo_PresetSelect->setCurrentIndex(2);
                EXPECT_FLOAT_EQ(w->config->hStop(), 359.0f);
            } },
    };
    for (const Case& c : cases) {
        // The presets file and the window are rebuilt on every pass, and window.reset() ends each
        // pass, so no case sees the state of the one before.
        writePresets("Overview,40,120,0.05,10,350,0.05,ov,twin\nHalf,30,130,0.02,180,360,0.02,twin\n");
        TestWindow* w = makeWindow();
        // Sets the point after which newLogLines reports, so lines written while building the
        // window are excluded.
        mark();
        // The first element stands for the program path, so the option arguments start at position
        // 1.
        const int mode = parseArguments(QStringList { "/opt/vz/Halvek" } + c.args, w);
        EXPECT_EQ(mode, c.mode) << c.what;
        EXPECT_EQ(newLogLines(), c.log) << c.what << ": " << joined(newLogLines());
        c.check(w);
        window.reset();
    }
}

// No presets file is written, so "p=anything" is skipped without a type error and no entry is
// added.
TEST_F(HalvekCommandLineTest, PresetWordWithoutPresetsIsIgnored)
{
    TestWindow* w = makeWindow();
    mark();
    EXPECT_EQ(parseArguments({ "Halvek", "p=anything" }, w), 0);
    EXPECT_EQ(newLogLines(), QStringList { done });
    EXPECT_EQ(w->combo_PresetSelect->count(), 0);
}

// The mode that parseArguments returns is passed to setRunMode and stored in runMode.
TEST_F(HalvekCommandLineTest, RunModeIsStored)
{
    TestWindow* w = makeWindow();
    w->setRunMode(parseArguments({ "Halvek", "m=1" }, w));
    EXPECT_EQ(w->runMode, 1);
}

} // namespace
