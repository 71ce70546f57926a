#pragma once

#include <stdexcept>

namespace engine {

// A member of one of the engine's JSON files has the wrong type; the message
// names the place ("root/children/2: tag must be a number").
struct JsonFieldError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace engine
