/*
 * Passes each call to the store of its kind, so an array handle is looked up among the global
 * arrays and a dictionary handle among the global dictionaries.
 */
#include "container/QNGlobal.h"

#include "runtime/QNClock.h"

namespace qn {

using container::QNArr;
using container::QNDict;

// The first getSingleton() call runs this and so starts the clock.
QNGlobal::QNGlobal() { QNClock::startTick(); }

double QNGlobal::tick() const { return QNClock::tick(); }

QNArr* QNGlobal::createArr() { return globalArrs.create(); }

QNArr* QNGlobal::findArr(const QNObject* arr) const { return globalArrs.find(arr); }

bool QNGlobal::destroyArr(const QNObject* arr) { return globalArrs.erase(arr); }

QNDict* QNGlobal::createDict() { return globalDicts.create(); }

QNDict* QNGlobal::findDict(const QNObject* dict) const { return globalDicts.find(dict); }

bool QNGlobal::destroyDict(const QNObject* dict) { return globalDicts.erase(dict); }

}  // namespace qn
