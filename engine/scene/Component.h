#pragma once

#include <memory>
#include <string>

#include "engine/scene/Node.h"

namespace engine {

// A named part of a node loaded from a scene file. Only render components
// show a node; the others carry a type and data for the game.
class Component {
public:
    Component(std::string name, std::string type) : name(std::move(name)), type(std::move(type)) {}
    virtual ~Component() = default;

    const std::string& getName() const { return name; }
    const std::string& getType() const { return type; }

private:
    std::string name;
    std::string type;
};

}  // namespace engine
