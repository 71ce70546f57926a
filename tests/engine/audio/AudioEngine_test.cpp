/*
 * Drives the audio engine frame by frame without a sound device and measures what it mixed. The
 * fixture puts MP3 files into a temporary directory and has the engine write to a WAV file; a test
 * starts sounds, advances the clock in steps of 1/60 s, then reads the recording back and checks
 * level, start and end at exact sample positions. The engine is one shared instance, so it is
 * ended before and after each test. Taking the recording detaches the output, so it comes after
 * the last step that is to be heard.
 */
#include "engine/audio/AudioEngine.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <mpg123.h>

#include "engine/audio/Mp3Stream.h"
#include "engine/audio/WavFileOutput.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "support/AudioCheck.h"
#include "support/TempDir.h"
#include "util/QNCommon.h"

namespace {

// 44100 / 60 = 735, a whole number, so n steps of 1/60 s mix n * 735 frames and positions can be
// computed exactly. A frame of audio here is one sample for each of the two channels.
constexpr std::size_t kFrame = 735;  // samples in a 1/60 s frame
// Fifteen steps: 15 * 735 = 11025.
constexpr std::size_t kBeep = 11025;  // the beep fixture: 0.25 s
// Counted at the output rate of 44100, not at the file's own 48000; thirty steps.
constexpr std::size_t kMusic = 22050;  // the loop48k fixture: 0.5 s

// The audio engine on a temporary game directory holding the fixtures under
// sound/, recording into a WAV file there; the log is kept.
class AudioEngineTest : public testing::Test {
protected:
    // Ending the engine first drops the sounds, volumes and output an earlier test may have left.
    // Failures here are reported by EXPECT, since ASSERT returns from its function and cannot be
    // used in a constructor.
    AudioEngineTest() {
        engine::AudioEngine::end();
        for (const char* name : {"beep", "beep22k", "loop48k", "tick", "long8k"})
            dir.writeFile(std::string("sound/") + name + ".mp3", qntest::mp3Fixture(name));
        engine::FileUtils::getInstance().setSearchPaths({dir.path()});
        engine::Log::setSink([this](std::string_view line) { log.emplace_back(line); });
        std::string error;
        wav = engine::WavFileOutput::create(dir.path() + "/out.wav", error);
        EXPECT_TRUE(wav) << error;
        audio().setOutput(wav.get());
    }
    // The engine holds a plain pointer to the WAV output, so it has to let go before the members
    // are destroyed. The sink captures this and must be removed for the same reason.
    ~AudioEngineTest() override {
        engine::AudioEngine::end();
        engine::Log::setSink(nullptr);
    }

    engine::AudioEngine& audio() { return engine::AudioEngine::getInstance(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) audio().advance(1.0 / 60);
    }
    // Everything recorded so far; the recording ends.
    qntest::Recording recording() {
        audio().setOutput(nullptr);
        EXPECT_TRUE(wav->close());
        return qntest::readWav(dir.path() + "/out.wav");
    }

    // Declared first and so destroyed last: the WAV output is gone before the directory that holds
    // its file.
    qntest::TempDir dir;
    std::vector<std::string> log;
    std::unique_ptr<engine::WavFileOutput> wav;
};

}  // namespace

TEST_F(AudioEngineTest, AnEffectSoundsFromItsFrameForItsLengthAtItsLevel) {
    frames(10);
    EXPECT_GT(audio().playEffect("sound/beep.mp3", false), 0u);
    frames(30);
    qntest::Recording r = recording();
    ASSERT_EQ(r.rate, 44100);
    ASSERT_EQ(r.channels, 2);
    ASSERT_EQ(r.frames(), 40 * kFrame);
    // Ten steps of silence come first, so the beep must start at 7350 and end at 18375, well
    // inside the 29400 frames recorded. The level is measured 50 frames in from both ends, to keep
    // the edges of the sound out of it.
    const std::size_t start = 10 * kFrame;
    EXPECT_EQ(qntest::rms(r, 0, start), 0);
    EXPECT_NEAR(double(qntest::firstSounding(r)), double(start), 3);
    EXPECT_NEAR(double(qntest::endOfSound(r)), double(start + kBeep), 4);
    EXPECT_NEAR(qntest::rms(r, start + 50, start + kBeep - 50), qntest::sineLevel(0.5), 0.03);
    EXPECT_TRUE(log.empty());
}

