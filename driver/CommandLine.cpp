#include "CommandLine.h"

#include "MainWindow.h"

int parseArguments(QStringList, MainWindow*)
{
    return 0;
}
