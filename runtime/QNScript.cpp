#include "runtime/QNScript.h"

#include <new>

#include <tinyxml2.h>

#include "runtime/QNFormat.h"
#include "runtime/QNHandler.h"
#include "runtime/QNScriptHost.h"
#include "runtime/QNStdout.h"
#include "runtime/QNVar.h"
#include "runtime/QNXmlMgr.h"

namespace qn {

namespace {

// The text of an element, or null when it has none (malformed mid code).
const char* elementText(const tinyxml2::XMLElement* e) { return e->GetText(); }

}  // namespace

// Every order starts bound to this stand-in, which binds it on its first
// execution and runs it; the run loop itself then never tests a binding.
// Stateless: one instance serves every script.
class QNOrderBinder : public QNHandler {
public:
    bool bindAndRun(QNScript* s, QNOrder* o) { return s->bind(o) && o->binding(s, o); }
};

namespace {
QNOrderBinder orderBinder;
const QNOrderFunction kUnbound{&orderBinder, orderMethod(&QNOrderBinder::bindAndRun)};
}  // namespace

QNScript::QNScript(QNScriptHost* scriptHost, QNProcess* proc, QNScript* parent)
    : host(scriptHost), process(proc), parentScript(parent) {
    if (host) host->onRegHandler(this);
}

QNScript::~QNScript() {
    clearOrders();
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
    orderPos = orderCount;
}

void QNScript::clearOrders() {
    orders.reset();
    orderCount = 0;
}

void QNScript::reset() {
    clearOrders();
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
        return loadFailed();
    }
    for (const tinyxml2::XMLElement* v = root->FirstChildElement("v"); v; v = v->NextSiblingElement("v")) {
        const char* name = v->Attribute("n");
        if (!name) {
            return loadFailed();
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
    // One contiguous table: the run loop reaches an order without a load.
    uint32_t count = 0;
    for (const tinyxml2::XMLElement* o = root->FirstChildElement("o"); o; o = o->NextSiblingElement("o")) ++count;
    orders.reset(new QNOrder[count]);
    orderCount = count;
    uint32_t index = 0;
    for (const tinyxml2::XMLElement* o = root->FirstChildElement("o"); o; o = o->NextSiblingElement("o")) {
        const char* name = o->Attribute("n");
        const tinyxml2::XMLElement* result = o->FirstChildElement("o");
        const char* resultName = result ? elementText(result) : nullptr;
        if (!name || !resultName) {
            return loadFailed();
        }
        QNOrder* order = &orders[index++];
        order->binding = kUnbound;
        order->params.push_back(name);
        order->params.push_back(resultName);
        for (const tinyxml2::XMLElement* i = o->FirstChildElement("i"); i; i = i->NextSiblingElement("i")) {
            const char* input = elementText(i);
            if (!input) {
                return loadFailed();
            }
            order->params.push_back(input);
        }
    }
    for (uint32_t i = 0; i < orderCount; ++i) {
        if (!checkParams(&orders[i])) {
            return loadFailed();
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

// A document that fails part way leaves no half-built orders behind: a script
// kept after a failed load (a script function) may still be restarted.
bool QNScript::loadFailed() {
    clearOrders();
    running = false;
    return false;
}

unsigned QNScript::finish() {
    if (!process && host && host->isTraceOn())
        host->onTrace2(formatArea(1024, "%s end", url.c_str()));
    running = false;
    return 0;
}

namespace {

// Memory set aside for the out-of-memory report: when an order has run out,
// formatting and logging the report need a little more, so the reserve is
// given back just before and taken again when memory allows.
class MemoryReserve {
public:
    static void take() {
        if (!block) block = new (std::nothrow) char[kSize];
    }
    static void giveBack() {
        delete[] block;
        block = nullptr;
    }

private:
    static constexpr std::size_t kSize = 256 * 1024;
    static inline char* block = nullptr;
};

}  // namespace

void QNScript::reportRaised(const QNOrder* order, const char* text) {
    std::string report =
        formatArea(2048, "%s api %s() error:%s", url.c_str(), order->getName().c_str(), text);
    onRunError(clipArea(report + callText(*order), 2048));
}

unsigned QNScript::run(unsigned budget) {
    if (!running) return 0;
    if (orderPos == 0 && !process && host && host->isTraceOn())
        host->onTrace2(formatArea(1024, "%s begin", url.c_str()));

    MemoryReserve::take();
    const uint32_t count = orderCount;
    QNOrder* const table = orders.get();
    const uint64_t limit = budget ? budget : UINT64_MAX;
    QNOrder* order = nullptr;
    try {
        for (uint64_t done = 0; done < limit; ++done) {
            if (orderPos >= count) return finish();
            order = &table[orderPos];
            if (!order->binding(this, order)) return 1;
        }
    } catch (const QNScriptError& e) {
        reportRaised(order, e.what());
    } catch (const std::bad_alloc&) {
        // A script asked for more than the device has (a huge buffer, array
        // or receive size): its order fails and is retried; the game goes on.
        MemoryReserve::giveBack();
        try {
            reportRaised(order, "out of memory");
        } catch (const std::bad_alloc&) {
            // Not even the reserve was enough: the report is lost, the game is not.
        }
    }
    return 1;
}

bool QNScript::tryCatch(const std::string& text) {
    lastError = text;
    if (!inTry) return false;
    for (uint32_t i = orderPos + 1; i < orderCount; ++i) {
        if (orders[i].getName() == "catch") {
            orderPos = static_cast<uint32_t>(i);
            return true;
        }
    }
    return false;
}

void QNScript::onRunError(const std::string& text) {
    if (host) host->onRunError(text);
    writeStdout(text);
}

}  // namespace qn
