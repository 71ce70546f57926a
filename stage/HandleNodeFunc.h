#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Node.h"
#include "runtime/QNHandler.h"
#include "runtime/QNOrderKit.h"
#include "stage/GuideLayer.h"
#include "stage/HandleNodeFuncOrders.h"

namespace engine {
class Armature;
class DrawShape;
class Widget;
}

namespace qn {
class QNHandleMap;
}  // namespace qn

// The node orders: layers and touch layers, scene and UI layout files,
// sprites, visibility, enabling and touch switches, drawing order, removal,
// the node's transform, colour, size and scrolling, armature animations with
// their timed parts, the controls' bindings, values and creation, the touch
// nodes of processes, masks with holes, drawn rectangles and circles and the
// drawn map. Every order names its node by a node URL (stage/handleNodeUrl.h),
// read through nodeArg (stage/NodeArgs.h) and resolved afresh each time; the
// library keeps no node it did not get from its process.
//
// One class over one order list (HandleNodeFunc.orders), its bodies by topic:
// HandleNodeFunc.cpp (the table, the touch nodes and the orders that come in
// node and animation pairs), HandleNodeFuncNodes.cpp, HandleNodeFuncControls.cpp,
// HandleNodeFuncArmatures.cpp and HandleNodeFuncMasks.cpp (masks and shapes).
class HandleNodeFunc : public qn::QNHandler {
public:
    void reset() override;
    qn::QNOrderTable orders() const override;
    qn::QNTextList texts() const override;

    // The touch nodes of this script's process, held weakly: a node the
    // engine destroyed is skipped and dropped, never touched.
    std::vector<engine::NodeRef> touchNodes;
    // The mask template: the holes of the next maskCreate, in order.
    GuideLayer::ShapeList maskShapes;

    // New drawn-shape nodes at (x, y): a filled rectangle from (0, 0) to
    // (w, h), or a filled polygon of 32 corners round (0, 0); no border.
    static std::shared_ptr<engine::DrawShape> createRect(double x, double y, double w, double h,
                                                         const engine::Color4F& colour);
    static std::shared_ptr<engine::DrawShape> createCircle(double x, double y, double r,
                                                           const engine::Color4F& colour);

    // The first armature so named among the parent's children, or for a
    // widget among its attached nodes; null when there is none.
    static std::shared_ptr<engine::Armature> findArmature(const std::string& name, const engine::Node& parent);
    // The node's place in touchNodes, or touchNodes.end().
    std::vector<engine::NodeRef>::iterator findTouchNode(const engine::Node* node);
    // Appends the node unless it is there already.
    void addTouchNode(const engine::NodePtr& node);
    // Removes the node, keeping the others in order.
    void delTouchNode(const engine::Node* node);
    // Drops the nodes that are gone, then puts the lower nodes (smaller y)
    // first, so that they win the hit test as they are drawn in front.
    void sortTouchNodeArray();

    QN_ORDERS_HandleNodeFunc

private:
    // Writes the widget's recorded touch location, relative to the game
    // layer, into inputs 2 and 3.
    bool touchPos(qn::QNArgs& a, const engine::Vec2& (engine::Widget::*which)() const);

    qn::QNLibraryRef<qn::QNHandleMap> mapLib;
};
