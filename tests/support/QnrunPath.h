#pragma once

#include <cstdlib>

namespace qntest {

// The qnrun under test: $QNRUN, else the one the test program was built
// beside (its QNRUN_PATH definition), else null for a test to skip. Inline,
// and included only by those programs, so the definition is theirs.
inline const char* qnrunPath() {
    const char* path = std::getenv("QNRUN");
#ifdef QNRUN_PATH
    if (!path) path = QNRUN_PATH;
#endif
    return path;
}

}  // namespace qntest
