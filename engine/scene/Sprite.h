#pragma once

#include <memory>
#include <string>

#include "engine/assets/SpriteFrame.h"
#include "engine/scene/Node.h"

namespace engine {

// An image: a frame of a loaded sprite sheet when one has the name, else an
// image file. Its content size is the image's (a frame's untrimmed size); a
// missing image gives a sprite of size 0 (and a log line), never a failure.
class Sprite : public Node {
public:
    static std::shared_ptr<Sprite> create(const std::string& imageFile = "");
    const char* kind() const override { return "Sprite"; }

    // The name as given: a frame name or an image file.
    const std::string& getImageFile() const { return imageFile; }
    // Takes the new image's size. The frame is looked up now: sheets loaded
    // later do not change the sprite.
    void setImageFile(const std::string& file);
    // The sprite-sheet frame shown; null when the sprite shows an image file.
    const std::shared_ptr<const SpriteFrame>& getSpriteFrame() const { return frame; }
    bool isFlippedX() const { return flippedX; }
    bool isFlippedY() const { return flippedY; }
    void setFlippedX(bool f) { flippedX = f; }
    void setFlippedY(bool f) { flippedY = f; }

protected:
    explicit Sprite(const std::string& file);

private:
    std::string imageFile;
    std::shared_ptr<const SpriteFrame> frame;
    bool flippedX = false;
    bool flippedY = false;
};

}  // namespace engine
