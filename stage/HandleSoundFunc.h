#pragma once

#include "runtime/QNHandler.h"

namespace qn {
struct QNOrder;
class QNScript;
}  // namespace qn

// Background music and sound effects through the engine's audio engine,
// which holds all their state. Scripts name sounds without the extension.
class HandleSoundFunc : public qn::QNHandler {
public:
    qn::QNOrderTable orders() const override;

    bool playMusic(qn::QNScript* s, qn::QNOrder* o);
    bool stopMusic(qn::QNScript* s, qn::QNOrder* o);
    bool setMusicVolume(qn::QNScript* s, qn::QNOrder* o);
    bool getMusicVolume(qn::QNScript* s, qn::QNOrder* o);
    bool loadSound(qn::QNScript* s, qn::QNOrder* o);
    bool playSound(qn::QNScript* s, qn::QNOrder* o);
    bool stopSound(qn::QNScript* s, qn::QNOrder* o);
    bool setSoundVolume(qn::QNScript* s, qn::QNOrder* o);
    bool getSoundVolume(qn::QNScript* s, qn::QNOrder* o);
    bool pauseBackgroundMusic(qn::QNScript* s, qn::QNOrder* o);
    bool resumeBackgroundMusic(qn::QNScript* s, qn::QNOrder* o);
};
