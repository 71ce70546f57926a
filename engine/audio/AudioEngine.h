#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace engine {

class AudioOutput;
class Mp3Stream;

// The engine's audio engine: one background-music stream and any number of
// sound effects, mixed in software with a music volume and an effects
// volume into one format (kSampleRate, stereo, signed 16-bit).
//
// Music streams: it is decoded as it plays. An effect is decoded once, when
// first preloaded or played, and kept until unloaded. Playing an effect
// gives a sound id: ids start at 1 and are never reused in a run; 0 means the
// file could not be played, and each such file gets one log line naming it
// and the reason. Volumes are kept clamped to 0..1. Stopping or pausing what
// does not play does nothing.
//
// Time moves only through advance: the host calls it once a frame with the
// frame's length, and the mix of that length goes to the output, if there
// is one. Without an output the mix still runs, so positions advance and
// sounds end. Main thread only.
class AudioEngine {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;

    static AudioEngine& getInstance();
    // Shuts the audio engine down: every sound stops, decoded and loaded data
    // is freed, volumes return to 1 and the output is let go. Used again, it
    // starts afresh; sound ids go on counting.
    static void end();

    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Not owned: the caller keeps it alive until end() or setOutput(nullptr).
    void setOutput(AudioOutput* output);

    // Replaces the music. A file that cannot be played leaves no music.
    void playMusic(const std::string& path, bool loop);
    // With release, the loaded file is dropped too; without, playing the
    // same file again does not read it again.
    void stopMusic(bool release);
    void pauseMusic();
    void resumeMusic();
    // Music is playing and not paused.
    bool isMusicPlaying() const;
    bool isMusicPaused() const;
    void setMusicVolume(float volume);
    float getMusicVolume() const { return musicVolume; }

    // Decodes and keeps the effect; false when it cannot be played.
    bool preloadEffect(const std::string& path);
    // The sound id, or 0.
    unsigned playEffect(const std::string& path, bool loop);
    void stopEffect(unsigned soundId);
    void stopAllEffects();
    // Drops the decoded effect; sounds already playing it play on.
    void unloadEffect(const std::string& path);
    bool isEffectPlaying(unsigned soundId) const;
    std::size_t getPlayingEffectCount() const { return voices.size(); }
    void setEffectsVolume(float volume);
    float getEffectsVolume() const { return effectsVolume; }

    // Mixes the next `seconds` of sound and hands it to the output. Frame
    // counts carry their fractions, so N calls of 1/60 s are exactly
    // N * 735 frames.
    void advance(double seconds);
    // The next `frames` of the mix into out (interleaved), as advance does
    // without an output.
    void mix(int16_t* out, std::size_t frames);
    // Frames mixed since the start or the last end().
    uint64_t getFramesMixed() const { return framesMixed; }

private:
    // Music playing or an effect left: otherwise a mix is silence.
    bool isSounding() const;

    // An effect's sound: its start is decoded when it is loaded, the rest
    // as it plays, a little ahead of the mix, so that a long file costs its
    // first frame no more than a short one.
    struct Effect {
        std::string path;
        std::vector<int16_t> pcm;       // decoded so far (interleaved)
        std::unique_ptr<Mp3Stream> rest;  // null once decoded to its end
    };
    using Clip = std::shared_ptr<Effect>;
    struct Voice {
        unsigned id;
        Clip clip;
        std::size_t at;  // samples played
        bool loop;
    };

    AudioEngine();
    void reset();
    Clip loadEffect(const std::string& path);
    // The file's bytes; null, with a log line once per file, when missing.
    std::shared_ptr<const std::string> readFile(const std::string& path);
    void reportOnce(const std::string& path, const std::string& reason);
    void mixMusic(std::size_t frames);
    void mixVoice(Voice& voice, std::size_t frames);
    // Decodes the effect up to `frames` frames (or its end).
    void decodeTo(Effect& effect, std::size_t frames);

    AudioOutput* output = nullptr;

    std::string musicPath;
    std::shared_ptr<const std::string> musicBytes;
    std::unique_ptr<Mp3Stream> music;
    bool musicLoop = false;
    // A looping track whose whole pass is short is kept decoded after its
    // first pass and loops from memory: reopening the decoder for every pass
    // of a track of a few samples would cost more than the frame.
    std::vector<int16_t> musicPass;
    bool keepingPass = false;  // the first pass is still short enough to keep
    bool passKept = false;     // musicPass holds the whole pass and plays
    std::size_t passAt = 0;    // samples of musicPass played
    bool musicPaused = false;
    float musicVolume = 1;

    std::map<std::string, Clip> effects;
    std::vector<Voice> voices;  // in the order they started
    unsigned lastSoundId = 0;
    float effectsVolume = 1;

    std::set<std::string> reported;
    double carry = 0;  // the fraction of a frame advance owes
    uint64_t framesMixed = 0;
    std::vector<float> sum;           // the mix being made
    std::vector<int16_t> piece;       // decoded music for it
    std::vector<int16_t> mixed;       // what advance hands on
};

}  // namespace engine
