#include "runtime/QNScript.h"

#include <tinyxml2.h>

#include "frame/QNGameFrame.h"
#include "frame/QNGlobal.h"
#include "runtime/QNCoreHandlers.h"
#include "runtime/QNFormat.h"
#include "runtime/QNHandler.h"
#include "runtime/QNStdout.h"
#include "runtime/QNVar.h"
#include "runtime/QNXmlMgr.h"

namespace qn {

namespace {

// The text of an element, or null when it has none (malformed mid code).
const char* elementText(const tinyxml2::XMLElement* e) { return e->GetText(); }

}  // namespace

QNScript::QNScript(QNGameFrame* frame, QNProcess* proc, QNScript* parent)
    : gameFrame(frame), process(proc), parentScript(parent) {
    registerCoreHandlers(*this);
    if (gameFrame) gameFrame->onRegHandler(this);
}

QNScript::~QNScript() {
    orders.clear();
    variables.clear();
    for (auto& library : handlerList) library.reset();
}

QNHandler* QNScript::regHandler(std::unique_ptr<QNHandler> library, const std::string& name) {
    QNHandler* lib = library.get();
    lib->setName(name);
    lib->init(this);
    handlerList.push_back(std::move(library));
    if (!name.empty()) handlers[name] = lib;
    return lib;
}

void QNScript::regOrderFunction(const std::string& name, QNOrderFunction function, const char* remark) {
    orderFunctions[name] = function;
    if (remark && *remark) orderRemarks[name] = remark;
}

QNHandler* QNScript::getHandler(const std::string& name) const {
    auto it = handlers.find(name);
    return it == handlers.end() ? nullptr : it->second;
}

std::string QNScript::getOrderFunctionRemark(const std::string& name) const {
    auto it = orderRemarks.find(name);
    return it == orderRemarks.end() ? std::string() : std::string(it->second);
}

const QNOrderFunction* QNScript::findOrderFunction(const std::string& name) const {
    auto it = orderFunctions.find(name);
    return it == orderFunctions.end() ? nullptr : &it->second;
}

QNScript* QNScript::getTopParentScript() const {
    if (!parentScript) return nullptr;
    QNScript* s = parentScript;
    while (s->parentScript) s = s->parentScript;
    return s;
}

QNVar* QNScript::getVar(const std::string& name) const {
    auto it = variables.find(name);
    return it == variables.end() ? nullptr : it->second.get();
}

std::string QNScript::getVarValue(const std::string& name) const {
    QNVar* v = getVar(name);
    return v ? v->toString() : std::string();
}

void QNScript::stop() {
    running = false;
    orderPos = static_cast<uint32_t>(orders.size());
}

void QNScript::reset() {
    orders.clear();
    variables.clear();
    inBuf.clear();
    outBuf.clear();
    orderPos = orderStatus = 0;
    running = true;
    resetOrderHandler();
}

void QNScript::quickReset() {
    outBuf.clear();
    for (auto& entry : variables) entry.second->resetValue();
    orderPos = orderStatus = 0;
    running = true;
    resetOrderHandler();
}

void QNScript::resetOrderHandler() {
    for (auto& library : handlerList) library->reset();
}

bool QNScript::loadMidCode() {
    reset();
    tinyxml2::XMLDocument* doc = QNXmlMgr::getSingleton().get(url + ".xml");
    const tinyxml2::XMLElement* root = doc ? doc->FirstChildElement() : nullptr;
    if (!root) {
        running = false;
        return false;
    }
    for (const tinyxml2::XMLElement* v = root->FirstChildElement("v"); v; v = v->NextSiblingElement("v")) {
        const char* name = v->Attribute("n");
        if (!name) {
            running = false;
            return false;
        }
        const char* t = v->Attribute("t");
        const char* text = elementText(v);
        auto var = std::make_unique<QNVar>();
        if (t && t[0] == 's' && !t[1]) {
            // String constants arrive with their quotation marks.
            std::string value = text ? text : "";
            value = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string();
            var->initValue(value, QNVar::kString);
        } else if (t && t[0] == 'n' && !t[1]) {
            var->initValue(text ? text : "", QNVar::kNumber);
        }
        variables[name] = std::move(var);
    }
    for (const tinyxml2::XMLElement* o = root->FirstChildElement("o"); o; o = o->NextSiblingElement("o")) {
        const char* name = o->Attribute("n");
        const tinyxml2::XMLElement* result = o->FirstChildElement("o");
        const char* resultName = result ? elementText(result) : nullptr;
        if (!name || !resultName) {
            running = false;
            return false;
        }
        auto order = std::make_unique<QNOrder>();
        order->params.push_back(name);
        order->params.push_back(resultName);
        for (const tinyxml2::XMLElement* i = o->FirstChildElement("i"); i; i = i->NextSiblingElement("i")) {
            const char* input = elementText(i);
            if (!input) {
                running = false;
                return false;
            }
            order->params.push_back(input);
        }
        orders.push_back(std::move(order));
    }
    for (auto& order : orders) {
        if (!checkParams(order.get())) {
            running = false;
            return false;
        }
    }
    return true;
}

bool QNScript::checkParams(QNOrder* order) {
    order->vars.clear();
    for (std::size_t i = 1; i < order->params.size(); ++i) {
        QNVar* v = getVar(order->params[i]);
        if (!v) {
            onRunError(formatArea(1024, "%s:var %s not exist", url.c_str(), order->params[i].c_str()));
            return false;
        }
        order->vars.push_back(v);
    }
    return true;
}

bool QNScript::bind(QNOrder* order) {
    auto it = orderFunctions.find(order->getName());
    if (it != orderFunctions.end()) {
        order->binding = it->second;
        return true;
    }
    QNVar* v = getVar(order->getName());
    if (v && v->getType() == QNVar::kHandle) {
        auto exec = orderFunctions.find("exec@2");
        if (exec != orderFunctions.end()) {
            order->funcVar = v;
            order->binding = exec->second;
            return true;
        }
    }
    onRunError(formatArea(1024, "%s api %s() not reg", url.c_str(), order->getName().c_str()));
    return false;
}

unsigned QNScript::finish() {
    if (!process && gameFrame && QNGlobal::getSingleton().isTraceOn())
        gameFrame->onTrace2(formatArea(1024, "%s end", url.c_str()));
    running = false;
    return 0;
}

void QNScript::reportRaised(const QNOrder* order, const char* text) {
    std::string report =
        formatArea(2048, "%s api %s() error:%s", url.c_str(), order->getName().c_str(), text);
    onRunError(clipArea(report + callText(*order), 2048));
}

unsigned QNScript::run(unsigned budget) {
    if (!running) return 0;
    if (orderPos == 0 && !process && gameFrame && QNGlobal::getSingleton().isTraceOn())
        gameFrame->onTrace2(formatArea(1024, "%s begin", url.c_str()));

    const std::size_t count = orders.size();
    const bool unlimited = budget == 0;
    QNOrder* order = nullptr;
    try {
        for (unsigned done = 0; unlimited || done < budget; ++done) {
            if (orderPos >= count) return finish();
            order = orders[orderPos].get();
            if (!order->binding && !bind(order)) return 1;
            if (!order->binding(this, order)) return 1;
        }
    } catch (const QNScriptError& e) {
        reportRaised(order, e.what());
    }
    return 1;
}

bool QNScript::tryCatch(const std::string& text) {
    lastError = text;
    if (!inTry) return false;
    for (std::size_t i = orderPos + 1; i < orders.size(); ++i) {
        if (orders[i]->getName() == "catch") {
            orderPos = static_cast<uint32_t>(i);
            return true;
        }
    }
    return false;
}

void QNScript::onRunError(const std::string& text) {
    if (gameFrame) gameFrame->onRunError(text);
    writeStdout(text);
}

}  // namespace qn
