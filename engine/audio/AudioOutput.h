#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

// Where the audio engine's mix goes: a file, the sound device. Frames are
// stereo, signed 16-bit, interleaved, at AudioEngine::kSampleRate.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual void write(const int16_t* samples, std::size_t frames) = 0;
};

}  // namespace engine
