/*
 * Routes touches to layers. touchBegan offers a new touch to the visible registered layers in the
 * sequence given by ordered, and the handlers whose layer accepts it become its claims. Moves,
 * ends and cancels go through deliver to those claims alone, and are ignored for an id that has
 * not begun. The handler list and the claims share Handler objects, so a removed flag set through
 * the list also stops a claim.
 */
#include "engine/base/TouchDispatcher.h"

#include <algorithm>
#include <unordered_map>

#include "engine/base/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

namespace engine {

namespace {

// Drawing order of the running scene: children with a negative z-order,
// then the node, then the other children.
void numberInDrawOrder(const Node& node, std::unordered_map<const Node*, std::size_t>& order) {
    const auto& children = node.getChildren();
    std::size_t i = 0;
    // Relies on the children being sorted by z-order, as it stops at the first one not negative.
    // Children at -1, 0 and 2 give the numbers 0 for the first, 1 for the node, then 2 and 3.
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) numberInDrawOrder(*children[i], order);
    order.emplace(&node, order.size());
    for (; i < children.size(); ++i) numberInDrawOrder(*children[i], order);
}

}  // namespace

void TouchDispatcher::addTargetedHandler(const std::shared_ptr<Layer>& layer, int priority, bool swallows) {
    if (!layer) return;
    // Registering again replaces the handler. The old one is flagged, so the layer gets nothing
    // more of touches it had claimed, and the new one takes a later sequence number.
    removeHandler(*layer);
    auto h = std::make_shared<Handler>();
    h->layer = layer;
    h->priority = priority;
    h->swallows = swallows;
    h->sequence = nextSequence++;
    handlers.push_back(std::move(h));
}

void TouchDispatcher::removeHandler(const Layer& layer) {
    for (auto& h : handlers)
        if (h->layer.lock().get() == &layer) h->removed = true;
    // Also drops the handlers of layers that no longer exist.
    handlers.erase(std::remove_if(handlers.begin(), handlers.end(),
                                  [](const auto& h) { return h->removed || h->layer.expired(); }),
                   handlers.end());
}

bool TouchDispatcher::hasHandler(const Layer& layer) const {
    return std::any_of(handlers.begin(), handlers.end(),
                       [&](const auto& h) { return !h->removed && h->layer.lock().get() == &layer; });
}

std::vector<std::shared_ptr<TouchDispatcher::Handler>> TouchDispatcher::ordered() const {
    std::unordered_map<const Node*, std::size_t> drawOrder;
    if (auto scene = Director::getInstance().getRunningScene()) numberInDrawOrder(*scene, drawOrder);
    struct Candidate {
        std::shared_ptr<Handler> handler;
        std::size_t draw;
        bool inScene;
    };
    std::vector<Candidate> list;
    for (const auto& h : handlers) {
        auto layer = h->layer.lock();
        if (h->removed || !layer || !layer->isVisibleInTree()) continue;
        auto it = drawOrder.find(layer.get());
        // The number 0 is also that of the node drawn first, so inScene is needed to tell a layer
        // outside the running scene from it.
        list.push_back({h, it == drawOrder.end() ? 0 : it->second, it != drawOrder.end()});
    }
    std::sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) {
        // Lower priority values come first. Among equals, layers of the running scene go before
        // others, and what is drawn last, so on top, goes before what it covers. Registration
        // order settles the rest.
        if (a.handler->priority != b.handler->priority) return a.handler->priority < b.handler->priority;
        if (a.inScene != b.inScene) return a.inScene;
        if (a.draw != b.draw) return a.draw > b.draw;
        return a.handler->sequence < b.handler->sequence;
    });
    std::vector<std::shared_ptr<Handler>> out;
    for (auto& c : list) out.push_back(std::move(c.handler));
    return out;
}

std::vector<std::shared_ptr<Layer>> TouchDispatcher::handlersInOrder() const {
    std::vector<std::shared_ptr<Layer>> out;
    for (const auto& h : ordered())
        if (auto layer = h->layer.lock()) out.push_back(std::move(layer));
    return out;
}

void TouchDispatcher::touchBegan(int id, const Vec2& location) {
    // A second begin of the same finger ends nothing: the platform reports
    // each finger once; a repeated id simply starts afresh.
    claims.erase(id);
    Touch& touch = touches[id];
    touch = Touch{id, location, location, location};
    // A copy, since a handler may end this touch or begin another while it is being called.
    const Touch snapshot = touch;
    for (const auto& h : ordered()) {
        auto layer = h->layer.lock();
        // The order was fixed before the first call, so a handler removed by an earlier one has to
        // be skipped here.
        if (h->removed || !layer) continue;
        if (!layer->onTouchBegan(snapshot)) continue;
        claims[id].push_back(h);
        // Reached only when the layer accepted: a swallowing layer that declines lets the touch go
        // on to the next one.
        if (h->swallows) break;
    }
}

void TouchDispatcher::deliver(int id, const Vec2& location, Phase phase) {
    auto t = touches.find(id);
    if (t == touches.end()) return;
    // After a begin at (10, 10), a move to (12, 15) reports previous (10, 10) and location (12,
    // 15); startLocation stays (10, 10).
    t->second.previousLocation = t->second.location;
    t->second.location = location;
    const Touch snapshot = t->second;
    std::vector<std::shared_ptr<Handler>> claimed;
    if (auto c = claims.find(id); c != claims.end()) claimed = c->second;
    if (phase != Phase::Moved) {
        // Forgotten before the callbacks run, so a handler that begins a touch with the same id
        // does not have it wiped afterwards. The copies taken above still serve this delivery.
        claims.erase(id);
        touches.erase(id);
    }
    for (const auto& h : claimed) {
        auto layer = h->layer.lock();
        // A layer may have been removed or released since it claimed the touch, or by a callback
        // earlier in this loop.
        if (h->removed || !layer) continue;
        switch (phase) {
        case Phase::Moved: layer->onTouchMoved(snapshot); break;
        case Phase::Ended: layer->onTouchEnded(snapshot); break;
        case Phase::Cancelled: layer->onTouchCancelled(snapshot); break;
        }
    }
}

void TouchDispatcher::touchMoved(int id, const Vec2& location) { deliver(id, location, Phase::Moved); }
void TouchDispatcher::touchEnded(int id, const Vec2& location) { deliver(id, location, Phase::Ended); }
void TouchDispatcher::touchCancelled(int id, const Vec2& location) { deliver(id, location, Phase::Cancelled); }

// Touches in progress are dropped without a cancel call; their later events find no entry and are
// ignored.
void TouchDispatcher::clear() {
    handlers.clear();
    claims.clear();
    touches.clear();
}

}  // namespace engine
