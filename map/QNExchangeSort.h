#pragma once

#include <cstddef>
#include <cstdint>

namespace qn {

namespace exchange_sort_detail {

template <class KeyAt>
bool dirtyFallStrictly(const size_t* dirty, unsigned dirtyCount, KeyAt& keyAt) {
    for (unsigned t = 1; t < dirtyCount; ++t)
        if (!(keyAt(dirty[t]) < keyAt(dirty[t - 1]))) return false;
    return true;
}

// The end of the strictly rising run from `from`, at most `limit`. Blocks of
// eight without an early exit, so that the compiler can compare them at once.
template <class KeyAt>
size_t risingRunEnd(size_t from, size_t limit, KeyAt& keyAt) {
    size_t end = from + 1;
    while (end + 8 <= limit) {
        unsigned falls = 0;
        for (size_t k = 0; k < 8; ++k) falls |= !(keyAt(end + k - 1) < keyAt(end + k));
        if (falls) break;
        end += 8;
    }
    while (end < limit && keyAt(end - 1) < keyAt(end)) ++end;
    return end;
}

}  // namespace exchange_sort_detail

// Brings positions [first, last) into the order an in-place exchange sort
// gives - for each position i from the front, every later entry with a
// strictly smaller key is swapped into i - when only the entries at `dirty`
// (ascending positions, a handful) may be out of place.
// The exchange sort is not stable; its order of equal keys is what the path
// search's results depend on, so it is reproduced, not just "sorted".
//
// Pass i rotates the chain of strict running minima after i: each moves into
// the next one's place and the last (the first smallest) into i. Entries
// outside the dirty positions ("clean") stay in order among themselves, since
// a pass moves a dirty value into a clean place only by making that place
// dirty. So in pass i
//  - with i clean, no later clean entry is smaller than i's: only dirty ones
//    can be in the chain, and a run of clean i not above the smallest dirty
//    key does nothing;
//  - with i dirty, a clean entry joins the chain only as the first of a clean
//    run, and at most one does (every later clean entry is at least it); that
//    place becomes dirty instead of i.
// A pass costs the few dirty positions, not the list.
//
// Once the dirty keys fall strictly in position order and i's key is above
// all of them, each pass over a strictly rising clean run is the same step:
// the last dirty entry comes out at i and the others move one dirty place on,
// i's entry taking the first. Over a run of at least as many places as there
// are dirty ones, that is a shift of the run by their number, done in one
// move: the path search inserts its small new keys in front of long rising
// lists, and pass by pass that was most of its time.
//
// keyAt(pos) gives the key at pos; swapAt(a, b) exchanges two positions;
// rotateRight(from, to, by) moves [from, to - by) up by `by` places and the
// last `by` entries of the range to its front.
// `dirty` is used as scratch space; it never needs more room than it has.

template <class KeyAt, class SwapAt, class RotateRight>
void exchangeSortNearlySorted(size_t first, size_t last, size_t* dirty, unsigned dirtyCount, KeyAt keyAt,
                              SwapAt swapAt, RotateRight rotateRight) {
    size_t i = first;
    while (dirtyCount > 0 && i < last) {
        if (dirty[0] == i) {
            size_t cleanMoved = last;
            size_t runStart = i + 1;
            for (unsigned t = 1; t <= dirtyCount; ++t) {
                size_t d = t < dirtyCount ? dirty[t] : last;
                if (cleanMoved == last && runStart < d && keyAt(runStart) < keyAt(i)) {
                    swapAt(i, runStart);
                    cleanMoved = runStart;
                }
                if (d < last && keyAt(d) < keyAt(i)) swapAt(i, d);
                runStart = d + 1;
            }
            // Drop i; put the moved clean place in its ascending slot.
            unsigned t = 0;
            for (; t + 1 < dirtyCount && (cleanMoved == last || dirty[t + 1] < cleanMoved); ++t)
                dirty[t] = dirty[t + 1];
            if (cleanMoved == last)
                --dirtyCount;
            else
                dirty[t] = cleanMoved;
            ++i;
            continue;
        }
        auto dirtyMin = keyAt(dirty[0]);
        for (unsigned t = 1; t < dirtyCount; ++t)
            if (keyAt(dirty[t]) < dirtyMin) dirtyMin = keyAt(dirty[t]);
        if (!(dirtyMin < keyAt(i))) {
            // Skip the clean run up to the first key above dirtyMin.
            size_t lo = i + 1, hi = dirty[0];
            while (lo < hi) {
                size_t mid = lo + (hi - lo) / 2;
                if (dirtyMin < keyAt(mid))
                    hi = mid;
                else
                    lo = mid + 1;
            }
            i = lo;
            continue;
        }
        if (exchange_sort_detail::dirtyFallStrictly(dirty, dirtyCount, keyAt) && keyAt(dirty[0]) < keyAt(i)) {
            const size_t end = exchange_sort_detail::risingRunEnd(i, dirty[0], keyAt);
            if (end - i >= dirtyCount) {
                // The dirty places take the run's last entries, largest first,
                // and the dirty entries, smallest first, go to its front.
                for (unsigned t = 0; t < dirtyCount; ++t) swapAt(end - 1 - t, dirty[t]);
                rotateRight(i, end, dirtyCount);
                i = end;
                continue;
            }
        }
        for (unsigned t = 0; t < dirtyCount; ++t)
            if (keyAt(dirty[t]) < keyAt(i)) swapAt(i, dirty[t]);
        ++i;
    }
}

}  // namespace qn
