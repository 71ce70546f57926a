// HandleNodeFunc, part 5 of 5: masks and shapes: the mask template and the
// masks made from it, drawn rectangles and circles, and the drawn map. The
// class and its table: HandleNodeFunc.cpp.
#include "stage/HandleNodeFunc.h"

#include <cmath>
#include <vector>

#include "engine/scene/ClippingNode.h"
#include "engine/scene/DrawShape.h"
#include "map/QNHandleMap.h"
#include "stage/NodeArgs.h"
#include "stage/StageState.h"

using engine::Node;
using engine::NodePtr;
using qn::QNArgs;

namespace {

// Inputs i .. i+3 (red, green, blue, alpha, 0 to 255) as a drawing colour.
engine::Color4F colourOf(const QNArgs& a, unsigned i) {
    const double r = a.num(i), g = a.num(i + 1), b = a.num(i + 2), alpha = a.num(i + 3);
    return engine::Color4F(static_cast<float>(r / 255), static_cast<float>(g / 255), static_cast<float>(b / 255),
                           static_cast<float>(alpha / 255));
}

}  // namespace

std::shared_ptr<engine::DrawShape> HandleNodeFunc::createRect(double x, double y, double w, double h,
                                                              const engine::Color4F& colour) {
    auto shape = engine::DrawShape::create();
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    shape->drawPolygon({{0, 0}, {fw, 0}, {fw, fh}, {0, fh}}, colour, 0, colour);
    shape->setPosition(static_cast<float>(x), static_cast<float>(y));
    return shape;
}

std::shared_ptr<engine::DrawShape> HandleNodeFunc::createCircle(double x, double y, double r,
                                                                const engine::Color4F& colour) {
    // The step is 6.283 / 32, a hair short of a full turn: the last corner
    // stops just before the first.
    constexpr int kCorners = 32;
    constexpr double kStep = 6.283 / kCorners;
    std::vector<engine::Vec2> corners;
    corners.reserve(kCorners);
    for (int k = 0; k < kCorners; ++k)
        corners.emplace_back(static_cast<float>(r * std::cos(k * kStep)), static_cast<float>(r * std::sin(k * kStep)));
    auto shape = engine::DrawShape::create();
    shape->drawPolygon(std::move(corners), colour, 0, colour);
    shape->setPosition(static_cast<float>(x), static_cast<float>(y));
    return shape;
}

bool HandleNodeFunc::nodeDrawMap(QNArgs& a) {
    NodePtr parent = nodeArg(a, 1);
    qn::QNHandleMap* maps = mapLib.get(a.script(), "QNHandleMap");
    const qn::QNAStartMap* map = maps ? maps->getAStartMap() : nullptr;
    // Without a map there is nothing to draw.
    if (!map || map->getRows() == 0 || map->getCols() == 0) return a.done();
    // In double precision: the grid's own cell size is a whole number of
    // pixels, which would leave the drawing short of the map's edge.
    const double cellW = static_cast<double>(map->getWidth()) / map->getCols();
    const double cellH = static_cast<double>(map->getHeight()) / map->getRows();
    const engine::Color4F halfRed(1, 0, 0, 0.5f);
    for (unsigned i = 0; i < map->getRows(); ++i)
        for (unsigned j = 0; j < map->getCols(); ++j)
            if (map->getGrid(static_cast<int>(i), static_cast<int>(j)) != 0)
                parent->addChild(createRect(j * cellW, i * cellH, cellW, cellH, halfRed));
    return a.done();
}

bool HandleNodeFunc::maskReset(QNArgs& a) {
    maskShapes.clear();
    return a.done();
}

bool HandleNodeFunc::maskRect(QNArgs& a) {
    const double x = a.num(1), y = a.num(2), w = a.num(3), h = a.num(4);
    maskShapes.push_back(std::make_shared<GuideLayer::Rect>(x, y, w, h));
    return a.done();
}

bool HandleNodeFunc::maskCircle(QNArgs& a) {
    const double x = a.num(1), y = a.num(2), r = a.num(3);
    maskShapes.push_back(std::make_shared<GuideLayer::Circle>(x, y, r));
    return a.done();
}

bool HandleNodeFunc::maskCreate(QNArgs& a) {
    const float alpha = static_cast<float>(a.num(5) / 255);
    const double r = a.num(2), g = a.num(3), b = a.num(4);
    const engine::Color4F colour(static_cast<float>(r / 255), static_cast<float>(g / 255),
                                 static_cast<float>(b / 255), alpha);
    NodePtr parent = nodeArg(a, 1);
    const StageState& stage = StageState::get();
    auto stencil = Node::create();
    const engine::Color4F white(1, 1, 1, 1);
    for (const auto& shape : maskShapes) {
        if (auto* rect = dynamic_cast<const GuideLayer::Rect*>(shape.get()))
            stencil->addChild(createRect(rect->x, rect->y, rect->w, rect->h, white));
        else if (auto* circle = dynamic_cast<const GuideLayer::Circle*>(shape.get()))
            stencil->addChild(createCircle(circle->x, circle->y, circle->r, white));
    }
    auto clip = engine::ClippingNode::create(stencil);
    clip->addChild(createRect(0, 0, stage.getDesignWidth(), stage.getDesignHeight(), colour));
    // Drawn only outside the holes.
    clip->setInverted(true);
    clip->setAlphaThreshold(alpha);
    parent->addChild(clip);
    return a.done();
}

bool HandleNodeFunc::nodeCreateRect(QNArgs& a) {
    const double x = a.num(2), y = a.num(3), w = a.num(4), h = a.num(5);
    const engine::Color4F colour = colourOf(a, 6);
    nodeArg(a, 1)->addChild(createRect(x, y, w, h, colour));
    return a.done();
}

bool HandleNodeFunc::nodeCreateCircle(QNArgs& a) {
    const double x = a.num(2), y = a.num(3), r = a.num(4);
    const engine::Color4F colour = colourOf(a, 5);
    nodeArg(a, 1)->addChild(createCircle(x, y, r, colour));
    return a.done();
}
