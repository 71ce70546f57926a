#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace qn {

class QNObject;
class QNProcess;

// The live processes of a game frame, each once: in identity order, the
// order every frame walks them, found by identity and tested by address. It
// only indexes them; the frame holds and releases them.
//
// A removed process leaves a gap (an entry without a process) until
// compact(), so that walk positions stay put and releasing many processes
// at once moves the entries once.
class QNProcessTable {
public:
    struct Entry {
        uint32_t id;
        QNProcess* process;
    };

    // Enters a process and returns its walk position. Identities grow, so a
    // new process goes last; only after they wrap around does one go further
    // up, moving the entries after it one place on.
    std::size_t add(uint32_t id, QNProcess* process);
    // Takes the process of this identity out and returns it (null when none).
    QNProcess* remove(uint32_t id);
    // Closes the gaps that removals left.
    void compact();

    QNProcess* find(uint32_t id) const;
    // The validity test of a process handle: never reads through the pointer.
    bool contains(const QNObject* process) const { return addresses.count(process) > 0; }

    std::size_t size() const { return live; }
    bool empty() const { return live == 0; }
    // The walk, gaps included (their process is null); positions stay put
    // until compact().
    std::size_t walkSize() const { return entries.size(); }
    const Entry& at(std::size_t position) const { return entries[position]; }
    // The identities, for a walk that must not depend on the table.
    std::vector<uint32_t> ids() const;

private:
    // The first entry of this identity or a greater one; after identities
    // wrap around, a gap may share its identity with a live entry.
    std::vector<Entry>::iterator lowerBound(uint32_t id);
    std::vector<Entry>::const_iterator lowerBound(uint32_t id) const;

    std::vector<Entry> entries;
    std::size_t live = 0;
    std::unordered_set<const QNObject*> addresses;
};

}  // namespace qn
