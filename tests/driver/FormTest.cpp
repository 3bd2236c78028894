// The driver window's form: widgets, start values, ranges, and the slots that tie it to the
// configuration.

#include "DriverFixture.h"

#include "MyPlainTextEdit.h"
#include "ScanController.h"
#include "Settings.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

#include <vector>

namespace {

// Each row is a name, then vertical start, stop and increment, then horizontal start, stop and
// increment; the first row has two extra trailing fields and the # line yields no preset. At start
// the tests expect 40, 350 and 10 from the first row, and 30 and 180 after switching to the
// second.
const QByteArray twoPresets = "# test presets\n"
                              "Overview,40,120,0.05,10,350,0.05,ov,overview2\n"
                              "Half,30,130,0.02,180,360,0.02\n";

// An empty subclass, so these tests run under their own suite name.
class HalvekFormTest : public DriverTest
{
};

// The width the style draws a button's caption in (and cuts it to) when the button is `width` wide.
int captionRoom(const QPushButton* button, int width)
{
    // initFrom copies the button's font, state and style settings; only the width is then
    // replaced, so the style reports the contents rectangle it would use at that width.
    QStyleOptionButton option;
    option.initFrom(button);
    option.rect.setWidth(width);
    return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
}

QRect inWindow(const QWidget* widget, const QWidget* window)
{
    // mapTo gives the widget's top-left corner in window coordinates, so widgets with different
    // parents can be compared for overlap.
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

TEST_F(HalvekFormTest, WindowStartsWithItsFixedParts)
{
    TestWindow* w = makeWindow();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Halvek"));
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(w->centralWidget(), w->widget_Central);
    EXPECT_EQ(w->action_ScanBegin->parent(), w);
    EXPECT_TRUE(w->action_ScanBegin->text().isEmpty());
    EXPECT_EQ(w->pollTimer->parent(), w);
    EXPECT_FALSE(w->pollTimer->isActive());
    EXPECT_EQ(w->bgroup_Pattern->parent(), w);
    EXPECT_TRUE(w->bgroup_Pattern->exclusive());
    EXPECT_EQ(w->runMode, 0);
    EXPECT_TRUE(w->combo_ProjectList->isEditable());
    EXPECT_EQ(w->combo_ProjectList->count(), 0);
    EXPECT_TRUE(w->radiob_UsePreset->isChecked());
    EXPECT_FALSE(w->radiob_ManualEntry->isChecked());
    EXPECT_FALSE(w->checkb_Debug->isChecked());
    EXPECT_EQ(w->checkb_Debug->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    // Fetch is the default button at start; after a failed scan Open Logfile takes over, as
    // BeginScanWithoutHostFailsCleanly checks.
    EXPECT_TRUE(w->pushb_Fetch->isDefault());
    EXPECT_FALSE(w->pushb_Start->isDefault());

    // Dock: bottom area, floatable only, the log inside it, read-only and unwrapped.
    EXPECT_EQ(w->dockWidgetArea(w->dock_InfoLog), Qt::BottomDockWidgetArea);
    // Floatable only, so the dock can be neither closed nor moved to another area by dragging.
    EXPECT_EQ(w->dock_InfoLog->features(), QDockWidget::DockWidgetFloatable);
    EXPECT_EQ(w->dock_InfoLog->allowedAreas(), Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
    EXPECT_EQ(w->dock_InfoLog->windowTitle(), QStringLiteral("Info Log"));
    EXPECT_EQ(w->dock_InfoLog->widget(), w->ptedit_InfoLog);
    EXPECT_TRUE(w->ptedit_InfoLog->isReadOnly());
    EXPECT_TRUE(w->ptedit_InfoLog->tabChangesFocus());
    EXPECT_EQ(w->ptedit_InfoLog->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(w->ptedit_InfoLog->minimumSize(), QSize(200, 160));
    // The log's size hint is just its minimum hint, so the dock asks for no more room than that.
    EXPECT_EQ(w->ptedit_InfoLog->sizeHint(), w->ptedit_InfoLog->minimumSizeHint());

    // Status-bar parts exist, owned by the window, not yet in the status bar.
    EXPECT_EQ(w->progb_Scan->minimum(), 0);
    EXPECT_EQ(w->progb_Scan->maximum(), 500);
    EXPECT_EQ(w->progb_Scan->value(), 0);
    // Owned but outside the status bar until a scan poll moves them in, which
    // ButtonsShowTheirWholeCaptionAtAnyFont relies on.
    EXPECT_NE(w->progb_Scan->parentWidget(), w->statusBar());
    EXPECT_EQ(w->pushb_Stop->text(), QStringLiteral("Stop"));
    EXPECT_EQ(w->pushb_Stop->width(), 40);
}

TEST_F(HalvekFormTest, CaptionsAndTooltips)
{
    TestWindow* w = makeWindow();
    // Each row pairs text read from a widget with the text expected; where both tooltip fields are
    // noTip only the caption is checked, and where a widget's tooltip is compared with noTip it
    // must have none.
    struct Case
    {
        const char* what;
        QString caption;
        QString expectedCaption;
        QString tooltip;
        QString expectedTooltip;
    };
    const QString noTip;
    const Case cases[] = {
        { "Fetch", w->pushb_Fetch->text(), "Fetch", w->pushb_Fetch->toolTip(),
            "Retrieve the project list from the scanner.\nA connection to the scanner is required." },
        { "Debug", w->checkb_Debug->text(), "&Debug", w->checkb_Debug->toolTip(), noTip },
        { "Temp label", w->label_Temp->text(), "Temp:", w->label_Temp->toolTip(), "Current temperature." },
        { "Temp box", w->spinb_Temp->suffix(), QString(QChar(0x00B0)) + "C", w->spinb_Temp->toolTip(),
            "Current temperature." },
        { "Pressure label", w->label_Pressure->text(), "Pr:", w->label_Pressure->toolTip(),
            "Current atmospheric pressure\n(at sea level)." },
        { "Pressure box", w->spinb_Pressure->suffix(), "mbar", w->spinb_Pressure->toolTip(),
            "Current atmospheric pressure\n(at sea level)." },
        { "Humidity label", w->label_Humidity->text(), "RH:", w->label_Humidity->toolTip(),
            "Current relative humidity." },
        { "Humidity box", w->spinb_Humidity->suffix(), "%", w->spinb_Humidity->toolTip(),
            "Current relative humidity." },
        { "Pattern group", w->groupb_Pattern->title(), "Scan Pattern settings.", w->groupb_Pattern->toolTip(),
            noTip },
        { "Use preset", w->radiob_UsePreset->text(), "Use preset.", noTip, noTip },
        { "Manual", w->radiob_ManualEntry->text(), "Manually enter.", noTip, noTip },
        { "Vertical", w->label_Vertical->text(), "Vertical", noTip, noTip },
        { "Horizontal", w->label_Horizontal->text(), "Horizontal", noTip, noTip },
        { "VFrom", w->label_VFrom->text(), "From:", noTip, noTip },
        { "HTo", w->label_HTo->text(), "To:", noTip, noTip },
        { "HRes", w->label_HRes->text(), "Res:", noTip, noTip },
        { "Capture", w->checkb_CaptureImages->text(), "Capture Images", w->checkb_CaptureImages->toolTip(),
            "Checking this will force image capture after scanning.\nThis lengthens scan time required "
            "significantly." },
        { "HDR", w->checkb_HDRImages->text(), "HDR Images", w->checkb_HDRImages->toolTip(),
            "Checking this will record HDR images instead of normal images.\nThis takes long than normal "
            "images." },
        { "RealTime", w->checkb_RealTime->text(), "Real-Time Mode", w->checkb_RealTime->toolTip(),
            "Checking this will download the monitor RXP file\nand output an informational text file to be "
            "parsed\nfor pseudo-realtime analysis." },
        { "Start", w->pushb_Start->text(), "Begin Scan", w->pushb_Start->toolTip(),
            "Saves the current configuration and sends\nit to the scanner to begin a new scan.\nA connection "
            "to "
            "the scanner is required." },
        { "Calc", w->pushb_CalcScanTime->text(), "Calc Duration", w->pushb_CalcScanTime->toolTip(),
            "Estimates the scan duration in seconds." },
        { "Inclination", w->pushb_Inclination->text(), "Inclination", w->pushb_Inclination->toolTip(),
            "Measures inclination data (roll and pitch)\nusing the continuous method.\nA connection to the "
            "scanner is required." },
        { "OpenLog", w->pushb_OpenLog->text(), "Open Logfile", w->pushb_OpenLog->toolTip(),
            "Opens the communication log with the scanner,\nprimarily for troubleshooting." },
        { "Progress", QString(), QString(), w->progb_Scan->toolTip(), "Current scan progress." },
        { "Stop", w->pushb_Stop->text(), "Stop", w->pushb_Stop->toolTip(),
            "Aborts the current scan\nand finishes downloading\nany queued data." },
    };
    // The streamed c.what names the failing row, since every row goes through the same two checks.
    for (const Case& c : cases) {
        EXPECT_EQ(c.caption, c.expectedCaption) << c.what;
        EXPECT_EQ(c.tooltip, c.expectedTooltip) << c.what;
    }

    // The order matters: the combo's index, not its text, is what reaches storageMedia and
    // measurementProgram.
    const QStringList storage = { "USB/Internal (auto)", "Internal", "None (for testing only)" };
    const QStringList programs = { "High Speed", "Long Range" };
    QStringList storageItems, programItems;
    for (int i = 0; i < w->combo_StorageMedia->count(); ++i)
        storageItems << w->combo_StorageMedia->itemText(i);
    for (int i = 0; i < w->combo_MeasProgram->count(); ++i)
        programItems << w->combo_MeasProgram->itemText(i);
    EXPECT_EQ(storageItems, storage);
    EXPECT_EQ(programItems, programs);
}

TEST_F(HalvekFormTest, NumberBoxesHaveTheirRangesAndStartValues)
{
    // No presets file: the configuration's defaults (built-in row 0) fill the form.
    TestWindow* w = makeWindow();
    struct IntCase
    {
        const char* what;
        QSpinBox* box;
        int min, max, value;
    };
    for (const IntCase& c : { IntCase { "temp", w->spinb_Temp, -50, 100, 12 },
             IntCase { "pressure", w->spinb_Pressure, 600, 1200, 1000 },
             IntCase { "humidity", w->spinb_Humidity, 0, 100, 60 } }) {
        EXPECT_EQ(c.box->minimum(), c.min) << c.what;
        EXPECT_EQ(c.box->maximum(), c.max) << c.what;
        EXPECT_EQ(c.box->value(), c.value) << c.what;
    }
    // text() includes the suffix, directly after the number with no blank.
    EXPECT_EQ(w->spinb_Temp->text(), QString("12") + QChar(0x00B0) + "C");

    struct AngleCase
    {
        const char* what;
        QDoubleSpinBox* box;
        double min, max, step;
        int decimals;
        const char* minText;
        const char* maxText;
        double value;
    };
    // minText and maxText check the displayed rounding: three decimals for angles, five for
    // increments, so 0.499 shows as 0.49900.
    const AngleCase angles[] = {
        { "VStart", w->dspinb_VStart, 30, 130, 5, 3, "30.000", "130.000", 30 },
        { "VStop", w->dspinb_VStop, 30, 130, 5, 3, "30.000", "130.000", 130 },
        { "VIncr", w->dspinb_VIncr, 0.001, 0.09875, 0.001, 5, "0.00100", "0.09875", 0.09875 },
        { "HStart", w->dspinb_HStart, 0, 360, 5, 3, "0.000", "360.000", 0 },
        { "HStop", w->dspinb_HStop, 0, 720, 5, 3, "0.000", "720.000", 360 },
        { "HIncr", w->dspinb_HIncr, 0.001, 0.499, 0.001, 5, "0.00100", "0.49900", 0.4 },
    };
    for (const AngleCase& c : angles) {
        EXPECT_DOUBLE_EQ(c.box->minimum(), c.min) << c.what;
        EXPECT_DOUBLE_EQ(c.box->maximum(), c.max) << c.what;
        EXPECT_DOUBLE_EQ(c.box->singleStep(), c.step) << c.what;
        EXPECT_EQ(c.box->decimals(), c.decimals) << c.what;
        EXPECT_EQ(c.box->textFromValue(c.box->minimum()), QString(c.minText)) << c.what;
        EXPECT_EQ(c.box->textFromValue(c.box->maximum()), QString(c.maxText)) << c.what;
        // A tolerance rather than exact equality for the start values.
        EXPECT_NEAR(c.box->value(), c.value, 1e-9) << c.what;
        // "Use preset." is checked at start: the boxes are locked.
        EXPECT_FALSE(c.box->isEnabled()) << c.what;
    }

    // The configuration kept its defaults while the form was built.
    EXPECT_EQ(w->config->temperature(), 12);
    // The configuration getters return floats, hence EXPECT_FLOAT_EQ for the increments below.
    EXPECT_EQ(w->config->pressure(), 1000);
    EXPECT_EQ(w->config->humidity(), 60);
    EXPECT_FLOAT_EQ(w->config->vIncr(), 0.09875f);
    EXPECT_FLOAT_EQ(w->config->hIncr(), 0.4f);

    // Typing past a bound stops at the bound and reaches the configuration.
    w->spinb_Temp->setValue(130);
    EXPECT_EQ(w->spinb_Temp->value(), 100);
    EXPECT_EQ(w->config->temperature(), 100);
}

TEST_F(HalvekFormTest, WidgetsFeedTheConfiguration)
{
    TestWindow* w = makeWindow();
    // Index 2 is the third storage item; the configuration receives the index itself.
    w->combo_StorageMedia->setCurrentIndex(2);
    w->combo_MeasProgram->setCurrentIndex(1);
    w->spinb_Pressure->setValue(950);
    w->spinb_Humidity->setValue(40);
    // Manual entry is chosen first, so the angle boxes are enabled when their values are set.
    w->radiob_ManualEntry->click();
    w->dspinb_VStart->setValue(45);
    w->dspinb_HStop->setValue(500);
    w->dspinb_HIncr->setValue(0.25);
    w->checkb_RealTime->click();
    EXPECT_EQ(w->config->storageMedia(), 2);
    EXPECT_EQ(w->config->measurementProgram(), 1);
    EXPECT_EQ(w->config->pressure(), 950);
    EXPECT_EQ(w->config->humidity(), 40);
    EXPECT_FLOAT_EQ(w->config->vStart(), 45.0f);
    EXPECT_FLOAT_EQ(w->config->hStop(), 500.0f);
    EXPECT_FLOAT_EQ(w->config->hIncr(), 0.25f);
    EXPECT_TRUE(w->config->isRealTime());
}

// The two check boxes map to one mode: capture off gives 0, capture on gives 1, capture with HDR
// gives 2.
TEST_F(HalvekFormTest, ImageCheckBoxesSetTheImageMode)
{
    TestWindow* w = makeWindow();
    EXPECT_FALSE(w->checkb_HDRImages->isEnabled());
    w->checkb_CaptureImages->click();
    EXPECT_EQ(w->config->imageMode(), 1);
    EXPECT_TRUE(w->checkb_HDRImages->isEnabled());
    w->checkb_HDRImages->click();
    EXPECT_EQ(w->config->imageMode(), 2);
    // Clicking "Capture Images" off disables "HDR Images", which keeps its check mark.
    w->checkb_CaptureImages->click();
    // With capture off the mode is 0 whatever the HDR box still shows.
    EXPECT_EQ(w->config->imageMode(), 0);
    EXPECT_FALSE(w->checkb_HDRImages->isEnabled());
    EXPECT_TRUE(w->checkb_HDRImages->isChecked());
}

TEST_F(HalvekFormTest, UpdateFromConfigCopiesEveryValue)
{
    TestWindow* w = makeWindow();
    VZConfig* c = w->config;
    c->setStorageMedia(1);
    c->setMeasurementProgram(1);
    c->setTemperature(-5);
    c->setPressure(1013);
    c->setHumidity(80);
    c->setVStart(40);
    c->setVStop(120);
    c->setVIncr(0.05);
    c->setHStart(400); // the configuration holds up to 720, the box only 360
    c->setHStop(700);
    c->setHIncr(0.2);
    c->setIsRealTime(true);

    struct ModeCase
    {
        int mode;
        bool capture, hdr, hdrEnabled;
    };
    // Modes run 1, 2, 0, each pass starting from the previous one's check states; going from 2 to
    // 0 shows that updateFromConfig clears the HDR check, unlike clicking capture off in the
    // previous test.
    for (const ModeCase& m : { ModeCase { 1, true, false, false }, ModeCase { 2, true, true, true },
             ModeCase { 0, false, false, false } }) {
        c->setImageMode(m.mode);
        w->updateFromConfig();
        EXPECT_EQ(w->checkb_CaptureImages->isChecked(), m.capture) << m.mode;
        EXPECT_EQ(w->checkb_HDRImages->isChecked(), m.hdr) << m.mode;
        EXPECT_EQ(w->checkb_HDRImages->isEnabled(), m.hdrEnabled) << m.mode;
        EXPECT_EQ(c->imageMode(), m.mode) << "setting the boxes does not change the mode";
    }
    // Read after the loop, since each updateFromConfig call copies every value again.
    EXPECT_EQ(w->combo_StorageMedia->currentIndex(), 1);
    EXPECT_EQ(w->combo_MeasProgram->currentIndex(), 1);
    EXPECT_EQ(w->spinb_Temp->value(), -5);
    EXPECT_EQ(w->spinb_Pressure->value(), 1013);
    EXPECT_EQ(w->spinb_Humidity->value(), 80);
    EXPECT_DOUBLE_EQ(w->dspinb_VStart->value(), 40);
    EXPECT_DOUBLE_EQ(w->dspinb_VStop->value(), 120);
    EXPECT_DOUBLE_EQ(w->dspinb_VIncr->value(), 0.05);
    EXPECT_DOUBLE_EQ(w->dspinb_HStop->value(), 700);
    EXPECT_DOUBLE_EQ(w->dspinb_HIncr->value(), 0.2);
    EXPECT_TRUE(w->checkb_RealTime->isChecked());
    // The clipped horizontal start goes back into the configuration.
    EXPECT_DOUBLE_EQ(w->dspinb_HStart->value(), 360);
    EXPECT_FLOAT_EQ(c->hStart(), 360.0f);
}

TEST_F(HalvekFormTest, ProjectComboTellsExistingFromNewProjects)
{
    TestWindow* w = makeWindow();
    struct Case
    {
        const char* entry;
        const char* name;
    };
    // The name is the text before the first " (", so "A (b) (internal)" gives "A"; an entry
    // without one, like "Plain", is kept whole.
    const Case chosen[] = { { "Scan01 (usb)", "Scan01" }, { "Scan01 (internal)", "Scan01" },
        { "Scan01 (debug)", "Scan01" }, { "A (b) (internal)", "A" }, { "Plain", "Plain" } };
    for (const Case& c : chosen) {
        // Set to true before every row, so each row shows that choosing an entry clears the flag.
        w->config->setIsNewProject(true);
        w->on_combo_ProjectList_currentIndexChanged(c.entry);
        EXPECT_EQ(w->config->projectName(), QString(c.name)) << c.entry;
        EXPECT_FALSE(w->config->isNewProject()) << c.entry;
    }
    // More than 256 characters after the blank and parenthesis: the text stays whole.
    const QString longEntry = "P (" + QString(257, 'x');
    w->on_combo_ProjectList_currentIndexChanged(longEntry);
    EXPECT_EQ(w->config->projectName(), longEntry);

    // Typing gives a new project, mark and all.
    w->combo_ProjectList->setEditText("Scan01 (x)");
    EXPECT_EQ(w->config->projectName(), QStringLiteral("Scan01 (x)"));
    EXPECT_TRUE(w->config->isNewProject());

    // Picking an entry of the list: edit text first, index second, so an existing project.
    w->combo_ProjectList->addItem("Dam (usb)");
    w->combo_ProjectList->addItem("Bridge (internal)");
    w->combo_ProjectList->setCurrentIndex(1);
    // "Bridge (internal)" is reduced to "Bridge"; had the edit-text slot run last, the full text
    // and the new flag would remain.
    EXPECT_EQ(w->config->projectName(), QStringLiteral("Bridge"));
    EXPECT_FALSE(w->config->isNewProject());
}

TEST_F(HalvekFormTest, PresetComboAndPatternGroup)
{
    writePresets(twoPresets);
    TestWindow* w = makeWindow();
    ASSERT_EQ(w->presetNames, QStringList({ "Overview", "Half" }));
    ASSERT_EQ(w->combo_PresetSelect->count(), 2);
    // At start the first preset is applied and shown.
    EXPECT_FLOAT_EQ(w->config->vStart(), 40.0f);
    EXPECT_FLOAT_EQ(w->config->hStop(), 350.0f);
    EXPECT_DOUBLE_EQ(w->dspinb_HStart->value(), 10);

    // Index 1 is the Half row: hStart 180 and increments of 0.02.
    w->combo_PresetSelect->setCurrentIndex(1);
    EXPECT_FLOAT_EQ(w->config->hStart(), 180.0f);
    EXPECT_DOUBLE_EQ(w->dspinb_VIncr->value(), 0.02);

    // Manual entry: the boxes set the pattern, the combo is locked, the angles stay.
    w->radiob_ManualEntry->click();
    EXPECT_TRUE(w->dspinb_VStart->isEnabled());
    EXPECT_FALSE(w->combo_PresetSelect->isEnabled());
    // Switching to manual keeps the Half row's 180 rather than resetting the angles.
    EXPECT_FLOAT_EQ(w->config->hStart(), 180.0f);
    w->dspinb_VStart->setValue(60);
    EXPECT_FLOAT_EQ(w->config->vStart(), 60.0f);

    // Back to presets: the selected preset is applied again.
    w->radiob_UsePreset->click();
    EXPECT_FALSE(w->dspinb_VStart->isEnabled());
    EXPECT_TRUE(w->combo_PresetSelect->isEnabled());
    // 30 is the Half row's vStart, which replaces the typed 60 because index 1 is still selected.
    EXPECT_FLOAT_EQ(w->config->vStart(), 30.0f);

    // Any other button: nothing.
    QPushButton other;
    // A button outside the group and a null pointer are both ignored: the boxes stay locked as Use
    // preset left them.
    w->on_bgroup_Pattern_buttonClicked(&other);
    w->on_bgroup_Pattern_buttonClicked(nullptr);
    EXPECT_FALSE(w->dspinb_VStart->isEnabled());
}

TEST_F(HalvekFormTest, WithoutPresetsUsePresetChangesNothing)
{
    TestWindow* w = makeWindow();
    EXPECT_EQ(w->combo_PresetSelect->count(), 0);
    w->config->setVStart(50);
    // Both -1 and 3 are out of range for an empty combo; neither of them nor the Use preset click
    // changes vStart from 50.
    w->on_combo_PresetSelect_currentIndexChanged(-1);
    w->on_combo_PresetSelect_currentIndexChanged(3);
    w->radiob_UsePreset->click();
    EXPECT_FLOAT_EQ(w->config->vStart(), 50.0f);
}

TEST_F(HalvekFormTest, ImportedPatternIsToldByItsText)
{
    // A preset named "Imported Pattern" applies the imported pattern, never its own angles.
    writePresets("Imported Pattern,100,110,0.01,100,110,0.01\nOther,30,130,0.05,0,360,0.05\n");
    TestWindow* w = makeWindow();
    vzpat p;
    p.vStart = 35;
    p.vStop = 125;
    p.vIncr = 0.04f;
    p.hStart = 20;
    p.hStop = 200;
    p.hIncr = 0.3f;
    p.name = "Ignored";
    p.aliases = QStringList { "gone" };
    w->setImportPattern(p);
    // The pattern's own name "Ignored" and its aliases are dropped in favour of the fixed name.
    EXPECT_EQ(w->importedPattern.name, QStringLiteral("Imported Pattern"));
    EXPECT_TRUE(w->importedPattern.aliases.isEmpty());
    // The two file rows plus the appended import make 3 entries; the new one, at index 2, is
    // selected and applies hStop 200.
    EXPECT_EQ(w->combo_PresetSelect->count(), 3);
    EXPECT_EQ(w->combo_PresetSelect->currentIndex(), 2);
    EXPECT_FLOAT_EQ(w->config->hStop(), 200.0f);

    w->combo_PresetSelect->setCurrentIndex(1);
    EXPECT_FLOAT_EQ(w->config->hStop(), 360.0f);
    // Index 0 is the file's "Imported Pattern" row: instead of its 100 and 110, the imported 35
    // and 200 apply.
    w->combo_PresetSelect->setCurrentIndex(0);
    EXPECT_FLOAT_EQ(w->config->vStart(), 35.0f);
    EXPECT_FLOAT_EQ(w->config->hStop(), 200.0f);

    // A second import adds a second entry; both apply the last pattern.
    p.hStop = 300;
    w->setImportPattern(p);
    EXPECT_EQ(w->combo_PresetSelect->count(), 4);
    // Index 2 is the first import's entry, yet it yields 300 rather than its own 200.
    w->combo_PresetSelect->setCurrentIndex(2);
    EXPECT_FLOAT_EQ(w->config->hStop(), 300.0f);
}

TEST_F(HalvekFormTest, AddImportedProjectSelectsIt)
{
    TestWindow* w = makeWindow();
    // Stripped by the same " (" rule as combo entries, so the project is "Bridge" and counts as
    // existing.
    w->addImportedProject("Bridge (imported)");
    EXPECT_EQ(w->projectNames, QStringList { "Bridge (imported)" });
    EXPECT_EQ(w->combo_ProjectList->currentText(), QStringLiteral("Bridge (imported)"));
    EXPECT_EQ(w->config->projectName(), QStringLiteral("Bridge"));
    EXPECT_FALSE(w->config->isNewProject());
}

TEST_F(HalvekFormTest, LogCalcDurationAndOpenLogfile)
{
    TestWindow* w = makeWindow();
    mark();
    // A message with a line break becomes two log lines.
    w->logMessage("one\ntwo");
    w->pushb_CalcScanTime->click();
    // The same default pattern under measurement program 1 takes 18 seconds instead of 7.
    w->combo_MeasProgram->setCurrentIndex(1);
    w->pushb_CalcScanTime->click();
    EXPECT_EQ(newLogLines(),
        QStringList({ "one", "two", "Scan will take approximately 7 seconds.",
            "Scan will take approximately 18 seconds." }));

    QList<QUrl> opened;
    // openUrl is a replaceable static hook; swapping it means no real viewer opens, and the opened
    // URL is recorded instead.
    const auto saved = MainWindow::openUrl;
    MainWindow::openUrl = [&](const QUrl& url) {
        opened << url;
        return false; // a failing handler is not reported
    };
    w->pushb_OpenLog->click();
    // Restored before the ASSERT below, which would leave the lambda, capturing locals of this
    // test, installed if it returned early.
    MainWindow::openUrl = saved;
    ASSERT_EQ(opened.size(), 1);
    // The log path set in SetUp, and the same URL that communicationLogUrl reports.
    EXPECT_EQ(opened.at(0), QUrl::fromLocalFile(path("logfile.txt")));
    EXPECT_EQ(opened.at(0), communicationLogUrl());
    // Still four lines: opening the log adds none, even though the handler returned false.
    EXPECT_EQ(newLogLines().size(), 4);
}

TEST_F(HalvekFormTest, BusyDisablesTheFormWithAWaitCursor)
{
    TestWindow* w = makeWindow();
    // The signal is emitted directly, without any scan running.
    emit w->busy(true);
    EXPECT_FALSE(w->widget_Central->isEnabled());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    emit w->busy(false);
    EXPECT_TRUE(w->widget_Central->isEnabled());
    // No override cursor left means it was restored as many times as it was set.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(HalvekFormTest, FloatingDockChangesItsTitle)
{
    // The dock's own signal, emitted without floating a native window (which would bring the
    // window system's GL libraries into the test).
    TestWindow* w = makeWindow();
    // invokeMethod emits the signal by name; it returns false when no such signal exists, which
    // the ASSERT catches.
    ASSERT_TRUE(QMetaObject::invokeMethod(w->dock_InfoLog, "topLevelChanged", Q_ARG(bool, true)));
    EXPECT_EQ(w->dock_InfoLog->windowTitle(), QStringLiteral("Info Log (doubleclick here to re-dock)"));
    ASSERT_TRUE(QMetaObject::invokeMethod(w->dock_InfoLog, "topLevelChanged", Q_ARG(bool, false)));
    EXPECT_EQ(w->dock_InfoLog->windowTitle(), QStringLiteral("Info Log"));
}

TEST_F(HalvekFormTest, BeginScanWithoutHostFailsCleanly)
{
    // No host in the settings: the session fails with a log line, "Begin Scan" comes back.
    TestWindow* w = makeWindow();
    EXPECT_TRUE(w->controller->host.isEmpty());
    // The spy records every emission with its arguments; at(0).at(0) is the first argument of the
    // first emission, false for this failed session.
    QSignalSpy finished(w->controller, &ScanController::sessionFinished);
    mark();
    w->pushb_Start->click();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_TRUE(w->pushb_Start->isEnabled());
    // After the failed session the default button moves from Fetch to Open Logfile.
    EXPECT_TRUE(w->pushb_OpenLog->isDefault());
    EXPECT_TRUE(w->widget_Central->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(newLogLines().isEmpty());
}

TEST_F(HalvekFormTest, HostComesFromTheSettings)
{
    // Set before makeWindow, since the controller takes its host while the window is built.
    setInstrumentHost("scanner.example:20002");
    TestWindow* w = makeWindow();
    EXPECT_EQ(w->controller->host, QStringLiteral("scanner.example:20002"));
}

TEST_F(HalvekFormTest, ButtonsShowTheirWholeCaptionAtAnyFont)
{
    // The default size and five points more; each size gets a window built after the font change,
    // so its layout uses that font.
    const int defaultSize = QApplication::font().pointSize();
    for (int pointSize : { defaultSize, defaultSize + 5 }) {
        SCOPED_TRACE(pointSize);
        setApplicationPointSize(pointSize);
        TestWindow* w = makeWindow();
        w->show();
        // Waiting for exposure makes layouts run, so the widths measured below are the ones shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        // The scan poll brings the Stop button into the status bar.
        w->timer_ScanStart();
        // Stopping the poll at once leaves the geometry still while it is measured; processEvents
        // lets the status bar lay out Stop.
        w->pollTimer->stop();
        QApplication::processEvents();

        struct Case
        {
            QPushButton* button;
            int width; // as designed, kept wherever the caption fits
            std::vector<QWidget*> neighbours;
        };
        const Case cases[] = {
            { w->pushb_Fetch, 40, { w->combo_ProjectList, w->checkb_Debug } },
            { w->pushb_Start, 80, { w->pushb_CalcScanTime } },
            { w->pushb_CalcScanTime, 80, { w->pushb_Start, w->pushb_Inclination } },
            { w->pushb_Inclination, 80, { w->pushb_CalcScanTime, w->pushb_OpenLog } },
            { w->pushb_OpenLog, 80, { w->pushb_Inclination } },
            { w->pushb_Stop, 40, { w->progb_Scan } },
        };
        int grown = 0;
        for (const Case& c : cases) {
            QPushButton* b = c.button;
            SCOPED_TRACE(b->text().toStdString());
            // The caption's width in pixels in the button's own font.
            const int text = b->fontMetrics().horizontalAdvance(b->text());
            // Minimum equal to maximum: every button has a fixed width, and it is the width
            // actually shown.
            EXPECT_EQ(b->minimumWidth(), b->maximumWidth());
            EXPECT_EQ(b->width(), b->minimumWidth());
            EXPECT_GE(captionRoom(b, b->width()), text);
            // If the designed width gives room for the caption, the button must keep exactly that
            // width; otherwise it must be wider, and grown counts such buttons.
            if (captionRoom(b, c.width) >= text) {
                EXPECT_EQ(b->width(), c.width);
            } else {
                EXPECT_GT(b->width(), c.width);
                ++grown;
            }
            // The whole button stays inside the window and overlaps none of its neighbours, so
            // growing pushed nothing out or on top of another widget.
            EXPECT_TRUE(w->rect().contains(inWindow(b, w)));
            for (const QWidget* other : c.neighbours)
                EXPECT_FALSE(inWindow(b, w).intersects(inWindow(other, w)));
        }
        // A few points more than a desktop's default cut some caption at its designed width.
        if (pointSize > defaultSize) {
            // At the larger size at least one button must have grown, so the growth branch above
            // is exercised.
            EXPECT_GT(grown, 0);
        }
    }
}

} // namespace
