#pragma once

#include <string>

#include "engine/base/Types.h"
#include "engine/scene/ArmatureData.h"

namespace engine {

class Armature;

// A bone of an armature as it stands at the armature's current frame: its
// local pose, the display it shows and its transforms. Bone space has its
// origin at the bone; a display is drawn centred there.
class Bone {
public:
    Bone(const Armature& owner, const ArmatureData::Bone& data, int index);

    const std::string& getName() const { return data->name; }
    int getIndex() const { return index; }
    // -1 for a bone at the armature's root.
    int getParentIndex() const { return data->parent; }
    int getZOrder() const { return data->zOrder; }

    // The local pose at the current frame (the rest pose before any play).
    const ArmatureData::Pose& getPose() const { return pose; }
    uint8_t getOpacity() const { return pose.opacity; }
    // What the bone shows now; null when its display index names none.
    const ArmatureData::Display* getDisplay() const;
    // The sprite-sheet frame name or image file shown; "" when none.
    std::string getDisplayName() const;

    // Bone space to the parent bone's space (or the armature's, at the root).
    AffineTransform getBoneToParentTransform() const;
    // Bone space to the armature node's own space.
    const AffineTransform& getBoneToArmatureTransform() const { return toArmature; }
    // Bone space to world space, through the armature's place in the scene.
    AffineTransform getNodeToWorldTransform() const;

private:
    friend class Armature;

    const Armature* owner;
    const ArmatureData::Bone* data;
    int index;
    ArmatureData::Pose pose;
    AffineTransform toArmature;
};

}  // namespace engine
