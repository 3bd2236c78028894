// The project browser: what its three lists show for a chosen directory.
#include "WindowFixture.h"

namespace {

QStringList itemsOf(QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

void touch(const QString& path)
{
    writeBytes(path, "x");
}

} // namespace

class WindowBrowserTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        QDir root(path("root"));
        for (const char* folder : { "root/beta", "root/Alpha/loc1", "root/Alpha/Loc0", "root/.hidden",
                 "root/Alpha/loc1/sub", "other/Alpha/elsewhere" })
            ASSERT_TRUE(QDir(dir.path()).mkpath(QLatin1String(folder)));
        for (const char* file : { "root/file.txt", "root/Alpha/loc1/b.txt", "root/Alpha/loc1/A.bov",
                 "root/Alpha/loc1/c.riproject", "root/Alpha/loc1/.secret" })
            touch(path(QLatin1String(file)));
    }

    void choose(const QString& directory)
    {
        directoryAnswer = directory;
        // The dock is disabled, so no real click gets through; the signal does what one would.
        emit ui->tbBrowse_3->clicked();
    }

    // A click on a row, as the list reports it: the row becomes selected, then the signal.
    void clickProject(int row)
    {
        ui->listWidget->setCurrentRow(row);
        emit ui->listWidget->itemClicked(ui->listWidget->item(row));
    }

    void clickLocation(int row)
    {
        ui->listWidget_2->setCurrentRow(row);
        emit ui->listWidget_2->clicked(ui->listWidget_2->model()->index(row, 0));
    }
};

TEST_F(WindowBrowserTest, ListsFoldersThenLocationsThenEveryFile)
{
    choose(path("root"));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].caption, QLatin1String("Open Directory"));
    EXPECT_EQ(dialogs[0].start, QDir::currentPath());
    EXPECT_EQ(ui->cboInFile_3->currentText(), path("root"));
    EXPECT_EQ(itemsOf(ui->listWidget), (QStringList { "Alpha", "beta" }));

    clickProject(0);
    EXPECT_EQ(itemsOf(ui->listWidget_2), (QStringList { "Loc0", "loc1" }));
    clickLocation(1);
    EXPECT_EQ(itemsOf(ui->listWidget_3), (QStringList { "A.bov", "b.txt", "c.riproject" }));

    // Another project clears the lower lists; an empty location lists nothing.
    clickProject(1);
    EXPECT_TRUE(itemsOf(ui->listWidget_2).isEmpty());
    EXPECT_TRUE(itemsOf(ui->listWidget_3).isEmpty());
    clickProject(0);
    clickLocation(0);
    EXPECT_TRUE(itemsOf(ui->listWidget_3).isEmpty());
}

TEST_F(WindowBrowserTest, CancelTypedTextAndRepeatedChoices)
{
    choose(path("root"));
    clickProject(0);

    // Cancelled: the lists are emptied, the combo box keeps what it had.
    choose(QString());
    EXPECT_TRUE(itemsOf(ui->listWidget).isEmpty());
    EXPECT_TRUE(itemsOf(ui->listWidget_2).isEmpty());
    EXPECT_EQ(ui->cboInFile_3->count(), 1);

    // A typed root is used for the paths, while the projects still come from the chosen one.
    choose(path("root"));
    EXPECT_EQ(ui->cboInFile_3->count(), 2);
    ui->cboInFile_3->setEditText(path("other"));
    clickProject(0);
    EXPECT_EQ(itemsOf(ui->listWidget), (QStringList { "Alpha", "beta" }));
    EXPECT_EQ(itemsOf(ui->listWidget_2), (QStringList { "elsewhere" }));

    // A root that does not exist lists nothing.
    ui->cboInFile_3->setEditText(path("gone"));
    clickProject(0);
    EXPECT_TRUE(itemsOf(ui->listWidget_2).isEmpty());
}

TEST_F(WindowBrowserTest, NothingSelectedListsNothing)
{
    choose(path("root"));
    emit ui->listWidget->itemClicked(nullptr);
    EXPECT_TRUE(itemsOf(ui->listWidget_2).isEmpty());
    emit ui->listWidget_2->clicked(QModelIndex());
    EXPECT_TRUE(itemsOf(ui->listWidget_3).isEmpty());
}
