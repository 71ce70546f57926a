#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>

#include <boost/thread/recursive_mutex.hpp>
#include <boost/thread/thread.hpp>

#include "net/QNDownFileInfo.h"

namespace qn {

// Downloads files in the background, one after another on one worker thread,
// in the order they were added. Scripts poll `percent`: 0 when a download
// starts, the fraction done while it runs, 1 after success, -1 after failure.
class QNDownFileMgr {
public:
    static QNDownFileMgr& getSingleton();
    ~QNDownFileMgr();

    void add(const char* url, const char* filePath);
    double getPercent() const { return percent.load(); }
    void setPercent(double p) { percent.store(p); }
    // True while a download runs or waits.
    bool isBusy();

    std::shared_ptr<QNDownFileInfo> getDownInfo();
    bool continueDown();
    // Asks the worker to stop; a running download is abandoned (its
    // temporary file removed) at its next progress call. Does not wait.
    void close();
    bool isClosing() const { return quit.load(); }
    // A download that receives less than kStallFloorBytesPerSecond on
    // average over kStallSeconds, or cannot connect in that time, fails and
    // frees the worker for the next one: a server that drips a byte now and
    // then must not hold the queue for good.
    static constexpr long kStallFloorBytesPerSecond = 1024;
    static constexpr long kStallSeconds = 30;
    long getStallSeconds() const { return stallSeconds.load(); }
    // For tests, which cannot wait half a minute.
    void setStallSeconds(long seconds) { stallSeconds.store(seconds); }

private:
    QNDownFileMgr();
    void DownFileThread();
    void wake();
    void idleWait();

    std::list<std::shared_ptr<QNDownFileInfo>> queue;
    boost::recursive_mutex queueLock;
    bool idle = true;
    std::atomic<bool> quit{false};
    std::atomic<double> percent{0};
    std::atomic<long> stallSeconds{kStallSeconds};
    std::mutex wakeLock;  // guards woken
    std::condition_variable wakeUp;
    bool woken = false;
    std::shared_ptr<boost::thread> downThread;  // last: starts once the rest exists
};

// One blocking download of url into filePath. The bytes go to a temporary
// file beside the target, renamed over it only on success, so a failed or
// partial transfer never destroys an existing file. Only http and https are
// fetched; a status other than success with a body, a body that is not the
// declared length, conflicting lengths or a stalled transfer is a failure.
// Progress goes to the manager's percent.
bool downFile(const char* url, const char* filePath);

}  // namespace qn
