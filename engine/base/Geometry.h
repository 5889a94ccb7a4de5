// Geometry: vectors, size, rectangle, 4x4 matrix (column-major, as GL wants it), 2-D affine
// transforms and colours. Plain value types, no allocation.
#pragma once
#include <cmath>
#include <cstdint>

namespace engine {

// Holds coordinates, boxes, transforms and colours as small structs that are copied freely and
// whose default state is usable at once: zero for vectors, sizes and rectangles, identity for
// transforms, white for colours. Operators return new values, and the compound ones change the
// object in place. Points flow through Mat4 or AffineTransform, which choose their treatment by
// argument type. Equality on the float types is exact, so computed results seldom suit it.
// Vec2::getNormalized() returns zero for a zero vector instead of dividing by zero, and lerp()
// does not clamp t, so values outside 0..1 extrapolate.
struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
    Vec2 operator-() const { return {-x, -y}; }
    Vec2 operator*(float s) const { return {x * s, y * s}; }
    Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(const Vec2& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vec2& operator-=(const Vec2& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    Vec2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vec2& o) const { return !(*this == o); }
    float length() const { return std::sqrt(x * x + y * y); }
    float lengthSquared() const { return x * x + y * y; }
    float distance(const Vec2& o) const { return (*this - o).length(); }
    float dot(const Vec2& o) const { return x * o.x + y * o.y; }
    float cross(const Vec2& o) const { return x * o.y - y * o.x; }
    Vec2 getNormalized() const {
        float l = length();
        return l > 0 ? Vec2(x / l, y / l) : Vec2();
    }
    float getAngle() const { return std::atan2(y, x); }
    Vec2 rotateByAngle(const Vec2& pivot, float angle) const;
    Vec2 lerp(const Vec2& to, float t) const { return *this + (to - *this) * t; }
    static const Vec2 ZERO, ONE, ANCHOR_MIDDLE, ANCHOR_BOTTOM_LEFT, ANCHOR_TOP_RIGHT;
};
inline Vec2 operator*(float s, const Vec2& v) { return v * s; }

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3& operator+=(const Vec3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vec3& o) const { return !(*this == o); }
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    float dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    // Operand order sets the sign: x cross y gives z, y cross x gives -z. Mat4::createLookAt()
    // depends on this to build its axes.
    Vec3 cross(const Vec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    // A zero vector stays zero instead of turning into NaN.
    Vec3 getNormalized() const {
        float l = length();
        return l > 0 ? Vec3(x / l, y / l, z / l) : Vec3();
    }
    static const Vec3 ZERO, ONE;
};

// The w part decides whether Mat4::transformVector() applies a translation: 1 treats the value as
// a point, 0 as a direction.
struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vec4() = default;
    constexpr Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
};

// Being a type apart from Vec2, it selects the AffineTransform::apply() overload that leaves out
// the offset.
struct Size {
    float width = 0, height = 0;
    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    Size operator*(float s) const { return {width * s, height * s}; }
    Size operator/(float s) const { return {width / s, height / s}; }
    bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    bool operator!=(const Size& o) const { return !(*this == o); }
    static const Size ZERO;
};

// The origin is the corner with the smallest coordinates, and the size is expected not to be
// negative: with a negative width getMaxX() falls below getMinX() and containsPoint() is false for
// every point.
struct Rect {
    Vec2 origin;
    Size size;
    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(const Vec2& o, const Size& s) : origin(o), size(s) {}
    float getMinX() const { return origin.x; }
    float getMaxX() const { return origin.x + size.width; }
    float getMidX() const { return origin.x + size.width * 0.5f; }
    float getMinY() const { return origin.y; }
    float getMaxY() const { return origin.y + size.height; }
    float getMidY() const { return origin.y + size.height * 0.5f; }
    // All four edges belong to the rectangle, so neighbours share their border: (0, 0, 10, 10) and
    // (10, 0, 10, 10) both contain (10, 5).
    bool containsPoint(const Vec2& p) const {
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    // Negates the four ways of lying apart. Rectangles that merely touch count as meeting here,
    // although intersection() gives them a zero size.
    bool intersectsRect(const Rect& r) const {
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
                 r.getMaxY() < getMinY());
    }
    Rect unionWithRect(const Rect& r) const;
    Rect intersection(const Rect& r) const;  // zero-size rect when they do not meet
    bool equals(const Rect& r) const { return origin == r.origin && size == r.size; }
    bool operator==(const Rect& r) const { return equals(r); }
    static const Rect ZERO;
};

