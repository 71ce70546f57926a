/*
 * Steps each registered action once per update and drops those that are done, removed or without a
 * living node. Removal only marks an entry; the sweep at the end of update erases it, so actions
 * may add or remove others while the loop runs.
 */
#include "engine/actions/ActionManager.h"

#include <algorithm>

#include "engine/base/SameNode.h"

namespace engine {

void ActionManager::addAction(ActionPtr action, const NodePtr& target, bool paused) {
    if (!action || !target) return;
    action->startWithTarget(*target);
    auto e = std::make_shared<Entry>();
    e->target = target;
    e->action = std::move(action);
    e->paused = paused;
    entries.push_back(std::move(e));
}

void ActionManager::removeAllActionsFromTarget(const Node& target) {
    for (auto& e : entries)
        if (sameNode(e->target, target)) e->removed = true;
}

void ActionManager::removeAction(const Action& action) {
    for (auto& e : entries)
        if (e->action.get() == &action) e->removed = true;
}

std::size_t ActionManager::getNumberOfRunningActionsInTarget(const Node& target) const {
    return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [&](const auto& e) {
        return !e->removed && sameNode(e->target, target);
    }));
}

void ActionManager::pauseTarget(const Node& target) {
    for (auto& e : entries)
        if (sameNode(e->target, target)) e->paused = true;
}

void ActionManager::resumeTarget(const Node& target) {
    for (auto& e : entries)
        if (sameNode(e->target, target)) e->paused = false;
}

void ActionManager::update(float dt) {
    updating = true;
    // Fixed before the loop, so an action added by a step gets its own first step at the next
    // update.
    const std::size_t count = entries.size();
    for (std::size_t i = 0; i < count && i < entries.size(); ++i) {
        // A copy of the pointer keeps the entry alive, and stays valid when a step adds entries
        // and the vector reallocates.
        std::shared_ptr<Entry> e = entries[i];
        if (e->removed) continue;
        // Gone nodes are dropped even while paused (see Scheduler::update).
        NodePtr target = e->target.lock();
        if (!target) {
            e->removed = true;
            continue;
        }
        if (e->paused) continue;
        e->action->step(*target, dt);
        if (e->action->isDone()) e->removed = true;
    }
    updating = false;
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const auto& e) { return e->removed; }),
                  entries.end());
}

void ActionManager::clear() {
    for (auto& e : entries) e->removed = true;
    // During an update the marks are enough: the loop skips these entries and its sweep erases
    // them.
    if (!updating) entries.clear();
}

}  // namespace engine
