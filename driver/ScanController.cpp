/*
 * Starts a scan session on the instrument. scanStart copies the form's configuration into an owned
 * snapshot, opens the communication log and the connection, checks the instrument's identity and
 * busy state, then sends the camera, atmosphere, storage, program, scan window and project
 * settings before it starts the measurement. Every step writes a line to the main window's log.
 * Any exception is logged and ends the session through sessionExit(false), which drops the
 * snapshot and closes the connection. The static helpers convert between QString and the 8-bit
 * text the instrument uses, and read numbers out of reply text, taking anything unparsable as 0.
 */
#include "ScanController.h"

#include "MainWindow.h"
#include "Settings.h"
#include "VZConfig.h"

#include <QFile>
#include <QMessageBox>
#include <QRegExp>
#include <QStringList>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// The reply lines that the scan pattern's reply must carry (numbers 0 to 18).
constexpr std::size_t patternReplyLines = 19;

} // namespace

// The default hook shows a modal warning with Yes and No buttons, with Yes preselected. scanStart
// goes on only on an explicit Yes.
std::function<QMessageBox::StandardButton(QWidget*, const QString&, const QString&)>
    ScanController::askNoCamera = [](QWidget* parent, const QString& title, const QString& text) {
        return QMessageBox::warning(
            parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    };

QString ScanController::patternValueText(const std::string& line)
{
    static const std::string separator = " = ";
    // For a line such as "a = 30 = deg" the value starts after the first separator and stops
    // before the second, giving "30". For "a = 5" there is no second separator.
    const std::size_t begin = line.find(separator);
    if (begin == std::string::npos)
        return QString();
    const std::size_t valueBegin = begin + separator.size();
    const std::size_t end = line.find(separator, valueBegin);
    // An npos length makes substr take everything up to the end of the line.
    const std::size_t length = end == std::string::npos ? std::string::npos : end - valueBegin;
    return fromBytes(line.substr(valueBegin, length));
}

int ScanController::durationSeconds(const QString& valueText)
{
    // floatValue already gives 0 for text that is not a number. The finiteness check catches
    // infinite or NaN parses, which have no integer value.
    const float seconds = floatValue(valueText);
    if (!std::isfinite(seconds))
        return 0;
    // The limit is the integer INT_MAX / 4 (536870911) as a double. Both bounds apply after
    // rounding, so 12.2 seconds gives 13, and a huge value gives the limit.
    const double limit = std::numeric_limits<int>::max() / 4;
    const double rounded = std::ceil(double(seconds));
    if (rounded > limit)
        return int(limit);
    if (rounded < -limit)
        return int(-limit);
    return int(rounded);
}

ScanController::ScanController(MainWindow* mainWindow)
    : QObject(nullptr)
    , mainWindow(mainWindow)
{
    // The list has 53 entries in ascending order. exposureBracket picks indices from it.
    exposureTimes << 0.0001f << 0.0002f << 0.0003f << 0.0004f << 0.0005f << 0.0006f << 0.0008f << 0.001f
                  << 0.0012f << 0.0015f << 0.002f << 0.0025f << 0.0031f << 0.004f << 0.005f << 0.0062f
                  << 0.008f << 0.01f << 0.0125f << 0.0166f << 0.02f << 0.025f << 0.0333f << 0.04f << 0.05f
                  << 0.0666f << 0.0769f << 0.1f << 0.125f << 0.1666f << 0.2f << 0.25f << 0.3333f << 0.4f
                  << 0.5f << 0.625f << 0.7692f << 1.0f << 1.3f << 1.6f << 2.0f << 2.5f << 3.0f << 4.0f << 5.0f
                  << 6.0f << 8.0f << 10.0f << 13.0f << 15.0f << 20.0f << 25.0f << 30.0f;
    connected = false;
}

ScanController::~ScanController()
{
    // When the controller is idle the pointer is null, and deleting null does nothing.
    delete sessionConfig;
    // A destructor must not throw; the session's own destruction closes the socket regardless.
    try {
        session.close();
    } catch (...) {
    }
}

void ScanController::logMessage(const QString& text)
{
    // Log lines are dropped when no main window is attached.
    if (mainWindow)
        mainWindow->logMessage(text);
}

void ScanController::logException(const std::exception& e)
{
    // Error texts come from the instrument as 8-bit text, or are plain ASCII of our own.
    logMessage(QStringLiteral("An error has occurred: ") + QString::fromLatin1(e.what()));
}

void ScanController::logUnknownException()
{
    logMessage(QStringLiteral("An unknown error has occurred: unknown exception."));
}

std::string ScanController::executeRead(
    const std::string& name, const std::string& arguments, std::vector<std::string>* lines)
{
    std::string result;
    std::string prompt;
    std::vector<std::string> replyLines;
    // The caller's vector receives the intermediate reply lines when one is given. Otherwise a
    // local vector takes them, so the reply is still read in full and then discarded. The prompt
    // is always discarded.
    session.execute(name, arguments, &result, &prompt, lines ? lines : &replyLines);
    return result;
}

int ScanController::intValue(const std::string& text)
{
    // fromLatin1 on c_str stops at the first NUL byte. toInt returns 0 when the text is not a
    // base-10 integer.
    return QString::fromLatin1(text.c_str()).toInt(nullptr, 10);
}

float ScanController::floatValue(const QString& text)
{
    bool ok = false;
    const float value = text.toFloat(&ok);
    // An empty string, for example a missing split section, also gives 0.
    return ok ? value : 0.0f;
}

QString ScanController::number(float value)
{
    // Example: 0.09875f prints as "0.09875" and 360.0f prints as "360".
    return QString::number(double(value), 'g', 6);
}

std::string ScanController::toBytes(const QString& text)
{
    // Characters above U+00FF have no Latin-1 byte and come out as '?'. projectNameProblem rejects
    // them in project names.
    return text.toLatin1().toStdString();
}

QString ScanController::fromBytes(const std::string& bytes)
{
    // Passing the size explicitly keeps every byte of the reply, including any embedded NUL.
    return QString::fromLatin1(bytes.data(), int(bytes.size()));
}

QString ScanController::projectNameProblem(const QString& name)
{
    // The name travels inside double quotes on a request line ended by a carriage return; any of
    // these characters would end the argument or the line early and make the instrument run
    // something else.
    for (const QChar c : name) {
        // The checks run in order per character, so the first offending character decides which
        // message is returned.
        if (c == QLatin1Char('"'))
            return tr("The project name contains a double quote, which the instrument cannot take in a "
                      "project name.");
        // Other_Control covers carriage return, line feed, tab and the other C0 and C1 control
        // codes.
        if (c.category() == QChar::Other_Control)
            return tr("The project name contains a line break or another control character, which the "
                      "instrument cannot take in a project name.");
        // toLatin1 would turn such a character into '?', so the instrument would receive a
        // different name.
        if (c.unicode() > 0xFF)
            return tr("The project name contains a character that cannot be sent to the instrument.");
    }
    return QString();
}

void ScanController::readInclination(const std::string& result)
{
    // For example, "1.25,-0.5" gives roll 1.25 and pitch -0.5. For "1.25", value(1) returns an
    // empty string, so pitch becomes 0.
    const QStringList sections = fromBytes(result).split(QLatin1Char(','));
    roll = floatValue(sections.value(0));
    pitch = floatValue(sections.value(1));
}

void ScanController::scanStart()
{
    // 1. The session works on a snapshot: later edits in the form do not reach it.
    delete sessionConfig;
    sessionConfig = new VZConfig();
    // copyTo clamps every angle into its range. The form's own configuration stays editable and is
    // not touched.
    mainWindow->config->copyTo(sessionConfig);
    // 2. Separator of the project-load result.
    const QRegExp projectSeparator(QStringLiteral("(\"|/)"));
    // 3.
    roll = 50000.0f;
    pitch = 50000.0f;
    // 4. A fresh communication log per scan session.
    session.open_log(QFile::encodeName(communicationLogPath()).toStdString());

    try {
        // An empty or whitespace-only host fails here before any traffic. The catch below logs the
        // message and ends the session.
        if (host.trimmed().isEmpty())
            throw std::runtime_error(tr("No instrument host is set. Enter the instrument's host name in "
                                        "the driver's settings and begin the scan again.")
                                         .toStdString());
        // The name is checked before connecting, so a rejected name costs no connection.
        const QString nameProblem = projectNameProblem(sessionConfig->projectName());
        if (!nameProblem.isEmpty())
            throw std::runtime_error(nameProblem.toStdString());

        // 5., 6. Connection.
        logMessage(QStringLiteral("Attempting connection to ") + host + QStringLiteral("..."));
        session.open(toBytes(host));
        logMessage(QStringLiteral("Connection to ") + host + QStringLiteral(" successful!"));
        // Set only after open returns. A failed connection leaves it false.
        connected = true;

        // 7. Identification; position 0 is normally the value's opening quote.
        std::string ident;
        session.get_property("INST_IDENT", ident);
        logMessage(QStringLiteral("Instrument is a ") + fromBytes(ident));
        // The size check rejects replies too short to hold the model text at positions 1 to 6. Any
        // other model ends the session.
        if (ident.size() < 7 || ident.compare(1, 6, "VZ-400") != 0)
            throw std::runtime_error("VZ-400 instrument required.");

        // 8.
        logMessage(QStringLiteral("Ensuring the instrument isn't already busy..."));
        // The return value is ignored. isBusy logs its own failures instead of throwing, so this
        // step never aborts the scan.
        isBusy(true);

        // 9. Camera check.
        if (sessionConfig->imageMode() != 0) {
            std::string detected;
            session.get_property("CAM_DETECT", detected);
            if (intValue(detected) == 0) {
                // The window is marked not busy while the modal question is open. It is marked
                // busy again only after a Yes.
                emit mainWindow->busy(false);
                const QMessageBox::StandardButton answer = askNoCamera(mainWindow, mainWindow->windowTitle(),
                    tr("No camera was detected.\nProceed with scan anyway?"));
                // Any answer other than Yes throws, which ends the session as failed.
                if (answer != QMessageBox::Yes)
                    throw std::runtime_error("No camera was detected. User aborted the operation.");
                logMessage(
                    QStringLiteral("No camera was detected. Scan will proceed without capturing images."));
                // Only the snapshot changes. Because the mode is now 0, scanFinalize ends the
                // session instead of starting the camera, and the form keeps its own mode.
                sessionConfig->setImageMode(0);
                emit mainWindow->busy(true);
            }
        }

        // 10. The camera must not start by itself after this scan; the scan end restores it.
        session.set_property("CAM_AUTOSTART", "\"OFF\"");

        // 11. Atmosphere.
        const QString temperature = QString::number(sessionConfig->temperature());
        // Values are sent as plain decimal integers, for example "12" for the default temperature.
        session.set_property("ATMOS_TEMP", toBytes(temperature));
        logMessage(QStringLiteral("Atmospheric temperature set to ") + temperature + QChar(0x00B0)
            + QStringLiteral("C"));
        const QString pressure = QString::number(sessionConfig->pressure());
        session.set_property("ATMOS_PRESSURE_SL", toBytes(pressure));
        logMessage(QStringLiteral("Atmospheric pressure set to ") + pressure + QStringLiteral("mbar"));
        const QString humidity = QString::number(sessionConfig->humidity());
        session.set_property("ATMOS_REL_HUMID", toBytes(humidity));
        logMessage(QStringLiteral("Relative humidity set to ") + humidity + QStringLiteral("%"));

        // 12. Storage medium and measurement program.
        const QByteArray media = sessionConfig->storageMediaString();
        // The storage and program strings already carry their double quotes. For an out-of-range
        // selection, the error text is sent as the value.
        session.set_property("STOR_MEDIA", media.toStdString());
        logMessage(QStringLiteral("Storage media set to ") + QString::fromLatin1(media));
        const QByteArray program = sessionConfig->measurementProgramString();
        // executeRead is used instead of a property set, so the command's reply is consumed before
        // the next request.
        executeRead("MEAS_SET_PROG", program.toStdString());
        logMessage(QStringLiteral("Measurement Program is now ") + QString::fromLatin1(program));

        // 13. Scan window.
        const QString fov = QStringLiteral("%1, %2, %3, %4, %5, %6")
                                .arg(number(sessionConfig->vStart()), number(sessionConfig->vStop()),
                                    number(sessionConfig->vIncr()), number(sessionConfig->hStart()),
                                    number(sessionConfig->hStop()), number(sessionConfig->hIncr()));
        std::vector<std::string> lines;
        executeRead("SCN_SET_RECT_FOV", toBytes(fov), &lines);

        // 14. What the instrument made of it.
        if (lines.size() < patternReplyLines)
            throw std::runtime_error(tr("The instrument's reply to the scan pattern has %1 lines; %2 are "
                                        "needed.")
                                         .arg(lines.size())
                                         .arg(patternReplyLines)
                                         .toStdString());
        logMessage(QStringLiteral("Scan Pattern set to the following:"));
        logMessage(
            QStringLiteral("...Vertical:\tFrom %1 to %2, by %3.")
                .arg(patternValueText(lines[2]), patternValueText(lines[3]), patternValueText(lines[4])));
        // Only the horizontal range is kept as numbers. The vertical values and the horizontal
        // step are only logged.
        actualHStart = floatValue(patternValueText(lines[5]));
        actualHStop = floatValue(patternValueText(lines[6]));
        logMessage(QStringLiteral("...Horizontal:\tFrom %1 to %2, by %3.")
                       .arg(number(actualHStart), number(actualHStop), patternValueText(lines[7])));
        // Example: a reported "12.2" becomes 13, and text that is not a number becomes 0.
        estimatedSeconds = durationSeconds(patternValueText(lines[18]));
        logMessage(QStringLiteral("Scan will take approximately %1 seconds.").arg(estimatedSeconds));

        // 15. Project.
        if (sessionConfig->isNewProject()) {
            const std::string created
                = executeRead("STOR_PROJECT_CREATE", sessionConfig->quotedProjectName().toStdString());
            logMessage(QStringLiteral("...STOR_PROJECT_CREATE returned: ") + fromBytes(created));
            sessionConfig->setIsNewProject(false);
            // The project exists now: a later scan into the same, untouched project loads it
            // instead of asking the instrument to create it a second time.
            VZConfig* form = mainWindow->config;
            // The form is updated only while it still says new and names the same project. A
            // renamed project stays marked new.
            if (form->isNewProject() && form->projectName() == sessionConfig->projectName())
                form->setIsNewProject(false);
        } else {
            const std::string loaded
                = executeRead("STOR_PROJECT_LOAD", sessionConfig->quotedProjectName().toStdString());
            // Splitting at every double quote and slash makes section 1 the part between the first
            // two of them. A result such as "\"USB/p\"" gives "USB". With fewer sections the drive
            // text is empty.
            const QString drive = fromBytes(loaded).split(projectSeparator).value(1);
            logMessage(
                QStringLiteral("Loaded project %1 from %2 drive.").arg(sessionConfig->projectName(), drive));
        }

        // 16. Scan position.
        const QString position = fromBytes(executeRead("STOR_SCANPOS_CREATE", "\"\"")).right(12).left(10);
        logMessage(QStringLiteral("Scan position ") + position + QStringLiteral(" created."));

        // 17. Inclination for the scan information file.
        if (sessionConfig->isRealTime()) {
            logMessage(QStringLiteral("Measuring inclination data..."));
            readInclination(executeRead("INCL_ACQUIRE", "\"AVERAGE_WITH_CONTINUOUS_ROTATION\""));
            logMessage(QStringLiteral("Roll,Pitch = %1,%2").arg(number(roll), number(pitch)));
        }

        // 18. Start.
        logMessage(QStringLiteral("Scanning in progress..."));
        // Every double quote is removed, not only the outer pair.
        remoteMonitorName = fromBytes(executeRead("MEAS_START", "")).remove(QLatin1Char('"'));
        // The last 13 characters, or the whole name when it is shorter.
        localMonitorName = remoteMonitorName.right(13);
    } catch (const std::exception& e) {
        logException(e);
        // sessionExit drops the snapshot, closes the log and the connection, and emits
        // sessionFinished(false). The return then skips scanningStarted.
        sessionExit(false);
        return;
    } catch (...) {
        // Exceptions that do not derive from std::exception end the session the same way, with a
        // generic log line.
        logUnknownException();
        sessionExit(false);
        return;
    }

    // 19. The window's progress poll takes over.
    emit scanningStarted();
}
