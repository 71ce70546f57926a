#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/AudioOutput.h"

namespace engine {

// Plays the mix on the sound device through SDL2's audio queue. The host
// writes a frame's mix each frame at real-time pace; the device takes it at
// its own, so the queue is kept short: a write that would put more than
// kMaxQueuedSeconds ahead of the device is dropped (a gap heard now rather
// than a delay that grows for the rest of the run).
class SdlAudioOutput : public AudioOutput {
public:
    static constexpr double kMaxQueuedSeconds = 0.25;

    // The default device in the mix's format; null, with the reason, when
    // there is no sound system or device.
    static std::unique_ptr<SdlAudioOutput> open(std::string& error);
    ~SdlAudioOutput() override;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    void write(const int16_t* samples, std::size_t frames) override;
    // Frames given to the device and not yet played.
    std::size_t getQueuedFrames() const;
    uint64_t getDroppedFrames() const { return dropped; }

private:
    explicit SdlAudioOutput(uint32_t device);

    uint32_t device;
    bool started = false;
    uint64_t dropped = 0;
};

}  // namespace engine
