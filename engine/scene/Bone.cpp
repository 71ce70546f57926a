/*
 * Derives what a bone shows and where it stands from its current pose. The local transform uses
 * the pose alone, while the world transform puts the stored armature-space one under the owner's.
 */
#include "engine/scene/Bone.h"

#include <cmath>

#include "engine/scene/Armature.h"

namespace engine {

namespace {
constexpr float kPi = 3.14159265358979323846f;
}

Bone::Bone(const Armature& owner, const ArmatureData::Bone& data, int index)
    : owner(&owner), data(&data), index(index), pose(data.rest) {}

const ArmatureData::Display* Bone::getDisplay() const {
    // Both ends are checked: with two displays, 0 and 1 select one, while -1 and 2 give null.
    if (pose.display < 0 || static_cast<std::size_t>(pose.display) >= data->displays.size()) return nullptr;
    return &data->displays[static_cast<std::size_t>(pose.display)];
}

std::string Bone::getDisplayName() const {
    const ArmatureData::Display* d = getDisplay();
    return d ? d->name : std::string();
}

AffineTransform Bone::getBoneToParentTransform() const {
    // As a node's, clockwise in a y-up space, about the bone's origin.
    const float radians = pose.rotation * kPi / 180.0f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    AffineTransform t;
    t.a = pose.scaleX * c;
    // At 90 degrees and scale 1, b is -1 and c is 1, so the x axis turns to point down.
    t.b = -pose.scaleX * s;
    t.c = pose.scaleY * s;
    t.d = pose.scaleY * c;
    t.tx = pose.position.x;
    t.ty = pose.position.y;
    return t;
}

AffineTransform Bone::getNodeToWorldTransform() const { return owner->getNodeToWorldTransform().concat(toArmature); }

}  // namespace engine
