#include "container/QNHandleDict.h"

#include <tinyxml2.h>

#include "container/QNElement.h"
#include "container/QNGlobal.h"
#include "container/QNHandleXml.h"
#include "runtime/QNOrderKit.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"

namespace qn {

using container::QNDict;
using container::QNDictIterator;

namespace {

constexpr QNText kInvalidDict{"\xce\xde\xd0\xa7\xd7\xd6\xb5\xe4", "无效字典"};
constexpr QNText kInvalidIt{"\xce\xde\xd0\xa7\xd7\xd6\xb5\xe4\xb5\xfc\xb4\xfa\xc6\xf7", "无效字典迭代器"};
constexpr QNText kInvalidKey{"\xce\xde\xd0\xa7\xd7\xd6\xb5\xe4\xcb\xf7\xd2\xfd", "无效字典索引"};
constexpr QNText kLookupFailed{"\xd7\xd6\xb5\xe4\xcb\xf7\xd2\xfd\xb2\xe9\xd5\xd2\xca\xa7\xb0\xdc", "字典索引查找失败"};
constexpr QNText kInvalidXml{"\xce\xde\xd0\xa7" "xml\xbe\xe4\xb1\xfa", "无效xml句柄"};
constexpr QNText kNoRoot{"\xbb\xf1\xc8\xa1\xb8\xf9\xbd\xda\xb5\xe3\xb4\xed\xce\xf3", "获取根节点错误"};
constexpr QNText kTexts[] = {kInvalidDict, kInvalidIt, kInvalidKey, kLookupFailed, kInvalidXml, kNoRoot};

#include "container/QNHandleDictTable.h"

// The global store's dictionaries, for the owner chain.
struct GlobalDicts {
    QNDict* find(const QNObject* dict) const { return QNGlobal::getSingleton().findDict(dict); }
    QNDict* create() const { return QNGlobal::getSingleton().createDict(); }
    bool destroy(const QNObject* dict) const { return QNGlobal::getSingleton().destroyDict(dict); }
};

std::string textOf(const tinyxml2::XMLElement& element) {
    const char* text = element.GetText();
    return text ? text : "";
}

}  // namespace

QNOrderTable QNHandleDict::orders() const { return orderTable(kOrders); }
QNTextList QNHandleDict::texts() const { return textList(kTexts); }

QNHandleDict::~QNHandleDict() { reset(); }

void QNHandleDict::reset() {
    // Iterators on these dictionaries are detached by the dictionaries.
    dicts.clear();
    iterators.clear();
}

QNDict* QNHandleDict::findDictInChain(const QNObject* dict) { return owners.find(dict, &QNHandleDict::dicts, GlobalDicts{}); }

QNDictIterator* QNHandleDict::findDictIt(const QNObject* it) { return owners.findUp(it, &QNHandleDict::iterators); }

QNDict* QNHandleDict::createDict(Lifetime lifetime) {
    return owners.create(lifetime, &QNHandleDict::dicts, GlobalDicts{});
}

QNDict* QNHandleDict::createDictFromXml(const tinyxml2::XMLElement& root, const std::string& keyName,
                                        const std::string& rowName, Lifetime lifetime) {
    QNDict* outer = createDict(lifetime);
    const char* rowFilter = rowName.empty() ? nullptr : rowName.c_str();
    for (const tinyxml2::XMLElement* row = root.FirstChildElement(rowFilter); row;
         row = row->NextSiblingElement(rowFilter)) {
        const tinyxml2::XMLElement* keyField = row->FirstChildElement(keyName.c_str());
        if (!keyField) continue;
        const std::string key = textOf(*keyField);
        if (key.empty()) continue;
        QNDict* inner = createDict(lifetime);
        for (const tinyxml2::XMLElement* field = row->FirstChildElement(); field;
             field = field->NextSiblingElement())
            inner->set(std::string(field->Name()), textOf(*field));
        outer->set(key, static_cast<QNObject*>(inner));
    }
    return outer;
}

void QNHandleDict::reportInvalidDict(QNOrder* o) { onRunError(o, kInvalidDict.gbk); }

QNDictIterator* QNHandleDict::inputIt(QNOrder* o, std::size_t i) {
    QNDictIterator* it = findDictIt(o->getParam(i)->toHandle());
    if (!it) onRunError(o, kInvalidIt.gbk);
    return it;
}

const container::QNEntry* QNHandleDict::keyPath(QNOrder* o, QNDict*& dict) {
    dict = inputDict(o, 1);
    if (!dict) return nullptr;
    const container::QNEntry* element = nullptr;
    for (std::size_t i = 2; i < o->vars.size(); ++i) {
        if (i > 2) {
            dict = findDict(container::element::handleOf(*element));
            if (!dict) {
                onRunError(o, kInvalidDict.gbk);
                return nullptr;
            }
        }
        element = nullptr;
        if (!container::element::byKey(o->getParam(i), [&](const auto& key) { element = dict->find(key); })) {
            onRunError(o, kInvalidKey.gbk);
            return nullptr;
        }
        if (!element) {
            onRunError(o, kLookupFailed.gbk);
            return nullptr;
        }
    }
    return element;
}

bool QNHandleDict::createOrder(QNScript* s, QNOrder* o, Lifetime lifetime) {
    return finishHandle(s, o, createDict(lifetime));
}

bool QNHandleDict::gDictCreate(QNScript* s, QNOrder* o) { return createOrder(s, o, Lifetime::kGlobal); }

bool QNHandleDict::dictDestroy(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    const QNObject* dict = o->getParam(1)->toHandle();
    // Its iterators are detached, its nested dictionaries survive.
    owners.destroy(dict, &QNHandleDict::dicts, GlobalDicts{});
    return succeed(s, o);
}

bool QNHandleDict::pDictCreate(QNScript* s, QNOrder* o) { return createOrder(s, o, Lifetime::kProcess); }
bool QNHandleDict::dictCreate(QNScript* s, QNOrder* o) { return createOrder(s, o, Lifetime::kTemporary); }

bool QNHandleDict::dictSize(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNDict* dict = inputDict(o, 1);
    if (!dict) return false;
    return finishNumber(s, o, dict->size());
}

bool QNHandleDict::dictClear(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNDict* dict = inputDict(o, 1);
    if (!dict) return false;
    dict->clear();
    return succeed(s, o);
}

bool QNHandleDict::dictSet(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNDict* dict = inputDict(o, 1);
    if (!dict) return false;
    const QNVar* val = o->getParam(3);
    if (!container::element::byKey(o->getParam(2), [&](const auto& key) { dict->set(key, val); })) {
        onRunError(o, kInvalidKey.gbk);
        return false;
    }
    return succeed(s, o);
}

bool QNHandleDict::dictGet(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    QNDict* dict;
    const container::QNEntry* element = keyPath(o, dict);
    if (!element) return false;
    container::element::copyOut(*element, o->getParam(0));
    s->nextOrder();
    return true;
}

bool QNHandleDict::dictExist(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNDict* dict = inputDict(o, 1);
    if (!dict) return false;
    bool found = false;
    if (!container::element::byKey(o->getParam(2), [&](const auto& key) { found = dict->find(key) != nullptr; })) {
        onRunError(o, kInvalidKey.gbk);
        return false;
    }
    return finishNumber(s, o, found ? 1.0 : 0.0);
}

bool QNHandleDict::dictRemove(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNDict* dict = inputDict(o, 1);
    if (!dict) return false;
    if (!container::element::byKey(o->getParam(2), [&](const auto& key) { dict->remove(key); })) {
        onRunError(o, kInvalidKey.gbk);
        return false;
    }
    return succeed(s, o);
}

bool QNHandleDict::dictGetRef(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    QNDict* dict;
    const container::QNEntry* element = keyPath(o, dict);
    if (!element) return false;
    QNVar* result = typeResult(o, QNVar::kRef);
    result->ref(*dict->varOf(*element), true);
    s->nextOrder();
    return true;
}

bool QNHandleDict::dictIt(QNScript* s, QNOrder* o) {
    return finishHandle(s, o, iterators.create());
}

bool QNHandleDict::position(QNScript* s, QNOrder* o, bool atBegin) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNDict* dict = inputDict(o, 1);
    if (!dict) return false;
    QNDictIterator* it = inputIt(o, 2);
    if (!it) return false;
    *it = atBegin ? dict->begin() : dict->end();
    return succeed(s, o);
}

