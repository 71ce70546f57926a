#include "engine/audio/AudioEngine.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioOutput.h"
#include "engine/audio/Mp3Stream.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

namespace engine {

namespace {

// The longest effect kept decoded (5 minutes, 53 MB): effects are short,
// and a long file played as one must not take all memory.
constexpr std::size_t kMaxEffectFrames = 5 * 60 * AudioEngine::kSampleRate;
// What of an effect's file is read: 5 minutes at MP3's highest rate
// (320 kbit/s, 12 MB) and room for tags. A longer file is not read whole.
constexpr std::size_t kMaxEffectFileBytes = 16u << 20;
// Decoded when an effect is loaded (0.5 s: every short effect whole), and
// ahead of the mix while it plays.
constexpr std::size_t kFirstEffectFrames = AudioEngine::kSampleRate / 2;
constexpr std::size_t kDecodeAheadFrames = AudioEngine::kSampleRate / 4;

// The longest pass a looping track keeps decoded (10 s): longer ones reopen
// their decoder at most once in that much sound.
constexpr std::size_t kKeptPassSamples = 10 * AudioEngine::kSampleRate * AudioEngine::kChannels;

float clampVolume(float v) {
    if (!(v > 0)) return 0;  // NaN too
    return v < 1 ? v : 1;
}

// sum[i] += from[i] * volume. Plain loops over independent elements, so the
// compiler turns them into vector code; each element gets the same float
// operations in the same order as one at a time, so the mix is the same to
// the bit.
void addScaled(float* sum, const int16_t* from, std::size_t n, float volume) {
    for (std::size_t i = 0; i < n; ++i) sum[i] += static_cast<float>(from[i]) * volume;
}

// The mix as 16-bit samples: clamped, then rounded to the nearest (halves to
// even), what lrint does in the default rounding mode. Adding 1.5 * 2^23
// moves a sample of that range to where floats are whole numbers 1 apart, so
// the addition itself rounds it, without a call per sample.
void toSamples(const float* sum, int16_t* out, std::size_t n) {
    constexpr float kRound = 12582912.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float x = std::min(std::max(sum[i], -32768.0f), 32767.0f);
        out[i] = static_cast<int16_t>(static_cast<int32_t>((x + kRound) - kRound));
    }
}

}  // namespace

AudioEngine& AudioEngine::getInstance() {
    static AudioEngine instance;
    return instance;
}

void AudioEngine::end() { getInstance().reset(); }

AudioEngine::AudioEngine() = default;

AudioEngine::~AudioEngine() = default;

// lastSoundId is left as it is, so an id from before the reset doesn't match a sound started
// later.
void AudioEngine::reset() {
    output = nullptr;
    stopMusic(true);
    musicVolume = 1;
    voices.clear();
    effects.clear();
    effectsVolume = 1;
    reported.clear();
    carry = 0;
    framesMixed = 0;
    sum = {};
    piece = {};
    mixed = {};
}

void AudioEngine::setOutput(AudioOutput* out) { output = out; }

void AudioEngine::reportOnce(const std::string& path, const std::string& reason) {
    if (reported.insert(path).second) Log::assetFailed("audio: cannot play " + path + " (" + reason + ")");
}

std::shared_ptr<const std::string> AudioEngine::readFile(const std::string& path) {
    FileUtils& files = FileUtils::getInstance();
    if (files.fullPathForFilename(path).empty()) {
        reportOnce(path, "file not found");
        return nullptr;
    }
    auto bytes = std::make_shared<std::string>();
    if (!files.getContents(path, *bytes)) {
        reportOnce(path, "file cannot be read");
        return nullptr;
    }
    return bytes;
}

void AudioEngine::playMusic(const std::string& path, bool loop) {
    // Taken before stopMusic(true), which clears both path and bytes, so restarting the current
    // track needs no file access. The old track is stopped even if the new one then fails.
    std::shared_ptr<const std::string> bytes = path == musicPath ? musicBytes : nullptr;
    stopMusic(true);
    if (!bytes) bytes = readFile(path);
    if (!bytes) return;
    auto stream = std::make_unique<Mp3Stream>(bytes);
    std::string error;
    if (!stream->open(error)) {
        reportOnce(path, error);
        return;
    }
    musicPath = path;
    musicBytes = std::move(bytes);
    music = std::move(stream);
    musicLoop = loop;
    keepingPass = loop;
}

void AudioEngine::stopMusic(bool release) {
    music.reset();
    musicPaused = false;
    musicPass = {};
    keepingPass = passKept = false;
    passAt = 0;
    // Without release the path and bytes stay, and playMusic can start the same track again from
    // memory.
    if (!release) return;
    musicPath.clear();
    musicBytes.reset();
}

void AudioEngine::pauseMusic() {
    if (music) musicPaused = true;
}

void AudioEngine::resumeMusic() { musicPaused = false; }

bool AudioEngine::isMusicPlaying() const { return music && !musicPaused; }

bool AudioEngine::isMusicPaused() const { return music && musicPaused; }

void AudioEngine::setMusicVolume(float volume) { musicVolume = clampVolume(volume); }

AudioEngine::Clip AudioEngine::loadEffect(const std::string& path) {
    auto found = effects.find(path);
    if (found != effects.end()) return found->second;
    FileUtils& files = FileUtils::getInstance();
    if (files.fullPathForFilename(path).empty()) {
        reportOnce(path, "file not found");
        return nullptr;
    }
    auto bytes = std::make_shared<std::string>();
    if (!files.getContents(path, *bytes, kMaxEffectFileBytes)) {
        reportOnce(path, "file cannot be read");
        return nullptr;
    }
    auto effect = std::make_shared<Effect>();
    effect->path = path;
    effect->rest = std::make_unique<Mp3Stream>(std::move(bytes));
    std::string error;
    if (!effect->rest->open(error)) {
        reportOnce(path, error);
        return nullptr;
    }
    decodeTo(*effect, kFirstEffectFrames);
    return effects[path] = std::move(effect);
}

