/*
 * Runs the editing state of a text box and reports each step to its delegate, if that still
 * exists. A session goes openKeyboard, typeText, closeKeyboard.
 */
#include "engine/ui/EditBox.h"

#include "engine/ui/EditBoxDelegate.h"

namespace engine {

std::shared_ptr<EditBox> EditBox::create(const Size& size, const std::string& backgroundFile) {
    return std::shared_ptr<EditBox>(new EditBox(size, backgroundFile));
}

EditBox::EditBox(const Size& size, const std::string& file) : backgroundFile(file) {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(size);
}

void EditBox::openKeyboard() {
    // A repeated open does not report a second beginning.
    if (editing) return;
    editing = true;
    if (auto d = delegate.lock()) d->editBoxEditingDidBegin(*this);
}

void EditBox::typeText(const std::string& t) {
    text = t;
    if (auto d = delegate.lock()) d->editBoxTextChanged(*this, text);
}

void EditBox::closeKeyboard(bool pressedReturn) {
    if (!editing) return;
    // Cleared before the callbacks, so isEditing is already false inside them and a callback can
    // open the keyboard again.
    editing = false;
    if (auto d = delegate.lock()) d->editBoxEditingDidEnd(*this);
    if (!pressedReturn) return;
    // Locked again because the delegate may have been released during the first callback.
    if (auto d = delegate.lock()) d->editBoxReturn(*this);
}

}  // namespace engine
