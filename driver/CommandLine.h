#pragma once

#include <QStringList>

class MainWindow;

// Applies the driver's command-line options (element 0 of arguments is the program path) to the
// window and its configuration, logging every problem in the info log; returns the operation
// mode 0, 1 or 2.
int parseArguments(QStringList arguments, MainWindow* window);
