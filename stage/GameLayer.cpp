#include "stage/GameLayer.h"

#include <set>

#include "container/QNGlobal.h"
#include "engine/assets/ArmatureDataManager.h"
#include "engine/base/Log.h"
#include "engine/scene/Armature.h"
#include "engine/scene/Scene.h"
#include "engine/ui/EditBox.h"
#include "frame/QNGameFrame.h"
#include "runtime/QNBuf.h"
#include "runtime/QNFormat.h"
#include "stage/StageState.h"
#include "stage/handleNodeUrl.h"

namespace {

constexpr unsigned kTagLimit = 10000000;

unsigned smallestFree(const std::set<int>& taken) {
    for (unsigned t = 1; t < kTagLimit; ++t)
        if (!taken.count(static_cast<int>(t))) return t;
    return 0;
}

// On a widget a part's "#tag" segment looks among the attached nodes, so
// its tag must be free there as well as among the children, or the part's
// URL would name another node.
unsigned freePartTag(const engine::Node& parent) {
    auto* widget = dynamic_cast<const engine::Widget*>(&parent);
    if (!widget) return GameLayer::getFreeTag(parent);
    std::set<int> taken;
    for (const engine::NodePtr& child : parent.getChildren()) taken.insert(child->getTag());
    for (const engine::NodePtr& attached : widget->getNodes()) taken.insert(attached->getTag());
    return smallestFree(taken);
}

}  // namespace

std::shared_ptr<GameLayer> GameLayer::create() {
    std::shared_ptr<GameLayer> layer(new GameLayer());
    if (!layer->init()) return nullptr;
    return layer;
}

bool GameLayer::init() {
    setKeypadEnabled(true);
    scheduleUpdate();
    return true;
}

GameLayer::~GameLayer() = default;

std::shared_ptr<GameLayer> GameLayer::find() {
    std::shared_ptr<engine::Scene> stage = StageState::get().getStageScene();
    if (!stage) return nullptr;
    return engine::nodeAs<GameLayer>(stage->getChildByTag(kTag));
}

unsigned GameLayer::getFreeTag(const engine::Node& node) {
    std::set<int> taken;
    for (const engine::NodePtr& child : node.getChildren()) taken.insert(child->getTag());
    return smallestFree(taken);
}

void GameLayer::aniLoad(const std::string& configFile) {
    engine::ArmatureDataManager::getInstance().addArmatureFile(configFile);
    if (autoUnloadActive) autoUnloadFiles[configFile] = 0;
}

void GameLayer::aniLoad(const std::string& imageFile, const std::string& plistFile, const std::string& configFile) {
    engine::ArmatureDataManager::getInstance().addArmatureFile(imageFile, plistFile, configFile);
    if (autoUnloadActive) autoUnloadFiles[configFile] = 0;
}

void GameLayer::aniAutoUnloadBegin() { autoUnloadActive = true; }

void GameLayer::aniAutoUnloadEnd() {
    auto& store = engine::ArmatureDataManager::getInstance();
    for (const auto& file : autoUnloadFiles) store.removeArmatureFile(file.first);
    autoUnloadFiles.clear();
    autoUnloadActive = false;
}

std::string GameLayer::aniPartUrl(const std::string& parentUrl, unsigned tag) {
    std::string url = parentUrl;
    if (url.empty() || url.back() != '/') url += '/';
    return url + qn::formatArea(64, "#%ld", static_cast<long>(tag));
}

bool GameLayer::addAniPart(float x, float y, const std::string& parentUrl, const std::string& aniName, double dtMs,
                           bool loop, float sx, float sy, std::string& errorText) {
    engine::NodePtr parent = handleNodeUrl(shared_from_this(), parentUrl, 0, errorText);
    if (!parent) return false;
    const unsigned tag = freePartTag(*parent);
    auto part = engine::Armature::create(aniName);
    part->setTag(static_cast<int>(tag));
    part->setPosition(x, y);
    part->playWithIndex(0, loop);
    part->setScale(sx, sy);
    attachNode(*parent, part);
    addAniPartRemoval(aniPartUrl(parentUrl, tag), dtMs);
    return true;
}

void GameLayer::addParticleNode(const std::string& nodeUrl, double dtMs) {
    auto info = std::make_shared<QNParticleNodeInfo>();
    info->nodeUrl = nodeUrl;
    info->startTick = qn::QNGlobal::getSingleton().tick();
    info->dt = dtMs;
    particleNodeRemovals.push_back(std::move(info));
}

void GameLayer::addAniPartRemoval(const std::string& nodeUrl, double dtMs) {
    auto info = std::make_shared<QNAniPartInfo>();
    info->nodeUrl = nodeUrl;
    info->startTick = qn::QNGlobal::getSingleton().tick();
    info->dt = dtMs;
    aniPartRemovals.push_back(std::move(info));
}

