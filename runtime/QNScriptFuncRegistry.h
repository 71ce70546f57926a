#pragma once

namespace qn {

class QNObject;
class QNScript;

// The library that owns the script-function instances scripts hold, as the
// operators see it.
class QNScriptFuncRegistry {
public:
    // The live instance behind a handle, or null.
    virtual QNScript* findScriptFunc(const QNObject* f) = 0;

protected:
    ~QNScriptFuncRegistry() = default;
};

}  // namespace qn
