/*
 * Keeps a list of weakly held layers and passes a key press to those still registered, through
 * onKeyBack or onKeyMenu. Entries of layers that are gone are skipped by dispatch and dropped by
 * the next removeHandler.
 */
#include "engine/base/KeypadDispatcher.h"

#include <algorithm>

#include "engine/scene/Layer.h"

namespace engine {

void KeypadDispatcher::addHandler(const std::shared_ptr<Layer>& layer) {
    if (!layer || hasHandler(*layer)) return;
    handlers.push_back(layer);
}

void KeypadDispatcher::removeHandler(const Layer& layer) {
    handlers.erase(std::remove_if(handlers.begin(), handlers.end(),
                                  [&](const auto& h) {
                                      auto l = h.lock();
                                      return !l || l.get() == &layer;
                                  }),
                   handlers.end());
}

bool KeypadDispatcher::hasHandler(const Layer& layer) const {
    return std::any_of(handlers.begin(), handlers.end(), [&](const auto& h) { return h.lock().get() == &layer; });
}

void KeypadDispatcher::dispatch(Key key) {
    // A copy: a handler may register or remove layers.
    std::vector<std::weak_ptr<Layer>> copy = handlers;
    for (const auto& h : copy) {
        auto layer = h.lock();
        // Asks the live list again, so a layer that an earlier handler of this key press removed
        // is not called.
        if (!layer || !hasHandler(*layer)) continue;
        if (key == Key::Back)
            layer->onKeyBack();
        else
            layer->onKeyMenu();
    }
}

}  // namespace engine
