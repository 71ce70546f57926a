#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/Resampler.h"

struct mpg123_handle_struct;

namespace engine {

// Decodes MP3 bytes held in memory, a piece at a time, into the one output
// format of the audio engine (AudioEngine::kSampleRate, stereo, signed 16-bit,
// interleaved): the decoder gives the file's own rate and channels, and the
// resampler makes them the mix's.
// Encoder delay and padding recorded in the file are trimmed, so a clip
// decodes to the length it was made with.
class Mp3Stream {
public:
    // The bytes are shared: a looping stream and the caller's cache hold one
    // copy.
    explicit Mp3Stream(std::shared_ptr<const std::string> bytes);
    ~Mp3Stream();
    Mp3Stream(const Mp3Stream&) = delete;
    Mp3Stream& operator=(const Mp3Stream&) = delete;

    // Starts from the beginning and decodes up to the first samples. False,
    // with the reason, when the bytes hold no decodable audio.
    bool open(std::string& error);
    // Up to `frames` stereo frames into out; fewer only at the end (0 then).
    // Damaged data ends the stream early, never anything worse.
    std::size_t read(int16_t* out, std::size_t frames);

    // The whole of bytes decoded, up to maxFrames; false with the reason when
    // nothing decodes.
    static bool decodeAll(const std::string& bytes, std::vector<int16_t>& pcm, std::string& error,
                          std::size_t maxFrames = SIZE_MAX);

private:
    // Refills `pending`; false at the end of the stream.
    bool decodeMore();
    void close();

    std::shared_ptr<const std::string> bytes;
    mpg123_handle_struct* handle = nullptr;
    Resampler resampler;
    int channels = 2;              // of what the decoder gives
    std::vector<int16_t> decoded;  // as the decoder gives it
    std::vector<int16_t> pending;  // converted, not yet read (interleaved)
    std::size_t pendingAt = 0;     // samples of `pending` already read
    std::size_t fed = 0;           // bytes handed to the decoder
    bool ended = true;
};

}  // namespace engine
