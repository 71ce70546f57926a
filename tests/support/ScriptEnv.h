#pragma once

#include <memory>
#include <string>

#include "support/TempDir.h"
#include "support/TestFrame.h"

namespace qn {
class QNScript;
}

namespace qntest {

// A game directory in a temporary folder, on the resource search path, with a
// recording frame: tests write scripts as listings and run them for real.
class ScriptEnv {
public:
    ScriptEnv();
    ~ScriptEnv();

    // Writes URL + ".xml" from a listing (see assemble) or from raw XML.
    void write(const std::string& url, const std::string& listing);
    void writeXml(const std::string& url, const std::string& xml);
    // A loaded script on the frame; fails the test when it does not load.
    std::unique_ptr<qn::QNScript> load(const std::string& url, qn::QNScript* parent = nullptr);
    // Writes a listing as "test/main.qns" and runs it to its end with run(0).
    std::unique_ptr<qn::QNScript> runListing(const std::string& listing);

    const std::string& dir() const { return temp.path(); }

    TempDir temp;
    TestFrame frame;
};

}  // namespace qntest