TEST_F(AudioEngineTest, ALoopingEffectPlaysUntilStoppedAndAOnceEffectEndsByItself) {
    unsigned looping = audio().playEffect("sound/beep.mp3", true);
    unsigned once = audio().playEffect("sound/beep22k.mp3", false);
    // One second, four passes of the looping beep; the other ends by itself after a quarter of it.
    frames(60);
    EXPECT_TRUE(audio().isEffectPlaying(looping));
    EXPECT_FALSE(audio().isEffectPlaying(once));
    audio().stopEffect(looping);
    EXPECT_FALSE(audio().isEffectPlaying(looping));
    // Zero shows that the effect that ended by itself has been dropped too, not only the one
    // stopped.
    EXPECT_EQ(audio().getPlayingEffectCount(), 0u);
    frames(10);
    qntest::Recording r = recording();
    // The two beeps together at first, then the looping one alone.
    EXPECT_NEAR(qntest::rms(r, 100, kBeep - 100), 2 * qntest::sineLevel(0.5), 0.08);
    // The first 100 frames after the short beep's end are left out, as its decoded length need not
    // fit to the frame.
    EXPECT_NEAR(qntest::rms(r, kBeep + 100, 60 * kFrame), qntest::sineLevel(0.5), 0.03);
    EXPECT_EQ(qntest::rms(r, 60 * kFrame, 70 * kFrame), 0);
}

// Records eight stretches of 15 steps, a quarter of a second each: four of music, then four of
// effects, at the volumes 1, 0.5, 0.25 and 0. The music volume is still 0 when the effects start,
// so they would be silent if it touched them.
TEST_F(AudioEngineTest, TheTwoVolumesScaleTheirOwnSounds) {
    const float volumes[] = {1, 0.5f, 0.25f, 0};
    audio().playMusic("sound/loop48k.mp3", true);
    for (float v : volumes) {
        audio().setMusicVolume(v);
        frames(15);
    }
    audio().stopMusic(true);
    audio().playEffect("sound/beep.mp3", true);
    for (float v : volumes) {
        audio().setEffectsVolume(v);
        frames(15);
    }
    qntest::Recording r = recording();
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(qntest::rms(r, 15 * kFrame * i, 15 * kFrame * (i + 1)), qntest::sineLevel(0.25) * volumes[i], 0.01)
            << "music at " << volumes[i];
        EXPECT_NEAR(qntest::rms(r, 15 * kFrame * (4 + i), 15 * kFrame * (5 + i)), qntest::sineLevel(0.5) * volumes[i],
                    0.02)
            << "effects at " << volumes[i];
    }
}

// Out of range values go to the nearer end, infinity to 1. NaN compares false with everything, so
// a plain clamp may let it through; here it has to become 0.
TEST_F(AudioEngineTest, VolumesAreKeptClampedToZeroToOne) {
    struct Row {
        float set;
        float kept;
    };
    const Row rows[] = {
        {0.3f, 0.3f}, {1, 1}, {0, 0}, {1.5f, 1}, {-0.2f, 0}, {std::numeric_limits<float>::infinity(), 1},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Row& row : rows) {
        audio().setMusicVolume(row.set);
        audio().setEffectsVolume(row.set);
        EXPECT_EQ(audio().getMusicVolume(), row.kept) << row.set;
        EXPECT_EQ(audio().getEffectsVolume(), row.kept) << row.set;
    }
}

