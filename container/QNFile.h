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
//
// A file opened for writing from the start ("w", "wb", "w+") is written to a
// temporary file beside it, which replaces it only when everything written
// reached the disk and the stream closed cleanly, so a save cut short (a full
// disk, a crash) keeps the old file.
class QNFile : public QNObject {
public:
    // The stream opened with the C library's open mode, or null when it
    // fails. Path and mode go to the C library as given; FIFOs and sockets
    // are refused (they would block the game thread).
    static std::unique_ptr<QNFile> open(const std::string& path, const std::string& mode);
    // Size in bytes of a readable regular file, or -1.
    static int64_t sizeOf(const std::string& path);

    ~QNFile() override;

    // Reads exactly n bytes at the stream's position into buf, which is
    // cleared first; on a short read (or n == 0) buf stays empty and false
    // is returned. Memory grows only with bytes actually read, so a huge n on
    // a small file costs nothing.
    bool readBlock(QNBuf& buf, uint32_t n);
    // Writes the whole of buf, whatever its position, and flushes it; false
    // on a short write or a failed flush. After one failure every later
    // write fails too, so a save never has a hole.
    bool writeAll(const QNBuf& buf);
    // Flushes and closes the stream and puts a replacing file in place;
    // false when anything written was lost (the old file then stays). The
    // object stays, closed, until it is destroyed.
    bool close();

private:
    QNFile(std::FILE* stream, std::string target, std::string temporary)
        : stream(stream), target(std::move(target)), temporary(std::move(temporary)) {}

    std::FILE* stream;
    std::string target;     // the file a replacing write goes to; empty otherwise
    std::string temporary;  // where a replacing write goes first
    bool failed = false;
    bool closed = false;
    bool closedOk = false;
};

}  // namespace qn::container
