// The project list, read from a temporary folder that plays the instrument's file share.

#include "DriverFixture.h"

#include "Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>

namespace {

class HalvekProjectListTest : public DriverTest
{
protected:
    QStringList comboEntries() const
    {
        QStringList entries;
        for (int i = 0; i < window->combo_ProjectList->count(); ++i)
            entries << window->combo_ProjectList->itemText(i);
        return entries;
    }
    void makeProject(const QString& relative) { ASSERT_TRUE(QDir(path("share")).mkpath(relative)); }
};

TEST_F(HalvekProjectListTest, BothSharesWithTheirMarks)
{
    makeProject("usb/a.riproject");
    writeFile("share/usb/B.riproject", "file entries count too");
    writeFile("share/usb/notes.txt", "not a project");
    writeFile("share/usb/.hidden.riproject", "hidden entries are left out");
    makeProject("usb/X.RIPROJECT");
    makeProject("usb/x.riproject.riproject");
    makeProject("intern/projects/c.riproject");
    TestWindow* w = makeWindow();
    QSignalSpy busy(w, &MainWindow::busy);
    mark();

    w->pushb_Fetch->click();
    EXPECT_EQ(comboEntries(),
        QStringList({ "a (usb)", "B (usb)", "X.RIPROJECT", "x (usb) (usb)", "c (internal)" }));
    EXPECT_EQ(w->projectNames, comboEntries());
    EXPECT_EQ(newLogLines(), QStringList { "Project list download successful!" });
    ASSERT_EQ(busy.count(), 2);
    EXPECT_TRUE(busy.at(0).at(0).toBool());
    EXPECT_FALSE(busy.at(1).at(0).toBool());
    // The first entry is the project, as an existing one without its mark.
    EXPECT_EQ(w->config->projectName(), QStringLiteral("a"));
    EXPECT_FALSE(w->config->isNewProject());
    // The default button moves from "Fetch" to "Begin Scan".
    EXPECT_FALSE(w->pushb_Fetch->isDefault());
    EXPECT_TRUE(w->pushb_Start->isDefault());
}

TEST_F(HalvekProjectListTest, OnlyInternalEntries)
{
    makeProject("intern/projects/c.riproject");
    TestWindow* w = makeWindow();
    w->pushb_Fetch->click();
    EXPECT_EQ(comboEntries(), QStringList { "c (internal)" });
}

TEST_F(HalvekProjectListTest, DebugListsTheSampleFolderOnly)
{
    makeProject("usb/a.riproject");
    ASSERT_TRUE(QDir(dir.path()).mkpath("samples/s1.riproject"));
    TestWindow* w = makeWindow();
    w->checkb_Debug->setChecked(true);
    w->pushb_Fetch->click();
    EXPECT_EQ(comboEntries(), QStringList { "s1 (debug)" });
}

TEST_F(HalvekProjectListTest, NothingFoundAndSecondRetrieval)
{
    TestWindow* w = makeWindow();
    mark();
    w->pushb_Fetch->click();
    EXPECT_EQ(newLogLines(), QStringList { "Project list download error: Could not connect to scanner." });
    EXPECT_TRUE(w->pushb_Fetch->isDefault());
    // Debug with an empty sample folder fails the same way.
    w->checkb_Debug->setChecked(true);
    mark();
    w->pushb_Fetch->click();
    EXPECT_EQ(newLogLines(), QStringList { "Project list download error: Could not connect to scanner." });
    w->checkb_Debug->setChecked(false);

    // A typed entry stays while no retrieval found anything.
    w->combo_ProjectList->addItem("Typed");
    makeProject("usb/a.riproject");
    w->pushb_Fetch->click();
    EXPECT_EQ(comboEntries(), QStringList({ "Typed", "a (usb)" }));

    // The next retrieval replaces the list, typed entries included.
    makeProject("usb/b.riproject");
    w->pushb_Fetch->click();
    EXPECT_EQ(comboEntries(), QStringList({ "a (usb)", "b (usb)" }));
}

TEST_F(HalvekProjectListTest, UnsetShareListsNothing)
{
    // Without a share root the driver must not list some local folder in its place.
    setShareRoot(QString());
    writeFile("work/local.riproject", "in the current directory");
    TestWindow* w = makeWindow();
    mark();
    w->pushb_Fetch->click();
    EXPECT_EQ(w->combo_ProjectList->count(), 0);
    EXPECT_EQ(
        newLogLines().last(), QStringLiteral("Project list download error: Could not connect to scanner."));
}

} // namespace
