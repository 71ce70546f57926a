#pragma once

#include <memory>
#include <string>

#include "engine/scene/Node.h"

namespace engine {

// Text drawn from a glyph image: cells of itemWidth × itemHeight, the first
// cell showing `startChar`, the next ones the following byte values.
class AtlasLabel : public Node {
public:
    static std::shared_ptr<AtlasLabel> create(const std::string& text, const std::string& charMapFile,
                                              int itemWidth, int itemHeight, int startChar);
    const char* kind() const override { return "AtlasLabel"; }

    const std::string& getString() const { return text; }
    void setString(const std::string& s);
    const std::string& getCharMapFile() const { return charMapFile; }
    int getItemWidth() const { return itemWidth; }
    int getItemHeight() const { return itemHeight; }
    int getStartChar() const { return startChar; }

protected:
    AtlasLabel(const std::string& text, const std::string& charMapFile, int itemWidth, int itemHeight,
               int startChar);

private:
    std::string text;
    std::string charMapFile;
    int itemWidth;
    int itemHeight;
    int startChar;
};

}  // namespace engine
