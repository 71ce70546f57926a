#pragma once

#include <string>

#include "engine/base/TextConverter.h"
#include "engine/scene/Node.h"

namespace engine {

// Reads scene files: a JSON document of type "scene" whose root is a node
// tree; nodes may carry named components, of which render components show a
// child node (docs/formats.md). Texts in the file are UTF-8; `fromUtf8`
// turns them into the program's byte strings.
class SceneReader {
public:
    // The node tree of the file found on the search paths, or null with a
    // log line naming the file and the fault.
    static NodePtr nodeFromFile(const std::string& path, const TextConverter& fromUtf8 = {});
    // The same from the file's bytes; the fault goes to `error`, not the log.
    static NodePtr nodeFromText(const std::string& bytes, const TextConverter& fromUtf8 = {},
                                std::string* error = nullptr);
};

}  // namespace engine
