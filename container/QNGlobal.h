#pragma once

#include "container/QNArr.h"
#include "container/QNDict.h"
#include "container/QNObjectStore.h"

namespace qn {

// The process-wide store: global values, global arrays and dictionaries, the
// trace switch and the millisecond tick of script time.
//
// It owns every array and dictionary made with the global lifetime (the
// g-prefixed orders); they live until destroyed by order or at program exit.
// Script thread only.
class QNGlobal {
public:
    // Inline: every script start and end asks it for the trace switch.
    static QNGlobal& getSingleton() {
        static QNGlobal instance;
        return instance;
    }

    bool isTraceOn() const { return traceOn; }
    void setTraceOn(bool on) { traceOn = on; }

    // Milliseconds of script time since the store was created.
    double tick() const;

    // A new empty global array, owned here.
    container::QNArr* createArr();
    bool checkArr(const QNObject* arr) const { return globalArrs.contains(arr); }
    // The global array behind a handle, or null.
    container::QNArr* findArr(const QNObject* arr) const;
    // Destroys a global array; false (and nothing) when it is not one.
    bool destroyArr(const QNObject* arr);

    container::QNDict* createDict();
    bool checkDict(const QNObject* dict) const { return globalDicts.contains(dict); }
    container::QNDict* findDict(const QNObject* dict) const;
    bool destroyDict(const QNObject* dict);

    // The global variables of gSet / gGet.
    container::QNDict& getValues() { return values; }

private:
    QNGlobal();

    // Keyed by the handle scripts hold, so validation never reads the object.
    container::QNObjectStore<container::QNArr> globalArrs;
    container::QNObjectStore<container::QNDict> globalDicts;
    container::QNDict values;
    bool traceOn = false;
};

}  // namespace qn
