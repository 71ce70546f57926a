#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "runtime/QNObject.h"

namespace qn::container {

class QNBuf;

// An open C stream a script holds by handle. The owning library's registry is
// its one owner; the stream closes when the object dies.
class QNFile : public QNObject {
public:
    // The stream opened with the C library's fopen, or null when it fails.
    // Path and mode go to the C library as given.
    static std::unique_ptr<QNFile> open(const std::string& path, const std::string& mode);
    // Size in bytes of a readable regular file, or -1.
    static int64_t sizeOf(const std::string& path);

    ~QNFile() override;

    // Reads exactly n bytes at the stream's position into buf, which is
    // cleared first; on a short read (or n == 0) buf stays empty and false
    // is returned. Memory grows only with bytes actually read, so a huge n on
    // a small file costs nothing.
    bool readBlock(QNBuf& buf, uint32_t n);
    // Writes the whole of buf, whatever its position.
    void writeAll(const QNBuf& buf);

private:
    explicit QNFile(std::FILE* stream) : stream(stream) {}

    std::FILE* stream;
};

}  // namespace qn::container
