// Math3D: quaternions, rigid transforms (translation, rotation, scale) and the helpers the 3-D
// nodes share (matrix from TRS, normal matrix, axis-aligned boxes).
#pragma once
#include <cmath>

#include "base/Geometry.h"

namespace engine {

// Rotations here are meant to be unit quaternions: toMat4 assumes length 1, and q and -q stand for
// the same rotation, which is why both blends check the sign of the dot product.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // The quaternion stores half the angle: 90 degrees about z gives sin 45 = cos 45 = 0.707, so
    // (0, 0, 0.707, 0.707).
    static Quat fromAxisAngle(const Vec3& axis, float radians) {
        Vec3 a = axis.getNormalized();
        float s = std::sin(radians * 0.5f);
        return {a.x * s, a.y * s, a.z * s, std::cos(radians * 0.5f)};
    }
    // Hamilton product, so order matters: a * b turns by b first, then by a.
    Quat operator*(const Quat& b) const {
        return {w * b.x + x * b.w + y * b.z - z * b.y, w * b.y - x * b.z + y * b.w + z * b.x,
                w * b.z + x * b.y - y * b.x + z * b.w, w * b.w - x * b.x - y * b.y - z * b.z};
    }
    float dot(const Quat& b) const { return x * b.x + y * b.y + z * b.z + w * b.w; }
    // A zero quaternion becomes the identity instead of dividing by zero.
    Quat normalized() const {
        float l = std::sqrt(x * x + y * y + z * z + w * w);
        return l > 0 ? Quat(x / l, y / l, z / l, w / l) : Quat();
    }
    // Normalised linear blend along the shorter arc: what pose blending needs, cheap and stable.
    static Quat nlerp(const Quat& a, const Quat& b, float t) {
        // Flipping b when the dot is negative keeps the blend on the short way round; it also
        // keeps the sum of two unit quaternions away from zero length.
        float s = a.dot(b) < 0 ? -1.f : 1.f;
        return Quat(a.x + (s * b.x - a.x) * t, a.y + (s * b.y - a.y) * t, a.z + (s * b.z - a.z) * t,
                    a.w + (s * b.w - a.w) * t)
            .normalized();
    }
    static Quat slerp(const Quat& a, const Quat& b, float t) {
        float d = a.dot(b);
        Quat c = b;
        if (d < 0) {
            d = -d;
            c = Quat(-b.x, -b.y, -b.z, -b.w);
        }
        // Nearly equal rotations make sn almost 0, and the divisions below would lose all
        // precision; the linear blend is indistinguishable there.
        if (d > 0.9995f) return nlerp(a, c, t);
        float th = std::acos(d), sn = std::sin(th);
        // At t = 0.5 and d = 0, th is 90 degrees and both weights are 0.707, which keeps the
        // result at unit length.
        float wa = std::sin((1 - t) * th) / sn, wb = std::sin(t * th) / sn;
        return Quat(a.x * wa + c.x * wb, a.y * wa + c.y * wb, a.z * wa + c.z * wb, a.w * wa + c.w * wb);
    }
};

// Translation, rotation, scale: a bone's local pose.
struct Transform3D {
    Vec3 t;
    Quat r;
    Vec3 s{1, 1, 1};
    // Builds T * R * S in column-major order: scale applies first, then rotation, then
    // translation. Each scale factor multiplies a whole column, so with s.x = 2 and a quarter turn
    // about z, (1, 0, 0) lands on (0, 2, 0) + t.
    Mat4 toMat4() const {
        Mat4 m;
        float xx = r.x * r.x, yy = r.y * r.y, zz = r.z * r.z;
        float xy = r.x * r.y, xz = r.x * r.z, yz = r.y * r.z, wx = r.w * r.x, wy = r.w * r.y, wz = r.w * r.z;
        m.m[0] = (1 - 2 * (yy + zz)) * s.x;
        m.m[1] = 2 * (xy + wz) * s.x;
        m.m[2] = 2 * (xz - wy) * s.x;
        m.m[3] = 0;
        m.m[4] = 2 * (xy - wz) * s.y;
        m.m[5] = (1 - 2 * (xx + zz)) * s.y;
        m.m[6] = 2 * (yz + wx) * s.y;
        m.m[7] = 0;
        m.m[8] = 2 * (xz + wy) * s.z;
        m.m[9] = 2 * (yz - wx) * s.z;
        m.m[10] = (1 - 2 * (xx + yy)) * s.z;
        m.m[11] = 0;
        m.m[12] = t.x;
        m.m[13] = t.y;
        m.m[14] = t.z;
        m.m[15] = 1;
        return m;
    }
};

inline Vec3 lerp3(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }

// The 3 x 3 inverse transpose of m's upper part, column-major, for normals.
inline void normalMatrix(const Mat4& m, float out[9]) {
    const float* a = m.m;  // A(r, c) = a[c * 4 + r]
    float c00 = a[5] * a[10] - a[9] * a[6], c01 = -(a[1] * a[10] - a[9] * a[2]), c02 = a[1] * a[6] - a[5] * a[2];
    float c10 = -(a[4] * a[10] - a[8] * a[6]), c11 = a[0] * a[10] - a[8] * a[2], c12 = -(a[0] * a[6] - a[4] * a[2]);
    float c20 = a[4] * a[9] - a[8] * a[5], c21 = -(a[0] * a[9] - a[8] * a[1]), c22 = a[0] * a[5] - a[4] * a[1];
    float det = a[0] * c00 + a[4] * c01 + a[8] * c02;
    // A flattened matrix has no inverse; the result is then all zeros rather than infinities.
    float inv = std::fabs(det) > 1e-20f ? 1.f / det : 0.f;
    // (A^-1)^T = cofactors / det; out is column-major: out[c * 3 + r] = C(r, c) / det
    out[0] = c00 * inv;
    out[1] = c10 * inv;
    out[2] = c20 * inv;
    out[3] = c01 * inv;
    out[4] = c11 * inv;
    out[5] = c21 * inv;
    out[6] = c02 * inv;
    out[7] = c12 * inv;
    out[8] = c22 * inv;
}

struct AABB3 {
    // Starts inside out, so the first point added sets both corners.
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    bool empty() const { return lo.x > hi.x; }
    void add(const Vec3& p) {
        lo = Vec3(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z));
        hi = Vec3(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z));
    }
    void add(const AABB3& b) {
        // An empty box must be skipped: its corners at 1e30 and -1e30 would stretch this one to
        // everything.
        if (!b.empty()) {
            add(b.lo);
            add(b.hi);
        }
    }
};

}  // namespace engine
