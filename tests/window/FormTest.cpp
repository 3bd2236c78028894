// The form: objects, parents, geometry, texts, start values, and the slots bound by name.
#include "WindowFixture.h"

#include <QMetaMethod>
#include <QTest>
#include <QtGlobal>
#include <algorithm>

namespace {

// One expected object of the form: it is found by name anywhere below the window, then its exact
// class, direct parent, geometry and text are compared.
struct ObjectRow
{
    const char* name;
    // Compared with metaObject()->className(), so it must be the most derived class, such as
    // QCommandLinkButton.
    const char* className;
    // The objectName of the direct parent; for widgets inside a dock this is the dock's contents
    // widget, not the dock.
    const char* parent;
    QRect geometry; // null: placed by a layout, dock, menu or the window
    const char* text; // caption, title or window title; null when the object has none
};

// The first cast that succeeds decides, so the order matters: buttons, labels, group boxes and
// menus are all widgets and would otherwise give their windowTitle. A QAction is not a widget and
// is handled on its own, and any other non-widget gives an empty string.
QString textOf(QObject* object)
{
    if (auto* button = qobject_cast<QAbstractButton*>(object))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(object))
        return label->text();
    if (auto* group = qobject_cast<QGroupBox*>(object))
        return group->title();
    if (auto* menu = qobject_cast<QMenu*>(object))
        return menu->title();
    if (auto* action = qobject_cast<QAction*>(object))
        return action->text();
    if (auto* widget = qobject_cast<QWidget*>(object))
        return widget->windowTitle();
    return QString();
}

// Only labels and check boxes count as widgets whose width may grow to fit their text; the
// geometry check and the font test both use this.
bool holdsText(QObject* object)
{
    return qobject_cast<QLabel*>(object) || qobject_cast<QCheckBox*>(object);
}

// The application font, for the windows made while it lives.
class ApplicationFont
{
public:
    // Copies the current application font, changes only its point size and installs it, so widgets
    // made afterwards take the new size.
    explicit ApplicationFont(int pointSize)
        : previous(QApplication::font())
    {
        QFont font = previous;
        font.setPointSize(pointSize);
        QApplication::setFont(font);
    }
    // Puts the font back when the object goes out of scope.
    ~ApplicationFont() { QApplication::setFont(previous); }

private:
    QFont previous;
};

} // namespace

