#pragma once

#include <memory>

#include "engine/base/Types.h"

namespace engine {

// How the design resolution is fitted to the frame (the surface in pixels).
enum class ResolutionPolicy {
    ExactFit = 0,     // stretched to the frame, aspect not kept
    NoBorder = 1,     // aspect kept, frame filled, design area cropped
    ShowAll = 2,      // aspect kept, whole design area visible, with borders
    FixedHeight = 3,  // design height kept, design width follows the frame
    FixedWidth = 4,   // design width kept, design height follows the frame
    Unknown = 5,
};

// The rendering surface. Nothing is drawn; the view only does the geometry
// of the design resolution.
class GLView {
public:
    static std::shared_ptr<GLView> create() { return std::shared_ptr<GLView>(new GLView()); }

    void setFrameSize(float width, float height);
    const Size& getFrameSize() const { return frameSize; }

    // An unknown policy keeps the design size and stretches it like exact
    // fit: the view must show something.
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    // The frame size until a design resolution is set.
    const Size& getDesignResolutionSize() const { return designSize; }
    ResolutionPolicy getResolutionPolicy() const { return policy; }
    bool hasDesignResolution() const { return designSet; }

    // Frame pixels per design unit.
    float getScaleX() const { return scaleX; }
    float getScaleY() const { return scaleY; }
    // Where the design area lands in the frame, in pixels.
    const Rect& getViewport() const { return viewport; }
    // The part of the design area that is on the screen.
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    // A frame pixel (origin top left, y down) in design coordinates.
    Vec2 frameToDesign(const Vec2& pixel) const;

private:
    GLView() = default;
    void apply();

    Size frameSize;
    Size requestedDesign;
    Size designSize;
    ResolutionPolicy policy = ResolutionPolicy::Unknown;
    bool designSet = false;
    float scaleX = 1;
    float scaleY = 1;
    Rect viewport;
};

}  // namespace engine
