#include "runtime/QNHandler.h"

#include "runtime/QNFormat.h"
#include "runtime/QNRuntimeTexts.h"
#include "runtime/QNScript.h"

namespace qn {

void QNHandler::init(QNScript* s) { script = s; }

QNHandler* QNHandler::getTopParent() const {
    QNScript* top = script->getTopParentScript();
    if (!top) return const_cast<QNHandler*>(this);
    return top->getHandler(name);
}

QNHandler* QNHandler::getParentLibrary() const {
    QNScript* parent = script->getParentScript();
    return parent ? parent->getHandler(name) : nullptr;
}

bool QNHandler::checkRunScriptParams(unsigned n, QNScript* s, QNOrder* order) {
    // Tested before the count, so a request script gets one report, not two.
    if (s->isRequestScript()) {
        onRunError(order, formatArea(1024, texts::kRunScriptOnly.gbk, order->getName().c_str()));
        return false;
    }
    return needs(n, s, order);
}

bool QNHandler::tooFew(unsigned n, QNScript* s, QNOrder* order) {
    onRunError(order, formatArea(1024, texts::kTooFewParams.gbk, order->getName().c_str()));
    return false;
}

void QNHandler::onRunError(QNOrder* order, const std::string& text) {
    std::string report = formatArea(2048, "%s api %s() %s", script->getUrl().c_str(), order->getName().c_str(),
                                    text.c_str());
    // Clipped again because the call text can push the joined report past the limit.
    report = clipArea(report + callText(*order), 2048);
    // A report taken by tryCatch never reaches the script's own onRunError.
    if (script->tryCatch(report)) return;
    script->onRunError(report);
}

void QNHandler::onRunErrorf(QNOrder* order, const char* format, const std::string& arg) {
    onRunError(order, formatArea(1024, format, arg.c_str()));
}

std::string callText(const QNOrder& order) {
    std::string text = "    ";
    // Names sit at 0, results at 1, inputs from 2: {add, r, a, b} gives r=add(a,b); and params
    // must not be empty.
    text += order.params.size() > 1 ? order.params[1] : std::string();
    text += '=';
    text += order.params[0];
    text += '(';
    for (std::size_t i = 2; i < order.params.size(); ++i) {
        if (i > 2) text += ',';
        text += order.params[i];
    }
    text += ");";
    return clipArea(std::move(text), 1024);
}

}  // namespace qn
