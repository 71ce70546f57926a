#pragma once

#include <string>

#include "engine/base/TextConverter.h"
#include "engine/ui/Widget.h"

namespace engine {

// Reads UI layout files: a JSON document of type "ui-layout" whose root is a
// widget tree (docs/formats.md). Texts in the file are UTF-8; `fromUtf8`
// turns them into the program's byte strings.
class UILayoutReader {
public:
    // The widget tree of the file found on the search paths, or null with a
    // log line naming the file and the fault.
    static WidgetPtr widgetFromFile(const std::string& path, const TextConverter& fromUtf8 = {});
    // The same from the file's bytes; the fault goes to `error`, not the log.
    static WidgetPtr widgetFromText(const std::string& bytes, const TextConverter& fromUtf8 = {},
                                    std::string* error = nullptr);
};

}  // namespace engine
