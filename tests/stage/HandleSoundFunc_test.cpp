/*
 * Drives the sound orders through small scripts and checks both what the scripts trace into
 * `env.log` and what the audio engine reports afterwards. In a script, a `v` line declares a
 * variable, optionally with a type and value, and an `o` line runs an order whose first name
 * receives the result. The engine is reached through a singleton, so its state carries over from
 * one `env.call` to the next, and tests that loop over rows end it wherever leftover sound would
 * spoil the next row. Time moves here only when a test advances the engine.
 */
#include "stage/HandleSoundFunc.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/MyGame.h"
#include "engine/audio/AudioEngine.h"
#include "support/AudioCheck.h"
#include "support/LibraryTable.h"
#include "support/OrderReport.h"
#include "support/StageEnv.h"

namespace {

// Scripts on MyGame with the sound library; the fixtures are the game's
// sound/click.mp3 (a 0.25 s beep) and sound/theme.mp3 (0.5 s of music).
class HandleSoundFuncTest : public testing::Test {
protected:
    HandleSoundFuncTest() {
        // Files carry the extension while most scripts leave it out, because the orders append
        // ".mp3" themselves.
        env.temp.writeFile("sound/click.mp3", qntest::mp3Fixture("beep"));
        env.temp.writeFile("sound/theme.mp3", qntest::mp3Fixture("loop48k"));
    }
    // Looked up on each use, since tests end the engine midway and a reference held across that
    // could go stale.
    engine::AudioEngine& audio() { return engine::AudioEngine::getInstance(); }
    // One second of sound.
    void second() {
        // Sixty steps of 1/60 s outlast both fixtures (0.25 s and 0.5 s), so whatever still plays
        // afterwards must be looping.
        for (int i = 0; i < 60; ++i) audio().advance(1.0 / 60);
    }

    qntest::StageEnv env;
};

}  // namespace

TEST(HandleSoundFuncTable, OrdersInRegistrationOrder) {
    // The comparison covers the whole sequence, so adding, removing or moving an order means
    // editing this list at the same position.
    const std::vector<std::string> expected = {
        "playMusic", "stopMusic", "setMusicVolume", "getMusicVolume", "loadSound", "playSound", "stopSound",
        "setSoundVolume", "getSoundVolume", "pauseBackgroundMusic", "resumeBackgroundMusic"};
    HandleSoundFunc library;
    EXPECT_EQ(qntest::orderNames(library), expected);
    qntest::expectReadable(library);
}

TEST_F(HandleSoundFuncTest, EveryPathGetsMp3AppendedEvenOneThatEndsInIt) {
    env.call("v id\nv r\nv url s \"sound/click\"\nv once n 0\no playSound id url once\no trace r id\n");
    ASSERT_EQ(env.log.size(), 1u);
    EXPECT_NE(env.log[0], "0");
    env.log.clear();
    env.call("v id\nv r\nv url s \"sound/click.mp3\"\nv once n 0\no playSound id url once\no trace r id\n");
    // The failure is logged while playSound runs, ahead of the trace, and the id left in the
    // result is 0.
    EXPECT_EQ(env.log, (std::vector<std::string>{"audio: cannot play sound/click.mp3.mp3 (file not found)", "0"}));
    env.log.clear();
    env.call("v r\nv url s \"sound/theme.mp3\"\nv once n 0\no playMusic r url once\no loadSound r url\n");
    // playMusic and loadSound both get the bad path, yet one line is expected: a loadSound that
    // fails adds nothing to the log.
    EXPECT_EQ(env.log, (std::vector<std::string>{"audio: cannot play sound/theme.mp3.mp3 (file not found)"}));
    EXPECT_FALSE(audio().isMusicPlaying());
    env.log.clear();
    env.call("v r\nv url s \"sound/theme\"\nv once n 0\no playMusic r url once\no trace r r\n");
    EXPECT_EQ(env.log, std::vector<std::string>{"1"});
    EXPECT_TRUE(audio().isMusicPlaying());
}

TEST_F(HandleSoundFuncTest, OnlyALoopFlagOfExactlyOneLoops) {
    struct Row {
        const char* loop;
        bool loops;
    };
    // 1.5 loops too, so the flag is cut to a whole number before it is compared with 1; 2 and -1
    // stay different from 1 and play once.
    const Row rows[] = {{"0", false}, {"1", true}, {"2", false}, {"1.5", true}, {"-1", false}};
    for (const Row& row : rows) {
        // Clears away the looping theme and click that the "1" row leaves running.
        engine::AudioEngine::end();
        env.log.clear();
        env.call(std::string("v id\nv r\nv music s \"sound/theme\"\nv click s \"sound/click\"\nv loop n ") + row.loop +
                 "\no playMusic r music loop\no playSound id click loop\no trace r id\n");
        ASSERT_EQ(env.log.size(), 1u) << row.loop;
        unsigned id = static_cast<unsigned>(std::stoul(env.log[0]));
        second();
        EXPECT_EQ(audio().isMusicPlaying(), row.loops) << row.loop;
        EXPECT_EQ(audio().isEffectPlaying(id), row.loops) << row.loop;
    }
}

TEST_F(HandleSoundFuncTest, StopSoundStopsTheEffectAndLeavesItsIdInTheResult) {
    env.call("v id\nv r\nv click s \"sound/click\"\nv loop n 1\no playSound id click loop\n"
             "o trace r id\n");
    ASSERT_EQ(env.log.size(), 1u);
    const std::string id = env.log[0];
    env.log.clear();
    // The id is pasted in as a number for a fresh script. stopSound hands back its argument even
    // for 7, which this test never started, so the result doesn't tell whether anything was
    // stopped.
    env.call("v r\nv id n " + id + "\nv unknown n 7\no stopSound r id\no trace r r\no stopSound r unknown\no trace r r\n");
    EXPECT_EQ(env.log, (std::vector<std::string>{id, "7"}));
    EXPECT_FALSE(audio().isEffectPlaying(static_cast<unsigned>(std::stoul(id))));
}