TEST_F(AudioEngineTest, PausedMusicIsSilentAndResumesWhereItStopped) {
    audio().pauseMusic();  // nothing plays: nothing to pause
    audio().resumeMusic();
    audio().playMusic("sound/loop48k.mp3", false);
    frames(10);
    audio().pauseMusic();
    EXPECT_TRUE(audio().isMusicPaused());
    EXPECT_FALSE(audio().isMusicPlaying());
    frames(10);
    audio().resumeMusic();
    EXPECT_TRUE(audio().isMusicPlaying());
    // The track lasts 30 steps and 10 were played before the pause, so 20 are left and it ends
    // within these 30.
    frames(30);
    EXPECT_FALSE(audio().isMusicPlaying()) << "played to its end";
    qntest::Recording r = recording();
    EXPECT_NEAR(qntest::rms(r, 100, 10 * kFrame), qntest::sineLevel(0.25), 0.01);
    EXPECT_EQ(qntest::rms(r, 10 * kFrame, 20 * kFrame), 0);
    // The sound must be back within a frame of the resume. It then ends at 22050 + 7350 = 29400,
    // its length plus the pause, which proves nothing was skipped or played twice.
    EXPECT_NEAR(double(qntest::firstSounding(r, 20 * kFrame)), double(20 * kFrame), 1);
    EXPECT_NEAR(double(qntest::endOfSound(r)), double(kMusic + 10 * kFrame), 4);
}

TEST_F(AudioEngineTest, LoopingMusicGoesOnPastItsLengthAndStopsWhenStopped) {
    audio().playMusic("sound/loop48k.mp3", true);
    frames(75);  // two and a half passes
    EXPECT_TRUE(audio().isMusicPlaying());
    audio().stopMusic(false);
    EXPECT_FALSE(audio().isMusicPlaying());
    audio().resumeMusic();  // stopped is not paused
    EXPECT_FALSE(audio().isMusicPlaying());
    frames(10);
    qntest::Recording r = recording();
    EXPECT_NEAR(qntest::rms(r, 100, 75 * kFrame), qntest::sineLevel(0.25), 0.01);
    EXPECT_EQ(qntest::rms(r, 75 * kFrame, 85 * kFrame), 0);
}

// The track is 441 frames long and a step mixes 735, so one step has to start it over once or
// twice, without a gap.
TEST_F(AudioEngineTest, ALoopingTrackShorterThanAFrameFillsEveryFrame) {
    audio().playMusic("sound/tick.mp3", true);
    frames(60);
    EXPECT_TRUE(audio().isMusicPlaying());
    qntest::Recording r = recording();
    EXPECT_NEAR(qntest::rms(r, 0, 60 * kFrame), qntest::sineLevel(0.5), 0.03);
    // Pass after pass, the same 441 frames.
    std::size_t differ = 0;
    // Samples are interleaved for two channels, so one pass is 2 * 441 of them and each sample is
    // compared with its twin one pass later. Differences are counted rather than asserted one by
    // one, to give one failure instead of thousands.
    for (std::size_t i = 0; i + 2 * 441 < r.samples.size(); ++i) differ += r.samples[i] != r.samples[i + 2 * 441];
    EXPECT_EQ(differ, 0u);
}

TEST_F(AudioEngineTest, ALoopingTrackTooLongToKeepStartsOverFromItsFile) {
    audio().playMusic("sound/long8k.mp3", true);  // 11.2 s
    audio().setOutput(nullptr);
    // 24 s at 11.2 s a pass is two passes and 1.6 s, so the recorded second lies in the third. The
    // output is detached meanwhile, which spares writing 24 s of sound to the file.
    frames(60 * 24);
    EXPECT_TRUE(audio().isMusicPlaying());
    audio().setOutput(wav.get());
    frames(60);
    qntest::Recording r = recording();
    EXPECT_NEAR(qntest::rms(r, 0, 60 * kFrame), qntest::sineLevel(0.25), 0.03) << "in its third pass";
}

