#include "corvane.h"
#include "engine/MemoryHints.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // A grid rebuild releases the old grid first; its pages must really go for the new one to fit there.
    returnLargeBlocksToSystem();
    QApplication app(argc, argv);
    corvane* window = new corvane(nullptr);
    window->show();
    const int code = app.exec();
    delete window;
    return code;
}
