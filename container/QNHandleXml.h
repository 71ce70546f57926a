#pragma once

#include <cstdint>
#include <string>

#include "container/QNContainerTexts.h"
#include "container/QNHandleXmlOrders.h"
#include "container/QNObjectStore.h"
#include "container/QNXmlDoc.h"
#include "runtime/QNHandler.h"
#include "runtime/QNOrderKit.h"

namespace qn {

// The XML orders: documents from a text or a file, and single values read
// with a node path ("list/item:2/@id"). Documents made here belong to this
// library instance and die with its script's reset; a script may use its own
// and its ancestors' documents. The dictionary orders validate document
// handles through checkXml / findXml.
class QNHandleXml : public QNHandler {
public:
    QNHandleXml() { resetOnlyAfterUse(); }
    ~QNHandleXml() override;
    void reset() override;
    QNOrderTable orders() const override;
    QNTextList texts() const override;

    bool checkXml(const QNObject* doc) { return findXml(doc) != nullptr; }
    // The document behind a handle valid for this script, or null.
    container::QNXmlDoc* findXml(const QNObject* doc);
    // A new empty document owned by this library until its reset.
    container::QNXmlDoc* createXml();

    // The node path walks of xmlGet and xmlGetSize from the root element.
    // On failure `error` holds the report text (GBK) and the result is
    // untouched.
    static bool getNodeValue(const tinyxml2::XMLElement& root, const std::string& nodeUrl, std::string& value,
                             std::string& error);
    static bool getNodeCount(const tinyxml2::XMLElement& root, const std::string& nodeUrl, uint32_t& count,
                             std::string& error);

    QN_ORDERS_QNHandleXml

private:
    QNHandleXml* parent();
    // Parses into a new registered document, or reports and unwinds when it
    // does not parse.
    container::QNXmlDoc* parseNew(QNArgs& a, const std::string& bytes);
    // The root element of the document named by input 1, or the report (an
    // invalid handle, a document without root) and the unwind.
    const tinyxml2::XMLElement* rootAt(QNArgs& a);

    container::QNObjectStore<container::QNXmlDoc> documents;
    QNLibraryRef<QNHandleXml> parentLib;
};

}  // namespace qn
