#pragma once

#include <string>

namespace qn {

// A failure raised inside an order (a value conversion that cannot be made).
// The interpreter catches it, reports "%s api %s() error:%s" with the call
// text, and retries the order at the next run. Never caught by try/catch.
class QNScriptError {
public:
    explicit QNScriptError(const char* text) : text(text) {}
    const char* what() const { return text; }

private:
    const char* text;  // always a string literal of the runtime
};

}  // namespace qn
