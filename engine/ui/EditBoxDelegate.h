#pragma once

#include <string>

namespace engine {

class EditBox;

// Told about the keyboard's work on an edit box.
class EditBoxDelegate {
public:
    virtual ~EditBoxDelegate() = default;
    virtual void editBoxEditingDidBegin(EditBox& box) {}
    virtual void editBoxEditingDidEnd(EditBox& box) {}
    virtual void editBoxTextChanged(EditBox& box, const std::string& text) {}
    virtual void editBoxReturn(EditBox& box) = 0;
};

}  // namespace engine
