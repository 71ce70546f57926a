#pragma once

#include <initializer_list>
#include <string>

#include "engine/scene/Node.h"
#include "stage/StageTexts.h"

// Node URLs: scripts name scene nodes by a path of segments separated by "/",
// resolved from the game layer on every use, so they never hold a node.
//
//   ##n     the child with tag n (create mode: a new UI layer)
//   #n      a widget's attached node with tag n, else the child with tag n
//           (create mode: a new plain node)
//   +name   the node shown by the render component called name
//   :n      the first widget with tag n in a UI layer's tree, or a widget's
//           widget child with tag n (create mode: a new empty widget)
//   i       the child at position i (canonical unsigned decimal)
//   name    the first widget so named in a UI layer's tree, or a widget's
//           widget child so named
//
// n is read the way atol reads it. Runs of "/" are one separator; the empty
// URL names the game layer.

// The mode that only looks up, and the one that creates missing nodes (any
// other mode only looks up).
constexpr int kNodeUrlFind = 0;
constexpr int kNodeUrlCreate = 1;

// Resolves `url` from the game layer of the stage. On failure returns null and
// sets errorText to one of the resolver's texts, filled in: kNodeMissing,
// kComponentMissing, kControlMissing, kIndexMissing or kNodeTooDeep of
// qn::texts (the URL as written, then the failing segment), or kNoStage
// before createStage. Nodes created before the failing segment stay. On
// success errorText is left alone.
engine::NodePtr handleNodeUrl(const std::string& url, int mode, std::string& errorText);
// The same from any root node.
engine::NodePtr handleNodeUrl(const engine::NodePtr& root, const std::string& url, int mode, std::string& errorText);

// A URL that resolves back to the node, from the game layer: a widget of a
// UI layer by its name, else its tag, straight from the layer; another node
// by its tag under its parent ("##n" for a UI layer, "#n" otherwise), else
// its index. Every choice is checked by resolving it. False for a node
// outside the game layer, or one no URL reaches (a tag shared with an
// attached sibling).
bool nodeUrlOf(const engine::Node& node, std::string& url);
// The same from any root node.
bool nodeUrlOf(const engine::NodePtr& root, const engine::Node& node, std::string& url);

// Puts a new node under a parent: attached to a widget as one of its nodes,
// otherwise added as a child. The node keeps its tag and z-order.
void attachNode(engine::Node& parent, const engine::NodePtr& node);
// Takes a node from its parent: a widget child from a widget, an attached
// node from a widget, a child from anything else. Clean-up stops the node's
// actions and schedules. A node without a parent is left alone.
void detachNode(engine::Node& node, bool cleanup = true);

// A text with each "%s" replaced by the next argument. Never truncates.
std::string fillText(const char* format, std::initializer_list<std::string> args);
