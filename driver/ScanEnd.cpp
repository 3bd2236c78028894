// The end of a scan session and the busy query.
#include "ScanController.h"

#include "VZConfig.h"

bool ScanController::isBusy(bool wait)
{
    const std::string argument = wait ? "1" : "0";
    try {
        if (intValue(executeRead("MEAS_BUSY", argument)) != 0)
            return true;
        return intValue(executeRead("CAM_BUSY", argument)) != 0;
    } catch (const std::exception& e) {
        logException(e);
    } catch (...) {
        logUnknownException();
    }
    // An instrument that cannot answer is treated as still working.
    return true;
}

void ScanController::scanFinalize(bool success)
{
    bool startCamera = false;
    try {
        if (!success) {
            executeRead("MEAS_STOP", "");
            executeRead("SCN_PARK", "");
        }
        isBusy(true);
        session.set_property("CAM_AUTOSTART", "\"AUTO\"");
        startCamera = success && sessionConfig && sessionConfig->imageMode() != 0;
    } catch (const std::exception& e) {
        logException(e);
    } catch (...) {
        logUnknownException();
    }
    // After a failure here a completed scan still ends as completed, without images.
    if (startCamera)
        camStart();
    else
        sessionExit(success);
}

void ScanController::sessionExit(bool success)
{
    delete sessionConfig;
    sessionConfig = nullptr;
    session.close_log();
    // The session must end idle even when the socket cannot be closed cleanly; the failure is
    // reported here once instead of escaping into the slot that ended the session.
    try {
        session.close();
    } catch (const std::exception& e) {
        logException(e);
    } catch (...) {
        logUnknownException();
    }
    connected = false;
    emit sessionFinished(success);
}
