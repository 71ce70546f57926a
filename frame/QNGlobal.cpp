#include "frame/QNGlobal.h"

#include "runtime/QNClock.h"

namespace qn {

QNGlobal& QNGlobal::getSingleton() {
    static QNGlobal instance;
    return instance;
}

QNGlobal::QNGlobal() : startTime(QNClock::now()) {}

double QNGlobal::tick() const { return QNClock::now() - startTime; }

}  // namespace qn
