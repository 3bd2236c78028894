/*
 * Builds the viewer's main window. A grey central group box holds two floating docks placed by
 * fixed geometry: a disabled project browser with a directory box and three lists, and the display
 * settings with colour picker holders, a point size slider and two check boxes. A docked left
 * column of command links and labelled spin boxes is built through helpers that append to one
 * shared vertical layout. setupUi creates and wires everything, sets the texts, binds the slots
 * and only then widens the two floating docks to fit their texts; retranslateUi sets texts,
 * tooltips, titles and style sheets only.
 */
#pragma once

// The viewer's main window form. Every object is a member named after it, declared in the order
// setupUi creates it; the window's on_<object>_<signal> slots are bound by name at the end.

#include "TextFit.h"

#include <QtCore/QVariant>
#include <QtGui/QFont>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QCommandLinkButton>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

// The members are plain pointers. Every object gets a Qt parent (directly, or through setWidget,
// setCentralWidget or a layout), so the window deletes them all and this class owns and frees
// nothing.
class Ui_corvane
{
public:
    QAction* actionCalcRMS;
    QAction* actionAbout_2;
    QAction* actionLS_Coordinate_Transform;
    QAction* actionPerformance_Test_Run;
    // Becomes the central widget, and is the parent of both floating docks.
    QGroupBox* testOpenglGroup;
    QDockWidget* dockWidget_Input;
    QWidget* dockWidgetContents;
    QLabel* label_10;
    QLabel* label_7;
    QComboBox* cboInFile_3;
    QToolButton* tbBrowse_3;
    QCommandLinkButton* cmdTriCliff;
    QFrame* line;
    QLabel* label_11;
    QLabel* label_12;
    QLabel* label_13;
    QListWidget* listWidget;
    QListWidget* listWidget_2;
    QListWidget* listWidget_3;
    QDockWidget* dW_Display;
    QWidget* dockWidgetContents_3;
    QLabel* label_9;
    // The holder widgets' layouts are left empty by setupUi; each holder only fixes where its
    // picker sits.
    QWidget* verticalLayoutWidget_5;
    QVBoxLayout* vlay_BgrndColor;
    QLabel* label_16;
    QSlider* hSlide_PointSize;
    QLabel* label_18;
    QWidget* verticalLayoutWidget_6;
    QVBoxLayout* vlay_BelowColor;
    QWidget* verticalLayoutWidget_7;
    QVBoxLayout* vlay_AboveColor;
    QLabel* label_19;
    QLabel* label_20;
    QLabel* label_22;
    QWidget* verticalLayoutWidget_8;
    QVBoxLayout* vlay_EndColor;
    QWidget* verticalLayoutWidget_9;
    QVBoxLayout* vlay_StartColor;
    QLabel* label_21;
    QLabel* label_23;
    QWidget* verticalLayoutWidget_10;
    QVBoxLayout* vlay_MidColor;
    QCheckBox* cb_OutBounds;
    QCheckBox* cb_ShowAxis;
    QMenuBar* menuBar;
    QMenu* menuInfo;
    QMenu* menuAdvanced;
    QToolBar* mainToolBar;
    QStatusBar* statusBar;
    QDockWidget* dockWidget_Input_2;
    QWidget* dockWidgetContents_2;
    // The column that commandLink, thickLine and row append to, so it must be created before any
    // of them is called; the call order fixes the top-to-bottom order.
    QVBoxLayout* verticalLayout;
    QCommandLinkButton* cmdLoadBase;
    QCommandLinkButton* cmdLaunchScannerControls;
    QCommandLinkButton* cmdFetchScan;
    QCommandLinkButton* cmdLoadScan;
    QFrame* line_3;
    QLabel* label;
    QHBoxLayout* horizontalLayout;
    QLabel* label_2;
    QDoubleSpinBox* dblSB_X;
    QHBoxLayout* horizontalLayout_3;
    QLabel* label_4;
    QDoubleSpinBox* dblSB_Y;
    QHBoxLayout* horizontalLayout_2;
    QLabel* label_3;
    QDoubleSpinBox* dblSB_Z;
    QLabel* label_17;
    QHBoxLayout* horizontalLayout_4;
    QLabel* label_6;
    QDoubleSpinBox* dblSB_roll;
    QHBoxLayout* horizontalLayout_5;
    QLabel* label_8;
    QDoubleSpinBox* dblSB_pitch;
    QHBoxLayout* horizontalLayout_6;
    QLabel* label_5;
    QDoubleSpinBox* dblSB_Yaw;
    QCommandLinkButton* cmd_georeference;
    QFrame* line_2;
    QHBoxLayout* horizontalLayout_7;
    QLabel* label_14;
    QDoubleSpinBox* dblSB_minThresh;
    QHBoxLayout* horizontalLayout_8;
    QLabel* label_15;
    QDoubleSpinBox* dblSB_maxThresh;
    QHBoxLayout* horizontalLayout_9;
    QLabel* label_24;
    QDoubleSpinBox* dblSB_CubeSize;
    QCommandLinkButton* cmdautocorrectyaw;
    QCommandLinkButton* cmd_compare;

