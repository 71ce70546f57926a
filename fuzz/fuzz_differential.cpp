// Bytes choose a random script (the generator of the differential test); the
// script runs with the run loop's fast paths and without, at several budgets,
// and any difference a script could see aborts with both states.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SearchDir.h"
#include "app/QNLibraries.h"
#include "frame/QNGameFrame.h"
#include "runtime/QNScript.h"
#include "runtime/QNXmlMgr.h"
#include "support/MidCode.h"
#include "support/RandomScript.h"
#include "support/ScriptDifferential.h"

namespace {

class RecordingFrame : public qn::QNGameFrame {
public:
    RecordingFrame() { qn::usePlatformFiles(); }
    ~RecordingFrame() override { shutdown(); }
    void onRunError(const std::string& text) override { errors.push_back(text); }
    void onTrace(const std::string&) override {}
    void onTrace2(const std::string&) override {}
    void onRegHandler(qn::QNScript* s) override { qn::registerCoreLibraries(*s); }
    std::vector<std::string> errors;
};

const std::string& workDir() {
    static const std::string dir = qnfuzz::makeSearchDir();
    return dir;
}

void writeFile(const std::string& url, const std::string& listing) {
    const std::string path = workDir() + "/" + url + ".xml";
    const std::string xml = qntest::assemble(listing);
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(xml.data(), 1, xml.size(), f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        std::system(("mkdir -p " + workDir() + "/test").c_str());
        return true;
    }();
    (void)ready;
    std::size_t at = 0;
    // Past the input's end every choice is 0: the script just gets shorter.
    qntest::RandomScript generator([&] {
        uint32_t x = 0;
        for (int i = 0; i < 2 && at < size; ++i) x = x << 8 | data[at++];
        return x;
    });
    const unsigned orders = size ? data[0] % 64 + 1 : 1;
    if (size) ++at;
    const std::string listing = generator.listing(orders);
    writeFile(qntest::RandomScript::kCalleeUrl, qntest::RandomScript::calleeListing());
    writeFile("test/main.qns", listing);
    qn::QNXmlMgr::getSingleton().clear();
    RecordingFrame frame;
    for (unsigned budget : {1u, 2u, 3u, 5u, 200u}) {
        const std::string difference = qntest::compareFastAndPlain(
            frame, "test/main.qns", budget, budget == 200 ? 20 : 300 / budget, qntest::RandomScript::variableNames(),
            &frame.errors);
        if (!difference.empty()) {
            std::fprintf(stderr, "%s\n%s\n", difference.c_str(), listing.c_str());
            std::abort();
        }
        frame.errors.clear();
    }
    return 0;
}
