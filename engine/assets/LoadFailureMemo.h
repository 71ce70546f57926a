#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace engine {

// Files that failed to load, each with the size and modification time its
// file had then: a script that retries a broken file every frame gets the
// same failure back without the file being read and parsed again, until
// the file changes (a download replacing it, say).
class LoadFailureMemo {
public:
    // Failures kept at most; past it the oldest ones are forgotten.
    static constexpr std::size_t kMaxFiles = 256;

    // True, with the error it had, when the file that `path` names on the
    // search paths failed before and has not changed since. Called before
    // the file is read: what remember keeps is the file as it was then, so
    // a file replaced while it was read is read again next time.
    bool recall(const std::string& path, std::string& error);
    // The failure of the file `path` named at the last recall.
    void remember(const std::string& path, const std::string& error);
    void forget(const std::string& path);

private:
    struct Stamp {
        uint64_t size = 0;
        int64_t seconds = 0;
        long nanoseconds = 0;
        bool operator==(const Stamp& o) const {
            return size == o.size && seconds == o.seconds && nanoseconds == o.nanoseconds;
        }
    };
    struct Failure {
        std::string full;
        Stamp stamp;
        std::string error;
        uint64_t order = 0;
    };
    static bool stampOf(const std::string& full, Stamp& stamp);

    std::map<std::string, Failure> failures;
    std::string lookedAt;  // the path of the last recall, and its file then
    Failure looked;
    bool lookedFound = false;
    uint64_t remembered = 0;
};

}  // namespace engine