    // Each call creates a fresh set of objects and points the members at them.
    void setupUi(QMainWindow* corvane)
    {
        // Only an unnamed window gets the default name, so a name the caller set is kept.
        if (corvane->objectName().isEmpty())
            corvane->setObjectName(QString::fromUtf8("corvane"));
        corvane->resize(906, 800);
        corvane->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);

        actionCalcRMS = new QAction(corvane);
        actionCalcRMS->setObjectName(QString::fromUtf8("actionCalcRMS"));
        actionAbout_2 = new QAction(corvane);
        actionAbout_2->setObjectName(QString::fromUtf8("actionAbout_2"));
        actionLS_Coordinate_Transform = new QAction(corvane);
        actionLS_Coordinate_Transform->setObjectName(QString::fromUtf8("actionLS_Coordinate_Transform"));
        actionPerformance_Test_Run = new QAction(corvane);
        actionPerformance_Test_Run->setObjectName(QString::fromUtf8("actionPerformance_Test_Run"));

        testOpenglGroup = new QGroupBox(corvane);
        testOpenglGroup->setObjectName(QString::fromUtf8("testOpenglGroup"));
        // Expanding both ways so the central group takes all room the docks and bars leave; the
        // height-for-width flag is copied so this policy leaves it as it was.
        QSizePolicy groupPolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        groupPolicy.setHorizontalStretch(0);
        groupPolicy.setVerticalStretch(0);
        groupPolicy.setHeightForWidth(testOpenglGroup->sizePolicy().hasHeightForWidth());
        testOpenglGroup->setSizePolicy(groupPolicy);
        // Qt passes a font on to children that set none; both docks set their own smaller font
        // below.
        QFont groupFont;
        groupFont.setPointSize(11);
        testOpenglGroup->setFont(groupFont);
        testOpenglGroup->setAlignment(Qt::AlignCenter);

        // The two dock fonts are one font object, as the form shares it.
        QFont dockFont;
        // 8 points instead of the group's 11, for both docks' texts.
        dockFont.setPointSize(8);
        dockFont.setBold(false);
        dockFont.setWeight(QFont::Normal);

