#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/base/Touch.h"

namespace engine {

class Layer;

// Targeted touch handling. When a touch begins, handlers are asked in order
// of priority (lower numbers first); among equal priorities the layer drawn
// on top comes first, then the one registered first. A handler that claims
// the touch gets its moves and its end; a swallowing handler that claims it
// hides it from every handler after it. Handlers of layers that are hidden
// (or under a hidden ancestor) are not asked. Layers are held weakly: a
// destroyed layer is skipped, never called.
class TouchDispatcher {
public:
    void addTargetedHandler(const std::shared_ptr<Layer>& layer, int priority, bool swallows);
    void removeHandler(const Layer& layer);
    bool hasHandler(const Layer& layer) const;

    void touchBegan(int id, const Vec2& location);
    void touchMoved(int id, const Vec2& location);
    void touchEnded(int id, const Vec2& location);
    void touchCancelled(int id, const Vec2& location);

    // The live handlers' layers in the order a new touch would ask them.
    std::vector<std::shared_ptr<Layer>> handlersInOrder() const;
    void clear();

private:
    struct Handler {
        std::weak_ptr<Layer> layer;
        int priority = 0;
        bool swallows = false;
        uint64_t sequence = 0;
        bool removed = false;
    };
    enum class Phase { Moved, Ended, Cancelled };

    std::vector<std::shared_ptr<Handler>> ordered() const;
    void deliver(int id, const Vec2& location, Phase phase);

    std::vector<std::shared_ptr<Handler>> handlers;
    std::map<int, std::vector<std::shared_ptr<Handler>>> claims;
    std::map<int, Touch> touches;
    uint64_t nextSequence = 0;
};

}  // namespace engine
