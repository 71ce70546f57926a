#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "engine/platform/FileUtils.h"
#include "runtime/QNXmlMgr.h"
#include "support/MidCode.h"

// A process that polls its empty queue with pRecv: its turn ends at the
// first pRecv of every frame.
inline const char* const kBenchPoller = R"(
v r
v b
v got
v from
v loop n 1
o bufCreate b
o pRecv got from b
o goto r loop
)";

// A game folder in /tmp, on the search path while it lives, for the scripts
// a benchmark writes as listings (the tests' listing form).
class BenchGame {
public:
    explicit BenchGame(const char* name) {
        std::string pattern = std::string("/tmp/") + name + "_XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        root = pattern;
        engine::FileUtils::getInstance().setSearchPaths({root});
        qn::QNXmlMgr::getSingleton().clear();
    }
    ~BenchGame() {
        qn::QNXmlMgr::getSingleton().clear();
        std::filesystem::remove_all(root);
    }
    BenchGame(const BenchGame&) = delete;
    BenchGame& operator=(const BenchGame&) = delete;

    // Writes the mid code of the script URL (url + ".xml").
    void write(const std::string& url, const char* listing) const {
        const std::filesystem::path file = root + "/" + url + ".xml";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << qntest::assemble(listing);
    }
    const std::string& path() const { return root; }

private:
    std::string root;
};
