#include "container/QNFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "runtime/QNBuf.h"

namespace qn::container {

static_assert(sizeof(off_t) >= 8, "files of 2 GiB and more: the build defines _FILE_OFFSET_BITS=64");

namespace {

// The open(2) flags of a C open mode, or -1 for a mode the C library refuses.
int modeFlags(const std::string& mode) {
    if (mode.empty()) return -1;
    const bool plus = mode.find('+', 1) != std::string::npos;
    int flags;
    switch (mode[0]) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return -1;
    }
    if (mode.find('x', 1) != std::string::npos) flags |= O_EXCL;
    return flags | O_CLOEXEC;
}

// Opens without blocking, so that a FIFO is seen for what it is before it
// could wait for a writer; FIFOs and sockets are refused.
std::FILE* openStream(const std::string& path, const std::string& mode, int flags, mode_t perms = 0666) {
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY, perms);
    if (fd < 0) return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* stream = fdopen(fd, mode.c_str());
    if (!stream) ::close(fd);
    return stream;
}

std::string temporaryBeside(const std::string& path) {
    static std::atomic<unsigned> serial{0};
    return path + ".qnsave-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
}

}  // namespace

std::unique_ptr<QNFile> QNFile::open(const std::string& path, const std::string& mode) {
    const int flags = modeFlags(mode);
    if (flags < 0) return nullptr;
    struct stat info;
    const bool exists = lstat(path.c_str(), &info) == 0;
    // Only a plain file (or none yet) is replaced; a device, a link or
    // anything else is written where it is.
    if ((flags & O_TRUNC) && !(flags & O_EXCL) && (!exists || S_ISREG(info.st_mode))) {
        if (exists && access(path.c_str(), W_OK) != 0) return nullptr;
        std::string temporary = temporaryBeside(path);
        const mode_t perms = exists ? (info.st_mode & 07777) : 0666;
        if (std::FILE* stream = openStream(temporary, mode, flags | O_EXCL, perms)) {
            if (exists) fchmod(fileno(stream), perms);
            return std::unique_ptr<QNFile>(new QNFile(stream, path, std::move(temporary)));
        }
        // A directory that takes no new file: written in place, as before.
    }
    std::FILE* stream = openStream(path, mode, flags);
    if (!stream) return nullptr;
    return std::unique_ptr<QNFile>(new QNFile(stream, std::string(), std::string()));
}

int64_t QNFile::sizeOf(const std::string& path) {
    std::FILE* stream = openStream(path, "rb", O_RDONLY | O_CLOEXEC);
    if (!stream) return -1;
    // A directory opens for reading too, and seeking to its end gives a
    // meaningless number; it is no file. A plain file's size is its st_size;
    // anything else (a device) is measured by seeking. Both in off_t, which
    // the build makes 64-bit everywhere: a long has 32 bits on 32-bit ARM.
    struct stat info;
    int64_t size = -1;
    if (fstat(fileno(stream), &info) == 0 && !S_ISDIR(info.st_mode)) {
        if (S_ISREG(info.st_mode))
            size = info.st_size;
        else if (fseeko(stream, 0, SEEK_END) == 0)
            size = ftello(stream);
    }
    std::fclose(stream);
    return size < 0 ? -1 : size;
}

// A stream closed by its script's reset, not by fclose, is still a finished
// save when nothing failed.
QNFile::~QNFile() { close(); }

bool QNFile::close() {
    if (closed) return closedOk;
    closed = true;
    const bool flushed = !failed && std::fflush(stream) == 0;
    const bool ok = std::fclose(stream) == 0 && flushed;
    stream = nullptr;
    if (!temporary.empty()) {
        if (ok && std::rename(temporary.c_str(), target.c_str()) == 0) {
            closedOk = true;
            return true;
        }
        std::remove(temporary.c_str());
        return false;
    }
    closedOk = ok;
    return ok;
}

bool QNFile::readBlock(QNBuf& buf, uint32_t n) {
    buf.clear();
    if (!stream) return false;
    uint8_t piece[16 * 1024];
    uint32_t left = n;
    while (left > 0) {
        const uint32_t want = std::min<uint32_t>(left, sizeof piece);
        const std::size_t got = std::fread(piece, 1, want, stream);
        if (got > 0 && !buf.write(piece, static_cast<uint32_t>(got))) break;
        left -= static_cast<uint32_t>(got);
        if (got < want) break;
    }
    if (n == 0 || left > 0) {
        buf.clear();
        return false;
    }
    buf.setPos(0);
    return true;
}

bool QNFile::writeAll(const QNBuf& buf) {
    if (!stream || failed) return false;
    uint32_t length = 0;
    for (uint32_t i = 0; const uint8_t* block = buf.getBlockData(i, length); ++i)
        if (std::fwrite(block, 1, length, stream) != length) {
            failed = true;
            return false;
        }
    // The disk's answer now, not at some later write: a full disk shows at
    // the write that hit it.
    if (std::fflush(stream) != 0) failed = true;
    return !failed;
}

}  // namespace qn::container