        // Parented to the group and never added with addDockWidget, so it floats at the geometry
        // below; disabling it also disables every control in it.
        dockWidget_Input = new QDockWidget(testOpenglGroup);
        dockWidget_Input->setObjectName(QString::fromUtf8("dockWidget_Input"));
        dockWidget_Input->setEnabled(false);
        // 491 by 200; the height equals the minimum size set next.
        dockWidget_Input->setGeometry(QRect(10, 30, 491, 200));
        dockWidget_Input->setMinimumSize(QSize(200, 200));
        dockWidget_Input->setFont(dockFont);
        dockWidget_Input->setFloating(true);
        dockWidget_Input->setAllowedAreas(Qt::LeftDockWidgetArea);
        // No parent here; setWidget below makes the dock its parent.
        dockWidgetContents = new QWidget();
        dockWidgetContents->setObjectName(QString::fromUtf8("dockWidgetContents"));
        // If this label's text needed 70 px, its end would be at 84, the combo box at x 70 would
        // block it, and the fitting would move everything from x 70 on by 84 − 70 + 6 = 20 px and
        // widen the separator line, which spans x 70, by the same 20.
        label_10 = new QLabel(dockWidgetContents);
        label_10->setObjectName(QString::fromUtf8("label_10"));
        label_10->setGeometry(QRect(14, 20, 61, 16));
        label_7 = new QLabel(dockWidgetContents);
        label_7->setObjectName(QString::fromUtf8("label_7"));
        label_7->setGeometry(QRect(130, 10, 101, 16));
        cboInFile_3 = new QComboBox(dockWidgetContents);
        cboInFile_3->setObjectName(QString::fromUtf8("cboInFile_3"));
        cboInFile_3->setGeometry(QRect(70, 20, 221, 22));
        // Editable, so a directory can be typed as well as chosen.
        cboInFile_3->setEditable(true);
        tbBrowse_3 = new QToolButton(dockWidgetContents);
        tbBrowse_3->setObjectName(QString::fromUtf8("tbBrowse_3"));
        tbBrowse_3->setGeometry(QRect(300, 20, 31, 20));
        cmdTriCliff = new QCommandLinkButton(dockWidgetContents);
        cmdTriCliff->setObjectName(QString::fromUtf8("cmdTriCliff"));
        // Its own 12-point font, not the dock's; where the family is not installed Qt draws a
        // substitute.
        cmdTriCliff->setGeometry(QRect(340, 0, 151, 41));
        QFont linkFont;
        linkFont.setFamily(QString::fromUtf8("Segoe UI"));
        linkFont.setPointSize(12);
        cmdTriCliff->setFont(linkFont);
        // A 16 px high frame drawn as a sunken horizontal line across the dock.
        line = new QFrame(dockWidgetContents);
        line->setObjectName(QString::fromUtf8("line"));
        line->setGeometry(QRect(10, 40, 481, 16));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        label_11 = new QLabel(dockWidgetContents);
        label_11->setObjectName(QString::fromUtf8("label_11"));
        label_11->setGeometry(QRect(20, 60, 61, 16));
        label_12 = new QLabel(dockWidgetContents);
        label_12->setObjectName(QString::fromUtf8("label_12"));
        label_12->setGeometry(QRect(180, 60, 101, 16));
        label_13 = new QLabel(dockWidgetContents);
        label_13->setObjectName(QString::fromUtf8("label_13"));
        label_13->setGeometry(QRect(340, 60, 101, 16));
        // Three 100 by 100 lists at x 10, 170 and 330, each under its caption at y 60.
        listWidget = new QListWidget(dockWidgetContents);
        listWidget->setObjectName(QString::fromUtf8("listWidget"));
        listWidget->setGeometry(QRect(10, 80, 100, 100));
        listWidget_2 = new QListWidget(dockWidgetContents);
        listWidget_2->setObjectName(QString::fromUtf8("listWidget_2"));
        listWidget_2->setGeometry(QRect(170, 80, 100, 100));
        listWidget_3 = new QListWidget(dockWidgetContents);
        listWidget_3->setObjectName(QString::fromUtf8("listWidget_3"));
        listWidget_3->setGeometry(QRect(330, 80, 100, 100));
        dockWidget_Input->setWidget(dockWidgetContents);

