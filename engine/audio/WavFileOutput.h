#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/audio/AudioOutput.h"

namespace engine {

// Records the mix as a 16-bit stereo PCM WAV file. The header's sizes are
// written by close (and by the destructor), so the file is complete only
// once it is closed.
class WavFileOutput : public AudioOutput {
public:
    // Null, with the reason, when the file cannot be created.
    static std::unique_ptr<WavFileOutput> create(const std::string& path, std::string& error);
    ~WavFileOutput() override;

    void write(const int16_t* samples, std::size_t frames) override;
    // Completes the header and closes the file; false when any write failed.
    // Later calls return the same answer.
    bool close();

    const std::string& getPath() const { return path; }
    uint64_t getFramesWritten() const { return framesWritten; }

private:
    WavFileOutput(std::string path, std::FILE* file);

    std::string path;
    std::FILE* file;
    uint64_t framesWritten = 0;
    bool ok = true;
};

}  // namespace engine
