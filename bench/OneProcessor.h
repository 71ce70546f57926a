#pragma once

#include <cstdio>
#include <sched.h>

// Keeps this process, and the processes it starts, on the processor it runs
// on now, and returns that processor (-1 when unknown). On a shared host the
// processors differ in speed by up to 2x from moment to moment, so two sides
// compared must run on one; a fresh child may otherwise land on another.
inline int stayOnThisProcessor() {
    const int cpu = sched_getcpu();
    if (cpu < 0) return -1;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) std::perror("sched_setaffinity");
    return cpu;
}
