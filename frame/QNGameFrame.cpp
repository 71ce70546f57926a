#include "frame/QNGameFrame.h"

#include <algorithm>

#include "container/QNGlobal.h"
#include "frame/QNHandleCommon.h"
#include "frame/QNProcess.h"
#include "frame/QNScriptChain.h"
#include "runtime/QNClock.h"
#include "runtime/QNFormat.h"
#include "runtime/QNOrderKit.h"
#include "runtime/QNRuntimeTexts.h"
#include "runtime/QNScript.h"

namespace qn {

namespace {

std::unique_ptr<QNRequestScriptInfo> makeRequest(const std::string& url, const container::QNBuf* buf) {
    auto info = std::make_unique<QNRequestScriptInfo>();
    info->url = url;
    if (buf) info->buf.append(*buf);
    return info;
}

}  // namespace

QNGameFrame::QNGameFrame() = default;

QNGameFrame* QNGameFrame::of(const QNScript* script) { return dynamic_cast<QNGameFrame*>(script->getHost()); }

bool QNGameFrame::isTraceOn() const { return QNGlobal::getSingleton().isTraceOn(); }

QNGameFrame::~QNGameFrame() { shutdown(); }

void QNGameFrame::shutdown() {
    if (shutDown) return;
    shutDown = true;
    // No new network work; outstanding completions are delivered (closes
    // caused by this raise no scripts), then the scripts go.
    if (network) network->shutdown();
    curRunScript.reset();
    curRequestScript.reset();
    requestQueue.clear();
    timeouts.clear();
    for (uint32_t id : processes.ids()) deadProcesses.insert(id);
    releaseDeadProcesses();
    network.reset();
}

void QNGameFrame::reportf(const char* format, const std::string& a, const std::string& b) {
    onRunError(formatArea(1024, format, a.c_str(), b.c_str()));
}

bool QNGameFrame::isHalted() const { return halted || QNScript::isStopRequested(); }

void QNGameFrame::update(double) {
    // A halt ends the frame at the step it happens in.
    if (!isHalted()) runProcesses();
    if (!isHalted()) runRunScript();
    if (!isHalted()) startRequestScript();
    if (!isHalted()) runRequestScript();
    if (!isHalted()) expireTimeouts();
    if (!isHalted()) releaseDeadProcesses();
    if (!isHalted() && network) network->poll();
}

void QNGameFrame::runProcesses() {
    // Nothing leaves the walk before the release pass, so the entries stay
    // put while a process runs; one created meanwhile with a later handle is
    // reached in this same walk. A process born in this walk may not have its
    // own children run in it too: a script that creates itself would keep the
    // walk from ever ending.
    const std::size_t walked = processes.walkSize();
    const uint64_t bornFrom = walked == 0 ? 0 : uint64_t(processes.at(walked - 1).id) + 1;
    for (walkAt = 0; walkAt < processes.walkSize() && !isHalted(); ++walkAt) {
        const QNProcessTable::Entry entry = processes.at(walkAt);
        if (!entry.process) continue;  // a gap: removed, not yet compacted
        if (!heldBack.empty() && heldBack.count(entry.id)) continue;
        walkingNewborn = entry.id >= bornFrom;
        if (entry.process->run(kBudget) == 0) destroyProcess(entry.process);
    }
    walkingNewborn = false;
    heldBack.clear();
}

void QNGameFrame::runRunScript() {
    if (curRunScript && curRunScript->run(kBudget) == 0) curRunScript.reset();
}

void QNGameFrame::startRequestScript() {
    if (curRequestScript || requestQueue.empty()) return;
    QNRequestScriptInfo& head = *requestQueue.front();
    auto script = std::make_unique<QNScript>(this);
    script->setUrl(head.url);
    if (!script->loadMidCode()) {
        // The entry stays at the head: it blocks the queue until it loads.
        onRunError(formatArea(1024, texts::kLoadFailed.gbk, head.url.c_str()));
        return;
    }
    script->setRequestScript(true);
    script->getInBuf().append(head.buf);
    requestIsWait = head.isWait;
    curRequestScript = std::move(script);
    requestQueue.pop_front();
}

void QNGameFrame::runRequestScript() {
    if (!curRequestScript || curRequestScript->run(kBudget) != 0) return;
    if (requestIsWait && curRunScript) onWaitedRequestEnded(*curRunScript);
    curRequestScript.reset();
    requestIsWait = false;
}

void QNGameFrame::onWaitedRequestEnded(QNScript& runScript) {
    if (auto* common = findLibrary<QNHandleCommon>(runScript, "QNHandleCommon")) common->setWaitDone();
}

void QNGameFrame::expireTimeouts() {
    double now = QNClock::now();
    for (auto it = timeouts.begin(); it != timeouts.end();) {
        QNRequestScriptInfo& t = **it;
        if (now - t.startClock >= t.delay) {
            requestScript(t.url, &t.buf, false);
            it = timeouts.erase(it);
        } else {
            ++it;
        }
    }
}

void QNGameFrame::releaseDeadProcesses() {
    while (!deadProcesses.empty()) {
        uint32_t id = *deadProcesses.begin();
        deadProcesses.erase(deadProcesses.begin());
        if (QNProcess* p = processes.remove(id)) p->release();
    }
    processes.compact();
}

void QNGameFrame::callScript(const std::string& url, const container::QNBuf* buf) {
    if (isHalted()) return;
    QNScript script(this);
    script.setRequestScript(true);
    script.setUrl(url);
    if (!script.loadMidCode()) {
        onRunError(formatArea(1024, texts::kLoadFailed.gbk, url.c_str()));
        return;
    }
    if (buf) script.getInBuf().append(*buf);
    // One-shot scripts may nest (a life-cycle script's order raising a
    // network event): the outer one is current again afterwards.
    const QNScript* outer = oneShot;
    oneShot = &script;
    const unsigned left = script.run(0);
    oneShot = outer;
    if (left == 1 && !isHalted()) {
        QNOrder* stoppedAt = script.getCurOrder();
        reportf(texts::kCannotCall.gbk, url, stoppedAt ? stoppedAt->getName() : std::string());
    }
}

void QNGameFrame::runScript(const std::string& url, const container::QNBuf* buf) {
    if (curRunScript) {
        reportf(texts::kInterrupt.gbk, url, curRunScript->getUrl());
        return;
    }
    curRunScript = std::make_unique<QNScript>(this);
    curRunScript->setUrl(url);
    if (!curRunScript->loadMidCode()) {
        onRunError(formatArea(1024, texts::kLoadFailed.gbk, url.c_str()));
        curRunScript.reset();
        return;
    }
    if (buf) curRunScript->getInBuf().append(*buf);
}

void QNGameFrame::stopRunScript() {
    if (curRunScript) curRunScript->stop();
}

bool QNGameFrame::isScriptRunning() const { return curRunScript && curRunScript->isRunning(); }

void QNGameFrame::requestScript(const std::string& url, const container::QNBuf* buf, bool isWait) {
    auto info = makeRequest(url, buf);
    info->isWait = isWait;
    requestQueue.push_back(std::move(info));
}

void QNGameFrame::setTimeout(uint32_t delayMs, const std::string& url, const container::QNBuf* buf) {
    auto info = makeRequest(url, buf);
    info->delay = delayMs;
    info->startClock = QNClock::now();
    timeouts.push_back(std::move(info));
}

QNProcess* QNGameFrame::createProcess(const std::string& url, const container::QNBuf* buf, const QNScript* creator) {
    auto* p = new QNProcess(this, url);  // owned by its hold count; the table holds one
    if (creator) p->setOrigin(QNScriptChain::of(*creator, creator->getOrderPos()));
    if (buf) p->getScript().getInBuf().append(*buf);
    // One entered before the walk's position (identities wrapped around)
    // moves the running entry on, and the walk with it: it is not run in
    // this walk, as it would not be had it been there when the walk began.
    if (processes.add(p->getId(), p) <= walkAt && walkAt < processes.walkSize() - 1) ++walkAt;
    if (walkingNewborn) heldBack.insert(p->getId());
    return p;
}

void QNGameFrame::destroyProcess(QNProcess* process) {
    if (process && checkProcess(process)) deadProcesses.insert(process->getId());
}

bool QNGameFrame::checkProcess(const QNObject* process) const { return processes.contains(process); }

QNProcess* QNGameFrame::findProcess(uint32_t id) const { return processes.find(id); }

}  // namespace qn
