// The driver's command line: options of the form letter=value, applied left to right.

#include "CommandLine.h"

#include "MainWindow.h"

#include <QCoreApplication>
#include <cmath>
#include <limits>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

// The text between the first and the second equals sign; empty without an equals sign.
QString optionValue(const QString& argument)
{
    return argument.section(QLatin1Char('='), 1, 1);
}

bool toDecimalInt(const QString& text, int* value)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    *value = ok ? v : 0;
    return ok;
}

// A decimal number as an angle; "nan" and "inf" are refused like any other non-number.
bool toAngle(const QString& text, float* value)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > double(std::numeric_limits<float>::max()))
        return false;
    *value = float(v);
    return true;
}

// a=T,P,H: each field that converts is applied; false when any field fails.
bool applyAtmosphere(QString argument, VZConfig* config)
{
    argument.remove(QStringLiteral("a="), Qt::CaseInsensitive);
    const QStringList sections = argument.split(QLatin1Char(','));
    int values[3] = { 0, 0, 0 };
    bool converted[3] = { false, false, false };
    for (int i = 0; i < 3 && i < sections.size(); ++i)
        converted[i] = toDecimalInt(sections.at(i), &values[i]);
    if (converted[0])
        config->setTemperature(values[0]);
    if (converted[1])
        config->setPressure(values[1]);
    if (converted[2])
        config->setHumidity(values[2]);
    const bool allConverted = converted[0] && converted[1] && converted[2];
    return allConverted;
}

// p=...: six numbers, or the name or an alias of a loaded preset. False when the value does not
// convert or names no preset.
bool applyPattern(QString argument, MainWindow* window)
{
    argument.remove(QStringLiteral("p="), Qt::CaseInsensitive);
    if (argument.contains(QLatin1Char(','))) {
        const QStringList sections = argument.split(QLatin1Char(','));
        // A field that does not convert keeps the angle the configuration has now.
        const VZConfig* config = window->config;
        vzpat pattern;
        float* fields[6] = { &pattern.vStart, &pattern.vStop, &pattern.vIncr, &pattern.hStart, &pattern.hStop,
            &pattern.hIncr };
        const float current[6] = { config->vStart(), config->vStop(), config->vIncr(), config->hStart(),
            config->hStop(), config->hIncr() };
        bool allConverted = true;
        for (int i = 0; i < 6; ++i) {
            if (i < sections.size() && toAngle(sections.at(i), fields[i]))
                continue;
            *fields[i] = current[i];
            allConverted = false;
        }
        window->setImportPattern(pattern);
        return allConverted;
    }

    if (window->presetNames.isEmpty())
        return true; // no presets loaded: the word is ignored without a message
    for (const vzpat& preset : window->presets) {
        bool match = preset.name == argument;
        for (int i = 0; !match && i < preset.aliases.size(); ++i)
            match = preset.aliases.at(i).compare(argument, Qt::CaseInsensitive) == 0;
        if (match) {
            window->setImportPattern(preset);
            return true;
        }
    }
    return false;
}

} // namespace

int parseArguments(QStringList arguments, MainWindow* window)
{
    VZConfig* config = window->config;
    int mode = 0;
    // Arguments are numbered in messages from 1, the first one after the program path.
    for (int k = 1; k < arguments.size(); ++k) {
        const QString argument = arguments.at(k);
        if (argument.isEmpty())
            continue;
        bool failed = false;
        int number = 0;
        switch (argument.at(0).toLower().unicode()) {
        case 'a':
            failed = !applyAtmosphere(argument, config);
            break;
        case 'i':
            failed = !toDecimalInt(optionValue(argument), &number);
            if (number >= 0 && number <= 2)
                config->setImageMode(number);
            break;
        case 'r':
            failed = !toDecimalInt(optionValue(argument), &number);
            if (number == 0 || number == 1)
                config->setIsRealTime(number == 1);
            break;
        case 'm':
            if (!toDecimalInt(optionValue(argument), &number)) {
                window->logMessage(
                    tr("Error: wrong data type with argument %1. Running in basic mode.").arg(k));
                return 0;
            }
            if (number == 0)
                return 0;
            if (number != 1 && number != 2) {
                window->logMessage(tr("Operation mode outside acceptable range. Running in basic mode."));
                return 0;
            }
            mode = number;
            break;
        case 'n': {
            const QString name = optionValue(argument);
            config->setProjectName(name);
            window->addImportedProject(name + QStringLiteral(" (imported)"));
            // Set last: the project combo's slots have just marked the entry as existing.
            config->setIsNewProject(true);
            break;
        }
        case 'p':
            failed = !applyPattern(argument, window);
            break;
        default:
            continue;
        }
        if (failed)
            window->logMessage(tr("Error: Wrong data type with argument %1.").arg(k));
    }
    window->updateFromConfig();
    window->logMessage(tr("Processing complete!"));
    return mode;
}
