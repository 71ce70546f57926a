/*
 * Serves parsed XML documents by path from one map, reading and parsing on a miss. The map keeps
 * ownership of what get returns, so a pointer from it dangles after clear or after forget of its
 * path.
 */
#include "runtime/QNXmlMgr.h"

#include <fstream>
#include <iterator>

#include <tinyxml2.h>

namespace qn {

namespace {

bool readFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

QNXmlMgr& QNXmlMgr::getSingleton() {
    static QNXmlMgr instance;
    return instance;
}

// Defined here, where tinyxml2.h is included: destroying the map's unique_ptrs needs the complete
// XMLDocument, which the header only declares.
QNXmlMgr::~QNXmlMgr() = default;

tinyxml2::XMLDocument* QNXmlMgr::get(const std::string& path) {
    auto it = documents.find(path);
    if (it != documents.end()) return it->second.get();

    std::string bytes;
    if (!(reader ? reader(path, bytes) : readFile(path, bytes))) return nullptr;
    auto doc = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc->Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS) return nullptr;
    tinyxml2::XMLDocument* result = doc.get();
    documents.emplace(path, std::move(doc));
    return result;
}

void QNXmlMgr::clear() { documents.clear(); }

bool QNXmlMgr::forget(const std::string& path) { return documents.erase(path) > 0; }

}  // namespace qn
