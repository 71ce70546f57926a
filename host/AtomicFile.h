#pragma once

#include <string>

// Writes a whole file so that it is either the new content or, after any
// failure (a full disk, a crash), the old file untouched: the bytes go to a
// temporary file beside it that is renamed over it only once written. A
// symbolic link stays a link: its target is replaced. A path that is not a
// regular file (a device, a pipe) is written straight, never renamed over.
class AtomicFile {
public:
    // False when the file could not be written; the old one then stays.
    static bool write(const std::string& path, const std::string& bytes);
    // The path a write reaches: the end of a chain of symbolic links (which
    // need not exist yet), else the path itself.
    static std::string target(const std::string& path);
};
