#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "frame/QNRequestScriptInfo.h"
#include "net/QNIOUpdate.h"

namespace qn {

namespace container {
class QNBuf;
}
namespace net {
class QNScriptClient;
}
class QNObject;
class QNProcess;
class QNScript;

struct QNProcessInfo {
    QNProcess* process = nullptr;
};

// The scheduler of all script execution. Once per engine frame, update() runs
// every process, the run script and the request script with a budget of 1000
// orders each, starts the next queued request, turns expired timeouts into
// requests, releases dead processes and gives the network pump one turn.
// Abstract: the application implements the four hooks through which scripts
// report and get their libraries.
class QNGameFrame {
public:
    static constexpr unsigned kBudget = 1000;

    QNGameFrame();
    virtual ~QNGameFrame();
    QNGameFrame(const QNGameFrame&) = delete;
    QNGameFrame& operator=(const QNGameFrame&) = delete;

    virtual void update(double dt);
    virtual void onRunError(const std::string& text) = 0;
    virtual void onTrace(const std::string& text) = 0;
    virtual void onTrace2(const std::string& text) = 0;
    virtual void onRegHandler(QNScript* script) = 0;

    void callScript(const std::string& url, const container::QNBuf* buf);
    void runScript(const std::string& url, const container::QNBuf* buf);
    void stopRunScript();
    bool isScriptRunning() const;
    QNScript* getRunScript() const { return curRunScript.get(); }
    QNScript* getRequestScript() const { return curRequestScript.get(); }
    void requestScript(const std::string& url, const container::QNBuf* buf, bool isWait);
    void setTimeout(uint32_t delayMs, const std::string& url, const container::QNBuf* buf);
    std::size_t requestQueueSize() const { return requestQueue.size(); }
    std::size_t timeoutCount() const { return timeouts.size(); }

    QNProcess* createProcess(const std::string& url, const container::QNBuf* buf);
    void destroyProcess(QNProcess* process);
    // The validity test of every process handle a script passes; never reads
    // through the pointer.
    bool checkProcess(const QNObject* process) const;
    // The live process with this identity, or null.
    QNProcess* findProcess(uint32_t id) const;
    const std::map<uint32_t, QNProcessInfo>& getProcessInfoMap() const { return processTable; }

    // A new, not yet started client under a number never used before in this
    // frame's life; null when the number is taken.
    net::QNScriptClient* createScriptClient(uint32_t clientID, const std::string& scriptUrl, const std::string& host,
                                            uint32_t port, uint32_t recvBufSize);
    net::QNScriptClient* getScriptClient(uint32_t clientID) const;
    net::QNIOUpdate& getIOUpdate() { return ioUpdate; }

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
    void pollNetwork();
    static void onWaitedRequestEnded(QNScript& runScript);
    void reportf(const char* format, const std::string& a, const std::string& b = std::string());

    std::unique_ptr<QNScript> curRunScript;
    std::map<uint32_t, QNProcessInfo> processTable;  // by process identity: creation order
    std::unordered_set<const QNObject*> liveProcesses;  // the same processes, by address
    std::unordered_map<uint32_t, QNProcess*> processById;  // and by identity, for lookups
    std::set<uint32_t> deadProcesses;
    std::list<std::unique_ptr<QNRequestScriptInfo>> requestQueue;
    std::unique_ptr<QNScript> curRequestScript;
    bool requestIsWait = false;
    std::list<std::unique_ptr<QNRequestScriptInfo>> timeouts;
    // The pump outlives the clients: they are destroyed first.
    net::QNIOUpdate ioUpdate;
    std::map<uint32_t, std::shared_ptr<net::QNScriptClient>> scriptClients;
    bool shutDown = false;
};

}  // namespace qn
