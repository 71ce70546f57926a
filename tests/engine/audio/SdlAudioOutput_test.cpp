#include "engine/audio/SdlAudioOutput.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/AudioEngine.h"
#include "engine/platform/FileUtils.h"
#include "support/AudioCheck.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace {

// SDL's own sound drivers stand in for a device: "disk" writes what the
// device would play to a file, as fast as it comes; a driver name that does
// not exist is a machine without sound.
class SdlAudioOutputTest : public testing::Test {
protected:
    void useDriver(const std::string& name) {
        setenv("SDL_AUDIODRIVER", name.c_str(), 1);
        setenv("SDL_DISKAUDIOFILE", played().c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
    }
    ~SdlAudioOutputTest() override {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
        engine::AudioEngine::end();
    }
    std::string played() const { return dir.path() + "/played.raw"; }

    qntest::TempDir dir;
};

}  // namespace

TEST_F(SdlAudioOutputTest, TheDevicePlaysTheMixAsItWasMade) {
    useDriver("disk");
    std::string error;
    std::unique_ptr<engine::SdlAudioOutput> device = engine::SdlAudioOutput::open(error);
    ASSERT_TRUE(device) << error;
    dir.writeFile("beep.mp3", qntest::mp3Fixture("beep"));
    engine::FileUtils::getInstance().setSearchPaths({dir.path()});
    engine::AudioEngine& audio = engine::AudioEngine::getInstance();
    audio.playEffect("beep.mp3", false);
    std::vector<int16_t> mix(2 * 4410);
    audio.mix(mix.data(), 4410);
    device->write(mix.data(), 4410);
    EXPECT_EQ(device->getDroppedFrames(), 0u);
    // The device gets through the queue in its own time.
    EXPECT_TRUE(qntest::waitUntil([&] { return device->getQueuedFrames() == 0; }, [] {}, std::chrono::seconds(10),
                                  std::chrono::milliseconds(1)));
    device.reset();
    std::string raw = dir.readFile("played.raw");
    // After whatever silence the device played before the first write.
    const std::string made(reinterpret_cast<const char*>(mix.data()), mix.size() * 2);
    EXPECT_NE(raw.find(made), std::string::npos);
}

TEST_F(SdlAudioOutputTest, WritesFarAheadOfTheDeviceAreDropped) {
    useDriver("disk");
    setenv("SDL_DISKAUDIODELAY", "1000", 1);  // a device that hardly plays
    std::string error;
    std::unique_ptr<engine::SdlAudioOutput> device = engine::SdlAudioOutput::open(error);
    ASSERT_TRUE(device) << error;
    std::vector<int16_t> frame(2 * 735);
    for (int i = 0; i < 60; ++i) device->write(frame.data(), 735);
    EXPECT_LE(device->getQueuedFrames(), engine::SdlAudioOutput::kMaxQueuedSeconds * 44100);
    EXPECT_GT(device->getDroppedFrames(), 0u);
}

TEST_F(SdlAudioOutputTest, NoSoundSystemIsAnErrorNotACrash) {
    useDriver("no-such-driver");
    std::string error;
    EXPECT_FALSE(engine::SdlAudioOutput::open(error));
    EXPECT_FALSE(error.empty());
}