        // Also a floating child of the group, but enabled and allowed in every dock area.
        dW_Display = new QDockWidget(testOpenglGroup);
        dW_Display->setObjectName(QString::fromUtf8("dW_Display"));
        dW_Display->setGeometry(QRect(260, 480, 401, 171));
        dW_Display->setFloating(true);
        dW_Display->setAllowedAreas(Qt::AllDockWidgetAreas);
        dockWidgetContents_3 = new QWidget();
        dockWidgetContents_3->setObjectName(QString::fromUtf8("dockWidgetContents_3"));
        label_9 = new QLabel(dockWidgetContents_3);
        label_9->setObjectName(QString::fromUtf8("label_9"));
        label_9->setGeometry(QRect(10, 10, 91, 16));
        // Each colour row is a label at x 10 or 220 and a 101 by 21 holder at x 100 or 280, in
        // rows at y 10, 40, 70 and 100.
        verticalLayoutWidget_5 = new QWidget(dockWidgetContents_3);
        verticalLayoutWidget_5->setObjectName(QString::fromUtf8("verticalLayoutWidget_5"));
        verticalLayoutWidget_5->setGeometry(QRect(100, 10, 101, 21));
        vlay_BgrndColor = pickerLayout(verticalLayoutWidget_5, "vlay_BgrndColor");
        label_16 = new QLabel(dockWidgetContents_3);
        label_16->setObjectName(QString::fromUtf8("label_16"));
        label_16->setGeometry(QRect(220, 10, 46, 20));
        hSlide_PointSize = new QSlider(dockWidgetContents_3);
        hSlide_PointSize->setObjectName(QString::fromUtf8("hSlide_PointSize"));
        hSlide_PointSize->setGeometry(QRect(290, 10, 101, 20));
        // Point sizes 1 to 40, with a tick every 5 steps below the groove.
        hSlide_PointSize->setMinimum(1);
        hSlide_PointSize->setMaximum(40);
        hSlide_PointSize->setOrientation(Qt::Horizontal);
        hSlide_PointSize->setTickPosition(QSlider::TicksBelow);
        hSlide_PointSize->setTickInterval(5);
        label_18 = new QLabel(dockWidgetContents_3);
        label_18->setObjectName(QString::fromUtf8("label_18"));
        label_18->setGeometry(QRect(10, 70, 91, 16));
        verticalLayoutWidget_6 = new QWidget(dockWidgetContents_3);
        verticalLayoutWidget_6->setObjectName(QString::fromUtf8("verticalLayoutWidget_6"));
        verticalLayoutWidget_6->setGeometry(QRect(100, 70, 101, 21));
        vlay_BelowColor = pickerLayout(verticalLayoutWidget_6, "vlay_BelowColor");
        verticalLayoutWidget_7 = new QWidget(dockWidgetContents_3);
        verticalLayoutWidget_7->setObjectName(QString::fromUtf8("verticalLayoutWidget_7"));
        verticalLayoutWidget_7->setGeometry(QRect(100, 100, 101, 21));
        vlay_AboveColor = pickerLayout(verticalLayoutWidget_7, "vlay_AboveColor");
        label_19 = new QLabel(dockWidgetContents_3);
        label_19->setObjectName(QString::fromUtf8("label_19"));
        label_19->setGeometry(QRect(10, 100, 81, 16));
        label_20 = new QLabel(dockWidgetContents_3);
        label_20->setObjectName(QString::fromUtf8("label_20"));
        label_20->setGeometry(QRect(220, 40, 91, 16));
        label_22 = new QLabel(dockWidgetContents_3);
        label_22->setObjectName(QString::fromUtf8("label_22"));
        label_22->setGeometry(QRect(220, 100, 91, 16));
        verticalLayoutWidget_8 = new QWidget(dockWidgetContents_3);
        verticalLayoutWidget_8->setObjectName(QString::fromUtf8("verticalLayoutWidget_8"));
        verticalLayoutWidget_8->setGeometry(QRect(280, 100, 101, 21));
        vlay_EndColor = pickerLayout(verticalLayoutWidget_8, "vlay_EndColor");
        verticalLayoutWidget_9 = new QWidget(dockWidgetContents_3);
        verticalLayoutWidget_9->setObjectName(QString::fromUtf8("verticalLayoutWidget_9"));
        verticalLayoutWidget_9->setGeometry(QRect(280, 40, 101, 21));
        vlay_StartColor = pickerLayout(verticalLayoutWidget_9, "vlay_StartColor");
        label_21 = new QLabel(dockWidgetContents_3);
        label_21->setObjectName(QString::fromUtf8("label_21"));
        // The widest caption, 141 px; no holder sits at x 100 in its row, so it has room beyond
        // its nominal width.
        label_21->setGeometry(QRect(10, 40, 141, 16));
        label_23 = new QLabel(dockWidgetContents_3);
        label_23->setObjectName(QString::fromUtf8("label_23"));
        label_23->setGeometry(QRect(220, 70, 91, 16));
        verticalLayoutWidget_10 = new QWidget(dockWidgetContents_3);
        verticalLayoutWidget_10->setObjectName(QString::fromUtf8("verticalLayoutWidget_10"));
        verticalLayoutWidget_10->setGeometry(QRect(280, 70, 101, 21));
        vlay_MidColor = pickerLayout(verticalLayoutWidget_10, "vlay_MidColor");
        // Both check boxes share the bottom row at y 130, under the two label columns.
        cb_OutBounds = new QCheckBox(dockWidgetContents_3);
        cb_OutBounds->setObjectName(QString::fromUtf8("cb_OutBounds"));
        cb_OutBounds->setGeometry(QRect(10, 130, 161, 17));
        cb_ShowAxis = new QCheckBox(dockWidgetContents_3);
        cb_ShowAxis->setObjectName(QString::fromUtf8("cb_ShowAxis"));
        cb_ShowAxis->setGeometry(QRect(220, 130, 161, 17));
        dW_Display->setWidget(dockWidgetContents_3);

