/*
 * Checks the output paths of a run before it starts, and creates or opens none of them. of()
 * gathers the paths that were given, distinct() compares them in pairs after resolving each to one
 * spelling, and writable() probes the ones that are written last. Both checks stop at the first
 * problem and describe it in the caller's string.
 */
#include "host/HostOutputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include "host/AtomicFile.h"
#include "host/HostOptions.h"

namespace fs = boost::filesystem;

namespace {

// The file a path names once its links are followed, for comparing.
std::string identity(const std::string& path) {
    const std::string end = AtomicFile::target(path);
    boost::system::error_code ec;
    // weakly_canonical resolves the part of the path that exists and only normalises the rest, so
    // an output not yet created can still be compared. If it fails, the fallback tidies the
    // spelling alone.
    fs::path p = fs::weakly_canonical(fs::absolute(end), ec);
    if (ec) p = fs::absolute(end).lexically_normal();
    return p.string();
}

// A path that cannot be examined, such as a new file's, counts as no device and is compared like
// an ordinary file.
bool isCharacterDevice(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

}  // namespace

std::vector<HostOutputs::Output> HostOutputs::of(const HostOptions& options) {
    std::vector<Output> out;
    const Output all[] = {
        {"--log", options.logFile},       {"--dump", options.dumpFile},     {"--report", options.reportFile},
        {"--snapshot", options.snapshotFile}, {"--record", options.recordFile}, {"--audio-out", options.audioOut},
    };
    for (const Output& o : all)
        if (!o.path.empty()) out.push_back(o);
    return out;
}

bool HostOutputs::distinct(const HostOptions& options, std::string& error) {
    std::vector<Output> files = of(options);
    // The events file is read while the run writes: it may be no output.
    if (!options.eventsFile.empty()) files.insert(files.begin(), Output{"--events", options.eventsFile});
    // Starting `j` after `i` visits each pair once. Testing only the first of a pair for a device
    // is enough for "--log /dev/null --dump /dev/null", where each entry is skipped in its turn.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (isCharacterDevice(files[i].path)) continue;
        const std::string a = identity(files[i].path);
        for (std::size_t j = i + 1; j < files.size(); ++j) {
            if (identity(files[j].path) != a) continue;
            error = std::string(files[i].option) + " and " + files[j].option + " name the same file " + files[j].path +
                    ": one of them would be lost";
            return false;
        }
    }
    return true;
}

bool HostOutputs::writable(const HostOptions& options, std::string& error) {
    // The log, the recording and the sound file are opened before the run,
    // which checks them; these are written only at its end.
    const struct {
        const char* what;
        const std::string& path;
    } late[] = {{"dump", options.dumpFile}, {"report", options.reportFile}, {"snapshot", options.snapshotFile}};
    for (const auto& o : late) {
        if (o.path.empty()) continue;
        const std::string head = std::string("cannot write the ") + o.what + " file " + o.path + ": ";
        struct stat st {};
        if (::stat(o.path.c_str(), &st) == 0) {
            // Tested before access(), because a folder can grant write permission and still not be
            // a file to write to.
            if (S_ISDIR(st.st_mode)) return (error = head + "it is a folder"), false;
            if (::access(o.path.c_str(), W_OK) != 0) return (error = head + "not writable"), false;
            continue;
        }
        // Made absolute so that a bare name such as "out.json" has a parent to test, the current
        // directory.
        const fs::path folder = fs::absolute(o.path).parent_path();
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return (error = head + "no folder " + folder.string()), false;
        // Creating a file needs both write and search permission on its folder.
        if (::access(folder.c_str(), W_OK | X_OK) != 0)
            return (error = head + "the folder " + folder.string() + " is not writable"), false;
    }
    return true;
}
