#include "stage/HandleWebFunc.h"

#include "runtime/QNOrder.h"
#include "runtime/QNOrderKit.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "stage/GameLayer.h"
#include "stage/handleNodeUrl.h"

using qn::QNOrder;
using qn::QNScript;

namespace {

#include "stage/HandleWebFuncTable.h"

// The order status while the request is out.
constexpr uint32_t kWaiting = 1;

// The result is typed as text: an untyped result holds the digit as text.
bool complete(QNScript* s, QNOrder* o, bool ok, const std::string& body) {
    qn::writeText(o->getParam(4), ok ? body : std::string());
    return qn::finishText(s, o, ok ? "1" : "0");
}

}  // namespace

qn::QNOrderTable HandleWebFunc::orders() const { return qn::orderTable(kOrders); }

qn::QNTextList HandleWebFunc::texts() const { return qn::textList(qn::texts::kHandleWebFuncTexts); }

bool HandleWebFunc::submitForm(QNScript* s, QNOrder* o) {
    if (!checkParams(4, s, o)) return false;
    std::shared_ptr<GameLayer> layer = GameLayer::find();
    if (s->getOrderStatus() != kWaiting) {
        // The request state lives in the game layer.
        if (!layer) {
            onRunError(o, qn::texts::kNoStage.gbk);
            return false;
        }
        waiting = layer->sendHttpRequest(s, o);
        if (!waiting) {
            onRunError(o, qn::texts::kFormBadParams.gbk);
            return false;
        }
        s->setOrderStatus(kWaiting);
        return false;
    }
    // This order's own request decides it, never one sent after it.
    if (waiting && waiting->state == GameLayer::kHttpPending && layer) return false;
    // Settled, or the stage went while waiting and the answer may never come.
    std::shared_ptr<HttpFormOutcome> outcome = std::move(waiting);
    if (!outcome || outcome->state == GameLayer::kHttpPending) return complete(s, o, false, std::string());
    // The body as a script sees text: up to its first zero byte.
    const std::string& body = outcome->body;
    return complete(s, o, outcome->state == GameLayer::kHttpSucceeded, body.substr(0, body.find('\0')));
}
