// The refresh: one MDI area with one view, the view's start state, the pickers' connections and the
// release of a closed view.
#include "QtColorPicker.h"
#include "WindowFixture.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

namespace {

// Gives the picker only when the layout holds exactly one item, so a layout that gained a second
// widget or lost its picker yields null and fails the caller's ASSERT_NE; an item that is not a
// QtColorPicker also yields null.
QtColorPicker* pickerIn(QVBoxLayout* layout)
{
    return layout->count() == 1 ? qobject_cast<QtColorPicker*>(layout->itemAt(0)->widget()) : nullptr;
}

// A user's pick in the popup, as the button reports it.
void userPicks(QtColorPicker* picker, const QColor& color)
{
    // Emits the colorSelected signal through the meta-object, so the picker handles it as it would
    // a pick made in its popup; invokeMethod returns false when no member of that name is
    // registered, and that fails the test.
    ASSERT_TRUE(QMetaObject::invokeMethod(picker, "colorSelected", Q_ARG(QColor, color)));
}

void refresh(corvane& window)
{
    // Calls the window's two refresh steps by name, in this order, as the refresh would; a false
    // return means the window has no invokable member with that name.
    ASSERT_TRUE(QMetaObject::invokeMethod(&window, "setupMainGLWidget"));
    ASSERT_TRUE(QMetaObject::invokeMethod(&window, "createSubWindows"));
}

} // namespace

TEST_F(WindowTest, SixPickersSitInTheirLayoutsWithTheirColours)
{
    // Each row pairs a form layout with the colour its picker must show before anything is picked.
    const struct
    {
        QVBoxLayout* layout;
        QColor color;
    } pickers[] = { { ui->vlay_AboveColor, Qt::white }, { ui->vlay_BelowColor, Qt::gray },
        { ui->vlay_StartColor, Qt::blue }, { ui->vlay_MidColor, Qt::green }, { ui->vlay_EndColor, Qt::red },
        { ui->vlay_BgrndColor, Qt::black } };
    for (const auto& row : pickers) {
        // Names the layout in any failure, since every row runs the same checks.
        SCOPED_TRACE(row.layout->objectName().toStdString());
        QtColorPicker* picker = pickerIn(row.layout);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->currentColor(), row.color);
        // Minus one columns and an enabled colour dialog are the settings the standalone picker in
        // the next test is built with.
        EXPECT_EQ(picker->columns(), -1);
        EXPECT_TRUE(picker->colorDialogEnabled());
    }
}

// The picker is built on its own, outside the window, so the spy counts only this picker's
// signals.
TEST(WindowColorPicker, SettingDoesNotEmitAndAUserPickEmitsOnce)
{
    QtColorPicker picker(nullptr, -1, true);
    picker.setStandardColors();
    QSignalSpy spy(&picker, SIGNAL(colorChanged(QColor)));
    // Setting the colour from code must not emit colorChanged; only a pick through colorSelected
    // emits it, exactly once, carrying the picked colour.
    picker.setCurrentColor(Qt::darkCyan);
    EXPECT_EQ(picker.currentColor(), QColor(Qt::darkCyan));
    EXPECT_EQ(spy.count(), 0);
    userPicks(&picker, QColor(Qt::yellow));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<QColor>(), QColor(Qt::yellow));
    EXPECT_EQ(picker.currentColor(), QColor(Qt::yellow));
}

TEST_F(WindowTest, RefreshWithNothingLoadedMakesAnEmptyViewFromTheForm)
{
    // These form values are set before the refresh, so the new view must read them from the form
    // when it is made.
    ui->cb_ShowAxis->setChecked(true);
    ui->dblSB_maxThresh->setValue(2.5);
    ui->hSlide_PointSize->setValue(7);
    userPicks(pickerIn(ui->vlay_BgrndColor), QColor(10, 20, 30));
    refresh(*window);

    GLWidget* view = window->currentView();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->draw_ds1);
    EXPECT_FALSE(view->draw_ds2);
    EXPECT_FALSE(view->sceneBox.isEmpty());
    // With nothing loaded the scene box is not empty but a single point at the origin.
    EXPECT_EQ(view->sceneBox.lowerCorner(), GLC_Point3d(0, 0, 0));
    EXPECT_EQ(view->sceneBox.upperCorner(), GLC_Point3d(0, 0, 0));
    EXPECT_EQ(view->colorScale.size(), 260u);
    EXPECT_TRUE(view->showAxis);
    EXPECT_FALSE(view->dispOutBounds);
    EXPECT_DOUBLE_EQ(view->maxThreshold, 2.5);
    EXPECT_DOUBLE_EQ(view->minThreshold, 0.01);
    EXPECT_EQ(view->pointSize, 1); // the view's own default, whatever the slider shows
    EXPECT_EQ(view->colorBackground, QColor(10, 20, 30));
    EXPECT_EQ(view->viewport.backgroundColor(), QColor(10, 20, 30));
    EXPECT_EQ(view->colorStart, QColor(Qt::blue));
    EXPECT_EQ(view->colorAbove, QColor(Qt::white));
    EXPECT_FALSE(view->analysisDone);

    QMdiSubWindow* sub = window->currentSubWindow();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->widget(), view);
    EXPECT_EQ(sub->windowTitle(), QLatin1String("Data Viewer"));
    // Delete-on-close is what lets closing the sub-window release the view in a later test.
    EXPECT_TRUE(sub->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(sub->cursor().shape(), Qt::CrossCursor);
    EXPECT_NE(qobject_cast<QVBoxLayout*>(ui->testOpenglGroup->layout()), nullptr);
}

