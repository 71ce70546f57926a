#include "engine/scene/Armature.h"

#include "engine/assets/ArmatureDataManager.h"

namespace engine {

std::shared_ptr<Armature> Armature::create(const std::string& name) { return std::shared_ptr<Armature>(new Armature(name)); }

void Armature::onEnter() {
    Node::onEnter();
    // Here rather than at creation: a removal with clean-up drops the
    // update, and the armature may be added again.
    scheduleUpdate();
}

Armature::Armature(const std::string& animationName) : data(ArmatureDataManager::getInstance().getArmatureData(animationName)) {
    setName(animationName);
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

void Armature::startList(std::vector<std::size_t> list, bool loop) {
    playlist = std::move(list);
    current = 0;
    elapsed = 0;
    looping = loop;
    complete = playlist.empty();
}

void Armature::playWithIndex(std::size_t index, bool loop) {
    std::vector<std::size_t> list;
    if (index < getMovementCount()) list.push_back(index);
    startList(std::move(list), loop);
}

void Armature::playWithNames(const std::vector<std::string>& names, bool loop) {
    std::vector<std::size_t> list;
    for (const auto& n : names)
        for (std::size_t i = 0; i < getMovementCount(); ++i)
            if (data->movements[i].name == n) {
                list.push_back(i);
                break;
            }
    startList(std::move(list), loop);
}

void Armature::stop() { startList({}, false); }

std::string Armature::getCurrentMovementName() const {
    if (complete || current >= playlist.size()) return {};
    return data->movements[playlist[current]].name;
}

void Armature::update(float dt) {
    if (complete || playlist.empty()) return;
    elapsed += dt;
    // Zero-length movements end at once; a looping list of them waits for
    // the next frame instead of spinning.
    for (std::size_t guard = 0; guard <= playlist.size(); ++guard) {
        float length = data->movements[playlist[current]].duration;
        if (elapsed < length) return;
        elapsed -= length;
        if (current + 1 < playlist.size()) {
            ++current;
        } else if (looping) {
            current = 0;
        } else {
            complete = true;
            elapsed = 0;
            return;
        }
    }
}

}  // namespace engine
