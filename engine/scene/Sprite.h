#pragma once

#include <memory>
#include <string>

#include "engine/scene/Node.h"

namespace engine {

// An image. Its content size is the image's size; a missing image gives a
// sprite of size 0 (and a log line), never a failure.
class Sprite : public Node {
public:
    static std::shared_ptr<Sprite> create(const std::string& imageFile = "");
    const char* kind() const override { return "Sprite"; }

    const std::string& getImageFile() const { return imageFile; }
    // Takes the new image's size.
    void setImageFile(const std::string& file);
    bool isFlippedX() const { return flippedX; }
    bool isFlippedY() const { return flippedY; }
    void setFlippedX(bool f) { flippedX = f; }
    void setFlippedY(bool f) { flippedY = f; }

protected:
    explicit Sprite(const std::string& file);

private:
    std::string imageFile;
    bool flippedX = false;
    bool flippedY = false;
};

}  // namespace engine
