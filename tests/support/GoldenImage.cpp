/*
 * Compares a rendered picture pixel by pixel with a PNG from the source tree, or writes that PNG
 * when the environment asks for an update. The outcome goes back as a gtest assertion result whose
 * message names the files involved. The source tree is found through QN_SOURCE_DIR, or else taken
 * to be the current directory.
 */
#include "support/GoldenImage.h"

#include <cstdlib>
#include <cstring>

#include <boost/filesystem.hpp>

#include "engine/render/Canvas.h"

namespace qntest {

namespace {

std::string sourceDir() {
    const char* s = std::getenv("QN_SOURCE_DIR");
    return s && *s ? s : ".";
}

// The largest difference in r, g or b, not their sum: (10, 20, 30) against (12, 50, 30) gives 30,
// which is over a tolerance of 24.
int channelDistance(const engine::Canvas::Pixel& a, const engine::Canvas::Pixel& b) {
    int d = std::abs(a.r - b.r);
    d = std::max(d, std::abs(a.g - b.g));
    return std::max(d, std::abs(a.b - b.b));
}

}  // namespace

testing::AssertionResult matchesGolden(const engine::Canvas& picture, const std::string& folder,
                                       const std::string& name, double maxShare, int channelTolerance) {
    namespace fs = boost::filesystem;
    const fs::path expectedPath = fs::path(sourceDir()) / "tests" / folder / "golden" / (name + ".png");
    const char* update = std::getenv("QN_UPDATE_GOLDEN");
    // Only the exact value "1" updates. This path returns before the old image is read, so nothing
    // is compared in that run.
    if (update && std::strcmp(update, "1") == 0) {
        fs::create_directories(expectedPath.parent_path());
        if (!picture.writePng(expectedPath.string()))
            return testing::AssertionFailure() << "cannot write " << expectedPath.string();
        return testing::AssertionSuccess() << "updated " << expectedPath.string();
    }
    auto expected = engine::Canvas::readPng(expectedPath.string());
    // Called only while a failure message is being built, so a matching picture leaves no file
    // behind.
    auto keep = [&] {
        fs::path dir = fs::temp_directory_path() / "qn-golden-failures";
        boost::system::error_code ec;
        fs::create_directories(dir, ec);
        fs::path out = dir / (name + ".png");
        picture.writePng(out.string());
        return out.string();
    };
    if (!expected)
        return testing::AssertionFailure() << "no expected image " << expectedPath.string()
                                           << " (QN_UPDATE_GOLDEN=1 makes it); the picture is in " << keep();
    // The sizes must agree before the loop, which reads both images at the same x and y.
    if (expected->width() != picture.width() || expected->height() != picture.height())
        return testing::AssertionFailure() << name << ": the picture is " << picture.width() << "x" << picture.height()
                                           << ", the expected image " << expected->width() << "x"
                                           << expected->height();
    long differing = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (channelDistance(picture.pixel(x, y), expected->pixel(x, y)) > channelTolerance) ++differing;
    // In a 200x100 picture, 200 differing pixels give a share of 0.01 and still pass a maxShare of
    // 0.01; 201 fail.
    const double share = static_cast<double>(differing) / (static_cast<double>(picture.width()) * picture.height());
    if (share <= maxShare) return testing::AssertionSuccess();
    return testing::AssertionFailure() << name << ": " << differing << " pixels (" << share * 100
                                       << "%) differ from " << expectedPath.string() << "; the picture is in "
                                       << keep();
}

}  // namespace qntest
