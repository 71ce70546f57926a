#pragma once

#include <vector>

#include "engine/actions/Action.h"

namespace engine {

// Runs actions one after another; its duration is the sum of theirs.
class Sequence : public Action {
public:
    static std::shared_ptr<Sequence> create(std::vector<ActionPtr> actions);
    void update(Node& target, float t) override;

protected:
    Sequence(std::vector<ActionPtr> actions, float duration) : Action(duration), actions(std::move(actions)) {}
    void onStart(Node& target) override;

private:
    std::vector<ActionPtr> actions;
    std::size_t current = 0;
    float currentBegin = 0;
    bool currentStarted = false;
};

}  // namespace engine
