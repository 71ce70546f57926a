#pragma once

#include <memory>

#include "engine/base/Touch.h"
#include "engine/scene/Node.h"

namespace engine {

// A node of the size of the screen that can take touches and key presses.
// A touch-enabled layer is a targeted handler of the touch dispatcher while
// it is running; a keypad-enabled one gets the back and menu keys.
class Layer : public Node {
public:
    static std::shared_ptr<Layer> create();
    const char* kind() const override { return "Layer"; }

    bool isTouchEnabled() const { return touchEnabled; }
    void setTouchEnabled(bool enabled);
    // Lower numbers are asked first. Takes effect at once.
    int getTouchPriority() const { return touchPriority; }
    void setTouchPriority(int priority);
    bool isSwallowsTouches() const { return swallowsTouches; }
    void setSwallowsTouches(bool swallows);
    bool isKeypadEnabled() const { return keypadEnabled; }
    void setKeypadEnabled(bool enabled);

    // True claims the touch.
    virtual bool onTouchBegan(const Touch& touch) { return false; }
    virtual void onTouchMoved(const Touch& touch) {}
    virtual void onTouchEnded(const Touch& touch) {}
    virtual void onTouchCancelled(const Touch& touch) {}
    virtual void onKeyBack() {}
    virtual void onKeyMenu() {}

    void onEnter() override;
    void onExit() override;

protected:
    Layer();
    // Registers the layer with the touch dispatcher; subclasses may choose
    // their own priority or handling here.
    virtual void registerWithTouchDispatcher();
    void unregisterFromTouchDispatcher();
    std::shared_ptr<Layer> selfLayer() { return std::static_pointer_cast<Layer>(shared_from_this()); }

private:
    void refreshTouchRegistration();

    bool touchEnabled = false;
    int touchPriority = 0;
    bool swallowsTouches = true;
    bool keypadEnabled = false;
};

}  // namespace engine
