/*
 * Plays skeletal movements by turning elapsed time into a frame number and that frame into bone
 * transforms. Each play call replaces the playlist through startList, and update then adds frame
 * time and steps along that list. Both end in pose, which rebuilds the bones from the playlist,
 * the position in it and the elapsed seconds. A change to any of these three therefore shows only
 * after pose has run again.
 */
#include "engine/scene/Armature.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/ArmatureDataManager.h"

namespace engine {

namespace {

// Frame times are sums of float frame intervals: a frame reached within this
// many frames counts as reached.
constexpr double kFrameSlack = 1e-6;

float mix(float a, float b, float t) { return a + (b - a) * t; }

// Finds the first key after the frame and blends from the key before it. Frames outside the keyed
// range hold the nearest end key, and `keys` must not be empty. With keys at 10 and 20, frame 15
// gives t = 0.5, and frame 10 gives t = 0, exactly the first key's pose.
ArmatureData::Pose poseAt(const ArmatureData::Timeline& line, int frame) {
    const auto& keys = line.keys;
    auto after = std::upper_bound(keys.begin(), keys.end(), frame,
                                  [](int f, const ArmatureData::KeyFrame& k) { return f < k.frame; });
    if (after == keys.begin()) return keys.front().pose;
    if (after == keys.end()) return keys.back().pose;
    const ArmatureData::KeyFrame& a = *(after - 1);
    const ArmatureData::KeyFrame& b = *after;
    const float t = static_cast<float>(frame - a.frame) / static_cast<float>(b.frame - a.frame);
    // Starting from the earlier key's pose keeps its display until the later key is reached.
    ArmatureData::Pose p = a.pose;
    p.position = Vec2(mix(a.pose.position.x, b.pose.position.x, t), mix(a.pose.position.y, b.pose.position.y, t));
    // Plain interpolation of the numbers, with no shortest turn: from 350 to 10 the halfway angle
    // is 180.
    p.rotation = mix(a.pose.rotation, b.pose.rotation, t);
    p.scaleX = mix(a.pose.scaleX, b.pose.scaleX, t);
    p.scaleY = mix(a.pose.scaleY, b.pose.scaleY, t);
    p.opacity = static_cast<uint8_t>(std::lround(mix(a.pose.opacity, b.pose.opacity, t)));
    return p;
}

}  // namespace

std::shared_ptr<Armature> Armature::create(const std::string& name) { return std::shared_ptr<Armature>(new Armature(name)); }

Armature::Armature(const std::string& name)
    : animationName(name), data(ArmatureDataManager::getInstance().getArmatureData(name)) {
    setName(name);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    // Without data the movement count is 0, so every playlist stays empty and the code that reads
    // `data` is not reached.
    if (data) {
        bones.reserve(data->bones.size());
        for (std::size_t i = 0; i < data->bones.size(); ++i) bones.emplace_back(*this, data->bones[i], static_cast<int>(i));
    }
    pose();
}

void Armature::onEnter() {
    Node::onEnter();
    // Here rather than at creation: a removal with clean-up drops the
    // update, and the armature may be added again.
    scheduleUpdate();
}

// Posing at once shows the first frame without waiting for an update. An empty list counts as
// complete and puts the bones back in their rest pose.
void Armature::startList(std::vector<std::size_t> list, bool loop) {
    playlist = std::move(list);
    current = 0;
    elapsed = 0;
    looping = loop;
    complete = playlist.empty();
    pose();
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
                // The first movement of that name wins; a name listed twice is still played twice.
                break;
            }
    startList(std::move(list), loop);
}

void Armature::stop() { startList({}, false); }

// `current` stays on the last movement after completion, so -1 means the playlist is empty.
int Armature::getCurrentMovementIndex() const {
    return current < playlist.size() ? static_cast<int>(playlist[current]) : -1;
}

std::string Armature::getCurrentMovementName() const {
    const int index = getCurrentMovementIndex();
    return index < 0 ? std::string() : data->movements[static_cast<std::size_t>(index)].name;
}

const Bone* Armature::getBone(const std::string& name) const {
    for (const Bone& b : bones)
        if (b.getName() == name) return &b;
    return nullptr;
}

std::vector<const Bone*> Armature::getBonesInDrawOrder() const {
    std::vector<const Bone*> out;
    for (const Bone& b : bones) out.push_back(&b);
    std::stable_sort(out.begin(), out.end(), [](const Bone* a, const Bone* b) { return a->getZOrder() < b->getZOrder(); });
    return out;
}

// Time left over at a movement's end carries into the next: with 30 frames at 60 per second, 0.6 s
// elapsed starts the next movement at 0.1 s.
void Armature::update(float dt) {
    if (complete || playlist.empty()) return;
    elapsed += dt;
    // Zero-length movements end at once; a looping list of them waits for
    // the next frame instead of spinning.
    for (std::size_t guard = 0; guard <= playlist.size(); ++guard) {
        const ArmatureData::Movement& m = data->movements[playlist[current]];
        if (elapsed * m.frameRate + kFrameSlack < m.frameCount) break;
        if (current + 1 < playlist.size()) {
            elapsed -= m.duration();
            ++current;
        } else if (looping) {
            elapsed -= m.duration();
            current = 0;
        } else {
            complete = true;
            // Pinned to the end, so later poses keep giving the last frame.
            elapsed = m.duration();
            break;
        }
    }
    pose();
}

void Armature::pose() {
    // Bones without a timeline in this movement must not keep the pose a previous movement gave
    // them.
    for (Bone& b : bones) b.pose = b.data->rest;
    const int index = getCurrentMovementIndex();
    frame = -1;
    if (index >= 0) {
        const ArmatureData::Movement& m = data->movements[static_cast<std::size_t>(index)];
        const double reached = std::floor(std::max(0.0, elapsed) * m.frameRate + kFrameSlack);
        // At the end of a 30-frame movement `reached` is 30 and is held to 29; a movement of no
        // frames uses frame 0.
        frame = static_cast<int>(std::min<double>(std::max(0, m.frameCount - 1), reached));
        for (const ArmatureData::Timeline& line : m.timelines)
            bones[static_cast<std::size_t>(line.bone)].pose = poseAt(line, frame);
    }
    // Parents come before their children in `bones`, so the parent's transform is already this
    // frame's when a child reads it.
    for (Bone& b : bones)
        b.toArmature = b.getParentIndex() < 0 ? b.getBoneToParentTransform()
                                              : bones[static_cast<std::size_t>(b.getParentIndex())].toArmature.concat(
                                                    b.getBoneToParentTransform());
}

}  // namespace engine
