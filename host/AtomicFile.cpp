/*
 * Puts the process id in the temporary name, so two processes writing the same path do not share
 * one file; a failed write, close or rename removes it again.
 */
#include "host/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

bool AtomicFile::write(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".qnrun-" + std::to_string(getpid());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else
            ok = false;
    }
    // Close stands first so that it runs even after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    std::remove(temporary.c_str());
    return false;
}
