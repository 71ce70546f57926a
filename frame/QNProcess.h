#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/thread/recursive_mutex.hpp>

#include "container/QNDict.h"
#include "frame/QNScriptChain.h"
#include "runtime/QNBuf.h"
#include "runtime/QNObject.h"
#include "runtime/QNScript.h"

namespace qn {

class QNGameFrame;

// A long-lived script with an identity and a message queue. Processes are
// held by a count: the frame's process table holds one from creation until
// the release pass, and the process frees itself when the last holder lets go.
// Bound processes die with their binder.
class QNProcess : public QNObject {
public:
    QNProcess(QNGameFrame* gameFrame, const std::string& url);

    void retain(uint32_t n = 0);
    // Drops one hold; the last one unbinds the process and frees it.
    void release();

    void bind(QNProcess* p);
    void rebind(QNProcess* p);
    uint32_t getBoundTo() const { return boundTo; }
    const std::set<uint32_t>& getBoundProcesses() const { return boundProcesses; }

    // Queues one message: sender identity (0 from the engine side), length,
    // payload (each buffer whole, regardless of its position).
    void send(uint32_t sender, const container::QNBuf& payload);
    void send(uint32_t sender, const std::vector<const container::QNBuf*>& payloads) {
        send(sender, payloads.data(), payloads.size());
    }
    void send(uint32_t sender, const container::QNBuf* const* payloads, std::size_t count);
    // Takes the oldest message into `out`; false when the queue is empty (out
    // untouched). `sender` receives the sender's identity.
    bool recv(container::QNBuf& out, uint32_t& sender) {
        // An idle poller's whole call: no lock while nothing is queued.
        return recordQueued.load(std::memory_order_acquire) && takeRecord(out, sender);
    }
    // Bytes waiting in the queue, and the blocks holding them; for tests and
    // benchmarks.
    uint32_t queuedBytes();
    uint32_t queuedBlocks();

    unsigned run(unsigned budget) { return script.run(budget); }
    void stop() { script.stop(); }
    QNScript& getScript() { return script; }
    // The process variables (pSet/pGet); they live as long as the process.
    // Made on first use: most processes keep no variables.
    container::QNDict& getVars() {
        if (!vars) vars = std::make_unique<container::QNDict>();
        return *vars;
    }
    QNGameFrame* getGameFrame() const { return gameFrame; }
    // The chain of the script that started the process, as it was then;
    // empty when the engine side made it.
    const std::vector<QNScriptLink>& getOrigin() const { return origin; }
    void setOrigin(std::vector<QNScriptLink> chain) { origin = std::move(chain); }

private:
    ~QNProcess() override;

    QNGameFrame* gameFrame;
    boost::recursive_mutex refLock;
    uint32_t refCount = 1;
    // Whether msgQueue holds a record head, kept under msgLock: an idle
    // poller reads it without taking the lock. Beside the script's first
    // fields, which its run reads anyway.
    std::atomic<bool> recordQueued{false};
    QNScript script;
    std::set<uint32_t> boundProcesses;
    uint32_t boundTo = 0;
    container::QNBuf msgQueue;
    boost::recursive_mutex msgLock;
    void noteQueue();
    bool takeRecord(container::QNBuf& out, uint32_t& sender);
    std::unique_ptr<container::QNDict> vars;
    std::vector<QNScriptLink> origin;
};

}  // namespace qn
