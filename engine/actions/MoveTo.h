#pragma once

#include "engine/actions/Action.h"
#include "engine/base/Types.h"

namespace engine {

// Moves the node in a straight line to a position in its parent.
class MoveTo : public Action {
public:
    static std::shared_ptr<MoveTo> create(float duration, const Vec2& to) {
        return std::shared_ptr<MoveTo>(new MoveTo(duration, to));
    }
    void update(Node& target, float t) override;

protected:
    MoveTo(float duration, const Vec2& to) : Action(duration), to(to) {}
    void onStart(Node& target) override;

private:
    Vec2 from;
    Vec2 to;
};

}  // namespace engine
