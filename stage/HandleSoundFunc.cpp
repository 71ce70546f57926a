/*
 * Connects the scripts' sound orders to the shared audio engine. The runtime gets the table of
 * names, methods and help texts through orders(), and a call to an order lands in the method of
 * the same name. That method checks the parameter count before it touches the engine, converts the
 * script values with the small helpers below, makes one engine call and ends the order through
 * succeed or finishNumber. Nothing is kept between orders, so a sound id lives only in the script
 * that received it.
 */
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

// The volume texts break their escaped string just before 0.0 because a hex escape takes in every
// hex digit that follows: joined, \xa8 and 0 would be read as \xa80, which does not fit a char.
// Keep the break when editing them.
const qn::QNOrderEntry kOrders[] = {
    {"playMusic", qn::orderMethod(&HandleSoundFunc::playMusic), {"playMusic(musicUrl,0);//\xb2\xa5\xb7\xc5\xb1\xb3\xbe\xb0\xd2\xf4\xc0\xd6\xce\xc4\xbc\xfe(\xc2\xb7\xbe\xb6\xa3\xac\xca\xc7\xb7\xf1\xd1\xad\xbb\xb7)", "playMusic(musicUrl,0);//播放背景音乐文件(路径，是否循环)"}},
    {"stopMusic", qn::orderMethod(&HandleSoundFunc::stopMusic), {"stopMusic(isRelease);//\xcd\xa3\xd6\xb9\xb1\xb3\xbe\xb0\xd2\xf4\xc0\xd6\xce\xc4\xbc\xfe(\xca\xc7\xb7\xf1\xca\xcd\xb7\xc5\xd7\xca\xd4\xb4)", "stopMusic(isRelease);//停止背景音乐文件(是否释放资源)"}},
    {"setMusicVolume", qn::orderMethod(&HandleSoundFunc::setMusicVolume), {"setMusicVolume(volume);//\xc9\xe8\xd6\xc3\xb1\xb3\xbe\xb0\xd2\xf4\xc0\xd6\xd2\xf4\xc1\xbf\xa3\xa8" "0.0~1.0\xa3\xa9", "setMusicVolume(volume);//设置背景音乐音量（0.0~1.0）"}},
    {"getMusicVolume", qn::orderMethod(&HandleSoundFunc::getMusicVolume), {"volume=getMusicVolume();//\xbb\xf1\xc8\xa1\xb1\xb3\xbe\xb0\xd2\xf4\xc0\xd6\xd2\xf4\xc1\xbf\xa3\xa8" "0.0~1.0\xa3\xa9", "volume=getMusicVolume();//获取背景音乐音量（0.0~1.0）"}},
    {"loadSound", qn::orderMethod(&HandleSoundFunc::loadSound), {"loadSound(soundUrl);//\xd4\xa4\xbc\xd3\xd4\xd8\xd2\xf4\xd0\xa7\xce\xc4\xbc\xfe", "loadSound(soundUrl);//预加载音效文件"}},
    {"playSound", qn::orderMethod(&HandleSoundFunc::playSound), {"soundId=playSound(soundUrl,0);//\xb2\xa5\xb7\xc5\xd2\xf4\xd0\xa7\xce\xc4\xbc\xfe(\xc2\xb7\xbe\xb6\xa3\xac\xca\xc7\xb7\xf1\xd1\xad\xbb\xb7)", "soundId=playSound(soundUrl,0);//播放音效文件(路径，是否循环)"}},
    {"stopSound", qn::orderMethod(&HandleSoundFunc::stopSound), {"stopSound(soundId);//\xcd\xa3\xd6\xb9\xd2\xf4\xd0\xa7\xce\xc4\xbc\xfe", "stopSound(soundId);//停止音效文件"}},
    {"setSoundVolume", qn::orderMethod(&HandleSoundFunc::setSoundVolume), {"setSoundVolume(volume);//\xc9\xe8\xd6\xc3\xd2\xf4\xd0\xa7\xd2\xf4\xc1\xbf\xa3\xa8" "0.0~1.0\xa3\xa9", "setSoundVolume(volume);//设置音效音量（0.0~1.0）"}},
    {"getSoundVolume", qn::orderMethod(&HandleSoundFunc::getSoundVolume), {"volume=getSoundVolume();//\xbb\xf1\xc8\xa1\xd2\xf4\xd0\xa7\xd2\xf4\xc1\xbf\xa3\xa8" "0.0~1.0\xa3\xa9", "volume=getSoundVolume();//获取音效音量（0.0~1.0）"}},
    {"pauseBackgroundMusic", qn::orderMethod(&HandleSoundFunc::pauseBackgroundMusic), {"pauseBackgroundMusic();//\xd4\xdd\xcd\xa3\xb1\xb3\xbe\xb0\xd2\xf4\xc0\xd6", "pauseBackgroundMusic();//暂停背景音乐"}},
    {"resumeBackgroundMusic", qn::orderMethod(&HandleSoundFunc::resumeBackgroundMusic), {"resumeBackgroundMusic();//\xbb\xd6\xb8\xb4\xb1\xb3\xbe\xb0\xd2\xf4\xc0\xd6", "resumeBackgroundMusic();//恢复背景音乐"}},
};