bool QNHandleDict::dictBegin(QNScript* s, QNOrder* o) { return position(s, o, true); }
bool QNHandleDict::dictEnd(QNScript* s, QNOrder* o) { return position(s, o, false); }

bool QNHandleDict::step(QNScript* s, QNOrder* o, bool forward) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNDictIterator* it = inputIt(o, 1);
    if (!it) return false;
    if (forward)
        ++*it;
    else
        --*it;
    return succeed(s, o);
}

bool QNHandleDict::dictNext(QNScript* s, QNOrder* o) { return step(s, o, true); }
bool QNHandleDict::dictPre(QNScript* s, QNOrder* o) { return step(s, o, false); }

bool QNHandleDict::dictItEmpty(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNDictIterator* it = inputIt(o, 1);
    if (!it) return false;
    return finishNumber(s, o, *it ? 0.0 : 1.0);
}

QNDictIterator* QNHandleDict::positionedIt(QNOrder* o) {
    QNDictIterator* it = inputIt(o, 1);
    if (!it) return nullptr;
    // Unpositioned, or its dictionary destroyed (the dictionary detached it),
    // or a dictionary this script may not see.
    if (!checkDict(it->getDict())) {
        onRunError(o, kInvalidDict.gbk);
        return nullptr;
    }
    return it;
}

