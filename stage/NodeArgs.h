#pragma once

#include <memory>

#include "engine/scene/Node.h"
#include "runtime/QNArgs.h"
#include "stage/handleNodeUrl.h"

namespace engine {
class Armature;
class Widget;
}  // namespace engine

// Node URL inputs, read through an order's argument reader. Input i is
// resolved afresh in `mode` (stage/handleNodeUrl.h); a URL that names no node
// fails the order with the resolver's text, as every failed read does: the
// report goes through the order's library and the order is entered again.
engine::NodePtr nodeArg(const qn::QNArgs& a, unsigned i, int mode = kNodeUrlFind);
// The widget input i names; a node of another kind fails with kNotWidget.
std::shared_ptr<engine::Widget> widgetArg(const qn::QNArgs& a, unsigned i);
// The armature input i names; a node of another kind fails with kNotArmature.
std::shared_ptr<engine::Armature> armatureArg(const qn::QNArgs& a, unsigned i);
