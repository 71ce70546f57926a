// One frame of the audio engine's mix with the music streaming and 16
// effects playing (looping, so all 16 sound in every frame). The music is a
// 12 s, 48 kHz stereo, 128 kbit/s track, too long to be kept decoded, so
// every frame decodes and resamples its share of it. The figure is the time
// of one 1/60 s advance without an output, and its share of the frame's
// length; the target is under 2 %.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <boost/filesystem.hpp>

#include "engine/audio/AudioEngine.h"
#include "engine/platform/FileUtils.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60;
constexpr int kEffects = 16;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes of the first frame of an MPEG-1 layer III file: the encoder's
// record of the track's length, which would end a longer stream early.
std::size_t firstFrameBytes(const std::string& mp3) {
    static const int kKbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kRates[] = {44100, 48000, 32000, 0};
    const auto* h = reinterpret_cast<const unsigned char*>(mp3.data());
    int kbps = kKbps[h[2] >> 4], rate = kRates[(h[2] >> 2) & 3], padding = (h[2] >> 1) & 1;
    return rate ? 144000 * kbps / rate + padding : 0;
}

// 24 times the frames of the 0.5 s fixture after its first: 12 s.
std::string longTrack(const std::string& fixtures, const std::string& dir) {
    std::string loop = readFile(fixtures + "/loop48k.mp3");
    std::string body = loop.substr(std::min(firstFrameBytes(loop), loop.size()));
    std::string track;
    for (int i = 0; i < 24; ++i) track += body;
    std::ofstream(dir + "/long.mp3", std::ios::binary) << track;
    return "long.mp3";
}

void BM_MixOneFrame(benchmark::State& state) {
    const std::string fixtures = QN_SOURCE_DIR "/tests/engine/audio/fixtures";
    namespace fs = boost::filesystem;
    const fs::path dir = fs::temp_directory_path() / fs::unique_path("qnbench-%%%%-%%%%");
    fs::create_directories(dir);
    engine::FileUtils::getInstance().setSearchPaths({dir.string(), fixtures});
    engine::AudioEngine& audio = engine::AudioEngine::getInstance();
    engine::AudioEngine::end();
    audio.playMusic(longTrack(fixtures, dir.string()), true);
    for (int i = 0; i < kEffects; ++i) audio.playEffect(i % 2 ? "beep.mp3" : "beep22k.mp3", true);
    audio.setMusicVolume(0.8f);
    audio.setEffectsVolume(0.5f);
    if (!audio.isMusicPlaying() || audio.getPlayingEffectCount() != kEffects) {
        state.SkipWithError("the fixtures did not play");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        audio.advance(kFrameSeconds);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (!audio.isMusicPlaying() || audio.getPlayingEffectCount() != kEffects)
        state.SkipWithError("a sound stopped");
    state.counters["share_of_frame_%"] = 100 * seconds / state.iterations() / kFrameSeconds;
    state.counters["effects"] = kEffects;
    engine::AudioEngine::end();
    fs::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_MixOneFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
