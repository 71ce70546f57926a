#pragma once

#include <memory>
#include <string>

#include "engine/ui/Widget.h"

namespace engine {

// An image widget; its size is the image's.
class ImageView : public Widget {
public:
    static std::shared_ptr<ImageView> create(const std::string& file = "");
    const char* kind() const override { return "ImageView"; }

    void loadTexture(const std::string& file);
    const std::string& getImageFile() const { return imageFile; }

protected:
    ImageView() = default;

private:
    std::string imageFile;
};

}  // namespace engine
