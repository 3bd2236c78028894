#pragma once

#include <cstdlib>
#include <unistd.h>

// Starts the benchmark afresh with OpenMP's threads sleeping, not spinning, while they wait, unless
// the caller chose a wait policy. The machine the benchmarks run on is often shared: spinning threads
// then take turns from the ones still working and from everything else running, and the figures
// measure the scheduler more than the code. The policy is read when the OpenMP runtime loads, so it
// cannot be set from inside the program.
inline void restartWithPassiveWait(char** argv)
{
    if (std::getenv("OMP_WAIT_POLICY"))
        return;
    setenv("OMP_WAIT_POLICY", "passive", 1);
    execv("/proc/self/exe", argv);
    // Could not restart: run on with the default policy.
}
