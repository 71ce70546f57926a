// Reads arbitrary bytes as a UI layout file and as a scene file, dumps
// whatever tree comes out and draws it into a small frame. The search path
// holds two images ("a.png" with alpha, "b.png" without), a bitmap font
// ("f.fnt", its page "a.png") and the animation "bot" (bones showing an
// image and a turned frame "arm" of a sprite list); every other file name is
// a missing asset.

#include <cstdint>
#include <fstream>
#include <string>

#include <cairo.h>

#include "SearchDir.h"
#include "engine/assets/ArmatureDataManager.h"
#include "engine/assets/SceneDump.h"
#include "engine/assets/SceneReader.h"
#include "engine/assets/UILayoutReader.h"
#include "engine/base/Log.h"
#include "engine/platform/GLView.h"
#include "engine/render/Canvas.h"
#include "engine/render/SceneRenderer.h"

namespace {

void writeImage(const std::string& path, cairo_format_t format, int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(format, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, 0.9, 0.3, 0.2, 0.6);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.1, 0.8, 0.3);
    cairo_rectangle(cr, 0, 0, w / 2.0, h / 2.0);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

std::string makeAssets() {
    const std::string dir = qnfuzz::makeSearchDir();
    writeImage(dir + "/a.png", CAIRO_FORMAT_ARGB32, 8, 6);
    writeImage(dir + "/b.png", CAIRO_FORMAT_RGB24, 3, 5);
    std::ofstream(dir + "/f.fnt") << "common lineHeight=6\npage id=0 file=\"a.png\"\n"
                                     "char id=65 x=0 y=0 width=4 height=6 xoffset=0 yoffset=0 xadvance=5 page=0\n"
                                     "char id=66 x=4 y=1 width=9 height=9 xoffset=-2 yoffset=-3 xadvance=3 page=7\n";
    std::ofstream(dir + "/s.plist")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>frames</key><dict><key>arm</key><dict>"
           "<key>frame</key><string>{{1,1},{4,6}}</string><key>offset</key><string>{1,-1}</string>"
           "<key>rotated</key><true/><key>sourceSize</key><string>{6,8}</string></dict></dict>"
           "<key>metadata</key><dict><key>format</key><integer>2</integer>"
           "<key>textureFileName</key><string>a.png</string></dict></dict></plist>";
    std::ofstream(dir + "/bot.json")
        << R"({"type": "animation", "version": 1, "spriteSheets": [{"plist": "s.plist"}], "armatures": [{"name": "bot",
             "bones": [{"name": "body", "displays": [{"image": "b.png"}]},
                       {"name": "arm", "parent": "body", "position": [3, 2], "rotation": 45, "opacity": 99,
                        "displays": [{"frame": "arm"}, {"frame": "gone"}]}],
             "movements": [{"name": "m", "frames": 2, "fps": 10, "bones": {}}]}]})";
    engine::ArmatureDataManager::getInstance().addArmatureFile("bot.json");
    return dir;
}

// Drawn as is, and through a show-all view that shrinks the design area.
void draw(const engine::Node& node) {
    static const std::shared_ptr<engine::GLView> view = [] {
        auto v = engine::GLView::create();
        v->setFrameSize(48, 40);
        v->setDesignResolutionSize(96, 64, engine::ResolutionPolicy::ShowAll);
        return v;
    }();
    engine::Canvas canvas(48, 40);
    const engine::SceneRenderer renderer;
    renderer.render(node, nullptr, canvas);
    renderer.render(node, view.get(), canvas);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        engine::Log::setSink([](std::string_view) {});
        makeAssets();
        return true;
    }();
    (void)quiet;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (auto widget = engine::UILayoutReader::widgetFromText(bytes, {}, &error)) {
        (void)engine::SceneDump::toJson(*widget);
        draw(*widget);
    }
    if (auto node = engine::SceneReader::nodeFromText(bytes, {}, &error)) {
        (void)engine::SceneDump::toJson(*node);
        draw(*node);
    }
    return 0;
}
