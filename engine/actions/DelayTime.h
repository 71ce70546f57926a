#pragma once

#include "engine/actions/Action.h"

namespace engine {

// Does nothing for a while; a pause inside a sequence.
class DelayTime : public Action {
public:
    static std::shared_ptr<DelayTime> create(float duration) {
        return std::shared_ptr<DelayTime>(new DelayTime(duration));
    }
    void update(Node&, float) override {}

protected:
    explicit DelayTime(float duration) : Action(duration) {}
};

}  // namespace engine
