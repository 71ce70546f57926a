/*
 * Turns an order's text input into a live scene node by resolving its node URL on each call, with
 * the widget and armature readers adding a check of the node's kind.
 */
#include "stage/NodeArgs.h"

#include <string>

#include "engine/scene/Armature.h"
#include "engine/ui/Widget.h"
#include "stage/StageTexts.h"

engine::NodePtr nodeArg(const qn::QNArgs& a, unsigned i, int mode) {
    std::string error;
    engine::NodePtr n = handleNodeUrl(a.text(i), mode, error);
    if (!n) a.fail(error);
    return n;
}

std::shared_ptr<engine::Widget> widgetArg(const qn::QNArgs& a, unsigned i) {
    // nodeArg runs here in its default find mode, so reading a widget never creates one.
    auto w = engine::nodeAs<engine::Widget>(nodeArg(a, i));
    if (!w) a.fail(qn::texts::kNotWidget);
    return w;
}

std::shared_ptr<engine::Armature> armatureArg(const qn::QNArgs& a, unsigned i) {
    auto armature = engine::nodeAs<engine::Armature>(nodeArg(a, i));
    if (!armature) a.fail(qn::texts::kNotArmature);
    return armature;
}
