#include "corvane.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    corvane* window = new corvane(nullptr);
    window->show();
    const int code = app.exec();
    delete window;
    return code;
}
