/*
 * Passes touches from a layer to the widgets under one root widget. onTouchBegan picks a target
 * and remembers it by touch id; later events for that id go to the same widget, wherever the
 * finger has moved, until the touch ends or is cancelled.
 */
#include "engine/ui/UILayer.h"

#include "engine/base/Director.h"

namespace engine {

std::shared_ptr<UILayer> UILayer::create() { return std::shared_ptr<UILayer>(new UILayer()); }

UILayer::UILayer() : root(Widget::create()) {
    root->setAnchorPoint(Vec2(0, 0));
    root->setContentSize(Director::getInstance().getWinSize());
    addChild(root);
    setTouchPriority(kTouchPriority);
    setTouchEnabled(true);
}

void UILayer::addWidget(const WidgetPtr& widget) { root->addChild(widget); }

void UILayer::removeWidget(Widget* widget) { root->removeChild(widget); }

bool UILayer::onTouchBegan(const Touch& touch) {
    WidgetPtr target = root->findTouchTarget(touch.location);
    if (!target || !target->isVisibleInTree()) return false;
    // A refused touch is not recorded, so its later events are ignored here.
    if (!target->onTouchBegan(touch)) return false;
    touched[touch.id] = target;
    return true;
}

void UILayer::onTouchMoved(const Touch& touch) {
    auto it = touched.find(touch.id);
    if (it == touched.end()) return;
    // The map holds the widget weakly; a widget destroyed during the touch gets no more events.
    if (WidgetPtr w = it->second.lock()) w->onTouchMoved(touch);
}

void UILayer::onTouchEnded(const Touch& touch) {
    auto it = touched.find(touch.id);
    if (it == touched.end()) return;
    WidgetPtr w = it->second.lock();
    // Erased before the handler runs, so the entry is gone whatever the handler does; w keeps the
    // widget alive for the call.
    touched.erase(it);
    if (w) w->onTouchEnded(touch);
}

void UILayer::onTouchCancelled(const Touch& touch) {
    auto it = touched.find(touch.id);
    if (it == touched.end()) return;
    WidgetPtr w = it->second.lock();
    touched.erase(it);
    if (w) w->onTouchCancelled(touch);
}

}  // namespace engine
