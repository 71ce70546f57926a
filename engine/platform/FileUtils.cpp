/*
 * Resolves a resource name to an existing regular file and reads it into a string. Lookups walk
 * the shared instance's search paths in order, and both readers go through that same lookup, so a
 * change to the list affects later reads too. Directories are stored with a trailing slash, which
 * lets a lookup join by plain concatenation.
 */
#include "engine/platform/FileUtils.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <system_error>

#include <boost/filesystem.hpp>

namespace engine {

namespace {

// An empty path stays empty: adding a slash would turn it into the filesystem root.
std::string withSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// The error_code overload makes a missing or unreadable path give false instead of throwing.
bool isRegularFile(const std::string& path) {
    boost::system::error_code ec;
    return boost::filesystem::is_regular_file(path, ec);
}

}  // namespace

FileUtils& FileUtils::getInstance() {
    static FileUtils instance;
    return instance;
}

void FileUtils::setSearchPaths(std::vector<std::string> paths) {
    searchPaths.clear();
    for (auto& p : paths) searchPaths.push_back(withSlash(std::move(p)));
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    if (front)
        searchPaths.insert(searchPaths.begin(), withSlash(path));
    else
        searchPaths.push_back(withSlash(path));
}

std::string FileUtils::fullPathForFilename(const std::string& path) const {
    if (path.empty()) return {};
    if (path.front() == '/') return isRegularFile(path) ? path : std::string();
    // With "a/" and "b/" listed, "x.png" is tried as "a/x.png", "b/x.png", then plain "x.png"
    // against the working directory.
    for (const auto& dir : searchPaths) {
        std::string full = dir + path;
        if (isRegularFile(full)) return full;
    }
    return isRegularFile(path) ? path : std::string();
}

bool FileUtils::isFileExist(const std::string& path) const { return !fullPathForFilename(path).empty(); }

bool FileUtils::getContents(const std::string& path, std::string& bytes) const {
    std::string full = fullPathForFilename(path);
    // On this return and the next, bytes keeps its earlier content.
    if (full.empty()) return false;
    std::ifstream in(full, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool FileUtils::getContents(const std::string& path, std::string& bytes, std::size_t maxBytes) const {
    std::string full = fullPathForFilename(path);
    if (full.empty()) return false;
    std::ifstream in(full, std::ios::binary);
    if (!in) return false;
    // Read straight into a string of the size to take: no growing copies.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0 || !in) return false;
    // A 10-byte file with maxBytes 4 gives a 4-byte buffer.
    bytes.assign(static_cast<std::size_t>(std::min<uint64_t>(static_cast<uint64_t>(size), maxBytes)), '\0');
    in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    // Trims the zero filler if fewer bytes arrived than were measured.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return !in.bad();
}

void FileUtils::setWritablePath(const std::string& path) {
    writablePath = withSlash(path);
    boost::system::error_code ec;
    boost::filesystem::create_directories(writablePath, ec);
}

}  // namespace engine
