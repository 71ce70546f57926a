#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "engine/scene/Layer.h"

// The tutorial layer: it tests every touch that the lock layer let through
// against its hit shapes, and while a guide step waits it takes every such
// touch, hit or not, so the rest of the game sees none.
class GuideLayer : public engine::Layer {
public:
    static constexpr int kTag = 998;
    static constexpr int kTouchPriority = -64;

    // A hit shape, also a hole of a mask template; shared between the lists
    // that hold it.
    struct Shape {
        enum Kind : uint32_t { kRect = 1, kCircle = 2 };
        explicit Shape(uint32_t kind) : kind(kind) {}
        virtual ~Shape() = default;
        // Edges count as inside.
        virtual bool contains(double px, double py) const = 0;
        const uint32_t kind;
    };
    // From (x, y) to (x + w, y + h).
    struct Rect : Shape {
        Rect(double x, double y, double w, double h) : Shape(kRect), x(x), y(y), w(w), h(h) {}
        bool contains(double px, double py) const override;
        double x, y, w, h;
    };
    struct Circle : Shape {
        Circle(double x, double y, double r) : Shape(kCircle), x(x), y(y), r(r) {}
        bool contains(double px, double py) const override;
        double x, y, r;
    };
    using ShapeList = std::list<std::shared_ptr<const Shape>>;

    static std::shared_ptr<GuideLayer> create();
    const char* kind() const override { return "GuideLayer"; }

    // The guide layer of the current stage, or null (before createStage, or
    // once a script removed it).
    static std::shared_ptr<GuideLayer> find();

    void addRect(double x, double y, double w, double h);
    void addCircle(double x, double y, double r);
    // Empties the shapes and forgets the last shape number; whether the last
    // touch hit stays.
    void clearAllShape();
    const ShapeList& getShapes() const { return shapes; }

    // True on a hit, with the 1-based number of the first shape hit in
    // `number`; with no shapes every point is a hit with number 0.
    bool testTouch(double x, double y, uint32_t& number) const;

    bool isLastTouchHit() const { return lastTouchHit; }
    void setLastTouchHit(bool hit) { lastTouchHit = hit; }
    uint32_t getTouchResult() const { return touchResult; }

    bool onTouchBegan(const engine::Touch& touch) override;

protected:
    GuideLayer();

private:
    ShapeList shapes;
    bool lastTouchHit = false;
    // The number of the shape the last touch hit, 0 for none.
    uint32_t touchResult = 0;
};
