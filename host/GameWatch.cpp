/*
 * Finds changed files by comparing a fresh scan of the directory tree with the one before; the
 * constructor makes the first scan, so files already there are not reported.
 */
#include "host/GameWatch.h"

#include <sys/stat.h>

#include <boost/filesystem.hpp>

namespace {

// Often enough that a save shows at once, seldom enough to cost nothing.
constexpr std::chrono::milliseconds kInterval(250);

}  // namespace

GameWatch::GameWatch(std::string dir) : gameDir(std::move(dir)), files(scan()), lastLook(std::chrono::steady_clock::now()) {}

std::map<std::string, GameWatch::Stamp> GameWatch::scan() const {
    namespace fs = boost::filesystem;
    std::map<std::string, Stamp> out;
    boost::system::error_code ec;
    const fs::path root(gameDir);
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        struct stat st {};
        // stat() follows symbolic links, so a link to a regular file counts with its target's time
        // and size. A file deleted since the walk found it fails here and is passed over.
        if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        Stamp s;
        s.mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        s.size = static_cast<uintmax_t>(st.st_size);
        out.emplace(p.lexically_relative(root).generic_string(), s);
    }
    return out;
}

std::vector<std::string> GameWatch::changed() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastLook < kInterval) return {};
    lastLook = now;
    std::map<std::string, Stamp> fresh = scan();
    std::vector<std::string> out;
    // Just the paths of the fresh scan are compared: a deleted file is not reported, but counts as
    // new if it comes back.
    for (const auto& [path, stamp] : fresh) {
        auto old = files.find(path);
        if (old == files.end() || old->second != stamp) out.push_back(path);
    }
    files = std::move(fresh);
    return out;
}
