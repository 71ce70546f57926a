// Walks node paths over arbitrary XML documents with xmlGet and xmlGetSize in
// a script. Input: node paths separated by '\n', a 0 byte, then the document
// (without a 0 byte, the whole input is the document and the path is empty).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "QuietFrame.h"
#include "SearchDir.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"

namespace {

constexpr std::size_t kMaxPaths = 8;

// x=xmlCreate(doc), then value=xmlGet(x,pI) and count=xmlGetSize(x,pI) for
// each path variable pI.
std::string scriptText() {
    std::string vars = "<v n=\"doc\" t=\"s\"></v><v n=\"x\"/><v n=\"value\"/><v n=\"count\"/>";
    std::string orders = "<o n=\"xmlCreate\"><o>x</o><i>doc</i></o>";
    for (std::size_t i = 0; i < kMaxPaths; ++i) {
        const std::string p = "p" + std::to_string(i);
        vars += "<v n=\"" + p + "\" t=\"s\"></v>";
        orders += "<o n=\"xmlGet\"><o>value</o><i>x</i><i>" + p + "</i></o>";
        orders += "<o n=\"xmlGetSize\"><o>count</o><i>x</i><i>" + p + "</i></o>";
    }
    return "<s>" + vars + orders + "</s>";
}

struct Harness {
    Harness() {
        const std::string path = qnfuzz::makeSearchDir() + "/xmlpath.qns.xml";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) std::abort();
        const std::string text = scriptText();
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        script = std::make_unique<qn::QNScript>(&frame);
        script->setUrl("xmlpath.qns");
        if (!script->loadMidCode()) std::abort();
    }
    qnfuzz::QuietFrame frame;
    std::unique_ptr<qn::QNScript> script;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    qn::QNScript& s = *harness.script;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = input.find('\0');
    std::vector<std::string> paths;
    if (zero == std::string::npos) {
        paths.emplace_back();
    } else {
        for (std::size_t begin = 0; begin <= zero && paths.size() < kMaxPaths;) {
            std::size_t end = input.find('\n', begin);
            if (end == std::string::npos || end > zero) end = zero;
            paths.push_back(input.substr(begin, end - begin));
            begin = end + 1;
        }
    }
    // Unused paths stay empty and read the root.
    s.getVar("doc")->setValue(zero == std::string::npos ? input : input.substr(zero + 1));
    for (std::size_t i = 0; i < paths.size(); ++i) s.getVar("p" + std::to_string(i))->setValue(paths[i]);
    qnfuzz::runPastFailures(s);
    // Frees within the run what the run made (documents, texts): the fuzzer
    // checks for leaks whenever a run ends with more allocations than
    // releases.
    s.quickReset();
    return 0;
}
