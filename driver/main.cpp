// Halvek, the scanner driver.

#include "CommandLine.h"
#include "MainWindow.h"

#include <QApplication>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int exitCode = 0;
    {
        // The window goes before the application object.
        auto window = std::make_unique<MainWindow>();
        const QStringList arguments = QApplication::arguments();
        if (arguments.size() > 1)
            window->setRunMode(parseArguments(arguments, window.get()));
        window->show();
        exitCode = app.exec();
    }
    return exitCode;
}