TEST_F(AudioEngineTest, StoppedMusicKeepsItsFileUnlessReleased) {
    audio().playMusic("sound/loop48k.mp3", true);
    audio().stopMusic(false);
    // With the file gone, the music can start again only from what the engine kept;
    // stopMusic(true) gives that up, and the next play has to look for the file and fail.
    boost::filesystem::remove(dir.path() + "/sound/loop48k.mp3");
    audio().playMusic("sound/loop48k.mp3", true);
    EXPECT_TRUE(audio().isMusicPlaying()) << "kept, not read again";
    audio().stopMusic(true);
    audio().playMusic("sound/loop48k.mp3", true);
    EXPECT_FALSE(audio().isMusicPlaying());
    EXPECT_EQ(log, std::vector<std::string>{"audio: cannot play sound/loop48k.mp3 (file not found)"});
}

TEST_F(AudioEngineTest, SoundIdsCountUpAndStoppingOneThatDoesNotPlayDoesNothing) {
    unsigned first = audio().playEffect("sound/beep.mp3", true);
    EXPECT_GT(first, 0u);
    EXPECT_EQ(audio().playEffect("sound/beep.mp3", true), first + 1);
    audio().stopEffect(first);
    audio().stopEffect(first);
    audio().stopEffect(first + 100);
    audio().stopEffect(0);
    EXPECT_EQ(audio().getPlayingEffectCount(), 1u);
    EXPECT_TRUE(audio().isEffectPlaying(first + 1));
    engine::AudioEngine::end();
    // The first two ids were first and first + 1, and ending the engine does not reset the count.
    // An id held from before the end therefore cannot name a later sound.
    EXPECT_EQ(audio().playEffect("sound/beep.mp3", false), first + 2) << "never reused, even after an end";
}

// Four requests for each file, as an effect, a preload and music, together log one line: the
// failure is remembered for the path, whichever way it is asked for. Id 0 stands for no sound, so
// real ids start above it.
TEST_F(AudioEngineTest, AFileThatCannotPlayGivesIdZeroAndOneLogLineForGood) {
    dir.writeFile("sound/words.mp3", "not a sound at all, just some words\n");
    dir.writeFile("sound/empty.mp3", "");
    dir.writeFile("sound/short.mp3", qntest::mp3Fixture("beep").substr(0, 100));
    struct Row {
        const char* path;
        const char* reason;
    };
    const Row rows[] = {
        {"sound/missing.mp3", "file not found"},
        {"sound/words.mp3", "no MP3 audio in the file"},
        {"sound/empty.mp3", "empty file"},
        {"sound/short.mp3", "no MP3 audio in the file"},
    };
    for (const Row& row : rows) {
        log.clear();
        EXPECT_EQ(audio().playEffect(row.path, false), 0u) << row.path;
        EXPECT_FALSE(audio().preloadEffect(row.path)) << row.path;
        EXPECT_EQ(audio().playEffect(row.path, true), 0u) << row.path;
        audio().playMusic(row.path, true);
        EXPECT_FALSE(audio().isMusicPlaying()) << row.path;
        EXPECT_EQ(log, std::vector<std::string>{std::string("audio: cannot play ") + row.path + " (" + row.reason + ")"});
    }
    EXPECT_EQ(audio().getPlayingEffectCount(), 0u);
}

// Intervals that are not a whole number of frames must not lose the rest. At 48 steps a second
// each is 918.75 frames, and four make exactly 3675; cutting each one down would give 3672. At
// 120, seven steps are 2572.5 frames, of which 2572 are mixed and the half waits.
TEST_F(AudioEngineTest, EachAdvanceMixesItsIntervalWithTheFractionsCarried) {
    struct Row {
        double fps;
        int calls;
        uint64_t frames;
    };
    const Row rows[] = {{60, 1, 735}, {60, 3, 2205}, {30, 2, 2940}, {48, 4, 3675}, {7, 1, 6300}, {120, 7, 2572}};
    for (const Row& row : rows) {
        // The count and the carried fraction must start from zero for each row. This also detaches
        // the output, so the rows are mixed without being recorded.
        engine::AudioEngine::end();
        for (int i = 0; i < row.calls; ++i) audio().advance(1.0 / row.fps);
        EXPECT_EQ(audio().getFramesMixed(), row.frames) << row.fps << " x" << row.calls;
    }
}