TEST_F(WindowTest, RepeatedRefreshesLeaveOneAreaOneViewAndOneConnection)
{
    for (int i = 0; i < 3; ++i)
        refresh(*window);
    // Objects the refreshes queued for deletion are flushed first, so the counts below see only
    // the live area and view.
    flushDeletes();
    EXPECT_EQ(ui->testOpenglGroup->findChildren<QMdiArea*>().size(), 1);
    EXPECT_EQ(ui->testOpenglGroup->layout()->count(), 1);
    EXPECT_EQ(window->findChildren<GLWidget*>().size(), 1);
    ASSERT_EQ(window->currentMdiArea()->subWindowList().size(), 1);

    // Each of the eleven controls reaches the one view.
    GLWidget* view = window->currentView();
    // The colour checks show that the one current view is connected; the switch checks further
    // down show that each connection exists only once.
    userPicks(pickerIn(ui->vlay_AboveColor), QColor(1, 2, 3));
    userPicks(pickerIn(ui->vlay_BelowColor), QColor(4, 5, 6));
    userPicks(pickerIn(ui->vlay_StartColor), QColor(7, 8, 9));
    userPicks(pickerIn(ui->vlay_MidColor), QColor(10, 11, 12));
    userPicks(pickerIn(ui->vlay_EndColor), QColor(13, 14, 15));
    EXPECT_EQ(view->colorAbove, QColor(1, 2, 3));
    EXPECT_EQ(view->colorBelow, QColor(4, 5, 6));
    EXPECT_EQ(view->colorStart, QColor(7, 8, 9));
    EXPECT_EQ(view->colorMid, QColor(10, 11, 12));
    EXPECT_EQ(view->colorEnd, QColor(13, 14, 15));
    userPicks(pickerIn(ui->vlay_BgrndColor), QColor(16, 17, 18));
    EXPECT_EQ(view->viewport.backgroundColor(), QColor(16, 17, 18));
    ui->hSlide_PointSize->setValue(9);
    EXPECT_EQ(view->pointSize, 9);
    // The switches invert once per change: exactly one connection each.
    ui->cb_OutBounds->setChecked(true);
    // A toggling handler connected twice would invert twice per change and end false; true here
    // proves a single connection.
    ui->cb_ShowAxis->setChecked(true);
    EXPECT_TRUE(view->dispOutBounds);
    EXPECT_TRUE(view->showAxis);
    ui->dblSB_minThresh->setValue(0.3);
    ui->dblSB_maxThresh->setValue(3.0);
    EXPECT_DOUBLE_EQ(view->minThreshold, 0.3);
    EXPECT_DOUBLE_EQ(view->maxThreshold, 3.0);

    // A later view takes the picked colours and the switches' states from the form.
    refresh(*window);
    // The view made by this refresh is new, so its values come from the form rather than from the
    // old view.
    GLWidget* next = window->currentView();
    EXPECT_EQ(next->colorAbove, QColor(1, 2, 3));
    EXPECT_EQ(next->colorBackground, QColor(16, 17, 18));
    EXPECT_TRUE(next->dispOutBounds);
    EXPECT_TRUE(next->showAxis);
}

TEST_F(WindowTest, ClosingTheDataViewerReleasesTheViewAndGeoreferenceShowsANewOne)
{
    refresh(*window);
    QPointer<GLWidget> view = window->currentView();
    QPointer<QMdiSubWindow> sub = window->currentSubWindow();
    // Once the deferred deletes are flushed, both guarded pointers must be null: the sub-window
    // was deleted on close and took its view with it.
    ASSERT_TRUE(sub->close());
    flushDeletes();
    EXPECT_TRUE(view.isNull());
    EXPECT_TRUE(sub.isNull());
    EXPECT_EQ(window->currentView(), nullptr);
    // The area outlives its closed sub-window; only the current view is cleared.
    EXPECT_NE(window->currentMdiArea(), nullptr);

    // Without base and scan, Georeference still refreshes.
    press(ui->cmd_georeference);
    ASSERT_NE(window->currentView(), nullptr);
    EXPECT_EQ(window->currentMdiArea()->subWindowList().size(), 1);
    // Georeference needs no base or scan to refresh, so it raises no message box.
    EXPECT_TRUE(messages.empty());
}

TEST_F(WindowTest, AShownViewClearsToTheBackgroundPickersColour)
{
    userPicks(pickerIn(ui->vlay_BgrndColor), QColor(200, 40, 0));
    // The window is shown before the refresh, so the new view gets a window of its own that can be
    // exposed and painted.
    window->show();
    refresh(*window);
    GLWidget* view = window->currentView();
    // The view has a window of its own: once that is exposed, the view has painted.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->windowHandle()));
    const QImage frame = view->grabFrameBuffer();
    ASSERT_FALSE(frame.isNull());
    // Samples a pixel two in from the bottom-right corner; with no clouds loaded, the frame there
    // must be the picked background colour.
    EXPECT_EQ(QColor(frame.pixel(frame.width() - 2, frame.height() - 2)), QColor(200, 40, 0));
}
