#include "ScanController.h"

#include "VZConfig.h"

ScanController::ScanController(MainWindow* mainWindow)
    : QObject(nullptr)
    , mainWindow(mainWindow)
{
}

ScanController::~ScanController() = default;

bool ScanController::isBusy(bool)
{
    return true;
}

int ScanController::imageCounter()
{
    return -1;
}

void ScanController::camStart() { }
void ScanController::camFinalize(bool) { }
bool ScanController::inclMeas()
{
    return false;
}
void ScanController::scanStart() { }
void ScanController::sessionExit(bool success)
{
    emit sessionFinished(success);
}
void ScanController::scanFinalize(bool) { }
void ScanController::logMessage(const QString&) { }
void ScanController::logException(const std::exception&) { }
void ScanController::logUnknownException() { }