TEST_F(AudioEngineTest, WithoutAnOutputTheMixStillRunsAndSoundsEnd) {
    audio().setOutput(nullptr);
    unsigned id = audio().playEffect("sound/beep.mp3", false);
    audio().playMusic("sound/loop48k.mp3", false);
    // 14 steps are 10290 frames, short of the beep's 11025; two more make 11760, past its end. The
    // music needs 30 steps and the test runs 31 in all.
    frames(14);
    EXPECT_TRUE(audio().isEffectPlaying(id));
    frames(2);
    EXPECT_FALSE(audio().isEffectPlaying(id));
    EXPECT_TRUE(audio().isMusicPlaying());
    frames(15);
    EXPECT_FALSE(audio().isMusicPlaying());
    EXPECT_EQ(wav->getFramesWritten(), 0u);
}

TEST_F(AudioEngineTest, ManyLoudSoundsSaturateInsteadOfWrappingAround) {
    unsigned one = audio().playEffect("sound/beep.mp3", true);
    frames(1);
    // With the one started after the loop, sixteen copies start together in the second step, each
    // at the beginning of the beep as the first one was. So sample i of both steps is the same
    // point of the wave, alone and sixteen times over, and the signs must agree. A sum that
    // wrapped around would flip some of them.
    for (int i = 0; i < 15; ++i) audio().playEffect("sound/beep.mp3", true);
    audio().stopEffect(one);
    audio().playEffect("sound/beep.mp3", true);
    frames(1);
    qntest::Recording r = recording();
    int clipped = 0;
    for (std::size_t i = 0; i < kFrame * 2; ++i) {
        int alone = r.samples[i], many = r.samples[kFrame * 2 + i];
        EXPECT_TRUE(alone == 0 || (alone > 0) == (many > 0)) << "sample " << i;
        clipped += std::abs(many) >= 32767;
    }
    EXPECT_GT(clipped, 0);
}

TEST_F(AudioEngineTest, EndStopsEverythingAndLetsTheOutputGo) {
    audio().playMusic("sound/loop48k.mp3", true);
    audio().playEffect("sound/beep.mp3", true);
    audio().setMusicVolume(0.5f);
    audio().setEffectsVolume(0.5f);
    frames(1);
    engine::AudioEngine::end();
    EXPECT_FALSE(audio().isMusicPlaying());
    EXPECT_EQ(audio().getPlayingEffectCount(), 0u);
    EXPECT_EQ(audio().getMusicVolume(), 1);
    EXPECT_EQ(audio().getEffectsVolume(), 1);
    // These steps still run but reach no output, so the file holds the 735 frames from before the
    // end and nothing more.
    frames(3);
    EXPECT_EQ(wav->getFramesWritten(), kFrame);
}

// The decoder libmpg123 picks for this processor (AVX, NEON64, generic...):
// each decodes the same file to samples that differ in their last bits, and
// so does the same decoder built for another architecture.
std::string mp3DecoderHere() {
#if defined(__x86_64__)
    std::string arch = "x86_64/";
#elif defined(__aarch64__)
    std::string arch = "aarch64/";
#elif defined(__arm__)
    std::string arch = "arm/";
#else
    std::string arch = "other/";
#endif
    int error = 0;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    // Without a handle the name ends at the slash, which matches no digest, so the caller skips
    // its test.
    if (!handle) return arch;
    // The name is copied into the string before the handle is deleted.
    arch += mpg123_current_decoder(handle);
    mpg123_delete(handle);
    return arch;
}

