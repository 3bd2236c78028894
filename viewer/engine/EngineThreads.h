#pragma once

// Threads the engine's grid build and change search run on. Every count gives the same results.

// 0 or less (the default): every core of the machine; otherwise at most `count` threads.
void setEngineThreads(int count);

// Threads the next build or search may use: the count set, else the machine's cores (1 where the
// engine was built without thread support).
int engineThreads();
