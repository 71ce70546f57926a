#include "runtime/QNXmlMgr.h"

#include <tinyxml2.h>

#include "engine/platform/FileUtils.h"

namespace qn {

QNXmlMgr& QNXmlMgr::getSingleton() {
    static QNXmlMgr instance;
    return instance;
}

QNXmlMgr::~QNXmlMgr() = default;

tinyxml2::XMLDocument* QNXmlMgr::get(const std::string& path) {
    auto it = documents.find(path);
    if (it != documents.end()) return it->second.get();

    std::string bytes;
    if (!engine::FileUtils::getInstance().getContents(path, bytes)) return nullptr;
    auto doc = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc->Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS) return nullptr;
    tinyxml2::XMLDocument* result = doc.get();
    documents.emplace(path, std::move(doc));
    return result;
}

void QNXmlMgr::clear() { documents.clear(); }

}  // namespace qn
