// Image capture after a scan, and the inclination measurement.
#include "ScanController.h"

#include "MainWindow.h"
#include "VZConfig.h"

#include <QCoreApplication>
#include <QStatusBar>

#include <cmath>
#include <stdexcept>

namespace {

// Exposures of one HDR position, as list positions relative to the automatic exposure.
constexpr int longerExposureOffset = 7;
constexpr int shorterExposureOffset = -6;

int boundedIndex(int index, int last)
{
    if (index > last)
        return last;
    if (index < 0)
        return 0;
    return index;
}

} // namespace

std::array<int, 3> ScanController::exposureBracket(const QList<float>& times, float automatic)
{
    // Exact match first, as the instrument reports one of its own times; anything else is taken
    // as its nearest entry so that no index outside the list is ever used.
    int index = times.indexOf(automatic);
    if (index < 0) {
        index = 0;
        for (int i = 1; i < times.size(); ++i)
            if (std::fabs(times[i] - automatic) < std::fabs(times[index] - automatic))
                index = i;
    }
    const int last = times.size() - 1;
    return { index, boundedIndex(index + longerExposureOffset, last),
        boundedIndex(index + shorterExposureOffset, last) };
}

void ScanController::camStart()
{
    int photos = 0;
    bool normalImages = false;
    try {
        photos = intValue(executeRead("CAM_IMG_CALCNUM", ""));
        const float overlap = 0.2f;
        session.set_property("CAM_OVERLAP", toBytes(number(overlap)));
        logMessage(QStringLiteral("Camera overlap set to ") + number(overlap * 100.0f) + QStringLiteral("%"));
        logMessage(QStringLiteral("Capturing images..."));

        const int mode = sessionConfig ? sessionConfig->imageMode() : 0;
        if (mode == 1) {
            session.set_property("CAM_EXPOSURE_MODE", "\"AUTOMATIC\"");
            executeRead("CAM_START", "1");
            normalImages = true;
        } else if (mode == 2) {
            float step = 0.0f;
            if (photos > 0)
                step = (actualHStop - actualHStart) / float(photos);
            session.set_property("CAM_EXPOSURE_MODE", "\"AUTOMATIC\"");
            std::string exposureText;
            session.get_property("CAM_EXPOSURE_TIME", exposureText);
            const float exposure = floatValue(fromBytes(exposureText));

            const std::array<int, 3> bracket = exposureBracket(exposureTimes, exposure);

            // Keep the aperture that automatic mode chose while the exposure is set by hand.
            std::string aperture;
            session.get_property("CAM_LENS_APERTURE", aperture);
            session.set_property("CAM_EXPOSURE_MODE", "\"MANUAL\"");
            session.set_property("CAM_LENS_APERTURE", aperture);

            for (int i = 0; i < photos; ++i) {
                const float angle = float((0.5 + i) * double(step));
                executeRead("SCN_ALIGN_PHI", toBytes(number(angle) + QStringLiteral(", 0")));
                for (const int index : bracket) {
                    // The series blocks for long; keep the window painted and responsive.
                    QCoreApplication::processEvents(QEventLoop::AllEvents);
                    logMessage(QStringLiteral("Taking image "));
                    session.set_property("CAM_EXPOSURE_TIME", toBytes(number(exposureTimes[index])));
                    executeRead("CAM_CAPTURE", "1");
                }
            }
            session.set_property("CAM_EXPOSURE_MODE", "\"AUTOMATIC\"");
            executeRead("SCN_PARK", "");
        }
    } catch (const std::exception& e) {
        logException(e);
        sessionExit(false);
        return;
    } catch (...) {
        logUnknownException();
        sessionExit(false);
        return;
    }

    if (normalImages)
        emit cameraStarted(photos); // the window's camera poll ends the capture
    else
        camFinalize(true);
}

void ScanController::camFinalize(bool success)
{
    try {
        if (!success) {
            executeRead("CAM_STOP", "");
            executeRead("SCN_PARK", "");
        }
        if (mainWindow)
            mainWindow->statusBar()->showMessage(QStringLiteral("Image capture completed."));
    } catch (const std::exception& e) {
        logException(e);
    } catch (...) {
        logUnknownException();
    }
    sessionExit(success);
}

int ScanController::imageCounter()
{
    try {
        std::string counter;
        session.get_property("CAM_IMG_COUNTER", counter);
        return intValue(counter);
    } catch (const std::exception& e) {
        logException(e);
    } catch (...) {
        logUnknownException();
    }
    return -1;
}

bool ScanController::inclMeas()
{
    // A running scan session holds the connection; otherwise this measurement opens its own.
    const bool wasConnected = connected;
    bool measured = false;
    try {
        if (!wasConnected) {
            if (host.trimmed().isEmpty())
                throw std::runtime_error(tr("No instrument host is set. Enter the instrument's host name in "
                                            "the driver's settings.")
                                             .toStdString());
            logMessage(QStringLiteral("Attempting connection to ") + host + QStringLiteral("..."));
            session.open(toBytes(host));
            logMessage(QStringLiteral("Connection to ") + host + QStringLiteral(" successful!"));
        }
        logMessage(QStringLiteral("Measuring inclination data..."));
        readInclination(executeRead("INCL_ACQUIRE", "\"AVERAGE_WITH_CONTINUOUS_ROTATION\""));
        logMessage(QStringLiteral("Roll,Pitch = %1%3,%2%3").arg(number(roll), number(pitch), QChar(0x00B0)));
        measured = true;
    } catch (const std::exception& e) {
        logException(e);
    } catch (...) {
        logUnknownException();
    }
    if (!wasConnected) {
        // Also closes a socket that a failed attempt left open. A failure to close is reported
        // rather than left to escape from a button's slot.
        try {
            session.close();
        } catch (const std::exception& e) {
            logException(e);
        } catch (...) {
            logUnknownException();
        }
    }
    return measured;
}
