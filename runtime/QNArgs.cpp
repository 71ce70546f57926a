#include "runtime/QNArgs.h"

#include "runtime/QNFormat.h"

namespace qn {

bool QNArgs::fail(const std::string& text) const {
    lib.onRunError(o, text);
    throw QNOrderFailed{};
}

bool QNArgs::failf(const QNText& format, const std::string& arg) const {
    lib.onRunErrorf(o, format.gbk, arg);
    throw QNOrderFailed{};
}

void QNArgs::tooFew(unsigned n) const {
    lib.tooFew(n, s, o);
    throw QNOrderFailed{};
}

}  // namespace qn
