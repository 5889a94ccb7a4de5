// MyMapDefine: what the whole map world shares; the interface and its contracts: MyMapDefine.h.
#include "map/MyMapDefine.h"

#include <climits>
#include <cmath>

namespace {

const int kDelta[8][2] = {{1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}};
const int kNoDelta[2] = {0, 0};

struct DirTables {
    int end[8][8];
    int scope[8][8];
    DirTables() {
        static const int fan[8] = {4, 3, 5, 2, 6, 1, 7, 0};
        for (int d = 0; d < 8; ++d)
            for (int i = 0; i < 8; ++i) {
                end[d][i] = (d + fan[i]) & 7;
                scope[d][i] = (d + i) & 7;
            }
    }
};
const DirTables& tables() {
    static const DirTables t;
    return t;
}

inline int listIndex(int d) { return (d >= 1 && d <= 7) ? d : 0; }

}  // namespace

int Route2Dir(int dx, int dy) {
    if (dx > 0) return dy < 0 ? 0 : (dy > 0 ? 6 : 7);
    if (dx < 0) return dy < 0 ? 2 : (dy > 0 ? 4 : 3);
    return dy < 0 ? 1 : (dy > 0 ? 5 : -1);
}

int RouteCalc2Dir(float dx, float dy) {
    // Measured from straight down (note the argument order), in 1/10000 radians.
    float theta = std::atan2(dx, -dy);
    int t = MyMapTrunc(theta * 10000.0f);
    // Widened: a NaN direction (from a script's coordinates) truncates to INT_MIN, and 8831 - t
    // would overflow; for every real direction t lies in [-31416, 31416] and nothing changes.
    long long b = (8831LL - t) % 62800;
    int s = static_cast<int>(b / 1962);
    return ((s + 2) >> 2) & 7;
}

namespace {
// The formula as a function of t = trunc(atan2(dx, -dy) * 10000), t in [-31416, 31416]; there the
// remainder by 62800 changes nothing.
inline int dirOfT(int t) {
    int b = (8831 - t) % 62800;
    int s = b / 1962;
    return ((s + 2) >> 2) & 7;
}

// Each 45-degree octant of the angle theta = atan2(dx, -dy) holds exactly one place where the
// direction changes: its angle, and the directions before and after it.
struct SectorBoundaries {
    double c[8], s[8];
    int before[8], after[8];
    bool ok = true;
    SectorBoundaries() {
        int found = 0;
        for (int t = -31415; t <= 31416; ++t) {
            if (dirOfT(t) == dirOfT(t - 1)) continue;
            // Bucket t covers [t, t+1) / 10000 for t > 0 and (t-1, t] / 10000 for t <= 0.
            const double theta = (t > 0 ? t : t - 1) / 10000.0;
            int o = static_cast<int>(std::floor(theta / (M_PI / 4))) & 7;
            if (found & (1 << o)) ok = false;
            found |= 1 << o;
            c[o] = std::cos(theta);
            s[o] = std::sin(theta);
            before[o] = dirOfT(t - 1);
            after[o] = dirOfT(t);
        }
        if (found != 0xFF) ok = false;
    }
};
const SectorBoundaries& boundaries() {
    static const SectorBoundaries b;
    return b;
}
}  // namespace

int RouteCalc2DirInt(int dx, int dy) {
    const SectorBoundaries& B = boundaries();
    // theta is the angle of (X, Y) = (-dy, dx); its octant from signs and magnitudes.
    const long long X = -static_cast<long long>(dy), Y = dx;
    int o;
    if (Y >= 0) o = X > 0 ? (Y < X ? 0 : 1) : (Y > -X ? 2 : 3);
    else o = X < 0 ? (-Y < -X ? 4 : 5) : (-Y > X ? 6 : 7);
    if (B.ok && (dx | dy) != 0) {
        // sin(theta - boundary) * |P|, against a margin well above the float formula's error.
        const double cr = B.c[o] * static_cast<double>(Y) - B.s[o] * static_cast<double>(X);
        const double margin = 1e-5 * (std::fabs(static_cast<double>(dx)) + std::fabs(static_cast<double>(dy)));
        if (cr > margin) return B.after[o];
        if (cr < -margin) return B.before[o];
    }
    return RouteCalc2Dir(static_cast<float>(dx), static_cast<float>(dy));
}

int RouteCalc2Dir(int sector) {
    // Widen so that sectors near INT_MAX cannot overflow; the result is the same otherwise.
    long long s = (static_cast<long long>(sector) + 2) % 32;
    return static_cast<int>(s / 4);
}

const int* GetRouteDelta(int dir) {
    if (dir < 0 || dir > 7) return kNoDelta;
    return kDelta[dir];
}

const int* Dir2RouteEnd(int d) { return tables().end[listIndex(d)]; }
const int* Dir2RouteScope(int d) { return tables().scope[listIndex(d)]; }

int MyMapTrunc(double v) {
    if (!(v > -2147483649.0)) return INT_MIN;  // also NaN
    if (v >= 2147483648.0) return INT_MAX;
    return static_cast<int>(v);
}

int MyMapTrunc(float v) { return MyMapTrunc(static_cast<double>(v)); }
