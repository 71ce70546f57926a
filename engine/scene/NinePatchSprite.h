#pragma once

#include <memory>
#include <string>

#include "engine/scene/Node.h"

namespace engine {

// An image stretched to a size with its borders kept: the cap insets mark
// the stretched middle part in image pixels.
class NinePatchSprite : public Node {
public:
    // A preferred size with a zero side takes that side from the image.
    static std::shared_ptr<NinePatchSprite> create(const std::string& imageFile, const Rect& capInsets,
                                                   const Size& preferredSize);
    const char* kind() const override { return "NinePatchSprite"; }

    const std::string& getImageFile() const { return imageFile; }
    const Rect& getCapInsets() const { return capInsets; }
    void setCapInsets(const Rect& r) { capInsets = r; }
    const Size& getOriginalSize() const { return originalSize; }
    void setPreferredSize(const Size& s);

protected:
    NinePatchSprite(const std::string& file, const Rect& insets, const Size& preferred);

private:
    std::string imageFile;
    Rect capInsets;
    Size originalSize;
};

}  // namespace engine