void AudioEngine::decodeTo(Effect& effect, std::size_t frames) {
    frames = std::min(frames, kMaxEffectFrames);
    std::size_t have = effect.pcm.size() / kChannels;
    while (effect.rest && have < frames) {
        const std::size_t want = frames - have;
        effect.pcm.resize((have + want) * kChannels);
        const std::size_t got = effect.rest->read(effect.pcm.data() + have * kChannels, want);
        have += got;
        effect.pcm.resize(have * kChannels);
        if (got < want) {
            effect.rest.reset();  // its end, with the bytes it was read from
        } else if (have == kMaxEffectFrames) {
            effect.rest.reset();
            Log::write("audio: " + effect.path + " plays only its first 5 minutes as an effect");
        }
    }
    if (!effect.rest) effect.pcm.shrink_to_fit();
}

bool AudioEngine::preloadEffect(const std::string& path) { return loadEffect(path) != nullptr; }

unsigned AudioEngine::playEffect(const std::string& path, bool loop) {
    Clip clip = loadEffect(path);
    if (!clip) return 0;
    // The voice holds the clip too, so unloadEffect doesn't cut off a sound that is playing.
    voices.push_back(Voice{++lastSoundId, std::move(clip), 0, loop});
    return lastSoundId;
}

void AudioEngine::stopEffect(unsigned soundId) {
    voices.erase(std::remove_if(voices.begin(), voices.end(), [&](const Voice& v) { return v.id == soundId; }),
                 voices.end());
}

void AudioEngine::stopAllEffects() { voices.clear(); }

void AudioEngine::unloadEffect(const std::string& path) { effects.erase(path); }

bool AudioEngine::isEffectPlaying(unsigned soundId) const {
    return std::any_of(voices.begin(), voices.end(), [&](const Voice& v) { return v.id == soundId; });
}

void AudioEngine::setEffectsVolume(float volume) { effectsVolume = clampVolume(volume); }

void AudioEngine::advance(double seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    // The epsilon keeps 1/60 s from coming out as 734.9999 frames.
    double owed = carry + seconds * kSampleRate;
    double whole = std::floor(owed + 1e-6);
    carry = owed - whole;
    const std::size_t frames = static_cast<std::size_t>(whole);
    if (frames == 0) return;
    if (!isSounding()) {
        // Silence: nothing to mix, and for a recording one fill.
        framesMixed += frames;
        if (!output) return;
        mixed.assign(frames * kChannels, 0);
        output->write(mixed.data(), frames);
        return;
    }
    mixed.resize(frames * kChannels);
    mix(mixed.data(), frames);
    if (output) output->write(mixed.data(), frames);
}

bool AudioEngine::isSounding() const { return (music && !musicPaused) || !voices.empty(); }

void AudioEngine::mix(int16_t* out, std::size_t frames) {
    sum.assign(frames * kChannels, 0.0f);
    if (music && !musicPaused) mixMusic(frames);
    for (Voice& v : voices) {
        if (v.clip->rest) decodeTo(*v.clip, v.at / kChannels + frames + kDecodeAheadFrames);
        mixVoice(v, frames);
    }
    voices.erase(std::remove_if(voices.begin(), voices.end(),
                                [](const Voice& v) { return !v.clip->rest && v.at >= v.clip->pcm.size(); }),
                 voices.end());
    toSamples(sum.data(), out, sum.size());
    framesMixed += frames;
}

void AudioEngine::mixMusic(std::size_t frames) {
    piece.resize(frames * kChannels);
    std::size_t done = 0;
    while (done < frames) {
        int16_t* at = piece.data() + done * kChannels;
        if (passKept) {
            std::size_t n = std::min((frames - done) * kChannels, musicPass.size() - passAt);
            std::copy_n(musicPass.data() + passAt, n, at);
            passAt = (passAt + n) % musicPass.size();
            done += n / kChannels;
            continue;
        }
        std::size_t got = music->read(at, frames - done);
        done += got;
        if (keepingPass) {
            if (musicPass.size() + got * kChannels <= kKeptPassSamples) {
                musicPass.insert(musicPass.end(), at, at + got * kChannels);
            } else {
                keepingPass = false;
                musicPass = {};
            }
        }
        if (got > 0) continue;
        if (!musicLoop) {
            music.reset();
            break;
        }
        // Opened once already, so a pass always has samples: the kept one,
        // or a new one from the start.
        std::string error;
        if (keepingPass && !musicPass.empty()) {
            keepingPass = false;
            passKept = true;
            passAt = 0;
        } else if (!music->open(error)) {
            music.reset();
            break;
        }
    }
    addScaled(sum.data(), piece.data(), done * kChannels, musicVolume);
}

void AudioEngine::mixVoice(Voice& voice, std::size_t frames) {
    const std::vector<int16_t>& clip = voice.clip->pcm;
    std::size_t i = 0;
    const std::size_t end = frames * kChannels;
    while (i < end && voice.at < clip.size()) {
        std::size_t n = std::min(end - i, clip.size() - voice.at);
        addScaled(sum.data() + i, clip.data() + voice.at, n, effectsVolume);
        i += n;
        voice.at += n;
        if (voice.loop && voice.at == clip.size() && !voice.clip->rest) voice.at = 0;
    }
}

}  // namespace engine
