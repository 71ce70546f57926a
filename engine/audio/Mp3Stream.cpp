#include "engine/audio/Mp3Stream.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <mpg123.h>

#include "engine/audio/AudioEngine.h"

namespace engine {

namespace {

// Bytes handed to the decoder at a time, so a long track is not copied whole.
constexpr std::size_t kFeedBytes = 16 * 1024;
// Frames decoded per refill.
constexpr std::size_t kChunkFrames = 4096;
// Calls in a row that neither give samples nor take bytes: the decoder is
// stuck on damaged data and the stream ends.
constexpr int kStuckCalls = 64;

void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

}  // namespace

Mp3Stream::Mp3Stream(std::shared_ptr<const std::string> bytes) : bytes(std::move(bytes)) {}

Mp3Stream::~Mp3Stream() { close(); }

void Mp3Stream::close() {
    if (handle) mpg123_delete(handle);
    handle = nullptr;
    pending.clear();
    pendingAt = 0;
    fed = 0;
    ended = true;
}

bool Mp3Stream::open(std::string& error) {
    close();
    initLibrary();
    int code = MPG123_OK;
    handle = mpg123_new(nullptr, &code);
    if (!handle) {
        error = std::string("decoder: ") + mpg123_plain_strerror(code);
        return false;
    }
    // 16-bit samples at the file's own rate and channels: the decoder's own
    // resampling can take seconds on a few damaged frames. No messages on
    // stderr.
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    mpg123_format_none(handle);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(handle) != MPG123_OK) {
        error = std::string("decoder: ") + mpg123_strerror(handle);
        close();
        return false;
    }
    ended = false;
    channels = 2;
    resampler.reset(AudioEngine::kSampleRate, channels);
    if (!decodeMore()) {
        error = bytes->empty() ? "empty file" : "no MP3 audio in the file";
        close();
        return false;
    }
    return true;
}

std::size_t Mp3Stream::read(int16_t* out, std::size_t frames) {
    std::size_t done = 0;
    while (done < frames) {
        if (pendingAt == pending.size() && !decodeMore()) break;
        std::size_t take = std::min((pending.size() - pendingAt) / AudioEngine::kChannels, frames - done);
        std::memcpy(out + done * AudioEngine::kChannels, pending.data() + pendingAt,
                    take * AudioEngine::kChannels * sizeof(int16_t));
        pendingAt += take * AudioEngine::kChannels;
        done += take;
    }
    return done;
}

bool Mp3Stream::decodeMore() {
    if (ended) return false;
    pending.clear();
    pendingAt = 0;
    decoded.resize(kChunkFrames * 2);
    for (int idle = 0; idle < kStuckCalls;) {
        std::size_t got = 0;
        int code = mpg123_read(handle, reinterpret_cast<unsigned char*>(decoded.data()),
                               decoded.size() * sizeof(int16_t), &got);
        if (code == MPG123_NEW_FORMAT) {
            long rate = 0;
            int encoding = 0;
            mpg123_getformat(handle, &rate, &channels, &encoding);
            if (channels != 1) channels = 2;
            resampler.reset(rate, channels);
            ++idle;
            continue;
        }
        // Whole frames only: a partial one is damage.
        const std::size_t frames = got / (sizeof(int16_t) * channels);
        resampler.convert(decoded.data(), frames, pending);
        if (!pending.empty()) return true;
        if (code == MPG123_OK) {
            // Samples that all wait for the next piece count as progress.
            if (frames == 0) ++idle;
            continue;
        }
        if (code == MPG123_NEED_MORE && fed < bytes->size()) {
            std::size_t n = std::min(kFeedBytes, bytes->size() - fed);
            if (mpg123_feed(handle, reinterpret_cast<const unsigned char*>(bytes->data()) + fed, n) != MPG123_OK)
                break;
            fed += n;
            idle = 0;
            continue;
        }
        break;  // the end, or data the decoder gives up on
    }
    ended = true;
    resampler.finish(pending);
    return !pending.empty();
}

bool Mp3Stream::decodeAll(const std::string& bytes, std::vector<int16_t>& pcm, std::string& error,
                          std::size_t maxFrames) {
    // Borrowed for the length of this call only.
    Mp3Stream stream(std::shared_ptr<const std::string>(&bytes, [](const std::string*) {}));
    pcm.clear();
    if (!stream.open(error)) return false;
    std::vector<int16_t> chunk(kChunkFrames * AudioEngine::kChannels);
    std::size_t total = 0;
    while (total < maxFrames) {
        std::size_t frames = stream.read(chunk.data(), std::min(kChunkFrames, maxFrames - total));
        if (frames == 0) break;
        pcm.insert(pcm.end(), chunk.begin(), chunk.begin() + frames * AudioEngine::kChannels);
        total += frames;
    }
    return true;
}

}  // namespace engine
