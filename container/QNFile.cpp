#include "container/QNFile.h"

#include <sys/stat.h>

#include <algorithm>

#include "runtime/QNBuf.h"

namespace qn::container {

std::unique_ptr<QNFile> QNFile::open(const std::string& path, const std::string& mode) {
    std::FILE* stream = std::fopen(path.c_str(), mode.c_str());
    if (!stream) return nullptr;
    return std::unique_ptr<QNFile>(new QNFile(stream));
}

int64_t QNFile::sizeOf(const std::string& path) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream) return -1;
    // A directory opens for reading too, and seeking to its end gives a
    // meaningless number; it is no file.
    struct stat info;
    int64_t size = -1;
    if (fstat(fileno(stream), &info) == 0 && !S_ISDIR(info.st_mode) && std::fseek(stream, 0, SEEK_END) == 0)
        size = std::ftell(stream);
    std::fclose(stream);
    return size < 0 ? -1 : size;
}

QNFile::~QNFile() { std::fclose(stream); }

bool QNFile::readBlock(QNBuf& buf, uint32_t n) {
    buf.clear();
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

void QNFile::writeAll(const QNBuf& buf) {
    uint32_t length = 0;
    for (uint32_t i = 0; const uint8_t* block = buf.getBlockData(i, length); ++i)
        std::fwrite(block, 1, length, stream);
}

}  // namespace qn::container
