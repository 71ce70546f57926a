#pragma once

#include <map>
#include <memory>
#include <string>

namespace tinyxml2 {
class XMLDocument;
}

namespace qn {

// The cache of parsed XML documents by path: every mid-code file (and the XML
// data the scripts open) is read and parsed once. Documents stay until
// clear(), which a hot update calls so that changed files are read again.
class QNXmlMgr {
public:
    static QNXmlMgr& getSingleton();

    // The cached document, or the file read through the engine's file reader
    // and parsed; null (and nothing cached) when it cannot be read or parsed.
    tinyxml2::XMLDocument* get(const std::string& path);
    void clear();
    std::size_t size() const { return documents.size(); }

    ~QNXmlMgr();

private:
    QNXmlMgr() = default;

    std::map<std::string, std::unique_ptr<tinyxml2::XMLDocument>> documents;
};

}  // namespace qn
