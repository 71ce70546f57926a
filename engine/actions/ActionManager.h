#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/scene/Node.h"

namespace engine {

// Runs actions on their nodes, one step a frame. A target is held weakly:
// when its node is gone the action is dropped without being stepped.
class ActionManager {
public:
    void addAction(ActionPtr action, const NodePtr& target, bool paused);
    void removeAllActionsFromTarget(const Node& target);
    void removeAction(const Action& action);
    std::size_t getNumberOfRunningActionsInTarget(const Node& target) const;
    void pauseTarget(const Node& target);
    void resumeTarget(const Node& target);

    void update(float dt);
    void clear();
    // Entries still registered (live or not yet swept); for tests.
    std::size_t entryCount() const { return entries.size(); }

private:
    struct Entry {
        NodeRef target;
        ActionPtr action;
        bool paused = false;
        bool removed = false;
    };

    std::vector<std::shared_ptr<Entry>> entries;
    bool updating = false;
};

}  // namespace engine
