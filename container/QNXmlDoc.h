#pragma once

#include <tinyxml2.h>

#include "runtime/QNObject.h"

namespace qn::container {

// An XML document a script holds by handle. The owning library's registry is
// its one owner; the document owns its nodes, so nothing read from it
// outlives the handle's validity.
class QNXmlDoc : public QNObject {
public:
    // Entities are processed and whitespace kept, as game data expects.
    QNXmlDoc() : document(true, tinyxml2::PRESERVE_WHITESPACE) {}

    // True when the bytes parse as a whole document.
    bool parse(const char* bytes, std::size_t size) {
        return document.Parse(bytes, size) == tinyxml2::XML_SUCCESS;
    }
    const tinyxml2::XMLElement* getRoot() const { return document.RootElement(); }

private:
    tinyxml2::XMLDocument document;
};

}  // namespace qn::container
