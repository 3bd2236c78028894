// Pontrel: converts the RXP, text and OBJ point files named on the command line to binary point files.
#include "Dialogue.h"

int main(int argc, char** argv)
{
    return pontrel::runPontrel(argc, argv);
}
