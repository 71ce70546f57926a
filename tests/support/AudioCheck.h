#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qntest {

// What a recorded WAV file holds (16-bit PCM).
struct Recording {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved
    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
};

// Reads a 16-bit PCM WAV file; fails the test (and returns nothing) when the
// file is missing or its header does not match its data.
Recording readWav(const std::string& path);

// The level of frames [from, to) as a share of full scale (root mean
// square over every channel); 0 for an empty range.
double rms(const Recording& r, std::size_t from, std::size_t to);
// The first frame at or after `from` with a sample above the threshold (a
// share of full scale), or r.frames() when none is.
std::size_t firstSounding(const Recording& r, std::size_t from = 0, double threshold = 0.01);
// One past the last frame with a sample above the threshold, or 0.
std::size_t endOfSound(const Recording& r, double threshold = 0.01);

// The bytes of an MP3 fixture of tests/engine/audio/fixtures, by name
// without the extension: beep (1 kHz, half of full scale, 0.25 s, 44.1 kHz
// stereo), beep22k (the same at 22.05 kHz mono), loop48k (440 Hz, a quarter
// of full scale, 0.5 s, 48 kHz stereo), tick (the beep for 441 frames),
// long8k (300 Hz, a quarter of full scale, 11 s, 8 kHz mono).
std::string mp3Fixture(const std::string& name);

// The level of a sine wave of the given amplitude, give or take the
// encoder's loss.
inline double sineLevel(double amplitude) { return amplitude * 0.7071; }

}  // namespace qntest
