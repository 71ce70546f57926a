#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/ArmatureData.h"
#include "engine/scene/Bone.h"
#include "engine/scene/Node.h"

namespace engine {

// A skeletal animation node. It plays one movement, or a list of movements
// one after another, once or looping, from the director's frame time; its
// bones take each frame the pose of the frame reached (key frames
// interpolated linearly). It has completed when a play that does not loop
// has passed its end (or when there is nothing to play), and then keeps the
// last frame's pose.
class Armature : public Node {
public:
    // An animation that is not loaded gives an armature without bones or
    // movements.
    static std::shared_ptr<Armature> create(const std::string& name);
    const char* kind() const override { return "Armature"; }

    const std::string& getAnimationName() const { return animationName; }
    bool hasData() const { return data != nullptr; }
    std::size_t getMovementCount() const { return data ? data->movements.size() : 0; }
    void playWithIndex(std::size_t index, bool loop);
    // Unknown names are skipped.
    void playWithNames(const std::vector<std::string>& names, bool loop);
    void stop();
    bool isComplete() const { return complete; }
    bool isLooping() const { return looping; }
    // The movement whose frame the bones show; "" (and -1) when none has
    // played since the last start.
    std::string getCurrentMovementName() const;
    int getCurrentMovementIndex() const;
    // The frame of that movement the bones show, from 0; -1 when none.
    int getCurrentFrameIndex() const { return frame; }

    // In the animation's order (parents before their children).
    const std::vector<Bone>& getBones() const { return bones; }
    // Null when the animation has no such bone.
    const Bone* getBone(const std::string& name) const;
    // The order to draw them in: by z-order, equals in the animation's order.
    std::vector<const Bone*> getBonesInDrawOrder() const;

    void onEnter() override;
    void update(float dt) override;

protected:
    explicit Armature(const std::string& name);

private:
    void startList(std::vector<std::size_t> list, bool loop);
    // Poses the bones at the frame that `elapsed` reaches in the current movement.
    void pose();

    std::string animationName;
    std::shared_ptr<const ArmatureData> data;
    std::vector<Bone> bones;
    std::vector<std::size_t> playlist;
    std::size_t current = 0;
    // Seconds into the current movement.
    double elapsed = 0;
    int frame = -1;
    bool looping = false;
    bool complete = true;
};

}  // namespace engine
