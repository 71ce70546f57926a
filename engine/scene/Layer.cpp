/*
 * Keeps a layer's touch and keypad registrations in step with its flags and running state. Setters
 * record the flag first and reach the dispatchers only while the layer runs; otherwise onEnter
 * registers it later from the stored values.
 */
#include "engine/scene/Layer.h"

#include "engine/base/Director.h"
#include "engine/base/KeypadDispatcher.h"
#include "engine/base/TouchDispatcher.h"

namespace engine {

std::shared_ptr<Layer> Layer::create() { return std::shared_ptr<Layer>(new Layer()); }

Layer::Layer() { setContentSize(Director::getInstance().getWinSize()); }

void Layer::registerWithTouchDispatcher() {
    Director::getInstance().getTouchDispatcher().addTargetedHandler(selfLayer(), touchPriority, swallowsTouches);
}

void Layer::unregisterFromTouchDispatcher() { Director::getInstance().getTouchDispatcher().removeHandler(*this); }

void Layer::refreshTouchRegistration() {
    if (!isRunning()) return;
    // Priority and swallowing are handed over at registration, so a change reaches the dispatcher
    // only by removing the handler and adding it again.
    unregisterFromTouchDispatcher();
    if (touchEnabled) registerWithTouchDispatcher();
}

void Layer::setTouchEnabled(bool enabled) {
    if (touchEnabled == enabled) return;
    touchEnabled = enabled;
    refreshTouchRegistration();
}

void Layer::setTouchPriority(int priority) {
    if (touchPriority == priority) return;
    touchPriority = priority;
    refreshTouchRegistration();
}

void Layer::setSwallowsTouches(bool swallows) {
    if (swallowsTouches == swallows) return;
    swallowsTouches = swallows;
    refreshTouchRegistration();
}

void Layer::setKeypadEnabled(bool enabled) {
    if (keypadEnabled == enabled) return;
    keypadEnabled = enabled;
    if (!isRunning()) return;
    auto& keys = Director::getInstance().getKeypadDispatcher();
    if (enabled)
        keys.addHandler(selfLayer());
    else
        keys.removeHandler(*this);
}

void Layer::onEnter() {
    // The base call comes first, so child layers enter and register before this one.
    Node::onEnter();
    if (touchEnabled) registerWithTouchDispatcher();
    if (keypadEnabled) Director::getInstance().getKeypadDispatcher().addHandler(selfLayer());
}

void Layer::onExit() {
    // Both handlers go whatever the flags say; the flags stay set, so the next onEnter registers
    // again.
    unregisterFromTouchDispatcher();
    Director::getInstance().getKeypadDispatcher().removeHandler(*this);
    Node::onExit();
}

}  // namespace engine
