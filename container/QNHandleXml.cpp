#include "container/QNHandleXml.h"

#include <vector>

#include "engine/platform/FileUtils.h"
#include "runtime/QNFormat.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"

namespace qn {

using container::QNXmlDoc;
using tinyxml2::XMLElement;

namespace {

constexpr QNText kInvalidXml{"\xce\xde\xd0\xa7xml\xbe\xe4\xb1\xfa", "无效xml句柄"};
constexpr QNText kNoRoot{"\xbb\xf1\xc8\xa1\xb8\xf9\xbd\xda\xb5\xe3\xb4\xed\xce\xf3", "获取根节点错误"};
constexpr QNText kNoFile{"xml\xce\xc4\xbc\xfe\xb2\xbb\xb4\xe6\xd4\xda", "xml文件不存在"};
constexpr QNText kBadContent{"\xce\xde\xd0\xa7xml\xc4\xda\xc8\xdd", "无效xml内容"};
constexpr QNText kBadPath{"\xb4\xed\xce\xf3xml\xc2\xb7\xbe\xb6\xc3\xe8\xca\xf6 %s", "错误xml路径描述 %s"};
constexpr QNText kNoNode{"\xbd\xda\xb5\xe3\xc3\xfb %s \xb2\xbb\xb4\xe6\xd4\xda", "节点名 %s 不存在"};
constexpr QNText kNoAttribute{"\xca\xf4\xd0\xd4\xc3\xfb %s \xb2\xbb\xb4\xe6\xd4\xda", "属性名 %s 不存在"};
constexpr QNText kAttributeNotLast{
    "\xca\xf4\xd0\xd4\xc3\xfb %s \xd3\xa6\xb8\xc3\xca\xc7\xc2\xb7\xbe\xb6\xd6\xd0\xd7\xee\xba\xf3\xd2\xbb\xb8\xf6\xd4\xaa\xcb\xd8",
    "属性名 %s 应该是路径中最后一个元素"};
constexpr QNText kTexts[] = {kInvalidXml, kNoRoot, kNoFile, kBadContent, kBadPath, kNoNode, kNoAttribute, kAttributeNotLast};

#include "container/QNHandleXmlTable.h"

// One piece of a node path between slashes.
struct Segment {
    enum Kind { kAttribute, kChild, kIndexed, kMalformed } kind;
    std::string name;    // attribute or element name
    uint32_t index = 0;  // for kIndexed: which child of that name, from 0
};

std::vector<std::string> splitNonEmpty(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        std::size_t end = text.find(separator, begin);
        if (end == std::string::npos) end = text.size();
        if (end > begin) pieces.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return pieces;
}

Segment parseSegment(const std::string& text) {
    if (text[0] == '@') return {Segment::kAttribute, text.substr(1)};
    std::vector<std::string> pieces = splitNonEmpty(text, ':');
    // A one-piece segment names its element whole, so "item:" looks for an
    // element called "item:".
    if (pieces.size() == 1) return {Segment::kChild, text};
    if (pieces.size() == 2)
        return {Segment::kIndexed, pieces[0], static_cast<uint32_t>(QNVar::parseInt(pieces[1]))};
    return {Segment::kMalformed, {}};
}

// Script strings end at their first zero byte; the path is cut there.
std::vector<std::string> pathSegments(const std::string& nodeUrl) {
    return splitNonEmpty(std::string(nodeUrl.c_str()), '/');
}

// The index-th child element named `name`, or null.
const XMLElement* nthChild(const XMLElement& parent, const std::string& name, uint32_t index) {
    const XMLElement* e = parent.FirstChildElement(name.c_str());
    for (uint32_t i = 0; e && i < index; ++i) e = e->NextSiblingElement(name.c_str());
    return e;
}

bool fail(std::string& error, const QNText& format, const std::string& arg) {
    error = formatArea(1024, format.gbk, arg.c_str());
    return false;
}

}  // namespace

QNOrderTable QNHandleXml::orders() const { return orderTable(kOrders); }
QNTextList QNHandleXml::texts() const { return textList(kTexts); }

QNHandleXml::~QNHandleXml() { reset(); }

void QNHandleXml::reset() { documents.clear(); }

QNHandleXml* QNHandleXml::parent() { return parentLib.get(script->getParentScript(), getName()); }

QNXmlDoc* QNHandleXml::findXml(const QNObject* doc) {
    for (QNHandleXml* lib = this; lib; lib = lib->parent())
        if (QNXmlDoc* found = lib->documents.find(doc)) return found;
    return nullptr;
}

QNXmlDoc* QNHandleXml::createXml() { return documents.create(); }

bool QNHandleXml::getNodeValue(const XMLElement& root, const std::string& nodeUrl, std::string& value,
                               std::string& error) {
    const std::vector<std::string> segments = pathSegments(nodeUrl);
    const XMLElement* current = &root;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::string& text = segments[i];
        const Segment seg = parseSegment(text);
        switch (seg.kind) {
        case Segment::kAttribute: {
            if (i + 1 != segments.size()) return fail(error, kAttributeNotLast, seg.name);
            const char* attribute = current->Attribute(seg.name.c_str());
            if (!attribute) return fail(error, kNoAttribute, seg.name);
            value = attribute;
            return true;
        }
        case Segment::kChild:
            current = current->FirstChildElement(seg.name.c_str());
            break;
        case Segment::kIndexed:
            current = nthChild(*current, seg.name, seg.index);
            break;
        case Segment::kMalformed:
            return fail(error, kBadPath, text);
        }
        if (!current) return fail(error, kNoNode, text);
    }
    const char* elementText = current->GetText();
    value = elementText ? elementText : "";
    return true;
}

