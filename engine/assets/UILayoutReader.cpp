/*
 * Turns UI layout JSON into a widget tree; the file reader fetches the bytes, passes them to the
 * text reader and logs the fault that one reports.
 */
#include "engine/assets/UILayoutReader.h"

#include <nlohmann/json.hpp>

#include "engine/assets/LoadFailureMemo.h"
#include "engine/assets/NodeJsonBuilder.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

namespace engine {

WidgetPtr UILayoutReader::widgetFromText(const std::string& bytes, const TextConverter& fromUtf8,
                                         std::string* error) {
    // Covers building as well as parsing, so a std::exception from either gives null, not half a
    // tree.
    try {
        const nlohmann::json doc = nlohmann::json::parse(bytes);
        NodeJsonBuilder builder(fromUtf8);
        return builder.buildWidget(NodeJsonBuilder::fileRoot(doc, "ui-layout"), "root");
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
}

WidgetPtr UILayoutReader::widgetFromFile(const std::string& path, const TextConverter& fromUtf8) {
    // Shared by all calls: a path recalled here fails with its remembered error before the file is
    // read.
    static LoadFailureMemo failed;
    std::string error;
    if (failed.recall(path, error)) {
        Log::assetFailed("UI layout " + path + ": " + error);
        return nullptr;
    }
    std::string bytes;
    if (!FileUtils::getInstance().getContents(path, bytes)) {
        // Not remembered, unlike a parse or build fault, so a later call looks for the file again.
        Log::assetFailed("UI layout not found: " + path);
        return nullptr;
    }
    WidgetPtr widget = widgetFromText(bytes, fromUtf8, &error);
    if (widget) {
        failed.forget(path);
        return widget;
    }
    Log::assetFailed("UI layout " + path + ": " + error);
    failed.remember(path, error);
    return nullptr;
}

}  // namespace engine