        // The window takes the group as its central widget; the floating docks stay the group's
        // children.
        corvane->setCentralWidget(testOpenglGroup);

        menuBar = new QMenuBar(corvane);
        menuBar->setObjectName(QString::fromUtf8("menuBar"));
        // Width matches the window's 906 px; once set as the menu bar the window lays it out
        // itself.
        menuBar->setGeometry(QRect(0, 0, 906, 21));
        // The menus get their entries only after all four actions exist, further down.
        menuInfo = new QMenu(menuBar);
        menuInfo->setObjectName(QString::fromUtf8("menuInfo"));
        menuAdvanced = new QMenu(menuBar);
        menuAdvanced->setObjectName(QString::fromUtf8("menuAdvanced"));
        corvane->setMenuBar(menuBar);
        mainToolBar = new QToolBar(corvane);
        mainToolBar->setObjectName(QString::fromUtf8("mainToolBar"));
        corvane->addToolBar(Qt::TopToolBarArea, mainToolBar);
        statusBar = new QStatusBar(corvane);
        statusBar->setObjectName(QString::fromUtf8("statusBar"));
        corvane->setStatusBar(statusBar);

        // Unlike the two floating docks, this one is added to the window's left area; at most 350
        // px wide and at least 723 px tall.
        dockWidget_Input_2 = new QDockWidget(corvane);
        dockWidget_Input_2->setObjectName(QString::fromUtf8("dockWidget_Input_2"));
        dockWidget_Input_2->setMinimumSize(QSize(192, 723));
        dockWidget_Input_2->setMaximumSize(QSize(350, 1080));
        dockWidget_Input_2->setFont(dockFont);
        dockWidget_Input_2->setAllowedAreas(Qt::LeftDockWidgetArea);
        dockWidgetContents_2 = new QWidget();
        dockWidgetContents_2->setObjectName(QString::fromUtf8("dockWidgetContents_2"));
        // The layout installs itself on the contents; its 6 px spacing is what the text fitting
        // assumes between items.
        verticalLayout = new QVBoxLayout(dockWidgetContents_2);
        verticalLayout->setSpacing(6);
        verticalLayout->setContentsMargins(11, 11, 11, 11);
        verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
        cmdLoadBase = commandLink(dockWidgetContents_2, "cmdLoadBase");
        cmdLaunchScannerControls = commandLink(dockWidgetContents_2, "cmdLaunchScannerControls");
        cmdFetchScan = commandLink(dockWidgetContents_2, "cmdFetchScan");
        cmdLoadScan = commandLink(dockWidgetContents_2, "cmdLoadScan");
        line_3 = thickLine(dockWidgetContents_2, "line_3");
        label = new QLabel(dockWidgetContents_2);
        label->setObjectName(QString::fromUtf8("label"));
        label->setAlignment(Qt::AlignCenter);
        verticalLayout->addWidget(label);
        // Translation: X, Y and Z, each ±1e9 at 3 decimals with a step of 1.
        row(dockWidgetContents_2, "horizontalLayout", horizontalLayout, "label_2", label_2, "dblSB_X",
            dblSB_X);
        setupBox(dblSB_X, 3, -1e9, 1e9, 1.0);
        row(dockWidgetContents_2, "horizontalLayout_3", horizontalLayout_3, "label_4", label_4, "dblSB_Y",
            dblSB_Y);
        setupBox(dblSB_Y, 3, -1e9, 1e9, 1.0);
        row(dockWidgetContents_2, "horizontalLayout_2", horizontalLayout_2, "label_3", label_3, "dblSB_Z",
            dblSB_Z);
        setupBox(dblSB_Z, 3, -1e9, 1e9, 1.0);
        label_17 = new QLabel(dockWidgetContents_2);
        label_17->setObjectName(QString::fromUtf8("label_17"));
        label_17->setAlignment(Qt::AlignCenter);
        verticalLayout->addWidget(label_17);
        row(dockWidgetContents_2, "horizontalLayout_4", horizontalLayout_4, "label_6", label_6, "dblSB_roll",
            dblSB_roll);
        // Rotation: roll, pitch and yaw each within ±180 degrees at 4 decimals.
        setupBox(dblSB_roll, 4, -180.0, 180.0, 1.0);
        row(dockWidgetContents_2, "horizontalLayout_5", horizontalLayout_5, "label_8", label_8, "dblSB_pitch",
            dblSB_pitch);
        setupBox(dblSB_pitch, 4, -180.0, 180.0, 1.0);
        row(dockWidgetContents_2, "horizontalLayout_6", horizontalLayout_6, "label_5", label_5, "dblSB_Yaw",
            dblSB_Yaw);
        setupBox(dblSB_Yaw, 4, -180.0, 180.0, 1.0);
        dblSB_Yaw->setValue(0.0);
        cmd_georeference = commandLink(dockWidgetContents_2, "cmd_georeference");
        line_2 = thickLine(dockWidgetContents_2, "line_2");
        row(dockWidgetContents_2, "horizontalLayout_7", horizontalLayout_7, "label_14", label_14,
            "dblSB_minThresh", dblSB_minThresh);
        // The thresholds and cube size range over 0 to 99.99 in steps of 0.1; the defaults 0.01,
        // 1.0 and 1.0 are set after the range, so they are not clamped.
        setupBox(dblSB_minThresh, 4, 0.0, 99.99, 0.1);
        dblSB_minThresh->setValue(0.01);
        row(dockWidgetContents_2, "horizontalLayout_8", horizontalLayout_8, "label_15", label_15,
            "dblSB_maxThresh", dblSB_maxThresh);
        setupBox(dblSB_maxThresh, 4, 0.0, 99.99, 0.1);
        dblSB_maxThresh->setValue(1.0);
        row(dockWidgetContents_2, "horizontalLayout_9", horizontalLayout_9, "label_24", label_24,
            "dblSB_CubeSize", dblSB_CubeSize);
        setupBox(dblSB_CubeSize, 4, 0.0, 99.99, 0.1);
        dblSB_CubeSize->setValue(1.0);
        cmdautocorrectyaw = commandLink(dockWidgetContents_2, "cmdautocorrectyaw");
        cmd_compare = commandLink(dockWidgetContents_2, "cmd_compare");
        dockWidget_Input_2->setWidget(dockWidgetContents_2);
        // Docks the column on the left and makes the window its parent.
        corvane->addDockWidget(Qt::LeftDockWidgetArea, dockWidget_Input_2);

