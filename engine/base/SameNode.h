#pragma once

#include <memory>

#include "engine/scene/Node.h"

namespace engine {

// Same node, by control block: a node that is gone never matches a new node
// that happens to get its address.
inline bool sameNode(const NodeRef& ref, const Node& node) {
    std::weak_ptr<const Node> other = node.weak_from_this();
    return !ref.owner_before(other) && !other.owner_before(ref) && !ref.expired();
}

}  // namespace engine
