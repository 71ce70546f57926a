#pragma once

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
    virtual void onTrace(const std::string& text) = 0;
    // Script begin and end lines, asked for only while isTraceOn().
    virtual void onTrace2(const std::string& text) = 0;
    // Registers every library of a new script, in registration order.
    virtual void onRegHandler(QNScript* script) = 0;
    // The global trace switch of begin and end lines.
    virtual bool isTraceOn() const = 0;
};

}  // namespace qn
