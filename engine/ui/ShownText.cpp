/*
 * Copies out a node's text by trying a run-time cast to one text class after another, since Node
 * itself has no text accessor.
 */
#include "engine/ui/ShownText.h"

#include "engine/scene/AtlasLabel.h"
#include "engine/scene/BitmapFontLabel.h"
#include "engine/scene/TextLabel.h"
#include "engine/ui/AtlasLabelWidget.h"
#include "engine/ui/BitmapFontWidget.h"
#include "engine/ui/Button.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/TextField.h"
#include "engine/ui/TextInput.h"

namespace engine {

bool shownText(const Node& node, std::string& out) {
    // The comma operator does the assignment first, then returns true; a failed cast is null and
    // falls through.
    if (auto* n = dynamic_cast<const TextLabel*>(&node)) return out = n->getString(), true;
    if (auto* n = dynamic_cast<const TextField*>(&node)) return out = n->getString(), true;
    if (auto* n = dynamic_cast<const TextInput*>(&node)) return out = n->getString(), true;
    // The placeholder is not consulted: a box without text gives true and an empty out.
    if (auto* n = dynamic_cast<const EditBox*>(&node)) return out = n->getText(), true;
    if (auto* n = dynamic_cast<const AtlasLabelWidget*>(&node)) return out = n->getString(), true;
    if (auto* n = dynamic_cast<const AtlasLabel*>(&node)) return out = n->getString(), true;
    if (auto* n = dynamic_cast<const Button*>(&node)) return out = n->getTitleText(), true;
    if (auto* n = dynamic_cast<const BitmapFontWidget*>(&node)) return out = n->getString(), true;
    if (auto* n = dynamic_cast<const BitmapFontLabel*>(&node)) return out = n->getString(), true;
    // Subclasses of the classes above match their base's test; an unrelated text class needs its
    // own, or ends here.
    return false;
}

}  // namespace engine
