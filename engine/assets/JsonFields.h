#pragma once

#include <algorithm>
#include <cfloat>
#include <climits>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/assets/JsonFieldError.h"

namespace engine {

// Reading the members of the engine's JSON files (layouts, scenes,
// animations): a member may be missing (its fallback), but one of the wrong
// type fails the whole file with a message that names the place
// ("root/children/2: tag must be a number").
namespace jsonFields {

using nlohmann::json;

[[noreturn]] inline void fail(const std::string& where, const std::string& what) {
    throw JsonFieldError(where + ": " + what);
}

inline const json* member(const json& o, const char* key) {
    auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}

// Clamped: a double beyond the float range has no float value.
inline float toFloat(double d) { return static_cast<float>(std::min<double>(FLT_MAX, std::max<double>(-FLT_MAX, d))); }

inline float number(const json& o, const char* key, const std::string& where, float fallback) {
    const json* v = member(o, key);
    if (!v) return fallback;
    if (!v->is_number()) fail(where, std::string(key) + " must be a number");
    return toFloat(v->get<double>());
}

// Clamped before the conversion: an out-of-range double is no int.
inline int integer(const json& o, const char* key, const std::string& where, int fallback, int lo = INT_MIN,
                   int hi = INT_MAX) {
    const json* v = member(o, key);
    if (!v) return fallback;
    if (!v->is_number()) fail(where, std::string(key) + " must be a number");
    return static_cast<int>(std::min<double>(hi, std::max<double>(lo, v->get<double>())));
}

inline std::string text(const json& o, const char* key, const std::string& where, const std::string& fallback = "") {
    const json* v = member(o, key);
    if (!v) return fallback;
    if (!v->is_string()) fail(where, std::string(key) + " must be a text");
    return v->get<std::string>();
}

// A missing list is an empty one.
inline const json& list(const json& o, const char* key, const std::string& where) {
    static const json empty = json::array();
    const json* v = member(o, key);
    if (!v) return empty;
    if (!v->is_array()) fail(where, std::string(key) + " must be a list");
    return *v;
}

}  // namespace jsonFields
}  // namespace engine