bool QNHandleDict::dictItKey(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    QNDictIterator* it = positionedIt(o);
    if (!it) return false;
    QNVar* result = o->getParam(0);
    result->clearType();
    if (const char* key = it->keyString()) {
        result->setType(QNVar::kString);
        result->setValue(key);
    } else {
        result->setType(QNVar::kNumber);
        result->setValue(it->keyUint32());
    }
    s->nextOrder();
    return true;
}

bool QNHandleDict::dictItVal(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    QNDictIterator* it = positionedIt(o);
    if (!it) return false;
    QNVar* result = o->getParam(0);
    if (const container::QNEntry* val = it->entry()) {
        container::element::copyOut(*val, result);
    } else {
        result->clearType();
        result->setType(QNVar::kString);
        result->setValue(std::string());
    }
    s->nextOrder();
    return true;
}

bool QNHandleDict::fromXml(QNScript* s, QNOrder* o, Lifetime lifetime) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kHandle);
    const QNObject* handle = o->getParam(1)->toHandle();
    QNHandleXml* xmlLib = xmls.get(s, "QNHandleXml");
    const container::QNXmlDoc* doc = xmlLib ? xmlLib->findXml(handle) : nullptr;
    if (!doc) {
        onRunError(o, kInvalidXml.gbk);
        return false;
    }
    const tinyxml2::XMLElement* root = doc->getRoot();
    if (!root) {
        onRunError(o, kNoRoot.gbk);
        return false;
    }
    const std::string keyName = o->getParam(2)->toString();
    const std::string rowName = o->getParam(3) ? o->getParam(3)->toString() : std::string();
    return finishHandle(s, o, createDictFromXml(*root, keyName, rowName, lifetime));
}

bool QNHandleDict::gDictCreateFromXml(QNScript* s, QNOrder* o) { return fromXml(s, o, Lifetime::kGlobal); }
bool QNHandleDict::pDictCreateFromXml(QNScript* s, QNOrder* o) { return fromXml(s, o, Lifetime::kProcess); }
bool QNHandleDict::dictCreateFromXml(QNScript* s, QNOrder* o) { return fromXml(s, o, Lifetime::kTemporary); }

}  // namespace qn
