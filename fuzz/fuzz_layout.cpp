// Reads arbitrary bytes as a UI layout file and as a scene file, and dumps
// whatever tree comes out. No image or font is on the search path, so every
// file name in the input is a missing asset.

#include <cstdint>
#include <string>

#include "engine/assets/SceneDump.h"
#include "engine/assets/SceneReader.h"
#include "engine/assets/UILayoutReader.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        engine::Log::setSink([](std::string_view) {});
        engine::FileUtils::getInstance().setSearchPaths({"/nonexistent-fuzz-assets"});
        return true;
    }();
    (void)quiet;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (auto widget = engine::UILayoutReader::widgetFromText(bytes, {}, &error))
        (void)engine::SceneDump::toJson(*widget);
    if (auto node = engine::SceneReader::nodeFromText(bytes, {}, &error)) (void)engine::SceneDump::toJson(*node);
    return 0;
}