engine::AudioEngine& audio() { return engine::AudioEngine::getInstance(); }

void numberResult(QNOrder* o) { qn::typeResult(o, QNVar::kNumber); }

// Every file the scripts name is an MP3 named without its extension, even
// one whose name already ends in it.
std::string soundFile(const QNVar* url) { return url->toString() + ".mp3"; }

// A volume as the float the audio engine keeps. Clamped first: a double
// beyond a float's range has no float to become.
float volumeOf(const QNVar* v) {
    double x = v->toNumber();
    // Written as a negation because every comparison with NaN is false. With x <= 0 a NaN would
    // get past this line, fail x < 1 as well and come out as 1, full volume; here it gives 0, as
    // -0.5 does.
    if (!(x > 0)) return 0;  // NaN too
    // 0.25 passes through, while 3 and infinity become 1.
    return static_cast<float>(x < 1 ? x : 1);
}

// Only exactly 1 loops (or releases): 2 is not "true" here.
bool isOne(const QNVar* flag) { return flag->toUint() == 1; }

}  // namespace

// The entries point at static data, which outlives every handler object.
qn::QNOrderTable HandleSoundFunc::orders() const { return qn::orderTable(kOrders); }

bool HandleSoundFunc::playMusic(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    numberResult(o);
    // Parameters count from 1: playMusic("town", 1) asks for town.mp3 looped, and a second value
    // of 0 or 2 plays it without looping.
    audio().playMusic(soundFile(o->getParam(1)), isOne(o->getParam(2)));
    return qn::succeed(s, o);
}

bool HandleSoundFunc::stopMusic(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    numberResult(o);
    // The flag here means release, and again only 1 sets it.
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
    // The volume comes back from a float, so a script that set 0.1 may read a value slightly off
    // it; compare with a tolerance.
    return qn::finishNumber(s, o, audio().getMusicVolume());
}

bool HandleSoundFunc::loadSound(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    numberResult(o);
    // Builds the name just as playSound does, so a sound must be preloaded and played under the
    // same script name.
    audio().preloadEffect(soundFile(o->getParam(1)));
    return qn::succeed(s, o);
}

bool HandleSoundFunc::playSound(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    numberResult(o);
    std::string file = soundFile(o->getParam(1));
    bool loop = isOne(o->getParam(2));
    // The result is the engine's id for this playback, which the script must keep to be able to
    // stop it.
    return qn::finishNumber(s, o, audio().playEffect(file, loop));
}

bool HandleSoundFunc::stopSound(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    numberResult(o);
    uint32_t soundId = o->getParam(1)->toUint();
    audio().stopEffect(soundId);
    // Hands back the id it was given, after conversion to unsigned, where stopMusic ends with
    // succeed.
    return qn::finishNumber(s, o, soundId);
}

bool HandleSoundFunc::setSoundVolume(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    numberResult(o);
    // No id is passed: the volume belongs to the effects as a group, separate from the music's.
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
    // Takes no file name, so what resumes depends on the engine's own state.
    audio().resumeMusic();
    return qn::succeed(s, o);
}
