#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>

#include "frame/QNFrameService.h"
#include "frame/QNProcessTable.h"
#include "frame/QNRequestScriptInfo.h"
#include "runtime/QNScriptHost.h"

namespace qn {

namespace container {
class QNBuf;
}
class QNObject;
class QNProcess;
class QNScript;

// The scheduler of all script execution. Once per engine frame, update() runs
// every process, the run script and the request script with a budget of 1000
// orders each, starts the next queued request, turns expired timeouts into
// requests, releases dead processes and gives the network pump one turn.
// Abstract: the application implements the four hooks through which scripts
// report and get their libraries.
class QNGameFrame : public QNScriptHost {
public:
    static constexpr unsigned kBudget = 1000;

    QNGameFrame();
    virtual ~QNGameFrame();
    QNGameFrame(const QNGameFrame&) = delete;
    QNGameFrame& operator=(const QNGameFrame&) = delete;

    // The frame that runs this script, or null for a script of another host.
    static QNGameFrame* of(const QNScript* script);

    virtual void update(double dt);
    bool isTraceOn() const override;

    void callScript(const std::string& url, const container::QNBuf* buf);
    void runScript(const std::string& url, const container::QNBuf* buf);
    void stopRunScript();
    bool isScriptRunning() const;
    QNScript* getRunScript() const { return curRunScript.get(); }
    QNScript* getRequestScript() const { return curRequestScript.get(); }
    // The one-shot script running now (callScript), or null.
    const QNScript* getOneShotScript() const { return oneShot; }
    void requestScript(const std::string& url, const container::QNBuf* buf, bool isWait);
    void setTimeout(uint32_t delayMs, const std::string& url, const container::QNBuf* buf);
    std::size_t requestQueueSize() const { return requestQueue.size(); }
    std::size_t timeoutCount() const { return timeouts.size(); }

    // `creator`, when given, is the script whose order starts the process: the
    // process keeps the chain that led there (QNScriptChain) for its reports.
    QNProcess* createProcess(const std::string& url, const container::QNBuf* buf, const QNScript* creator = nullptr);
    void destroyProcess(QNProcess* process);
    // The validity test of every process handle a script passes; never reads
    // through the pointer.
    bool checkProcess(const QNObject* process) const;
    // The live process with this identity, or null.
    QNProcess* findProcess(uint32_t id) const;
    const QNProcessTable& getProcesses() const { return processes; }

    // The network pump and its clients, owned here and installed by the
    // network layer on first use; null before.
    QNFrameService* getNetwork() const { return network.get(); }
    void setNetwork(std::unique_ptr<QNFrameService> service) { network = std::move(service); }
    bool isShutDown() const { return shutDown; }

    // Stops every script for good: update does nothing more, not even the
    // rest of the frame it is called in, and one-shot scripts no longer run.
    // For a host that ends the run at an error. A stop request of the
    // scripts (QNScript::setStopRequested) halts the frame too.
    void halt() { halted = true; }
    bool isHalted() const;

protected:
    // Releases every process in deadProcesses, and those their release schedules.
    void releaseDeadProcesses();
    // The shutdown sequence; the most derived frame calls it from its own
    // destructor while its hooks still work.
    void shutdown();

private:
    void runProcesses();
    void runRunScript();
    void startRequestScript();
    void runRequestScript();
    void expireTimeouts();
    static void onWaitedRequestEnded(QNScript& runScript);
    void reportf(const char* format, const std::string& a, const std::string& b = std::string());

    std::unique_ptr<QNScript> curRunScript;
    QNProcessTable processes;  // each holds one hold of its process
    std::size_t walkAt = 0;    // the entry running now, while the walk is on
    std::set<uint32_t> deadProcesses;
    std::unordered_set<uint32_t> heldBack;  // born of a newborn in this walk: next frame
    bool walkingNewborn = false;            // the process running now was born in this walk
    std::list<std::unique_ptr<QNRequestScriptInfo>> requestQueue;
    std::unique_ptr<QNScript> curRequestScript;
    const QNScript* oneShot = nullptr;
    bool requestIsWait = false;
    std::list<std::unique_ptr<QNRequestScriptInfo>> timeouts;
    std::unique_ptr<QNFrameService> network;
    bool shutDown = false;
    bool halted = false;
};

}  // namespace qn
