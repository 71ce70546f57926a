#pragma once

namespace qn {

// The one clock of script time (tick, timeouts, delays): milliseconds of a
// monotonic wall clock, or a virtual clock that advances only when told to,
// for deterministic runs. Processor time is never used: an idle game would
// stretch every delay.
class QNClock {
public:
    // Milliseconds since an arbitrary fixed start.
    static double now();

    // Switches to the virtual clock, which starts at 0. Switch before any
    // time is taken.
    static void useVirtual(bool on);
    static bool isVirtual();
    // Advances the virtual clock (ignored on the wall clock).
    static void advance(double ms);

    // Script time: milliseconds, with fractions, since the tick started. It
    // starts with the global store (or at the first reading, if earlier).
    static double tick();
    static void startTick();
};

}  // namespace qn