// 4x4 matrix, column-major: m[col*4 + row].
struct Mat4 {
    // Cells 0-3 are the image of the x axis, 4-7 of y, 8-11 of z, and 12-14 hold the translation.
    float m[16];
    // The create functions rely on this identity and set only the cells that differ from it.
    Mat4() { setIdentity(); }
    void setIdentity();
    Mat4 operator*(const Mat4& o) const;
    Mat4& operator*=(const Mat4& o) {
        *this = *this * o;
        return *this;
    }
    bool operator==(const Mat4& o) const;
    Vec3 transformPoint(const Vec3& p) const;  // w = 1
    // Places the point on the z = 0 plane and drops the resulting z, so a tilt about x or y shows
    // only as foreshortening.
    Vec2 transformPoint(const Vec2& p) const {
        Vec3 r = transformPoint(Vec3(p.x, p.y, 0));
        return {r.x, r.y};
    }
    Vec4 transformVector(const Vec4& v) const;
    Mat4 getInversed() const;
    bool isIdentity() const;
    void translate(float x, float y, float z);  // this = this * T
    void scale(float x, float y, float z);
    void rotateZ(float radians);
    static Mat4 createTranslation(float x, float y, float z);
    static Mat4 createScale(float x, float y, float z);
    static Mat4 createRotationX(float radians);
    static Mat4 createRotationY(float radians);
    static Mat4 createRotationZ(float radians);
    static Mat4 createOrthographicOffCenter(float left, float right, float bottom, float top, float zNear, float zFar);
    static Mat4 createPerspective(float fovYDegrees, float aspect, float zNear, float zFar);
    static Mat4 createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up);
    static const Mat4 IDENTITY;
};

// 2-D affine transform: [a c tx; b d ty].
struct AffineTransform {
    // The defaults form the identity, and the factories below change only what they need. (a, b)
    // is where the unit x vector goes, (c, d) where the unit y vector goes.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Vec2 apply(const Vec2& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // A size has no position, so tx and ty are left out. The result can be negative: a quarter
    // turn takes (2, 1) to (-1, 2). Use the Rect overload for bounds.
    Size apply(const Size& s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
    Rect apply(const Rect& r) const;
    AffineTransform concat(const AffineTransform& t2) const;  // this then t2
    AffineTransform invert() const;
    Mat4 toMat4() const;
    static AffineTransform fromMat4(const Mat4& m);
    static AffineTransform translation(float x, float y) {
        AffineTransform t;
        t.tx = x;
        t.ty = y;
        return t;
    }
    // Scales about the origin. For another pivot, chain translation(-p), scaling and
    // translation(p) with concat(): with pivot 10 and factor 2, x = 12 goes to 2, 4, then 14.
    static AffineTransform scaling(float sx, float sy) {
        AffineTransform t;
        t.a = sx;
        t.d = sy;
        return t;
    }
    static AffineTransform rotation(float radians);
    static const AffineTransform IDENTITY;
};

struct Color3B {
    uint8_t r = 255, g = 255, b = 255;
    constexpr Color3B() = default;
    constexpr Color3B(uint8_t r_, uint8_t g_, uint8_t b_) : r(r_), g(g_), b(b_) {}
    bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Color3B& o) const { return !(*this == o); }
    static const Color3B WHITE, BLACK, RED, GREEN, BLUE, YELLOW, GRAY;
};

struct Color4B {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr Color4B() = default;
    constexpr Color4B(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr Color4B(const Color3B& c, uint8_t a_) : r(c.r), g(c.g), b(c.b), a(a_) {}
    bool operator==(const Color4B& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Color4B& o) const { return !(*this == o); }
    static const Color4B WHITE, BLACK, TRANSPARENT_BLACK;
};

// Channels run from 0 to 1 when converted from bytes, but the constructors do not clamp given
// floats.
struct Color4F {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color4F() = default;
    constexpr Color4F(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    // The float divisor matters: integer division would turn every channel below 255 into 0. Here
    // 128 becomes about 0.502.
    explicit Color4F(const Color4B& c) : r(c.r / 255.f), g(c.g / 255.f), b(c.b / 255.f), a(c.a / 255.f) {}
    // The alpha is already a 0..1 float and is not divided by 255 like the colour channels.
    explicit Color4F(const Color3B& c, float a_ = 1) : r(c.r / 255.f), g(c.g / 255.f), b(c.b / 255.f), a(a_) {}
    bool operator==(const Color4F& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

inline float degreesToRadians(float d) { return d * 0.01745329252f; }
inline float radiansToDegrees(float r) { return r * 57.29577951f; }
// Expects lo <= hi. A NaN fails both comparisons and comes back unchanged.
inline float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace engine
