#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Node.h"
#include "runtime/QNHandler.h"
#include "runtime/QNOrderKit.h"
#include "stage/GuideLayer.h"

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

    bool createLayer(qn::QNScript* s, qn::QNOrder* o);
    bool createTouchLayer(qn::QNScript* s, qn::QNOrder* o);
    bool lockTouchLayer(qn::QNScript* s, qn::QNOrder* o);
    bool nodeCreateSprite(qn::QNScript* s, qn::QNOrder* o);
    bool nodeCreateSprite9(qn::QNScript* s, qn::QNOrder* o);
    bool loadScene(qn::QNScript* s, qn::QNOrder* o);
    bool loadUI(qn::QNScript* s, qn::QNOrder* o);
    bool nodeTop(qn::QNScript* s, qn::QNOrder* o);
    bool nodeExist(qn::QNScript* s, qn::QNOrder* o);
    bool nodeShow(qn::QNScript* s, qn::QNOrder* o);
    bool nodeShowChildren(qn::QNScript* s, qn::QNOrder* o);
    bool nodeIsShow(qn::QNScript* s, qn::QNOrder* o);
    bool nodeSetEnable(qn::QNScript* s, qn::QNOrder* o);
    bool nodeGetEnable(qn::QNScript* s, qn::QNOrder* o);
    bool nodeSetBright(qn::QNScript* s, qn::QNOrder* o);
    bool nodeGetBright(qn::QNScript* s, qn::QNOrder* o);
    bool nodeGetTouch(qn::QNScript* s, qn::QNOrder* o);
    bool nodeSetTouch(qn::QNScript* s, qn::QNOrder* o);
    bool nodeGetChildenCount(qn::QNScript* s, qn::QNOrder* o);
    bool nodeSetTouchEvent(qn::QNScript* s, qn::QNOrder* o);
    bool nodeChildrenSortFromY(qn::QNScript* s, qn::QNOrder* o);
    bool nodeChildrenZOrderClear(qn::QNScript* s, qn::QNOrder* o);
    bool nodeSetZOrder(qn::QNScript* s, qn::QNOrder* o);
    bool nodeGetFreeTag(qn::QNScript* s, qn::QNOrder* o);
    bool nodeRemove(qn::QNScript* s, qn::QNOrder* o);
    bool nodeRemoveChildren(qn::QNScript* s, qn::QNOrder* o);
    bool node2Part(qn::QNScript* s, qn::QNOrder* o);
    bool nodeDrawMap(qn::QNScript* s, qn::QNOrder* o);
    bool nodeSetPos(qn::QNScript* s, qn::QNOrder* o);
    bool nodeGetPos(qn::QNScript* s, qn::QNOrder* o);
    bool nodeSetScale(qn::QNScript* s, qn::QNOrder* o);
    bool nodeGetScale(qn::QNScript* s, qn::QNOrder* o);
    bool nodeSetFlip(qn::QNScript* s, qn::QNOrder* o);
    bool nodeSetRotation(qn::QNScript* s, qn::QNOrder* o);
    bool nodeGetRotation(qn::QNScript* s, qn::QNOrder* o);
    bool nodeSetA(qn::QNScript* s, qn::QNOrder* o);
    bool nodeGetA(qn::QNScript* s, qn::QNOrder* o);
    bool nodeSetColor(qn::QNScript* s, qn::QNOrder* o);
    bool nodeSetContentSize(qn::QNScript* s, qn::QNOrder* o);
    bool nodeScroll(qn::QNScript* s, qn::QNOrder* o);
    bool ctrlBind(qn::QNScript* s, qn::QNOrder* o);
    bool ctrlGetVal(qn::QNScript* s, qn::QNOrder* o);
    bool ctrlSetVal(qn::QNScript* s, qn::QNOrder* o);
    bool ctrlGetTouchStartPos(qn::QNScript* s, qn::QNOrder* o);
    bool ctrlGetTouchCurPos(qn::QNScript* s, qn::QNOrder* o);
    bool ctrlGetTouchEndPos(qn::QNScript* s, qn::QNOrder* o);
    bool ctrlCreateLabel(qn::QNScript* s, qn::QNOrder* o);
    bool ctrlCreateFnt(qn::QNScript* s, qn::QNOrder* o);
    bool ctrlCreateLoadingBar(qn::QNScript* s, qn::QNOrder* o);
    bool ctrlCreateButton(qn::QNScript* s, qn::QNOrder* o);
    bool ctrlCreateEmptyButton(qn::QNScript* s, qn::QNOrder* o);
    bool ctrlCreateInputText(qn::QNScript* s, qn::QNOrder* o);
    bool ctrlCreateEditBox(qn::QNScript* s, qn::QNOrder* o);
    bool aniLoad(qn::QNScript* s, qn::QNOrder* o);
    bool aniUnload(qn::QNScript* s, qn::QNOrder* o);
    bool aniAutoUnloadBegin(qn::QNScript* s, qn::QNOrder* o);
    bool aniAutoUnloadEnd(qn::QNScript* s, qn::QNOrder* o);
    bool aniCreate(qn::QNScript* s, qn::QNOrder* o);
    bool aniSetAction(qn::QNScript* s, qn::QNOrder* o);
    bool aniIsPlayComplete(qn::QNScript* s, qn::QNOrder* o);
    bool aniSetTouchEvent(qn::QNScript* s, qn::QNOrder* o);
    bool aniSetPos(qn::QNScript* s, qn::QNOrder* o);
    bool aniGetPos(qn::QNScript* s, qn::QNOrder* o);
    bool aniSetScale(qn::QNScript* s, qn::QNOrder* o);
    bool aniGetScale(qn::QNScript* s, qn::QNOrder* o);
    bool aniSetRotation(qn::QNScript* s, qn::QNOrder* o);
    bool aniGetRotation(qn::QNScript* s, qn::QNOrder* o);
    bool aniCreatePart(qn::QNScript* s, qn::QNOrder* o);
    bool maskReset(qn::QNScript* s, qn::QNOrder* o);
    bool maskRect(qn::QNScript* s, qn::QNOrder* o);
    bool maskCircle(qn::QNScript* s, qn::QNOrder* o);
    bool maskCreate(qn::QNScript* s, qn::QNOrder* o);
    bool nodeCreateRect(qn::QNScript* s, qn::QNOrder* o);
    bool nodeCreateCircle(qn::QNScript* s, qn::QNOrder* o);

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
