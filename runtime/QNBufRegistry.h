#pragma once

namespace qn {

class QNObject;
namespace container {
class QNBuf;
}

// The library that owns the buffers scripts hold, as the operators see it.
class QNBufRegistry {
public:
    // The live buffer behind a handle, or null.
    virtual container::QNBuf* findBuf(const QNObject* buf) = 0;

protected:
    ~QNBufRegistry() = default;
};

}  // namespace qn
