/*
 * Declares a progress bar as three stored values: image file, percent and direction. Only
 * loadTexture sets the content size; the percent and direction can change without a new
 * measurement.
 */
#pragma once

#include <memory>
#include <string>

#include "engine/ui/Widget.h"

namespace engine {

// A progress bar: the image shown up to a percent (0 to 100).
class LoadingBar : public Widget {
public:
    enum class Direction { LeftToRight, RightToLeft };

    static std::shared_ptr<LoadingBar> create(const std::string& file = "", int percent = 0);
    const char* kind() const override { return "LoadingBar"; }

    void loadTexture(const std::string& file);
    const std::string& getImageFile() const { return imageFile; }
    int getPercent() const { return percent; }
    // Clamped to 0..100.
    void setPercent(int p) { percent = p < 0 ? 0 : (p > 100 ? 100 : p); }
    Direction getDirection() const { return direction; }
    void setDirection(Direction d) { direction = d; }

protected:
    LoadingBar() = default;

private:
    std::string imageFile;
    // Stays within 0 to 100, because setPercent is the only function that writes it.
    int percent = 0;
    Direction direction = Direction::LeftToRight;
};

}  // namespace engine
