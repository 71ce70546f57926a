/*
 * Owns the program's single game frame and joins the script runtime to the engine: life-cycle
 * events become script runs, and errors and traces come back through the overrides to the engine
 * log. Access goes through a locked slot, whose first use sets up the stores before the frame.
 */
#include "app/MyGame.h"

#include <mutex>

#include "app/QNLibraries.h"
#include "container/QNGlobal.h"
#include "engine/assets/ArmatureDataManager.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/network/HttpClient.h"
#include "engine/scene/Scene.h"
#include "runtime/QNBufBlockFactory.h"
#include "runtime/QNScript.h"
#include "runtime/QNXmlMgr.h"

namespace {

// Statics go in the reverse order of their making: the stores MyGame uses
// until its end are made before it, so that at program exit it goes first.
bool makeStores() {
    qn::QNGlobal::getSingleton();
    qn::QNXmlMgr::getSingleton();
    qn::usePlatformFiles();
    qn::container::QNBufBlockFactory::getSingleton();
    engine::ArmatureDataManager::getInstance();
    engine::AudioEngine::getInstance();
    engine::HttpClient::destroyInstance();
    return true;
}

std::unique_ptr<MyGame>& instanceSlot() {
    static const bool storesFirst = makeStores();
    (void)storesFirst;
    static std::unique_ptr<MyGame> instance;
    return instance;
}

// Callers lock before they touch the slot, so this mutex is made first and outlives the slot at
// program exit.
std::mutex& instanceLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

MyGame& MyGame::getSingleton() {
    std::lock_guard<std::mutex> guard(instanceLock());
    auto& slot = instanceSlot();
    if (!slot) slot.reset(new MyGame);
    return *slot;
}

void MyGame::destroySingleton() {
    std::unique_ptr<MyGame> gone;
    {
        std::lock_guard<std::mutex> guard(instanceLock());
        // Just the pointer moves under the lock; the destructor runs when `gone` leaves the
        // function, with the mutex free again, so code it reaches can call getSingleton without
        // deadlocking.
        gone = std::move(instanceSlot());
    }
}

MyGame::MyGame() : StageState(this) {}

MyGame::~MyGame() {
    // The engine-side stores the program filled.
    engine::ArmatureDataManager::getInstance().clear();
    engine::AudioEngine::end();
    engine::HttpClient::destroyInstance();
    // Runs while the object is still a MyGame, so virtual calls made during it reach the overrides
    // here; from a base destructor they no longer would.
    shutdown();
}

bool MyGame::onInit() {
    callScript("script/gameFrame/onInit.qns", nullptr);
    return true;
}

void MyGame::onFore() { callScript("script/gameFrame/onFore.qns", nullptr); }

void MyGame::onBack() { callScript("script/gameFrame/onBack.qns", nullptr); }

void MyGame::onRunError(const std::string& text) {
    if (isHalted()) return;
    engine::Log::write(text);
    if (runErrorObserver) runErrorObserver(text, nullptr, 0);
}

void MyGame::onScriptError(const qn::QNScript& script, uint32_t order, const std::string& text) {
    if (isHalted()) return;
    engine::Log::write(text);
    if (runErrorObserver) runErrorObserver(text, &script, order);
}

// Unlike error reports, trace lines are written even once the frame is halted.
void MyGame::onTrace(const std::string& text) { engine::Log::write(text); }

void MyGame::onTrace2(const std::string& text) { engine::Log::write(text); }

void MyGame::onRegHandler(qn::QNScript* script) {
    qn::registerCoreLibraries(*script);
    qn::registerApplicationLibraries(*script);
}
