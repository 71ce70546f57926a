#pragma once

#include <memory>

namespace engine {

class Node;

// A timed change of a node. The action never keeps its node: the action
// manager hands it the target on every step, and only while it is alive.
class Action {
public:
    virtual ~Action() = default;
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

    // Seconds.
    float getDuration() const { return duration; }
    void startWithTarget(Node& target);
    // Advances by dt seconds.
    void step(Node& target, float dt);
    bool isDone() const { return started && elapsed >= duration; }
    // Sets the state for progress t, from 0 (start) to 1 (end).
    virtual void update(Node& target, float t) = 0;

protected:
    explicit Action(float duration) : duration(duration > 0 ? duration : 0) {}
    // Reads the starting state from the target.
    virtual void onStart(Node& target) {}

private:
    float duration;
    float elapsed = 0;
    bool started = false;
};

using ActionPtr = std::shared_ptr<Action>;

}  // namespace engine
