// The instrument's project list, read from its file share (or a local sample folder in debug mode).

#include "MainWindow.h"
#include "ScanController.h"
#include "Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPushButton>

namespace {

// Entries (files or folders) named *.riproject, any case, hidden and system ones left out, sorted
// by name without regard to case. An unset folder lists nothing: an empty path would mean the
// current directory.
QStringList listProjects(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    QDir dir(folder);
    dir.setNameFilters({ QStringLiteral("*.riproject") });
    dir.setFilter(QDir::AllEntries | QDir::NoDotAndDotDot);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    return dir.entryList();
}

} // namespace

void MainWindow::on_action_RetrieveProjectList_triggered()
{
    emit busy(true);

    const QString extension = QStringLiteral(".riproject");
    if (!projectNames.isEmpty()) {
        projectNames.clear();
        combo_ProjectList->clear();
    }

    if (checkb_Debug->isChecked()) {
        projectNames = listProjects(debugSampleFolder());
        projectNames.replaceInStrings(extension, QStringLiteral(" (debug)"), Qt::CaseSensitive);
    } else {
        const QString host = controller->host;
        const QString usb = instrumentSharePath(host, QStringLiteral("usb"));
        if (usb.isEmpty())
            logMessage(tr("The instrument's file share is not set: give its folder as shareRoot in the "
                          "[instrument] section of the settings."));
        projectNames = listProjects(usb);
        projectNames.replaceInStrings(extension, QStringLiteral(" (usb)"), Qt::CaseSensitive);
        const QStringList internal
            = listProjects(instrumentSharePath(host, QStringLiteral("intern/projects")));
        if (!internal.isEmpty())
            projectNames.append(internal);
        projectNames.replaceInStrings(extension, QStringLiteral(" (internal)"), Qt::CaseSensitive);
    }

    if (projectNames.isEmpty()) {
        logMessage(tr("Project list download error: Could not connect to scanner."));
    } else {
        combo_ProjectList->addItems(projectNames);
        combo_ProjectList->setEnabled(true);
        if (pushb_Fetch->isDefault()) {
            pushb_Fetch->setDefault(false);
            pushb_Start->setDefault(true);
            pushb_Start->setFocus(Qt::OtherFocusReason);
        }
        logMessage(tr("Project list download successful!"));
    }

    emit busy(false);
}
