#pragma once

#include <memory>
#include <vector>

#include "engine/scene/Node.h"

namespace engine {

// A node of drawn primitives, kept as given; the renderer fills them when a
// picture is taken.
class DrawShape : public Node {
public:
    struct Polygon {
        std::vector<Vec2> points;
        Color4F fill;
        float borderWidth = 0;
        Color4F border;
    };

    static std::shared_ptr<DrawShape> create() { return std::shared_ptr<DrawShape>(new DrawShape()); }
    const char* kind() const override { return "DrawShape"; }

    // Points in the node's own coordinates.
    void drawPolygon(std::vector<Vec2> points, const Color4F& fill, float borderWidth, const Color4F& border) {
        polygons.push_back(Polygon{std::move(points), fill, borderWidth, border});
    }
    void clear() { polygons.clear(); }
    const std::vector<Polygon>& getPolygons() const { return polygons; }

protected:
    DrawShape() = default;

private:
    std::vector<Polygon> polygons;
};

}  // namespace engine