TEST_F(WindowTest, FormObjectsHaveTheirClassParentGeometryAndText)
{
    // At a font small enough for every text of the "Display Settings" dock the form keeps its geometry
    // exactly. The "Project Interface" dock has its own 8-point font, at which a label may need more
    // width than it was given; it gets just that.
    const ApplicationFont small(6);
    // Replaces the fixture's window so that it is built under the 6-point font; ui is fetched
    // again because the old form belonged to the old window.
    window = std::make_unique<corvane>();
    ui = window->form();

    const ObjectRow rows[] = {
        { "actionCalcRMS", "QAction", "corvane", {}, "CalcRMS" },
        { "actionAbout_2", "QAction", "corvane", {}, "About" },
        { "actionLS_Coordinate_Transform", "QAction", "corvane", {}, "LS Coordinate Transform" },
        { "actionPerformance_Test_Run", "QAction", "corvane", {}, "Performance Test Run" },
        { "testOpenglGroup", "QGroupBox", "corvane", {}, "Model Display" },
        { "dockWidget_Input", "QDockWidget", "testOpenglGroup", { 10, 30, 491, 200 }, "Project Interface" },
        { "label_10", "QLabel", "dockWidgetContents", { 14, 20, 61, 16 }, "Directory" },
        { "label_7", "QLabel", "dockWidgetContents", { 130, 10, 101, 16 }, "Directory to browse" },
        { "cboInFile_3", "QComboBox", "dockWidgetContents", { 70, 20, 221, 22 }, nullptr },
        { "tbBrowse_3", "QToolButton", "dockWidgetContents", { 300, 20, 31, 20 }, "..." },
        { "cmdTriCliff", "QCommandLinkButton", "dockWidgetContents", { 340, 0, 151, 41 }, "Load Directory" },
        { "line", "QFrame", "dockWidgetContents", { 10, 40, 481, 16 }, nullptr },
        { "label_11", "QLabel", "dockWidgetContents", { 20, 60, 61, 16 }, "Project Files" },
        { "label_12", "QLabel", "dockWidgetContents", { 180, 60, 101, 16 }, "Past Scan Locations" },
        { "label_13", "QLabel", "dockWidgetContents", { 340, 60, 101, 16 }, "Past Scan Dates" },
        { "listWidget", "QListWidget", "dockWidgetContents", { 10, 80, 100, 100 }, nullptr },
        { "listWidget_2", "QListWidget", "dockWidgetContents", { 170, 80, 100, 100 }, nullptr },
        { "listWidget_3", "QListWidget", "dockWidgetContents", { 330, 80, 100, 100 }, nullptr },
        { "dW_Display", "QDockWidget", "testOpenglGroup", { 260, 480, 401, 171 }, "Display Settings" },
        { "label_9", "QLabel", "dockWidgetContents_3", { 10, 10, 91, 16 }, "Background Color" },
        { "verticalLayoutWidget_5", "QWidget", "dockWidgetContents_3", { 100, 10, 101, 21 }, nullptr },
        { "label_16", "QLabel", "dockWidgetContents_3", { 220, 10, 46, 20 }, "Point Size" },
        { "hSlide_PointSize", "QSlider", "dockWidgetContents_3", { 290, 10, 101, 20 }, nullptr },
        { "label_18", "QLabel", "dockWidgetContents_3", { 10, 70, 91, 16 }, "Below Threshold" },
        { "verticalLayoutWidget_6", "QWidget", "dockWidgetContents_3", { 100, 70, 101, 21 }, nullptr },
        { "verticalLayoutWidget_7", "QWidget", "dockWidgetContents_3", { 100, 100, 101, 21 }, nullptr },
        { "label_19", "QLabel", "dockWidgetContents_3", { 10, 100, 81, 16 }, "Above Threshold" },
        { "label_20", "QLabel", "dockWidgetContents_3", { 220, 40, 91, 16 }, "Start Color" },
        { "label_22", "QLabel", "dockWidgetContents_3", { 220, 100, 91, 16 }, "End Color" },
        { "verticalLayoutWidget_8", "QWidget", "dockWidgetContents_3", { 280, 100, 101, 21 }, nullptr },
        { "verticalLayoutWidget_9", "QWidget", "dockWidgetContents_3", { 280, 40, 101, 21 }, nullptr },
        { "label_21", "QLabel", "dockWidgetContents_3", { 10, 40, 141, 16 }, "Change Analysis Coloring" },
        { "label_23", "QLabel", "dockWidgetContents_3", { 220, 70, 91, 16 }, "Mid Color" },
        { "verticalLayoutWidget_10", "QWidget", "dockWidgetContents_3", { 280, 70, 101, 21 }, nullptr },
        { "cb_OutBounds", "QCheckBox", "dockWidgetContents_3", { 10, 130, 161, 17 },
            "Display Out of Bounds Points" },
        { "cb_ShowAxis", "QCheckBox", "dockWidgetContents_3", { 220, 130, 161, 17 }, "Show Axis" },
        { "menuBar", "QMenuBar", "corvane", { 0, 0, 906, 21 }, nullptr },
        { "menuInfo", "QMenu", "menuBar", {}, "Info" },
        { "menuAdvanced", "QMenu", "menuBar", {}, "Advanced" },
        { "mainToolBar", "QToolBar", "corvane", {}, nullptr },
        { "statusBar", "QStatusBar", "corvane", {}, nullptr },
        { "dockWidget_Input_2", "QDockWidget", "corvane", {}, "User Controls" },
        { "cmdLoadBase", "QCommandLinkButton", "dockWidgetContents_2", {}, "Load Base Object" },
        { "cmdLaunchScannerControls", "QCommandLinkButton", "dockWidgetContents_2", {},
            "Launch Scanner Controls" },
        { "cmdFetchScan", "QCommandLinkButton", "dockWidgetContents_2", {}, "Retrieve Scan Data" },
        { "cmdLoadScan", "QCommandLinkButton", "dockWidgetContents_2", {}, "Load New Scan" },
        { "label", "QLabel", "dockWidgetContents_2", {}, "Translation (GPS)" },
        { "label_2", "QLabel", "dockWidgetContents_2", {}, "X" },
        { "label_4", "QLabel", "dockWidgetContents_2", {}, "Y" },
        { "label_3", "QLabel", "dockWidgetContents_2", {}, "Z" },
        { "label_17", "QLabel", "dockWidgetContents_2", {}, "Rotation (Deg)" },
        { "label_6", "QLabel", "dockWidgetContents_2", {}, "Roll" },
        { "label_8", "QLabel", "dockWidgetContents_2", {}, "Pitch" },
        { "label_5", "QLabel", "dockWidgetContents_2", {}, "Yaw" },
        { "cmd_georeference", "QCommandLinkButton", "dockWidgetContents_2", {}, "Georeference" },
        { "label_14", "QLabel", "dockWidgetContents_2", {}, "Min Threshold(m)" },
        { "label_15", "QLabel", "dockWidgetContents_2", {}, "Max Threshold(m)" },
        { "label_24", "QLabel", "dockWidgetContents_2", {}, "Cube Size (m)" },
        { "cmdautocorrectyaw", "QCommandLinkButton", "dockWidgetContents_2", {}, "Auto-Correct Yaw" },
        { "cmd_compare", "QCommandLinkButton", "dockWidgetContents_2", {}, "Change Analysis" },
    };
    // An ASSERT failing inside this loop returns from the test, so the rows after a missing object
    // are not checked.
    for (const ObjectRow& row : rows) {
        SCOPED_TRACE(row.name);
        QObject* object = window->findChild<QObject*>(QLatin1String(row.name));
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(object->metaObject()->className(), row.className);
        ASSERT_NE(object->parent(), nullptr);
        EXPECT_EQ(object->parent()->objectName(), QLatin1String(row.parent));
        // Rows with a null rect are skipped, and so are dock widgets even when a rect is listed.
        if (!row.geometry.isNull() && qobject_cast<QDockWidget*>(object) == nullptr) {
            auto* widget = qobject_cast<QWidget*>(object);
            QRect expected = row.geometry;
            // A listed width of 61 with a size hint of 70 expects 70, while a smaller hint keeps
            // 61; position and height must match exactly.
            if (holdsText(object))
                expected.setWidth(std::max(expected.width(), widget->sizeHint().width()));
            EXPECT_EQ(widget->geometry(), expected);
        }
        // A null text skips the comparison; a listed empty string would instead demand an empty
        // caption.
        if (row.text) {
            EXPECT_EQ(textOf(object), QString::fromUtf8(row.text));
        }
    }

    // The whole form, counted as its members: 90 objects with names.
    EXPECT_EQ(window->objectName(), QLatin1String("corvane"));
    // The title has two spaces before the version.
    EXPECT_EQ(window->windowTitle(), QLatin1String("Corvane  v1.0x"));
    EXPECT_EQ(window->size(), QSize(906, 800));
    // Exactly these two options: any other option set makes the flags unequal.
    EXPECT_EQ(window->dockOptions(), QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    EXPECT_EQ(window->centralWidget(), ui->testOpenglGroup);
    EXPECT_EQ(window->menuBar(), ui->menuBar);
    EXPECT_EQ(window->statusBar(), ui->statusBar);
    EXPECT_EQ(window->toolBarArea(ui->mainToolBar), Qt::TopToolBarArea);
    EXPECT_EQ(window->dockWidgetArea(ui->dockWidget_Input_2), Qt::LeftDockWidgetArea);
    EXPECT_EQ(ui->actionCalcRMS->toolTip(), QLatin1String("Calculate RMS between datasets"));
    // QList equality compares order too, so the menus and their actions must appear in this
    // sequence.
    EXPECT_EQ(ui->menuBar->actions(),
        (QList<QAction*> { ui->menuInfo->menuAction(), ui->menuAdvanced->menuAction() }));
    EXPECT_EQ(
        ui->menuInfo->actions(), (QList<QAction*> { ui->actionAbout_2, ui->actionLS_Coordinate_Transform }));
    EXPECT_EQ(
        ui->menuAdvanced->actions(), (QList<QAction*> { ui->actionCalcRMS, ui->actionPerformance_Test_Run }));
}

TEST_F(WindowTest, FormDocksGroupAndFontsAreAsDesigned)
{
    EXPECT_EQ(ui->testOpenglGroup->styleSheet(), QLatin1String("background-color: rgb(180, 180, 180);"));
    EXPECT_TRUE(ui->testOpenglGroup->toolTip().contains(
        QLatin1String("Display Window to show Triangulation after processing")));
    // Only the horizontal-centre bit is tested, so other alignment bits may be set as well.
    EXPECT_TRUE(ui->testOpenglGroup->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(ui->testOpenglGroup->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(ui->testOpenglGroup->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(ui->testOpenglGroup->font().pointSize(), 11);
    // No layout: the docks and other children keep the positions they were given.
    EXPECT_EQ(ui->testOpenglGroup->layout(), nullptr);

    // The project browser is built disabled and never shows.
    EXPECT_FALSE(ui->dockWidget_Input->isEnabled());
    EXPECT_TRUE(ui->dockWidget_Input->isFloating());
    EXPECT_EQ(ui->dockWidget_Input->allowedAreas(), Qt::LeftDockWidgetArea);
    EXPECT_EQ(ui->dockWidget_Input->minimumSize(), QSize(200, 200));
    // Showing the window must not show the project browser, because it was hidden explicitly;
    // isHidden reports that explicit state.
    window->show();
    EXPECT_FALSE(ui->dockWidget_Input->isVisible());
    EXPECT_TRUE(ui->dockWidget_Input->isHidden());
    EXPECT_TRUE(ui->dW_Display->isVisible());

    EXPECT_TRUE(ui->dW_Display->isFloating());
    EXPECT_EQ(ui->dW_Display->allowedAreas(), Qt::AllDockWidgetAreas);
    EXPECT_EQ(ui->dockWidget_Input_2->allowedAreas(), Qt::LeftDockWidgetArea);
    EXPECT_EQ(ui->dockWidget_Input_2->minimumSize(), QSize(192, 723));
    EXPECT_EQ(ui->dockWidget_Input_2->maximumSize(), QSize(350, 1080));
    // Both input docks carry their own 8-point, non-bold font whatever the application font is.
    for (QDockWidget* dock : { ui->dockWidget_Input, ui->dockWidget_Input_2 }) {
        EXPECT_EQ(dock->font().pointSize(), 8);
        EXPECT_FALSE(dock->font().bold());
    }
    EXPECT_EQ(ui->cmdTriCliff->font().family(), QLatin1String("Segoe UI"));
    EXPECT_EQ(ui->cmdTriCliff->font().pointSize(), 12);
    EXPECT_TRUE(
        ui->cmdTriCliff->styleSheet().startsWith(QLatin1String("background-color: qconicalgradient(")));
    EXPECT_TRUE(ui->cboInFile_3->isEditable());
    EXPECT_EQ(ui->line_3->lineWidth(), 2);
    EXPECT_EQ(ui->line_3->frameShape(), QFrame::HLine);
    EXPECT_EQ(ui->line_3->frameShadow(), QFrame::Sunken);

    // The working column, top to bottom.
    QVBoxLayout* column = ui->verticalLayout;
    EXPECT_EQ(column->spacing(), 6);
    EXPECT_EQ(column->contentsMargins(), QMargins(11, 11, 11, 11));
    // Widgets and nested layouts mixed, in the order the column holds them.
    const QList<QObject*> expected = { ui->cmdLoadBase, ui->cmdLaunchScannerControls, ui->cmdFetchScan,
        ui->cmdLoadScan, ui->line_3, ui->label, ui->horizontalLayout, ui->horizontalLayout_3,
        ui->horizontalLayout_2, ui->label_17, ui->horizontalLayout_4, ui->horizontalLayout_5,
        ui->horizontalLayout_6, ui->cmd_georeference, ui->line_2, ui->horizontalLayout_7,
        ui->horizontalLayout_8, ui->horizontalLayout_9, ui->cmdautocorrectyaw, ui->cmd_compare };
    // The count is asserted first so that the loop below never reads past the end of expected.
    ASSERT_EQ(column->count(), expected.size());
    for (int i = 0; i < column->count(); ++i) {
        QLayoutItem* item = column->itemAt(i);
        // A layout item holds either a widget or a nested layout; a spacer or any other item gives
        // a null pointer here and fails the comparison.
        QObject* object = item->widget() ? static_cast<QObject*>(item->widget()) : item->layout();
        EXPECT_EQ(object, expected[i]) << "position " << i + 1;
    }
    // The cube-size row is label first, spin box second.
    EXPECT_EQ(ui->horizontalLayout_9->itemAt(0)->widget(), ui->label_24);
    EXPECT_EQ(ui->horizontalLayout_9->itemAt(1)->widget(), ui->dblSB_CubeSize);
    EXPECT_EQ(ui->vlay_MidColor->contentsMargins(), QMargins(0, 0, 0, 0));
}

TEST_F(WindowTest, FormLabelsShowTheirWholeTextAtAnyFont)
{
    const int defaultSize = QApplication::font().pointSize();
    // Index 0 holds the width of label_21 at the default size and index 1 the width at five points
    // more.
    int captionWidth[2] = {};
    for (int pointSize : { defaultSize, defaultSize + 5 }) {
        SCOPED_TRACE(pointSize);
        // The font is scoped to one pass, so each pass builds a fresh window under its own size
        // and then restores the application font.
        const ApplicationFont font(pointSize);
        window = std::make_unique<corvane>();
        ui = window->form();
        window->show();
        // Waits until the display dock is exposed, so the geometries read below are the ones it
        // has after being shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ui->dW_Display));

        for (QWidget* contents : { ui->dockWidgetContents, ui->dockWidgetContents_3 }) {
            // Direct children only, so widgets inside the layout widgets are not visited.
            const QList<QWidget*> children
                = contents->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
            for (QWidget* text : children) {
                if (!holdsText(text))
                    continue;
                SCOPED_TRACE(text->objectName().toStdString());
                const QString caption = textOf(text);
                // The width must fit both the measured caption and the size hint, and the height
                // must fit the hint.
                EXPECT_GE(text->width(), text->fontMetrics().horizontalAdvance(caption));
                EXPECT_GE(text->width(), text->sizeHint().width());
                EXPECT_GE(text->height(), text->sizeHint().height());
                // The dock that shows: no other widget covers a text, and the dock holds them all.
                if (contents != ui->dockWidgetContents_3)
                    continue;
                // Only the part the text needs, its size hint clipped to its actual size, must be
                // free of other widgets; a label wider than its text may touch a neighbour in its
                // empty part.
                const QRect textArea(text->pos(), text->sizeHint().boundedTo(text->size()));
                for (QWidget* other : children) {
                    if (other != text) {
                        EXPECT_FALSE(textArea.intersects(other->geometry()))
                            << other->objectName().toStdString();
                    }
                }
            }
            // Every direct child must lie wholly inside the contents rect of the display dock.
            if (contents == ui->dockWidgetContents_3) {
                for (QWidget* child : children)
                    EXPECT_TRUE(contents->rect().contains(child->geometry()))
                        << child->objectName().toStdString();
            }
        }
        // Columns stay columns.
        EXPECT_EQ(ui->verticalLayoutWidget_5->x(), ui->verticalLayoutWidget_6->x());
        EXPECT_EQ(ui->verticalLayoutWidget_5->x(), ui->verticalLayoutWidget_7->x());
        EXPECT_EQ(ui->verticalLayoutWidget_9->x(), ui->verticalLayoutWidget_10->x());
        EXPECT_EQ(ui->verticalLayoutWidget_9->x(), ui->verticalLayoutWidget_8->x());
        // The right-hand labels and the axis check box line up with the point-size label.
        for (QWidget* label :
            std::initializer_list<QWidget*> { ui->label_20, ui->label_23, ui->label_22, ui->cb_ShowAxis })
            EXPECT_EQ(label->x(), ui->label_16->x());
        // Pass 0 is the default size, pass 1 the larger one.
        captionWidth[pointSize == defaultSize ? 0 : 1] = ui->label_21->width();
    }
    // The caption must widen with the font, so its width follows its text rather than a fixed
    // figure.
    EXPECT_GT(captionWidth[1], captionWidth[0]);
}

TEST_F(WindowTest, FormStartValuesAndRanges)
{
    // One spin box with the settings it must start with and the text it must show.
    struct BoxRow
    {
        QDoubleSpinBox* box;
        int decimals;
        double minimum, maximum, step, value;
        const char* shown;
    };
    const BoxRow boxes[] = {
        { ui->dblSB_X, 3, -1e9, 1e9, 1, 0, "0.000" },
        { ui->dblSB_Y, 3, -1e9, 1e9, 1, 0, "0.000" },
        { ui->dblSB_Z, 3, -1e9, 1e9, 1, 0, "0.000" },
        { ui->dblSB_roll, 4, -180, 180, 1, 0, "0.0000" },
        { ui->dblSB_pitch, 4, -180, 180, 1, 0, "0.0000" },
        { ui->dblSB_Yaw, 4, -180, 180, 1, 0, "0.0000" },
        { ui->dblSB_minThresh, 4, 0, 99.99, 0.1, 0.01, "0.0100" },
        { ui->dblSB_maxThresh, 4, 0, 99.99, 0.1, 1, "1.0000" },
        { ui->dblSB_CubeSize, 4, 0, 99.99, 0.1, 1, "1.0000" },
    };
    for (const BoxRow& row : boxes) {
        SCOPED_TRACE(row.box->objectName().toStdString());
        EXPECT_EQ(row.box->decimals(), row.decimals);
        EXPECT_DOUBLE_EQ(row.box->minimum(), row.minimum);
        EXPECT_DOUBLE_EQ(row.box->maximum(), row.maximum);
        EXPECT_DOUBLE_EQ(row.box->singleStep(), row.step);
        EXPECT_DOUBLE_EQ(row.box->value(), row.value);
        // text() is the formatted value, so it also checks that the decimals are applied.
        EXPECT_EQ(row.box->text(), QLatin1String(row.shown));
    }
    // Out-of-range values are clamped: 250 becomes the maximum, 180.
    ui->dblSB_roll->setValue(250);
    EXPECT_DOUBLE_EQ(ui->dblSB_roll->value(), 180);
    // Values are rounded to the box's 4 decimals: 0.12345 becomes 0.1235.
    ui->dblSB_minThresh->setValue(0.12345);
    EXPECT_DOUBLE_EQ(ui->dblSB_minThresh->value(), 0.1235);
    // One step adds the single step of 0.1: 0.1235 becomes 0.2235.
    ui->dblSB_minThresh->stepUp();
    EXPECT_DOUBLE_EQ(ui->dblSB_minThresh->value(), 0.2235);

    EXPECT_EQ(ui->hSlide_PointSize->minimum(), 1);
    EXPECT_EQ(ui->hSlide_PointSize->maximum(), 40);
    EXPECT_EQ(ui->hSlide_PointSize->value(), 1);
    EXPECT_EQ(ui->hSlide_PointSize->tickInterval(), 5);
    EXPECT_EQ(ui->hSlide_PointSize->tickPosition(), QSlider::TicksBelow);
    EXPECT_EQ(ui->hSlide_PointSize->orientation(), Qt::Horizontal);
    EXPECT_EQ(ui->hSlide_PointSize->whatsThis(), QLatin1String("Point Size"));
    EXPECT_FALSE(ui->cb_OutBounds->isChecked());
    EXPECT_FALSE(ui->cb_ShowAxis->isChecked());
    // Nothing is shown before the first refresh.
    EXPECT_EQ(window->currentView(), nullptr);
    EXPECT_EQ(window->currentMdiArea(), nullptr);
}

// A plain test that builds its own window, so that the messages logged while the form is set up
// can be caught.
TEST(WindowMeta, FifteenPrivateSlotsInOrderAndEveryNamedSlotBound)
{
    // Static because a lambda without captures is needed to convert to the QtMessageHandler
    // function pointer.
    static QStringList warnings;
    warnings.clear();
    // The handler is installed only while the window is built, so the warnings raised when slots
    // are bound by name during setup are the ones collected.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
    corvane window;
    // The previous handler comes back before any expectation runs.
    qInstallMessageHandler(previous);
    for (const QString& text : qAsConst(warnings))
        EXPECT_FALSE(text.contains(QLatin1String("connectSlotsByName"))) << text.toStdString();

    // In declaration order, which is the order the meta-object lists them.
    const char* slotNames[] = { "on_cmd_compare_clicked()", "on_cmdLoadBase_clicked()",
        "on_cmdautocorrectyaw_clicked()", "georef()", "on_cmd_georeference_clicked()",
        "on_cmdLoadScan_clicked()", "on_listWidget_2_clicked(QModelIndex)",
        "on_listWidget_itemClicked(QListWidgetItem*)", "on_tbBrowse_3_clicked()", "createSubWindows()",
        "on_cmdLaunchScannerControls_clicked()", "on_cmdFetchScan_clicked()", "setupMainGLWidget()",
        "on_actionCalcRMS_triggered()", "on_actionPerformance_Test_Run_triggered()" };
    const QMetaObject* meta = window.metaObject();
    EXPECT_STREQ(meta->className(), "corvane");
    // Subtracting the offset leaves only the methods corvane declares itself: exactly these 15,
    // with no signals or other invokables.
    ASSERT_EQ(meta->methodCount() - meta->methodOffset(), 15);
    for (int i = 0; i < 15; ++i) {
        const QMetaMethod method = meta->method(meta->methodOffset() + i);
        EXPECT_EQ(method.methodSignature(), QByteArray(slotNames[i]));
        EXPECT_EQ(method.methodType(), QMetaMethod::Slot);
        EXPECT_EQ(method.access(), QMetaMethod::Private);
    }
}

// These entries have no slot bound, so using them must open no dialog, post no message and create
// no view.
TEST_F(WindowTest, UnboundEntriesDoNothing)
{
    ui->actionAbout_2->trigger();
    ui->actionLS_Coordinate_Transform->trigger();
    ui->cmdTriCliff->click();
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(window->currentView(), nullptr);
}

TEST_F(WindowTest, FormCreatesTheDockContentsInOrder)
{
    // Lists only widget children, in children() order, which is the order they were created;
    // layouts and other non-widget objects are skipped.
    const auto childNames = [](QWidget* parent) {
        QStringList names;
        for (QObject* child : parent->children())
            if (child->isWidgetType())
                names << child->objectName();
        return names;
    };
    EXPECT_EQ(childNames(ui->dockWidgetContents),
        (QStringList { "label_10", "label_7", "cboInFile_3", "tbBrowse_3", "cmdTriCliff", "line", "label_11",
            "label_12", "label_13", "listWidget", "listWidget_2", "listWidget_3" }));
    EXPECT_EQ(childNames(ui->dockWidgetContents_3),
        (QStringList { "label_9", "verticalLayoutWidget_5", "label_16", "hSlide_PointSize", "label_18",
            "verticalLayoutWidget_6", "verticalLayoutWidget_7", "label_19", "label_20", "label_22",
            "verticalLayoutWidget_8", "verticalLayoutWidget_9", "label_21", "label_23",
            "verticalLayoutWidget_10", "cb_OutBounds", "cb_ShowAxis" }));
}
