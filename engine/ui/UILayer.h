#pragma once

#include <map>
#include <memory>

#include "engine/scene/Layer.h"
#include "engine/ui/Widget.h"

namespace engine {

// A layer that holds a tree of widgets under a root widget of the screen's
// size and hands them their touches. It asks before the touch layers of the
// game (priority kTouchPriority) and claims a touch only when a widget takes
// it.
class UILayer : public Layer {
public:
    static constexpr int kTouchPriority = -1;

    static std::shared_ptr<UILayer> create();
    const char* kind() const override { return "UILayer"; }

    const WidgetPtr& getRootWidget() const { return root; }
    // A top widget of the layer: a child of the root widget.
    void addWidget(const WidgetPtr& widget);
    void removeWidget(Widget* widget);
    // The first widget with the tag or name anywhere in the tree.
    WidgetPtr getWidgetByTag(int tag) const { return root->findWidgetByTag(tag); }
    WidgetPtr getWidgetByName(const std::string& name) const { return root->findWidgetByName(name); }

    bool onTouchBegan(const Touch& touch) override;
    void onTouchMoved(const Touch& touch) override;
    void onTouchEnded(const Touch& touch) override;
    void onTouchCancelled(const Touch& touch) override;

protected:
    UILayer();

private:
    WidgetPtr root;
    // The widget that took each finger.
    std::map<int, std::weak_ptr<Widget>> touched;
};

}  // namespace engine