TEST_F(HandleSoundFuncTest, StopMusicReleasesOnlyWithExactlyOne) {
    struct Row {
        const char* release;
        bool kept;
    };
    const Row rows[] = {{"0", true}, {"2", true}, {"1", false}};
    for (const Row& row : rows) {
        // Restores the file that the previous row emptied.
        env.temp.writeFile("sound/theme.mp3", qntest::mp3Fixture("loop48k"));
        env.call(std::string("v r\nv music s \"sound/theme\"\nv loop n 1\nv release n ") + row.release +
                 "\no playMusic r music loop\no stopMusic r release\no trace r r\n");
        EXPECT_FALSE(audio().isMusicPlaying());
        // Gone from the disk: only a kept file plays again.
        env.temp.writeFile("sound/theme.mp3", "");
        env.log.clear();
        env.call("v r\nv music s \"sound/theme\"\nv loop n 1\no playMusic r music loop\n");
        // With the file now empty, music can only play from data the engine kept after stopMusic.
        EXPECT_EQ(audio().isMusicPlaying(), row.kept) << row.release;
        // Drops what this row kept, so it can't stand in for the next row's data.
        engine::AudioEngine::end();
    }
}

TEST_F(HandleSoundFuncTest, VolumesGoInAsFloatsClampedAndComeBackAsNumbers) {
    struct Row {
        const char* set;
        const char* got;  // the float kept, as a number
    };
    // 0.3 has no exact float, so the value read back is the nearest one, written out in full;
    // 1e300 lies beyond the float range and still has to end as 1.
    const Row rows[] = {
        {"0.3", "0.300000011920928955078125"}, {"0.5", "0.5"}, {"1.5", "1"}, {"-2", "0"}, {"1", "1"},
        {"1e300", "1"}, {"-1e300", "0"},
    };
    for (const Row& row : rows) {
        env.log.clear();
        // Equality is tested inside the script, which keeps the check independent of how trace
        // prints digits.
        env.call(std::string("v r\nv eq\nv vol\nv set n ") + row.set + "\nv want n " + row.got +
                 "\no setMusicVolume r set\no getMusicVolume vol\no == eq vol want\no trace r eq\n"
                 "o setSoundVolume r set\no getSoundVolume vol\no == eq vol want\no trace r eq\n");
        EXPECT_EQ(env.log, (std::vector<std::string>{"1", "1"})) << row.set;
    }
}

TEST_F(HandleSoundFuncTest, PauseAndResumeActOnTheMusic) {
    env.call("v r\nv music s \"sound/theme\"\nv loop n 1\no playMusic r music loop\no pauseBackgroundMusic r\n"
             "o trace r r\n");
    EXPECT_TRUE(audio().isMusicPaused());
    env.call("v r\no resumeBackgroundMusic r\no trace r r\n");
    EXPECT_TRUE(audio().isMusicPlaying());
    // The log isn't cleared between the two scripts, so it holds one result from each.
    EXPECT_EQ(env.log, (std::vector<std::string>{"1", "1"}));
}

TEST_F(HandleSoundFuncTest, LoadSoundPreloadsSoThatTheFileIsNotReadAgain) {
    env.call("v r\nv click s \"sound/click\"\no loadSound r click\no trace r r\n");
    env.temp.writeFile("sound/click.mp3", "");
    env.call("v id\nv r\nv click s \"sound/click\"\nv once n 0\no playSound id click once\no trace r id\n");
    ASSERT_EQ(env.log.size(), 2u);
    EXPECT_EQ(env.log[0], "1");
    // A nonzero id after the file was emptied shows the click came from the preloaded data.
    EXPECT_NE(env.log[1], "0");
}

TEST_F(HandleSoundFuncTest, TooFewArgumentsFailTheOrder) {
    struct Row {
        std::string order;
        std::string inputs;
        std::string call;
    };
    // Each row is one input short: the play orders get one of two, the others none of one.
    const Row rows[] = {
        {"playMusic", "a", "r=playMusic(a);"},  {"stopMusic", "", "r=stopMusic();"},
        {"setMusicVolume", "", "r=setMusicVolume();"}, {"loadSound", "", "r=loadSound();"},
        {"playSound", "a", "r=playSound(a);"},  {"stopSound", "", "r=stopSound();"},
        {"setSoundVolume", "", "r=setSoundVolume();"},
    };
    for (const Row& row : rows) {
        env.log.clear();
        env.call("v r\nv a n 1\no " + row.order + " r " + row.inputs + "\n");
        ASSERT_FALSE(env.log.empty()) << row.order;
        // Only the first logged line is compared; later ones are allowed.
        EXPECT_EQ(env.log[0], qntest::report(row.order, qntest::tooFew(row.order), row.call));
    }
}

TEST_F(HandleSoundFuncTest, TheEndOfMyGameEndsTheAudioEngine) {
    env.call("v id\nv r\nv music s \"sound/theme\"\nv click s \"sound/click\"\nv loop n 1\nv half n 0.5\n"
             "o playMusic r music loop\no playSound id click loop\no setMusicVolume r half\n");
    ASSERT_TRUE(audio().isMusicPlaying());
    MyGame::destroySingleton();
    EXPECT_FALSE(audio().isMusicPlaying());
    EXPECT_EQ(audio().getPlayingEffectCount(), 0u);
    // The script had set 0.5, so reading 1 shows the volume went back to its default along with
    // the sounds.
    EXPECT_EQ(audio().getMusicVolume(), 1);
}