        // Info holds About and LS Coordinate Transform; Advanced holds CalcRMS and Performance
        // Test Run.
        menuBar->addAction(menuInfo->menuAction());
        menuBar->addAction(menuAdvanced->menuAction());
        menuInfo->addAction(actionAbout_2);
        menuInfo->addAction(actionLS_Coordinate_Transform);
        menuAdvanced->addAction(actionCalcRMS);
        menuAdvanced->addAction(actionPerformance_Test_Run);

        // Must come before the fitting below: the texts' size hints are what fitTextsToGeometry
        // measures, and a label with no text yet would always seem to fit.
        retranslateUi(corvane);

        // Binds each on_<objectName>_<signal> slot of the window to the object with that name, so
        // renaming any object above silently leaves its slot unbound.
        QMetaObject::connectSlotsByName(corvane);

        // The geometry above was laid out for one platform's fonts; elsewhere a text may need more room.
        fitDock(dockWidget_Input, dockWidgetContents);
        // Each floating dock is fitted on its own; the docked column is laid out by its layout and
        // needs no fitting.
        fitDock(dW_Display, dockWidgetContents_3);
    }

    // Sets only texts, tooltips, titles and style sheets; it never refits, so a longer translation
    // applied later does not widen the floating docks.
    void retranslateUi(QMainWindow* corvane)
    {
        corvane->setWindowTitle(tr("Corvane  v1.0x"));
        actionCalcRMS->setText(tr("CalcRMS"));
#if QT_CONFIG(tooltip)
        actionCalcRMS->setToolTip(tr("Calculate RMS between datasets"));
#endif
        actionAbout_2->setText(tr("About"));
        actionLS_Coordinate_Transform->setText(tr("LS Coordinate Transform"));
        actionPerformance_Test_Run->setText(tr("Performance Test Run"));
#if QT_CONFIG(tooltip)
        testOpenglGroup->setToolTip(tr(
            "<html><head/><body><p><span style=\" font-size:11pt; font-weight:600;\">Display Window to show "
            "Triangulation after processing</span></p></body></html>"));
#endif
        // Passed through tr like every text; a style sheet also applies to the widget's children,
        // so the docks inside the group get this grey too unless they set their own.
        testOpenglGroup->setStyleSheet(tr("background-color: rgb(180, 180, 180);"));
        testOpenglGroup->setTitle(tr("Model Display"));
        dockWidget_Input->setWindowTitle(tr("Project Interface"));
        label_10->setText(tr("Directory"));
        label_7->setText(tr("Directory to browse"));
        tbBrowse_3->setText(tr("..."));
        // A yellow conical gradient as the background of the Load Directory button.
        cmdTriCliff->setStyleSheet(tr(
            "background-color: qconicalgradient(cx:0, cy:0, angle:135, stop:0 rgba(255, 255, 0, 69), "
            "stop:0.375 "
            "rgba(255, 255, 0, 69), stop:0.423533 rgba(251, 255, 0, 145), stop:0.45 rgba(247, 255, 0, 208), "
            "stop:0.477581 rgba(255, 244, 71, 130), stop:0.518717 rgba(255, 218, 71, 130), stop:0.55 "
            "rgba(255, "
            "255, 0, 255), stop:0.57754 rgba(255, 203, 0, 130), stop:0.625 rgba(255, 255, 0, 69), stop:1 "
            "rgba(255, 255, 0, 69));"));
        cmdTriCliff->setText(tr("Load Directory"));
        label_11->setText(tr("Project Files"));
        label_12->setText(tr("Past Scan Locations"));
        label_13->setText(tr("Past Scan Dates"));
        dW_Display->setWindowTitle(tr("Display Settings"));
        label_9->setText(tr("Background Color"));
        label_16->setText(tr("Point Size"));
#if QT_CONFIG(whatsthis)
        hSlide_PointSize->setWhatsThis(tr("Point Size"));
#endif
        label_18->setText(tr("Below Threshold"));
        label_19->setText(tr("Above Threshold"));
        label_20->setText(tr("Start Color"));
        label_22->setText(tr("End Color"));
        label_21->setText(tr("Change Analysis Coloring"));
        label_23->setText(tr("Mid Color"));
        cb_OutBounds->setText(tr("Display Out of Bounds Points"));
        cb_ShowAxis->setText(tr("Show Axis"));
        menuInfo->setTitle(tr("Info"));
        menuAdvanced->setTitle(tr("Advanced"));
        dockWidget_Input_2->setWindowTitle(tr("User Controls"));
        cmdLoadBase->setText(tr("Load Base Object"));
        cmdLaunchScannerControls->setText(tr("Launch Scanner Controls"));
        cmdFetchScan->setText(tr("Retrieve Scan Data"));
        cmdLoadScan->setText(tr("Load New Scan"));
        label->setText(tr("Translation (GPS)"));
        label_2->setText(tr("X"));
        label_4->setText(tr("Y"));
        label_3->setText(tr("Z"));
        label_17->setText(tr("Rotation (Deg)"));
        label_6->setText(tr("Roll"));
        label_8->setText(tr("Pitch"));
        label_5->setText(tr("Yaw"));
        cmd_georeference->setText(tr("Georeference"));
        label_14->setText(tr("Min Threshold(m)"));
        label_15->setText(tr("Max Threshold(m)"));
        label_24->setText(tr("Cube Size (m)"));
        cmdautocorrectyaw->setText(tr("Auto-Correct Yaw"));
        cmd_compare->setText(tr("Change Analysis"));
    }

