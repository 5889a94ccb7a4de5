// MyMapDefine: what the whole map world shares.
//
// Coordinates: map pixels have their origin at the bottom-left, y up; grid cells are squares of
// the block unit (MyMapSceneManager::getBlkUnit). Directions are ints 0..7, y up:
//   0 (+1,-1) down-right   1 (0,-1) down   2 (-1,-1) down-left   3 (-1,0) left
//   4 (-1,+1) up-left      5 (0,+1) up     6 (+1,+1) up-right    7 (+1,0) right
// The direction of an arbitrary vector (RouteCalc2Dir) is a fixed integer formula, not an even
// split of the circle: roles face and search by it, so it must not be "fixed".
#pragma once
#include <cstdint>

#include "base/Geometry.h"

struct SIntPos {  // a grid cell
    int32_t x = 0;
    int32_t y = 0;
};

struct STrackPos {           // one entry of the hero's walked trail
    float x = 0, y = 0;      // map pixels
    int32_t gx = 0, gy = 0;  // its cell
};

struct SMapPoint {  // key of a jump point; ordered by x, then by y
    int32_t x = 0;
    int32_t y = 0;
    bool operator<(const SMapPoint& o) const { return x != o.x ? x < o.x : y < o.y; }
    bool operator==(const SMapPoint& o) const { return x == o.x && y == o.y; }
};

// Direction from the signs of (dx, dy); -1 for (0, 0).
int Route2Dir(int dx, int dy);
// Direction of a vector (see the note above); (0, 0) gives 5.
int RouteCalc2Dir(float dx, float dy);
inline int RouteCalc2Dir(const engine::Vec2& v) { return RouteCalc2Dir(v.x, v.y); }
// The same for whole-cell differences, bit for bit, mostly without the arc tangent: the angle is
// placed against the eight sector boundaries by cross products, and only vectors within 1e-5
// radians of a boundary take the formula itself.
int RouteCalc2DirInt(int dx, int dy);
// One of 32 facing sectors to a direction: ((sector + 2) rem 32) / 4, C truncation.
int RouteCalc2Dir(int sector);
// The step (dx, dy) of a direction; (0, 0) for anything outside 0..7.
const int* GetRouteDelta(int dir);
// Eight directions: opposite of d first, fanning out toward d. d outside 1..7 counts as 0.
const int* Dir2RouteEnd(int d);
// Eight directions: d, d+1, ... d+7 (mod 8). d outside 1..7 counts as 0.
const int* Dir2RouteScope(int d);

// float -> int truncating toward zero, saturating instead of undefined behaviour for values
// outside the int range (NaN gives INT_MIN, like the hardware conversion does).
int MyMapTrunc(float v);
int MyMapTrunc(double v);
