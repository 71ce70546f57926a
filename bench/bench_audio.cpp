// One frame of the audio engine's mix with the music streaming (a looping
// 48 kHz track, so decoding and resampling are in it) and 16 effects playing
// (looping, so all 16 sound in every frame). The figure is the time of one
// 1/60 s advance without an output, and its share of the frame's length;
// the target is under 2 %.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "engine/audio/AudioEngine.h"
#include "engine/platform/FileUtils.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60;
constexpr int kEffects = 16;

void BM_MixOneFrame(benchmark::State& state) {
    engine::FileUtils::getInstance().setSearchPaths({QN_SOURCE_DIR "/tests/engine/audio/fixtures"});
    engine::AudioEngine& audio = engine::AudioEngine::getInstance();
    engine::AudioEngine::end();
    audio.playMusic("loop48k.mp3", true);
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
}

}  // namespace

BENCHMARK(BM_MixOneFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
