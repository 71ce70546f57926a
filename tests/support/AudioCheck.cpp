/*
 * Loads a 16-bit PCM WAV file into memory and measures it: the level over a range of frames, and
 * where sound starts and ends. Positions are counted in frames, so a sample's index is frame *
 * channels + channel. Problems with a file are reported to the running test instead of being
 * thrown.
 */
#include "support/AudioCheck.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace qntest {

namespace {

uint32_t get32(const std::string& b, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
    // The top byte is widened first, because 128 or more shifted left by 24 does not fit a signed
    // int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t get16(const std::string& b, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool sounding(const Recording& r, std::size_t frame, double threshold) {
    for (int c = 0; c < r.channels; ++c)
        if (std::abs(r.samples[frame * r.channels + c]) > threshold * 32768) return true;
    return false;
}

}  // namespace

Recording readWav(const std::string& path) {
    Recording r;
    std::string b = readAll(path);
    // The size test comes first so that the fixed header offsets exist. A file with another chunk
    // before "data" is refused as well.
    if (b.size() < 44 || b.compare(0, 4, "RIFF") || b.compare(8, 8, "WAVEfmt ") || b.compare(36, 4, "data")) {
        ADD_FAILURE() << path << " is not a WAV file of the expected layout";
        return r;
    }
    EXPECT_EQ(get16(b, 20), 1) << "PCM";
    EXPECT_EQ(get16(b, 34), 16) << "bits";
    // The RIFF size leaves out its own tag and size field: with 100 data bytes the file has 144
    // bytes, offset 4 says 136 and offset 40 says 100.
    EXPECT_EQ(get32(b, 4), b.size() - 8) << "RIFF size";
    EXPECT_EQ(get32(b, 40), b.size() - 44) << "data size";
    r.channels = get16(b, 22);
    r.rate = static_cast<int>(get32(b, 24));
    r.samples.resize((b.size() - 44) / 2);
    for (std::size_t i = 0; i < r.samples.size(); ++i) r.samples[i] = static_cast<int16_t>(get16(b, 44 + 2 * i));
    return r;
}

double rms(const Recording& r, std::size_t from, std::size_t to) {
    to = std::min(to, r.frames());
    if (from >= to) return 0;
    double sum = 0;
    for (std::size_t i = from * r.channels; i < to * r.channels; ++i) sum += double(r.samples[i]) * r.samples[i];
    return std::sqrt(sum / double((to - from) * r.channels)) / 32768;
}

std::size_t firstSounding(const Recording& r, std::size_t from, double threshold) {
    for (std::size_t f = from; f < r.frames(); ++f)
        if (sounding(r, f, threshold)) return f;
    return r.frames();
}

std::size_t endOfSound(const Recording& r, double threshold) {
    // f stays one past the frame examined, so the unsigned counter ends at 0 without wrapping.
    for (std::size_t f = r.frames(); f > 0; --f)
        if (sounding(r, f - 1, threshold)) return f;
    return 0;
}

std::string mp3Fixture(const std::string& name) {
    const char* root = std::getenv("QN_SOURCE_DIR");
    std::string path = std::string(root ? root : ".") + "/tests/engine/audio/fixtures/" + name + ".mp3";
    std::string bytes = readAll(path);
    EXPECT_FALSE(bytes.empty()) << "missing fixture " << path;
    return bytes;
}

}  // namespace qntest
