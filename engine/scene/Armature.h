#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/ArmatureData.h"
#include "engine/scene/Node.h"

namespace engine {

// A skeletal animation node. It plays one movement, or a list of movements
// one after another, once or looping; it has completed when a play that does
// not loop has reached its end (or when there is nothing to play).
class Armature : public Node {
public:
    // An animation that is not loaded gives an armature without movements.
    static std::shared_ptr<Armature> create(const std::string& name);
    const char* kind() const override { return "Armature"; }

    bool hasData() const { return data != nullptr; }
    std::size_t getMovementCount() const { return data ? data->movements.size() : 0; }
    void playWithIndex(std::size_t index, bool loop);
    // Unknown names are skipped.
    void playWithNames(const std::vector<std::string>& names, bool loop);
    void stop();
    bool isComplete() const { return complete; }
    // Empty when nothing plays.
    std::string getCurrentMovementName() const;

    void onEnter() override;
    void update(float dt) override;

protected:
    explicit Armature(const std::string& name);

private:
    void startList(std::vector<std::size_t> list, bool loop);

    std::shared_ptr<const ArmatureData> data;
    std::vector<std::size_t> playlist;
    std::size_t current = 0;
    float elapsed = 0;
    bool looping = false;
    bool complete = true;
};

}  // namespace engine
