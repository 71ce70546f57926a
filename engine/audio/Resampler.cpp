#include "engine/audio/Resampler.h"

#include <cmath>

#include "engine/audio/AudioEngine.h"

namespace engine {

namespace {

// To the nearest whole number, halves to even: lrint in the default rounding
// mode, without the call. Adding 1.5 * 2^52 moves a sample of 16-bit range to
// where doubles are whole numbers 1 apart, so the addition itself rounds.
int16_t rounded(double x) {
    constexpr double kRound = 6755399441055744.0;
    return static_cast<int16_t>(static_cast<int32_t>((x + kRound) - kRound));
}

}  // namespace

void Resampler::reset(long inRate, int inChannels) {
    channels = inChannels == 1 ? 1 : 2;
    sameRate = inRate == AudioEngine::kSampleRate;
    step = inRate > 0 ? double(inRate) / AudioEngine::kSampleRate : 1;
    at = 0;
}

int16_t Resampler::sample(const int16_t* in, long i, int channel) const {
    if (i < 0) return prev[channel];
    return in[i * channels + (channels == 1 ? 0 : channel)];
}

void Resampler::convert(const int16_t* in, std::size_t frames, std::vector<int16_t>& out) {
    if (frames == 0) return;
    if (sameRate) {
        for (std::size_t i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c) out.push_back(sample(in, long(i), c));
        return;
    }
    // An output frame between input frames n and n + 1 needs both, so what
    // follows the piece's last frame waits for the next piece, or finish.
    // `at` is never below -1: the frame before a piece is the one kept from
    // the piece before.
    const double last = double(frames) - 1;
    while (at < last) {
        const double whole = std::floor(at);
        const long n = long(whole);
        const double frac = at - whole;
        for (int c = 0; c < 2; ++c) {
            double a = sample(in, n, c), b = sample(in, n + 1, c);
            out.push_back(rounded(a + (b - a) * frac));
        }
        at += step;
    }
    at -= double(frames);
    for (int c = 0; c < 2; ++c) prev[c] = sample(in, long(frames) - 1, c);
}

void Resampler::finish(std::vector<int16_t>& out) {
    if (sameRate) return;
    for (; at < 0; at += step)
        for (int c = 0; c < 2; ++c) out.push_back(prev[c]);
}

}  // namespace engine
