#pragma once

#include <memory>
#include <vector>

namespace engine {

class Layer;

enum class Key { Back, Menu };

// Back and menu key presses go to every registered layer, in the order of
// registration. Layers are held weakly.
class KeypadDispatcher {
public:
    void addHandler(const std::shared_ptr<Layer>& layer);
    void removeHandler(const Layer& layer);
    bool hasHandler(const Layer& layer) const;
    void dispatch(Key key);
    void clear() { handlers.clear(); }

private:
    std::vector<std::weak_ptr<Layer>> handlers;
};

}  // namespace engine
