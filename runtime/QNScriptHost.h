#pragma once

#include <cstdint>
#include <string>

namespace qn {

class QNScript;

// What a script needs of whoever runs it: somewhere to report and trace, and
// the libraries every new script gets. The game frame implements it; the
// runtime names nothing above itself.
class QNScriptHost {
public:
    virtual ~QNScriptHost() = default;

    virtual void onRunError(const std::string& text) = 0;
    // An error report of a script, at the order of that index (the one
    // running, or the one its load stopped at): a host that points at the
    // script's source overrides it. By default the plain report.
    virtual void onScriptError(const QNScript& script, uint32_t order, const std::string& text) {
        (void)script;
        (void)order;
        onRunError(text);
    }
    virtual void onTrace(const std::string& text) = 0;
    // Script begin and end lines, asked for only while isTraceOn().
    virtual void onTrace2(const std::string& text) = 0;
    // Registers every library of a new script, in registration order.
    virtual void onRegHandler(QNScript* script) = 0;
    // The global trace switch of begin and end lines.
    virtual bool isTraceOn() const = 0;
};

}  // namespace qn
