#pragma once

#include <functional>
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

    // Reads the whole file at a path into bytes; false when it cannot.
    using Reader = std::function<bool(const std::string& path, std::string& bytes)>;

    // The cached document, or the file read through the reader and parsed;
    // null (and nothing cached) when it cannot be read or parsed.
    tinyxml2::XMLDocument* get(const std::string& path);
    // The platform's file reader, with its resource search paths; until one
    // is set, paths are read as they stand.
    void setReader(Reader r) { reader = std::move(r); }
    void clear();
    // Drops one document (a file that changed); false when none was kept.
    bool forget(const std::string& path);
    std::size_t size() const { return documents.size(); }

    ~QNXmlMgr();

private:
    QNXmlMgr() = default;

    Reader reader;
    std::map<std::string, std::unique_ptr<tinyxml2::XMLDocument>> documents;
};

}  // namespace qn
