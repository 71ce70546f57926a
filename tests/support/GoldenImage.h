#pragma once

#include <string>

#include <gtest/gtest.h>

namespace engine {
class Canvas;
}

namespace qntest {

// Compares a rendered picture with its expected image,
// tests/<folder>/golden/<name>.png in the source tree. Antialiasing may
// differ a little between builds, so the picture matches while at most
// `maxShare` of its pixels differ from the expected ones by more than
// `channelTolerance` in some channel.
//
// With QN_UPDATE_GOLDEN=1 in the environment the picture becomes the
// expected image instead (run the test program once after a deliberate
// change, then look at the images before committing them). On a mismatch
// the picture is written beside the temporary directory's
// qn-golden-failures/ for a look.
testing::AssertionResult matchesGolden(const engine::Canvas& picture, const std::string& folder,
                                       const std::string& name, double maxShare = 0.01, int channelTolerance = 24);

}  // namespace qntest
