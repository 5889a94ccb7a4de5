// Draw3D: world-space textured triangles seen through a camera view, for the 3-D effect nodes
// (billboards' neighbours: motion streaks and particles). Depth-tested against the 3-D world
// without writing depth; blended.
#pragma once
#include "renderer/GLCommon.h"

namespace engine {

class Texture2D;

namespace draw3d {

void texturedTriangles(const Mat4& viewProj, GLuint texture, const BlendFunc& blend, const V3F_C4B_T2F* verts,
                       int vertCount, const unsigned short* indices, int indexCount);
// A 32 x 32 soft round dot (premultiplied white), made once.
Texture2D* softDot();

}  // namespace draw3d
}  // namespace engine
