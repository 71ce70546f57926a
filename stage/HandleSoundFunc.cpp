#include "stage/HandleSoundFunc.h"

#include <string>

#include "engine/audio/AudioEngine.h"

using qn::QNArgs;

namespace {

#include "stage/HandleSoundFuncTable.h"

engine::AudioEngine& audio() { return engine::AudioEngine::getInstance(); }

// Every file the scripts name is an MP3 named without its extension, even
// one whose name already ends in it.
std::string soundFile(const QNArgs& a, unsigned i) { return a.text(i) + ".mp3"; }

// A volume as the float the audio engine keeps. Clamped first: a double
// beyond a float's range has no float to become.
float volumeOf(const QNArgs& a, unsigned i) {
    const double x = a.num(i);
    if (!(x > 0)) return 0;  // NaN too
    return static_cast<float>(x < 1 ? x : 1);
}

// Only exactly 1 loops (or releases): 2 is not "true" here.
bool isOne(const QNArgs& a, unsigned i) { return a.uns(i) == 1; }

}  // namespace

// The entries point at static data, which outlives every handler object.
qn::QNOrderTable HandleSoundFunc::orders() const { return qn::orderTable(kOrders); }

bool HandleSoundFunc::playMusic(QNArgs& a) {
    const std::string file = soundFile(a, 1);
    const bool loop = isOne(a, 2);
    audio().playMusic(file, loop);
    return a.done();
}

bool HandleSoundFunc::stopMusic(QNArgs& a) {
    audio().stopMusic(isOne(a, 1));
    return a.done();
}

bool HandleSoundFunc::setMusicVolume(QNArgs& a) {
    audio().setMusicVolume(volumeOf(a, 1));
    return a.done();
}

bool HandleSoundFunc::getMusicVolume(QNArgs& a) { return a.doneNumber(audio().getMusicVolume()); }

bool HandleSoundFunc::loadSound(QNArgs& a) {
    audio().preloadEffect(soundFile(a, 1));
    return a.done();
}

bool HandleSoundFunc::playSound(QNArgs& a) {
    const std::string file = soundFile(a, 1);
    const bool loop = isOne(a, 2);
    return a.doneNumber(audio().playEffect(file, loop));
}

bool HandleSoundFunc::stopSound(QNArgs& a) {
    const uint32_t soundId = a.uns(1);
    audio().stopEffect(soundId);
    return a.doneNumber(soundId);
}

bool HandleSoundFunc::setSoundVolume(QNArgs& a) {
    audio().setEffectsVolume(volumeOf(a, 1));
    return a.done();
}

bool HandleSoundFunc::getSoundVolume(QNArgs& a) { return a.doneNumber(audio().getEffectsVolume()); }

bool HandleSoundFunc::pauseBackgroundMusic(QNArgs& a) {
    audio().pauseMusic();
    return a.done();
}

bool HandleSoundFunc::resumeBackgroundMusic(QNArgs& a) {
    audio().resumeMusic();
    return a.done();
}
