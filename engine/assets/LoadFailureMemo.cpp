#include "engine/assets/LoadFailureMemo.h"

#include <sys/stat.h>

#include <algorithm>

#include "engine/platform/FileUtils.h"

namespace engine {

bool LoadFailureMemo::stampOf(const std::string& full, Stamp& stamp) {
    struct stat st {};
    if (full.empty() || ::stat(full.c_str(), &st) != 0) return false;
    stamp.size = static_cast<uint64_t>(st.st_size);
    stamp.seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    stamp.nanoseconds = st.st_mtim.tv_nsec;
    return true;
}

bool LoadFailureMemo::recall(const std::string& path, std::string& error) {
    // The same name may reach another file once the search paths change.
    lookedAt = path;
    looked.full = FileUtils::getInstance().fullPathForFilename(path);
    lookedFound = stampOf(looked.full, looked.stamp);
    auto it = failures.find(path);
    if (it == failures.end() || !lookedFound) return false;
    if (looked.full != it->second.full || !(looked.stamp == it->second.stamp)) return false;
    error = it->second.error;
    return true;
}

void LoadFailureMemo::remember(const std::string& path, const std::string& error) {
    // A file that is not there is looked for again each time: finding it
    // costs nothing, and it may appear.
    if (path != lookedAt || !lookedFound) return;
    Failure f = looked;
    f.error = error;
    f.order = ++remembered;
    failures[path] = std::move(f);
    if (failures.size() <= kMaxFiles) return;
    auto oldest = std::min_element(failures.begin(), failures.end(),
                                   [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
    failures.erase(oldest);
}

void LoadFailureMemo::forget(const std::string& path) { failures.erase(path); }

}  // namespace engine
