#include "stage/HandleSoundFunc.h"

#include <string>

#include "engine/audio/AudioEngine.h"
#include "runtime/QNOrder.h"
#include "runtime/QNOrderKit.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"

using qn::QNOrder;
using qn::QNScript;
using qn::QNVar;

namespace {

#include "stage/HandleSoundFuncTable.h"

engine::AudioEngine& audio() { return engine::AudioEngine::getInstance(); }

void numberResult(QNOrder* o) { qn::typeResult(o, QNVar::kNumber); }

// Every file the scripts name is an MP3 named without its extension, even
// one whose name already ends in it.
std::string soundFile(const QNVar* url) { return url->toString() + ".mp3"; }

// A volume as the float the audio engine keeps. Clamped first: a double
// beyond a float's range has no float to become.
float volumeOf(const QNVar* v) {
    double x = v->toNumber();
    if (!(x > 0)) return 0;  // NaN too
    return static_cast<float>(x < 1 ? x : 1);
}

// Only exactly 1 loops (or releases): 2 is not "true" here.
bool isOne(const QNVar* flag) { return flag->toUint() == 1; }

}  // namespace

qn::QNOrderTable HandleSoundFunc::orders() const { return qn::orderTable(kOrders); }

bool HandleSoundFunc::playMusic(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    numberResult(o);
    audio().playMusic(soundFile(o->getParam(1)), isOne(o->getParam(2)));
    return qn::succeed(s, o);
}

bool HandleSoundFunc::stopMusic(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    numberResult(o);
    audio().stopMusic(isOne(o->getParam(1)));
    return qn::succeed(s, o);
}

bool HandleSoundFunc::setMusicVolume(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    numberResult(o);
    audio().setMusicVolume(volumeOf(o->getParam(1)));
    return qn::succeed(s, o);
}

bool HandleSoundFunc::getMusicVolume(QNScript* s, QNOrder* o) {
    if (!checkParams(0, s, o)) return false;
    return qn::finishNumber(s, o, audio().getMusicVolume());
}

bool HandleSoundFunc::loadSound(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    numberResult(o);
    audio().preloadEffect(soundFile(o->getParam(1)));
    return qn::succeed(s, o);
}

bool HandleSoundFunc::playSound(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    numberResult(o);
    std::string file = soundFile(o->getParam(1));
    bool loop = isOne(o->getParam(2));
    return qn::finishNumber(s, o, audio().playEffect(file, loop));
}

bool HandleSoundFunc::stopSound(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    numberResult(o);
    uint32_t soundId = o->getParam(1)->toUint();
    audio().stopEffect(soundId);
    return qn::finishNumber(s, o, soundId);
}

bool HandleSoundFunc::setSoundVolume(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    numberResult(o);
    audio().setEffectsVolume(volumeOf(o->getParam(1)));
    return qn::succeed(s, o);
}

bool HandleSoundFunc::getSoundVolume(QNScript* s, QNOrder* o) {
    if (!checkParams(0, s, o)) return false;
    return qn::finishNumber(s, o, audio().getEffectsVolume());
}

bool HandleSoundFunc::pauseBackgroundMusic(QNScript* s, QNOrder* o) {
    if (!checkParams(0, s, o)) return false;
    audio().pauseMusic();
    return qn::succeed(s, o);
}

bool HandleSoundFunc::resumeBackgroundMusic(QNScript* s, QNOrder* o) {
    if (!checkParams(0, s, o)) return false;
    audio().resumeMusic();
    return qn::succeed(s, o);
}