engine::NodePtr GameLayer::lookUp(const std::string& nodeUrl) {
    std::string ignored;
    return handleNodeUrl(shared_from_this(), nodeUrl, 0, ignored);
}

void GameLayer::checkDelParticleNode() {
    const double now = qn::QNGlobal::getSingleton().tick();
    for (auto it = particleNodeRemovals.begin(); it != particleNodeRemovals.end();) {
        std::shared_ptr<QNParticleNodeInfo> info = *it;
        if (now - info->startTick < info->dt) {
            ++it;
            continue;
        }
        it = particleNodeRemovals.erase(it);
        engine::NodePtr node = lookUp(info->nodeUrl);
        if (node && node->getParent()) detachNode(*node);
    }
}

void GameLayer::checkDelAniParticle() {
    const double now = qn::QNGlobal::getSingleton().tick();
    for (auto it = aniPartRemovals.begin(); it != aniPartRemovals.end();) {
        std::shared_ptr<QNAniPartInfo> info = *it;
        const bool untilComplete = info->dt == QNAniPartInfo::kUntilComplete;
        if (!untilComplete && now - info->startTick < info->dt) {
            ++it;
            continue;
        }
        auto armature = engine::nodeAs<engine::Armature>(lookUp(info->nodeUrl));
        if (!armature || (untilComplete && !armature->isComplete())) {
            ++it;
            continue;
        }
        it = aniPartRemovals.erase(it);
        if (armature->getParent()) detachNode(*armature);
    }
}

void GameLayer::addTouchCtrlEvent(const std::string& nodeUrl, const engine::WidgetPtr& widget,
                                  const std::string& scriptUrl, const std::string& userMsg) {
    if (!widget) return;
    std::weak_ptr<GameLayer> self = std::static_pointer_cast<GameLayer>(shared_from_this());
    widget->addTouchEventListener([self](engine::Widget& sender, engine::TouchEventType type) {
        if (auto layer = self.lock()) layer->onTouchCtrl(sender, type);
    });
    for (auto it = touchCtrlEvents.begin(); it != touchCtrlEvents.end();)
        it = it->first.expired() ? touchCtrlEvents.erase(it) : std::next(it);
    touchCtrlEvents[widget] = TouchCtrlEventInfo{nodeUrl, scriptUrl, userMsg};
}

void GameLayer::onTouchCtrl(engine::Widget& widget, engine::TouchEventType type) {
    auto self = engine::nodeAs<engine::Widget>(widget.shared_from_this());
    auto it = touchCtrlEvents.find(self);
    if (it == touchCtrlEvents.end()) return;
    const TouchCtrlEventInfo& info = it->second;
    qn::container::QNBuf event;
    event.writeUint32(static_cast<uint32_t>(type));
    event.writeUint32(static_cast<uint32_t>(widget.getTag()));
    event.writePackString(info.nodeUrl);
    event.writePackString(widget.getName());
    event.writePackString(info.userMsg);
    event.setPos(0);
    if (qn::QNGameFrame* frame = StageState::get().getGameFrame()) frame->requestScript(info.scriptUrl, &event, false);
}

void GameLayer::update(float dt) {
    // A script may take this layer off the stage during the frame.
    auto keep = shared_from_this();
    if (qn::QNGameFrame* frame = StageState::get().getGameFrame()) frame->update(dt);
    checkDelParticleNode();
    checkDelAniParticle();
}

void GameLayer::onKeyBack() {
    StageState& stage = StageState::get();
    if (!stage.getBackKeyScript().empty() && stage.getGameFrame())
        stage.getGameFrame()->requestScript(stage.getBackKeyScript(), nullptr, false);
}

void GameLayer::onKeyMenu() {
    StageState& stage = StageState::get();
    if (!stage.getMenuKeyScript().empty() && stage.getGameFrame())
        stage.getGameFrame()->requestScript(stage.getMenuKeyScript(), nullptr, false);
}

void GameLayer::editBoxEditingDidBegin(engine::EditBox& box) {
    engine::Log::write(qn::formatArea(1024, "editBox %p DidBegin !", static_cast<void*>(&box)));
}

void GameLayer::editBoxEditingDidEnd(engine::EditBox& box) {
    engine::Log::write(qn::formatArea(1024, "editBox %p DidEnd !", static_cast<void*>(&box)));
}

void GameLayer::editBoxTextChanged(engine::EditBox& box, const std::string& text) {
    engine::Log::write(qn::formatArea(1024, "editBox %p TextChanged, text: %s ", static_cast<void*>(&box), text.c_str()));
}

void GameLayer::editBoxReturn(engine::EditBox& box) {
    engine::Log::write(qn::formatArea(1024, "editBox %p was returned !", static_cast<void*>(&box)));
}
