#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

// Turns decoded sound of any rate with one or two channels into the mix's
// format (AudioEngine::kSampleRate, stereo), piece by piece: mono is doubled,
// and another rate is resampled by linear interpolation, carried across
// pieces so that a stream converts the same however it is cut.
class Resampler {
public:
    // A new stream (or a new format within one).
    void reset(long inRate, int inChannels);
    // Appends to out (interleaved stereo) what `frames` input frames give.
    void convert(const int16_t* in, std::size_t frames, std::vector<int16_t>& out);
    // The end of the stream: what the last input frame still owes, held.
    void finish(std::vector<int16_t>& out);

private:
    // The input frame at index i of the current piece; -1 is the last frame
    // of the piece before.
    int16_t sample(const int16_t* in, long i, int channel) const;

    int channels = 2;
    bool sameRate = true;
    double step = 1;  // input frames per output frame
    double at = 0;    // the next output frame's time, in input frames of the current piece
    int16_t prev[2] = {0, 0};
};

}  // namespace engine