private:
    // Every text of the form belongs to the translation context of the main window class.
    static QString tr(const char* text)
    {
        // No disambiguation is given, so equal source texts share one translation.
        return QCoreApplication::translate("corvane", text, nullptr);
    }

    // A floating dock grows with its contents. As their minimum size the contents also keep the dock
    // from hiding any of them under a title bar taller than the one the geometry was made for.
    static void fitDock(QDockWidget* dock, QWidget* contents)
    {
        // The dock grows by exactly what the children's extent grew, e.g. 20 px wider when a text
        // pushed its row 20 px right.
        dock->resize(dock->size() + fitTextsToGeometry(contents));
        // right() and bottom() are inclusive, hence the +1: children ending at x 490 give a
        // minimum width of 491.
        const QRect used = contents->childrenRect();
        contents->setMinimumSize(used.right() + 1, used.bottom() + 1);
    }

    // The empty, margin-free layout that holds one colour picker.
    static QVBoxLayout* pickerLayout(QWidget* holder, const char* name)
    {
        // Created on the holder, so the layout installs itself there; with zero margins the picker
        // fills the holder's whole 101 by 21.
        QVBoxLayout* layout = new QVBoxLayout(holder);
        layout->setSpacing(6);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setObjectName(QString::fromUtf8(name));
        return layout;
    }

    // Not static: it appends to the member verticalLayout, which setupUi must have created before.
    QCommandLinkButton* commandLink(QWidget* parent, const char* name)
    {
        QCommandLinkButton* button = new QCommandLinkButton(parent);
        button->setObjectName(QString::fromUtf8(name));
        verticalLayout->addWidget(button);
        return button;
    }

    // A 2 px sunken separator appended to the column.
    QFrame* thickLine(QWidget* parent, const char* name)
    {
        QFrame* frame = new QFrame(parent);
        frame->setObjectName(QString::fromUtf8(name));
        frame->setLineWidth(2);
        frame->setFrameShape(QFrame::HLine);
        frame->setFrameShadow(QFrame::Sunken);
        verticalLayout->addWidget(frame);
        return frame;
    }

    // A row of the working column: the label on the left, the spin box on the right. The box gets its
    // range by setupBox before the row is visible.
    void row(QWidget* parent, const char* layoutName, QHBoxLayout*& layout, const char* labelName,
        QLabel*& rowLabel, const char* boxName, QDoubleSpinBox*& box)
    {
        // Created without a parent; adding it to the column below gives it one.
        layout = new QHBoxLayout();
        layout->setSpacing(6);
        layout->setObjectName(QString::fromUtf8(layoutName));
        rowLabel = new QLabel(parent);
        rowLabel->setObjectName(QString::fromUtf8(labelName));
        layout->addWidget(rowLabel);
        box = new QDoubleSpinBox(parent);
        box->setObjectName(QString::fromUtf8(boxName));
        layout->addWidget(box);
        verticalLayout->addLayout(layout);
    }

    // Decimals first, so that the range and value are kept at the box's precision.
    static void setupBox(QDoubleSpinBox* box, int decimals, double minimum, double maximum, double step)
    {
        box->setDecimals(decimals);
        box->setMinimum(minimum);
        box->setMaximum(maximum);
        box->setSingleStep(step);
    }
};

namespace Ui {
// Adds nothing to the form; it only gives it the name in the Ui namespace.
class corvane : public Ui_corvane
{
};
} // namespace Ui
