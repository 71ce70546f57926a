// HandleNodeFunc, part 4 of 5: the animations (ani*): loading and unloading
// their files, making armatures, playing their movements and the passing
// animation parts. Their position, scale, rotation and touch events are
// written once with the node orders' in HandleNodeFunc.cpp, with the class
// and its table.
#include "stage/HandleNodeFunc.h"

#include <string>
#include <vector>

#include "engine/assets/ArmatureDataManager.h"
#include "engine/scene/Armature.h"
#include "stage/GameLayer.h"
#include "stage/NodeArgs.h"
#include "stage/StageTexts.h"

using engine::NodePtr;
using qn::QNArgs;

bool HandleNodeFunc::aniLoad(QNArgs& a) {
    const std::string& configFile = a.text(1);
    // With an image and a sprite list (inputs 2 and 3) as well.
    const bool threeFiles = a.has(2) && a.has(3);
    // A missing or malformed file is the engine's log line, not a failure.
    // Without a stage there is no record to keep, but the data still loads.
    auto layer = GameLayer::find();
    auto& store = engine::ArmatureDataManager::getInstance();
    if (threeFiles && layer)
        layer->aniLoad(a.text(2), a.text(3), configFile);
    else if (threeFiles)
        store.addArmatureFile(a.text(2), a.text(3), configFile);
    else if (layer)
        layer->aniLoad(configFile);
    else
        store.addArmatureFile(configFile);
    return a.done();
}

bool HandleNodeFunc::aniUnload(QNArgs& a) {
    engine::ArmatureDataManager::getInstance().removeArmatureFile(a.text(1));
    return a.done();
}

bool HandleNodeFunc::aniAutoUnloadBegin(QNArgs& a) {
    if (auto layer = GameLayer::find()) layer->aniAutoUnloadBegin();
    return a.done();
}

bool HandleNodeFunc::aniAutoUnloadEnd(QNArgs& a) {
    if (auto layer = GameLayer::find()) layer->aniAutoUnloadEnd();
    return a.done();
}

bool HandleNodeFunc::aniCreate(QNArgs& a) {
    const int tag = static_cast<int>(a.uns(1));
    const std::string& aniName = a.text(3);
    const bool loop = a.flag(4, true);
    NodePtr parent = nodeArg(a, 2);
    // An animation that is not loaded still gives an armature, one that has
    // nothing to play and counts as completed.
    auto armature = engine::Armature::create(aniName);
    armature->setTag(tag);
    armature->playWithIndex(0, loop);
    attachNode(*parent, armature);
    return a.done();
}

bool HandleNodeFunc::aniSetAction(QNArgs& a) {
    const std::string& actionName = a.text(2);
    const bool loop = a.flag(3, true);
    auto armature = armatureArg(a, 1);
    if (actionName.empty()) {
        armature->playWithIndex(0, loop);
    } else {
        std::vector<std::string> names;
        for (std::size_t start = 0;;) {
            const std::size_t comma = actionName.find(',', start);
            names.push_back(actionName.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        armature->playWithNames(names, loop);
    }
    return a.done();
}

bool HandleNodeFunc::aniIsPlayComplete(QNArgs& a) { return a.doneFlag(armatureArg(a, 1)->isComplete()); }

bool HandleNodeFunc::aniCreatePart(QNArgs& a) {
    const float x = a.real(1);
    const float y = a.real(2);
    const std::string& nodeUrl = a.text(3);
    const std::string& aniName = a.text(4);
    const double dt = a.num(5);
    const bool loop = a.flag(6);
    const float sx = a.has(7) ? a.real(7) : 1.0f;
    const float sy = a.has(8) ? a.real(8) : 1.0f;
    auto layer = GameLayer::find();
    if (!layer) a.fail(qn::texts::kNoStage);
    std::string error;
    if (!layer->addAniPart(x, y, nodeUrl, aniName, dt, loop, sx, sy, error)) a.fail(error);
    return a.done();
}
