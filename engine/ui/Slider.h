/*
 * Declares a slider that stores three image names and a percent. Touches and setPercent both
 * change the percent; only the bar image sets the content size, whose width is also the length the
 * finger is measured against.
 */
#pragma once

#include <memory>
#include <string>

#include "engine/ui/Widget.h"

namespace engine {

// A bar with a ball the finger drags; the percent (0 to 100) follows the
// finger along the bar.
class Slider : public Widget {
public:
    static std::shared_ptr<Slider> create(const std::string& barFile = "", const std::string& ballFile = "");
    const char* kind() const override { return "Slider"; }

    void loadBarTexture(const std::string& file);
    void loadBallTexture(const std::string& file) { ballFile = file; }
    void loadProgressBarTexture(const std::string& file) { progressFile = file; }
    const std::string& getBarFile() const { return barFile; }
    const std::string& getBallFile() const { return ballFile; }
    const std::string& getProgressBarFile() const { return progressFile; }
    int getPercent() const { return percent; }
    // Clamped to 0..100.
    void setPercent(int p);

    bool onTouchBegan(const Touch& touch) override;
    void onTouchMoved(const Touch& touch) override;

protected:
    Slider();

private:
    // Takes a point in world coordinates and leaves the percent alone while the bar has no width.
    void followFinger(const Vec2& world);

    std::string barFile;
    std::string ballFile;
    std::string progressFile;
    int percent = 0;
};

}  // namespace engine
