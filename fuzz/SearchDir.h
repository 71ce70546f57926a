#pragma once

#include <cstdlib>
#include <string>

#include <stdlib.h>

#include "engine/platform/FileUtils.h"

namespace qnfuzz {

// A fresh folder under /tmp, made the only resource search path, for the
// scripts a target writes. A run that cannot make it stops at once.
inline std::string makeSearchDir() {
    char tmpl[] = "/tmp/qnfuzz-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) std::abort();
    engine::FileUtils::getInstance().setSearchPaths({dir});
    return dir;
}

}  // namespace qnfuzz
