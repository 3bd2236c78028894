#include "InstrumentSim.h"

int main()
{
    return 0;
}
