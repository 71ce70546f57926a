#pragma once

#include <memory>

#include "engine/scene/Node.h"

namespace engine {

// The root of what the director shows.
class Scene : public Node {
public:
    static std::shared_ptr<Scene> create();
    const char* kind() const override { return "Scene"; }

protected:
    Scene();
};

}  // namespace engine
