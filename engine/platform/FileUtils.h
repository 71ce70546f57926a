#pragma once

#include <string>
#include <vector>

namespace engine {

// Finds resources by relative path along an ordered list of search paths, and
// knows the one writable directory of the application. Absolute paths are
// taken as they are.
class FileUtils {
public:
    static FileUtils& getInstance();

    void setSearchPaths(std::vector<std::string> paths);
    void addSearchPath(const std::string& path, bool front = false);
    const std::vector<std::string>& getSearchPaths() const { return searchPaths; }

    // The existing file for a path: the first search path that has it, or the
    // path itself when it is absolute and exists. Empty when none does.
    std::string fullPathForFilename(const std::string& path) const;
    bool isFileExist(const std::string& path) const;

    // The whole file as bytes; false when it cannot be found or read.
    bool getContents(const std::string& path, std::string& bytes) const;
    // At most the first maxBytes of the file.
    bool getContents(const std::string& path, std::string& bytes, std::size_t maxBytes) const;

    // Ends with '/'. Created on first use when missing.
    const std::string& getWritablePath() const { return writablePath; }
    void setWritablePath(const std::string& path);

private:
    FileUtils() = default;

    std::vector<std::string> searchPaths;
    std::string writablePath;
};

}  // namespace engine
