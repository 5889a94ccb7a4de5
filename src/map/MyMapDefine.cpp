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
const DirTables& tables() { static const DirTables t; return t; }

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
    int b = (8831 - t) % 62800;
    int s = b / 1962;
    return ((s + 2) >> 2) & 7;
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
    if (!(v > -2147483649.0)) return INT_MIN;   // also NaN
    if (v >= 2147483648.0) return INT_MAX;
    return static_cast<int>(v);
}

int MyMapTrunc(float v) { return MyMapTrunc(static_cast<double>(v)); }
