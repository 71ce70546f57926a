// One frame of the audio engine's mix: 16 effects playing (looping, so all
// 16 sound in every frame), alone and with the music streaming. The music is
// a 12 s, 48 kHz stereo, 128 kbit/s track, too long to be kept decoded, so
// every frame decodes and resamples its share of it. The figure is the time
// of one 1/60 s advance without an output; the targets are 5 us for the
// effects and 2 % of the frame's length with the music.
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

// Microseconds per frame: effects alone, with the music.
double figures[2] = {-1, -1};

void mixFrames(benchmark::State& state, bool withMusic) {
    const std::string fixtures = QN_SOURCE_DIR "/tests/engine/audio/fixtures";
    namespace fs = boost::filesystem;
    const fs::path dir = fs::temp_directory_path() / fs::unique_path("qnbench-%%%%-%%%%");
    fs::create_directories(dir);
    engine::FileUtils::getInstance().setSearchPaths({dir.string(), fixtures});
    engine::AudioEngine& audio = engine::AudioEngine::getInstance();
    engine::AudioEngine::end();
    if (withMusic) audio.playMusic(longTrack(fixtures, dir.string()), true);
    for (int i = 0; i < kEffects; ++i) audio.playEffect(i % 2 ? "beep.mp3" : "beep22k.mp3", true);
    audio.setMusicVolume(0.8f);
    audio.setEffectsVolume(0.5f);
    if (audio.isMusicPlaying() != withMusic || audio.getPlayingEffectCount() != kEffects) {
        state.SkipWithError("the fixtures did not play");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        audio.advance(kFrameSeconds);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (audio.isMusicPlaying() != withMusic || audio.getPlayingEffectCount() != kEffects)
        state.SkipWithError("a sound stopped");
    figures[withMusic ? 1 : 0] = seconds / static_cast<double>(state.iterations()) * 1e6;
    state.counters["share_of_frame_%"] = 100 * seconds / state.iterations() / kFrameSeconds;
    state.counters["effects"] = kEffects;
    engine::AudioEngine::end();
    fs::remove_all(dir);
}

// loadSound of a long file: a 216 MB MP3 (the fixture's frames repeated,
// some 3.8 hours) as an effect. Only its start is read and decoded at
// once; the target is well under one frame (it once took 1.5 s).
void BM_LoadLongEffect(benchmark::State& state) {
    const std::string fixtures = QN_SOURCE_DIR "/tests/engine/audio/fixtures";
    namespace fs = boost::filesystem;
    const fs::path dir = fs::temp_directory_path() / fs::unique_path("qnbench-%%%%-%%%%");
    fs::create_directories(dir);
    {
        std::string loop = readFile(fixtures + "/loop48k.mp3");
        std::string body = loop.substr(std::min(firstFrameBytes(loop), loop.size()));
        std::ofstream out((dir / "huge.mp3").string(), std::ios::binary);
        for (std::size_t written = 0; written < (216u << 20); written += body.size()) out << body;
    }
    engine::FileUtils::getInstance().setSearchPaths({dir.string()});
    engine::AudioEngine& audio = engine::AudioEngine::getInstance();
    engine::AudioEngine::end();
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!audio.preloadEffect("huge.mp3")) state.SkipWithError("the file did not load");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        audio.unloadEffect("huge.mp3");
    }
    state.counters["share_of_frame_%"] = 100 * seconds / state.iterations() / kFrameSeconds;
    engine::AudioEngine::end();
    fs::remove_all(dir);
}

}  // namespace

void BM_MixSixteenEffects(benchmark::State& state) { mixFrames(state, false); }
void BM_MixMusicAndSixteenEffects(benchmark::State& state) { mixFrames(state, true); }

BENCHMARK(BM_MixSixteenEffects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixMusicAndSixteenEffects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadLongEffect)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double frameUs = kFrameSeconds * 1e6;
    if (figures[0] >= 0)
        std::printf("  %-30s %6.2f us per frame (target <= 5 us: %s)\n", "16 effects", figures[0],
                    figures[0] <= 5 ? "holds" : "MISSED");
    if (figures[1] >= 0)
        std::printf("  %-30s %6.2f us per frame, %.2f %% of it (target <= 2 %%: %s)\n", "music and 16 effects",
                    figures[1], 100 * figures[1] / frameUs, figures[1] <= 0.02 * frameUs ? "holds" : "MISSED");
    return 0;
}
