// Pontrel built for tests: the real converter, with RXP arguments read as the simulated
// instrument's monitor files instead of through the scanner maker's library.
#include "Dialogue.h"
#include "SimRxpStream.h"

int main(int argc, char** argv)
{
    pontrel::setScanIfc(simrxp::scanIfcTable());
    return pontrel::runPontrel(argc, argv);
}
