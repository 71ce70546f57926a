#include "container/QNHandleDict.h"

#include <tinyxml2.h>

#include "container/QNElement.h"
#include "container/QNGlobal.h"
#include "container/QNHandleXml.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"

namespace qn {

using container::QNDict;
using container::QNDictIterator;

using namespace texts;

namespace {

#include "container/QNHandleDictTable.h"

// The global store's dictionaries, for the owner chain.
struct GlobalDicts {
    // The owner chain calls these three where the global store is concerned, and uses the dicts
    // member of the libraries elsewhere. The struct has no state, so a fresh GlobalDicts{} can be
    // passed with each call.
    QNDict* find(const QNObject* dict) const { return QNGlobal::getSingleton().findDict(dict); }
    QNDict* create() const { return QNGlobal::getSingleton().createDict(); }
    bool destroy(const QNObject* dict) const { return QNGlobal::getSingleton().destroyDict(dict); }
};

// GetText returns null for an element that does not start with text, such as <a/> or <a><b/></a>.
// The fallback literal keeps that null from reaching the std::string constructor, where it would
// be undefined behaviour.
std::string textOf(const tinyxml2::XMLElement& element) {
    const char* text = element.GetText();
    return text ? text : "";
}

}  // namespace

QNOrderTable QNHandleDict::orders() const { return orderTable(kOrders); }
QNTextList QNHandleDict::texts() const { return textList(kQNHandleDictTexts); }

// In a destructor the virtual call resolves to this class's own reset, which is what is wanted
// here.
QNHandleDict::~QNHandleDict() { reset(); }

// Ends all dictionaries and iterators in this library's stores. Global dictionaries live in
// QNGlobal and are not touched.
void QNHandleDict::reset() {
    // Iterators on these dictionaries are detached by the dictionaries.
    dicts.clear();
    // Comes second, so that the dictionaries above can still reach the iterators they detach. An
    // iterator dropped here may also stand on an ancestor's or a global dictionary, which lives
    // on.
    iterators.clear();
}

// The member pointer tells the chain which store to ask in each library it visits, and GlobalDicts
// covers the global one.
QNDict* QNHandleDict::findDictInChain(const QNObject* dict) { return owners.find(dict, &QNHandleDict::dicts, GlobalDicts{}); }

// Takes no global store, since iterators are only ever created in a library's own store. An
// iterator that belongs to an ancestor is found as well.
QNDictIterator* QNHandleDict::findDictIt(const QNObject* it) { return owners.findUp(it, &QNHandleDict::iterators); }

QNDict* QNHandleDict::createDict(Lifetime lifetime) {
    return owners.create(lifetime, &QNHandleDict::dicts, GlobalDicts{});
}

// Turns each row below root into a dictionary of field name to text, stored in the outer one under
// the row's key text. With keyName "id", the row <row><id>7</id><name>a</name></row> becomes
// outer["7"] = {id: "7", name: "a"}. The key is set as a string, so it is the string "7" and not
// the number 7 that finds it.
QNDict* QNHandleDict::createDictFromXml(const tinyxml2::XMLElement& root, const std::string& keyName,
                                        const std::string& rowName, Lifetime lifetime) {
    // Created before any row is looked at, so a root without usable rows gives an empty dictionary
    // instead of null.
    QNDict* outer = createDict(lifetime);
    // For tinyxml2 a null name matches every element, so without a row name all child elements of
    // root count as rows.
    const char* rowFilter = rowName.empty() ? nullptr : rowName.c_str();
    for (const tinyxml2::XMLElement* row = root.FirstChildElement(rowFilter); row;
         row = row->NextSiblingElement(rowFilter)) {
        const tinyxml2::XMLElement* keyField = row->FirstChildElement(keyName.c_str());
        // A row without the key field, or with an empty key text, is skipped. Both tests come
        // before the inner dictionary is created, so a skipped row leaves none behind in the
        // store.
        if (!keyField) continue;
        const std::string key = textOf(*keyField);
        if (key.empty()) continue;
        // The inner dictionary shares the outer one's lifetime. A temporary one inside a global
        // dictionary would die at the script's reset and leave a handle there that finds nothing.
        QNDict* inner = createDict(lifetime);
        for (const tinyxml2::XMLElement* field = row->FirstChildElement(); field;
             field = field->NextSiblingElement())
            inner->set(std::string(field->Name()), textOf(*field));
        // Only the handle is stored; the store still owns the inner dictionary. When two rows have
        // the same key, the entry is set again for the later row, and the earlier inner dictionary
        // stays in its store.
        outer->set(key, static_cast<QNObject*>(inner));
    }
    return outer;
}

QNDictIterator* QNHandleDict::iteratorAt(QNArgs& a, unsigned i) {
    const QNObject* handle = a.handle(i);
    return a.check(findDictIt(handle), kInvalidDictIt);
}

const container::QNEntry& QNHandleDict::keyPath(QNArgs& a, QNDict*& dict) {
    dict = dictAt(a, 1);
    const container::QNEntry* element = nullptr;
    for (unsigned i = 2; i <= a.count(); ++i) {
        if (i > 2) dict = a.check(findDict(container::element::handleOf(*element)), kInvalidDict);
        element = nullptr;
        a.check(container::element::byKey(a.var(i), [&](const auto& key) { element = dict->find(key); }),
                kInvalidDictKey);
        a.check(element, kDictLookupFailed);
    }
    return *element;
}

bool QNHandleDict::createOrder(QNArgs& a, Lifetime lifetime) { return a.doneHandle(createDict(lifetime)); }

bool QNHandleDict::gDictCreate(QNArgs& a) { return createOrder(a, Lifetime::kGlobal); }

bool QNHandleDict::dictDestroy(QNArgs& a) {
    // Its iterators are detached, its nested dictionaries survive.
    owners.destroy(a.handle(1), &QNHandleDict::dicts, GlobalDicts{});
    return a.done();
}

bool QNHandleDict::pDictCreate(QNArgs& a) { return createOrder(a, Lifetime::kProcess); }
bool QNHandleDict::dictCreate(QNArgs& a) { return createOrder(a, Lifetime::kTemporary); }

bool QNHandleDict::dictSize(QNArgs& a) { return a.doneNumber(dictAt(a, 1)->size()); }

bool QNHandleDict::dictClear(QNArgs& a) {
    dictAt(a, 1)->clear();
    return a.done();
}

bool QNHandleDict::dictSet(QNArgs& a) {
    QNDict* dict = dictAt(a, 1);
    const QNVar* val = a.var(3);
    a.check(container::element::byKey(a.var(2), [&](const auto& key) { dict->set(key, val); }), kInvalidDictKey);
    return a.done();
}

bool QNHandleDict::dictGet(QNArgs& a) {
    QNDict* dict;
    container::element::copyOut(keyPath(a, dict), a.result());
    return a.next();
}

bool QNHandleDict::dictExist(QNArgs& a) {
    QNDict* dict = dictAt(a, 1);
    bool found = false;
    a.check(container::element::byKey(a.var(2), [&](const auto& key) { found = dict->find(key) != nullptr; }),
            kInvalidDictKey);
    return a.doneFlag(found);
}

bool QNHandleDict::dictRemove(QNArgs& a) {
    QNDict* dict = dictAt(a, 1);
    a.check(container::element::byKey(a.var(2), [&](const auto& key) { dict->remove(key); }), kInvalidDictKey);
    return a.done();
}

bool QNHandleDict::dictGetRef(QNArgs& a) {
    QNDict* dict;
    const container::QNEntry& element = keyPath(a, dict);
    QNVar* result = a.result();
    result->setType(QNVar::kRef);
    result->ref(*dict->varOf(element), true);
    return a.next();
}

bool QNHandleDict::dictIt(QNArgs& a) { return a.doneHandle(iterators.create()); }

bool QNHandleDict::position(QNArgs& a, bool atBegin) {
    QNDict* dict = dictAt(a, 1);
    QNDictIterator* it = iteratorAt(a, 2);
    *it = atBegin ? dict->begin() : dict->end();
    return a.done();
}

bool QNHandleDict::dictBegin(QNArgs& a) { return position(a, true); }
bool QNHandleDict::dictEnd(QNArgs& a) { return position(a, false); }

bool QNHandleDict::step(QNArgs& a, bool forward) {
    QNDictIterator* it = iteratorAt(a, 1);
    if (forward)
        ++*it;
    else
        --*it;
    return a.done();
}

bool QNHandleDict::dictNext(QNArgs& a) { return step(a, true); }
bool QNHandleDict::dictPre(QNArgs& a) { return step(a, false); }

bool QNHandleDict::dictItEmpty(QNArgs& a) { return a.doneFlag(!*iteratorAt(a, 1)); }

QNDictIterator* QNHandleDict::positionedIt(QNArgs& a) {
    QNDictIterator* it = iteratorAt(a, 1);
    // Unpositioned, or its dictionary destroyed (the dictionary detached it),
    // or a dictionary this script may not see.
    a.check(checkDict(it->getDict()), kInvalidDict);
    return it;
}

bool QNHandleDict::dictItKey(QNArgs& a) {
    QNDictIterator* it = positionedIt(a);
    QNVar* result = a.result();
    result->clearType();
    if (const char* key = it->keyString()) {
        result->setType(QNVar::kString);
        result->setValue(key);
    } else {
        result->setType(QNVar::kNumber);
        result->setValue(it->keyUint32());
    }
    return a.next();
}

bool QNHandleDict::dictItVal(QNArgs& a) {
    QNDictIterator* it = positionedIt(a);
    QNVar* result = a.result();
    if (const container::QNEntry* val = it->entry()) {
        container::element::copyOut(*val, result);
    } else {
        result->clearType();
        result->setType(QNVar::kString);
        result->setValue(std::string());
    }
    return a.next();
}

bool QNHandleDict::fromXml(QNArgs& a, Lifetime lifetime) {
    const QNObject* handle = a.handle(1);
    QNHandleXml* xmlLib = xmls.get(a.script(), "QNHandleXml");
    const container::QNXmlDoc* doc = a.check(xmlLib ? xmlLib->findXml(handle) : nullptr, kInvalidXml);
    const tinyxml2::XMLElement* root = a.check(doc->getRoot(), kNoXmlRoot);
    const std::string keyName = a.text(2);
    const std::string rowName = a.has(3) ? a.text(3) : std::string();
    return a.doneHandle(createDictFromXml(*root, keyName, rowName, lifetime));
}

bool QNHandleDict::gDictCreateFromXml(QNArgs& a) { return fromXml(a, Lifetime::kGlobal); }
bool QNHandleDict::pDictCreateFromXml(QNArgs& a) { return fromXml(a, Lifetime::kProcess); }
bool QNHandleDict::dictCreateFromXml(QNArgs& a) { return fromXml(a, Lifetime::kTemporary); }

}  // namespace qn
