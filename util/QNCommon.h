#pragma once

#include <string>

namespace engine {
class Node;
struct Vec2;
}  // namespace engine

namespace qn {

// Small stateless helpers shared by several subsystems. Geometry follows the
// screen's orientation: x to the right, y upward, angles in degrees
// counterclockwise from the positive x axis. Degree-radian conversions and
// vectAngle use 3.1415 for pi: scripts and their data were tuned to it.
class QNCommon {
public:
    QNCommon() = delete;

    static constexpr double kPi = 3.1415;

    // Creates the directory and every missing parent; true also when it
    // already exists.
    static bool createDir(const char* path);

    // MD5 digest of the bytes as 32 lowercase hexadecimal digits.
    static std::string MD5(const char* data, unsigned len);

    // True when `text` is exactly the canonical decimal form of a number from
    // 0 to 2147483647 (no sign, spaces or leading zeros).
    static bool isUint(const char* text);
    // The same test; `index` always receives the converted value.
    static bool string2UintIndex(const char* text, unsigned& index);

    static double vectLength(double x0, double y0, double x1, double y1);
    // Direction from (x0, y0) to (x1, y1) in degrees.
    static double vectAngle(double x0, double y0, double x1, double y1);
    // Foot of the perpendicular from (px, py) on the line through (x0, y0) and
    // (x1, y1); out values untouched when the two points are equal.
    static void pointCrossLine(double& outX, double& outY, double x0, double y0, double x1,
                               double y1, double px, double py);
    static double angle2radian(double angle) { return angle * kPi / 180; }
    static double radian2angle(double radian) { return radian * 180 / kPi; }

    // True when the world point lies on getNodeRect of the node, edges
    // included. Game thread only.
    static bool isTouchNode(const engine::Vec2& point, const engine::Node* node);

    static void sleep(unsigned ms);

    // First IPv4 address of `domain` in dotted decimal; empty when it does not
    // resolve. Blocks until the system resolver answers.
    static std::string domain2IP(std::string domain);
};

// True when the rectangle is not a single point.
bool isRectValid(double x0, double y0, double x1, double y1);

// The world rectangle a scene node covers: its bounding box, corners taken
// through its parent to world space, (x0, y0) lower left. A node of size 0
// (an empty container) grows to enclose the valid rectangles of its
// children. A node without a parent is taken as placed in world space.
void getNodeRect(const engine::Node* node, double& x0, double& y0, double& x1, double& y1);

}  // namespace qn
