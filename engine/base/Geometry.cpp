// Geometry: vectors, size, rectangle, 4x4 matrix (column-major, as GL wants it), 2-D affine transforms and colours;
// the interface and its contracts: Geometry.h.
#include "base/Geometry.h"

#include <algorithm>
#include <cstring>

namespace engine {

// Builds, combines, applies and inverts 4x4 matrices and 2-D affine transforms, and does the
// rectangle and rotation work too long for inline code. The matrix builders rely on the default
// constructor having written an identity and then overwrite only the cells that differ. Matrices
// act on column vectors, so in a product the right-hand factor acts first, while concat() reads
// the other way and applies its own transform first. toMat4() and fromMat4() connect the two
// forms. Angles are in radians, except the field of view of createPerspective().
const Vec2 Vec2::ZERO(0, 0), Vec2::ONE(1, 1), Vec2::ANCHOR_MIDDLE(0.5f, 0.5f), Vec2::ANCHOR_BOTTOM_LEFT(0, 0),
    Vec2::ANCHOR_TOP_RIGHT(1, 1);
const Vec3 Vec3::ZERO(0, 0, 0), Vec3::ONE(1, 1, 1);
const Size Size::ZERO(0, 0);
const Rect Rect::ZERO(0, 0, 0, 0);
// Mat4's constructor is not constexpr, so this constant may be filled only during dynamic
// initialisation; static initialisers in other source files must not count on it being ready.
const Mat4 Mat4::IDENTITY;
const AffineTransform AffineTransform::IDENTITY;
const Color3B Color3B::WHITE(255, 255, 255), Color3B::BLACK(0, 0, 0), Color3B::RED(255, 0, 0),
    Color3B::GREEN(0, 255, 0), Color3B::BLUE(0, 0, 255), Color3B::YELLOW(255, 255, 0), Color3B::GRAY(166, 166, 166);
const Color4B Color4B::WHITE(255, 255, 255, 255), Color4B::BLACK(0, 0, 0, 255), Color4B::TRANSPARENT_BLACK(0, 0, 0, 0);

// Moves the pivot to the origin, rotates, and moves back. (2, 1) about (1, 1) by a quarter turn: d
// = (1, 0) becomes (0, 1), giving (1, 2).
Vec2 Vec2::rotateByAngle(const Vec2& pivot, float angle) const {
    float c = std::cos(angle), s = std::sin(angle);
    Vec2 d = *this - pivot;
    return pivot + Vec2(d.x * c - d.y * s, d.x * s + d.y * c);
}

// Works on edges, then turns the far edges back into a size. An empty rectangle still counts as a
// point: ZERO joined with (10, 10, 5, 5) gives (0, 0, 15, 15).
Rect Rect::unionWithRect(const Rect& r) const {
    float x0 = std::min(getMinX(), r.getMinX()), y0 = std::min(getMinY(), r.getMinY());
    float x1 = std::max(getMaxX(), r.getMaxX()), y1 = std::max(getMaxY(), r.getMaxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::intersection(const Rect& r) const {
    float x0 = std::max(getMinX(), r.getMinX()), y0 = std::max(getMinY(), r.getMinY());
    float x1 = std::min(getMaxX(), r.getMaxX()), y1 = std::min(getMaxY(), r.getMaxY());
    // The origin here is the larger of the two minimums, not necessarily zero, so test the size
    // rather than comparing with Rect::ZERO.
    if (x1 <= x0 || y1 <= y0) return Rect(x0, y0, 0, 0);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

void Mat4::setIdentity() {
    std::memset(m, 0, sizeof m);
    m[0] = m[5] = m[10] = m[15] = 1;
}

Mat4 Mat4::operator*(const Mat4& o) const {
    // The product is gathered in a separate matrix, so either operand may also be the target of
    // the assignment, as in translate().
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            // k walks along a row of the left matrix and down a column of the right one.
            for (int k = 0; k < 4; ++k) s += m[k * 4 + row] * o.m[c * 4 + k];
            r.m[c * 4 + row] = s;
        }
    return r;
}

// Compares bits, without tolerance: 0 and -0 differ, and a NaN equals an identical NaN.
bool Mat4::operator==(const Mat4& o) const { return std::memcmp(m, o.m, sizeof m) == 0; }

bool Mat4::isIdentity() const { return *this == IDENTITY; }

// Takes the bottom row as 0, 0, 0, 1 and does no perspective divide; for a projection use
// transformVector() and divide by w.
Vec3 Mat4::transformPoint(const Vec3& p) const {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

Vec4 Mat4::transformVector(const Vec4& v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w, m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

// Divides the adjugate by the determinant, which holds for any invertible matrix, projections
// included. The cofactors are stored already transposed, so they need only scaling at the end.
Mat4 Mat4::getInversed() const {
    const float* a = m;
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] -
              a[8] * a[2] * a[5];
    // Expands along the first column, reusing four cofactors. For a scale of (2, 4, 1), inv[0] is
    // 4 and det is 8, so the first cell becomes 0.5.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Mat4 r;
    // Only an exact zero is caught, and the caller cannot tell this result from a true identity.
    if (det == 0) return r;  // singular: identity, as there is no better answer
    float invDet = 1.0f / det;
    for (int i = 0; i < 16; ++i) r.m[i] = inv[i] * invDet;
    return r;
}

// The new step acts on points before what the matrix already holds: translate by 10, then scale by
// 2, takes x = 1 to 12.
void Mat4::translate(float x, float y, float z) { *this = *this * createTranslation(x, y, z); }
void Mat4::scale(float x, float y, float z) { *this = *this * createScale(x, y, z); }
void Mat4::rotateZ(float radians) { *this = *this * createRotationZ(radians); }

Mat4 Mat4::createTranslation(float x, float y, float z) {
    Mat4 r;
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}
Mat4 Mat4::createScale(float x, float y, float z) {
    Mat4 r;
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
}

Mat4 Mat4::createRotationX(float a) {
    Mat4 r;
    float c = std::cos(a), s = std::sin(a);
    r.m[5] = c;
    r.m[6] = s;
    r.m[9] = -s;
    r.m[10] = c;
    return r;
}
// The signs sit opposite to the X and Z versions because a positive turn about y carries z towards
// x.
Mat4 Mat4::createRotationY(float a) {
    Mat4 r;
    float c = std::cos(a), s = std::sin(a);
    r.m[0] = c;
    r.m[2] = -s;
    r.m[8] = s;
    r.m[10] = c;
    return r;
}
Mat4 Mat4::createRotationZ(float a) {
    Mat4 r;
    float c = std::cos(a), s = std::sin(a);
    r.m[0] = c;
    r.m[1] = s;
    r.m[4] = -s;
    r.m[5] = c;
    return r;
}

// Maps the box to -1..1 on each axis, looking down -z: z = -n gives -1 and z = -f gives 1. With l
// = 0 and r = 800, x = 800 gives 800 * 0.0025 - 1 = 1. Opposite bounds must differ, or a division
// by zero follows.
Mat4 Mat4::createOrthographicOffCenter(float l, float r, float b, float t, float n, float f) {
    Mat4 o;
    o.m[0] = 2 / (r - l);
    o.m[5] = 2 / (t - b);
    o.m[10] = 2 / (n - f);
    o.m[12] = (l + r) / (l - r);
    o.m[13] = (t + b) / (b - t);
    o.m[14] = (n + f) / (n - f);
    return o;
}

Mat4 Mat4::createPerspective(float fovY, float aspect, float n, float f) {
    Mat4 p;
    float fy = 1.0f / std::tan(degreesToRadians(fovY) * 0.5f);
    // The identity's 1 in m[15] must go, or w would be 1 - z instead of -z.
    std::memset(p.m, 0, sizeof p.m);
    p.m[0] = fy / aspect;
    p.m[5] = fy;
    p.m[10] = (f + n) / (n - f);
    p.m[11] = -1;
    // With n = 1 and f = 3, m[10] is -2 and m[14] is -3: z = -1 gives -1 / 1 = -1, and z = -3
    // gives 3 / 3 = 1.
    p.m[14] = 2 * f * n / (n - f);
    return p;
}

Mat4 Mat4::createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up) {
    // Points from the target back to the eye, so the view looks down -z. If eye equals target, or
    // up is parallel to this axis, normalising yields zero vectors and the matrix is singular.
    Vec3 zaxis = (eye - target).getNormalized();
    Vec3 xaxis = up.cross(zaxis).getNormalized();
    Vec3 yaxis = zaxis.cross(xaxis).getNormalized();
    Mat4 r;
    // The axes are stored as rows, which is the transpose and so the inverse of the camera's
    // rotation; the last column then brings the eye to the origin.
    r.m[0] = xaxis.x;
    r.m[1] = yaxis.x;
    r.m[2] = zaxis.x;
    r.m[4] = xaxis.y;
    r.m[5] = yaxis.y;
    r.m[6] = zaxis.y;
    r.m[8] = xaxis.z;
    r.m[9] = yaxis.z;
    r.m[10] = zaxis.z;
    r.m[12] = -xaxis.dot(eye);
    r.m[13] = -yaxis.dot(eye);
    r.m[14] = -zaxis.dot(eye);
    return r;
}

// Returns the upright box around all four moved corners, since a rotation or mirror can make any
// corner the extreme one. Scaling (0, 0, 2, 1) by (-1, 1) gives (-2, 0, 2, 1), with a positive
// width.
Rect AffineTransform::apply(const Rect& r) const {
    Vec2 p[4] = {apply(Vec2(r.getMinX(), r.getMinY())), apply(Vec2(r.getMaxX(), r.getMinY())),
                 apply(Vec2(r.getMinX(), r.getMaxY())), apply(Vec2(r.getMaxX(), r.getMaxY()))};
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

AffineTransform AffineTransform::concat(const AffineTransform& t2) const {
    AffineTransform r;
    r.a = a * t2.a + b * t2.c;
    r.b = a * t2.b + b * t2.d;
    r.c = c * t2.a + d * t2.c;
    r.d = c * t2.b + d * t2.d;
    // This transform's offset also passes through t2: a translation by 10 followed by a scaling by
    // 2 gives tx = 20.
    r.tx = tx * t2.a + ty * t2.c + t2.tx;
    r.ty = tx * t2.b + ty * t2.d + t2.ty;
    return r;
}

AffineTransform AffineTransform::invert() const {
    float det = a * d - b * c;
    AffineTransform r;
    // A singular transform yields the identity, as in Mat4::getInversed().
    if (det == 0) return r;
    float k = 1.0f / det;
    r.a = k * d;
    r.b = -k * b;
    r.c = -k * c;
    r.d = k * a;
    // The offset is the negated old one sent through the inverted 2x2 part: with a = d = 2 and tx
    // = 10, k is 0.25 and the new tx is -5.
    r.tx = k * (c * ty - d * tx);
    r.ty = k * (b * tx - a * ty);
    return r;
}

Mat4 AffineTransform::toMat4() const {
    Mat4 r;
    r.m[0] = a;
    r.m[1] = b;
    r.m[4] = c;
    r.m[5] = d;
    r.m[12] = tx;
    r.m[13] = ty;
    return r;
}

// Drops the z cells and the bottom row, so only a matrix of the shape toMat4() makes survives the
// round trip.
AffineTransform AffineTransform::fromMat4(const Mat4& m) {
    AffineTransform t;
    t.a = m.m[0];
    t.b = m.m[1];
    t.c = m.m[4];
    t.d = m.m[5];
    t.tx = m.m[12];
    t.ty = m.m[13];
    return t;
}

AffineTransform AffineTransform::rotation(float radians) {
    AffineTransform t;
    float c = std::cos(radians), s = std::sin(radians);
    t.a = c;
    t.b = s;
    t.c = -s;
    t.d = c;
    return t;
}

}  // namespace engine
