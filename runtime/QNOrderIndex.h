#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "runtime/QNHandler.h"
#include "runtime/QNOrderFunction.h"

namespace qn {

// The orders and library names a script knows, by name. Every script that
// registers the same libraries in the same order shares one index, made the
// first time that sequence is seen and kept for the process's life (a game
// has a handful of such sequences), so that making a script builds no table.
// A library is named by its position in the script's library list; a script
// that registers a single order itself gets an index of its own (see
// QNScript::regOrderFunction), which may then hold a library instance.
class QNOrderIndex {
public:
    struct Slot {
        // Set only in an index of one script's own: the library instance.
        QNHandler* handler = nullptr;
        uint32_t library = 0;
        QNOrderMethod method = nullptr;
        QNFastPath fast = QNFastPath::kNone;
        const char* remark = nullptr;  // in a static table; null when none
    };

    // The index with no library.
    static std::shared_ptr<const QNOrderIndex> empty();

    // This index with one more library, registered at list position
    // `library` under `name`, its orders shadowing earlier ones of the same
    // name; shared between every script that takes the same step.
    static std::shared_ptr<const QNOrderIndex> withLibrary(const std::shared_ptr<const QNOrderIndex>& base,
                                                           QNOrderTable table, const std::string& name,
                                                           uint32_t library);

    // A copy of this index that belongs to one script alone.
    std::unique_ptr<QNOrderIndex> copy() const;
    // In a copy: adds a library's orders, or one order, as registered.
    void addLibrary(QNOrderTable table, const std::string& name, uint32_t library);
    void setOrder(const std::string& name, const Slot& slot);

    const Slot* find(const std::string& name) const {
        auto it = slots.find(name);
        return it == slots.end() ? nullptr : &it->second;
    }
    // The list position of the library registered last under the name.
    bool findLibrary(const std::string& name, uint32_t& library) const {
        auto it = libraries.find(name);
        if (it == libraries.end()) return false;
        library = it->second;
        return true;
    }

private:
    std::unordered_map<std::string, Slot> slots;
    std::unordered_map<std::string, uint32_t> libraries;

    // The next steps taken from this shared index, by table and name.
    using Step = std::pair<const QNOrderEntry*, std::string>;
    mutable std::mutex stepsLock;
    mutable std::map<Step, std::shared_ptr<const QNOrderIndex>> steps;
};

}  // namespace qn
