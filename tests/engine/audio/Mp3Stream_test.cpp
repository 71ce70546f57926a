/*
 * Decodes MP3 fixtures with Mp3Stream and checks the samples, which come out as interleaved 16-bit
 * stereo at the engine's rate whatever the source. Decoding all at once is the yardstick: its
 * length and level are checked against known tones, and reading in small pieces must then give the
 * same samples. The last test feeds in broken bytes.
 */
#include "engine/audio/Mp3Stream.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/AudioEngine.h"
#include "support/AudioCheck.h"

namespace {

constexpr int kRate = engine::AudioEngine::kSampleRate;

// Gives the root mean square with full scale as 1. Both channels go into one average, which equals
// the level of either when they are alike; empty input gives 0 instead of dividing by zero.
double level(const std::vector<int16_t>& pcm) {
    double sum = 0;
    for (int16_t s : pcm) sum += double(s) * s;
    return pcm.empty() ? 0 : std::sqrt(sum / pcm.size()) / 32768;
}

}  // namespace

TEST(Mp3Stream, EveryFileDecodesToTheOneFormatAtItsOwnLengthAndLevel) {
    struct Row {
        const char* fixture;
        double seconds;
        double amplitude;
    };
    const Row rows[] = {
        {"beep", 0.25, 0.5},     // already 44.1 kHz stereo
        {"beep22k", 0.25, 0.5},  // 22.05 kHz mono: resampled, both channels
        {"loop48k", 0.5, 0.25},  // 48 kHz: resampled down
    };
    for (const Row& row : rows) {
        std::vector<int16_t> pcm;
        std::string error;
        ASSERT_TRUE(engine::Mp3Stream::decodeAll(qntest::mp3Fixture(row.fixture), pcm, error)) << error;
        const double frames = double(pcm.size()) / 2;
        // Lengths are counted at the output rate: half a second at 48 kHz is 24000 samples in the
        // file but 22050 here.
        EXPECT_NEAR(frames, row.seconds * kRate, 4) << row.fixture;
        EXPECT_NEAR(level(pcm), qntest::sineLevel(row.amplitude), 0.05 * row.amplitude) << row.fixture;
        std::size_t differ = 0;
        for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) differ += pcm[i] != pcm[i + 1];
        EXPECT_EQ(differ, 0u) << row.fixture << ": the channels are one tone";
    }
}

TEST(Mp3Stream, SmallReadsGiveWhatOneDecodeGives) {
    // This fixture needs resampling, so the stream has to carry its state from one read to the
    // next.
    const std::string bytes = qntest::mp3Fixture("beep22k");
    std::vector<int16_t> whole;
    std::string error;
    ASSERT_TRUE(engine::Mp3Stream::decodeAll(bytes, whole, error));
    engine::Mp3Stream stream(std::make_shared<std::string>(bytes));
    ASSERT_TRUE(stream.open(error)) << error;
    std::vector<int16_t> pieces;
    // read() counts in frames of two samples, so seven frames need fourteen values.
    int16_t frame[2 * 7];
    while (std::size_t n = stream.read(frame, 7)) pieces.insert(pieces.end(), frame, frame + 2 * n);
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(stream.read(frame, 7), 0u) << "the end stays the end";
    // A limit cuts the decode short, at a frame.
    std::vector<int16_t> cut;
    // The limit is in frames too: 1000 of them are the first 2000 samples.
    ASSERT_TRUE(engine::Mp3Stream::decodeAll(bytes, cut, error, 1000));
    EXPECT_EQ(cut, std::vector<int16_t>(whole.begin(), whole.begin() + 2000));
    // Opened again, it starts over.
    ASSERT_TRUE(stream.open(error));
    ASSERT_EQ(stream.read(frame, 7), 7u);
    EXPECT_TRUE(std::equal(frame, frame + 14, whole.begin()));
}

TEST(Mp3Stream, DamagedOrForeignBytesNeverCrashAndDecodeNoMoreThanTheyHold) {
    const std::string beep = qntest::mp3Fixture("beep");
    std::string random(4000, '\0');
    // The fixed seed makes the same bytes on every run, so a failure can be repeated.
    std::mt19937 gen(12);
    for (char& c : random) c = static_cast<char>(gen());
    std::string holed = beep;
    for (std::size_t i = beep.size() / 3; i < beep.size() / 2; ++i) holed[i] = static_cast<char>(gen());
    struct Row {
        const char* name;
        std::string bytes;
        bool decodes;
    };
    const Row rows[] = {
        {"empty", "", false},
        {"text", "not a sound at all, just some words\n", false},
        {"the first 100 bytes", beep.substr(0, 100), false},
        {"the first half", beep.substr(0, beep.size() / 2), true},
        {"a hole in the middle", holed, true},
        {"random bytes", random, true},  // may or may not look like frames
    };
    for (const Row& row : rows) {
        std::vector<int16_t> pcm;
        std::string error;
        bool ok = engine::Mp3Stream::decodeAll(row.bytes, pcm, error);
        // Noise can happen to contain valid frame headers, so for this row it is enough that the
        // call returns.
        if (std::string(row.name) == "random bytes") continue;
        // A damaged beep may lose sound but not gain any: at most 11025 frames, with the same
        // allowance of 4 as for whole files.
        EXPECT_LE(pcm.size() / 2, 0.25 * kRate + 4) << row.name;
        EXPECT_EQ(ok, row.decodes) << row.name;
        if (!ok) {
            EXPECT_FALSE(error.empty()) << row.name;
            EXPECT_TRUE(pcm.empty()) << row.name;
        } else {
            EXPECT_GT(pcm.size(), 0u) << row.name;
        }
    }
}
