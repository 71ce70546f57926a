/*
 * Runs one second of a generated tone through the resampler at several rates and channel counts,
 * whole and then in uneven pieces, and expects identical samples. Each resampler is reset to the
 * input format, fed its frames in order, then finished into the same vector, which collects
 * interleaved stereo at 44100 Hz.
 */
#include "engine/audio/Resampler.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace {

// One second of a 440 Hz tone at half of full scale, both channels alike.
std::vector<int16_t> tone(long rate, int channels) {
    std::vector<int16_t> out;
    for (long i = 0; i < rate; ++i)
        for (int c = 0; c < channels; ++c)
            out.push_back(static_cast<int16_t>(std::lrint(16384 * std::sin(2 * M_PI * 440 * i / rate))));
    return out;
}

double level(const std::vector<int16_t>& s) {
    double sum = 0;
    for (int16_t x : s) sum += double(x) * x;
    return std::sqrt(sum / s.size()) / 32768;
}

}  // namespace

TEST(Resampler, AnyRateAndChannelsBecomeOneSecondOfTheMixsFormatHoweverCut) {
    struct Row {
        long rate;
        int channels;
    };
    const Row rows[] = {{44100, 2}, {44100, 1}, {22050, 1}, {48000, 2}, {8000, 1}, {32000, 2}, {11025, 2}};
    for (const Row& row : rows) {
        const std::vector<int16_t> in = tone(row.rate, row.channels);
        const std::size_t frames = in.size() / row.channels;
        engine::Resampler whole;
        whole.reset(row.rate, row.channels);
        std::vector<int16_t> once;
        whole.convert(in.data(), frames, once);
        whole.finish(once);

        engine::Resampler cut;
        cut.reset(row.rate, row.channels);
        std::vector<int16_t> pieces;
        std::size_t at = 0;
        // Piece sizes run 1, 4, 13, 40, 121, 364, 1093, 974 and so on. The added 1 keeps a piece
        // from being empty, which would stall the loop.
        for (std::size_t n = 1; at < frames; n = n * 3 % 1153 + 1) {
            std::size_t take = std::min(n, frames - at);
            cut.convert(in.data() + at * row.channels, take, pieces);
            at += take;
        }
        cut.finish(pieces);
        EXPECT_EQ(pieces, once) << row.rate;
        EXPECT_NEAR(double(once.size()) / 2, 44100, 1) << row.rate;
        // A sine's root mean square is its peak times 0.7071, so half of full scale gives about
        // 0.354.
        EXPECT_NEAR(level(once), 0.5 * 0.7071, 0.005) << row.rate;
        std::size_t differ = 0;
        for (std::size_t i = 0; i + 1 < once.size(); i += 2) differ += once[i] != once[i + 1];
        EXPECT_EQ(differ, 0u) << row.rate;
    }
}
