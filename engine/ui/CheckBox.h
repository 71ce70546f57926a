/*
 * Declares a two-state box: its release hook flips the selected flag, and code can set the flag
 * directly through setSelected.
 */
#pragma once

#include <memory>
#include <string>

#include "engine/ui/Widget.h"

namespace engine {

// A box that a tap selects or clears.
class CheckBox : public Widget {
public:
    static std::shared_ptr<CheckBox> create(const std::string& backgroundFile = "", const std::string& crossFile = "");
    const char* kind() const override { return "CheckBox"; }

    void loadTextures(const std::string& backgroundFile, const std::string& crossFile);
    const std::string& getBackgroundFile() const { return backgroundFile; }
    const std::string& getCrossFile() const { return crossFile; }
    bool isSelected() const { return selected; }
    void setSelected(bool s) { selected = s; }

protected:
    CheckBox();
    // Flips the current value, so a setSelected call between two releases counts: after
    // setSelected(true), the next release clears the box.
    void onReleased() override { selected = !selected; }

private:
    std::string backgroundFile;
    std::string crossFile;
    bool selected = false;
};

}  // namespace engine