// The mix to the bit: music resampled from 48 kHz, effects from 22 and
// 44 kHz at two volumes, loud enough to saturate, then silence after they
// end. The digest is of a recording made before the mix was vectorised and
// silence skipped; a change of rounding or of order shows here. One digest
// per decoder the recording was made with.
TEST_F(AudioEngineTest, TheMixIsTheSameToTheBit) {
    const struct {
        const char* decoder;
        const char* digest;
    } kDigests[] = {
        {"x86_64/AVX", "f2ca7610448151f843457c1764a81627"},
        {"aarch64/NEON64", "5071ad02c713963590c9dbc2949391b7"},
        {"arm/generic", "30e2658cc95c3a07c6775a6984266be0"},
    };
    const std::string decoder = mp3DecoderHere();
    const char* expected = nullptr;
    for (const auto& row : kDigests)
        if (decoder == row.decoder) expected = row.digest;
    // A decoder without a digest of its own cannot be judged, as its samples may rightly differ in
    // the last bits; skipping says so, where a comparison would fail for no fault of the mix.
    if (!expected) GTEST_SKIP() << "no digest taken with libmpg123's decoder " << decoder;
    audio().setMusicVolume(0.8f);
    audio().setEffectsVolume(0.7f);
    audio().playMusic("sound/loop48k.mp3", true);
    // Even turns play beep22k and odd ones beep; the first of each loops and the other four play
    // once. Those end after about 15 of the 40 steps, and the music starts over after 30, so the
    // recording covers ends and loops as well.
    for (int i = 0; i < 6; ++i) audio().playEffect(i % 2 ? "sound/beep.mp3" : "sound/beep22k.mp3", i < 2);
    frames(40);
    audio().stopMusic(true);
    audio().stopAllEffects();
    frames(5);
    audio().playEffect("sound/tick.mp3", false);
    // The tick is shorter than one step, so most of these 20 are silence after a sound that ended
    // by itself.
    frames(20);
    const qntest::Recording r = recording();
    ASSERT_EQ(r.frames(), 65 * kFrame);
    // The digest is taken over the samples as they lie in memory, without the WAV header.
    const std::string bytes(reinterpret_cast<const char*>(r.samples.data()), r.samples.size() * sizeof(int16_t));
    EXPECT_EQ(qn::QNCommon::MD5(bytes.data(), static_cast<unsigned>(bytes.size())), expected) << decoder;
}

TEST_F(AudioEngineTest, ALongEffectDecodedAsItPlaysSoundsAsTheWholeFileDoes) {
    // 11 s: loaded, only its start is decoded; the rest comes as it plays,
    // looping too, sample for sample as the whole file decodes.
    std::vector<int16_t> whole;
    std::string error;
    ASSERT_TRUE(engine::Mp3Stream::decodeAll(qntest::mp3Fixture("long8k"), whole, error)) << error;
    // Makes sure the fixture really is longer than ten seconds; a short file would pass without
    // showing that decoding goes on during play.
    ASSERT_GT(whole.size(), 10u * engine::AudioEngine::kSampleRate * 2);
    audio().setOutput(nullptr);
    ASSERT_TRUE(audio().preloadEffect("sound/long8k.mp3"));
    ASSERT_NE(audio().playEffect("sound/long8k.mp3", true), 0u);
    const std::size_t total = whole.size() / 2 + 3000;  // past the end: the loop starts again
    std::vector<int16_t> mixed(total * 2);
    // The mix is pulled directly, without an output, in steps of 735 frames; the last one is cut
    // to what is left so that it stays inside the buffer. At full volume, with nothing else
    // playing, the mix must equal the decoded samples exactly.
    for (std::size_t at = 0; at < total; at += kFrame) audio().mix(mixed.data() + at * 2, std::min(kFrame, total - at));
    for (std::size_t i = 0; i < mixed.size(); ++i)
        ASSERT_EQ(mixed[i], whole[i % whole.size()]) << "sample " << i;
    EXPECT_TRUE(log.empty());
}
