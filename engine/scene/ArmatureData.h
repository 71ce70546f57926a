#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Types.h"

namespace engine {

// A skeletal animation (docs/formats.md, animation files): bones in a parent
// tree, each showing one of its displays, and movements that key the bones'
// local transforms frame by frame.
struct ArmatureData {
    // What a bone shows: a frame of a loaded sprite sheet, by frame name, or
    // an image file (a resource path).
    struct Display {
        enum class Kind { kFrame, kImage };
        Kind kind = Kind::kImage;
        std::string name;
    };

    // A bone's local pose: where its origin sits in the parent bone (or the
    // armature), its rotation (degrees, clockwise) and scale about that
    // origin, its opacity and the display it shows (-1: none).
    struct Pose {
        Vec2 position;
        float rotation = 0;
        float scaleX = 1;
        float scaleY = 1;
        uint8_t opacity = 255;
        int display = 0;
    };

    struct Bone {
        std::string name;
        // An earlier bone, or -1 for a bone at the armature's root.
        int parent = -1;
        int zOrder = 0;
        Pose rest;
        std::vector<Display> displays;
    };

    // A bone's pose at a frame; between two key frames the pose is linear
    // (the display switches at the later key).
    struct KeyFrame {
        int frame = 0;
        Pose pose;
    };

    struct Timeline {
        int bone = 0;
        // Ascending by frame, no frame twice.
        std::vector<KeyFrame> keys;
    };

    struct Movement {
        std::string name;
        // Frames 0 .. frameCount-1, each shown 1/frameRate s: the movement
        // lasts frameCount / frameRate seconds.
        int frameCount = 0;
        float frameRate = 60;
        std::vector<Timeline> timelines;

        double duration() const { return frameCount / static_cast<double>(frameRate); }
    };

    std::string name;
    std::vector<Bone> bones;
    std::vector<Movement> movements;
};

}  // namespace engine
