/*
 * Prepares a temporary game folder, turns listings into script files there and runs them on the
 * recording frame. The document cache is shared by the whole process, so it is emptied at both
 * ends of a test and after each write; otherwise a script could load from an older document.
 */
#include "support/ScriptEnv.h"

#include <gtest/gtest.h>

#include "engine/platform/FileUtils.h"
#include "runtime/QNScript.h"
#include "runtime/QNXmlMgr.h"
#include "support/MidCode.h"

namespace qntest {

ScriptEnv::ScriptEnv() {
    // Each test starts from an empty document cache on its own folder.
    qn::QNXmlMgr::getSingleton().clear();
    engine::FileUtils::getInstance().setSearchPaths({temp.path()});
}

ScriptEnv::~ScriptEnv() { qn::QNXmlMgr::getSingleton().clear(); }

void ScriptEnv::write(const std::string& url, const std::string& listing) { writeXml(url, assemble(listing)); }

void ScriptEnv::writeXml(const std::string& url, const std::string& xml) {
    temp.writeFile(url + ".xml", xml);
    // A rewritten file must be read again.
    qn::QNXmlMgr::getSingleton().clear();
}

std::unique_ptr<qn::QNScript> ScriptEnv::load(const std::string& url, qn::QNScript* parent) {
    // The script keeps working on this environment's frame, so let go of it before the
    // environment.
    auto script = std::make_unique<qn::QNScript>(&frame, nullptr, parent);
    script->setUrl(url);
    // A failed load is recorded but does not stop the test; the caller still gets a script object.
    EXPECT_TRUE(script->loadMidCode()) << url;
    return script;
}

std::unique_ptr<qn::QNScript> ScriptEnv::runListing(const std::string& listing) {
    write("test/main.qns", listing);
    auto script = load("test/main.qns");
    script->run(0);
    return script;
}

}  // namespace qntest
