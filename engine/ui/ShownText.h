#pragma once

#include <string>

#include "engine/scene/Node.h"

namespace engine {

// The text a node shows, for the kinds that show one: text labels, text
// fields, text inputs, edit boxes, character-atlas labels (node or widget),
// a button's title and bitmap-font labels (widget or node). False, with out
// left alone, for every other kind. The kinds exclude one another, so the
// order they are tested in changes nothing.
bool shownText(const Node& node, std::string& out);

}  // namespace engine
