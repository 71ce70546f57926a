#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// qnrun --watch: the files of the game directory by modification time and
// size, looked at again at most a few times a second, between frames.
class GameWatch {
public:
    explicit GameWatch(std::string gameDir);

    // The files (relative to the game directory, '/'-separated) that are new
    // or changed since the last look; none before the interval has passed.
    std::vector<std::string> changed();

private:
    struct Stamp {
        int64_t mtime = 0;  // nanoseconds
        uintmax_t size = 0;
        bool operator!=(const Stamp& o) const { return mtime != o.mtime || size != o.size; }
    };
    std::map<std::string, Stamp> scan() const;

    std::string gameDir;
    std::map<std::string, Stamp> files;
    std::chrono::steady_clock::time_point lastLook;
};
