/*
 * Builds the chain by climbing from the given script through its parents, nearest first, one link
 * for each. The climb ends at the first script without a parent, whose kind comes from its process
 * or from the frame's current scripts. For a process, the chain stored at its start is copied on
 * behind.
 */
#include "frame/QNScriptChain.h"

#include "frame/QNGameFrame.h"
#include "frame/QNProcess.h"
#include "runtime/QNScript.h"

namespace qn {

const char* QNScriptLink::kindName(Kind kind) {
    switch (kind) {
        case Kind::Function: return "function";
        case Kind::Process: return "process";
        case Kind::Run: return "run";
        case Kind::Request: return "request";
        case Kind::OneShot: return "one-shot";
        case Kind::Script: return "script";
    }
    return "script";
}

std::vector<QNScriptLink> QNScriptChain::of(const QNScript& script, uint32_t order) {
    std::vector<QNScriptLink> chain;
    const QNScript* at = &script;
    while (at && chain.size() < kMaxLinks) {
        QNScriptLink link;
        link.url = at->getUrl();
        // Just the starting script takes the order passed in; those above report their own current
        // position.
        link.order = at == &script ? order : at->getOrderPos();
        const QNScript* parent = at->getParentScript();
        if (parent) {
            link.kind = QNScriptLink::Kind::Function;
            chain.push_back(std::move(link));
            at = parent;
            continue;
        }
        const QNGameFrame* frame = QNGameFrame::of(at);
        if (at->getProcess()) {
            link.kind = QNScriptLink::Kind::Process;
            chain.push_back(std::move(link));
            for (const QNScriptLink& before : at->getProcess()->getOrigin()) {
                // The limit covers both parts: after 14 links of climbing, at most 2 of the origin
                // fit.
                if (chain.size() == kMaxLinks) break;
                chain.push_back(before);
            }
            break;
        }
        // A script that matches none of these, or has no frame, keeps the default Kind::Script.
        if (frame && frame->getRunScript() == at)
            link.kind = QNScriptLink::Kind::Run;
        else if (frame && frame->getRequestScript() == at)
            link.kind = QNScriptLink::Kind::Request;
        else if (frame && frame->getOneShotScript() == at)
            link.kind = QNScriptLink::Kind::OneShot;
        chain.push_back(std::move(link));
        break;
    }
    return chain;
}

}  // namespace qn
