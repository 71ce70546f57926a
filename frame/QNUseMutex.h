#pragma once

#include <boost/thread/recursive_mutex.hpp>

namespace qn {

// Scoped lock over a recursive mutex that may be absent (null: no locking).
class QNUseMutex {
public:
    explicit QNUseMutex(boost::recursive_mutex* mutex) : mutex(mutex) {
        if (mutex) mutex->lock();
    }
    ~QNUseMutex() {
        if (mutex) mutex->unlock();
    }
    QNUseMutex(const QNUseMutex&) = delete;
    QNUseMutex& operator=(const QNUseMutex&) = delete;

private:
    boost::recursive_mutex* mutex;
};

}  // namespace qn
