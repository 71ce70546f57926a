#pragma once

#include <string>

namespace qn {

// One queued download.
struct QNDownFileInfo {
    std::string url;
    std::string filePath;
};

}  // namespace qn
