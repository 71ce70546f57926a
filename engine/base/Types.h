/*
 * Holds the plain value types for 2D geometry and colour. Their defaults are zero for points and
 * sizes, white for colours and identity for the transform. An AffineTransform carries points
 * through apply(); concat() and inverse() build new transforms from existing ones, and
 * applyToRect() sends the corners of a Rect through apply(). Equality compares the stored numbers
 * exactly, with no tolerance for float rounding.
 */
#pragma once

#include <algorithm>
#include <cstdint>

namespace engine {

// Points in design-resolution units; x grows to the right, y upward.
struct Vec2 {
    float x = 0;
    float y = 0;
    Vec2() = default;
    Vec2(float x, float y) : x(x), y(y) {}
    Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
    Vec2 operator*(float s) const { return {x * s, y * s}; }
    bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vec2& o) const { return !(*this == o); }
};

struct Size {
    float width = 0;
    float height = 0;
    Size() = default;
    Size(float w, float h) : width(w), height(h) {}
    bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    bool operator!=(const Size& o) const { return !(*this == o); }
};

// Origin at the lower-left corner.
struct Rect {
    Vec2 origin;
    Size size;
    Rect() = default;
    Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    float minX() const { return origin.x; }
    float minY() const { return origin.y; }
    float maxX() const { return origin.x + size.width; }
    float maxY() const { return origin.y + size.height; }
    // Edges included.
    bool containsPoint(const Vec2& p) const { return p.x >= minX() && p.x <= maxX() && p.y >= minY() && p.y <= maxY(); }
};

struct Color3B {
    uint8_t r = 255;
    uint8_t g = 255;
    uint8_t b = 255;
    Color3B() = default;
    Color3B(uint8_t r, uint8_t g, uint8_t b) : r(r), g(g), b(b) {}
    bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
};

// Channels from 0 to 1.
struct Color4F {
    float r = 1;
    float g = 1;
    float b = 1;
    float a = 1;
    Color4F() = default;
    Color4F(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) {}
    bool operator==(const Color4F& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct AffineTransform {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Vec2 apply(const Vec2& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The transform that applies `inner` first, then this one.
    AffineTransform concat(const AffineTransform& inner) const {
        // Here `inner` moves by (3, 0) and this one doubles and then moves by (10, 0): tx = 2·3 +
        // 10 = 16, so the point (1, 0) lands at x = 2·1 + 16 = 18.
        AffineTransform t;
        t.a = a * inner.a + c * inner.b;
        t.b = b * inner.a + d * inner.b;
        t.c = a * inner.c + c * inner.d;
        t.d = b * inner.c + d * inner.d;
        t.tx = a * inner.tx + c * inner.ty + tx;
        t.ty = b * inner.tx + d * inner.ty + ty;
        return t;
    }
    // Identity when the transform is singular (a node scaled to 0).
    AffineTransform inverse() const {
        float det = a * d - b * c;
        // Only an exact zero counts as singular; the empty braces give the default members, which
        // are the identity. Mapping back through that result does not restore the original point.
        if (det == 0) return {};
        AffineTransform t;
        t.a = d / det;
        t.b = -b / det;
        t.c = -c / det;
        t.d = a / det;
        // The translation is (-tx, -ty) passed through the inverted linear part. With a = d = 2
        // and tx = 10, det is 4 and the new tx is -20 / 4 = -5, so 16 maps back to 0.5·16 - 5 = 3.
        t.tx = (c * ty - d * tx) / det;
        t.ty = (b * tx - a * ty) / det;
        return t;
    }
    // The axis-aligned box around the transformed rectangle.
    Rect applyToRect(const Rect& r) const {
        Vec2 p[4] = {apply({r.minX(), r.minY()}), apply({r.maxX(), r.minY()}), apply({r.minX(), r.maxY()}),
                     apply({r.maxX(), r.maxY()})};
        // A rotation or negative scale can make a different corner the extreme one, so all four
        // are compared. A quarter turn (a = 0, b = 1, c = -1, d = 0) takes the rectangle 0, 0, 4,
        // 2 to -2, 0, 2, 4.
        float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
        for (const Vec2& q : p) {
            x0 = std::min(x0, q.x);
            x1 = std::max(x1, q.x);
            y0 = std::min(y0, q.y);
            y1 = std::max(y1, q.y);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
};

}  // namespace engine
