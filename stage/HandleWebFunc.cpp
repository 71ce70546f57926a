#include "stage/HandleWebFunc.h"

#include "runtime/QNScript.h"
#include "stage/GameLayer.h"
#include "stage/StageTexts.h"

using qn::QNScript;

namespace {

#include "stage/HandleWebFuncTable.h"

// The order status while the request is out.
constexpr uint32_t kWaiting = 1;

// The result is typed as text: an untyped result holds the digit as text.
bool complete(const qn::QNArgs& a, bool ok, const std::string& body) {
    a.setText(4, ok ? body : std::string());
    return a.doneText(ok ? "1" : "0");
}

}  // namespace

qn::QNOrderTable HandleWebFunc::orders() const { return qn::orderTable(kOrders); }

qn::QNTextList HandleWebFunc::texts() const { return qn::textList(qn::texts::kHandleWebFuncTexts); }

bool HandleWebFunc::submitForm(qn::QNArgs& a) {
    QNScript* s = a.script();
    std::shared_ptr<GameLayer> layer = GameLayer::find();
    if (s->getOrderStatus() != kWaiting) {
        // The request state lives in the game layer.
        if (!layer) a.fail(qn::texts::kNoStage);
        waiting = layer->sendHttpRequest(s, a.order());
        if (!waiting) a.fail(qn::texts::kFormBadParams);
        s->setOrderStatus(kWaiting);
        return false;
    }
    // This order's own request decides it, never one sent after it.
    if (waiting && waiting->state == GameLayer::kHttpPending && layer) return false;
    // Settled, or the stage went while waiting and the answer may never come.
    std::shared_ptr<HttpFormOutcome> outcome = std::move(waiting);
    if (!outcome || outcome->state == GameLayer::kHttpPending) return complete(a, false, std::string());
    // The body as a script sees text: up to its first zero byte.
    const std::string& body = outcome->body;
    return complete(a, outcome->state == GameLayer::kHttpSucceeded, body.substr(0, body.find('\0')));
}