bool QNHandleXml::getNodeCount(const XMLElement& root, const std::string& nodeUrl, uint32_t& count,
                               std::string& error) {
    const std::vector<std::string> segments = pathSegments(nodeUrl);
    const XMLElement* current = &root;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::string& text = segments[i];
        const Segment seg = parseSegment(text);
        switch (seg.kind) {
        case Segment::kChild:
            current = current->FirstChildElement(seg.name.c_str());
            if (!current) {
                count = 0;  // a missing list simply has no items
                return true;
            }
            break;
        case Segment::kIndexed:
            if (i + 1 == segments.size()) return fail(error, kBadPath, text);
            current = nthChild(*current, seg.name, seg.index);
            if (!current) return fail(error, kNoNode, text);
            break;
        case Segment::kAttribute:
        case Segment::kMalformed:
            return fail(error, kBadPath, text);
        }
    }
    uint32_t n = 1;
    for (const XMLElement* e = current->NextSiblingElement(current->Name()); e; e = e->NextSiblingElement(current->Name()))
        ++n;
    count = n;
    return true;
}

QNXmlDoc* QNHandleXml::parseNew(QNOrder* o, const std::string& bytes) {
    QNXmlDoc* doc = createXml();
    if (doc->parse(bytes.data(), bytes.size())) return doc;
    // Never handed out, and a failing order is retried every frame: keeping
    // it until the reset would pile up one document per frame.
    documents.erase(doc);
    onRunError(o, kBadContent.gbk);
    return nullptr;
}

const XMLElement* QNHandleXml::inputRoot(QNOrder* o) {
    const QNXmlDoc* doc = findXml(o->getParam(1)->toHandle());
    if (!doc) {
        onRunError(o, kInvalidXml.gbk);
        return nullptr;
    }
    const XMLElement* root = doc->getRoot();
    if (!root) onRunError(o, kNoRoot.gbk);
    return root;
}

bool QNHandleXml::xmlCreateFromFile(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    QNVar* result = o->getParam(0);
    result->setType(QNVar::kHandle);
    const std::string path = o->getParam(1)->toString();
    std::string bytes;
    if (!engine::FileUtils::getInstance().getContents(path, bytes) || bytes.empty()) {
        onRunError(o, kNoFile.gbk);
        return false;
    }
    QNXmlDoc* doc = parseNew(o, bytes);
    if (!doc) return false;
    result->setValue(doc);
    s->nextOrder();
    return true;
}

bool QNHandleXml::xmlCreate(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    QNVar* result = o->getParam(0);
    result->setType(QNVar::kHandle);
    QNXmlDoc* doc = parseNew(o, o->getParam(1)->toString());
    if (!doc) return false;
    result->setValue(doc);
    s->nextOrder();
    return true;
}

bool QNHandleXml::xmlGet(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    QNVar* result = o->getParam(0);
    result->setType(QNVar::kString);
    const std::string nodeUrl = o->getParam(2)->toString();
    const XMLElement* root = inputRoot(o);
    if (!root) return false;
    std::string value, error;
    if (!getNodeValue(*root, nodeUrl, value, error)) {
        onRunError(o, error);
        return false;
    }
    result->setValue(value);
    s->nextOrder();
    return true;
}

bool QNHandleXml::xmlGetSize(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    QNVar* result = o->getParam(0);
    result->setType(QNVar::kNumber);
    const std::string nodeUrl = o->getParam(2)->toString();
    const XMLElement* root = inputRoot(o);
    if (!root) return false;
    uint32_t count = 0;
    std::string error;
    if (!getNodeCount(*root, nodeUrl, count, error)) {
        onRunError(o, error);
        return false;
    }
    result->setValue(count);
    s->nextOrder();
    return true;
}

}  // namespace qn
