#pragma once

#include <memory>
#include <string>

#include "engine/scene/Node.h"

namespace engine {

// Text in a bitmap font; sized by the font's metrics (0 when the font file
// is missing).
class BitmapFontLabel : public Node {
public:
    static std::shared_ptr<BitmapFontLabel> create(const std::string& text, const std::string& fntFile);
    const char* kind() const override { return "BitmapFontLabel"; }

    const std::string& getString() const { return text; }
    void setString(const std::string& s);
    const std::string& getFntFile() const { return fntFile; }
    void setFntFile(const std::string& f);

protected:
    BitmapFontLabel(const std::string& text, const std::string& fntFile);

private:
    void resize();

    std::string text;
    std::string fntFile;
};

}  // namespace engine
