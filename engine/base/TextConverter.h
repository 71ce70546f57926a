#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {

// Converts text between the program's byte strings and UTF-8 (the encoding
// of layout, scene and dump files). An empty converter keeps the bytes.
using TextConverter = std::function<std::string(std::string_view)>;

inline std::string convertText(const TextConverter& convert, std::string_view text) {
    return convert ? convert(text) : std::string(text);
}

}  // namespace engine
