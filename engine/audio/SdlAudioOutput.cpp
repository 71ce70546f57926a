#include "engine/audio/SdlAudioOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <SDL2/SDL.h>

#include "engine/audio/AudioEngine.h"

namespace engine {

namespace {

constexpr std::size_t kFrameBytes = AudioEngine::kChannels * sizeof(int16_t);

}  // namespace

namespace {

// The sound system's own libraries print their complaints about a missing
// device straight to standard error, which is the game's log: they are kept
// out of it while the device is sought (the reason still comes back).
class QuietStandardError {
public:
    QuietStandardError() : saved(::dup(2)) {
        int null = ::open("/dev/null", O_WRONLY);
        if (saved >= 0 && null >= 0) ::dup2(null, 2);
        if (null >= 0) ::close(null);
    }
    ~QuietStandardError() {
        if (saved < 0) return;
        ::dup2(saved, 2);
        ::close(saved);
    }

private:
    int saved;
};

}  // namespace

std::unique_ptr<SdlAudioOutput> SdlAudioOutput::open(std::string& error) {
    QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = AudioEngine::kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = AudioEngine::kChannels;
    want.samples = 1024;
    // No changes allowed: SDL converts to whatever the device needs.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device == 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return std::unique_ptr<SdlAudioOutput>(new SdlAudioOutput(device));
}

SdlAudioOutput::SdlAudioOutput(uint32_t device) : device(device) {}

SdlAudioOutput::~SdlAudioOutput() {
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::size_t SdlAudioOutput::getQueuedFrames() const { return SDL_GetQueuedAudioSize(device) / kFrameBytes; }

void SdlAudioOutput::write(const int16_t* samples, std::size_t frames) {
    const std::size_t limit = static_cast<std::size_t>(kMaxQueuedSeconds * AudioEngine::kSampleRate);
    if (getQueuedFrames() + frames > limit) {
        dropped += frames;
        return;
    }
    if (SDL_QueueAudio(device, samples, static_cast<Uint32>(frames * kFrameBytes)) != 0) {
        dropped += frames;
        return;
    }
    // Paused until there is sound, so the device does not start on silence.
    if (!started) SDL_PauseAudioDevice(device, 0);
    started = true;
}

}  // namespace engine
