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
class QNScript;
struct QNOrder;
}  // namespace qn

// The node orders: layers and touch layers, scene and UI layout files,
// sprites, visibility, enabling and touch switches, drawing order, removal,
// the node's transform, colour, size and scrolling, armature animations with
// their timed parts, the controls' bindings, values and creation, the touch
// nodes of processes, masks with holes, drawn rectangles and circles and the
// drawn map. Every order names its node by a node URL (stage/handleNodeUrl.h),
// resolved afresh each time; the library keeps no node it did not get from
// its process.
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
    // The node named by input i, resolved in `mode`; on failure reports the
    // resolver's text and returns null.
    engine::NodePtr node(qn::QNOrder* o, std::size_t i, int mode = 0);
    // The widget named by input i; reports and returns null when the node
    // cannot be resolved or is no widget.
    std::shared_ptr<engine::Widget> widget(qn::QNOrder* o, std::size_t i);
    // The armature named by input i; reports and returns null when the node
    // cannot be resolved or is no armature.
    std::shared_ptr<engine::Armature> armature(qn::QNOrder* o, std::size_t i);
    // Writes the widget's recorded touch location, relative to the game
    // layer, into inputs 2 and 3.
    bool touchPos(qn::QNScript* s, qn::QNOrder* o, const engine::Vec2& (engine::Widget::*which)() const);
    // Adds the node to, or removes it from, the touch nodes of `owner`.
    static void setTouchNode(HandleNodeFunc* owner, const engine::NodePtr& node, bool isTouch);
    // The common ending: result 1, next order.
    static bool done(qn::QNScript* s, qn::QNOrder* o);
    // Ends with a flag (1 or 0) in the result.
    static bool doneWith(qn::QNScript* s, qn::QNOrder* o, double value);
    bool fail(qn::QNOrder* o, const std::string& text);

    qn::QNLibraryRef<qn::QNHandleMap> mapLib;
};
