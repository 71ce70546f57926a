/*
 * Parses XML into documents that scripts hold by handle, and answers value and count queries by
 * walking a slash-separated path from the root element. A create order goes through parseNew,
 * which registers the document in this library's store. A read order resolves its handle through
 * rootAt, which searches this store and then the ancestors', and passes the root to one of two
 * static walks. The walks report failure as text in an out parameter, and the orders turn that
 * text into a script failure.
 */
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

using namespace texts;

#include "container/QNHandleXmlTable.h"

// One piece of a node path between slashes.
struct Segment {
    enum Kind { kAttribute, kChild, kIndexed, kMalformed } kind;
    std::string name;    // attribute or element name
    uint32_t index = 0;  // for kIndexed: which child of that name, from 0
};

// Empty pieces are dropped, so "/a//b/" yields "a" and "b", and an empty text yields nothing. The
// last piece sets begin to size + 1, which ends the loop.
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

// Needs a non-empty text, which splitNonEmpty guarantees. The '@' test comes before the colon
// split, so an attribute name may contain colons. "item:2" becomes child "item" with index 2, the
// third one; "a:b:c" and a lone ":" are malformed.
Segment parseSegment(const std::string& text) {
    if (text[0] == '@') return {Segment::kAttribute, text.substr(1)};
    std::vector<std::string> pieces = splitNonEmpty(text, ':');
    // A one-piece segment names its element whole, so "item:" looks for an
    // element called "item:".
    if (pieces.size() == 1) return {Segment::kChild, text};
    // The cast wraps a negative number: -1 becomes 4294967295, so nthChild runs out of siblings
    // and returns null.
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
    // Siblings with other names are skipped and do not count towards the index.
    const XMLElement* e = parent.FirstChildElement(name.c_str());
    for (uint32_t i = 0; e && i < index; ++i) e = e->NextSiblingElement(name.c_str());
    return e;
}

// The report text of a failed walk, with false.
bool pathError(std::string& error, const QNText& format, const std::string& arg) {
    error = formatArea(1024, format.gbk, arg.c_str());
    return false;
}

}  // namespace

QNOrderTable QNHandleXml::orders() const { return orderTable(kOrders); }
QNTextList QNHandleXml::texts() const { return textList(kQNHandleXmlTexts); }

// The virtual call resolves to this class's own reset here, since derived parts are already gone.
QNHandleXml::~QNHandleXml() { reset(); }

void QNHandleXml::reset() { documents.clear(); }

QNHandleXml* QNHandleXml::parent() { return parentLib.get(script->getParentScript(), getName()); }

// The nearest library wins. A null or unknown handle misses in each store on the way up and gives
// null.
QNXmlDoc* QNHandleXml::findXml(const QNObject* doc) {
    for (QNHandleXml* lib = this; lib; lib = lib->parent())
        if (QNXmlDoc* found = lib->documents.find(doc)) return found;
    return nullptr;
}

// The constructor asks for resets only after use, so without markUsed the script's reset could
// pass this library by and leave the document alive.
QNXmlDoc* QNHandleXml::createXml() {
    markUsed();
    return documents.create();
}

// For "list/item:2/@id" the walk enters the first "list", then its third "item", and returns that
// element's "id". An empty path reads the text of the root itself.
bool QNHandleXml::getNodeValue(const XMLElement& root, const std::string& nodeUrl, std::string& value,
                               std::string& error) {
    const std::vector<std::string> segments = pathSegments(nodeUrl);
    const XMLElement* current = &root;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::string& text = segments[i];
        const Segment seg = parseSegment(text);
        switch (seg.kind) {
        case Segment::kAttribute: {
            // An attribute has nothing below it, so a segment after it is an error.
            if (i + 1 != segments.size()) return pathError(error, kXmlAttributeNotLast, seg.name);
            const char* attribute = current->Attribute(seg.name.c_str());
            if (!attribute) return pathError(error, kXmlAttributeMissing, seg.name);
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
            return pathError(error, kBadXmlPath, text);
        }
        // Covers both child cases; the next round and the text read below dereference current.
        if (!current) return pathError(error, kXmlNodeMissing, text);
    }
    // GetText gives null for an element without leading text, which counts as an empty value and
    // not as a failure.
    const char* elementText = current->GetText();
    value = elementText ? elementText : "";
    return true;
}

// Counts the elements that share the name of the last segment. A plain name that is missing at any
// depth gives 0 with success, whereas a missing indexed element is an error.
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
            // An index picks a single element, so it may only lead to a list, as in "list:1/item",
            // and not end the path.
            if (i + 1 == segments.size()) return pathError(error, kBadXmlPath, text);
            current = nthChild(*current, seg.name, seg.index);
            if (!current) return pathError(error, kXmlNodeMissing, text);
            break;
        case Segment::kAttribute:
        case Segment::kMalformed:
            return pathError(error, kBadXmlPath, text);
        }
    }
    // Starts at 1 for the element the walk stopped on, the first of its name. With three "item"
    // children, two more siblings follow and the count is 3.
    uint32_t n = 1;
    for (const XMLElement* e = current->NextSiblingElement(current->Name()); e; e = e->NextSiblingElement(current->Name()))
        ++n;
    count = n;
    return true;
}

QNXmlDoc* QNHandleXml::parseNew(QNArgs& a, const std::string& bytes) {
    QNXmlDoc* doc = createXml();
    if (doc->parse(bytes.data(), bytes.size())) return doc;
    // Never handed out, and a failing order is retried every frame: keeping
    // it until the reset would pile up one document per frame.
    documents.erase(doc);
    // Unwinds, so no return is needed after it.
    a.fail(kBadXmlContent);
}

// The handle is checked before the document is used. A document can be valid and still lack a root
// element, hence the second check.
const XMLElement* QNHandleXml::rootAt(QNArgs& a) {
    const QNXmlDoc* doc = a.check(findXml(a.handle(1)), kInvalidXml);
    return a.check(doc->getRoot(), kNoXmlRoot);
}

bool QNHandleXml::xmlCreateFromFile(QNArgs& a) {
    const std::string path = a.text(1);
    std::string bytes;
    // An empty file gets the same report as an unreadable one and never reaches the parser.
    a.check(engine::FileUtils::getInstance().getContents(path, bytes) && !bytes.empty(), kXmlFileMissing);
    return a.doneHandle(parseNew(a, bytes));
}

bool QNHandleXml::xmlCreate(QNArgs& a) { return a.doneHandle(parseNew(a, a.text(1))); }

bool QNHandleXml::xmlGet(QNArgs& a) {
    const std::string nodeUrl = a.text(2);
    const XMLElement* root = rootAt(a);
    std::string value, error;
    // fail leaves the order here, so doneText only runs with a value the walk has set.
    if (!getNodeValue(*root, nodeUrl, value, error)) a.fail(error);
    return a.doneText(value);
}

bool QNHandleXml::xmlGetSize(QNArgs& a) {
    const std::string nodeUrl = a.text(2);
    const XMLElement* root = rootAt(a);
    uint32_t count = 0;
    std::string error;
    if (!getNodeCount(*root, nodeUrl, count, error)) a.fail(error);
    return a.doneNumber(count);
}

}  // namespace qn
